// flash.media natives: Sound plays a sound definition of the movie on one of the player's eight sound
// channels, SoundChannel is the script's view of that channel while its sound lasts, SoundTransform holds
// a volume and a 2x2 pan matrix, and SoundMixer reaches the player's global transform and every channel.
//
// A SoundChannel acts on its channel only while the channel still holds it: once the sound is reaped or
// stopped the object is detached (index -1) and keeps its last position.
#include "swf_as3vm_media.h"

#include <math.h>

#include "as3vm_error.h"
#include "as3vm_props.h"
#include "lumo_player.h"
#include "lumo_sound.h"
#include "swf_as3vm_geom.h"
#include "swf_as3vm_registry.h"
#include "swf_font.h"
#include "swf_play.h"

namespace {

// Payload offsets: the dispatcher's node and listener words come first in Sound and SoundChannel.
enum {
    SOUND_DEFINITION = 56,
    CHANNEL_INDEX = 56,
    CHANNEL_POSITION = 60,
    TRANSFORM_VOLUME = 40,
    TRANSFORM_PAN = 44,  // four floats: leftToLeft, leftToRight, rightToLeft, rightToRight
    TRANSFORM_BYTES = 20
};

const float k_identity_pan[4] = {1.0f, 0.0f, 0.0f, 1.0f};

As3Value answer(As3NativeCall *call, As3Value value) {
    *call->result = value;
    return value;
}

As3Value type_error(As3NativeCall *call) { return as3vm_throw_error(call->vm, AS3_TYPE_ERROR); }

uint8_t *bytes_of(As3Value object) { return (uint8_t *)as3_to_object(object); }

int32_t *channel_index(As3Value object) { return (int32_t *)(bytes_of(object) + CHANNEL_INDEX); }
float *channel_position(As3Value object) { return (float *)(bytes_of(object) + CHANNEL_POSITION); }

int32_t is_instance(As3Value object, As3Class *cls) {
    return as3_is_trait_object(object) && cls && as3vm_class_inherits(object, cls) &&
           !as3vm_is_prototype_object(object);
}

// The transform's volume and four pan values.
void read_transform(As3Value object, float *volume, float *pan) {
    *volume = *(const float *)(bytes_of(object) + TRANSFORM_VOLUME);
    memcpy(pan, bytes_of(object) + TRANSFORM_PAN, 16);
}

// The pan law: p in -1..1 (NaN as -1) gives sqrt(1 - p) to the left and sqrt(1 + p) to the right.
void pan_values(float p, float *pan) {
    if (!(p >= -1.0f)) p = -1.0f;
    if (p > 1.0f) p = 1.0f;
    pan[0] = sqrtf(1.0f - p);
    pan[1] = pan[2] = 0.0f;
    pan[3] = sqrtf(1.0f + p);
}

const SoundDef *sound_of(As3Vm *vm, As3Value object) {
    if (!is_instance(object, as3vm_find_builtin_class(vm, "Sound")) ||
        !lumo_as3_payload(object, SOUND_DEFINITION + 8 - AS3_PAYLOAD_OFFSET))
        return nullptr;
    return *(const SoundDef **)(bytes_of(object) + SOUND_DEFINITION);
}

// The sound's length in milliseconds, in float arithmetic.
float length_ms(const SoundDef *sound) {
    return sound->sample_rate ? (float)sound->sample_count / (float)sound->sample_rate * 1000.0f : 0.0f;
}

// The channel a SoundChannel receiver plays on: only while that channel has a voice and still holds this
// object; -1 otherwise. *valid is 0 (after a TypeError) for a receiver that is no SoundChannel.
int32_t attached_channel(As3NativeCall *call, int32_t *valid) {
    As3Vm *vm = call->vm;
    As3Value self = call->argv[0];
    *valid = is_instance(self, vm->well_known.sound_channel) && lumo_as3_payload(self, 24);
    if (!*valid) {
        type_error(call);
        return -1;
    }
    int32_t channel = *channel_index(self);
    if (channel < 0 || channel >= LUMO_SOUND_CHANNELS) return -1;
    const Lumo *player = vm->player;
    const SoundChannelSlot *slot = &player->sound_channels[channel];
    if (player->channel_voice[channel] < 0 || slot->sound_channel_object == nullptr ||
        *slot->sound_channel_object != self)
        return -1;
    return channel;
}

}  // namespace

void lumo_as3_sound_channel_detach(As3Vm *vm, As3Value object) {
    if (is_instance(object, vm->well_known.sound_channel)) *channel_index(object) = -1;
}

As3Value lumo_as3_new_sound_transform(As3Vm *vm, float volume, const float *pan) {
    float values[5] = {volume, pan[0], pan[1], pan[2], pan[3]};
    As3Value object = lumo_construct_instance(vm, vm->well_known.sound_transform);
    memcpy(bytes_of(object) + TRANSFORM_VOLUME, values, sizeof values);
    return object;
}

