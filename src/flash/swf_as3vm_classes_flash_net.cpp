// Built-in classes of flash.net: one row per class and one per member, in registration order.
#include "swf_as3vm_registry.h"

// The natives these classes bind.
AS3_FINALIZER(as3_EventDispatcher_finalize);

// Getters and setters are all bound to the unsupported native, and so is the constructor. The
// names exist, but no request can be built or filled in.
static const As3BuiltinMember k_URLRequest[] = {
    AS3_GETTER("contentType", as3_native_unsupported),
    AS3_SETTER("contentType", as3_native_unsupported),
    AS3_GETTER("data", as3_native_unsupported),
    AS3_SETTER("data", as3_native_unsupported),
    AS3_GETTER("digest", as3_native_unsupported),
    AS3_SETTER("digest", as3_native_unsupported),
    AS3_GETTER("method", as3_native_unsupported),
    AS3_SETTER("method", as3_native_unsupported),
    AS3_GETTER("requestHeaders", as3_native_unsupported),
    AS3_SETTER("requestHeaders", as3_native_unsupported),
    AS3_GETTER("url", as3_native_unsupported),
    AS3_SETTER("url", as3_native_unsupported),
};

// These are variables, not accessors, so no native runs when they are read or written. The numbers
// 1 to 4 must stay distinct. Both methods and the constructor are unsupported, so nothing here
// starts a load or fills in data.
static const As3BuiltinMember k_URLLoader[] = {
    AS3_VARIABLE("bytesLoaded", nullptr, 1),
    AS3_VARIABLE("bytesTotal", nullptr, 2),
    AS3_VARIABLE("data", nullptr, 3),
    AS3_VARIABLE("dataFormat", nullptr, 4),
    AS3_METHOD("close", as3_native_unsupported),
    AS3_METHOD("load", as3_native_unsupported),
};

// Neither conversion direction, decode nor toString, is implemented.
static const As3BuiltinMember k_URLVariables[] = {
    AS3_METHOD("decode", as3_native_unsupported),
    AS3_METHOD("toString", as3_native_unsupported),
};

// The classes, in registration order.
static const As3BuiltinClass k_classes[] = {
    {"URLRequest", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_URLRequest)},
    {"URLLoader", "EventDispatcher", as3_native_unsupported, as3_EventDispatcher_finalize, 56, 0, AS3_CORE_NONE, AS3_MEMBERS(k_URLLoader)},
    {"URLVariables", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_URLVariables)},
};

// Publishes 3 classes, with the count taken from the array. URLLoader is the one row with a
// finalizer, as it extends EventDispatcher.
const As3BuiltinPackage as3_builtin_flash_net = {"flash.net", k_classes, (uint32_t)LUMO_ARRAY_COUNT(k_classes)};
