// Timeline command records: the frame-command lists of the main timeline and of sprites (placements,
// removals, tab indices, labels, sounds and frame ends, in file order), the native filter record that
// placements and button records carry, the blend-mode codes, sprite definitions, and the readers that
// the button decoder shares.
#ifndef SWF_TIMELINE_H
#define SWF_TIMELINE_H

#include "swf_defs.h"
#include "swf_stream.h"

struct SwfDecodeContext;

// FrameCommandType. The append operation accepts types 1 to LUMO_COMMAND_TYPE_MAX.
enum {
    LUMO_COMMAND_END_FRAME = 1,
    LUMO_COMMAND_PLACE = 2,
    LUMO_COMMAND_REMOVE = 3,
    LUMO_COMMAND_SET_TAB_INDEX = 4,
    LUMO_COMMAND_LABEL = 5,
    LUMO_COMMAND_START_SOUND = 6,
    LUMO_COMMAND_TYPE_MAX = 12
};

// Head of every command (an end-of-frame command is the head alone). Commands live in the arena.
typedef struct FrameCommand {
    struct FrameCommand *next;
    uint8_t type;
} FrameCommand;

// LumoBlendMode: the SWF BlendMode byte mapped so that add, subtract and difference read 7, 8, 9.
enum {
    LUMO_BLEND_NORMAL = 1,
    LUMO_BLEND_LAYER = 2,
    LUMO_BLEND_MULTIPLY = 3,
    LUMO_BLEND_SCREEN = 4,
    LUMO_BLEND_LIGHTEN = 5,
    LUMO_BLEND_DARKEN = 6,
    LUMO_BLEND_ADD = 7,
    LUMO_BLEND_SUBTRACT = 8,
    LUMO_BLEND_DIFFERENCE = 9,
    LUMO_BLEND_INVERT = 10,
    LUMO_BLEND_ALPHA = 11,
    LUMO_BLEND_ERASE = 12,
    LUMO_BLEND_OVERLAY = 13,
    LUMO_BLEND_HARDLIGHT = 14,
    LUMO_BLEND_UNSET = 15,    // the command does not state a blend mode
    LUMO_BLEND_UNKNOWN = 255  // lumo_map_blend_mode of a value the format does not define
};

// PlaceCommand flags.
enum {
    LUMO_PLACE_HAS_MATRIX = 1,
    LUMO_PLACE_HAS_CXFORM = 2,
    LUMO_PLACE_MOVE = 4,          // modifies (or replaces) the object at the depth
    LUMO_PLACE_HAS_IMAGE = 8,
    LUMO_PLACE_CACHE_AS_BITMAP = 16,
    LUMO_PLACE_HAS_CLASS_NAME = 32,
    LUMO_PLACE_HAS_NAME = 64,
    LUMO_PLACE_HAS_CLIP_DEPTH = 128
};

// filter_count of a command that carries no filter list (every count 0 to 255 is a real list; a list of
// 0 entries clears an object's filters).
enum { LUMO_PLACE_FILTERS_UNSET = 0xFFFF };

enum { LUMO_END_FRAME_UNSET = 0x7fffffff };

struct FilterRecord;

// A placement (type 2). A command that neither names a definition nor a class modifies the object at its
// depth. Commands that name a definition or a class, carry a filter list or come from PlaceObject are
// allocated whole; the others end after the last field in use, so read the tail fields through the
// accessors below.
typedef struct PlaceCommand {
    struct FrameCommand *next;
    uint8_t type;                  // LUMO_COMMAND_PLACE
    uint8_t flags;                 // LUMO_PLACE_*
    uint16_t filter_count;         // entries of filters, or LUMO_PLACE_FILTERS_UNSET
    int32_t end_frame;             // LUMO_END_FRAME_UNSET as decoded; set by the timeline preparation
    float matrix[6];               // a, c, b, d, tx, ty
    uint16_t depth;
    uint8_t blend_mode;            // LumoBlendMode, LUMO_BLEND_UNSET when not given
    uint8_t reserved;
    CharacterDef *definition;      // the definition placed, or null
    uint16_t ratio;                // 0 when not given
    uint16_t clip_depth;
    // ---- short commands end here (LUMO_PLACE_SIZE_HEAD)
    const lumo_char16 *name;       // instance name
    // ---- LUMO_PLACE_SIZE_NAME
    Cxform *cxform;
    // ---- LUMO_PLACE_SIZE_CXFORM
    const lumo_char16 *class_name;
    struct FilterRecord *filters;  // filter_count records (null for 0)
} PlaceCommand;
static_assert(offsetof(PlaceCommand, type) == offsetof(FrameCommand, type), "command head");
static_assert(offsetof(PlaceCommand, flags) == 9 && offsetof(PlaceCommand, filter_count) == 10 &&
                  offsetof(PlaceCommand, end_frame) == 12 && offsetof(PlaceCommand, matrix) == 16 &&
                  offsetof(PlaceCommand, depth) == 40 && offsetof(PlaceCommand, definition) == 48 &&
                  offsetof(PlaceCommand, clip_depth) == 58 && offsetof(PlaceCommand, name) == 64,
              "PlaceCommand layout");
