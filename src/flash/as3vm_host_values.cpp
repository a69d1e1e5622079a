// Host value access: fast names, value paths and their resolution, the typed getters and setters, and
// value references (collector handles held for the host and counted per player).
//
// Every export that touches script state claims the player with the value API's guard (which lets a
// host callback of the player through) and runs under an error frame; a fatal error (out of memory) makes
// it return its failure value with 1001. Getters and setters of script run only while the player accepts
// a script run; an exception they leave is reported as uncaught and cleared.
#include "as3vm_access.h"
#include "as3vm_gc.h"
#include "as3vm_globals.h"
#include "as3vm_host.h"
#include "as3vm_imp_array.h"
#include "as3vm_names.h"
#include "as3vm_props.h"
#include "lumo_arena.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "lumo_strings.h"
#include "swf_as3vm_flash_events.h"

enum {
    NAME_BUFFER_UNITS = 1024,
    PATH_DEPTH_LIMIT = 256,  // a deeper chain (or one that loops back on itself) is refused
    ARRAY_REF_LIMIT = 10000
};

static const char k_uninitialized[] = "Uninitialized LumoValuePath in %s";

// Runs body(context) under an error frame of the player: 1 when it ran to its end, 0 after a fatal error
// (pending in the player, reported when the raiser did not). A script run the jump cut short is marked as
// over.
typedef void (*FrameBody)(Lumo *player, void *context);
static int32_t run_in_frame(Lumo *player, FrameBody body, void *context, const char *export_name) {
    uint8_t running = player->script_running;
    volatile int32_t done = 0;
    LUMO_FRAME_TRY(player) {
        body(player, context);
        done = 1;
    } else {
        player->script_running = running;
        lumo_report_unwound(player, export_name);
    }
    lumo_frame_close(player);
    return done;
}

// ---------------------------------------------------------------------------------------------------------
// Names

static inline int32_t is_name(LumoName name) { return (name & 7) == 3 && name > 7; }

// The place of a name in the machine's set of host names: the place holding it, or the empty place where
// it would go.
static uint32_t host_name_place(const As3Vm *vm, LumoName name) {
    uint32_t mask = vm->host_name_capacity - 1;
    uint64_t h = (name >> 3) * 0x9E3779B97F4A7C15ull;
    uint32_t i = (uint32_t)(h >> 32) & mask;
    while (vm->host_names[i] != 0 && vm->host_names[i] != name) i = (i + 1) & mask;
    return i;
}

int32_t lumo_name_is_of(As3Vm *vm, LumoName name) {
    if (!is_name(name) || vm->host_name_capacity == 0) return 0;
    return vm->host_names[host_name_place(vm, name)] == name;
}

// Enters a name made for the host in the set (inside a frame: a larger set may raise out of memory). The
// set lives in the arena, as the names do; each growth leaves the old one there.
static LumoName hand_out_name(As3Vm *vm, const As3InternedString *s) {
    LumoName name = (LumoName)(uintptr_t)s + 3;
    if (vm->host_name_capacity && vm->host_names[host_name_place(vm, name)] == name) return name;
    if ((uint64_t)(vm->host_name_count + 1) * 4 > (uint64_t)vm->host_name_capacity * 3) {
        uint32_t capacity = vm->host_name_capacity ? vm->host_name_capacity * 2 : 64;
        uint64_t *old = vm->host_names;
        uint32_t old_capacity = vm->host_name_capacity;
        vm->host_names = (uint64_t *)lumo_arena_alloc_aligned_tagged(vm->player, vm->player, (size_t)capacity * 8, 8,
                                                                     LUMO_MEM_AS3_CONSTANT_INTERNSTRING);
        memset(vm->host_names, 0, (size_t)capacity * 8);
        vm->host_name_capacity = capacity;
        for (uint32_t i = 0; i < old_capacity; i++)
            if (old[i] != 0) vm->host_names[host_name_place(vm, old[i])] = old[i];
    }
    vm->host_names[host_name_place(vm, name)] = name;
    vm->host_name_count++;
    return name;
}

static const char k_foreign_name[] = "LumoName of another Lumo in %s";

// Interns text (adding) under the guard and a frame; 0 when refused or on a fatal error.
typedef struct InternWork {
    const lumo_char16 *text;
    int32_t length;
    LumoName name;
} InternWork;

static void intern_body(Lumo *player, void *context) {
    InternWork *w = (InternWork *)context;
    As3InternedString *s = as3vm_intern_string(player->vm, w->length, w->text, 1);
    if (s) w->name = hand_out_name(player->vm, s);
}

static LumoName intern_name(Lumo *player, const lumo_char16 *text, int32_t length, const char *export_name) {
    if (player == nullptr || player->vm == nullptr || text == nullptr) return 0;
    InternWork w = {text, length < 0 ? (int32_t)LUMO_MIN(lumo_wcslen(text), (size_t)INT32_MAX) : length, 0};
    if (!lumo_api_enter(player, export_name)) return 0;
    if (!run_in_frame(player, intern_body, &w, export_name)) w.name = 0;
    lumo_api_leave(player, export_name);
    return w.name;
}

LUMO_EXPORT LumoName LumoPlayerCreateFastName(Lumo *player, const uint16_t *text, int32_t length) {
    return intern_name(player, (const lumo_char16 *)text, length, "LumoPlayerCreateFastName");
}

// UTF-8 text of a name into units (at most 1023): the count, or 0 for an empty, invalid or long text.
static int32_t name_units(const char *text, int32_t length, lumo_char16 *units) {
    if (text == nullptr) return 0;
    int32_t n = lumo_utf8_to_utf16(units, NAME_BUFFER_UNITS, text, length, -1, 0);
    return n > 0 && n < NAME_BUFFER_UNITS ? n : 0;
}

static LumoName intern_name_utf8(Lumo *player, const char *text, int32_t length, const char *export_name) {
    if (player == nullptr || player->vm == nullptr) return 0;
    lumo_char16 units[NAME_BUFFER_UNITS];
    int32_t n = name_units(text, length, units);
    return n ? intern_name(player, units, n, export_name) : 0;
}

// The same inside a claim and a frame (exports that take a sub-name as text).
static LumoName intern_inside(As3Vm *vm, const char *text) {
    lumo_char16 units[NAME_BUFFER_UNITS];
    int32_t n = name_units(text, -1, units);
    As3InternedString *s = n ? as3vm_intern_string(vm, n, units, 1) : nullptr;
    return s ? hand_out_name(vm, s) : 0;
}

LUMO_EXPORT LumoName LumoPlayerCreateFastNameUTF8(Lumo *player, const char *text, int32_t length) {
    return intern_name_utf8(player, text, length, "LumoPlayerCreateFastNameUTF8");
}

