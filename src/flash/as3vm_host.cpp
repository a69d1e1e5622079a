// The virtual machine's side of the host interface: stack resets after an unwound call, the description of
// script values for the host, the call-in and the collector controls.
#include "as3vm_host.h"

#include "as3vm.h"
#include "as3vm_gc.h"
#include "as3vm_interp.h"
#include "as3vm_access.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "swf_as3vm_flash_events.h"
#include "swf_display.h"

// Does nothing while the player has no virtual machine, as do the wrappers below. The player
// itself must not be null.
void as3vm_host_reset_stacks(Lumo *player) {
    if (player->vm != nullptr) as3vm_reset_stacks(player->vm);
}

void as3vm_host_start_run(Lumo *player) {
    if (player->vm != nullptr) as3vm_start_run(player->vm);
}

void as3vm_host_check_run(Lumo *player) {
    if (player->vm != nullptr) as3vm_check_run_time(player->vm);
}

void as3vm_host_safe_point(Lumo *player) {
    if (player->vm) lumo_gc_safe_point(player->vm);
}

void as3vm_host_resume_collection(Lumo *player) {
    if (player->vm != nullptr) lumo_gc_set_suspended(player->vm, 0);
}

// Drops all temporary roots at once. Values that a running call keeps in those slots would lose
// their protection, so this belongs between calls.
void as3vm_host_reset_temp_roots(Lumo *player) {
    As3Vm *vm = player->vm;
    if (vm != nullptr) vm->root_top = vm->root_base;
}

// ---------------------------------------------------------------------------------------------------------
// Host data values

