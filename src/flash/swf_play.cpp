// Tick, clock, timers, frame scripts and timeline sounds: the frame clock and the ready-to-tick rule, the
// fixed order of one tick, pausing and resuming, the frame-script walk, and the eight sound channels of a
// player with the volume and pan arithmetic of the sounds they play.
#include "swf_play.h"

#include "as3vm.h"
#include "as3vm_gc.h"
#include "as3vm_host.h"
#include "lumo_config.h"
#include "lumo_frame.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "lumo_sound.h"
#include "swf_as3_entry.h"
#include "swf_as3vm_media.h"
#include "swf_display.h"
#include "swf_draw.h"
#include "swf_font.h"
#include "swf_input.h"
#include "swf_player.h"
#include "swf_playhead.h"
#include "swf_timeline.h"

// Real time gathers in a pending balance when the host asks whether a tick is due, and each tick
// then spends at most one frame period of it on timers before it moves the timeline. clock_ready
// passes from the question to the tick, so that the clock is read once for the pair. Within the
// tick, script exceptions, queued gotos and the two flags stop_walk and jump_ran decide how far
// the frame-script walk goes and whether it starts again. A channel is taken while its
// channel_voice entry is 0 or more; its slot keeps the sound's own volume and pan, to which the
// player's factors are applied afresh whenever they change.
static const char k_framerate_warning[] = "Cannot maintain framerate specified in SWF file";
static const float k_identity_pan[4] = {1.0f, 0.0f, 0.0f, 1.0f};
static const float k_envelope_level_scale = 3.0517578e-5f;  // 1 / 32768

// Hands out a pointer because callers both add to an accumulator and reset it. The index is not
// range checked, so pass only the LUMO_CLOCK_ constants.
static inline double *clock_time(Lumo *player, int32_t which) {
    return &player->properties.time_accumulators[which];
}

// ---- clock ----

void lumo_advance_clock(Lumo *player) {
    double now = lumo_time_seconds(player);
    // Tells lumo_update_timelines that this tick's time is already counted; it clears the flag
    // when it uses it.
    player->clock_ready = 1;
    // Measured from the previous reading, so calls split the time between them and none of it
    // counts twice: readings 10 ms and then 6 ms apart add 16 ms to both accumulators.
    double elapsed = now - player->last_clock;
    *clock_time(player, LUMO_CLOCK_TOTAL) += elapsed;
    *clock_time(player, LUMO_CLOCK_PENDING) += elapsed;
    player->last_clock = now;
}

// The clock's exports claim the player: the debugging connection's poll is a call of the host's.
static int32_t ready_to_tick(Lumo *player) {
    lumo_poll_viewscope(player);
    // Returns before the clock is read, so last_clock keeps its value from before the pause and
    // the first reading afterwards takes in the whole pause. LumoPlayerPlay relies on this.
    if (player->paused) return 0;
    if (player->ticks_since_draw < LUMO_TICKS_WITHOUT_DRAW_LIMIT) {
        lumo_advance_clock(player);
        // With a frame period of 0.04 s, 0.03 s pending answers 0; a poll 0.015 s later finds
        // 0.045 s and answers 1. The poll spends nothing, so it keeps answering 1 until a tick
        // takes its share.
        return *clock_time(player, LUMO_CLOCK_PENDING) >= player->frame_period ? 1 : 0;
    }
    // The host ticked three times without drawing: give up the time that piled up.
    player->ticks_since_draw = 0;
    *clock_time(player, LUMO_CLOCK_PENDING) = 0.0;
    // The counter is back at 0 by now, so reaching the limit costs one refused poll and one
    // warning, and the next poll measures time again.
    lumo_report(player, LUMO_WARNING_FRAMERATE, k_framerate_warning);
    return 0;
}

LUMO_EXPORT int32_t LumoPlayerReadyToTick(Lumo *player) {
    static const char name[] = "LumoPlayerReadyToTick";
    if (!lumo_player_is_valid(player) || !lumo_guard_claim(player, name)) return 0;
    // A player whose valid flag an unwound tick has cleared never becomes ready again through this
    // call.
    int32_t ready = player->valid ? ready_to_tick(player) : 0;
    lumo_guard_release(player, name);
    return ready;
}

