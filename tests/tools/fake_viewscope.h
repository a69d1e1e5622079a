// A debugging-connection hook table for tests: records every call, answers poll and attach as the test
// sets them, and delivers queued messages from blocks of exactly their length (so that reading past a
// message is caught by the address sanitizer).
#ifndef LUMO_TEST_FAKE_VIEWSCOPE_H
#define LUMO_TEST_FAKE_VIEWSCOPE_H

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "lumo.h"

struct FakeViewscopeRecord {
    uint8_t code = 0;
    std::vector<uint8_t> data;
};

struct FakeViewscope {
    ViewscopeHooks hooks;  // first member: the table the library receives is this object
    int32_t poll_answer = 1;
    int32_t attach_answer = 1;
    std::vector<std::string> log;  // "poll", "receive", "send", "attach", "detach", "overlay"
    std::deque<std::vector<uint8_t>> inbox;
    std::vector<FakeViewscopeRecord> sent;
    // What attach received.
    Lumo *attached_player = nullptr;
    Lumo *attached_self = nullptr;
    ViewscopeDetachedFunction detached = nullptr;
    const ViewscopeCallbacks *callbacks = nullptr;
    // The block handed out by the last receive (kept until the next one).
    std::unique_ptr<uint8_t[]> current;

    FakeViewscope();
    ViewscopeHooks *table() { return &hooks; }
    void queue(std::vector<uint8_t> message) { inbox.push_back(std::move(message)); }
    size_t count(const std::string &call) const;
};

#endif
