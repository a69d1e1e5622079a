// Built-in classes of flash.system: one row per class and one per member, in registration order.
#include "swf_as3vm_registry.h"

// The natives these classes bind.
AS3_NATIVE(as3_System_get_totalMemory);
AS3_NATIVE(as3_System_gc);
// Bound as a static getter, and the one ApplicationDomain member with a native of its own.
AS3_NATIVE(as3_ApplicationDomain_get_currentDomain);
AS3_NATIVE(as3_IME_get_conversionMode);
AS3_NATIVE(as3_Security_get_sandboxType);
AS3_NATIVE(as3_Capabilities_get_language);
AS3_NATIVE(as3_Capabilities_get_manufacturer);
AS3_NATIVE(as3_Capabilities_get_os);
AS3_NATIVE(as3_Capabilities_get_playerType);
AS3_NATIVE(as3_Capabilities_get_version);
// Needed by the IME row, the one class here that extends EventDispatcher.
AS3_FINALIZER(as3_EventDispatcher_finalize);

// Memory use and garbage collection have real natives. The remaining rows, among them exit, pause
// and setClipboard, are bound to the unsupported native.
static const As3BuiltinMember k_System[] = {
    AS3_STATIC_GETTER("ime", as3_native_unsupported),
    AS3_STATIC_GETTER("totalMemory", as3_System_get_totalMemory),
    AS3_STATIC_GETTER("useCodePage", as3_native_unsupported),
    AS3_STATIC_SETTER("useCodePage", as3_native_unsupported),
    AS3_STATIC_METHOD("exit", as3_native_unsupported),
    AS3_STATIC_METHOD("gc", as3_System_gc),
    AS3_STATIC_METHOD("pause", as3_native_unsupported),
    AS3_STATIC_METHOD("resume", as3_native_unsupported),
    AS3_STATIC_METHOD("setClipboard", as3_native_unsupported),
};

// A script can ask for the current domain, but looking up definitions through it or walking to its
// parent is unsupported.
static const As3BuiltinMember k_ApplicationDomain[] = {
    AS3_STATIC_GETTER("currentDomain", as3_ApplicationDomain_get_currentDomain),
    AS3_GETTER("parentDomain", as3_native_unsupported),
    AS3_METHOD("getDefinition", as3_native_unsupported),
    AS3_METHOD("hasDefinition", as3_native_unsupported),
};

// The second argument is a type name, given as Boolean for the two flags and null for the two
// object references. The numbers 1 to 4 must not repeat. The class row binds an unsupported
// constructor.
static const As3BuiltinMember k_LoaderContext[] = {
    AS3_VARIABLE("allowLoadBytesCodeExecution", "Boolean", 1),
    AS3_VARIABLE("applicationDomain", nullptr, 2),
    AS3_VARIABLE("checkPolicyFile", "Boolean", 3),
    AS3_VARIABLE("securityDomain", nullptr, 4),
};

// Each constant has a value identical to its name, in capitals, unlike the camel case values in
// the Security table.
static const As3BuiltinMember k_IMEConversionMode[] = {
    AS3_CONSTANT_STRING("ALPHANUMERIC_FULL", "ALPHANUMERIC_FULL"),
    AS3_CONSTANT_STRING("ALPHANUMERIC_HALF", "ALPHANUMERIC_HALF"),
    AS3_CONSTANT_STRING("CHINESE", "CHINESE"),
    AS3_CONSTANT_STRING("JAPANESE_HIRAGANA", "JAPANESE_HIRAGANA"),
    AS3_CONSTANT_STRING("JAPANESE_KATAKANA_FULL", "JAPANESE_KATAKANA_FULL"),
    AS3_CONSTANT_STRING("JAPANESE_KATAKANA_HALF", "JAPANESE_KATAKANA_HALF"),
    AS3_CONSTANT_STRING("KOREAN", "KOREAN"),
    AS3_CONSTANT_STRING("UNKNOWN", "UNKNOWN"),
};

