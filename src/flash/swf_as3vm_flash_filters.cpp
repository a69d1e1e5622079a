// flash.filters natives: every filter object carries one FilterRecord, the native record the movie decoder
// writes for placed filters and the renderer draws, and DisplayObject.filters copies records between
// filter objects and a display node's own list.
//
// Records made here own their arrays (gradient colours and ratios, the colour matrix), allocated from the
// player in "lumo/as3/filters": each filter object frees its own when finalised, and a node frees the
// copies in its list. Convolution matrices come only from the movie and are never copied or freed here.
#include "swf_as3vm_filters.h"

#include <math.h>

#include "as3vm_convert.h"
#include "as3vm_error.h"
#include "as3vm_props.h"
#include "lumo_alloc.h"
#include "lumo_frame.h"
#include "lumo_player.h"
#include "swf_as3vm_geom.h"
#include "swf_as3vm_registry.h"
#include "swf_display.h"
#include "swf_timeline.h"

namespace {

enum {
    MAX_GRADIENT_ENTRIES = 255,
    MAX_FILTERS = 255,
    COLOR_MATRIX_FLOATS = 20,
    CODE_FULL = 129,
    CODE_INNER = 130,
    CODE_OUTER = 131
};

// Degrees to radians and back as filters store angles (0.017453292 has the bits 0x3C8EFA35).
const float k_degrees_to_radians = 0.017453292f;
const float k_radians_to_degrees = 57.295776f;
const float k_alpha_unit = 0.003921569f;  // 1 / 255 as the alpha getters scale

// Positions in the 20-float array of the script matrix's elements, 4 rows of 4 multipliers and an offset.
const uint8_t k_color_matrix_order[COLOR_MATRIX_FLOATS] = {0, 1, 2, 3, 16, 4, 5, 6, 7, 17,
                                                           8, 9, 10, 11, 18, 12, 13, 14, 15, 19};

As3Value answer(As3NativeCall *call, As3Value value) {
    *call->result = value;
    return value;
}

As3Value type_error(As3NativeCall *call) { return as3vm_throw_error(call->vm, AS3_TYPE_ERROR); }

As3Value number(As3NativeCall *call, double value) { return answer(call, lumo_make_number(call->vm, value)); }

FilterRecord *record_of(As3Value object) {
    return (FilterRecord *)((uint8_t *)as3_to_object(object) + AS3_PAYLOAD_OFFSET);
}

// The receiver's record, or null after raising TypeError when the receiver is no filter object.
FilterRecord *self_record(As3NativeCall *call) {
    if (!lumo_as3_payload(call->argv[0], sizeof(FilterRecord))) {
        type_error(call);
        return nullptr;
    }
    return record_of(call->argv[0]);
}

// ---- conversions of array elements (no script runs) ----

const As3ValueArray *elements_of(As3Value array, int32_t *count) {
    const As3ArrayObject *a = (const As3ArrayObject *)as3_to_object(array);
    const As3ValueArray *s = (const As3ValueArray *)as3_to_object(a->storage);
    *count = s->count;
    return s;
}

// An element as a number: an int or a Number as it is, true as 1, anything else 0.
double element_number(As3Value v) {
    if (as3_is_small_int(v)) return as3_small_int(v);
    if (!as3_is_object(v)) return 0;
    if (as3_kind_of(v) == AS3_KIND_NUMBER) return ((const As3Number *)as3_to_object(v))->value;
    if (v == AS3_TRUE) return 1;
    return 0;
}

// Truncated toward zero with ToInt32's wrap: NaN and infinities give 0.
int32_t element_int(As3Value v) {
    if (as3_is_small_int(v)) return as3_small_int32(v);
    return (int32_t)as3vm_double_to_uint32(element_number(v));
}

// ---- alpha, angle and colour words ----

uint8_t constructor_alpha(float a) {
    if (!(a > 0.0f)) return 0;
    if (a > 1.0f) a = 1.0f;
    return (uint8_t)(a * 255.0f);
}

uint8_t setter_alpha(float a) {
    if (!(a >= 0.0f)) return 0;
    if (a > 1.0f) return 255;
    return (uint8_t)(a * 255.5f);
}

void split_color(uint8_t *rgba, uint32_t color) {
    rgba[0] = (uint8_t)(color >> 16);
    rgba[1] = (uint8_t)(color >> 8);
    rgba[2] = (uint8_t)color;
}

As3Value color_value(As3NativeCall *call, const uint8_t *rgba) {
    return answer(call, lumo_make_int(call->vm, (rgba[0] << 16) + (rgba[1] << 8) + rgba[2]));
}

// ---- owned arrays ----

void *filters_alloc(As3Vm *vm, size_t size) {
    return lumo_alloc(vm->player, vm->player, size, LUMO_MEM_AS3_FILTERS, LUMO_HERE);
}

// A fresh copy of n bytes in place of the reference (null stays null).
void dup_bytes(As3Vm *vm, size_t n, void **reference) {
    if (*reference == nullptr) return;
    void *copy = filters_alloc(vm, n ? n : 1);
    memcpy(copy, *reference, n);
    *reference = copy;
}

// Two arrays or neither: when one is refused the other goes back before out of memory is raised, so
// that a record is never left holding one new array and one of another record's.
void filters_alloc_pair(As3Vm *vm, size_t first_bytes, size_t second_bytes, void **first, void **second) {
    Lumo *player = vm->player;
    void *a = lumo_alloc_nothrow(player, first_bytes ? first_bytes : 1, LUMO_MEM_AS3_FILTERS, __FILE__);
    void *b = lumo_alloc_nothrow(player, second_bytes ? second_bytes : 1, LUMO_MEM_AS3_FILTERS, __FILE__);
    if (a == nullptr || b == nullptr) {
        lumo_free(player, a);
        lumo_free(player, b);
        lumo_raise(player, LUMO_ERROR_OUT_OF_MEMORY);
    }
    *first = a;
    *second = b;
}

void dup_gradient_arrays(As3Vm *vm, uint32_t count, uint8_t **colors, uint8_t **ratios) {
    if (*colors == nullptr || *ratios == nullptr) {
        dup_bytes(vm, (size_t)count * 4, (void **)colors);
        dup_bytes(vm, count, (void **)ratios);
        return;
    }
    void *c, *q;
    filters_alloc_pair(vm, (size_t)count * 4, count, &c, &q);
    memcpy(c, *colors, (size_t)count * 4);
    memcpy(q, *ratios, count);
    *colors = (uint8_t *)c;
    *ratios = (uint8_t *)q;
}

// The gradient fields of the two gradient kinds: count, colour and ratio arrays.
struct Gradient {
    uint8_t *count;
    uint8_t **colors;
    uint8_t **ratios;
};

Gradient gradient_of(FilterRecord *r) {
    if (r->head.id == LUMO_FILTER_GRADIENT_GLOW)
        return Gradient{&r->gradient_glow.color_count, &r->gradient_glow.colors, &r->gradient_glow.ratios};
    return Gradient{&r->gradient_bevel.color_count, &r->gradient_bevel.colors, &r->gradient_bevel.ratios};
}

// Gives a record copied from another its own copies of the arrays it owns.
void dup_owned_arrays(As3Vm *vm, FilterRecord *r) {
    switch (r->head.id) {
    case LUMO_FILTER_COLOR_MATRIX: dup_bytes(vm, COLOR_MATRIX_FLOATS * 4, (void **)&r->color_matrix.matrix); break;
    case LUMO_FILTER_GRADIENT_GLOW:
    case LUMO_FILTER_GRADIENT_BEVEL: {
        Gradient g = gradient_of(r);
        dup_gradient_arrays(vm, *g.count, g.colors, g.ratios);
        break;
    }
    default: break;
    }
}

void free_owned_arrays(Lumo *player, FilterRecord *r) {
    switch (r->head.id) {
    case LUMO_FILTER_COLOR_MATRIX:
        lumo_free(player, r->color_matrix.matrix);
        r->color_matrix.matrix = nullptr;
        break;
    case LUMO_FILTER_GRADIENT_GLOW:
    case LUMO_FILTER_GRADIENT_BEVEL: {
        Gradient g = gradient_of(r);
        lumo_free(player, *g.colors);
        lumo_free(player, *g.ratios);
        *g.colors = *g.ratios = nullptr;
        break;
    }
    default: break;
    }
}

void set_gradient_colors(uint32_t n, uint8_t *colors, As3Value array) {
    int32_t length;
    const As3ValueArray *s = elements_of(array, &length);
    for (uint32_t i = 0; i < n && (int32_t)i < length; i++) split_color(colors + 4 * i, (uint32_t)element_int(as3_array_values((As3ValueArray *)s)[i]));
}

// Alphas are not clamped: their low 8 bits are kept.
void set_gradient_alphas(uint32_t n, uint8_t *colors, As3Value array) {
    int32_t length;
    const As3ValueArray *s = elements_of(array, &length);
    for (uint32_t i = 0; i < n && (int32_t)i < length; i++) {
        float a = (float)element_number(as3_array_values((As3ValueArray *)s)[i]);
        colors[4 * i + 3] = (uint8_t)as3vm_double_to_uint32((double)(a * 255.0f));
    }
}

void set_gradient_ratios(uint32_t n, uint8_t *ratios, As3Value array) {
    int32_t length;
    const As3ValueArray *s = elements_of(array, &length);
    for (uint32_t i = 0; i < n && (int32_t)i < length; i++)
        ratios[i] = (uint8_t)element_int(as3_array_values((As3ValueArray *)s)[i]);
}

uint32_t capped_length(As3Value array) {
    int32_t length;
    elements_of(array, &length);
    return (uint32_t)LUMO_MIN(length, MAX_GRADIENT_ENTRIES);
}

// The arrays of a gradient filter from its three constructor arguments (each an Array or 0 for null).
void build_gradient_arrays(As3Vm *vm, FilterRecord *r, As3Value colors, As3Value alphas, As3Value ratios) {
    Gradient g = gradient_of(r);
    uint32_t count = colors ? capped_length(colors) : 0;
    uint8_t *c, *q;
    filters_alloc_pair(vm, count * 4 + 1, count + 1, (void **)&c, (void **)&q);
    memset(c, 0, count * 4 + 1);
    memset(q, 0, count + 1);
    if (colors) set_gradient_colors(count, c, colors);
    if (alphas) set_gradient_alphas(count, c, alphas);
    if (ratios) set_gradient_ratios(count, q, ratios);
    *g.colors = c;
    *g.ratios = q;
    *g.count = (uint8_t)count;
}

// Room for the first min(length, 255) entries: a shorter list only lowers the count, a longer one gets new
// zeroed entries after the old ones.
void grow_gradient_arrays(As3Vm *vm, Gradient g, uint32_t length) {
    uint32_t n = LUMO_MIN(length, (uint32_t)MAX_GRADIENT_ENTRIES);
    uint32_t count = *g.count;
    if (count >= n) {
        *g.count = (uint8_t)n;
        return;
    }
    uint8_t *c, *q;
    filters_alloc_pair(vm, n * 4, n, (void **)&c, (void **)&q);
    memset(c, 0, n * 4);
    memset(q, 0, n);
    if (count && *g.colors) memcpy(c, *g.colors, count * 4);
    if (count && *g.ratios) memcpy(q, *g.ratios, count);
    lumo_free(vm->player, *g.colors);
    lumo_free(vm->player, *g.ratios);
    *g.colors = c;
    *g.ratios = q;
    *g.count = (uint8_t)n;
}

// A new Array of count values, each made from entry i of the record's arrays after the record was copied.
enum GradientPart { PART_COLORS, PART_ALPHAS, PART_RATIOS };

As3Value gradient_array(As3NativeCall *call, GradientPart part) {
    FilterRecord *r = self_record(call);
    if (!r) return AS3_NONE;
    As3Vm *vm = call->vm;
    Gradient g = gradient_of(r);
    uint32_t count = *g.count;
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, lumo_new_array_with_capacity(vm, count, count));
    for (uint32_t i = 0; i < count; i++) {
        // Allocation may move the receiver: its record is found again for every entry.
        Gradient now = gradient_of(record_of(call->argv[0]));
        As3Value v;
        if (part == PART_COLORS) v = lumo_make_int(vm, ((*now.colors)[4 * i] << 16) + ((*now.colors)[4 * i + 1] << 8) + (*now.colors)[4 * i + 2]);
        else if (part == PART_ALPHAS) v = lumo_make_number(vm, (double)(*now.colors)[4 * i + 3] * (1.0 / 255.0));
        else v = lumo_make_int(vm, (*now.ratios)[i]);
        As3ArrayObject *a = (As3ArrayObject *)as3_to_object(slot[0]);
        As3ValueArray *s = (As3ValueArray *)as3_to_object(a->storage);
        lumo_gc_store(vm, &s->header, &as3_array_values(s)[i], v);
    }
    return answer(call, as3vm_root_pop(vm));
}

