// Timeline playback and seeking. Until timelines play a frame jump does nothing.
#include "swf_playhead.h"

void lumo_player_goto_frame(Lumo *player, int32_t frame, int32_t stop, const char *export_name) {
    (void)player, (void)frame, (void)stop, (void)export_name;
}