// ---- the tick ----

void lumo_player_tick(Lumo *player) {
    uint64_t start = lumo_time_cycles();
    if (!player->valid) return;
    // Done ahead of the viewscope test, so the queue goes on being worked off while the debugging
    // connection holds the player.
    lumo_vbuf_process_queue(player);
    lumo_poll_viewscope(player);
    if (player->viewscope_paused) {
        // While held, the clock is still read, so that last_clock follows real time, but the
        // pending time is thrown away; otherwise release would bring a burst of catch-up ticks.
        // Clearing clock_ready makes the next tick read the clock for itself.
        if (!player->clock_ready) lumo_advance_clock(player);
        *clock_time(player, LUMO_CLOCK_PENDING) = 0.0;
        player->clock_ready = 0;
        player->last_tick_cycles = lumo_time_cycles() - start;
        return;
    }
    LUMO_ZONE_BEGIN("(lumo)LumoPlayerTickRS");
    // A jump to the player's frame, such as running out of memory makes, lands in the else branch.
    // The rest of the tick is skipped there, and with valid at 0 later ticks return at once. Both
    // ways meet again at lumo_frame_close.
    LUMO_FRAME_TRY(player) {
        player->ticks_since_draw++;
        // The tick's scripts (timers, listeners, frame scripts, render) are one run with one bound.
        int32_t bracketed = lumo_as3_host_call_begin(player);
        lumo_update_timelines(player);
        if (bracketed) lumo_as3_host_call_end(player);
    } else {
        player->valid = 0;
        player->script_running = 0;
        lumo_report_unwound(player, "LumoPlayerTickRS");
    }
    lumo_frame_close(player);
    LUMO_ZONE_END();
    player->last_tick_cycles = lumo_time_cycles() - start;
}

int32_t lumo_update_timelines(Lumo *player) {
    As3Vm *vm = player->vm;
    DisplayNode *stage = &player->stage_node;
    DisplayNode *root = &player->root_node;
    // The script walks stop on a pending exception, so one left from before the tick must not
    // reach them.
    lumo_as3_clear_exception(player);
    // Comes before any script or timeline work, so that channels of finished sounds are free for
    // sounds that this tick starts.
    lumo_reap_finished_sounds(player);
    if (!player->clock_ready) lumo_advance_clock(player);
    player->clock_ready = 0;
    if (player->mouse_processing) lumo_replay_mouse_move(player);

    // At most one frame period is consumed per tick.
    double *pending = clock_time(player, LUMO_CLOCK_PENDING);
    double frame_time;
    // With a period of 0.04 s, 0.1 s pending gives a frame time of 0.04 and leaves 0.06 for later
    // ticks; 0.03 s pending is used up whole. The timeline moves in either case: a host that ticks
    // early gets a shorter timer step, not a skipped frame.
    if (*pending > player->frame_period) {
        frame_time = player->frame_period;
        *pending -= player->frame_period;
    } else {
        frame_time = *pending;
        *pending = 0.0;
    }
    *clock_time(player, LUMO_CLOCK_LAST_FRAME_TIME) = frame_time;

    // Timers get the time consumed by this tick, not the real time elapsed, so they fall behind
    // together with the timeline when the host is slow.
    if (vm != nullptr && lumo_as3_has_timers(player)) lumo_process_timers(player, (float)frame_time);
    as3vm_host_reset_stacks(player);

    // A main timeline whose first frame nobody built yet shows it now; it advances from the next tick.
    int32_t first_frame_now = !player->root_built;
    // The flag was taken before the build and stays the decision for the whole tick, whatever the
    // build does to root_built.
    if (first_frame_now) lumo_build_root_movie(player);

    int32_t root_jump = 0;
    if (lumo_behavior_timeline == 1) {
        // In this mode a root with seek_state 2 is not advanced: the remove pass, the frame
        // advance and the later construct step are left out, and lumo_update_timeline is given the
        // jump flag instead. The state is cleared here, so it counts for one tick.
        root_jump = root->seek_state == 2;
        root->seek_state = 0;
    }
    LUMO_ZONE_BEGIN("(lumo/tick)lumo_update_timelines");
    if (!first_frame_now) {
        if (!root_jump) {
            if (vm != nullptr) lumo_pre_remove_pass(player, stage);
            lumo_advance_current_frames(player, stage, 1);
        }
        lumo_update_timeline(player, stage, !root_jump, root_jump);
    }
    if (vm != nullptr) {
        lumo_as3_broadcast(player, 3);
        // Gotos queued by the listeners of the broadcast take effect before the construct step and
        // the frame scripts, which therefore see the frames jumped to.
        lumo_process_queued_gotos(player);
    }
    if (!root_jump) lumo_construct_dispobj(player, root, 1);
    lumo_play_framescripts(player);
    LUMO_ZONE_END();

    if (vm != nullptr) {
        // Purged on both sides of the render event, because its listeners are script too and can
        // leave dead entries of their own.
        lumo_as3_purge_dead_listeners(player);
        lumo_send_requested_render(player);
        lumo_as3_purge_dead_listeners(player);
    }
    lumo_destroy_unreachable_dispobj(player);
    // Finalisers that collections queued during the tick run here, where script may run.
    if (vm != nullptr) lumo_gc_safe_point(vm);
    return 0;
}