static_assert(sizeof(PlaceCommand) == 96, "PlaceCommand layout");

enum {
    LUMO_PLACE_SIZE_HEAD = offsetof(PlaceCommand, clip_depth) + sizeof(uint16_t),
    LUMO_PLACE_SIZE_NAME = offsetof(PlaceCommand, name) + sizeof(void *),
    LUMO_PLACE_SIZE_CXFORM = offsetof(PlaceCommand, cxform) + sizeof(void *),
    LUMO_PLACE_SIZE_WHOLE = sizeof(PlaceCommand)
};

static inline const lumo_char16 *lumo_place_name(const PlaceCommand *c) {
    return (c->flags & LUMO_PLACE_HAS_NAME) ? c->name : nullptr;
}
static inline const Cxform *lumo_place_cxform(const PlaceCommand *c) {
    return (c->flags & LUMO_PLACE_HAS_CXFORM) ? c->cxform : nullptr;
}
static inline const lumo_char16 *lumo_place_class_name(const PlaceCommand *c) {
    return (c->flags & LUMO_PLACE_HAS_CLASS_NAME) ? c->class_name : nullptr;
}
static inline int32_t lumo_place_has_filter_list(const PlaceCommand *c) {
    return c->filter_count != LUMO_PLACE_FILTERS_UNSET;
}
// A creating command names a definition or a class; the others modify the object at the depth.
static inline int32_t lumo_place_creates(const PlaceCommand *c) {
    return c->definition != nullptr || (c->flags & LUMO_PLACE_HAS_CLASS_NAME) != 0;
}

// The bytes of a place command in use: whole when it names a definition or a class or carries a filter
// list; otherwise up to the last tail field its flags give.
static inline size_t lumo_place_command_size(const PlaceCommand *c) {
    if (lumo_place_creates(c) || lumo_place_has_filter_list(c)) return LUMO_PLACE_SIZE_WHOLE;
    if (c->flags & LUMO_PLACE_HAS_CXFORM) return LUMO_PLACE_SIZE_CXFORM;
    if (c->flags & LUMO_PLACE_HAS_NAME) return LUMO_PLACE_SIZE_NAME;
    return LUMO_PLACE_SIZE_HEAD;
}

// A removal (type 3). RemoveObject's definition is the dictionary entry of its id, or null.
typedef struct RemoveCommand {
    struct FrameCommand *next;
    uint8_t type;
    uint8_t reserved;
    uint16_t depth;
    CharacterDef *definition;
} RemoveCommand;

// SetTabIndex (type 4).
typedef struct TabIndexCommand {
    struct FrameCommand *next;
    uint8_t type;
    uint8_t reserved;
    uint16_t depth;
    uint16_t tab_index;
    uint32_t frame;  // LUMO_END_FRAME_UNSET as decoded; the end frame of the placement at the depth
} TabIndexCommand;

// FrameLabel (type 5).
typedef struct LabelCommand {
    struct FrameCommand *next;
    uint8_t type;
    uint8_t named_anchor;
    const lumo_char16 *label;
} LabelCommand;

