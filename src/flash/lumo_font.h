// Text and fonts: the font record shared by movie fonts and installed fonts, the process-wide installed,
// indirect and fallback fonts, the glyph cache, and the text-field operations that the movie player and
// input handling call. The text model and line layout are in swf_text.h.
#ifndef LUMO_FONT_H
#define LUMO_FONT_H

#include "lumo_base.h"

struct FontDef;
struct TextFieldState;
struct DisplayNode;
struct ShapeInfo;

// FontKind
enum { LUMO_FONT_KIND_MOVIE = 1, LUMO_FONT_KIND_INSTALLED = 2 };

enum {
    LUMO_INSTALLED_FONTS_DEFAULT = 8,
    LUMO_INDIRECT_FONTS_DEFAULT = 16,
    LUMO_FONT_TABLE_COUNT_MAX = 4096,  // the most installed fonts or indirect names a host may ask for
    LUMO_TRUETYPE_STATE_SIZE = 256,
    LUMO_FONTCACHE_SHELVES = 64,
    LUMO_FONTCACHE_PAD = 2,           // empty border around every glyph in the cache texture
};

// The ten provider slots of a font. Slots 1 to 7 take the provider user first, 8 to 10 the bitmap user.
// Slot 5 stays null. The slot types are the host's callback types.
typedef struct FontProviderCallbacks {
    LumoFontMetricsFunction get_font_metrics;
    LumoCodepointToGlyphFunction codepoint_to_glyph;
    LumoGlyphIsEmptyFunction glyph_is_empty;
    LumoGlyphMetricsFunction get_glyph_metrics;
    void *unused5;
    LumoGetGlyphShapeFunction get_glyph_shape;
    LumoFreeGlyphShapeFunction free_glyph_shape;
    LumoHasGlyphBitmapFunction has_glyph_bitmap;
    LumoGetGlyphBitmapFunction get_glyph_bitmap;
    LumoFreeGlyphBitmapFunction free_glyph_bitmap;
} FontProviderCallbacks;

// Room for the TrueType parser's state (lumo_truetype.cpp checks that it fits).
typedef struct LumoTrueTypeState {
    alignas(16) unsigned char bytes[LUMO_TRUETYPE_STATE_SIZE];
} LumoTrueTypeState;

// One font as text layout, the glyph cache and glyph drawing see it. Metrics are per unit size, y down.
typedef struct FontRecord {
    void *provider_user;
    void *bitmap_user;
    lumo_char16 *name;                          // null in a free installed record
    int32_t kind;                               // LUMO_FONT_KIND_*
    Lumo *memory_owner;                         // the player, or LUMO_GLOBAL for installed fonts
    uint8_t bold;
    uint8_t italic;
    uint8_t needs_instance;
    float ascent;
    float descent;
    int32_t glyph_count;
    int32_t fallback_glyph;
    struct GlyphCacheEntry **glyph_cache_heads; // per glyph
    struct ShapeInfo **glyph_mesh_cache;        // per glyph; shared by the record and its instances
    struct FontRecord *source_font;             // in an instance: the shared record
    struct FontRecord *next_instance;           // in an instance: the player's chain
    LumoTrueTypeState truetype;
    float truetype_scale;
    FontProviderCallbacks provider;
} FontRecord;

// ---- installed, indirect and fallback fonts (process-wide, unlocked) ----

// A font name as the exports take it: exactly one of the two pointers is set; length -1: terminated.
typedef struct LumoFontName {
    const lumo_char16 *utf16;
    const char *utf8;
    int32_t length;
} LumoFontName;

extern FontRecord *lumo_installed_fonts;       // the table, capacity lumo_installed_font_capacity
extern int32_t lumo_installed_font_capacity;   // 0 when the table could not be made
extern int32_t lumo_installed_font_max;        // the configured maximum (default 8)
extern FontRecord *lumo_fallback_font;         // null until set
extern uint32_t lumo_text_language;            // LumoSetLanguage; 1 and 2 switch the East Asian rules on

