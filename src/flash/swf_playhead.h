// Timeline playback and seeking: running a clip's frame commands, advancing every playing timeline once
// per tick, looping clips that reach their end, frame jumps (immediate or queued and performed at fixed
// points of the tick), frame labels, and the preparation of each command list that tells a seek how long
// every placed object lives.
#ifndef SWF_PLAYHEAD_H
#define SWF_PLAYHEAD_H

#include "lumo_base.h"

struct DisplayNode;
struct FrameCommand;
struct MovieClipDef;
struct PlaceCommand;

// Play states of lumo_goto_frame.
enum { LUMO_GOTO_PLAY = 0, LUMO_GOTO_STOP = 1, LUMO_GOTO_KEEP = 255 };

// End frame of a placement whose object never leaves its depth.
enum { LUMO_END_FRAME_NEVER = 0x10000 };

// ---- preparation of a command list (once per list, after decoding) ----

// Sets every place and tab-index command's end frame: the frame index at which the object it concerns
// leaves its depth. depth_count bounds the depths that placements use; removals and tab indices at other
// depths concern no placement.
void lumo_fixup_place_end_frames(Lumo *player, struct FrameCommand *first, uint32_t depth_count);
// A creating placement at a depth that held an object takes what it does not state (matrix, blend mode,
// filters) from the depth's last stated values.
void lumo_fixup_place_inheritance(Lumo *player, struct FrameCommand *first, uint32_t depth_count);
// Both passes on a sprite definition's list, once (later calls do nothing).
void lumo_prepare_clip_definition(Lumo *player, struct MovieClipDef *clip);
// Both passes on the main timeline and on every sprite of the player's dictionary, once.
void lumo_prepare_timelines(Lumo *player);

// ---- running frames ----

// Runs the commands of the clip's next frame. In first-frame mode new objects get no first-frame pass of
// their own (the caller's pass visits them).
void lumo_run_frame_commands(Lumo *player, struct DisplayNode *clip, int32_t first_frame_mode, int32_t added_pending);
// Executes one place command on the clip (seek mode: an object kept over a backward seek is reset and the
// command re-applied).
void lumo_create_dispobj(Lumo *player, struct DisplayNode *clip, const struct PlaceCommand *place, int32_t seek_mode,
                         uint32_t frame, int32_t send_removed_events, int32_t added_pending, int32_t first_frame_mode);
// With a virtual machine: the objects that the coming frame of each playing clip removes or replaces leave
// first, with their removed events.
void lumo_pre_remove_pass(Lumo *player, struct DisplayNode *node);
void lumo_remove_next_frame_objects(Lumo *player, struct DisplayNode *clip);
// Sets the current frame numbers for the coming frame.
void lumo_advance_current_frames(Lumo *player, struct DisplayNode *node, int32_t advance);
// The update walk of one tick from a node: runs the next frame of every playing clip and loops clips that
// reached their end.
void lumo_update_timeline(Lumo *player, struct DisplayNode *node, int32_t advance, int32_t hold);
void lumo_update_timeline_start(Lumo *player, struct DisplayNode *node, int32_t advance);
// Builds the main timeline's first frame, once.
void lumo_build_root_movie(Lumo *player);

// ---- seeking and frame jumps ----

// Moves a clip's playhead to a frame index (from 0). full: child clips follow and the clip's frame script
// runs.
void lumo_seek_frame(Lumo *player, struct DisplayNode *clip, int32_t target, int32_t full);
// Gives the objects that survive a queued jump their target-frame properties at once.
void lumo_seek_frame_updates(Lumo *player, struct DisplayNode *clip, int32_t target);
// A frame jump: play state LUMO_GOTO_PLAY, LUMO_GOTO_STOP or LUMO_GOTO_KEEP; without seek only the
// play state changes. The jump runs at once under library option 2, else it is queued.
void lumo_goto_frame(Lumo *player, struct DisplayNode *clip, int32_t seek, int32_t target, int32_t play_state,
                     int32_t full);
// The frame index of the first label equal to the name (case ignored), or -1.
int32_t lumo_find_frame_label(const struct DisplayNode *clip, const lumo_char16 *name, int32_t length);
// Jumps to a label (stop: stay there); a label that no frame carries sets *out_missing and changes nothing.
void lumo_goto_frame_label(Lumo *player, struct DisplayNode *clip, const lumo_char16 *name, int32_t length,
                           int32_t stop, int32_t *out_missing);
// Empties the queue of frame jumps without performing them.
void lumo_discard_queued_gotos(Lumo *player);
// Performs the queued frame jumps (also those queued meanwhile); 1 when at least one ran.
int32_t lumo_process_queued_gotos(Lumo *player);

// Jumps the root timeline to a frame (stop: stay there); inside the entry guard, which names export_name.
void lumo_player_goto_frame(Lumo *player, int32_t frame, int32_t stop, const char *export_name);

#endif