void lumo_send_requested_render(Lumo *player) {
    if (!lumo_as3_render_requested(player)) return;
    LUMO_ZONE_BEGIN("(lumo/as3)lumo_event_render");
    as3vm_host_reset_stacks(player);
    // The request is cleared only after the broadcast, so one that a render listener makes
    // meanwhile is cleared with it and does not lead to another render event.
    lumo_as3_broadcast(player, 4);
    lumo_as3_clear_render_request(player);
    LUMO_ZONE_END();
}

// ---- pause and play ----

// Frees a channel, releasing the handle of the script SoundChannel that played on it. That object is
// detached first, so that it never acts on a later sound given the same channel.
static void free_channel(Lumo *player, int32_t channel) {
    SoundChannelSlot *slot = &player->sound_channels[channel];
    if (slot->sound_channel_object != nullptr && player->vm != nullptr) {
        // Detaching reads the object through the handle, so it has to come before the handle is
        // released.
        lumo_as3_sound_channel_detach(player->vm, *slot->sound_channel_object);
        as3vm_handle_release(player->vm, slot->sound_channel_object);
    }
    memset(slot, 0, sizeof *slot);
    // 0 is a valid voice number, so a free channel is marked by -1. The voice itself is not
    // stopped here; callers stop it first, while its number is still stored.
    player->channel_voice[channel] = -1;
}

// Harmless on a channel that is already free: there is no voice to stop and the cleared slot holds
// no object. Indices outside the channel range are ignored.
void lumo_sound_channel_release(Lumo *player, int32_t channel) {
    if (channel < 0 || channel >= LUMO_SOUND_CHANNELS) return;
    if (player->channel_voice[channel] >= 0) lumo_stop_voice(player->channel_voice[channel]);
    free_channel(player, channel);
}

// Mode 1 holds the voices and keeps their channels, so that LumoPlayerPlay can resume them; mode 2
// ends the sounds for good and frees the channels. Any other mode stops the ticks but lets the
// sounds play on.
LUMO_EXPORT void LumoPlayerPause(Lumo *player, int32_t mode) {
    if (!lumo_player_is_valid(player)) return;
    player->paused = 1;
    if (mode == 1) {
        for (int32_t channel = 0; channel < LUMO_SOUND_CHANNELS; channel++)
            if (player->channel_voice[channel] >= 0) lumo_set_voice_playing(player->channel_voice[channel], 0);
    } else if (mode == 2) {
        // All voices are asked to stop before the first one is stopped, so no request waits behind
        // another voice's stop.
        for (int32_t channel = 0; channel < LUMO_SOUND_CHANNELS; channel++)
            if (player->channel_voice[channel] >= 0) lumo_request_stop_voice(player->channel_voice[channel]);
        for (int32_t channel = 0; channel < LUMO_SOUND_CHANNELS; channel++) {
            if (player->channel_voice[channel] < 0) continue;
            lumo_stop_voice(player->channel_voice[channel]);
            free_channel(player, channel);
        }
    }
}