// Makes the installed-font table at the configured maximum (static storage up to 8 records).
void lumo_font_alloc_installed_table(void);
// Frees every installed font and the table; clears the fallback font when it pointed into it.
void lumo_font_free_installed_table(void);
// Drops every indirect mapping and the table, which lives on the global heap (the capacity stays).
void lumo_font_free_indirect_table(void);
// Releases one installed record: its glyph meshes, name and caches; the record becomes free.
void lumo_font_free_installed(FontRecord *font);
// The first installed record of that name and exactly that style (bit 0 bold, bit 1 italic), or -1.
int32_t lumo_font_find_installed(const LumoFontName *name, uint32_t style);
// An owned, terminated UTF-16 copy on the global heap, or null (reported as 1001).
lumo_char16 *lumo_font_copy_name(const LumoFontName *name);
int32_t lumo_font_name_matches(const LumoFontName *name, const lumo_char16 *stored);
// Applies the first matching indirect mapping once: the name, its length and the style may change.
void lumo_font_resolve_indirect(const lumo_char16 **name, int32_t *length, uint32_t *style);
// The TrueType data of an installed font, checked against size bytes (SIZE_MAX: what its tables claim).
void lumo_font_install_truetype(const void *data, size_t size, int32_t index, const LumoFontName *name,
                                uint32_t style);

// Players whose font index points into the installed table: while any exists, removing, replacing and
// resizing installed fonts is refused. The movie player counts a player when it builds its index and
// lets it go when the player is destroyed.
void lumo_font_count_index(Lumo *player);
void lumo_font_release_index(Lumo *player);

// ---- font records and dispatch ----

void lumo_font_init_swf_provider(struct FontDef *definition, Lumo *player);
void lumo_font_update_metrics(FontRecord *font);
LumoFontMetrics *lumo_font_get_metrics(FontRecord *font, LumoFontMetrics *out);
// Glyph indices at or past the font's count name glyphs of the fallback font. An index that names no
// glyph gives zero metrics, counts as empty and has no outline.
LumoGlyphMetrics *lumo_font_glyph_metrics(FontRecord *font, int32_t glyph, LumoGlyphMetrics *out);
int32_t lumo_font_glyph_is_empty(FontRecord *font, int32_t glyph);
void lumo_font_get_glyph_shape(FontRecord *font, int32_t glyph, LumoGlyphShape *out);
void lumo_font_free_glyph_shape(FontRecord *font, int32_t glyph, LumoGlyphShape *shape);
// The extended glyph of a UTF-16 code unit, negative when neither the font nor the fallback font has one.
int32_t lumo_font_codepoint_to_glyph(FontRecord *font, uint32_t code);
// The font whose metrics size the lines of a font's text: the font itself, or, for a font without glyphs
// of its own (the empty placeholder a movie embeds for a device font), the fallback font that draws all
// of its characters.
FontRecord *lumo_font_line_face(FontRecord *font);
// The height of a line of a font at a size: the ascent and descent of its line face.
float lumo_font_line_height(FontRecord *font, float size);
// The glyph of a code in a movie font's code table, -1 when absent (no fallback, no substitution).
int32_t lumo_font_find_glyph_index(const struct FontDef *definition, uint32_t code);
// The record to use in a player: the font itself, or the player's instance of a shared font.
FontRecord *lumo_font_instance_for_player(Lumo *player, FontRecord *font);
FontRecord *lumo_fallback_font_instance(Lumo *player);
// An installed font's per-glyph shape record in its shared glyph mesh cache, made on first use; null
// without a mesh cache, for a glyph out of range, or out of memory. Players on several threads share the
// records: call it with the map lock held (lumo_vbuf_lock).
struct ShapeInfo *lumo_font_glyph_shape_info(FontRecord *font, int32_t glyph);
// The installed fonts' glyph buffers that the host refused are asked for again at their next draw
// (LumoPlayerFlushAll); the buffers that exist stay, shared by every player.
void lumo_font_forget_glyph_buffer_refusals(void);

// ---- glyph cache ----