As3Value set_gradient_part(As3NativeCall *call, GradientPart part) {
    if (!self_record(call)) return AS3_NONE;
    As3Value array = 0;
    if (as3vm_parse_args(call, "A", &array)) return type_error(call);
    FilterRecord *r = record_of(call->argv[0]);
    Gradient g = gradient_of(r);
    if (part == PART_COLORS) {
        grow_gradient_arrays(call->vm, g, capped_length(array));
        set_gradient_colors(*g.count, *g.colors, array);
    } else if (part == PART_ALPHAS) {
        set_gradient_alphas(*g.count, *g.colors, array);
    } else {
        set_gradient_ratios(*g.count, *g.ratios, array);
    }
    return *call->result;
}

// ---- colour matrix ----

// Numbers, ints and true convert; every other element and every missing one is 0. Offsets are stored in
// units of 1/256 of full intensity.
void read_color_matrix(float *matrix, As3Value array) {
    int32_t length;
    const As3ValueArray *s = elements_of(array, &length);
    for (int32_t i = 0; i < COLOR_MATRIX_FLOATS; i++) {
        float v = i < length ? (float)element_number(as3_array_values((As3ValueArray *)s)[i]) : 0.0f;
        matrix[k_color_matrix_order[i]] = v;
    }
    for (int32_t i = 16; i < COLOR_MATRIX_FLOATS; i++) matrix[i] *= 0.00390625f;
}

