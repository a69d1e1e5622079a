// Timeline playback and seeking: the body of the frame-jump export.
#ifndef SWF_PLAYHEAD_H
#define SWF_PLAYHEAD_H

#include "lumo_base.h"

// Jumps the root timeline to a frame (stop: stay there); inside the entry guard, which names export_name.
void lumo_player_goto_frame(Lumo *player, int32_t frame, int32_t stop, const char *export_name);

#endif
