// Error frames (two jump slots per player), the entry guard on the busy word, the callback depth and the
// script-run bracket of host calls.
#include "lumo_frame.h"

#include <stdlib.h>

#include "as3vm_host.h"
#include "lumo_player.h"
#include "lumo_report.h"

static const char k_reentry_text[] = "Attempted to re-enter Lumo from callback or second thread in %s";
static const char k_release_text[] = "Internal reentrancy-checking error in %s";

uintptr_t lumo_current_thread_id(void) {
    // The address of a thread-local object is distinct for every live thread and never null.
    static thread_local char marker;
    return (uintptr_t)&marker;
}

int32_t lumo_player_is_valid(const Lumo *player) { return player != nullptr && player->valid != 0; }

// ---- error frames ----

// The buffer of a refused open: saved into and jumped to only by that open, before its body runs.
static jmp_buf *lumo_refused_frame(void) {
    static thread_local jmp_buf spare;
    return &spare;
}

jmp_buf *lumo_frame_enter(Lumo *player) {
    uint8_t depth = player->frame_depth;
    if (depth >= LUMO_ERROR_FRAME_SLOTS) {
        // Both slots hold live frames of outer bodies: refuse rather than overwrite one of them.
        lumo_report(player, LUMO_ERROR_INTERNAL, "Internal error: error frames nested too deeply");
        if (player->pending_error == 0) player->pending_error = LUMO_ERROR_INTERNAL;
        if (depth < UINT8_MAX) player->frame_depth = (uint8_t)(depth + 1);
        return lumo_refused_frame();
    }
    player->frame_depth = (uint8_t)(depth + 1);
    player->frames[depth].transient_mark = player->transient_count;
    return &player->frames[depth].buffer;
}

int32_t lumo_frame_refused(const Lumo *player) { return player->frame_depth > LUMO_ERROR_FRAME_SLOTS; }

int32_t lumo_frame_admit(Lumo *player) {
    // The spare buffer a refused open handed out was saved by the caller's still active save.
    if (lumo_frame_refused(player)) longjmp(*lumo_refused_frame(), 1);
    return 0;
}

void lumo_frame_close(Lumo *player) {
    if (player->frame_depth == 0) {
        lumo_report(player, LUMO_ERROR_INTERNAL, "Internal error: error frame closed twice");
        return;
    }
    player->frame_depth = (uint8_t)(player->frame_depth - 1);
}

void lumo_raise(Lumo *player, LumoResult code) {
    if (!LUMO_IS_REAL_PLAYER(player) || player->frame_depth == 0) {
        // Nothing to unwind to: stop here instead of jumping through a stale buffer.
        lumo_report(LUMO_IS_REAL_PLAYER(player) ? player : nullptr, LUMO_ERROR_INTERNAL,
                    "Fatal error %d outside any error frame", code);
        abort();
    }
    player->pending_error = code;
    // Inside a host callback the jump ends a value export of the host's; the run the callback came from
    // is ended as well once the callback returns (lumo_callback_done).
    if (player->callback_depth != 0 && player->run_abort == 0) player->run_abort = code;
    player->recover_stacks = 1;
    player->recover_temp_roots = 1;
    // Refused opens beyond the two slots count in the depth; the jump lands in the innermost real frame
    // and the depth becomes that frame's own.
    uint8_t target = (uint8_t)LUMO_MIN(player->frame_depth, (uint8_t)LUMO_ERROR_FRAME_SLOTS);
    player->frame_depth = target;
    // Before the jump: the unwound bodies held these only in their locals.
    lumo_transient_unwind(player, player->frames[target - 1].transient_mark);
    longjmp(player->frames[target - 1].buffer, 1);
}

void lumo_report_unwound(Lumo *player, const char *what) {
    if (player->pending_error == LUMO_ERROR_OUT_OF_MEMORY)
        lumo_report(player, LUMO_ERROR_OUT_OF_MEMORY, "Out of memory in %s", what);
}

// ---- entry guard ----

int32_t lumo_guard_claim(Lumo *player, const char *export_name) {
    if (lumo_atomic_cas32(&player->busy, 1, 0) != 0) {
        lumo_report(player, LUMO_ERROR_REENTRY, k_reentry_text, export_name);
        return 0;
    }
    __atomic_store_n(&player->owner_thread, lumo_current_thread_id(), __ATOMIC_RELAXED);
    // Whatever script the entry runs is a run of its own, bounded afresh.
    as3vm_host_start_run(player);
    return 1;
}

