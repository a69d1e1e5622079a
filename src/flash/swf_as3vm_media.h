// The sound classes as the movie player sees them: the SoundChannel objects that the player's sound
// channels hold.
#ifndef SWF_AS3VM_MEDIA_H
#define SWF_AS3VM_MEDIA_H

#include "as3vm_native.h"

// Marks a SoundChannel object as no longer playing on any channel (its index -1); its position stays.
// Anything else is left alone.
void lumo_as3_sound_channel_detach(As3Vm *vm, As3Value object);
// A new SoundTransform of a volume and four pan values (leftToLeft, leftToRight, rightToLeft, rightToRight).
As3Value lumo_as3_new_sound_transform(As3Vm *vm, float volume, const float *pan);

#endif
