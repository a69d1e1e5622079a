// The virtual machine's side of the host interface: stack resets after an unwound call, the collector
// controls and the call-in. The call-in answers the neutral value until script calls are built.
#include "as3vm_host.h"

#include "as3vm.h"
#include "as3vm_gc.h"
#include "as3vm_interp.h"
#include "lumo_player.h"

void as3vm_host_reset_stacks(Lumo *player) {
    if (player->vm != nullptr) as3vm_reset_stacks(player->vm);
}

void as3vm_host_safe_point(Lumo *player) {
    if (player->vm) lumo_gc_safe_point(player->vm);
}

void as3vm_host_reset_temp_roots(Lumo *player) {
    As3Vm *vm = player->vm;
    if (vm != nullptr) vm->root_top = vm->root_base;
}

LumoResult as3vm_call_function(Lumo *player, const char *name, int32_t argument_count,
                               const LumoDataValue *arguments, LumoDataValue *result) {
    (void)player, (void)name, (void)argument_count, (void)arguments, (void)result;
    return LUMO_OK;
}

LumoResult as3vm_call_method(Lumo *player, const void *path, const char *name, int32_t argument_count,
                             const LumoDataValue *arguments, LumoDataValue *result) {
    (void)player, (void)path, (void)name, (void)argument_count, (void)arguments, (void)result;
    return LUMO_OK;
}

void as3vm_collect_garbage(Lumo *player, int32_t full) {
    As3Vm *vm = player->vm;
    if (vm == nullptr) return;
    if (full) lumo_gc_collect_full(vm);
    else lumo_gc_collect(vm);
}

static_assert(sizeof(LumoGCTuning) == sizeof(As3GcTuning), "the host's tuning record is the collector's");
static_assert(offsetof(LumoGCTuning, sweep_per_budget_word) == offsetof(As3GcTuning, sweep_factor),
              "the five settings in the same order");

void as3vm_configure_gc(Lumo *player, LumoGCCallback callback, const LumoGCTuning *settings) {
    As3Vm *vm = player->vm;
    if (vm == nullptr) return;
    if (callback != nullptr) vm->gc.stats_callback = callback;
    if (settings != nullptr) {
        memcpy(&vm->gc.tuning, settings, sizeof vm->gc.tuning);
        lumo_gc_apply_tuning(vm);
    }
}

void as3vm_query_gc_sizes(Lumo *player, LumoPlayerGCSizes *out) {
    As3Vm *vm = player->vm;
    if (vm == nullptr) {
        memset(out, 0, sizeof *out);
        return;
    }
    *out = vm->gc_sizes;
    // An old-heap size of 0 takes the default afterwards, which is 0 as well: the old heap grows on demand.
}
