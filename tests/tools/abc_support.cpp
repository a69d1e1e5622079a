/*
 * Runs the ABC decoder on a block and turns what it did into values a test can compare. A load
 * swaps in its own warning callback, decodes inside the error-catching helper, puts the earlier
 * callback back and keeps the texts of the load errors. The readers copy units, constants and
 * strings out of the VM's structures. The fixture's refusal checks send the same bytes down two
 * paths, the bare decoder and a whole movie, and expect the same message from both.
 */
#include "abc_support.h"

#include <cstring>

#include "as3vm_names.h"
#include "as3vm_opcodes.h"
#include "as3vm_verify.h"
#include "lumo_host.h"
#include "swf_writer.h"

namespace {

// Collects the reports of one load and passes each on to the callback that was installed before.
struct LoadCapture {
    std::vector<CapturedReport> reports;
    LumoWarningCallback previous;
    void *previous_user;
};

// Passing the report on keeps the fixture's own log complete while a load is being captured. A
// null text is stored as an empty string but forwarded as it came.
void capture_load(void *user, Lumo *player, LumoResult code, const char *text) {
    LoadCapture *c = (LoadCapture *)user;
    c->reports.push_back({player, code, text ? text : ""});
    if (c->previous) c->previous(c->previous_user, player, code, text);
}

}  // namespace

AbcLoad abc_load(As3Vm *vm, const abc::Bytes &bytes, int32_t library_slot) {
    AbcLoad result;
    result.file.reset(new As3AbcFile);
    std::memset(result.file.get(), 0, sizeof(As3AbcFile));
    result.file->vm = vm;
    // The installed callback is read before it is replaced, so that it can be both forwarded to
    // and restored.
    LoadCapture log{{}, lumo_host_callbacks.warning, lumo_host_callbacks.warning_user};
    LumoSetWarningCallback(capture_load, &log);
    As3AbcFile *file = result.file.get();
    const uint8_t *data = bytes.data();
    uint32_t size = (uint32_t)bytes.size();
    int32_t ok = 0;
    // A raised error comes back here as a code, so the lines below still run; the callback must be
    // restored before log, a local, goes out of scope.
    result.raised = as3_test_catch(vm->player, [&] { ok = as3vm_abc_decode(file, data, size, library_slot); });
    result.ok = ok;
    LumoSetWarningCallback(log.previous, log.previous_user);
    for (const CapturedReport &r : log.reports)
        if (r.code == LUMO_ERROR_LOAD) result.errors.push_back(r.text);
    return result;
}

std::vector<uint16_t> abc_units(const As3MethodBody *body) {
    if (body == nullptr || body->code == nullptr) return {};
    return std::vector<uint16_t>(body->code, body->code + body->code_length);
}

std::vector<As3Value> abc_constants(const As3MethodBody *body) {
    if (body == nullptr || body->constants == nullptr) return {};
    return std::vector<As3Value>(body->constants, body->constants + body->constant_count);
}

std::u16string abc_units_of(const As3InternedString *s) {
    return std::u16string((const char16_t *)as3_interned_units(s), as3_interned_length(s));
}

// Each unit is encoded by itself in one to three bytes: 0x4E00 becomes E4 B8 80.
std::string abc_text(const As3InternedString *s) {
    std::string out;
    for (char16_t c : abc_units_of(s)) {
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void AbcTest::SetUp() {
    LumoInit(nullptr);
    As3VmTest::SetUp();
    log.reset(new WarningLog);  // LumoInit clears the callbacks: the log comes after it
}

void AbcTest::TearDown() {
    log.reset();
    As3VmTest::TearDown();
    LumoShutdown();
}

void AbcTest::expect_player_refused(const abc::Bytes &bytes, const std::string &text) {
    swfw::Movie movie;
    movie.add(swfw::file_attributes()).add(swfw::do_abc(bytes)).add(swfw::show_frame());
    swfw::Bytes file = movie.bytes();
    // Clearing first limits the comparison below to the reports of this one creation.
    log->clear();
    Lumo *made = LumoPlayerCreateFromMemory(file.data(), file.size(), nullptr);
    EXPECT_EQ(made, nullptr);
    // A player made against expectation is destroyed, so that the failed check leaves nothing
    // behind.
    if (made) LumoPlayerDestroy(made);
    std::vector<std::string> texts;
    for (const CapturedReport &r : log->reports) texts.push_back(std::to_string(r.code) + " " + r.text);
    EXPECT_EQ(texts, std::vector<std::string>{"406 Lumo Error: " + text});
    log->clear();
}

void AbcTest::expect_refused(const abc::Bytes &bytes, const std::string &text) {
    AbcLoad r = load(bytes);
    EXPECT_EQ(r.ok, 0);
    // A refusal is a zero result plus a report and a pending error on the player, not a raised
    // error.
    EXPECT_EQ(r.raised, 0);
    EXPECT_EQ(r.errors, std::vector<std::string>{"Lumo Error: " + text});
    EXPECT_EQ(player->pending_error, LUMO_ERROR_LOAD);
    expect_player_refused(bytes, text);
}