// ---- type keywords: inner and on-top indicators ----

As3Value type_keyword(As3NativeCall *call, int32_t inner, int32_t on_top) {
    uint32_t code = on_top ? CODE_FULL : inner ? CODE_INNER : CODE_OUTER;
    return answer(call, call->vm->well_known_strings[code]);
}

// ---- records to objects ----

As3Class *class_of_kind(As3Vm *vm, uint32_t kind) {
    const As3WellKnownClasses *w = &vm->well_known;
    switch (kind) {
    case LUMO_FILTER_DROP_SHADOW: return w->drop_shadow_filter;
    case LUMO_FILTER_BLUR: return w->blur_filter;
    case LUMO_FILTER_GLOW: return w->glow_filter;
    case LUMO_FILTER_BEVEL: return w->bevel_filter;
    case LUMO_FILTER_GRADIENT_GLOW: return w->gradient_glow_filter;
    case LUMO_FILTER_CONVOLUTION: return w->convolution_filter;
    case LUMO_FILTER_COLOR_MATRIX: return w->color_matrix_filter;
    case LUMO_FILTER_GRADIENT_BEVEL: return w->gradient_bevel_filter;
    default: return nullptr;
    }
}

// Unpacking for the constructors: the receiver is checked and every default filled in before the call.
#define CONSTRUCT_ARGS(format, ...)                                            \
    if (!self_record(call)) return AS3_NONE;                                   \
    if (as3vm_parse_args(call, format, __VA_ARGS__)) return type_error(call); \
    FilterRecord *r = record_of(call->argv[0]);                                \
    free_owned_arrays(call->vm->player, r);                                    \
    memset(r, 0, sizeof *r)

}  // namespace