// ---------------------------------------------------------------------------------------------------------
// Paths

static LumoValuePath *ready_path(Lumo *player, LumoValuePath *path, uint32_t kind) {
    if (player == nullptr || player->vm == nullptr) return nullptr;
    path->player = player;
    path->parent = nullptr;
    path->name = 0;
    path->value_ref = nullptr;
    path->array_index = -1;
    path->kind = kind;
    return path;
}

LUMO_EXPORT const LumoValuePath *LumoPlayerRootPath(Lumo *player) {
    return player ? ready_path(player, &player->root_path, LUMO_VALUE_PATH_ROOT) : nullptr;
}

LUMO_EXPORT const LumoValuePath *LumoPlayerCallbackResultPath(Lumo *player) {
    return player ? ready_path(player, &player->callback_path, LUMO_VALUE_PATH_CALLBACK) : nullptr;
}

LUMO_EXPORT void LumoValuePathFromRef(LumoValuePath *path, Lumo *player, LumoValueRef ref) {
    if (path == nullptr) return;
    path->player = player;
    path->parent = nullptr;
    path->name = 0;
    path->value_ref = ref;
    path->array_index = -1;
    path->kind = LUMO_VALUE_PATH_REF;
}

static void make_member(LumoValuePath *path, const LumoValuePath *parent, LumoName name, int32_t index) {
    path->player = parent->player;
    path->parent = parent;
    path->name = name;
    path->value_ref = nullptr;
    path->array_index = index;
    path->kind = LUMO_VALUE_PATH_MEMBER;
}

// Whether a path may take the name: none, one that is not a name at all (refused when the path is
// resolved), or a name of the path's player. A name of another player is refused here (408), before it is
// stored. Reading the player's names claims it, as any export that reads it.
static int32_t name_fits(Lumo *player, LumoName name, const char *export_name) {
    if (!is_name(name)) return 1;
    int32_t fits = 0;
    if (player != nullptr && player->vm != nullptr) {
        if (!lumo_api_enter(player, export_name)) return 0;
        fits = lumo_name_is_of(player->vm, name);
        lumo_api_leave(player, export_name);
    }
    if (!fits) lumo_report(player, LUMO_ERROR_VALUE, k_foreign_name, export_name);
    return fits;
}

LUMO_EXPORT void LumoValuePathMakeNameRefFast(LumoValuePath *path, const LumoValuePath *parent, LumoName name) {
    static const char export_name[] = "LumoValuePathMakeNameRefFast";
    if (path == nullptr) return;
    if (parent == nullptr) {
        lumo_report(nullptr, LUMO_ERROR_VALUE, "Tried to LumoValuePathMakeNameRefFast with a NULL parent");
        return;
    }
    if (!name_fits(parent->player, name, export_name)) return;
    make_member(path, parent, name, -1);
}

LUMO_EXPORT int32_t LumoValuePathMakeNameRef(LumoValuePath *path, const LumoValuePath *parent, const char *name) {
    if (path == nullptr) return 0;
    if (parent == nullptr) {
        lumo_report(nullptr, LUMO_ERROR_VALUE, "Tried to LumoValuePathMakeNameRef with a NULL parent");
        return 0;
    }
    if (name == nullptr) {
        lumo_report(parent->player, LUMO_ERROR_ARGUMENT, "Tried to LumoValuePathMakeNameRef with a NULL name");
        return 0;
    }
    LumoName fast = intern_name_utf8(parent->player, name, -1, "LumoValuePathMakeNameRef");
    if (!fast) {
        lumo_report(parent->player, LUMO_ERROR_OUT_OF_MEMORY, "Out of memory in LumoValuePathMakeNameRef");
        return 0;
    }
    make_member(path, parent, fast, -1);
    return 1;
}

LUMO_EXPORT void LumoValuePathMakeArrayRef(LumoValuePath *path, const LumoValuePath *parent, int32_t index) {
    if (path == nullptr) return;
    if (parent == nullptr) {
        lumo_report(nullptr, LUMO_ERROR_VALUE, "Tried to LumoValuePathMakeArrayRef with a NULL array");
        return;
    }
    make_member(path, parent, 0, index);
}

LUMO_EXPORT void LumoValuePathSetParent(LumoValuePath *path, const LumoValuePath *parent) {
    if (path == nullptr) return;
    if (parent == nullptr) {
        lumo_report(path->player, LUMO_ERROR_VALUE, "Tried to LumoValuePathSetParent to a NULL parent");
        return;
    }
    if (path->kind != LUMO_VALUE_PATH_MEMBER) {
        lumo_report(path->player, LUMO_ERROR_VALUE, "Tried to LumoValuePathSetParent a %s ValuePath",
                    path->kind == LUMO_VALUE_PATH_ROOT ? "root" : "callback");
        return;
    }
    if (parent->player != path->player) {
        lumo_report(path->player, LUMO_ERROR_VALUE,
                    "LumoValuePathSetParent tried to set to a parent from a different Lumo file");
        return;
    }
    path->parent = parent;
}

LUMO_EXPORT void LumoValuePathSetArrayIndex(LumoValuePath *path, int32_t index) {
    if (path != nullptr && path->kind == LUMO_VALUE_PATH_MEMBER) path->array_index = index;
}

LUMO_EXPORT void LumoValuePathSetName(LumoValuePath *path, LumoName name) {
    if (path == nullptr || path->kind != LUMO_VALUE_PATH_MEMBER) return;
    if (name_fits(path->player, name, "LumoValuePathSetName")) path->name = name;
}

// ---------------------------------------------------------------------------------------------------------
// Resolution

// Reports the exception a getter or setter left and clears it.
static LumoResult take_exception(As3Vm *vm) {
    if (!vm->pending_exception) return 0;
    lumo_report_uncaught_exception(vm->player);
    vm->pending_exception = 0;
    return LUMO_WARNING_UNCAUGHT;
}

As3Value lumo_value_get_member(As3Vm *vm, As3Value object, LumoName name, int32_t *missing, LumoResult *code) {
    if (!as3_is_trait_object(object)) return AS3_UNDEFINED;
    As3Value holder = object;
    As3Value *entry = as3vm_find_property_slot(vm, object, (As3Value)name, &holder, 2);
    if (entry == nullptr || entry == AS3_FOUND_AMBIGUOUS) {
        if (missing) *missing = 1;
        return AS3_UNDEFINED;
    }
    if (!as3vm_is_accessor_entry(holder, *entry, 0)) return as3vm_resolve_found_value(vm, *entry, holder);
    // A getter runs script: a run of its own, or nested in the run a host callback came from.
    lumo_as3_host_read_begin(vm->player);
    As3Value v = as3vm_resolve_found_value(vm, *entry, holder);
    lumo_as3_host_read_end(vm->player);
    if (vm->pending_exception) {
        *code = take_exception(vm);
        return AS3_NONE;
    }
    return v;
}

