/*
 * Fills a hook table with functions that note their name in log and answer from fields the test
 * sets. Each function gets back to its FakeViewscope by casting the table pointer, so hooks must
 * stay the first member. Messages queued in inbox come out in order, one for each receive, and
 * sent data is copied into sent.
 */
#include "fake_viewscope.h"

#include <cstring>

static FakeViewscope *self(ViewscopeHooks *hooks) { return (FakeViewscope *)(void *)hooks; }

static int32_t poll(Lumo *, ViewscopeHooks *hooks) {
    self(hooks)->log.push_back("poll");
    return self(hooks)->poll_answer;
}

static uint32_t receive(Lumo *, ViewscopeHooks *hooks, const uint8_t **out_message) {
    FakeViewscope *fake = self(hooks);
    fake->log.push_back("receive");
    if (fake->inbox.empty()) {
        *out_message = nullptr;
        return 0;
    }
    std::vector<uint8_t> message = std::move(fake->inbox.front());
    fake->inbox.pop_front();
    // Replacing current frees the block of the previous receive, so a message pointer is good only
    // until the next receive that delivers a message.
    fake->current.reset(new uint8_t[message.size()]);
    std::memcpy(fake->current.get(), message.data(), message.size());
    *out_message = fake->current.get();
    return (uint32_t)message.size();
}

static void send(Lumo *, ViewscopeHooks *hooks, uint8_t record, const void *data, uint32_t length) {
    FakeViewscopeRecord sent;
    sent.code = record;
    // Null data gives a record without bytes, whatever length says.
    if (data != nullptr) sent.data.assign((const uint8_t *)data, (const uint8_t *)data + length);
    self(hooks)->sent.push_back(sent);
    self(hooks)->log.push_back("send");
}

static int32_t attach(Lumo *player, ViewscopeHooks *hooks, ViewscopeDetachedFunction detached, Lumo *player_self,
                      const ViewscopeCallbacks *callbacks) {
    FakeViewscope *fake = self(hooks);
    fake->log.push_back("attach");
    fake->attached_player = player;
    fake->attached_self = player_self;
    fake->detached = detached;
    fake->callbacks = callbacks;
    return fake->attach_answer;
}

static void detach(Lumo *, ViewscopeHooks *hooks) { self(hooks)->log.push_back("detach"); }

static void overlay(Lumo *, ViewscopeHooks *hooks, const PixaFunctions *) { self(hooks)->log.push_back("overlay"); }

FakeViewscope::FakeViewscope() {
    std::memset(&hooks, 0, sizeof hooks);
    hooks.poll = poll;
    hooks.receive = receive;
    hooks.send = send;
    hooks.attach = attach;
    hooks.detach = detach;
    hooks.overlay = overlay;
}

size_t FakeViewscope::count(const std::string &call) const {
    size_t n = 0;
    for (const std::string &entry : log)
        if (entry == call) n++;
    return n;
}
