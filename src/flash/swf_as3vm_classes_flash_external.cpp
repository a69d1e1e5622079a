// Built-in classes of flash.external: one row per class and one per member, in registration order.
#include "swf_as3vm_registry.h"

// The natives these classes bind.
AS3_NATIVE(as3_ExternalInterface_addCallback);
AS3_NATIVE(as3_ExternalInterface_call);

static const As3BuiltinMember k_ExternalInterface[] = {
    AS3_STATIC_GETTER("available", as3_native_return_true),
    AS3_STATIC_GETTER("marshallExceptions", as3_native_unsupported),
    AS3_STATIC_SETTER("marshallExceptions", as3_native_unsupported),
    AS3_STATIC_GETTER("objectID", as3_native_unsupported),
    AS3_STATIC_METHOD("addCallback", as3_ExternalInterface_addCallback),
    AS3_STATIC_METHOD("call", as3_ExternalInterface_call),
};

// The classes, in registration order.
static const As3BuiltinClass k_classes[] = {
    {"ExternalInterface", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_ExternalInterface)},
};

const As3BuiltinPackage as3_builtin_flash_external = {"flash.external", k_classes, (uint32_t)LUMO_ARRAY_COUNT(k_classes)};