static As3Value fail(Lumo *player, LumoResult *code, LumoResult value, const char *format, ...) {
    va_list args;
    va_start(args, format);
    lumo_report_v(player, LUMO_ERROR_VALUE, format, args);
    va_end(args);
    *code = value;
    return AS3_NONE;
}

// The base of a chain: the root movie object or a reference's value.
static As3Value resolve_base(Lumo *player, const LumoValuePath *base, const char *export_name, LumoResult *code) {
    switch (base->kind) {
    case LUMO_VALUE_PATH_ROOT:
        return player->vm->root_movie;
    case LUMO_VALUE_PATH_CALLBACK:
        return fail(player, code, LUMO_ERROR_VALUE, "Cannot read from callback-result ValuePath");
    case LUMO_VALUE_PATH_REF: {
        if (base->value_ref == nullptr) return fail(player, code, LUMO_ERROR_VALUE, k_uninitialized, export_name);
        const As3Value *slot = lumo_value_ref_slot(player->vm, base->value_ref, export_name);
        if (slot == nullptr) {
            *code = LUMO_ERROR_VALUE;
            return AS3_NONE;
        }
        if (*slot == AS3_NONE)
            return fail(player, code, LUMO_ERROR_VALUE,
                        "%s tried to dereference a weak ref that had been garbage collected", export_name);
        return *slot;
    }
    default:
        return fail(player, code, LUMO_ERROR_VALUE, k_uninitialized, export_name);
    }
}

As3Value lumo_value_path_resolve(const LumoValuePath *path, int32_t *missing, const char *export_name,
                                 LumoResult *code) {
    *code = 0;
    if (path == nullptr) return fail(nullptr, code, LUMO_ERROR_VALUE, "NULL LumoValuePath in %s", export_name);
    Lumo *player = path->player;
    As3Vm *vm = player->vm;
    // The chain is walked from the base; it is collected first, so that its depth is bounded.
    const LumoValuePath *chain[PATH_DEPTH_LIMIT];
    uint32_t n = 0;
    const LumoValuePath *p = path;
    for (; p && p->kind == LUMO_VALUE_PATH_MEMBER; p = p->parent) {
        if (n == PATH_DEPTH_LIMIT || p->player != player)
            return fail(player, code, LUMO_ERROR_VALUE, k_uninitialized, export_name);
        chain[n++] = p;
    }
    if (p == nullptr) return fail(player, code, LUMO_ERROR_VALUE, "NULL LumoValuePath in %s", export_name);
    As3Value v = resolve_base(player, p, export_name, code);
    while (v != AS3_NONE && n > 0) {
        const LumoValuePath *step = chain[--n];
        if (step->name) {
            if (!is_name(step->name))
                return fail(player, code, LUMO_ERROR_ARGUMENT, "Invalid LumoName in %s", export_name);
            if (!lumo_name_is_of(vm, step->name)) return fail(player, code, LUMO_ERROR_VALUE, k_foreign_name, export_name);
            if (v == AS3_UNDEFINED)
                return fail(player, code, LUMO_ERROR_NO_METHOD, "LumoValuePath before %n contained undef in %s",
                            (void *)(uintptr_t)step->name, export_name);
            int32_t absent = 0;
            v = lumo_value_get_member(vm, v, step->name, &absent, code);
            if (v == AS3_NONE) return v;
            if (absent) {
                if (n == 0 && missing) *missing = 1;
            } else if (v == AS3_UNDEFINED) {
                return fail(player, code, LUMO_ERROR_NO_METHOD, "LumoValuePath result of %n was undef in %s",
                            (void *)(uintptr_t)step->name, export_name);
            }
        }
        if (step->array_index >= 0) {
            if (!as3_is_object(v) || as3_kind_of(v) != AS3_KIND_ARRAY)
                return fail(player, code, LUMO_ERROR_NOT_FUNCTION, "LumoValuePath tried to array lookup on non-array in %s",
                            export_name);
            As3ValueArray *storage = as3_array_storage(v);
            if ((uint32_t)step->array_index >= (uint32_t)LUMO_MAX(storage->count, 0))
                return fail(player, code, LUMO_ERROR_ARGUMENT, "LumoValuePath array index out of range in %s",
                            export_name);
            v = as3_array_values(storage)[step->array_index];
            if (v == AS3_ARRAY_HOLE) v = AS3_UNDEFINED;
        }
    }
    return v;
}

// The player of a path, or null (then reported) when the path cannot be used.
static Lumo *usable_player(const LumoValuePath *path, const char *export_name, LumoResult *code) {
    if (path == nullptr) {
        lumo_report(nullptr, LUMO_ERROR_VALUE, "NULL LumoValuePath in %s", export_name);
        *code = LUMO_ERROR_VALUE;
        return nullptr;
    }
    Lumo *player = path->player;
    if (player == nullptr || path->kind < LUMO_VALUE_PATH_MEMBER || path->kind > LUMO_VALUE_PATH_REF) {
        lumo_report(player, LUMO_ERROR_VALUE, k_uninitialized, export_name);
        *code = LUMO_ERROR_VALUE;
        return nullptr;
    }
    if (!player->valid || player->vm == nullptr) {
        lumo_report(nullptr, LUMO_ERROR_INVALID_PLAYER, "Invalid Lumo passed to %s", export_name);
        *code = LUMO_ERROR_INVALID_PLAYER;
        return nullptr;
    }
    return player;
}

// ---------------------------------------------------------------------------------------------------------
// Getters

// Converts the value read into the getter's output; 0 or a code.
typedef LumoResult (*TakeValue)(As3Vm *vm, As3Value value, int32_t missing, void *out, void *extra);

typedef struct GetWork {
    const LumoValuePath *path;
    LumoName sub_name;
    const char *sub_name_utf8;
    const char *export_name;
    TakeValue take;
    void *out;
    void *extra;
    LumoResult result;
} GetWork;

static void get_body(Lumo *player, void *context) {
    GetWork *w = (GetWork *)context;
    As3Vm *vm = player->vm;
    if (w->sub_name_utf8) {
        w->sub_name = intern_inside(vm, w->sub_name_utf8);
        if (!w->sub_name) {
            lumo_report(player, LUMO_ERROR_OUT_OF_MEMORY, "Out of memory in %s", w->export_name);
            w->result = LUMO_ERROR_OUT_OF_MEMORY;
            return;
        }
    }
    if (w->sub_name && !lumo_name_is_of(vm, w->sub_name)) {
        lumo_report(player, LUMO_ERROR_VALUE, k_foreign_name, w->export_name);
        w->result = LUMO_ERROR_VALUE;
        return;
    }
    int32_t missing = 0;
    LumoResult code = 0;
    As3Value v = lumo_value_path_resolve(w->path, w->sub_name ? nullptr : &missing, w->export_name, &code);
    if (v != AS3_NONE && w->sub_name) v = lumo_value_get_member(vm, v, w->sub_name, &missing, &code);
    w->result = v == AS3_NONE ? (code ? code : LUMO_ERROR_VALUE) : w->take(vm, v, missing, w->out, w->extra);
}

