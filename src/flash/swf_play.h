// Tick, clock, timers, frame scripts and timeline sounds: the player's frame clock and the rule that turns
// elapsed time into ticks, the fixed order of work inside one tick, the frame-script walk, pausing, and
// the player's eight sound channels that timeline sounds (and the script sound classes) play on.
//
// The clock keeps its totals in the properties block: time_accumulators[0] is the total time (seconds
// since creation, pauses included), [1] the pending time not yet consumed by ticks, [2] the frame time
// that the last tick consumed.
#ifndef SWF_PLAY_H
#define SWF_PLAY_H

#include "lumo_base.h"

struct DisplayNode;
struct LumoSoundInfo;
struct SoundCommand;
struct SoundDef;

enum { LUMO_CLOCK_TOTAL = 0, LUMO_CLOCK_PENDING = 1, LUMO_CLOCK_LAST_FRAME_TIME = 2 };

// Ticks without a draw after which the frame rate is given up (warning 201).
enum { LUMO_TICKS_WITHOUT_DRAW_LIMIT = 3 };

// ---- clock and tick ----

// Reads the player's clock and adds the time since the last reading to the total and pending times.
void lumo_advance_clock(Lumo *player);
// One tick of the player; inside the entry guard of LumoPlayerTickRS.
void lumo_player_tick(Lumo *player);
// The tick proper, inside the tick's error frame; returns 0.
int32_t lumo_update_timelines(Lumo *player);

// ---- timers and frame scripts (they need a virtual machine) ----

void lumo_process_timers(Lumo *player, float frame_time);
// Runs the due frame scripts from the stage, and again while frame jumps ran meanwhile.
void lumo_play_framescripts(Lumo *player);
// Broadcasts the render event when a script asked for one since the last, and clears the request.
void lumo_send_requested_render(Lumo *player);
void lumo_framescript_walk(Lumo *player, struct DisplayNode *node);
void lumo_run_frame_script(Lumo *player, struct DisplayNode *node);
// Stores a main-timeline frame script (addFrameScript of the document object); ignored outside the
// movie's frames and without a virtual machine.
void lumo_set_root_frame_script(Lumo *player, int32_t frame, uint64_t function);

// ---- sound channels ----

// Starts a sound on the first free channel: from a start-sound command (its play parameters and envelope)
// or from the given parameters, volume and pan (SoundTransform order; null: identity). Returns the channel
// 0..7, or -1 when no channel is free or no voice started.
int32_t lumo_play_sound(Lumo *player, const struct SoundCommand *command, const struct LumoSoundInfo *info,
                        const struct SoundDef *sound, float volume, const float *pan, struct DisplayNode *clip);
// A timeline's start-sound command (stop and no-multiple sync included).
void lumo_run_sound_command(Lumo *player, struct DisplayNode *clip, const struct SoundCommand *command);
// Frees the channels whose voices finished; re-applies volumes after a change.
void lumo_reap_finished_sounds(Lumo *player);
// Stops the channel's voice and frees the channel, detaching its script SoundChannel.
void lumo_sound_channel_release(Lumo *player, int32_t channel);
// Hands a busy channel's effective volume and pan to its playing voice.
void lumo_update_sound_channel_volume(Lumo *player, int32_t channel);
// The scripts' global sound transform (volume and pan in SoundTransform order, null: identity); busy
// channels follow at the next tick.
void lumo_set_sound_transform(Lumo *player, float volume, const float *pan);
// The script volume and pan matrix in force (1 and identity until a script sets them).
void lumo_get_sound_transform(const Lumo *player, float *out_volume, float *out_pan);

#endif
