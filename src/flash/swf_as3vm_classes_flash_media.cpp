// Built-in classes of flash.media: one row per class and one per member, in registration order.
#include "swf_as3vm_registry.h"

// The natives these classes bind.
AS3_NATIVE(as3_Sound_construct);
// One native answers for both bytesTotal and bytesLoaded, so the two properties cannot differ.
AS3_NATIVE(as3_Sound_get_bytesTotal);
AS3_NATIVE(as3_Sound_get_length);
AS3_NATIVE(as3_Sound_play);
AS3_NATIVE(as3_SoundTransform_construct);
AS3_NATIVE(as3_SoundTransform_get_leftToLeft);
AS3_NATIVE(as3_SoundTransform_set_leftToLeft);
AS3_NATIVE(as3_SoundTransform_get_leftToRight);
AS3_NATIVE(as3_SoundTransform_set_leftToRight);
AS3_NATIVE(as3_SoundTransform_get_pan);
AS3_NATIVE(as3_SoundTransform_set_pan);
AS3_NATIVE(as3_SoundTransform_get_rightToLeft);
AS3_NATIVE(as3_SoundTransform_set_rightToLeft);
AS3_NATIVE(as3_SoundTransform_get_rightToRight);
AS3_NATIVE(as3_SoundTransform_set_rightToRight);
// The volume getter reads float field 0 directly, while its setter is a named native. That setter
// has to leave the volume in field 0, or scripts would read back a stale value.
AS3_NATIVE(as3_get_f32_field0);
AS3_NATIVE(as3_SoundTransform_set_volume);
AS3_NATIVE(as3_SoundMixer_get_soundTransform);
AS3_NATIVE(as3_SoundMixer_set_soundTransform);
AS3_NATIVE(as3_SoundMixer_stopAll);
AS3_NATIVE(as3_SoundChannel_get_position);
AS3_NATIVE(as3_SoundChannel_get_soundTransform);
AS3_NATIVE(as3_SoundChannel_set_soundTransform);
AS3_NATIVE(as3_SoundChannel_stop);
// Sound and SoundChannel both extend EventDispatcher and name its finalizer in their own class
// rows; the two rows based on Object pass null instead.
AS3_FINALIZER(as3_EventDispatcher_finalize);

// A sound always looks fully loaded: with 5000 bytes, bytesLoaded and bytesTotal both read 5000,
// and isBuffering is bound to a native that returns false. That fits with load and close being
// unsupported. The id3 and url getters return null, so scripts must expect no metadata.
static const As3BuiltinMember k_Sound[] = {
    AS3_GETTER("bytesLoaded", as3_Sound_get_bytesTotal),
    AS3_GETTER("bytesTotal", as3_Sound_get_bytesTotal),
    AS3_GETTER("id3", as3_native_return_null),
    AS3_GETTER("isBuffering", as3_native_return_false),
    AS3_GETTER("length", as3_Sound_get_length),
    AS3_GETTER("url", as3_native_return_null),
    AS3_METHOD("close", as3_native_unsupported),
    AS3_METHOD("load", as3_native_unsupported),
    AS3_METHOD("play", as3_Sound_play),
};

// Pan and the four channel gains go through named natives in both directions, so their storage is
// decided there and not by a field number in this table.
static const As3BuiltinMember k_SoundTransform[] = {
    AS3_GETTER("leftToLeft", as3_SoundTransform_get_leftToLeft),
    AS3_SETTER("leftToLeft", as3_SoundTransform_set_leftToLeft),
    AS3_GETTER("leftToRight", as3_SoundTransform_get_leftToRight),
    AS3_SETTER("leftToRight", as3_SoundTransform_set_leftToRight),
    AS3_GETTER("pan", as3_SoundTransform_get_pan),
    AS3_SETTER("pan", as3_SoundTransform_set_pan),
    AS3_GETTER("rightToLeft", as3_SoundTransform_get_rightToLeft),
    AS3_SETTER("rightToLeft", as3_SoundTransform_set_rightToLeft),
    AS3_GETTER("rightToRight", as3_SoundTransform_get_rightToRight),
    AS3_SETTER("rightToRight", as3_SoundTransform_set_rightToRight),
    AS3_GETTER("volume", as3_get_f32_field0),
    AS3_SETTER("volume", as3_SoundTransform_set_volume),
};

// Every row is static, and the class row binds an unsupported constructor, so the mixer is used
// through its class alone.
static const As3BuiltinMember k_SoundMixer[] = {
    AS3_STATIC_GETTER("bufferTime", as3_native_unsupported),
    AS3_STATIC_SETTER("bufferTime", as3_native_unsupported),
    AS3_STATIC_GETTER("soundTransform", as3_SoundMixer_get_soundTransform),
    AS3_STATIC_SETTER("soundTransform", as3_SoundMixer_set_soundTransform),
    AS3_STATIC_METHOD("areSoundsInaccessible", as3_native_return_false),
    AS3_STATIC_METHOD("computeSpectrum", as3_native_unsupported),
    AS3_STATIC_METHOD("stopAll", as3_SoundMixer_stopAll),
};

// The peak getters return zero, so a level meter driven by them stays flat even during playback.
// The constructor is unsupported; in the Flash API a channel is obtained from Sound.play.
static const As3BuiltinMember k_SoundChannel[] = {
    AS3_GETTER("leftPeak", as3_native_return_zero),
    AS3_GETTER("rightPeak", as3_native_return_zero),
    AS3_GETTER("position", as3_SoundChannel_get_position),
    AS3_GETTER("soundTransform", as3_SoundChannel_get_soundTransform),
    AS3_SETTER("soundTransform", as3_SoundChannel_set_soundTransform),
    AS3_METHOD("stop", as3_SoundChannel_stop),
};

// The classes, in registration order.
static const As3BuiltinClass k_classes[] = {
    {"Sound", "EventDispatcher", as3_Sound_construct, as3_EventDispatcher_finalize, 64, 0, AS3_CORE_NONE, AS3_MEMBERS(k_Sound)},
    {"SoundTransform", "Object", as3_SoundTransform_construct, nullptr, 64, 0, AS3_CORE_NONE, AS3_MEMBERS(k_SoundTransform)},
    {"SoundMixer", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_SoundMixer)},
    {"SoundChannel", "EventDispatcher", as3_native_unsupported, as3_EventDispatcher_finalize, 64, 0, AS3_CORE_NONE, AS3_MEMBERS(k_SoundChannel)},
};

// The registry receives 4 classes from here. The name k_classes is repeated in the sibling files
// without a clash because each array is static.
const As3BuiltinPackage as3_builtin_flash_media = {"flash.media", k_classes, (uint32_t)LUMO_ARRAY_COUNT(k_classes)};
