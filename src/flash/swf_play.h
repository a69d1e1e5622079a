// Tick, clock, timers, frame scripts and timeline sounds: the bodies that the player exports call.
#ifndef SWF_PLAY_H
#define SWF_PLAY_H

#include "lumo_base.h"

// One tick of the player; inside the entry guard of LumoPlayerTickRS.
void lumo_player_tick(Lumo *player);
// Hands a busy channel's effective volume and pan to its playing voice.
void lumo_update_sound_channel_volume(Lumo *player, int32_t channel);

#endif