// The enabled getter returns false and its setter does nothing, so a script that sets it to true
// still reads false afterwards. This agrees with hasIME in the Capabilities table, and the two
// should change together.
static const As3BuiltinMember k_IME[] = {
    AS3_STATIC_GETTER("conversionMode", as3_IME_get_conversionMode),
    AS3_STATIC_SETTER("conversionMode", as3_native_unsupported),
    AS3_STATIC_GETTER("enabled", as3_native_return_false),
    AS3_STATIC_SETTER("enabled", as3_native_no_op),
    AS3_STATIC_METHOD("doConversion", as3_native_unsupported),
    AS3_STATIC_METHOD("setCompositionString", as3_native_unsupported),
};

// The domain, policy file and settings calls are bound to a native that does nothing, so content
// that makes them at startup carries on, but no permission changes as a result. The exactSettings
// pair goes to the unsupported native instead. The constants are the strings a script would
// compare sandboxType with, so that getter has to use the same spelling.
static const As3BuiltinMember k_Security[] = {
    AS3_STATIC_GETTER("exactSettings", as3_native_unsupported),
    AS3_STATIC_SETTER("exactSettings", as3_native_unsupported),
    AS3_STATIC_GETTER("sandboxType", as3_Security_get_sandboxType),
    AS3_STATIC_METHOD("allowDomain", as3_native_no_op),
    AS3_STATIC_METHOD("allowInsecureDomain", as3_native_no_op),
    AS3_STATIC_METHOD("loadPolicyFile", as3_native_no_op),
    AS3_STATIC_METHOD("showSettings", as3_native_no_op),
    AS3_CONSTANT_STRING("LOCAL_TRUSTED", "localTrusted"),
    AS3_CONSTANT_STRING("LOCAL_WITH_FILE", "localWithFile"),
    AS3_CONSTANT_STRING("LOCAL_WITH_NETWORK", "localWithNetwork"),
    AS3_CONSTANT_STRING("REMOTE", "remote"),
};

// These rows are static getters without setters, so the reported abilities cannot be altered by
// scripts. Fixed answers use shared natives: audio and MP3 are true, IME and debugger are false,
// and the pixel aspect ratio is the integer 1. The screen size comes from shared display getters,
// which are not declared above and so must come from the registry header.
static const As3BuiltinMember k_Capabilities[] = {
    AS3_STATIC_GETTER("hasAudio", as3_native_return_true),
    AS3_STATIC_GETTER("hasIME", as3_native_return_false),
    AS3_STATIC_GETTER("hasMP3", as3_native_return_true),
    AS3_STATIC_GETTER("isDebugger", as3_native_return_false),
    AS3_STATIC_GETTER("language", as3_Capabilities_get_language),
    AS3_STATIC_GETTER("manufacturer", as3_Capabilities_get_manufacturer),
    AS3_STATIC_GETTER("os", as3_Capabilities_get_os),
    AS3_STATIC_GETTER("pixelAspectRatio", as3_get_int_one),
    AS3_STATIC_GETTER("playerType", as3_Capabilities_get_playerType),
    AS3_STATIC_GETTER("screenResolutionX", as3_get_display_width),
    AS3_STATIC_GETTER("screenResolutionY", as3_get_display_height),
    AS3_STATIC_GETTER("serverString", as3_native_unsupported),
    AS3_STATIC_GETTER("version", as3_Capabilities_get_version),
};

// The classes, in registration order.
static const As3BuiltinClass k_classes[] = {
    {"System", nullptr, as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_System)},
    {"ApplicationDomain", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_ApplicationDomain)},
    {"LoaderContext", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_LoaderContext)},
    {"IMEConversionMode", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_IMEConversionMode)},
    {"IME", "EventDispatcher", as3_native_unsupported, as3_EventDispatcher_finalize, 56, 0, AS3_CORE_NONE, AS3_MEMBERS(k_IME)},
    {"Security", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_Security)},
    {"Capabilities", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_Capabilities)},
};

// Hands over 7 classes, counted from the array. Each of their constructors is the unsupported
// native, so scripts reach the working members through the classes themselves.
const As3BuiltinPackage as3_builtin_flash_system = {"flash.system", k_classes, (uint32_t)LUMO_ARRAY_COUNT(k_classes)};