// One sound envelope point: position in 44.1 kHz samples, levels 0 to 32768.
typedef struct LumoSoundEnvelopePoint {
    uint32_t position;
    uint16_t left;
    uint16_t right;
} LumoSoundEnvelopePoint;
static_assert(sizeof(LumoSoundEnvelopePoint) == 8, "envelope point layout");

enum { LUMO_SOUND_NO_OUT_POINT = 0x7fffffff };

// The latest start time, in milliseconds, that play parameters carry: at the highest source rate a voice
// takes (four times 44.1 kHz) the frame it starts at still fits 32 bits.
enum { LUMO_SOUND_START_TIME_LIMIT_MS = 20000000 };

// Play parameters handed to the mixer (timeline sounds and Sound.play).
typedef struct LumoSoundInfo {
    uint32_t in_point;        // 44.1 kHz samples, 0 = start
    uint32_t out_point;       // LUMO_SOUND_NO_OUT_POINT when none (0 also means none)
    float start_time;         // milliseconds; 0 for timeline sounds
    uint32_t loop_count;      // plays; 0 = endless
    uint32_t envelope_count;
    LumoSoundEnvelopePoint *envelope;  // null without points
} LumoSoundInfo;

// StartSound and StartSound2 (type 6).
typedef struct SoundCommand {
    struct FrameCommand *next;
    uint8_t type;
    uint8_t sync_stop;
    uint8_t sync_no_multiple;
    uint8_t reserved;
    uint16_t sound_id;              // 0 for StartSound2
    const lumo_char16 *class_name;  // StartSound2 only
    LumoSoundInfo info;
} SoundCommand;

// ---- filters ----

// SWF filter ids, which are the record kinds.
enum {
    LUMO_FILTER_DROP_SHADOW = 0,
    LUMO_FILTER_BLUR = 1,
    LUMO_FILTER_GLOW = 2,
    LUMO_FILTER_BEVEL = 3,
    LUMO_FILTER_GRADIENT_GLOW = 4,
    LUMO_FILTER_CONVOLUTION = 5,
    LUMO_FILTER_COLOR_MATRIX = 6,
    LUMO_FILTER_GRADIENT_BEVEL = 7
};

// Flag bits of drop shadow, glow and gradient glow records; convolution flags.
enum { LUMO_FILTER_INNER = 1, LUMO_FILTER_KNOCKOUT = 2, LUMO_FILTER_HIDE_OBJECT = 4, LUMO_FILTER_ON_TOP = 4 };
enum { LUMO_CONVOLUTION_CLAMP = 1, LUMO_CONVOLUTION_PRESERVE_ALPHA = 2 };

// The kinds of one 56-byte record; byte 0 is the kind and byte 1 the quality (passes) unless noted.
// Angles are radians; colours R, G, B, A.
typedef struct FilterDropShadow {
    uint8_t id, passes, flags, reserved;
    uint8_t color[4];
    float blur_x, blur_y, angle, distance, strength;
} FilterDropShadow;

typedef struct FilterBlur {
    uint8_t id, passes, reserved[2];
    float blur_x, blur_y;
} FilterBlur;

typedef struct FilterGlow {
    uint8_t id, passes, flags, color_count;  // color_count 0
    uint8_t color[4];
    float blur_x, blur_y, strength;
    float unused[3];
    uint8_t *colors;  // null
    uint8_t *ratios;  // null
} FilterGlow;

// Bevel (kind 3) and gradient bevel (kind 7).
typedef struct FilterBevel {
    uint8_t id, passes, inner, knockout;
    uint8_t on_top, color_count, reserved[2];  // color_count: gradient bevel only
    uint8_t shadow_color[4];                  // bevel only
    uint8_t highlight_color[4];               // bevel only
    float blur_x, blur_y, angle, distance, strength;
    float unused;
    uint8_t *colors;  // gradient bevel: color_count RGBA entries
    uint8_t *ratios;  // gradient bevel: color_count bytes
} FilterBevel;

typedef struct FilterGradientGlow {
    uint8_t id, passes, flags, color_count;  // flags: inner, knockout, on top
    uint8_t reserved[4];
    float blur_x, blur_y, strength, angle, distance;
    float unused;
    uint8_t *colors;
    uint8_t *ratios;
} FilterGradientGlow;

