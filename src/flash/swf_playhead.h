// Timeline playback and seeking: the body of the frame-jump export.
#ifndef SWF_PLAYHEAD_H
#define SWF_PLAYHEAD_H

#include "lumo_base.h"

struct DisplayNode;

// Runs the commands of the clip's next frame (first-frame mode: the new objects get no first-frame pass).
void lumo_run_frame_commands(Lumo *player, struct DisplayNode *clip, int32_t first_frame_mode,
                             int32_t added_pending);
// A frame jump of a clip: play state 0 plays, 1 stops, 255 keeps; with seek the playhead moves to the
// target frame index (from 0), at once with the direct-seek option, else through the seek queue.
void lumo_goto_frame(Lumo *player, struct DisplayNode *clip, int32_t seek, int32_t target, int32_t play_state,
                     int32_t full);

// Jumps the root timeline to a frame (stop: stay there); inside the entry guard, which names export_name.
void lumo_player_goto_frame(Lumo *player, int32_t frame, int32_t stop, const char *export_name);

#endif