// A new filter object of the record's kind holding a copy of the record and of its owned arrays; the none
// value for a kind no filter class has.
As3Value lumo_as3_filter_from_native(As3Vm *vm, const FilterRecord *record) {
    FilterRecord copy = *record;
    As3Class *cls = class_of_kind(vm, copy.head.id);
    if (!cls) return AS3_NONE;
    As3Value object = lumo_construct_instance(vm, cls);
    dup_owned_arrays(vm, &copy);
    *record_of(object) = copy;
    return object;
}

AS3_FINALIZER(as3_filter_finalize) {
    if (!lumo_as3_payload(object, sizeof(FilterRecord))) return;
    free_owned_arrays(vm->player, record_of(object));
}

AS3_NATIVE(as3_BitmapFilter_clone) {
    FilterRecord *r = self_record(call);
    if (!r) return AS3_NONE;
    As3Value copy = lumo_as3_filter_from_native(call->vm, r);
    return answer(call, copy == AS3_NONE ? AS3_NULL : copy);
}

// ---------------------------------------------------------------------------------------------------------
// Constructors

AS3_NATIVE(as3_BlurFilter_construct) {
    float bx = 4, by = 4;
    int32_t quality = 1;
    CONSTRUCT_ARGS("?FFd", &bx, &by, &quality);
    r->blur.id = LUMO_FILTER_BLUR;
    r->blur.passes = (uint8_t)quality;
    r->blur.blur_x = bx;
    r->blur.blur_y = by;
    return *call->result;
}

AS3_NATIVE(as3_DropShadowFilter_construct) {
    float distance = 4, angle = 45, alpha = 1, bx = 4, by = 4, strength = 1;
    uint32_t color = 0, inner = 0, knockout = 0, hide = 0;
    int32_t quality = 1;
    CONSTRUCT_ARGS("?FFuFFFFdbbb", &distance, &angle, &color, &alpha, &bx, &by, &strength, &quality, &inner,
                   &knockout, &hide);
    FilterDropShadow *f = &r->drop_shadow;
    f->id = LUMO_FILTER_DROP_SHADOW;
    f->passes = (uint8_t)quality;
    f->flags = (uint8_t)((inner ? LUMO_FILTER_INNER : 0) | (knockout ? LUMO_FILTER_KNOCKOUT : 0) |
                         (hide ? LUMO_FILTER_HIDE_OBJECT : 0));
    split_color(f->color, color);
    f->color[3] = constructor_alpha(alpha);
    f->blur_x = bx;
    f->blur_y = by;
    f->angle = angle * k_degrees_to_radians;
    f->distance = distance;
    f->strength = strength;
    return *call->result;
}

AS3_NATIVE(as3_GlowFilter_construct) {
    float alpha = 1, bx = 4, by = 4, strength = 1;
    uint32_t color = 0xFF0000, inner = 0, knockout = 0;
    int32_t quality = 1;
    CONSTRUCT_ARGS("?uFFFFdbb", &color, &alpha, &bx, &by, &strength, &quality, &inner, &knockout);
    FilterGlow *f = &r->glow;
    f->id = LUMO_FILTER_GLOW;
    f->passes = (uint8_t)quality;
    f->flags = (uint8_t)((inner ? LUMO_FILTER_INNER : 0) | (knockout ? LUMO_FILTER_KNOCKOUT : 0));
    f->color_count = 0;
    split_color(f->color, color);
    f->color[3] = constructor_alpha(alpha);
    f->blur_x = bx;
    f->blur_y = by;
    f->strength = strength;
    f->colors = f->ratios = nullptr;
    return *call->result;
}