void lumo_guard_release(Lumo *player, const char *export_name) {
    __atomic_store_n(&player->owner_thread, (uintptr_t)0, __ATOMIC_RELAXED);
    if (lumo_atomic_cas32(&player->busy, 0, 1) != 1)
        lumo_report(player, LUMO_ERROR_INTERNAL, k_release_text, export_name);
}

int32_t lumo_guard_claim_for_destruction(Lumo *player, const char *export_name) {
    if (__atomic_load_n(&player->host_calls, __ATOMIC_ACQUIRE) == 0 &&
        __atomic_load_n(&player->callback_depth, __ATOMIC_RELAXED) == 0 &&
        lumo_atomic_cas32(&player->busy, 1, 0) == 0)
        return 1;
    lumo_report(player, LUMO_ERROR_REENTRY, k_reentry_text, export_name);
    return 0;
}

void lumo_host_call_enter(Lumo *player) { __atomic_add_fetch(&player->host_calls, 1u, __ATOMIC_ACQ_REL); }

void lumo_host_call_leave(Lumo *player) { __atomic_sub_fetch(&player->host_calls, 1u, __ATOMIC_ACQ_REL); }

// True while a host callback of the player runs on the calling thread, which then holds the player.
static int32_t in_own_callback(const Lumo *player) {
    return __atomic_load_n(&player->callback_depth, __ATOMIC_RELAXED) != 0 &&
           __atomic_load_n(&player->owner_thread, __ATOMIC_RELAXED) == lumo_current_thread_id();
}

int32_t lumo_api_enter(Lumo *player, const char *export_name) {
    if (in_own_callback(player)) return 1;
    return lumo_guard_claim(player, export_name);
}

void lumo_api_leave(Lumo *player, const char *export_name) {
    if (in_own_callback(player)) return;
    lumo_guard_release(player, export_name);
}

void lumo_enter_callback(Lumo *player) {
    lumo_host_call_enter(player);
    uint8_t depth = player->callback_depth;
    if (depth == 0) player->run_abort = 0;
    if (depth != 0) lumo_report(player, LUMO_ERROR_REENTRY, "Internal error: already in callback");
    if (depth < UINT8_MAX) __atomic_store_n(&player->callback_depth, (uint8_t)(depth + 1), __ATOMIC_RELAXED);
}

void lumo_leave_callback(Lumo *player) {
    uint8_t depth = player->callback_depth;
    if (depth == 0) {
        // Lowering below zero would wrap to a depth that lets value calls through for good.
        lumo_report(player, LUMO_ERROR_REENTRY, "Internal error: not in callback");
        return;
    }
    __atomic_store_n(&player->callback_depth, (uint8_t)(depth - 1), __ATOMIC_RELAXED);
    lumo_host_call_leave(player);
    lumo_callback_done(player);
}

void lumo_callback_done(Lumo *player) {
    LumoResult code = player->run_abort;
    if (code != 0 && player->callback_depth == 0 && player->frame_depth != 0) {
        player->run_abort = 0;
        lumo_raise(player, code);
    }
    if (player->script_running) as3vm_host_check_run(player);
}

// ---- script runs made for the host ----

int32_t lumo_as3_host_call_begin(Lumo *player) {
    if (player->script_running) return 0;
    player->script_running = 1;
    player->run_abort = 0;
    as3vm_host_start_run(player);
    if (player->recover_stacks) {
        if (player->vm) as3vm_host_reset_stacks(player);
        player->recover_stacks = 0;
    }
    return 1;
}

void lumo_as3_host_call_end(Lumo *player) {
    player->script_running = 0;
    player->run_abort = 0;
    as3vm_host_start_run(player);
    // Leaving the outermost script run is a point where queued finalisers may run.
    if (player->vm) as3vm_host_safe_point(player);
    if (player->recover_temp_roots) {
        if (player->vm) as3vm_host_reset_temp_roots(player);
        player->recover_temp_roots = 0;
    }
}

int32_t lumo_as3_host_read_begin(Lumo *player) {
    if (player->script_running == 0) return lumo_as3_host_call_begin(player);
    if (player->script_running < UINT8_MAX) player->script_running++;
    return 1;
}

void lumo_as3_host_read_end(Lumo *player) {
    if (player->script_running > 1) player->script_running--;
    else lumo_as3_host_call_end(player);
}