static LumoResult value_get(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                            const char *export_name, TakeValue take, void *out, void *extra) {
    LumoResult code = 0;
    Lumo *player = usable_player(path, export_name, &code);
    if (player == nullptr) return code;
    if (!sub_name_utf8 && sub_name && !is_name(sub_name)) {
        lumo_report(player, LUMO_ERROR_ARGUMENT, "Invalid LumoName in %s", export_name);
        return LUMO_ERROR_ARGUMENT;
    }
    if (!lumo_api_enter(player, export_name)) return LUMO_ERROR_REENTRY;
    GetWork w = {path, sub_name_utf8 ? 0 : sub_name, sub_name_utf8, export_name, take, out, extra, 0};
    if (!run_in_frame(player, get_body, &w, export_name))
        w.result = player->pending_error != 0 ? player->pending_error : LUMO_ERROR_OUT_OF_MEMORY;
    lumo_api_leave(player, export_name);
    return w.result;
}

LumoDatatype as3vm_host_type_of(As3Value v) {
    if (as3_is_small_int(v)) return LUMO_TYPE_NUMBER;
    if (!as3_is_object(v)) return LUMO_TYPE_INVALID;
    As3ObjectHeader *h = as3_to_object(v);
    switch (h->kind) {
    case AS3_KIND_UNDEFINED: return LUMO_TYPE_UNDEFINED;
    case AS3_KIND_NULL: return LUMO_TYPE_NULL;
    case AS3_KIND_BOOLEAN: return LUMO_TYPE_BOOLEAN;
    case AS3_KIND_NUMBER: return LUMO_TYPE_NUMBER;
    case AS3_KIND_STRING: return LUMO_TYPE_STRING;
    case AS3_KIND_ARRAY: return LUMO_TYPE_ARRAY;
    case AS3_KIND_DICTIONARY:
    case AS3_KIND_OBJECT:
    case AS3_KIND_FUNCTION_INSTANCE:
    case AS3_KIND_INTERNAL_FIRST: return LUMO_TYPE_OBJECT;
    case AS3_KIND_DISPATCHER: return as3vm_dispatcher_node(h) ? LUMO_TYPE_DISPLAY_OBJECT : LUMO_TYPE_OBJECT;
    case AS3_KIND_NAMESPACE: return LUMO_TYPE_NAMESPACE;
    case AS3_KIND_METHOD:
    case AS3_KIND_METHOD_CLOSURE:
    case AS3_KIND_FUNCTION: return LUMO_TYPE_FUNCTION;
    case AS3_KIND_CLASS_OBJECT:
    case AS3_KIND_INTERFACE: return LUMO_TYPE_CLASS;
    default: return LUMO_TYPE_INVALID;
    }
}

static LumoResult take_type(As3Vm *, As3Value v, int32_t missing, void *out, void *) {
    LumoDatatype type = missing ? LUMO_TYPE_FUNCTION : as3vm_host_type_of(v);
    if (type == LUMO_TYPE_INVALID) return LUMO_ERROR_INTERNAL;
    *(LumoDatatype *)out = type;
    return 0;
}