// One glyph bitmap of the cache texture ("lumo/gr/text/fontcache/bitmap").
typedef struct GlyphCacheEntry {
    struct GlyphCacheEntry **back_link;   // the slot that points at this entry
    struct GlyphCacheEntry *next;         // next entry of the same font instance and glyph
    struct GlyphCacheEntry *shelf_next;
    struct GlyphCacheEntry *shelf_previous;
    float s0, t0, s1, t1;                 // texture coordinates of the quad
    float x_size, y_size;                 // the pixel size the bitmap was made for
    float x0, y0, x1, y1;                 // the quad's corners relative to the pen, per unit of size
    uint32_t frame;                       // frame number of the last use
    int16_t slot_width, slot_height;      // the bitmap's size in the texture
    float design_size;                    // host bitmaps: the design size; 0 for rasterised glyphs
    float smallest_size, largest_size;    // host bitmaps: the sizes it may be used at
    uint16_t point_sampling;              // host bitmaps: the host's flag; 0 otherwise
    int16_t slot_x, slot_y;               // the bitmap's place in the texture (a reused entry keeps it)
} GlyphCacheEntry;

// One shelf of the cache texture: the sentinel of the ring of its entries, then its place.
typedef struct FontCacheShelf {
    GlyphCacheEntry ring;                 // only the two shelf links are used
    int16_t y;
    int16_t height;
    int16_t used_width;
} FontCacheShelf;

// The glyph cache's group of the player record.
typedef struct LumoGlyphCacheState {
    PixaTextureHandle texture;            // null until made
    int32_t width, height;                // of the texture
    FontCacheShelf shelves[LUMO_FONTCACHE_SHELVES];
    int32_t shelf_count;
    float lower_tolerance;                // an entry made at size s serves from s / upper to s / lower
    float upper_tolerance;
    uint8_t supersampling;
    uint8_t reserved[3];
    float flatness;                       // of the rasteriser, pixels
} LumoGlyphCacheState;

// The size tolerance of cache entries: an entry made at a size serves from lower to upper times it.
void lumo_fontcache_tolerance(const Lumo *player, float *lower, float *upper);
// The entry of a font instance's glyph that serves a drawn size, or null.
GlyphCacheEntry *lumo_fontcache_match(Lumo *player, FontRecord *font, int32_t glyph, float width, float height);
void lumo_fontcache_flush(Lumo *player);
// Flushes the cache and sets the size tolerance (1/1.1 to 1.1) and the supersampling flag. The second
// argument is the bitmap-font-caching switch, which leaves the tolerance as it is.
void lumo_fontcache_reset(Lumo *player, int32_t bitmap_font_caching);
// A new entry, null when there is nothing to cache, or LUMO_FONTCACHE_FULL.
GlyphCacheEntry *lumo_fontcache_add_glyph(Lumo *player, FontRecord *font, int32_t glyph, float x_size, float y_size);
#define LUMO_FONTCACHE_FULL ((GlyphCacheEntry *)1)

// ---- text fields ----

void lumo_textfield_set_html_text(Lumo *player, struct TextFieldState *state, const lumo_char16 *text,
                                  int32_t length);
// Plain text in the field's default format; with append non-zero the text is added at the end.
void lumo_textfield_set_text(Lumo *player, struct TextFieldState *state, const lumo_char16 *text,
                             int32_t length, int32_t append);
void lumo_textfield_free_runs(Lumo *player, struct TextFieldState *state);
void lumo_ime_reset_composition(Lumo *player);
void lumo_textfield_select_all(struct DisplayNode *node);
void lumo_textfield_mouse_down(Lumo *player, struct DisplayNode *node, float x, float y);
// The second press of a double click: selects the word at the point.
void lumo_textfield_select_word(Lumo *player, struct DisplayNode *node, float x, float y);
void lumo_textfield_mouse_drag(Lumo *player, struct DisplayNode *node, float x, float y);
// Non-zero when the focused field's text changed.
int32_t lumo_textfield_key_down(Lumo *player, int32_t key_code);
int32_t lumo_textfield_char_input(Lumo *player, int32_t character);
void lumo_textfield_paste(Lumo *player, const lumo_char16 *text, int32_t length);
void lumo_textfield_delete_selection(Lumo *player);
// Units written, or the count needed when buffer is null.
int32_t lumo_textfield_copy_selection_utf16(Lumo *player, lumo_char16 *buffer, int32_t capacity);
int32_t lumo_textfield_copy_selection_utf8(Lumo *player, char *buffer, int32_t capacity);

// ---- text drawing (the scene walk calls these) ----

struct SimpleTextDef;
struct Cxform;
struct FilterRecord;
struct GlyphNote;

