// Tick, clock, timers, frame scripts and timeline sounds. Until the timeline runs a tick does nothing.
#include "swf_play.h"

void lumo_player_tick(Lumo *player) { (void)player; }

void lumo_update_sound_channel_volume(Lumo *player, int32_t channel) { (void)player, (void)channel; }