// The typed getters: the output is written only on success.
#define LUMO_TYPED_GETTER(export_name, type, take)                                                               \
    LUMO_EXPORT LumoResult export_name(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8, \
                                       type *out) {                                                              \
        type scratch;                                                                                            \
        return value_get(path, sub_name, sub_name_utf8, #export_name, take, out ? out : &scratch, nullptr);    \
    }

LUMO_TYPED_GETTER(LumoValueGetTypeRS, LumoDatatype, take_type)

// A small integer or a Number as a double.
static int32_t number_of(As3Value v, double *out) {
    if (as3_is_small_int(v)) {
        *out = as3_small_int(v);
        return 1;
    }
    if (as3_is_object(v) && as3_kind_of(v) == AS3_KIND_NUMBER) {
        *out = ((As3Number *)as3_to_object(v))->value;
        return 1;
    }
    return 0;
}

static LumoResult take_f64(As3Vm *, As3Value v, int32_t, void *out, void *) {
    double d;
    if (!number_of(v, &d)) return LUMO_ERROR_NOT_FUNCTION;
    *(double *)out = d;
    return 0;
}

static LumoResult take_f32(As3Vm *, As3Value v, int32_t, void *out, void *) {
    double d;
    if (!number_of(v, &d)) return LUMO_ERROR_NOT_FUNCTION;
    *(float *)out = (float)d;
    return 0;
}

// Integers: exactly, within the range [low, high] (NaN fails every comparison).
static int32_t integer_of(As3Value v, double low, double high, double *out) {
    double d;
    if (!number_of(v, &d) || !(d >= low && d <= high) || d != (double)(int64_t)d) return 0;
    *out = d;
    return 1;
}

static LumoResult take_s32(As3Vm *, As3Value v, int32_t, void *out, void *) {
    double d;
    if (!integer_of(v, -2147483648.0, 2147483647.0, &d)) return LUMO_ERROR_NOT_FUNCTION;
    *(int32_t *)out = (int32_t)d;
    return 0;
}

static LumoResult take_u32(As3Vm *, As3Value v, int32_t, void *out, void *) {
    double d;
    if (!integer_of(v, 0.0, 4294967295.0, &d)) return LUMO_ERROR_NOT_FUNCTION;
    *(uint32_t *)out = (uint32_t)d;
    return 0;
}

LUMO_TYPED_GETTER(LumoValueGetF64RS, double, take_f64)

LUMO_TYPED_GETTER(LumoValueGetF32RS, float, take_f32)

LUMO_TYPED_GETTER(LumoValueGetS32RS, int32_t, take_s32)

LUMO_TYPED_GETTER(LumoValueGetU32RS, uint32_t, take_u32)

typedef struct TextOut {
    int32_t size;
    int32_t *length;
} TextOut;

static LumoResult take_utf8(As3Vm *, As3Value v, int32_t, void *out, void *extra) {
    if (!as3_is_object(v) || as3_kind_of(v) != AS3_KIND_STRING) return LUMO_ERROR_NOT_FUNCTION;
    const TextOut *t = (const TextOut *)extra;
    int32_t length = 0;
    const lumo_char16 *units = as3vm_string_units(v, &length);
    char *buffer = (char *)out;
    // The room for the terminator is kept back: a counted text is converted without one.
    int32_t n = buffer && t->size > 0 ? lumo_utf16_to_utf8(buffer, t->size - 1, units, length, 1)
                                      : lumo_utf16_to_utf8(nullptr, 0, units, length, 0);
    if (buffer && t->size > 0) buffer[n > 0 ? n : 0] = 0;
    if (t->length) *t->length = n;
    return 0;
}

static LumoResult take_utf16(As3Vm *, As3Value v, int32_t, void *out, void *extra) {
    if (!as3_is_object(v) || as3_kind_of(v) != AS3_KIND_STRING) return LUMO_ERROR_NOT_FUNCTION;
    const TextOut *t = (const TextOut *)extra;
    int32_t length = 0;
    const lumo_char16 *units = as3vm_string_units(v, &length);
    int32_t n = length;
    if (out) {
        n = LUMO_MIN(length, LUMO_MAX(t->size, 0));
        if (n > 0) memcpy(out, units, (size_t)n * 2);
    }
    if (t->length) *t->length = n;
    return 0;
}

LUMO_EXPORT LumoResult LumoValueGetStringUTF8RS(const LumoValuePath *path, LumoName sub_name,
                                                const char *sub_name_utf8, int32_t buffer_size, char *buffer,
                                                int32_t *out_length) {
    TextOut t = {buffer_size, out_length};
    return value_get(path, sub_name, sub_name_utf8, "LumoValueGetStringUTF8RS", take_utf8, buffer, &t);
}

LUMO_EXPORT LumoResult LumoValueGetStringUTF16RS(const LumoValuePath *path, LumoName sub_name,
                                                 const char *sub_name_utf8, int32_t buffer_size, uint16_t *buffer,
                                                 int32_t *out_length) {
    TextOut t = {buffer_size, out_length};
    return value_get(path, sub_name, sub_name_utf8, "LumoValueGetStringUTF16RS", take_utf16, buffer, &t);
}

static LumoResult take_boolean(As3Vm *, As3Value v, int32_t, void *out, void *) {
    if (v != AS3_TRUE && v != AS3_FALSE) return LUMO_ERROR_NOT_FUNCTION;
    *(int32_t *)out = v == AS3_TRUE;
    return 0;
}

LUMO_TYPED_GETTER(LumoValueGetBooleanRS, int32_t, take_boolean)

static LumoResult take_length(As3Vm *, As3Value v, int32_t, void *out, void *) {
    if (!as3_is_object(v) || as3_kind_of(v) != AS3_KIND_ARRAY) return LUMO_ERROR_NOT_FUNCTION;
    *(uint32_t *)out = (uint32_t)LUMO_MAX(as3_array_storage(v)->count, 0);
    return 0;
}

LUMO_TYPED_GETTER(LumoValueGetArrayLengthRS, uint32_t, take_length)

// The native display node of an EventDispatcher-derived object, or null.
static DisplayNode *node_of(As3Value v) {
    return as3_is_object(v) ? as3vm_dispatcher_node(as3_to_object(v)) : nullptr;
}

static LumoResult take_user_data(As3Vm *, As3Value v, int32_t, void *out, void *) {
    DisplayNode *node = node_of(v);
    if (!node) return LUMO_ERROR_NOT_FUNCTION;
    *(void **)out = node->user_data;
    return 0;
}

LUMO_EXPORT LumoResult LumoValueGetUserDataRS(const LumoValuePath *path, void **out) {
    void *scratch;
    return value_get(path, 0, nullptr, "LumoValueGetUserDataRS", take_user_data, out ? out : &scratch, nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Setters

// What a setter stores; the value is made inside the claim, where allocation may raise.
typedef struct NewValue {
    enum { NUMBER, BOOLEAN, TEXT8, TEXT16, REFERENCE, USER_DATA } kind;
    double number;
    const void *text;
    int32_t length;
    LumoValueRef ref;
    const char *export_name;
} NewValue;

static As3Value make_value(As3Vm *vm, const NewValue *what) {
    switch (what->kind) {
    case NewValue::NUMBER: return lumo_make_number(vm, what->number);
    case NewValue::BOOLEAN: return what->number != 0 ? AS3_TRUE : AS3_FALSE;
    case NewValue::TEXT8:
        if (!what->text) return vm->empty_string;
        return lumo_new_string_utf8(vm, (const char *)what->text,
                                    what->length < 0 ? (int32_t)strlen((const char *)what->text) : what->length);
    case NewValue::TEXT16:
        if (!what->text) return vm->empty_string;
        return lumo_new_string_utf16(vm, (const lumo_char16 *)what->text, what->length < 0 ? -1 : what->length);
    default: {
        const As3Value *slot = what->ref ? lumo_value_ref_slot(vm, what->ref, what->export_name) : nullptr;
        if (what->ref && !slot) return AS3_NONE;
        if (slot && *slot != AS3_NONE) return *slot;
        lumo_report(vm->player, LUMO_WARNING_VALUE, "Tried to set a valuepath to a null weak ref");
        return AS3_NULL;
    }
    }
}

// Sets a member by public name (a new dynamic property only where the object allows it); 0 when refused.
static int32_t set_member(As3Vm *vm, As3Value object, LumoName name, As3Value value) {
    if (!as3_is_trait_object(object)) return 0;
    int32_t stored = as3vm_set_property_for_host(vm, object, (As3Value)name, value);
    if (vm->pending_exception) {
        take_exception(vm);
        return 0;
    }
    // A store into the global object may change what a global name resolves to: cached lookups go.
    if (stored && object == vm->global_object) as3vm_cache_names_changed(vm);
    return stored;
}

static int32_t set_element(Lumo *player, As3Value array, int32_t index, As3Value value, const char *export_name) {
    As3Vm *vm = player->vm;
    if (!as3_is_object(array) || as3_kind_of(array) != AS3_KIND_ARRAY) {
        lumo_report(player, LUMO_ERROR_VALUE, "LumoValuePath tried to array lookup on non-array in %s", export_name);
        return 0;
    }
    int32_t stored = as3_array_set(vm, array, (uint32_t)index, value);
    if (vm->pending_exception) take_exception(vm);
    return stored;
}

// Stores the value (on the temporary-root stack at slot) where the path and the sub-name say.
static int32_t store_at(Lumo *player, const LumoValuePath *path, LumoName sub_name, As3Value *slot,
                        const char *export_name) {
    As3Vm *vm = player->vm;
    LumoResult code = 0;
    if (sub_name) {
        As3Value object = lumo_value_path_resolve(path, nullptr, export_name, &code);
        return object != AS3_NONE && set_member(vm, object, sub_name, *slot);
    }
    As3Value parent = lumo_value_path_resolve(path->parent, nullptr, export_name, &code);
    if (parent == AS3_NONE) return 0;
    if (path->name && !is_name(path->name)) {
        lumo_report(player, LUMO_ERROR_ARGUMENT, "Invalid LumoName in %s", export_name);
        return 0;
    }
    if (path->name && !lumo_name_is_of(vm, path->name)) {
        lumo_report(player, LUMO_ERROR_VALUE, k_foreign_name, export_name);
        return 0;
    }
    if (path->array_index < 0) return path->name && set_member(vm, parent, path->name, *slot);
    if (path->name) {
        if (parent == AS3_UNDEFINED) {
            lumo_report(player, LUMO_ERROR_VALUE, "LumoValuePath before %n contained undef in %s",
                        (void *)(uintptr_t)path->name, export_name);
            return 0;
        }
        parent = lumo_value_get_member(vm, parent, path->name, nullptr, &code);
        if (parent == AS3_NONE) return 0;
    }
    return set_element(player, parent, path->array_index, *slot, export_name);
}

typedef struct SetWork {
    const LumoValuePath *path;
    LumoName sub_name;
    const char *sub_name_utf8;
    const NewValue *what;
    const char *export_name;
    int32_t stored;
} SetWork;

static void set_body(Lumo *player, void *context) {
    SetWork *w = (SetWork *)context;
    As3Vm *vm = player->vm;
    if (w->sub_name_utf8 && !(w->sub_name = intern_inside(vm, w->sub_name_utf8))) return;
    if (w->sub_name && !lumo_name_is_of(vm, w->sub_name)) {
        lumo_report(player, LUMO_ERROR_VALUE, k_foreign_name, w->export_name);
        return;
    }
    As3Value value = make_value(vm, w->what);
    if (value == AS3_NONE) return;  // a reference the machine does not hold (reported)
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, value);
    if (w->path->kind == LUMO_VALUE_PATH_CALLBACK) {
        // Only a script's ExternalInterface call waiting for the host takes the value.
        if (vm->external_calls != 0) {
            vm->external_result = *slot;
            w->stored = 1;
        } else {
            lumo_report(player, LUMO_ERROR_VALUE, "%s outside an ExternalInterface call in %s",
                        "LumoPlayerCallbackResultPath", w->export_name);
        }
    } else {
        w->stored = store_at(player, w->path, w->sub_name, slot, w->export_name);
    }
    vm->root_top = slot;
}

static int32_t value_set(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                         const NewValue *what, const char *export_name) {
    LumoResult code = 0;
    Lumo *player = usable_player(path, export_name, &code);
    if (player == nullptr) return 0;
    if (!sub_name_utf8 && sub_name && !is_name(sub_name)) {
        lumo_report(player, LUMO_ERROR_ARGUMENT, "Invalid LumoName in %s", export_name);
        return 0;
    }
    int32_t has_sub = sub_name_utf8 || sub_name;
    const char *refusal = nullptr;
    switch (path->kind) {
    case LUMO_VALUE_PATH_ROOT:
        if (!has_sub) refusal = "Can't set root ValuePath";
        break;
    case LUMO_VALUE_PATH_REF:
        if (!has_sub) refusal = "Can't set a reference ValuePath, only fields of it";
        break;
    case LUMO_VALUE_PATH_CALLBACK:
        if (has_sub) refusal = "Can't set field of LumoPlayerCallbackResultPath";
        break;
    default:
        break;
    }
    if (refusal) {
        lumo_report(player, LUMO_ERROR_VALUE, "%s", refusal);
        return 0;
    }
    // The callback's result is taken while the script that called the host waits: no claim, and the
    // value is made under a frame of its own.
    int32_t callback = path->kind == LUMO_VALUE_PATH_CALLBACK;
    if (!callback && !lumo_api_enter(player, export_name)) return 0;
    As3Value *top = player->vm->root_top;
    SetWork w = {path, sub_name_utf8 ? 0 : sub_name, sub_name_utf8, what, export_name, 0};
    if (!run_in_frame(player, set_body, &w, export_name)) {
        w.stored = 0;
        player->vm->root_top = top;
    }
    if (!callback) lumo_api_leave(player, export_name);
    return w.stored;
}

static int32_t set_number(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8, double value,
                          const char *export_name) {
    NewValue what = {NewValue::NUMBER, value, nullptr, 0, nullptr, export_name};
    return value_set(path, sub_name, sub_name_utf8, &what, export_name);
}

LUMO_EXPORT int32_t LumoValueSetF64RS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                      double value) {
    return set_number(path, sub_name, sub_name_utf8, value, "LumoValueSetF64RS");
}

LUMO_EXPORT int32_t LumoValueSetF32RS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                      float value) {
    return set_number(path, sub_name, sub_name_utf8, (double)value, "LumoValueSetF32RS");
}