// A text field's rectangle x0, y0, x1, y1 in its own coordinates.
void lumo_textfield_bounds(const struct TextFieldState *field, float *out);
// The background and border of a text field, then its text (under the drawing matrix).
void lumo_draw_textfield_border(Lumo *player, struct DisplayNode *node, const struct Cxform *cxform);
void lumo_draw_textfield(Lumo *player, struct DisplayNode *node, const struct Cxform *cxform);
// The offset copies of a text field's text effects (drop shadows and bevels drawn as copies).
void lumo_draw_textfield_with_effects(Lumo *player, struct DisplayNode *node, const struct Cxform *cxform,
                                      const struct FilterRecord *filters, uint32_t count);
// Static text under the drawing matrix, with its effects (null: none).
void lumo_draw_static_text(Lumo *player, struct DisplayNode *node, struct SimpleTextDef *text,
                           const struct Cxform *cxform, const struct FilterRecord *effects, uint32_t effect_count);

// The glyphs of a static text or a text field, described to an attached Viewscope tool.
void lumo_viewscope_send_static_text(Lumo *player, uint64_t identifier, struct SimpleTextDef *text);
void lumo_viewscope_send_textfield(Lumo *player, uint64_t identifier, const struct TextFieldState *field);

// ---- glyph notes of the bounds pass ----

// Every glyph of a static text or a text field under a matrix goes to lumo_fontcache_note_glyph.
void lumo_fontcache_scan_static_text(Lumo *player, const struct SimpleTextDef *text, const float *matrix,
                                     struct GlyphNote *list, int32_t *count, int32_t capacity);
void lumo_fontcache_scan_textfield(Lumo *player, const struct TextFieldState *field, const float *matrix,
                                   struct GlyphNote *list, int32_t *count, int32_t capacity);
// Notes a cacheable glyph while the list has room, and stamps its cache entry for this frame.
void lumo_fontcache_note_glyph(Lumo *player, struct FontRecord *font, float size, int32_t glyph,
                               struct GlyphNote *list, int32_t *count, int32_t capacity, float scale_x,
                               float scale_y);

// ---- glyph drawing (swf_draw_shape.cpp) ----

// One glyph at a size in pixels with its pen at (x, y) under the drawing matrix: from the glyph cache
// into the open rectangle batch when the cache holds it, else as a vector mesh of its outline.
void lumo_draw_glyph(Lumo *player, struct FontRecord *font, float size, int32_t glyph, float x, float y,
                     const uint8_t *color, const struct Cxform *cxform);
// The vector path of one glyph; 1 drawn, 0 not.
int32_t lumo_draw_char(Lumo *player, struct FontRecord *font, int32_t glyph, float size, float x, float y,
                       const uint8_t *color, const struct Cxform *cxform);
// Whether a glyph at a size and scale is drawn from the glyph cache.
int32_t lumo_glyph_cacheable(Lumo *player, struct FontRecord *font, int32_t glyph, float size, float scale_x,
                             float scale_y);
// The render state of cached glyphs: the glyph-cache texture in the text's colour.
void lumo_set_text_render_state(Lumo *player, PixaRenderState *state, const uint8_t *color, const struct Cxform *cxform);
// The cache entry that serves a glyph at a drawn size, or null.
struct GlyphCacheEntry *lumo_fontcache_find_entry(Lumo *player, struct FontRecord *font, int32_t glyph, float width,
                                                  float height);
struct ViewscopeDrawBatch;
// A glyph of an object for record 136: its cache entry, or its vector mesh's statistics.
void lumo_viewscope_collect_glyph(Lumo *player, struct FontRecord *font, float size, int32_t glyph,
                                  struct ViewscopeDrawBatch *batch);

// ---- the glyph cache's side of the update pass ----

// Makes the cache texture when there is none; its handle (null when the host made none).
PixaTextureHandle lumo_fontcache_create_texture(Lumo *player);
// The cache texture's handle slot.
PixaTextureHandle *lumo_fontcache_texture_slot(Lumo *player);
// 0 when the glyph is cached (found or added), 1 when there is nothing to cache, 2 when the cache is full.
int32_t lumo_fontcache_lookup(Lumo *player, const struct GlyphNote *note);
// 1 when the cache holds an entry stamped with an older frame.
int32_t lumo_fontcache_is_dirty(Lumo *player);

#endif
