// Font, static text, text field, button and sound definitions: the records the display list, the text
// engine, the renderer and the mixer read of a movie's DefineFont, DefineText, DefineEditText,
// DefineButton and DefineSound tags (binary data is in swf_defs.h).
#ifndef SWF_FONT_H
#define SWF_FONT_H

#include "lumo_base.h"
#include "lumo_font.h"
#include "swf_defs.h"
#include "swf_stream.h"
#include "swf_timeline.h"

struct ShapeInfo;
struct SwfDecodeContext;

// ---- fonts ----

// FontDef style bits.
enum { LUMO_FONT_SHIFT_JIS = 1, LUMO_FONT_SMALL_TEXT = 2, LUMO_FONT_ANSI = 4 };

typedef struct FontKerning {
    uint16_t first;   // character codes as read
    uint16_t second;
    int16_t adjustment;
} FontKerning;

// A font character (kind LUMO_KIND_FONT, "lumo/dict/font/header"). Glyph outlines, advances and bounds are
// fractions of the em square; ascent, descent and leading are as read (em units of 1024, or 20480 for
// DefineFont3).
typedef struct FontDef {
    CharacterDef head;
    uint16_t glyph_count;
    uint8_t version;           // 1 DefineFont, 2 DefineFont2, 3 DefineFont3
    uint8_t has_layout;
    int16_t ascent;            // 0 without layout
    int16_t descent;
    int16_t leading;
    uint8_t language;          // DefineFont2/3 and DefineFontInfo2, else 0
    uint8_t style;             // LUMO_FONT_SHIFT_JIS, LUMO_FONT_SMALL_TEXT, LUMO_FONT_ANSI
    struct ShapeInfo *glyphs;  // one outline per glyph (a glyph without outline has no paths)
    uint16_t *codes;           // one character code per glyph (DefineFont: null until a DefineFontInfo)
    float *advances;           // one per glyph, null without layout
    uint32_t kerning_count;
    float bounds[4];           // union of the glyph outlines' bounds; 0, 0, 0, 0 without glyphs
    FontKerning *kerning;
    FontRecord record;         // how the text engine uses the font
} FontDef;

// ---- static text ----

typedef struct TextGlyph {
    uint16_t index;   // glyph of the record's font (below its glyph count)
    int16_t advance;  // twips
} TextGlyph;

// One run of glyphs of one font, height, colour and start. The glyphs follow the record.
typedef struct TextRecord {
    uint16_t height;           // twips
    int16_t x;                 // twips, of the first glyph
    int16_t y;
    uint8_t glyph_count;
    struct FontDef *font;      // null when the font id named no font
    uint8_t color[4];          // R, G, B, A
    struct TextRecord *next;
} TextRecord;
static inline TextGlyph *lumo_text_record_glyphs(TextRecord *record) { return (TextGlyph *)(record + 1); }

// A static text character (kind LUMO_KIND_SIMPLE_TEXT, "lumo/dict/text/static").
typedef struct SimpleTextDef {
    CharacterDef head;
    float bounds[4];       // pixels
    float matrix[6];       // a, c, b, d, tx, ty
    TextRecord *records;
} SimpleTextDef;

// ---- text fields ----

enum {
    LUMO_EDIT_WORD_WRAP = 1,
    LUMO_EDIT_MULTILINE = 2,
    LUMO_EDIT_PASSWORD = 4,
    LUMO_EDIT_READ_ONLY = 8,
    LUMO_EDIT_AUTO_SIZE = 16,
    LUMO_EDIT_NO_SELECT = 32,
    LUMO_EDIT_BORDER = 64,
    LUMO_EDIT_WAS_STATIC = 128,
    LUMO_EDIT_HTML = 256,
    LUMO_EDIT_USE_OUTLINES = 512
};