LUMO_EXPORT int32_t LumoValueSetS32RS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                      int32_t value) {
    return set_number(path, sub_name, sub_name_utf8, (double)value, "LumoValueSetS32RS");
}

LUMO_EXPORT int32_t LumoValueSetU32RS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                      uint32_t value) {
    return set_number(path, sub_name, sub_name_utf8, (double)value, "LumoValueSetU32RS");
}

LUMO_EXPORT int32_t LumoValueSetStringUTF8RS(const LumoValuePath *path, LumoName sub_name,
                                             const char *sub_name_utf8, const char *text, int32_t length) {
    NewValue what = {NewValue::TEXT8, 0, text, length, nullptr, nullptr};
    return value_set(path, sub_name, sub_name_utf8, &what, "LumoValueSetStringUTF8RS");
}

LUMO_EXPORT int32_t LumoValueSetStringUTF16RS(const LumoValuePath *path, LumoName sub_name,
                                              const char *sub_name_utf8, const uint16_t *text, int32_t length) {
    NewValue what = {NewValue::TEXT16, 0, text, length, nullptr, nullptr};
    return value_set(path, sub_name, sub_name_utf8, &what, "LumoValueSetStringUTF16RS");
}

LUMO_EXPORT int32_t LumoValueSetBooleanRS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                          int32_t value) {
    NewValue what = {NewValue::BOOLEAN, value ? 1.0 : 0.0, nullptr, 0, nullptr, nullptr};
    return value_set(path, sub_name, sub_name_utf8, &what, "LumoValueSetBooleanRS");
}

LUMO_EXPORT int32_t LumoValueSetValueRefRS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                           LumoValueRef ref) {
    NewValue what = {NewValue::REFERENCE, 0, nullptr, 0, ref, "LumoValueSetValueRefRS"};
    return value_set(path, sub_name, sub_name_utf8, &what, "LumoValueSetValueRefRS");
}

