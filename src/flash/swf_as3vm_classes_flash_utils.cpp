// Built-in classes of flash.utils: one row per class and one per member, in registration order.
#include "swf_as3vm_registry.h"

// The natives these classes bind.
AS3_NATIVE(as3_ByteArray_construct);
AS3_NATIVE(as3_ByteArray_toString);
AS3_NATIVE(as3_Timer_construct);
AS3_NATIVE(as3_Timer_get_currentCount);
AS3_NATIVE(as3_Timer_get_delay);
AS3_NATIVE(as3_Timer_set_delay);
AS3_NATIVE(as3_Timer_get_repeatCount);
AS3_NATIVE(as3_Timer_set_repeatCount);
AS3_NATIVE(as3_Timer_get_running);
AS3_NATIVE(as3_Timer_reset);
AS3_NATIVE(as3_Timer_start);
AS3_NATIVE(as3_Timer_stop);
AS3_FINALIZER(as3_ByteArray_finalize);
// Timer has no finalizer of its own: its row in k_classes names this one, so a change to
// EventDispatcher cleanup also takes effect for timers.
AS3_FINALIZER(as3_EventDispatcher_finalize);

// Only toString has a native of its own; the other rows bind the shared as3_native_unsupported,
// which keeps the member names registered without an implementation. To implement one, declare its
// native above and replace the handler in its row. An accessor takes two rows, so length needs
// both its getter and its setter changed.
static const As3BuiltinMember k_ByteArray[] = {
    AS3_GETTER("bytesAvailable", as3_native_unsupported),
    AS3_STATIC_GETTER("defaultObjectEncoding", as3_native_unsupported),
    AS3_STATIC_SETTER("defaultObjectEncoding", as3_native_unsupported),
    AS3_GETTER("endian", as3_native_unsupported),
    AS3_SETTER("endian", as3_native_unsupported),
    AS3_GETTER("length", as3_native_unsupported),
    AS3_SETTER("length", as3_native_unsupported),
    AS3_GETTER("objectEncoding", as3_native_unsupported),
    AS3_SETTER("objectEncoding", as3_native_unsupported),
    AS3_GETTER("position", as3_native_unsupported),
    AS3_SETTER("position", as3_native_unsupported),
    AS3_METHOD("toString", as3_ByteArray_toString),
    AS3_METHOD("compress", as3_native_unsupported),
    AS3_METHOD("readBoolean", as3_native_unsupported),
    AS3_METHOD("readByte", as3_native_unsupported),
    AS3_METHOD("readBytes", as3_native_unsupported),
    AS3_METHOD("readDouble", as3_native_unsupported),
    AS3_METHOD("readFloat", as3_native_unsupported),
    AS3_METHOD("readInt", as3_native_unsupported),
    AS3_METHOD("readMultiByte", as3_native_unsupported),
    AS3_METHOD("readObject", as3_native_unsupported),
    AS3_METHOD("readShort", as3_native_unsupported),
    AS3_METHOD("readUnsignedByte", as3_native_unsupported),
    AS3_METHOD("readUnsignedInt", as3_native_unsupported),
    AS3_METHOD("readUnsignedShort", as3_native_unsupported),
    AS3_METHOD("readUTF", as3_native_unsupported),
    AS3_METHOD("readUTFBytes", as3_native_unsupported),
    AS3_METHOD("uncompress", as3_native_unsupported),
    AS3_METHOD("writeBoolean", as3_native_unsupported),
    AS3_METHOD("writeByte", as3_native_unsupported),
    AS3_METHOD("writeBytes", as3_native_unsupported),
    AS3_METHOD("writeDouble", as3_native_unsupported),
    AS3_METHOD("writeFloat", as3_native_unsupported),
    AS3_METHOD("writeInt", as3_native_unsupported),
    AS3_METHOD("writeMultiByte", as3_native_unsupported),
    AS3_METHOD("writeObject", as3_native_unsupported),
    AS3_METHOD("writeShort", as3_native_unsupported),
    AS3_METHOD("writeUnsignedInt", as3_native_unsupported),
    AS3_METHOD("writeUTF", as3_native_unsupported),
    AS3_METHOD("writeUTFBytes", as3_native_unsupported),
};

// currentCount and running have a getter row and no setter row, while delay and repeatCount have
// both. Nothing about event listeners appears here because the class row names EventDispatcher as
// the base of Timer.
static const As3BuiltinMember k_Timer[] = {
    AS3_GETTER("currentCount", as3_Timer_get_currentCount),
    AS3_GETTER("delay", as3_Timer_get_delay),
    AS3_SETTER("delay", as3_Timer_set_delay),
    AS3_GETTER("repeatCount", as3_Timer_get_repeatCount),
    AS3_SETTER("repeatCount", as3_Timer_set_repeatCount),
    AS3_GETTER("running", as3_Timer_get_running),
    AS3_METHOD("reset", as3_Timer_reset),
    AS3_METHOD("start", as3_Timer_start),
    AS3_METHOD("stop", as3_Timer_stop),
};

// The classes, in registration order.
static const As3BuiltinClass k_classes[] = {
    {"ByteArray", "Object", as3_ByteArray_construct, as3_ByteArray_finalize, 72, 0, AS3_CORE_NONE, AS3_MEMBERS(k_ByteArray)},
    {"Timer", "EventDispatcher", as3_Timer_construct, as3_EventDispatcher_finalize, 96, 0, AS3_CORE_NONE, AS3_MEMBERS(k_Timer)},
    {"Dictionary", "Object", as3_native_no_op, nullptr, 0, 0, AS3_CORE_NONE, AS3_NO_MEMBERS},
    {"Proxy", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_NO_MEMBERS},
};

// The count is computed from the array, here 4, so a class is added by adding a row to k_classes
// and nothing else in this line changes. The bases Object and EventDispatcher are given as strings
// and have no row in this package, so they must be registered by other packages. Dictionary
// constructs through as3_native_no_op and Proxy through as3_native_unsupported, and neither has a
// finalizer or members.
const As3BuiltinPackage as3_builtin_flash_utils = {"flash.utils", k_classes, (uint32_t)LUMO_ARRAY_COUNT(k_classes)};