LUMO_EXPORT void LumoPlayerPlay(Lumo *player) {
    static const char name[] = "LumoPlayerPlay";
    if (!lumo_player_is_valid(player) || !lumo_guard_claim(player, name)) return;
    // Has to come before the ready_to_tick call, which returns without reading the clock while the
    // player is paused.
    player->paused = 0;
    // The pause counts in the total time but never becomes ticks.
    ready_to_tick(player);
    *clock_time(player, LUMO_CLOCK_PENDING) = 0.0;
    for (int32_t channel = 0; channel < LUMO_SOUND_CHANNELS; channel++)
        if (player->channel_voice[channel] >= 0) lumo_set_voice_playing(player->channel_voice[channel], 1);
    lumo_guard_release(player, name);
}

// Claims the guard before it looks at the connection, as LumoPlayerReadyToTick does before it
// polls the same connection.
LUMO_EXPORT void LumoPlayerSendFrameToViewscope(Lumo *player) {
    static const char name[] = "LumoPlayerSendFrameToViewscope";
    if (player == nullptr || !lumo_guard_claim(player, name)) return;
    if (player->viewscope != nullptr) {
        player->viewscope_option = 0;
        lumo_viewscope_send_display_list(player);
    }
    lumo_guard_release(player, name);
}

// ---- timers and frame scripts ----

void lumo_process_timers(Lumo *player, float frame_time) {
    if (player->vm == nullptr) return;
    LUMO_ZONE_BEGIN("(lumo/as3)lumo_process_timers");
    lumo_as3_run_timers(player, frame_time);
    LUMO_ZONE_END();
}

static int32_t exception_pending(const Lumo *player) {
    return player->vm != nullptr && player->vm->pending_exception != 0;
}

// The main timeline's scripts sit in an array of the VM indexed by frame, those of other clips in
// a list on the node. A frame without a script, or a player without a VM, makes this a no-op.
void lumo_run_frame_script(Lumo *player, DisplayNode *node) {
    As3Vm *vm = player->vm;
    if (vm == nullptr) return;
    As3Value function = 0;
    if (node == &player->root_node) {
        int32_t index = node->last_frame_run;
        if (vm->frame_scripts != nullptr && index >= 0 && (uint32_t)index < vm->frame_script_count)
            function = vm->frame_scripts[index];
    } else {
        for (const FrameScriptEntry *entry = node->frame_scripts; entry != nullptr; entry = entry->next) {
            // Entries count frames from 0 and current_frame from 1, so a clip with current_frame 5
            // runs the entry for frame 4. An entry with a null handle is passed over and the
            // search goes on.
            if (entry->frame == (int32_t)node->current_frame - 1 && entry->handle != nullptr) {
                function = *entry->handle;
                break;
            }
        }
    }
    if (function == 0 || function == AS3_NONE) return;
    // The bit is saved, not just cleared afterwards, because runs can nest on one node: the inner
    // run then puts back a set bit and only the outer one clears it. Other bits that the script
    // changes in flags_c survive. The pin keeps the node in place while its own script may remove
    // it.
    uint8_t saved = node->flags_c & LUMO_NODE_C_OWN_SCRIPT;
    node->flags_c |= LUMO_NODE_C_OWN_SCRIPT;
    node->pin_count++;
    lumo_as3_call_frame_script(player, function);
    node->pin_count--;
    node->flags_c = (uint8_t)((node->flags_c & ~LUMO_NODE_C_OWN_SCRIPT) | saved);
}

