// A player record with a virtual-machine heap for tests, and a fixture every VM suite derives from.
//
// Two switches apply to every VM made here, so that all VM suites run under them:
//   LUMO_GC_STRESS=1  a minor collection at every allocation (default off);
//   LUMO_GC_CHECK=n   the heap checker runs around every n-th minor collection (default 1; 0 off).
// The fixture fails a test whose heap checker found a fault, and checks the heap once more at the end.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "as3vm_gc.h"
#include "counting_allocator.h"

struct As3TestVmOptions {
    LumoPlayerGCSizes sizes{};      // collector sizes (all 0: the defaults)
    int stress = -1;                // -1: LUMO_GC_STRESS
    int checking = -1;              // collections between heap checks (0 off); -1: LUMO_GC_CHECK
    bool resume_collection = true;  // collection is suspended while the VM is created; resume it
    int swf_version = 10;           // the movie's SWF version the VM is created for
};

struct As3TestVm {
    std::unique_ptr<CountingAllocator> host;
    Lumo *player = nullptr;
    As3Vm *vm = nullptr;
    LumoResult create_error = 0;  // the code raised by creation, when vm is null
};

bool as3_test_stress_default();
uint32_t as3_test_checking_default();

// Makes a record and its VM (vm null and create_error set when creation raised).
std::unique_ptr<As3TestVm> as3_test_vm_create(const As3TestVmOptions &options = As3TestVmOptions());
void as3_test_vm_destroy(As3TestVm *t);

// Runs body inside an error frame of the player; returns the raised code, or 0 when nothing was raised.
// The body must not keep objects with destructors alive across what may raise.
LumoResult as3_test_catch(Lumo *player, const std::function<void()> &body);

// "" when the heap is sound and no check around a collection failed, else the first fault found.
std::string as3_test_heap_fault(As3Vm *vm);

class As3VmTest : public ::testing::Test {
protected:
    virtual As3TestVmOptions options() { return As3TestVmOptions(); }
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<As3TestVm> t;
    As3Vm *vm = nullptr;
    Lumo *player = nullptr;
};