AS3_NATIVE(as3_BevelFilter_construct) {
    float distance = 4, angle = 45, highlight_alpha = 1, shadow_alpha = 1, bx = 4, by = 4, strength = 1;
    uint32_t highlight = 0xFFFFFF, shadow = 0, type = CODE_INNER, knockout = 0;
    int32_t quality = 1;
    CONSTRUCT_ARGS("?FFuFuFFFFdkb", &distance, &angle, &highlight, &highlight_alpha, &shadow, &shadow_alpha, &bx,
                   &by, &strength, &quality, &type, &knockout);
    FilterBevel *f = &r->bevel;
    f->id = LUMO_FILTER_BEVEL;
    f->passes = (uint8_t)quality;
    f->inner = type == CODE_INNER;
    f->on_top = type == CODE_FULL;
    f->knockout = knockout != 0;
    split_color(f->highlight_color, highlight);
    f->highlight_color[3] = constructor_alpha(highlight_alpha);
    split_color(f->shadow_color, shadow);
    f->shadow_color[3] = constructor_alpha(shadow_alpha);
    f->blur_x = bx;
    f->blur_y = by;
    f->angle = angle * k_degrees_to_radians;
    f->distance = distance;
    f->strength = strength;
    return *call->result;
}

// The two gradient filters share their arguments; only the fields of the record differ.
static As3Value construct_gradient(As3NativeCall *call, uint32_t kind) {
    float distance = 4, angle = 45, bx = 4, by = 4, strength = 1;
    As3Value colors = 0, alphas = 0, ratios = 0;
    uint32_t type = CODE_INNER, knockout = 0;
    int32_t quality = 1;
    CONSTRUCT_ARGS("?FF!A!A!AFFFdkb", &distance, &angle, &colors, &alphas, &ratios, &bx, &by, &strength, &quality,
                   &type, &knockout);
    r->head.id = (uint8_t)kind;
    r->head.passes = (uint8_t)quality;
    if (kind == LUMO_FILTER_GRADIENT_GLOW) {
        FilterGradientGlow *f = &r->gradient_glow;
        f->flags = (uint8_t)((type == CODE_INNER ? LUMO_FILTER_INNER : 0) | (knockout ? LUMO_FILTER_KNOCKOUT : 0) |
                             (type == CODE_FULL ? LUMO_FILTER_ON_TOP : 0));
        f->blur_x = bx;
        f->blur_y = by;
        f->strength = strength;
        f->angle = angle * k_degrees_to_radians;
        f->distance = distance;
    } else {
        FilterBevel *f = &r->gradient_bevel;
        f->inner = type == CODE_INNER;
        f->on_top = type == CODE_FULL;
        f->knockout = knockout != 0;
        f->blur_x = bx;
        f->blur_y = by;
        f->angle = angle * k_degrees_to_radians;
        f->distance = distance;
        f->strength = strength;
    }
    build_gradient_arrays(call->vm, r, colors, alphas, ratios);
    return *call->result;
}

AS3_NATIVE(as3_GradientGlowFilter_construct) { return construct_gradient(call, LUMO_FILTER_GRADIENT_GLOW); }
AS3_NATIVE(as3_GradientBevelFilter_construct) { return construct_gradient(call, LUMO_FILTER_GRADIENT_BEVEL); }

AS3_NATIVE(as3_ColorMatrixFilter_construct) {
    As3Value matrix = 0;
    CONSTRUCT_ARGS("?!A", &matrix);
    r->color_matrix.id = LUMO_FILTER_COLOR_MATRIX;
    float *m = (float *)filters_alloc(call->vm, COLOR_MATRIX_FLOATS * 4);
    r = record_of(call->argv[0]);
    r->color_matrix.matrix = m;
    if (matrix) {
        read_color_matrix(m, matrix);
    } else {
        memset(m, 0, COLOR_MATRIX_FLOATS * 4);
        m[0] = m[5] = m[10] = m[15] = 1.0f;
    }
    return *call->result;
}

#undef CONSTRUCT_ARGS

// ---------------------------------------------------------------------------------------------------------
// Properties shared where the fields coincide

AS3_NATIVE(as3_filter_get_quality) {
    FilterRecord *r = self_record(call);
    return r ? answer(call, as3_from_small_int(r->head.passes)) : (As3Value)AS3_NONE;
}

AS3_NATIVE(as3_filter_set_quality) {
    int32_t quality = 0;
    if (!self_record(call)) return AS3_NONE;
    if (as3vm_parse_args(call, "d", &quality)) return type_error(call);
    record_of(call->argv[0])->head.passes = (uint8_t)quality;
    return *call->result;
}

