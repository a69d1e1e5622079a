#include "as3_test_vm.h"

#include <cstdlib>
#include <cstring>

#include "as3vm_interp.h"
#include "lumo_config.h"
#include "lumo_frame.h"

static uint32_t env_number(const char *name, uint32_t fallback) {
    const char *value = std::getenv(name);
    if (!value || !*value) return fallback;
    return (uint32_t)std::strtoul(value, nullptr, 10);
}

bool as3_test_stress_default() { return env_number("LUMO_GC_STRESS", 0) != 0; }
uint32_t as3_test_checking_default() { return env_number("LUMO_GC_CHECK", 1); }

LumoResult as3_test_catch(Lumo *player, const std::function<void()> &body) {
    player->pending_error = 0;
    // Each body is a run of its own, as an entry from the host is: the bound on runs starts again.
    if (player->vm) as3vm_start_run(player->vm);
    LumoResult code = 0;
    LUMO_FRAME_TRY(player) {
        body();
    } else {
        code = player->pending_error;
    }
    lumo_frame_close(player);
    return code;
}

std::unique_ptr<As3TestVm> as3_test_vm_create(const As3TestVmOptions &options) {
    std::unique_ptr<As3TestVm> t(new As3TestVm);
    t->host.reset(new CountingAllocator);
    t->player = lumo_create_record(t->host->table(), 0);
    if (!t->player) return t;
    t->player->valid = 1;
    t->player->properties.version = options.swf_version;
    LumoPlayerConfig config;
    std::memset(&config, 0, sizeof config);
    config.gc_sizes = options.sizes;
    Lumo *player = t->player;
    As3Vm *vm = nullptr;
    t->create_error = as3_test_catch(player, [&] { vm = as3vm_create(player, &config); });
    if (t->create_error) return t;
    t->vm = vm;
    lumo_gc_set_stress(vm, options.stress < 0 ? as3_test_stress_default() : options.stress != 0);
    lumo_gc_set_checking(vm, options.checking < 0 ? as3_test_checking_default() : (uint32_t)options.checking);
    if (options.resume_collection) lumo_gc_set_suspended(vm, 0);
    return t;
}

void as3_test_vm_destroy(As3TestVm *t) {
    if (!t || !t->player) return;
    // A creation that raised leaves its half-made VM on the record, as a player's would be.
    As3Vm *vm = t->vm ? t->vm : t->player->vm;
    if (vm) as3vm_destroy(vm);
    t->vm = nullptr;
    lumo_destroy_record(t->player);
    t->player = nullptr;
}

std::string as3_test_heap_fault(As3Vm *vm) {
    if (vm->gc.check_failures) return vm->gc.check_message;
    char message[256];
    if (lumo_gc_check_heap(vm, message, sizeof message)) return message;
    return "";
}

void As3VmTest::SetUp() {
    t = as3_test_vm_create(options());
    ASSERT_NE(t->player, nullptr);
    ASSERT_NE(t->vm, nullptr) << "VM creation raised " << t->create_error;
    vm = t->vm;
    player = t->player;
    // The suites run under the collector's stress modes and ASan, many at once: a run takes the longest
    // bound a movie may set, so that a loaded machine does not cut a run that a suite is not about.
    player->script_time_limit = LUMO_SCRIPT_TIME_LIMIT_MAX;
}

void As3VmTest::TearDown() {
    if (vm) EXPECT_EQ(as3_test_heap_fault(vm), "");
    as3_test_vm_destroy(t.get());
}