// ---------------------------------------------------------------------------------------------------------
// Sound

// Only a class linked to a sound of the movie can be made: a plain new Sound() has nothing to play.
AS3_NATIVE(as3_Sound_construct) {
    As3Vm *vm = call->vm;
    CharacterDef *definition = vm->pending_definition;
    if (definition == nullptr || definition->kind != LUMO_KIND_SOUND ||
        !lumo_as3_payload(call->argv[0], SOUND_DEFINITION + 8 - AS3_PAYLOAD_OFFSET))
        return as3vm_throw_error(vm, AS3_ILLEGAL_OPERATION_ERROR);
    vm->pending_definition = nullptr;
    *(CharacterDef **)(bytes_of(call->argv[0]) + SOUND_DEFINITION) = definition;
    return *call->result;
}

AS3_NATIVE(as3_Sound_get_bytesTotal) {
    const SoundDef *sound = sound_of(call->vm, call->argv[0]);
    return answer(call, lumo_make_int(call->vm, sound ? (int32_t)sound->tag_length : 0));
}

AS3_NATIVE(as3_Sound_get_length) {
    const SoundDef *sound = sound_of(call->vm, call->argv[0]);
    return answer(call, lumo_make_number(call->vm, sound ? length_ms(sound) : 0.0));
}

// The start time is held within the sound (a negative one or one past its end would make a wild in point),
// and a loop count below 2 plays once.
AS3_NATIVE(as3_Sound_play) {
    As3Vm *vm = call->vm;
    float start = 0;
    int32_t loops = 0;
    As3Value transform = 0;
    if (as3vm_parse_args(call, "?Fd!O", &start, &loops, vm->well_known.sound_transform, &transform))
        return type_error(call);
    const SoundDef *sound = sound_of(vm, call->argv[0]);
    if (!sound) return as3vm_throw_error(vm, AS3_ARGUMENT_ERROR);
    float volume = 1.0f, pan[4];
    if (transform) read_transform(transform, &volume, pan);
    float length = length_ms(sound);
    if (!(start > 0.0f)) start = 0.0f;
    if (start > length) start = length;
    LumoSoundInfo info;
    memset(&info, 0, sizeof info);
    info.out_point = LUMO_SOUND_NO_OUT_POINT;
    info.start_time = start;
    info.loop_count = loops < 2 ? 1u : (uint32_t)loops;
    Lumo *player = vm->player;
    int32_t channel = lumo_play_sound(player, nullptr, &info, sound, volume, transform ? pan : nullptr, nullptr);
    if (channel < 0) return answer(call, AS3_NULL);
    As3Value object = lumo_construct_instance(vm, vm->well_known.sound_channel);
    *channel_index(object) = channel;
    *channel_position(object) = length;
    player->sound_channels[channel].sound_channel_object = as3vm_handle_alloc(vm, object, 0);
    return answer(call, object);
}

// ---------------------------------------------------------------------------------------------------------
// SoundChannel

AS3_NATIVE(as3_SoundChannel_get_position) {
    int32_t valid;
    int32_t channel = attached_channel(call, &valid);
    if (!valid) return AS3_NONE;
    As3Value self = call->argv[0];
    if (channel >= 0) *channel_position(self) = lumo_voice_position(call->vm->player->channel_voice[channel]) * 1000.0f;
    return answer(call, lumo_make_number(call->vm, *channel_position(self)));
}

// A detached channel answers full volume and the identity pan: assigning it elsewhere changes nothing.
AS3_NATIVE(as3_SoundChannel_get_soundTransform) {
    int32_t valid;
    int32_t channel = attached_channel(call, &valid);
    if (!valid) return AS3_NONE;
    if (channel < 0) return answer(call, lumo_as3_new_sound_transform(call->vm, 1.0f, k_identity_pan));
    const SoundChannelSlot *slot = &call->vm->player->sound_channels[channel];
    return answer(call, lumo_as3_new_sound_transform(call->vm, slot->volume, slot->pan));
}

AS3_NATIVE(as3_SoundChannel_set_soundTransform) {
    int32_t valid;
    int32_t channel = attached_channel(call, &valid);
    if (!valid) return AS3_NONE;
    As3Value transform = 0;
    if (as3vm_parse_args(call, "O", call->vm->well_known.sound_transform, &transform)) return type_error(call);
    if (channel < 0) return *call->result;
    Lumo *player = call->vm->player;
    SoundChannelSlot *slot = &player->sound_channels[channel];
    read_transform(transform, &slot->volume, slot->pan);
    lumo_update_sound_channel_volume(player, channel);
    return *call->result;
}