// A text-field character (kind LUMO_KIND_EDIT_TEXT, "lumo/dict/text/edit").
typedef struct EditTextDef {
    CharacterDef head;
    float bounds[4];                  // pixels
    uint16_t flags;                   // LUMO_EDIT_*
    uint16_t font_id;                 // 0 without a font (never names a definition of another kind)
    const lumo_char16 *font_class;    // or null
    uint8_t color[4];                 // R, G, B, A; white opaque when not given
    uint16_t font_height;             // twips
    uint16_t max_length;              // 0 when not given
    uint16_t left_margin;
    uint16_t right_margin;
    uint16_t indent;
    int16_t leading;                  // as read
    int8_t alignment;                 // 0 left, 1 right, 2 center, 3 justify
    const lumo_char16 *initial_text;  // the shared empty text when not given (null only in the empty one)
} EditTextDef;

// The definitions of text fields and buttons that scripts create without one: all zero but the kind.
extern EditTextDef lumo_empty_edit_text_def;
extern struct SimpleButtonDef lumo_empty_button_def;

// ---- buttons ----

// ButtonRecord state mask.
enum { LUMO_BUTTON_HIT_TEST = 1, LUMO_BUTTON_UP = 2, LUMO_BUTTON_OVER = 4, LUMO_BUTTON_DOWN = 8 };

typedef struct ButtonRecord {
    uint8_t states;                 // LUMO_BUTTON_*
    uint8_t blend_mode;             // LumoBlendMode: LUMO_BLEND_UNSET when not given, LUMO_BLEND_UNKNOWN
    uint8_t filter_count;           // 0 when none
    uint16_t character_id;
    uint16_t depth;
    Cxform cxform;                  // DefineButton: identity with the flags 0
    float matrix[6];
    FilterRecord *filters;          // null without filters
} ButtonRecord;

// A button character (kind LUMO_KIND_SIMPLE_BUTTON, "lumo/dict/button").
typedef struct SimpleButtonDef {
    CharacterDef head;
    Cxform cxform;                  // set by DefineButtonCxform; identity with the flags 0 otherwise
    uint16_t record_count;
    uint8_t track_as_menu;
    uint8_t has_cxform;             // 1 after DefineButtonCxform
    ButtonRecord *records;          // sorted by depth ("lumo/dict/button/array")
    uint32_t depth_count;           // deepest depth shown in up, over or down, plus 1
} SimpleButtonDef;

// ---- sounds ----

enum { LUMO_SOUND_PCM = 0, LUMO_SOUND_ADPCM = 1, LUMO_SOUND_MP3 = 2, LUMO_SOUND_PCM_LE = 3 };

// The most zero padding a PCM sound's sample count may ask beyond the bytes its tag holds.
enum { LUMO_SOUND_PAD_LIMIT = 1 << 20 };

// An event sound (kind LUMO_KIND_SOUND, "lumo/dict/sound/header"). Uncompressed sounds hold at least
// sample_count frames of data (zero padded); 16-bit samples of format 0 are stored little-endian.
typedef struct SoundDef {
    CharacterDef head;
    uint32_t tag_length;      // the tag's body length (Sound.bytesTotal)
    uint32_t sample_count;    // frames
    uint8_t *data;            // null when the tag holds no data and none is needed
    uint32_t data_length;     // bytes of data the tag holds
    uint16_t sample_rate;     // 5500, 11025, 22050 or 44100
    uint8_t format;           // LUMO_SOUND_*; other values stored unchanged
    uint8_t bits;             // 8 or 16
    uint8_t channels;         // 1 or 2
} SoundDef;

// ---- readers shared with the tag handlers ----

// Reads the records of a button up to the end flag into the record's arena, sorted by depth; returns the
// record count and writes the depth count.
int32_t lumo_swf_read_button_records(struct SwfDecodeContext *ctx, ButtonRecord **out_records, int32_t version,
                                     uint32_t *out_depth_count);
// A text record that named a font defined later in the body gets it (or the decode fails as for a font
// defined first: a definition of another kind, a glyph index beyond the font's glyphs).
void lumo_resolve_forward_text_font(struct SwfDecodeContext *ctx, TextRecord *record, uint32_t id);
// One record; 0 at the end flag.
int32_t lumo_swf_read_button_record(struct SwfDecodeContext *ctx, ButtonRecord *record, int32_t version);

#endif