static LumoResult take_node_for_user_data(As3Vm *, As3Value v, int32_t, void *out, void *extra) {
    DisplayNode *node = node_of(v);
    if (!node) return LUMO_ERROR_NOT_FUNCTION;
    node->user_data = extra;
    *(int32_t *)out = 1;
    return 0;
}

LUMO_EXPORT int32_t LumoValueSetUserDataRS(const LumoValuePath *path, void *user_data) {
    int32_t stored = 0;
    value_get(path, 0, nullptr, "LumoValueSetUserDataRS", take_node_for_user_data, &stored, user_data);
    return stored;
}

// ---------------------------------------------------------------------------------------------------------
// References

LumoValueRef lumo_value_ref_make(Lumo *player, As3Value value, int32_t weak) {
    As3Vm *vm = player->vm;
    // A free handle slot holds 0, which is also the integer 0: that one is held as a Number.
    if (value == 0) value = lumo_box_number(vm, 0.0);
    uintptr_t ref = as3vm_host_ref_make(vm, value, weak ? 1 : 0);
    // Counted before the report: nothing is written once the host has been called.
    int32_t at_limit = (int64_t)player->value_ref_count == (int64_t)player->value_ref_limit;
    player->value_ref_count++;
    if (at_limit)
        lumo_report(player, LUMO_WARNING_VALUE,
                    "There are %d current ValueRefs for this file, are you leaking them? Change the threshhold "
                    "for this warning with LumoSetValueRefLimit.",
                    (int32_t)player->value_ref_count);
    return (LumoValueRef)ref;
}

const As3Value *lumo_value_ref_slot(As3Vm *vm, LumoValueRef ref, const char *export_name) {
    int32_t state;
    const As3Value *slot = as3vm_host_ref_slot(vm, (uintptr_t)ref, &state);
    if (slot == nullptr)
        lumo_report(vm->player, LUMO_ERROR_VALUE,
                    state == AS3_HOST_REF_FOREIGN ? "LumoValueRef of another Lumo in %s" : "LumoValueRef freed already in %s",
                    export_name);
    return slot;
}

static LumoResult take_ref(As3Vm *vm, As3Value v, int32_t, void *out, void *extra) {
    *(LumoValueRef *)out = lumo_value_ref_make(vm->player, v, extra != nullptr);
    return 0;
}

LUMO_EXPORT LumoValueRef LumoValueRefFromPath(const LumoValuePath *path, int32_t weak) {
    LumoValueRef ref = nullptr;
    value_get(path, 0, nullptr, "LumoValueRefFromPath", take_ref, &ref, weak ? (void *)1 : nullptr);
    return ref;
}

// Makes a value under the value API's guard and a frame, and references it.
typedef As3Value (*MakeRefValue)(As3Vm *vm, void *context);

typedef struct RefWork {
    MakeRefValue make;
    void *context;
    int32_t weak;
    LumoValueRef ref;
} RefWork;

static void ref_body(Lumo *player, void *context) {
    RefWork *w = (RefWork *)context;
    As3Value v = w->make(player->vm, w->context);
    if (v != AS3_NONE) w->ref = lumo_value_ref_make(player, v, w->weak);
}

static LumoValueRef make_ref(Lumo *player, int32_t weak, const char *export_name, MakeRefValue make,
                             void *context) {
    if (player == nullptr || !player->valid || player->vm == nullptr) return nullptr;
    if (!lumo_api_enter(player, export_name)) return nullptr;
    RefWork w = {make, context, weak, nullptr};
    if (!run_in_frame(player, ref_body, &w, export_name)) w.ref = nullptr;
    lumo_api_leave(player, export_name);
    return w.ref;
}

// Whether an address lies in memory of this machine: its nursery, the chunks of its old heap and of its
// Number cells, its name pool, and the arenas of its player and of the libraries the player links, which
// hold the permanent objects. Only addresses are compared, so that a value of another player, alive or
// destroyed, is never read.
static int32_t arena_holds(const LumoArena *arena, const void *p) {
    if (arena == nullptr) return 0;
    const LumoArenaChunk *lists[] = {arena->chunks, arena->retired};
    for (const LumoArenaChunk *k : lists)
        for (; k; k = k->next)
            if ((const uint8_t *)p >= (const uint8_t *)k && (const uint8_t *)p < (const uint8_t *)k + k->capacity + 32)
                return 1;
    return 0;
}

static int32_t address_is_of(As3Vm *vm, const void *p) {
    const uint8_t *at = (const uint8_t *)p;
    if (lumo_gc_is_young(vm, p)) return 1;
    for (As3GcChunk *k = vm->gc.chunks; k; k = k->next)
        if (at >= lumo_gc_chunk_area(k) && at < lumo_gc_chunk_area(k) + k->area_size) return 1;
    for (As3GcCellChunk *k = vm->gc.cell_chunks; k; k = k->next)
        if (at >= (const uint8_t *)k && at < (const uint8_t *)k + AS3_GC_CELL_CHUNK_BYTES) return 1;
    if (as3vm_name_pool_holds(vm, p)) return 1;
    Lumo *player = vm->player;
    if (arena_holds(player->arena, p) || arena_holds(vm->load_arena, p)) return 1;
    uint32_t libraries = player->loaded_libraries | player->needed_libraries;
    for (uint32_t slot = 0; slot < LUMO_LIBRARY_SLOTS; slot++)
        if ((libraries >> slot) & 1 && lumo_library_table[slot] && arena_holds(lumo_library_table[slot]->arena, p))
            return 1;
    return 0;
}

// Whether a raw value may enter this machine: an immediate, a value every player shares, or an object or
// name in its own memory.
static int32_t value_is_of(As3Vm *vm, As3Value v) {
    if (as3_is_small_int(v)) return 1;
    if (as3_is_object(v)) return lumo_gc_is_process_wide(as3_to_object(v)) || address_is_of(vm, as3_to_object(v));
    if (as3_is_name(v)) return address_is_of(vm, (const void *)(uintptr_t)(v - AS3_TAG_NAME));
    return 0;
}

// A temporary reference is a value the library handed out. One of another player (a call-in's result or
// an ExternalInterface argument of that player's) is refused before anything holds it: this machine's
// collector would follow it into the other's heap. Guarded as the others: the handle's block may come
// from the player's allocator, a call of the host's.
static As3Value temp_value(As3Vm *vm, void *context) {
    As3Value v = *(const LumoTempRef *)context;
    if (value_is_of(vm, v)) return v;
    lumo_report(vm->player, LUMO_ERROR_VALUE, "LumoTempRef of another Lumo in %s", "LumoValueRefFromTempRef");
    return AS3_NONE;
}