// Runs a node's script before those of its children. The due count and the first-frame flag are
// used up together by one run: a count of 1 with the flag set gives one call, while a count of 2
// leaves one for the next walk. Both are lowered before the call, so a walk started from inside
// the script does not run it again.
void lumo_framescript_walk(Lumo *player, DisplayNode *node) {
    if (node->scripts_due > 0 || (node->flags_b & LUMO_NODE_B_FIRST_FRAME)) {
        if (node->scripts_due > 0) node->scripts_due--;
        node->flags_b &= (uint8_t)~LUMO_NODE_B_FIRST_FRAME;
        lumo_run_frame_script(player, node);
        if (exception_pending(player)) {
            // Reported and dropped here, so that an error in one clip's script does not keep its
            // children and siblings from running theirs.
            lumo_report_uncaught_exception(player);
            player->vm->pending_exception = 0;
        }
    }
    if (player->stop_walk) return;
    if (node->kind == LUMO_KIND_SIMPLE_BUTTON) {
        // A button's states are reached through its depth table, not its child list. The table may
        // be shorter than the number of states and may have empty slots.
        for (int32_t slot = 0; slot < LUMO_BUTTON_SLOTS && slot < node->depth_table_size; slot++) {
            DisplayNode *state = node->depth_table[slot];
            if (state == nullptr) continue;
            lumo_framescript_walk(player, state);
            if (exception_pending(player) || player->stop_walk) return;
        }
        return;
    }
    DisplayNode *child = node->first_child;
    while (child != nullptr) {
        // The pin keeps the child readable until its parent and next sibling have been fetched.
        // That must wait until its scripts have run, since they can change the list. The pin is
        // dropped before the early return below as well.
        child->pin_count++;
        lumo_framescript_walk(player, child);
        // A script that moved the child ends the walk of this list.
        DisplayNode *next = child->parent == node ? child->next_sibling : nullptr;
        child->pin_count--;
        if (exception_pending(player) || player->stop_walk) return;
        child = next;
    }
}

void lumo_play_framescripts(Lumo *player) {
    LUMO_ZONE_BEGIN("(lumo/as3)lumo_play_framescripts");
    player->stop_walk = 0;
    if (player->vm != nullptr) lumo_framescript_walk(player, &player->stage_node);
    // A jump during a walk, or a goto waiting in the queue, calls for another walk, because new
    // frames may have scripts due. While jump_ran is set the queue is left alone for that turn; it
    // is looked at once a walk ends without a jump. Both flags are cleared before the walk so that
    // what it sets is noticed.
    while (player->jump_ran || lumo_process_queued_gotos(player)) {
        player->jump_ran = 0;
        player->stop_walk = 0;
        if (player->vm != nullptr) lumo_framescript_walk(player, &player->stage_node);
    }
    LUMO_ZONE_END();
}

void lumo_set_root_frame_script(Lumo *player, int32_t frame, uint64_t function) {
    As3Vm *vm = player->vm;
    if (vm == nullptr || frame < 0 || (uint32_t)frame >= player->frame_count) return;
    // The array is made for the whole timeline when the first script is set. Its zeros read as
    // frames without a script in lumo_run_frame_script.
    if (vm->frame_scripts == nullptr) {
        size_t bytes = (size_t)player->frame_count * sizeof(As3Value);
        vm->frame_scripts = (As3Value *)lumo_alloc(player, nullptr, bytes, LUMO_MEM_TIMELINE_FRAMESCRIPTS, LUMO_HERE);
        memset(vm->frame_scripts, 0, bytes);
        vm->frame_script_count = player->frame_count;
    }
    // The array is plain memory and not a script object, so the write barrier names the root movie
    // as the holder of the function. It comes before the store.
    if (as3_is_object(vm->root_movie)) lumo_gc_barrier(vm, as3_to_object(vm->root_movie), function);
    vm->frame_scripts[frame] = function;
}

// ---- sound channels ----

void lumo_get_sound_transform(const Lumo *player, float *out_volume, float *out_pan) {
    // Either output pointer may be null. Until a transform has been set, the answer is full volume
    // and a pan that leaves both sides as they are.
    if (out_volume != nullptr) *out_volume = player->sound_transform_set ? player->script_volume : 1.0f;
    if (out_pan != nullptr) memcpy(out_pan, player->sound_transform_set ? player->sound_pan : k_identity_pan,
                                   sizeof k_identity_pan);
}