AS3_NATIVE(as3_SoundChannel_stop) {
    int32_t valid;
    int32_t channel = attached_channel(call, &valid);
    if (!valid) return AS3_NONE;
    if (channel >= 0) lumo_sound_channel_release(call->vm->player, channel);
    return *call->result;
}

// ---------------------------------------------------------------------------------------------------------
// SoundTransform

AS3_NATIVE(as3_SoundTransform_construct) {
    float volume = 1, panning = 0;
    if (!lumo_as3_payload(call->argv[0], TRANSFORM_BYTES)) return type_error(call);
    if (as3vm_parse_args(call, "?FF", &volume, &panning)) return type_error(call);
    float values[5];
    values[0] = volume;
    pan_values(panning, values + 1);
    memcpy(bytes_of(call->argv[0]) + TRANSFORM_VOLUME, values, sizeof values);
    return *call->result;
}

#define TRANSFORM_FLOAT(name, offset)                                               \
    AS3_NATIVE(as3_SoundTransform_get_##name) {                                     \
        if (!lumo_as3_payload(call->argv[0], TRANSFORM_BYTES)) return type_error(call); \
        return as3vm_native_get_float_at(call, offset);                             \
    }                                                                               \
    AS3_NATIVE(as3_SoundTransform_set_##name) {                                     \
        if (!lumo_as3_payload(call->argv[0], TRANSFORM_BYTES)) return type_error(call); \
        return as3vm_set_float_at(call, offset);                                    \
    }
TRANSFORM_FLOAT(leftToLeft, TRANSFORM_PAN)
TRANSFORM_FLOAT(leftToRight, TRANSFORM_PAN + 4)
TRANSFORM_FLOAT(rightToLeft, TRANSFORM_PAN + 8)
TRANSFORM_FLOAT(rightToRight, TRANSFORM_PAN + 12)
#undef TRANSFORM_FLOAT

// Any volume is kept; the mixer limits what reaches its accumulator.
AS3_NATIVE(as3_SoundTransform_set_volume) {
    if (!lumo_as3_payload(call->argv[0], TRANSFORM_BYTES)) return type_error(call);
    return as3vm_set_float_at(call, TRANSFORM_VOLUME);
}

// A pure left-right balance reads back through the pan law; any cross-channel mix reads 0.
AS3_NATIVE(as3_SoundTransform_get_pan) {
    if (!lumo_as3_payload(call->argv[0], TRANSFORM_BYTES)) return type_error(call);
    float volume, pan[4];
    read_transform(call->argv[0], &volume, pan);
    if (pan[1] == 0.0f && pan[2] == 0.0f && pan[0] >= 0.0f)
        return answer(call, lumo_make_number(call->vm, 1.0f - pan[0] * pan[0]));
    return answer(call, as3_from_small_int(0));
}

AS3_NATIVE(as3_SoundTransform_set_pan) {
    float p;
    if (!lumo_as3_payload(call->argv[0], TRANSFORM_BYTES)) return type_error(call);
    if (!as3vm_parse_float_arg(call, &p)) return AS3_NONE;
    float pan[4];
    pan_values(p, pan);
    memcpy(bytes_of(call->argv[0]) + TRANSFORM_PAN, pan, sizeof pan);
    return *call->result;
}

// ---------------------------------------------------------------------------------------------------------
// SoundMixer

AS3_NATIVE(as3_SoundMixer_get_soundTransform) {
    float volume, pan[4];
    lumo_get_sound_transform(call->vm->player, &volume, pan);
    return answer(call, lumo_as3_new_sound_transform(call->vm, volume, pan));
}

// Every busy channel takes the new transform at the next tick.
AS3_NATIVE(as3_SoundMixer_set_soundTransform) {
    As3Value transform = 0;
    if (as3vm_parse_args(call, "O", call->vm->well_known.sound_transform, &transform)) return type_error(call);
    float volume, pan[4];
    read_transform(transform, &volume, pan);
    lumo_set_sound_transform(call->vm->player, volume, pan);
    return *call->result;
}

// Every voice is asked to stop before any is stopped, so that they fall silent together; the channel
// objects keep the positions reached.
AS3_NATIVE(as3_SoundMixer_stopAll) {
    As3Vm *vm = call->vm;
    Lumo *player = vm->player;
    for (int32_t channel = 0; channel < LUMO_SOUND_CHANNELS; channel++) {
        int32_t voice = player->channel_voice[channel];
        if (voice < 0) continue;
        As3Value *handle = player->sound_channels[channel].sound_channel_object;
        if (handle && is_instance(*handle, vm->well_known.sound_channel))
            *channel_position(*handle) = lumo_voice_position(voice) * 1000.0f;
        lumo_request_stop_voice(voice);
    }
    for (int32_t channel = 0; channel < LUMO_SOUND_CHANNELS; channel++)
        if (player->channel_voice[channel] >= 0) lumo_sound_channel_release(player, channel);
    return *call->result;
}