int32_t as3vm_value_to_host_data_value(LumoDataValue *record, As3Value value) {
    // Cleared first, so that types without a payload, such as null or an array, hand the host a
    // zero word. The raw and length fields are not touched here.
    record->payload.bits = 0;
    // Small integers are held in the value word itself and have no object header, so they must be
    // sorted out before the kind is read.
    if (as3_is_small_int(value)) {
        record->type = LUMO_TYPE_NUMBER;
        record->payload.number = (double)as3_small_int(value);
        return 1;
    }
    if (!as3_is_object(value)) return 0;
    As3ObjectHeader *h = as3_to_object(value);
    switch (h->kind) {
    case AS3_KIND_UNDEFINED: record->type = LUMO_TYPE_UNDEFINED; return 1;
    case AS3_KIND_NULL: record->type = LUMO_TYPE_NULL; return 1;
    case AS3_KIND_BOOLEAN:
        record->type = LUMO_TYPE_BOOLEAN;
        record->payload.truth = value == AS3_TRUE;
        return 1;
    case AS3_KIND_NUMBER:
        record->type = LUMO_TYPE_NUMBER;
        record->payload.number = ((As3Number *)h)->value;
        return 1;
    case AS3_KIND_ARRAY: record->type = LUMO_TYPE_ARRAY; return 1;
    case AS3_KIND_OBJECT: record->type = LUMO_TYPE_OBJECT; return 1;
    case AS3_KIND_DISPATCHER: {
        // A dispatcher counts as a display object only while it has a node, and the host then gets
        // the node's user_data instead of the node. Without a node it is a plain object.
        DisplayNode *node = as3vm_dispatcher_node(h);
        record->type = node ? LUMO_TYPE_DISPLAY_OBJECT : LUMO_TYPE_OBJECT;
        if (node) record->payload.pointer = node->user_data;
        return 1;
    }
    // Strings end here too, with the type left unset; describe_result deals with them before it
    // calls this function.
    default: return 0;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Call-in

typedef struct CallInTexts {
    const char *export_name;
    const char *bad_name;   // "Invalid LumoName used as argument %d in ..."
    const char *null_weak;  // "Passed a null weak reference as argument %d in ..."
    const char *bad_type;   // "Bad 'type' value %d in LumoDataValue argument %d in ..."
    const char *missing;    // "No method %n found in ..."
    const char *not_callable;
} CallInTexts;

// The initialisers are positional, so both tables must follow the field order of CallInTexts. The
// bad_type text takes the type first and the position second, and the call in argument_value
// passes them that way.
static const CallInTexts k_function_texts = {
    "LumoPlayerCallFunctionRS",
    "Invalid LumoName used as argument %d in LumoPlayerCallFunctionRS",
    "Passed a null weak reference as argument %d in LumoPlayerCallFunction",
    "Bad 'type' value %d in LumoDataValue argument %d in LumoPlayerCallFunctionRS",
    "No method %n found in LumoPlayerCallFunctionRS",
    "Function %n was not a function in LumoPlayerCallFunctionRS"};

static const CallInTexts k_method_texts = {
    "LumoPlayerCallMethodRS",
    "Invalid LumoName used as argument %d in LumoPlayerCallMethodRS",
    "Passed a null weak reference as argument %d in LumoPlayerCallMethod",
    "Bad 'type' value %d in LumoDataValue argument %d in LumoPlayerCallMethodRS",
    "No method %n found in LumoPlayerCallMethodRS",
    "Method %n was not a function in LumoPlayerCallMethodRS"};

// A name word is an object address with the tag 3 in its low three bits. 0x1003 passes, 0x1000
// fails on the tag, and a bare 3 fails because no address is left once the tag is removed.
static inline int32_t is_name_word(uint64_t word) { return (word & 7) == 3 && word > 7; }

// Converts one host argument (1-based position) into a script value; 7 with code set when it cannot.
static As3Value argument_value(Lumo *player, const LumoDataValue *a, int32_t position, const CallInTexts *t,
                               LumoResult *code) {
    As3Vm *vm = player->vm;
    switch (a->type) {
    case LUMO_TYPE_UNDEFINED: return AS3_UNDEFINED;
    case LUMO_TYPE_NULL: return AS3_NULL;
    // The whole payload word is tested, so any set bit in it makes the argument true.
    case LUMO_TYPE_BOOLEAN: return a->payload.bits != 0 ? AS3_TRUE : AS3_FALSE;
    case LUMO_TYPE_NUMBER: return lumo_make_number(vm, a->payload.number);
    case LUMO_TYPE_STRING_UTF8: {
        const char *text = (const char *)a->payload.pointer;
        if (!text) return vm->empty_string;
        // A length of 0xFFFFFFFF means zero-terminated text. Other lengths are capped to fit the
        // signed parameter: 0x80000000 becomes 0x7FFFFFFF where a plain cast would turn negative.
        int32_t length = a->length == 0xFFFFFFFFu ? (int32_t)strlen(text) : (int32_t)LUMO_MIN(a->length, 0x7FFFFFFFu);
        return lumo_new_string_utf8(vm, text, length);
    }
    case LUMO_TYPE_STRING: {
        const lumo_char16 *text = (const lumo_char16 *)a->payload.pointer;
        if (!text) return vm->empty_string;
        return lumo_new_string_utf16(vm, text, a->length == 0xFFFFFFFFu ? -1 : (int32_t)LUMO_MIN(a->length, 0x7FFFFFFFu));
    }
    case LUMO_TYPE_NAME:
        if (!is_name_word(a->payload.bits)) {
            lumo_report(player, LUMO_ERROR_ARGUMENT, t->bad_name, position);
            *code = LUMO_ERROR_ARGUMENT;
            return AS3_NONE;
        }
        if (!lumo_name_is_of(vm, a->payload.bits)) {
            // A name of another player's machine would stay in this one's values past that player's life.
            lumo_report(player, LUMO_ERROR_VALUE, "LumoName of another Lumo as argument %d in %s", position,
                        t->export_name);
            *code = LUMO_ERROR_VALUE;
            return AS3_NONE;
        }
        // Removing the tag of 3 gives back the address of the interned object: 0x1003 becomes
        // 0x1000.
        return as3_from_object((const void *)(uintptr_t)(a->payload.bits - 3));
    case LUMO_TYPE_VALUE_PATH: {
        const LumoValuePath *path = (const LumoValuePath *)a->payload.pointer;
        if (path && path->player != player) {
            // A value of another player's machine may not enter this one.
            lumo_report(player, LUMO_ERROR_VALUE, "LumoValuePath of another Lumo as argument %d in %s", position,
                        t->export_name);
            *code = LUMO_ERROR_VALUE;
            return AS3_NONE;
        }
        // A null path also reaches this call. If resolving yields AS3_NONE without setting code,
        // call_in answers LUMO_ERROR_VALUE in its place.
        return lumo_value_path_resolve(path, nullptr, t->export_name, code);
    }
    case LUMO_TYPE_VALUE_REF: {
        LumoValueRef ref = (LumoValueRef)(uintptr_t)a->payload.pointer;
        // There are three outcomes. A reference without a slot fails the call, a slot with a value
        // supplies that value, and a null reference or a slot holding AS3_NONE gives a warning and
        // passes null, so the call still goes ahead.
        const As3Value *slot = ref != nullptr ? lumo_value_ref_slot(vm, ref, t->export_name) : nullptr;
        if (ref != nullptr && slot == nullptr) {
            *code = LUMO_ERROR_VALUE;
            return AS3_NONE;
        }
        if (slot && *slot != AS3_NONE) return *slot;
        lumo_report(player, LUMO_WARNING_VALUE, t->null_weak, position);
        return AS3_NULL;
    }
    default:
        lumo_report(player, LUMO_ERROR_ARGUMENT, t->bad_type, a->type, position);
        *code = LUMO_ERROR_ARGUMENT;
        return AS3_NONE;
    }
}

static void describe_result(LumoDataValue *result, As3Value value) {
    // The raw word is kept for all results, including those whose type the host record cannot
    // express and that are reported as undefined below.
    result->raw = value;
    result->length = 0;
    int32_t length = 0;
    const lumo_char16 *units = as3vm_string_units(value, &length);
    if (as3_is_object(value) && as3_kind_of(value) == AS3_KIND_STRING) {
        result->type = LUMO_TYPE_STRING;
        // The host gets a pointer to the units and no copy is made. call_in pops the slot that
        // roots the string soon afterwards, so the text is only borrowed.
        result->payload.pointer = units;
        result->length = (uint32_t)length;
        return;
    }
    if (!as3vm_value_to_host_data_value(result, value)) {
        result->type = LUMO_TYPE_UNDEFINED;
        result->payload.bits = 0;
    }
}

// The call itself, inside the frame: this (the root movie object, or the object at object_path), the
// arguments and the function on the temporary-root stack, one host call of script.
static LumoResult call_in(Lumo *player, LumoDataValue *result, const LumoValuePath *object_path, LumoName name,
                          int32_t argc, const LumoDataValue *args, const CallInTexts *t) {
    As3Vm *vm = player->vm;
    LumoResult code = 0;
    // A function call uses the root movie as its receiver, although the function itself is looked
    // up on callback_object further down.
    As3Value self = vm->root_movie;
    if (object_path) {
        if (object_path->player != player) {
            lumo_report(player, LUMO_ERROR_VALUE, "LumoValuePath of another Lumo in %s", t->export_name);
            return LUMO_ERROR_VALUE;
        }
        self = lumo_value_path_resolve(object_path, nullptr, t->export_name, &code);
        if (self == AS3_NONE) return code ? code : LUMO_ERROR_VALUE;
    }
    // Must precede the stack reset below, which would pull the stacks from under a script that is
    // still running.
    if (player->script_running) return LUMO_ERROR_REENTRY;
    // The 3 reserves slots for the result, the receiver and the function. A root stack of 10 slots
    // therefore takes at most 7 arguments.
    if (argc < 0 || (argc > 0 && !args) || argc > (vm->root_end - vm->root_base) - 3) {
        lumo_report(player, LUMO_ERROR_ARGUMENT, "Bad argument count %d in %s", argc, t->export_name);
        return LUMO_ERROR_ARGUMENT;
    }
    as3vm_reset_stacks(vm);
    // Both recovery flags stay 0 during the call; call_in_frame sets them to 1 again once the
    // frame is closed, after an unwinding as well.
    player->recover_stacks = 0;
    player->recover_temp_roots = 0;
    // From here slot[0] is the result, slot[1] the receiver, and the arguments start at slot[2].
    // With two arguments the function ends up in slot[4].
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, AS3_UNDEFINED);  // the result
    as3vm_root_push(vm, self);
    for (int32_t i = 0; i < argc; i++) {
        As3Value v = argument_value(player, &args[i], i + 1, t, &code);
        if (v == AS3_NONE) {
            vm->root_top = slot;
            return code ? code : LUMO_ERROR_VALUE;
        }
        // Each value is rooted before the next one is converted, because converting a string or
        // number may allocate and so start a collection.
        as3vm_root_push(vm, v);
    }
    // A refused begin returns without the matching end. From here on the paths run down to
    // lumo_as3_host_call_end, unless the frame is unwound.
    if (!lumo_as3_host_call_begin(player)) {
        vm->root_top = slot;
        return LUMO_ERROR_REENTRY;
    }
    // The receiver is read back from its root slot and not from self, since converting the
    // arguments may have allocated in between.
    As3Value holder = object_path ? slot[1] : vm->callback_object;
    // The tagged name word serves directly as a script value, which is why call_in_frame checks
    // its form and its owner first. The lookup can throw, so the exception test precedes the tests
    // of the result.
    As3Value function = as3vm_get_property_bound(vm, holder, (As3Value)name);
    if (vm->pending_exception) {
        lumo_report_uncaught_exception(player);
        code = LUMO_WARNING_UNCAUGHT;
    } else if (function == AS3_NONE) {
        lumo_report(player, LUMO_ERROR_NO_METHOD, t->missing, (void *)(uintptr_t)name);
        code = LUMO_ERROR_NO_METHOD;
    } else if (!as3_is_object(function) || !(as3_kind_of(function) & AS3_KIND_CALLABLE_BIT)) {
        lumo_report(player, LUMO_ERROR_NOT_FUNCTION, t->not_callable, (void *)(uintptr_t)name);
        code = LUMO_ERROR_NOT_FUNCTION;
    } else {
        // The function is pushed last to stay rooted during the call. It lies behind the arguments
        // and argc does not count it.
        as3vm_root_push(vm, function);
        as3vm_call(vm, &slot[0], function, &slot[1], (uint32_t)argc, AS3_RECEIVER_FIRST_SLOT);
        if (vm->pending_exception) {
            lumo_report_uncaught_exception(player);
            code = LUMO_WARNING_UNCAUGHT;
        } else if (result) {
            // The result is described while slot[0] still roots it. After an exception or a failed
            // lookup the host's record is not written.
            describe_result(result, slot[0]);
        }
    }
    // Whatever path was taken, no exception may stay pending into the next call from the host.
    vm->pending_exception = 0;
    lumo_as3_host_call_end(player);
    vm->root_top = slot;
    return code;
}

static LumoResult call_in_frame(Lumo *player, LumoDataValue *result, const LumoValuePath *object_path,
                                LumoName name, int32_t argc, const LumoDataValue *args, const CallInTexts *t) {
    // Volatile because the frame is left by a jump: a plain local changed after the frame was set
    // up would have an indeterminate value afterwards.
    volatile LumoResult code = 0;
    LUMO_FRAME_TRY(player) {
        // The form is checked before the owner, so lumo_name_is_of gets only words with the name
        // tag.
        if (!is_name_word(name)) {
            lumo_report(player, LUMO_ERROR_ARGUMENT, "Invalid LumoName in %s", t->export_name);
            code = LUMO_ERROR_ARGUMENT;
        } else if (!lumo_name_is_of(player->vm, name)) {
            lumo_report(player, LUMO_ERROR_VALUE, "LumoName of another Lumo in %s", t->export_name);
            code = LUMO_ERROR_VALUE;
        } else {
            code = call_in(player, result, object_path, name, argc, args, t);
        }
    } else {
        // The jump skipped the end of the host call.
        player->script_running = 0;
        // A method call answers 1001 for running out of memory; a stop by the bound is 403 in both.
        code = object_path && player->pending_error != LUMO_ERROR_STARTUP ? LUMO_ERROR_OUT_OF_MEMORY
                                                                          : player->pending_error;
        lumo_report_unwound(player, t->export_name);
    }
    // Normal and unwound calls both come through here, so the frame is closed once in either case.
    lumo_frame_close(player);
    player->recover_stacks = 1;
    player->recover_temp_roots = 1;
    return code;
}

LumoResult lumo_player_call_function(Lumo *player, LumoDataValue *result, LumoName function, int32_t argument_count,
                                     const LumoDataValue *arguments) {
    LUMO_ZONE_BEGIN("(lumo)LumoPlayerCallFunctionRS");
    // The null path makes call_in look the name up on callback_object and call it with the root
    // movie. The zone end is reached even after an unwinding, because call_in_frame catches the
    // jump and returns.
    LumoResult code = call_in_frame(player, result, nullptr, function, argument_count, arguments, &k_function_texts);
    LUMO_ZONE_END();
    return code;
}

LumoResult lumo_player_call_method(Lumo *player, LumoDataValue *result, const LumoValuePath *object,
                                   LumoName method, int32_t argument_count, const LumoDataValue *arguments) {
    LUMO_ZONE_BEGIN("(lumo)LumoPlayerMethodRS");
    LumoResult code;
    // Refused here because call_in_frame takes a null path for a function call and would search
    // callback_object for the method.
    if (object == nullptr) {
        lumo_report(player, LUMO_ERROR_VALUE, "NULL LumoValuePath in %s", "LumoPlayerCallMethodRS");
        code = LUMO_ERROR_VALUE;
    } else {
        code = call_in_frame(player, result, object, method, argument_count, arguments, &k_method_texts);
    }
    LUMO_ZONE_END();
    return code;
}

void as3vm_collect_garbage(Lumo *player, int32_t full) {
    As3Vm *vm = player->vm;
    if (vm == nullptr) return;
    // Either kind of collection is followed by the removal of unreachable display nodes.
    if (full) lumo_gc_collect_full(vm);
    else lumo_gc_collect(vm);
    // The host's request is a point where nothing holds a detached node: the ones found unreachable go.
    lumo_destroy_unreachable_dispobj(player);
}

// These two checks back the memcpy in as3vm_configure_gc, which copies the host's record over the
// collector's byte for byte. A field added or moved on one side alone would put settings into the
// wrong places.
static_assert(sizeof(LumoGCTuning) == sizeof(As3GcTuning), "the host's tuning record is the collector's");
static_assert(offsetof(LumoGCTuning, sweep_per_budget_word) == offsetof(As3GcTuning, sweep_factor),
              "the five settings in the same order");

void as3vm_configure_gc(Lumo *player, LumoGCCallback callback, const LumoGCTuning *settings) {
    As3Vm *vm = player->vm;
    // Settings that arrive while there is no virtual machine are dropped, not stored for later.
    if (vm == nullptr) return;
    // Null means no change, for the callback as for the settings, so an installed callback cannot
    // be removed through this function.
    if (callback != nullptr) vm->gc.stats_callback = callback;
    if (settings != nullptr) {
        memcpy(&vm->gc.tuning, settings, sizeof vm->gc.tuning);
        // The collector is told after the copy, so that it works from the new values.
        lumo_gc_apply_tuning(vm);
    }
}

void as3vm_query_gc_sizes(Lumo *player, LumoPlayerGCSizes *out) {
    As3Vm *vm = player->vm;
    if (vm == nullptr) {
        // Without a virtual machine the host reads zeros and not whatever its record held before.
        memset(out, 0, sizeof *out);
        return;
    }
    *out = vm->gc_sizes;
    // An old-heap size of 0 takes the default afterwards, which is 0 as well: the old heap grows on demand.
}
