// Text and fonts: the font record shared by movie fonts and installed fonts, the process-wide installed
// and fallback fonts, the glyph cache, and the text-field operations that the movie player and input
// handling call.
#ifndef LUMO_FONT_H
#define LUMO_FONT_H

#include "lumo_base.h"

struct FontDef;
struct TextFieldState;
struct DisplayNode;
struct GlyphCacheEntry;
struct ShapeInfo;
struct LumoFontMetrics;
struct LumoGlyphMetrics;
struct LumoGlyphShape;
struct LumoGlyphBitmap;

// FontKind
enum { LUMO_FONT_KIND_MOVIE = 1, LUMO_FONT_KIND_INSTALLED = 2 };

enum { LUMO_INSTALLED_FONTS_DEFAULT = 8, LUMO_TRUETYPE_STATE_SIZE = 256 };

// The ten provider slots of a font. Slots 1 to 7 take the provider user first, 8 to 10 the bitmap user.
typedef struct FontProviderCallbacks {
    struct LumoFontMetrics *(*get_font_metrics)(void *user, struct LumoFontMetrics *out);
    int32_t (*codepoint_to_glyph)(void *user, uint32_t code);
    int32_t (*glyph_is_empty)(void *user, int32_t glyph);
    struct LumoGlyphMetrics *(*get_glyph_metrics)(void *user, int32_t glyph, struct LumoGlyphMetrics *out);
    void *unused5;
    void (*get_glyph_shape)(void *user, int32_t glyph, struct LumoGlyphShape *out);
    void (*free_glyph_shape)(void *user, int32_t glyph, struct LumoGlyphShape *shape);
    int32_t (*has_glyph_bitmap)(void *user, int32_t glyph, float pixel_size);
    int32_t (*get_glyph_bitmap)(void *user, int32_t glyph, float pixel_size, struct LumoGlyphBitmap *out);
    void (*free_glyph_bitmap)(void *user, int32_t glyph, float pixel_size, struct LumoGlyphBitmap *bitmap);
} FontProviderCallbacks;

// Room for the TrueType parser's font-information record.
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

// ---- installed and fallback fonts (process-wide, unlocked) ----

extern FontRecord *lumo_installed_fonts;       // the table, capacity lumo_installed_font_capacity
extern int32_t lumo_installed_font_capacity;   // 0 when the table could not be made
extern int32_t lumo_installed_font_max;        // the configured maximum (default 8)
extern FontRecord *lumo_fallback_font;         // null until set

// Makes the installed-font table at the configured maximum (static storage up to 8 records).
void lumo_font_alloc_installed_table(void);
// Frees every installed font and the table; clears the fallback font when it pointed into it.
void lumo_font_free_installed_table(void);
// Releases one installed record: its glyph meshes, name and caches; the record becomes free.
void lumo_font_free_installed(FontRecord *font);

// ---- font records ----

void lumo_font_init_swf_provider(struct FontDef *definition, Lumo *player);
void lumo_font_update_metrics(FontRecord *font);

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
} GlyphCacheEntry;

// The size tolerance of cache entries: an entry made at a size serves from lower to upper times it.
void lumo_fontcache_tolerance(const Lumo *player, float *lower, float *upper);

void lumo_fontcache_flush(Lumo *player);
// Flushes the cache and sets its size tolerance (upper 1.1 with bitmap font caching on).
void lumo_fontcache_reset(Lumo *player, int32_t bitmap_font_caching);

// ---- text fields ----

void lumo_textfield_set_html_text(Lumo *player, struct TextFieldState *state, const lumo_char16 *text,
                                  int32_t length);
void lumo_textfield_set_text(Lumo *player, struct TextFieldState *state, const lumo_char16 *text,
                             int32_t length, int32_t flags);
void lumo_textfield_free_runs(Lumo *player, struct TextFieldState *state);
void lumo_ime_reset_composition(Lumo *player);
void lumo_textfield_select_all(struct DisplayNode *node);
void lumo_textfield_mouse_down(Lumo *player, struct DisplayNode *node, float x, float y);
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
// The cache texture and its handle slot.
PixaTextureHandle *lumo_fontcache_texture_slot(Lumo *player);
// 0 found, 1 added, 2 the cache is full.
int32_t lumo_fontcache_lookup(Lumo *player, const struct GlyphNote *note);
// 1 when the cache holds an entry stamped with an older frame.
int32_t lumo_fontcache_is_dirty(Lumo *player);

#endif