namespace {

As3Value get_angle(As3NativeCall *call, size_t offset) {
    FilterRecord *r = self_record(call);
    if (!r) return AS3_NONE;
    float radians;
    memcpy(&radians, (uint8_t *)r + offset, 4);
    return number(call, radians * k_radians_to_degrees);
}

As3Value set_angle(As3NativeCall *call, size_t offset) {
    float degrees;
    if (!self_record(call) || !as3vm_parse_float_arg(call, &degrees)) return AS3_NONE;
    float radians = degrees * k_degrees_to_radians;
    memcpy((uint8_t *)record_of(call->argv[0]) + offset, &radians, 4);
    return *call->result;
}

// A flag bit of the byte at an offset of the record.
As3Value get_flag(As3NativeCall *call, size_t offset, uint8_t bit) {
    FilterRecord *r = self_record(call);
    if (!r) return AS3_NONE;
    return answer(call, as3_boolean_values[(((uint8_t *)r)[offset] & bit) != 0]);
}

As3Value set_flag(As3NativeCall *call, size_t offset, uint8_t bit) {
    uint32_t on = 0;
    if (!self_record(call)) return AS3_NONE;
    if (as3vm_parse_args(call, "b", &on)) return type_error(call);
    uint8_t *byte = (uint8_t *)record_of(call->argv[0]) + offset;
    *byte = (uint8_t)(on ? (*byte | bit) : (*byte & ~bit));
    return *call->result;
}

As3Value get_color_word(As3NativeCall *call, size_t offset) {
    FilterRecord *r = self_record(call);
    return r ? color_value(call, (uint8_t *)r + offset) : (As3Value)AS3_NONE;
}

// The red, green and blue bytes from an int; alpha unchanged.
As3Value set_color_word(As3NativeCall *call, size_t offset) {
    int32_t color = 0;
    if (!self_record(call)) return AS3_NONE;
    if (as3vm_parse_args(call, "d", &color)) return type_error(call);
    split_color((uint8_t *)record_of(call->argv[0]) + offset, (uint32_t)color);
    return *call->result;
}

As3Value get_alpha_byte(As3NativeCall *call, size_t offset) {
    FilterRecord *r = self_record(call);
    return r ? number(call, ((uint8_t *)r)[offset] * k_alpha_unit) : (As3Value)AS3_NONE;
}

As3Value set_alpha_byte(As3NativeCall *call, size_t offset) {
    float alpha;
    if (!self_record(call) || !as3vm_parse_float_arg(call, &alpha)) return AS3_NONE;
    ((uint8_t *)record_of(call->argv[0]))[offset] = setter_alpha(alpha);
    return *call->result;
}

// The keyword setters: inner for "inner", on top for "full", neither for any other word.
As3Value set_bevel_type(As3NativeCall *call) {
    uint32_t code = 0;
    if (!self_record(call)) return AS3_NONE;
    if (as3vm_parse_args(call, "k", &code)) return type_error(call);
    FilterBevel *f = &record_of(call->argv[0])->bevel;
    f->inner = code == CODE_INNER;
    f->on_top = code == CODE_FULL;
    return *call->result;
}

}  // namespace

AS3_NATIVE(as3_filter_get_angle) { return get_angle(call, offsetof(FilterBevel, angle)); }
AS3_NATIVE(as3_filter_set_angle) { return set_angle(call, offsetof(FilterBevel, angle)); }
AS3_NATIVE(as3_DropShadowFilter_get_angle) { return get_angle(call, offsetof(FilterDropShadow, angle)); }
AS3_NATIVE(as3_DropShadowFilter_set_angle) { return set_angle(call, offsetof(FilterDropShadow, angle)); }
AS3_NATIVE(as3_GradientGlowFilter_get_angle) { return get_angle(call, offsetof(FilterGradientGlow, angle)); }
AS3_NATIVE(as3_GradientGlowFilter_set_angle) { return set_angle(call, offsetof(FilterGradientGlow, angle)); }

AS3_NATIVE(as3_filter_get_alpha) { return get_alpha_byte(call, offsetof(FilterDropShadow, color) + 3); }
AS3_NATIVE(as3_filter_set_alpha) { return set_alpha_byte(call, offsetof(FilterDropShadow, color) + 3); }
AS3_NATIVE(as3_filter_get_color) { return get_color_word(call, offsetof(FilterDropShadow, color)); }
AS3_NATIVE(as3_filter_set_color) { return set_color_word(call, offsetof(FilterDropShadow, color)); }
AS3_NATIVE(as3_filter_get_inner) { return get_flag(call, offsetof(FilterDropShadow, flags), LUMO_FILTER_INNER); }
AS3_NATIVE(as3_filter_set_inner) { return set_flag(call, offsetof(FilterDropShadow, flags), LUMO_FILTER_INNER); }
AS3_NATIVE(as3_filter_get_knockout) { return get_flag(call, offsetof(FilterDropShadow, flags), LUMO_FILTER_KNOCKOUT); }
AS3_NATIVE(as3_filter_set_knockout) { return set_flag(call, offsetof(FilterDropShadow, flags), LUMO_FILTER_KNOCKOUT); }
// Stored and read, never drawn: the renderer does not hide the object.
AS3_NATIVE(as3_DropShadowFilter_get_hideObject) {
    return get_flag(call, offsetof(FilterDropShadow, flags), LUMO_FILTER_HIDE_OBJECT);
}
AS3_NATIVE(as3_DropShadowFilter_set_hideObject) {
    return set_flag(call, offsetof(FilterDropShadow, flags), LUMO_FILTER_HIDE_OBJECT);
}