typedef struct FilterConvolution {
    uint8_t id, matrix_x, matrix_y, flags;  // matrix_x in the passes byte
    float divisor, bias;
    uint8_t default_color[4];
    float *matrix;  // matrix_x * matrix_y values, row by row (the movie's)
} FilterConvolution;

typedef struct FilterColorMatrix {
    uint8_t id, reserved[3];
    uint32_t unused;
    float *matrix;  // 20 values: the 4x4 multipliers by rows (R, G, B, A), then the four offsets (1 = full)
} FilterColorMatrix;

typedef struct FilterHead {
    uint8_t id;
    uint8_t passes;
} FilterHead;

typedef struct FilterRecord {
    union {
        FilterHead head;
        FilterDropShadow drop_shadow;
        FilterBlur blur;
        FilterGlow glow;
        FilterBevel bevel;
        FilterBevel gradient_bevel;
        FilterGradientGlow gradient_glow;
        FilterConvolution convolution;
        FilterColorMatrix color_matrix;
        uint32_t words[14];
    };
} FilterRecord;
static_assert(sizeof(FilterRecord) == 56, "FilterRecord is 56 bytes");
static_assert(offsetof(FilterDropShadow, color) == 4 && offsetof(FilterDropShadow, strength) == 24,
              "drop shadow layout");
static_assert(offsetof(FilterGlow, strength) == 16 && offsetof(FilterGlow, colors) == 32, "glow layout");
static_assert(offsetof(FilterBevel, shadow_color) == 8 && offsetof(FilterBevel, blur_x) == 16 &&
                  offsetof(FilterBevel, strength) == 32 && offsetof(FilterBevel, colors) == 40 &&
                  offsetof(FilterBevel, ratios) == 48,
              "bevel layout");
static_assert(offsetof(FilterGradientGlow, blur_x) == 8 && offsetof(FilterGradientGlow, distance) == 24 &&
                  offsetof(FilterGradientGlow, colors) == 32,
              "gradient glow layout");
static_assert(offsetof(FilterConvolution, default_color) == 12 && offsetof(FilterConvolution, matrix) == 16,
              "convolution layout");
static_assert(offsetof(FilterColorMatrix, matrix) == 8, "colour matrix layout");

// ---- sprites ----

// DefineSprite (LUMO_KIND_MOVIE_CLIP).
typedef struct MovieClipDef {
    CharacterDef head;
    ScalingGrid *scaling_grid;  // DefineScalingGrid, or null
    uint16_t frame_count;       // the tag's FrameCount
    uint16_t reserved;
    uint32_t depth_count;       // one more than the deepest depth any command names
    void *timeline_reserved;    // cleared by the decoder
    FrameCommandList commands;
} MovieClipDef;
static_assert(offsetof(MovieClipDef, scaling_grid) == sizeof(CharacterDef), "scaling grid follows the head");

// ---- operations the tag loop and the other decoders share ----

// Appends a command to a list; a type outside 1..LUMO_COMMAND_TYPE_MAX is refused with a 406 report.
// Returns 1 when appended.
int32_t lumo_append_frame_command(struct SwfDecodeContext *ctx, FrameCommandList *list, FrameCommand *command);

// A placement that named a character defined later in the body gets its definition.
void lumo_resolve_forward_placement(struct SwfDecodeContext *ctx, PlaceCommand *command, uint32_t id);

// Reads count FILTER records into records (cleared by the caller); 1, or 0 after a reported error
// (records read so far stay filled).
int32_t lumo_swf_read_filters(struct SwfDecodeContext *ctx, FilterRecord *records, uint32_t count);

// The LumoBlendMode of an SWF BlendMode byte, LUMO_BLEND_UNKNOWN for values the format does not define.
uint32_t lumo_map_blend_mode(uint32_t swf_value);

// Skips ACTIONRECORDs up to the end action, within the current tag; out_length receives the bytes read.
void lumo_swf_skip_actions(struct SwfDecodeContext *ctx, uint32_t *out_length);
// Skips CLIPACTIONS records (after the reserved field and the all-event flags) up to the end flags.
void lumo_swf_skip_clip_actions(struct SwfDecodeContext *ctx);

#endif
