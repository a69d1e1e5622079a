// Loading assembled ABC blocks in a test VM, and reading back what the loader and the converter made.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "abc_writer.h"
#include "as3_test_vm.h"
#include "as3vm_abc.h"
#include "report_capture.h"

// A decoded block: the file context (zeroed before decoding), the result, the code raised through the
// error frame (0 when none) and the 406 texts reported meanwhile.
struct AbcLoad {
    std::unique_ptr<As3AbcFile> file;
    int32_t ok = 0;
    LumoResult raised = 0;
    std::vector<std::string> errors;
};

// Decodes the bytes as one block of the VM's player (slot -1 unless given). The player's pending error
// is cleared first, so that each load reports on its own.
AbcLoad abc_load(As3Vm *vm, const abc::Bytes &bytes, int32_t library_slot = -1);

// The converted units of a body, the final returnvoid included, and its constant table.
std::vector<uint16_t> abc_units(const As3MethodBody *body);
std::vector<As3Value> abc_constants(const As3MethodBody *body);

// The UTF-8 text of an interned string (ASCII and the BMP; for assertions).
std::string abc_text(const As3InternedString *s);
std::u16string abc_units_of(const As3InternedString *s);

// A fixture with a VM and a warning log.
class AbcTest : public As3VmTest {
protected:
    void SetUp() override;
    AbcLoad load(const abc::Bytes &bytes, int32_t library_slot = -1) { return abc_load(vm, bytes, library_slot); }
    void TearDown() override;
    // Loads and expects exactly one report with this text (the "Lumo Error: " prefix added here); a player
    // made from a movie holding the block is refused with the same one report.
    void expect_refused(const abc::Bytes &bytes, const std::string &text);
    void expect_player_refused(const abc::Bytes &bytes, const std::string &text);
    std::unique_ptr<WarningLog> log;
};