LUMO_EXPORT LumoValueRef LumoValueRefFromTempRef(Lumo *player, LumoTempRef value, int32_t weak) {
    return make_ref(player, weak, "LumoValueRefFromTempRef", temp_value, &value);
}

static As3Value empty_object(As3Vm *vm, void *) { return lumo_new_object_of_kind(vm, AS3_KIND_OBJECT); }

LUMO_EXPORT LumoValueRef LumoValueRefCreateEmptyObject(Lumo *player) {
    return make_ref(player, 0, "LumoValueRefCreateEmptyObject", empty_object, nullptr);
}

static As3Value null_array(As3Vm *vm, void *context) {
    uint32_t n = *(const uint32_t *)context;
    As3Value a = lumo_new_array_with_capacity(vm, n, n);
    As3Value *values = as3_array_values(as3_array_storage(a));
    for (uint32_t i = 0; i < n; i++) values[i] = AS3_NULL;  // a permanent value: no barrier
    return a;
}

LUMO_EXPORT LumoValueRef LumoValueRefCreateArray(Lumo *player, int32_t slots) {
    if (player == nullptr) return nullptr;
    if (slots < 0) {
        lumo_report(player, LUMO_ERROR_VALUE, "Tried to ValueRefCreateArray with negative number of slots");
        return nullptr;
    }
    if (slots > ARRAY_REF_LIMIT) {
        lumo_report(player, LUMO_ERROR_VALUE, "Tried to ValueRefCreateArray with more than 10,000 slots");
        return nullptr;
    }
    uint32_t n = (uint32_t)slots;
    return make_ref(player, 0, "LumoValueRefCreateArray", null_array, &n);
}

// A global's value; script initialisation runs as a script run of the host's, or, from a host callback of
// a running script, nested in that run as a native's call would.
static As3Value global_value(As3Vm *vm, void *context) {
    LumoName name = *(const LumoName *)context;
    lumo_as3_host_read_begin(vm->player);
    As3Value v = as3vm_get_global_value(vm, (As3Value)name);
    lumo_as3_host_read_end(vm->player);
    if (vm->pending_exception) {
        take_exception(vm);
        return AS3_NONE;
    }
    if (v == AS3_NONE && as3_is_trait_object(vm->global_object)) {
        // Not defined by a script: a property of the global object (the built-in classes among them).
        int32_t missing = 0;
        LumoResult code = 0;
        v = lumo_value_get_member(vm, vm->global_object, name, &missing, &code);
        if (missing) v = AS3_NONE;
        if (code) return AS3_NONE;
    }
    if (v == AS3_NONE) lumo_report(vm->player, LUMO_ERROR_VALUE, "Couldn't find '%n' in globals", (void *)(uintptr_t)name);
    return v;
}

LUMO_EXPORT LumoValueRef LumoValueRefGetGlobal(Lumo *player, const char *name) {
    if (player == nullptr || player->vm == nullptr || name == nullptr) return nullptr;
    LumoName fast = intern_name_utf8(player, name, -1, "LumoValueRefGetGlobal");
    if (!fast) return nullptr;
    return make_ref(player, 0, "LumoValueRefGetGlobal", global_value, &fast);
}

// The value a reference holds, for the exports without a player: the reference's own machine checks it as
// every export does (408 for one freed already, reported to its player). Null for a null reference or a
// refused one; the none value 7 for a weak one whose object is gone.
static const As3Value *held_value(LumoValueRef ref, const char *export_name) {
    if (ref == nullptr) return nullptr;
    As3Vm *vm = as3vm_host_ref_owner((uintptr_t)ref);
    return vm != nullptr ? lumo_value_ref_slot(vm, ref, export_name) : nullptr;
}

LUMO_EXPORT int32_t LumoValueRefCheck(LumoValueRef ref) {
    const As3Value *slot = held_value(ref, "LumoValueRefCheck");
    return slot != nullptr && *slot != AS3_NONE;
}

// Inside the path's player: a reference of another player is refused there (408) as any of its handles.
static LumoResult take_same(As3Vm *vm, As3Value v, int32_t, void *out, void *extra) {
    const As3Value *slot = lumo_value_ref_slot(vm, *(const LumoValueRef *)extra, "LumoIsValueRefSameObjectAsValuePath");
    if (slot == nullptr) return LUMO_ERROR_VALUE;
    *(int32_t *)out = *slot != AS3_NONE && *slot == v;
    return 0;
}

LUMO_EXPORT int32_t LumoIsValueRefSameObjectAsValuePath(LumoValueRef ref, const LumoValuePath *path,
                                                        LumoName sub_name) {
    if (ref == nullptr) return 0;
    int32_t same = 0;
    value_get(path, sub_name, nullptr, "LumoIsValueRefSameObjectAsValuePath", take_same, &same, &ref);
    return same;
}

LUMO_EXPORT int32_t LumoIsValueRefSameObjectAsTempRef(LumoValueRef ref, LumoTempRef value) {
    const As3Value *slot = held_value(ref, "LumoIsValueRefSameObjectAsTempRef");
    return slot != nullptr && *slot != AS3_NONE && *slot == value;
}

LUMO_EXPORT void LumoValueRefFree(Lumo *player, LumoValueRef ref) {
    static const char name[] = "LumoValueRefFree";
    if (ref == nullptr || player == nullptr || player->vm == nullptr) return;
    if (!lumo_api_enter(player, name)) return;
    // A reference of another player, one freed already and one more than were made are refused with
    // their report: nothing is released and no count changes.
    const As3Value *slot = lumo_value_ref_slot(player->vm, ref, name);
    if (slot != nullptr && player->value_ref_count == 0) {
        lumo_report(player, LUMO_ERROR_VALUE, "Freed more ValueRefs than allocated, check that the right Lumo* is passed in");
    } else if (slot != nullptr) {
        as3vm_handle_release(player->vm, (As3Value *)slot);
        player->value_ref_count--;
    }
    lumo_api_leave(player, name);
}

LUMO_EXPORT void LumoSetValueRefLimit(Lumo *player, int32_t limit) {
    if (player == nullptr) return;
    // Stored before the report: the export touches the player no more once the host has been called.
    player->value_ref_limit = limit;
    if ((int64_t)player->value_ref_count > (int64_t)limit)
        lumo_report(player, LUMO_ERROR_VALUE,
                    "LumoSetValueRefLimit is changing the valueref limit to a number smaller than the current number "
                    "of ValueRefs");
}

LUMO_EXPORT uint32_t LumoDebugGetNumValueRef(Lumo *player) { return player ? player->value_ref_count : 0; }
