// Error frames and the entry guard. A body that may fail fatally opens a frame; a fatal failure stores
// its code in the player's pending-error word and jumps to the innermost frame. The busy word refuses a
// second entry into a player instead of waiting.
//
//   LUMO_FRAME_TRY(player) {
//       ... body ...
//   } else {
//       ... failure path: player->pending_error holds the code ...
//   }
//   lumo_frame_close(player);
//
// Always write the else branch (empty if need be). Locals changed in the body and read on the failure
// path must be volatile. Nothing with a destructor may live between the open and anything that can raise.
#ifndef LUMO_FRAME_H
#define LUMO_FRAME_H

#include <setjmp.h>

#include "lumo_base.h"

// A frame is 256 bytes: the system's jump buffer and the transient mark. Windows x64's jump buffer is 256
// bytes by itself, so there a frame takes the next multiple of 16 that holds both.
enum {
    LUMO_ERROR_FRAME_SLOTS = 2,
    LUMO_ERROR_FRAME_SIZE = sizeof(jmp_buf) + sizeof(uint64_t) <= 256 ? 256 : (sizeof(jmp_buf) + sizeof(uint64_t) + 15) / 16 * 16
};

typedef struct LumoErrorFrame {
    jmp_buf buffer;
    uint64_t transient_mark;  // transient blocks made before the frame opened; a raise frees the later ones
    unsigned char reserved[LUMO_ERROR_FRAME_SIZE - sizeof(jmp_buf) - sizeof(uint64_t)];
} LumoErrorFrame;
static_assert(sizeof(LumoErrorFrame) == LUMO_ERROR_FRAME_SIZE, "LumoErrorFrame size");

// Raises the depth and returns the buffer to save into. With both slots in use it reports 499 and hands
// out a spare buffer that no raise ever targets; lumo_frame_refused then tells the open that it failed, so
// that the body takes its failure path. The depth is raised in either case, so that lumo_frame_close
// always balances the open.
jmp_buf *lumo_frame_enter(Lumo *player);
int32_t lumo_frame_refused(const Lumo *player);
// Called first thing after the save returned 0: for a refused open it jumps back to that save, which then
// returns 1, so that the body is skipped for its failure path. Otherwise returns 0.
int32_t lumo_frame_admit(Lumo *player);
void lumo_frame_close(Lumo *player);
// Opens a frame. The save is the whole operand of a comparison with a constant that is the whole
// controlling expression of an `if`, a form in which the C standard defines setjmp; the admission check
// follows it as a statement of its own. The inner `if` has its own (empty) branch, so the caller's
// `else` belongs to the save's `if`.
#define LUMO_FRAME_TRY(player)                    \
    if (setjmp(*lumo_frame_enter(player)) == 0)   \
        if (lumo_frame_admit(player)) {           \
        } else

// Stores code in the player's pending-error word, marks the script stacks for recovery, frees the
// transient blocks made since the innermost frame opened and jumps to that frame. Without any frame open
// it reports 499 and aborts the process.
LUMO_NORETURN void lumo_raise(Lumo *player, LumoResult code);

// For the failure path of a frame's owner: running out of memory, which its raisers do not report,
// reaches the warning callback once, as 1001 "Out of memory in <what>". Other fatal codes were reported
// where they were raised.
void lumo_report_unwound(Lumo *player, const char *what);

// Entry guard of the guarded exports: claims the busy word (0 to 1) and records the claiming thread;
// a second entry, from a callback or from another thread, reports 402 and is refused (returns 0).
int32_t lumo_guard_claim(Lumo *player, const char *export_name);
// Releases the claim (1 to 0); any other value reports 499.
void lumo_guard_release(Lumo *player, const char *export_name);
// For destruction: claims the player for good (the record goes) when no entry, creation, destruction or
// host call holds it; else (from one of its callbacks or beside another thread's entry) reports 402 and
// answers 0.
int32_t lumo_guard_claim_for_destruction(Lumo *player, const char *export_name);

// Bracket every call into the host that concerns the player (reports, trace, external functions, custom
// draw): while one runs the player may not be destroyed.
void lumo_host_call_enter(Lumo *player);
void lumo_host_call_leave(Lumo *player);

// Entry guard of the value-access exports: like the pair above, except that while a host callback of the
// player runs on the thread that holds it (callback depth non-zero) it passes without claiming.
int32_t lumo_api_enter(Lumo *player, const char *export_name);
void lumo_api_leave(Lumo *player, const char *export_name);

// Raise and lower the callback depth around a host callback that may call the value API back (both also
// bracket it as a host call). Leaving is lumo_callback_done's point as well, so it may raise: what the
// caller holds for the callback is a transient block.
void lumo_enter_callback(Lumo *player);
void lumo_leave_callback(Lumo *player);
// After a host callback has returned: a fatal error that a value export met inside it ends the whole run
// now, and the bound of the run in progress is checked against the clock.
void lumo_callback_done(Lumo *player);

// Brackets a script run made for the host (start-up, a tick, a dispatch, a frame jump, a focus change, a
// call-in): 0 when a run is already in progress (skip the work); otherwise starts the run's bound, resets
// leftovers of an unwound call and sets the run depth to 1. The end runs queued finalisers.
int32_t lumo_as3_host_call_begin(Lumo *player);
void lumo_as3_host_call_end(Lumo *player);
// Brackets a host read or write that runs script (a getter, a setter, a script initialiser): inside a run
// it nests within that run (its clock; no reset, no finalisers); outside any run it is a run of its own.
// Always 1.
int32_t lumo_as3_host_read_begin(Lumo *player);
void lumo_as3_host_read_end(Lumo *player);

// An identifier of the calling thread (never 0).
uintptr_t lumo_current_thread_id(void);

// A valid player: non-null with its valid flag set.
int32_t lumo_player_is_valid(const Lumo *player);

#endif