void lumo_set_sound_transform(Lumo *player, float volume, const float *pan) {
    player->sound_transform_set = 1;
    player->script_volume = volume;
    memcpy(player->sound_pan, pan != nullptr ? pan : k_identity_pan, sizeof player->sound_pan);
    // Playing voices are not touched here: the next lumo_reap_finished_sounds passes the new
    // factors on, so several changes between two ticks cost one update per voice.
    player->volume_changed = 1;
}

// The volume and pan matrix a voice receives: the sound's own combined with the player's factors. The
// sound's and the player's pans are in SoundTransform order (leftToLeft, leftToRight, rightToLeft,
// rightToRight); the voice's is in the mixer's (left from left, left from right, right from left, right
// from right).
static float effective_levels(const Lumo *player, float volume, const float *t, float *out_pan) {
    float script_volume, p[4];
    lumo_get_sound_transform(player, &script_volume, p);
    // This is the product of the sound's matrix and the player's, written out with rows and
    // columns exchanged for the mixer. With t = {1, 0, 0, 1} and p = {1, 0.5, 0, 1} it gives {1,
    // 0, 0.5, 1}: the player's leftToRight of 0.5 arrives in slot 2, right from left.
    out_pan[0] = t[0] * p[0] + t[1] * p[2];
    out_pan[1] = t[2] * p[0] + t[3] * p[2];
    out_pan[2] = t[0] * p[1] + t[1] * p[3];
    out_pan[3] = t[2] * p[1] + t[3] * p[3];
    return volume * script_volume * player->volume;
}

// Returns the channel taken, or -1 when all are busy, there is no sound, or no voice could be
// started. A playing sound is never pushed out for a new one. With a command, its own info
// replaces the info, volume and pan arguments.
int32_t lumo_play_sound(Lumo *player, const SoundCommand *command, const LumoSoundInfo *info, const SoundDef *sound,
                        float volume, const float *pan, DisplayNode *clip) {
    static const LumoSoundInfo default_info = {0, LUMO_SOUND_NO_OUT_POINT, 0.0f, 1, 0, nullptr};
    int32_t channel = 0;
    while (channel < LUMO_SOUND_CHANNELS && player->channel_voice[channel] >= 0) channel++;
    if (channel == LUMO_SOUND_CHANNELS || sound == nullptr) return -1;
    LUMO_ZONE_BEGIN("(lumo/sound)lumo_play_sound");
    float own_pan[4];
    memcpy(own_pan, k_identity_pan, sizeof own_pan);
    if (command != nullptr) {
        info = &command->info;
        volume = 1.0f;
        // A single envelope point at the start is a fixed pan.
        if (info->envelope_count == 1 && info->envelope != nullptr && info->envelope[0].position == 0) {
            // A left level of 32768 becomes 1.0 and a right level of 16384 becomes 0.5, while the
            // two cross terms stay 0. Envelopes of any other shape leave the pan alone here and
            // reach the voice through info.
            own_pan[0] = (float)info->envelope[0].left * k_envelope_level_scale;
            own_pan[3] = (float)info->envelope[0].right * k_envelope_level_scale;
        }
    } else if (pan != nullptr) {
        memcpy(own_pan, pan, sizeof own_pan);
    }
    if (info == nullptr) info = &default_info;
    float voice_pan[4];
    float voice_volume = effective_levels(player, volume, own_pan, voice_pan);
    int32_t voice = -1;
    if (sound->data != nullptr) {
        switch (sound->format) {
        case LUMO_SOUND_PCM:
        case LUMO_SOUND_PCM_LE:
            voice = lumo_play_wav(player, sound->data, sound->sample_rate, sound->sample_count, sound->channels,
                                  sound->bits, voice_volume, voice_pan, info, sound->sample_count);
            break;
        case LUMO_SOUND_ADPCM:
            voice = lumo_play_adpcm(player, sound->data, sound->data_length, sound->sample_rate, sound->channels,
                                    voice_volume, voice_pan, info, sound->sample_count);
            break;
        case LUMO_SOUND_MP3:
            voice = lumo_play_mp3(player, sound->data, sound->data_length, voice_volume, voice_pan, info,
                                  sound->sample_count);
            break;
        default: break;
        }
    }
    // The slot is filled only once a voice exists, so a failed start leaves the channel free.
    if (voice >= 0) {
        SoundChannelSlot *slot = &player->sound_channels[channel];
        memset(slot, 0, sizeof *slot);
        slot->sound = sound;
        // The sound's own volume and pan are kept, not the combined ones; otherwise
        // lumo_update_sound_channel_volume would apply the player's factors a second time.
        slot->volume = volume;
        memcpy(slot->pan, own_pan, sizeof slot->pan);
        slot->command = command;
        slot->clip = clip;
        player->channel_voice[channel] = (int16_t)voice;
    }
    LUMO_ZONE_END();
    return voice >= 0 ? channel : -1;
}