AS3_NATIVE(as3_filter_get_knockout_bevel) { return get_flag(call, offsetof(FilterBevel, knockout), 1); }
AS3_NATIVE(as3_filter_set_knockout_bevel) {
    uint32_t on = 0;
    if (!self_record(call)) return AS3_NONE;
    if (as3vm_parse_args(call, "b", &on)) return type_error(call);
    record_of(call->argv[0])->bevel.knockout = (uint8_t)on;
    return *call->result;
}

AS3_NATIVE(as3_filter_get_bevel_type) {
    FilterRecord *r = self_record(call);
    return r ? type_keyword(call, r->bevel.inner, r->bevel.on_top) : (As3Value)AS3_NONE;
}
AS3_NATIVE(as3_filter_set_bevel_type) { return set_bevel_type(call); }

AS3_NATIVE(as3_GradientGlowFilter_get_type) {
    FilterRecord *r = self_record(call);
    if (!r) return AS3_NONE;
    uint8_t flags = r->gradient_glow.flags;
    return type_keyword(call, flags & LUMO_FILTER_INNER, flags & LUMO_FILTER_ON_TOP);
}

AS3_NATIVE(as3_GradientGlowFilter_set_type) {
    uint32_t code = 0;
    if (!self_record(call)) return AS3_NONE;
    if (as3vm_parse_args(call, "k", &code)) return type_error(call);
    FilterGradientGlow *f = &record_of(call->argv[0])->gradient_glow;
    f->flags = (uint8_t)((f->flags & ~(LUMO_FILTER_INNER | LUMO_FILTER_ON_TOP)) |
                         (code == CODE_INNER ? LUMO_FILTER_INNER : 0) | (code == CODE_FULL ? LUMO_FILTER_ON_TOP : 0));
    return *call->result;
}

AS3_NATIVE(as3_BevelFilter_get_highlightAlpha) { return get_alpha_byte(call, offsetof(FilterBevel, highlight_color) + 3); }
AS3_NATIVE(as3_BevelFilter_set_highlightAlpha) { return set_alpha_byte(call, offsetof(FilterBevel, highlight_color) + 3); }
AS3_NATIVE(as3_BevelFilter_get_shadowAlpha) { return get_alpha_byte(call, offsetof(FilterBevel, shadow_color) + 3); }
AS3_NATIVE(as3_BevelFilter_set_shadowAlpha) { return set_alpha_byte(call, offsetof(FilterBevel, shadow_color) + 3); }
AS3_NATIVE(as3_BevelFilter_get_highlightColor) { return get_color_word(call, offsetof(FilterBevel, highlight_color)); }
AS3_NATIVE(as3_BevelFilter_set_highlightColor) { return set_color_word(call, offsetof(FilterBevel, highlight_color)); }
AS3_NATIVE(as3_BevelFilter_get_shadowColor) { return get_color_word(call, offsetof(FilterBevel, shadow_color)); }
AS3_NATIVE(as3_BevelFilter_set_shadowColor) { return set_color_word(call, offsetof(FilterBevel, shadow_color)); }

AS3_NATIVE(as3_GradientBevelFilter_get_colors) { return gradient_array(call, PART_COLORS); }
AS3_NATIVE(as3_GradientBevelFilter_set_colors) { return set_gradient_part(call, PART_COLORS); }
AS3_NATIVE(as3_GradientBevelFilter_get_alphas) { return gradient_array(call, PART_ALPHAS); }
AS3_NATIVE(as3_GradientBevelFilter_set_alphas) { return set_gradient_part(call, PART_ALPHAS); }
AS3_NATIVE(as3_GradientBevelFilter_get_ratios) { return gradient_array(call, PART_RATIOS); }
AS3_NATIVE(as3_GradientBevelFilter_set_ratios) { return set_gradient_part(call, PART_RATIOS); }
AS3_NATIVE(as3_GradientGlowFilter_get_colors) { return gradient_array(call, PART_COLORS); }
AS3_NATIVE(as3_GradientGlowFilter_set_colors) { return set_gradient_part(call, PART_COLORS); }
AS3_NATIVE(as3_GradientGlowFilter_get_alphas) { return gradient_array(call, PART_ALPHAS); }
AS3_NATIVE(as3_GradientGlowFilter_set_alphas) { return set_gradient_part(call, PART_ALPHAS); }
AS3_NATIVE(as3_GradientGlowFilter_get_ratios) { return gradient_array(call, PART_RATIOS); }
AS3_NATIVE(as3_GradientGlowFilter_set_ratios) { return set_gradient_part(call, PART_RATIOS); }

// The 20 numbers in script order, the offsets back in units of full intensity / 256.
AS3_NATIVE(as3_ColorMatrixFilter_get_matrix) {
    FilterRecord *r = self_record(call);
    if (!r) return AS3_NONE;
    float m[COLOR_MATRIX_FLOATS] = {0};
    if (r->color_matrix.matrix) memcpy(m, r->color_matrix.matrix, sizeof m);
    for (int32_t i = 16; i < COLOR_MATRIX_FLOATS; i++) m[i] *= 256.0f;
    As3Vm *vm = call->vm;
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, lumo_new_array_with_capacity(vm, COLOR_MATRIX_FLOATS, COLOR_MATRIX_FLOATS));
    for (int32_t i = 0; i < COLOR_MATRIX_FLOATS; i++) {
        As3Value v = lumo_make_number(vm, m[k_color_matrix_order[i]]);
        As3ValueArray *s = (As3ValueArray *)as3_to_object(((As3ArrayObject *)as3_to_object(slot[0]))->storage);
        lumo_gc_store(vm, &s->header, &as3_array_values(s)[i], v);
    }
    return answer(call, as3vm_root_pop(vm));
}

AS3_NATIVE(as3_ColorMatrixFilter_set_matrix) {
    if (!self_record(call)) return AS3_NONE;
    As3Value array = 0;
    if (as3vm_parse_args(call, "A", &array)) return type_error(call);
    FilterRecord *r = record_of(call->argv[0]);
    if (!r->color_matrix.matrix) r->color_matrix.matrix = (float *)filters_alloc(call->vm, COLOR_MATRIX_FLOATS * 4);
    read_color_matrix(r->color_matrix.matrix, array);
    return *call->result;
}

// ---------------------------------------------------------------------------------------------------------
// DisplayObject.filters

// New filter objects for the node's records on every read: changing them changes the display object only
// once they are assigned back. A display object without a node has none.
AS3_NATIVE(as3_DisplayObject_get_filters) {
    As3Vm *vm = call->vm;
    DisplayNode *node = lumo_as3_display_node(vm, call->argv[0]);
    if (!node) return answer(call, AS3_NULL);
    uint32_t count = node->filters ? node->filter_count : 0;
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, lumo_new_array_with_capacity(vm, count, count));
    for (uint32_t i = 0; i < count; i++) {
        As3Value filter = lumo_as3_filter_from_native(vm, &node->filters[i]);
        if (filter == AS3_NONE) filter = AS3_NULL;
        As3ValueArray *s = (As3ValueArray *)as3_to_object(((As3ArrayObject *)as3_to_object(slot[0]))->storage);
        lumo_gc_store(vm, &s->header, &as3_array_values(s)[i], filter);
    }
    return answer(call, as3vm_root_pop(vm));
}

// Every element is checked before anything changes; the node then owns copies of the first 255 records.
AS3_NATIVE(as3_DisplayObject_set_filters) {
    As3Vm *vm = call->vm;
    As3Value array = 0;
    if (as3vm_parse_args(call, "A", &array)) return type_error(call);
    int32_t length;
    const As3ValueArray *s = elements_of(array, &length);
    for (int32_t i = 0; i < length; i++) {
        As3Value v = as3_array_values((As3ValueArray *)s)[i];
        if (!as3_is_object(v) || as3_kind_of(v) < AS3_KIND_ARRAY || !as3vm_class_inherits(v, vm->well_known.bitmap_filter) ||
            !lumo_as3_payload(v, sizeof(FilterRecord)))
            return type_error(call);
    }
    DisplayNode *node = lumo_as3_display_node(vm, call->argv[0]);
    if (!node) return *call->result;
    Lumo *player = vm->player;
    lumo_dispobj_free_filters(player, node);
    node->flags_b |= LUMO_NODE_B_SCRIPT_CHANGED;
    uint32_t count = (uint32_t)LUMO_MIN(length, MAX_FILTERS);
    // Only the player's heap is used below, so the filter objects stay where they are. The list is cleared
    // first: should a copy run out of memory, the node holds only records it can free.
    FilterRecord *list = nullptr;
    if (count) {
        list = (FilterRecord *)lumo_alloc(player, player, count * sizeof(FilterRecord), LUMO_MEM_AS3_FILTERS, LUMO_HERE);
        memset(list, 0, count * sizeof(FilterRecord));
    }
    node->filters = list;
    node->filter_count = (uint8_t)count;
    node->ownership |= LUMO_NODE_OWNS_FILTERS;
    s = elements_of(array, &length);
    for (uint32_t i = 0; i < count; i++) {
        FilterRecord copy = *record_of(as3_array_values((As3ValueArray *)s)[i]);
        dup_owned_arrays(vm, &copy);
        list[i] = copy;
    }
    return *call->result;
}