// The sound a timeline command names, looked up in the dictionary of the clip definition's owner.
static const SoundDef *command_sound(Lumo *player, const DisplayNode *clip, const SoundCommand *command) {
    if (command->sound_id == 0) return nullptr;  // StartSound2 names a class
    const Lumo *owner = player;
    if (clip != nullptr && clip->definition != nullptr && clip->definition->library_slot >= 0) {
        owner = lumo_library_from_slot(clip->definition->library_slot);
        // There is no falling back to the player's own dictionary, where the same id could belong
        // to a different sound.
        if (owner == nullptr) return nullptr;
    }
    return (const SoundDef *)lumo_dictionary_lookup(owner, command->sound_id, LUMO_KIND_SOUND);
}

void lumo_run_sound_command(Lumo *player, DisplayNode *clip, const SoundCommand *command) {
    const SoundDef *sound = command_sound(player, clip, command);
    if (sound == nullptr) return;
    if (command->sync_stop) {
        // Looks for the sound whatever clip or command started it, and stops just the first
        // channel that plays it; further copies go on. A stop command never starts anything.
        for (int32_t channel = 0; channel < LUMO_SOUND_CHANNELS; channel++) {
            if (player->channel_voice[channel] < 0 || player->sound_channels[channel].sound != sound) continue;
            lumo_stop_voice(player->channel_voice[channel]);
            free_channel(player, channel);
            break;
        }
        return;
    }
    for (int32_t channel = 0; channel < LUMO_SOUND_CHANNELS; channel++) {
        const SoundChannelSlot *slot = &player->sound_channels[channel];
        if (player->channel_voice[channel] < 0 || slot->sound != sound) continue;
        // With this flag, one playing copy from anywhere blocks the start. Without it, only a copy
        // from the same clip and the same command does, so a timeline that loops over the frame
        // does not pile up copies, while two clips can each play their own.
        if (command->sync_no_multiple) return;
        if (slot->clip == clip && slot->command == command) return;
    }
    // The null info, volume 1 and null pan are fillers, since the command supplies its own.
    lumo_play_sound(player, command, nullptr, sound, 1.0f, nullptr, clip);
}

void lumo_update_sound_channel_volume(Lumo *player, int32_t channel) {
    if (channel < 0 || channel >= LUMO_SOUND_CHANNELS || player->channel_voice[channel] < 0) return;
    const SoundChannelSlot *slot = &player->sound_channels[channel];
    float pan[4];
    float volume = effective_levels(player, slot->volume, slot->pan, pan);
    lumo_change_sample(player->channel_voice[channel], volume, pan);
}

void lumo_reap_finished_sounds(Lumo *player) {
    for (int32_t channel = 0; channel < LUMO_SOUND_CHANNELS; channel++) {
        if (player->channel_voice[channel] < 0) continue;
        // A result of 1 means that the voice has ended, so the channel is freed in place of being
        // updated. The changed flag is cleared only after the loop, so that every channel still
        // playing gets the new levels.
        if (lumo_reap_voice(player->channel_voice[channel]) == 1) free_channel(player, channel);
        else if (player->volume_changed) lumo_update_sound_channel_volume(player, channel);
    }
    player->volume_changed = 0;
}
