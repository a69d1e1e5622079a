// Font records and provider dispatch, the movie-font and TrueType providers, per-player instances of
// shared fonts, and the process-wide installed, indirect and fallback fonts with their exports.
#include <math.h>

#include "lumo_alloc.h"
#include "lumo_font.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "lumo_strings.h"
#include "lumo_truetype.h"
#include "swf_draw.h"
#include "swf_font.h"
#include "swf_shape.h"

// Up to eight installed records live here; a larger maximum takes one global-heap block.
static FontRecord lumo_installed_static[LUMO_INSTALLED_FONTS_DEFAULT];

// Points at lumo_installed_static or at one global-heap block, and is null between
// lumo_font_free_installed_table and the next allocation. A record whose name is null is free, and
// the loops over this table go by that test.
FontRecord *lumo_installed_fonts;
// Number of records that may be used, which can be less than the static array holds. It drops to 0
// when the heap block cannot be had, so loops over the table then simply find nothing.
int32_t lumo_installed_font_capacity;
// The size asked for; it takes effect when lumo_font_alloc_installed_table next runs.
int32_t lumo_installed_font_max = LUMO_INSTALLED_FONTS_DEFAULT;
// Borrowed pointer, either into the installed table or at the record inside a movie font of a
// global library. Glyph indices at or past a font's own glyph_count refer to this font, so
// changing it changes what such indices mean.
FontRecord *lumo_fallback_font;
uint32_t lumo_text_language;

// Players whose font index holds installed records; players on other threads change it at once.
static int32_t lumo_font_index_players;

// One redirection from a requested name and style to another name. Both strings are copies on the
// global heap that the entry owns, and a zeroed entry counts as free.
typedef struct IndirectFontEntry {
    lumo_char16 *name;      // null in a free entry
    int32_t style;          // -1: any style
    lumo_char16 *target;
    int32_t target_style;   // -1: keep the requested style
} IndirectFontEntry;

// Allocated by the first set_indirect call, so it stays null for a host that redirects nothing.
static IndirectFontEntry *lumo_indirect_fonts;
static int32_t lumo_indirect_font_max = LUMO_INDIRECT_FONTS_DEFAULT;

// ---- names ----

static int32_t utf16_length(const lumo_char16 *text, int32_t length) {
    return length >= 0 ? length : (int32_t)lumo_wcslen(text);
}

// Makes a terminated UTF-16 copy on the global heap, which the caller owns. The UTF-16 text wins
// when both pointers are set; null comes back when neither is set or the allocation fails. UTF-8
// takes two passes, one to count the units and one to convert into the block sized from that
// count.
lumo_char16 *lumo_font_copy_name(const LumoFontName *name) {
    int32_t units;
    if (name->utf16 != nullptr) units = utf16_length(name->utf16, name->length);
    else if (name->utf8 != nullptr) units = lumo_utf8_to_utf16(nullptr, 0, name->utf8, name->length, 0xFFFD, 0);
    else return nullptr;
    if (units < 0) units = 0;
    // Two bytes a unit plus two for the terminator: a name of 5 units takes 12 bytes.
    lumo_char16 *copy = (lumo_char16 *)lumo_alloc_nothrow(LUMO_GLOBAL, 2 * (size_t)units + 2, LUMO_MEM_GR_FONT_NAME,
                                                          __FILE__);
    if (copy == nullptr) {
        lumo_report(nullptr, LUMO_ERROR_OUT_OF_MEMORY, "Out of memory allocating space to store font name");
        return nullptr;
    }
    if (name->utf16 != nullptr) memcpy(copy, name->utf16, 2 * (size_t)units);
    else if (units > 0) lumo_utf8_to_utf16(copy, units + 1, name->utf8, name->length, 0xFFFD, 1);
    // The terminator is written here because the memcpy above moves just the counted units, and a
    // name given with a length need not have one.
    copy[units] = 0;
    return copy;
}

// The first length units of a name equal the stored name, which ends right there (-1: terminated).
static int32_t utf16_name_equals(const lumo_char16 *name, int32_t length, const lumo_char16 *stored) {
    if (length < 0) return lumo_wcscmp(name, stored) == 0;
    // Testing the stored unit for 0 first ends the loop inside the shorter string: "Title" with
    // length 5 against a stored "Tit" stops at i = 3 and reads no further.
    for (int32_t i = 0; i < length; i++)
        if (stored[i] == 0 || stored[i] != name[i]) return 0;
    // Rejects a stored name that merely begins with the given one: "Title" with length 5 against
    // "Title Bold" finds a space at stored[5], not 0.
    return stored[length] == 0;
}

// Returns nonzero on a match, with the same UTF-16 preference as lumo_font_copy_name. The UTF-8
// helper follows the comparison convention, where 0 means equal, hence the test against 0. A null
// stored name matches nothing, so unnamed records can be passed in.
int32_t lumo_font_name_matches(const LumoFontName *name, const lumo_char16 *stored) {
    if (stored == nullptr) return 0;
    if (name->utf16 != nullptr) return utf16_name_equals(name->utf16, name->length, stored);
    if (name->utf8 != nullptr) return lumo_utf8_equals_utf16(name->utf8, name->length, stored, -1) == 0;
    return 0;
}

// The two wrappers below borrow the caller's text without copying it, so the result is good only
// as long as that text. A negative length means the text is terminated.
static LumoFontName utf8_name(const char *text, int32_t length) { return LumoFontName{nullptr, text, length}; }
static LumoFontName utf16_name(const uint16_t *text, int32_t length) {
    return LumoFontName{(const lumo_char16 *)text, nullptr, length};
}

// ---- installed-font table ----

void lumo_font_alloc_installed_table(void) {
    int32_t maximum = lumo_installed_font_max < 0 ? 0 : lumo_installed_font_max;
    if (maximum <= LUMO_INSTALLED_FONTS_DEFAULT) {
        // The static array may hold records from an earlier table, and clearing it makes their
        // names null and so the slots free. Nothing is released here:
        // lumo_font_free_installed_table has to run first, or the old names and caches are lost.
        memset(lumo_installed_static, 0, sizeof(lumo_installed_static));
        lumo_installed_fonts = lumo_installed_static;
        lumo_installed_font_capacity = maximum;
        return;
    }
    // The zeroed block gives null names, so the whole table starts out free.
    lumo_installed_fonts = (FontRecord *)lumo_calloc_nothrow(LUMO_GLOBAL, (size_t)maximum * sizeof(FontRecord),
                                                             LUMO_MEM_GR_FONT_STRUCTURE, LUMO_HERE);
    lumo_installed_font_capacity = lumo_installed_fonts != nullptr ? maximum : 0;
}

// Releases the meshes of every glyph a font drew as an outline; with free_records the per-glyph shape
// records go too. The records are shared by players that may draw on threads of their own: they change
// under the map lock, as the drawing reads them.
static void flush_glyph_meshes(FontRecord *font, int32_t free_records) {
    // A font without glyphs has no cache array.
    if (font->glyph_mesh_cache == nullptr) return;
    lumo_vbuf_lock();
    for (int32_t glyph = 0; glyph < font->glyph_count; glyph++) {
        ShapeInfo *info = font->glyph_mesh_cache[glyph];
        if (info == nullptr) continue;
        // For an installed font memory_owner is LUMO_GLOBAL, as finish_installed sets it, because
        // its meshes belong to no single player.
        lumo_vbuf_flush_shape(font->memory_owner, info, 1);
        // Without free_records the ShapeInfo stays in its slot with its mesh flushed, so pointers
        // to it remain good. With it the slot goes back to null, which lets
        // lumo_font_glyph_shape_info make a new one.
        if (free_records) {
            lumo_free(LUMO_GLOBAL, info);
            font->glyph_mesh_cache[glyph] = nullptr;
        }
    }
    lumo_vbuf_unlock();
}

// Walks the glyph records of the installed fonts that have been drawn as outlines and clears their
// refusal state. It holds the map lock throughout, for the same reason as flush_glyph_meshes.
void lumo_font_forget_glyph_buffer_refusals(void) {
    lumo_vbuf_lock();
    for (int32_t i = 0; i < lumo_installed_font_capacity; i++) {
        FontRecord *font = &lumo_installed_fonts[i];
        if (font->name == nullptr || font->glyph_mesh_cache == nullptr) continue;
        for (int32_t glyph = 0; glyph < font->glyph_count; glyph++)
            if (font->glyph_mesh_cache[glyph] != nullptr) lumo_forget_buffer_refusals(font->glyph_mesh_cache[glyph]);
    }
    lumo_vbuf_unlock();
}

// Returns a record to the free state. The fallback pointer goes first so that it does not name a
// freed font, and the meshes go before the array that leads to them. The null name at the end is
// what marks the record free; other fields keep old values until take_slot clears them. Callers
// check beforehand that no player still uses the record.
void lumo_font_free_installed(FontRecord *font) {
    if (font == lumo_fallback_font) lumo_fallback_font = nullptr;
    flush_glyph_meshes(font, 1);
    lumo_free(LUMO_GLOBAL, font->glyph_mesh_cache);
    font->glyph_mesh_cache = nullptr;
    lumo_free(LUMO_GLOBAL, font->glyph_cache_heads);
    font->glyph_cache_heads = nullptr;
    lumo_free(LUMO_GLOBAL, font->name);
    font->name = nullptr;
}

// Frees the named records, then the table itself if it came from the heap. Both the pointer and
// the capacity are reset, so a second call returns at once and searches find nothing.
void lumo_font_free_installed_table(void) {
    FontRecord *table = lumo_installed_fonts;
    if (table == nullptr) return;
    for (int32_t i = 0; i < lumo_installed_font_capacity; i++)
        if (table[i].name != nullptr) lumo_font_free_installed(&table[i]);
    // A fallback that lies in a movie library is outside this address range and keeps its value.
    if (lumo_fallback_font >= table && lumo_fallback_font < table + lumo_installed_font_capacity)
        lumo_fallback_font = nullptr;
    if (table != lumo_installed_static) lumo_free(LUMO_GLOBAL, table);
    lumo_installed_fonts = nullptr;
    lumo_installed_font_capacity = 0;
}

// Linear search for the name and both style bits; returns the table index or -1. The name alone is
// not enough: regular and bold of one family are separate records.
int32_t lumo_font_find_installed(const LumoFontName *name, uint32_t style) {
    for (int32_t i = 0; i < lumo_installed_font_capacity; i++) {
        const FontRecord *font = &lumo_installed_fonts[i];
        if (font->name == nullptr || !lumo_font_name_matches(name, font->name)) continue;
        // Bit 0 of the style is bold and bit 1 italic, and higher bits are ignored. Style 3
        // matches a record that is both bold and italic; style 4 finds the same record as style 0.
        if ((font->bold != 0) == ((style & 1) != 0) && (font->italic != 0) == ((style & 2) != 0)) return i;
    }
    return -1;
}

// ---- players that hold installed records ----

void lumo_font_count_index(Lumo *player) {
    // The flag on the player makes the call repeatable: a player adds one to the count however
    // often its index is built, and lumo_font_release_index takes off exactly that one.
    if (player->font_index_counted) return;
    player->font_index_counted = 1;
    __atomic_add_fetch(&lumo_font_index_players, 1, __ATOMIC_ACQ_REL);
}

void lumo_font_release_index(Lumo *player) {
    // A player that was not counted must not lower the total, or installed_fonts_frozen could
    // report 0 while another player still holds records.
    if (!player->font_index_counted) return;
    player->font_index_counted = 0;
    __atomic_sub_fetch(&lumo_font_index_players, 1, __ATOMIC_ACQ_REL);
}

// Every player's font index and font instances point at installed records and copy them: a record may
// change only while no player exists.
static int32_t installed_fonts_frozen(const char *what) {
    // Returns 1, after a report naming the refused call, while the count is above zero. Callers
    // test it last in their conditions so that the report appears only when the change would
    // really have touched something.
    if (__atomic_load_n(&lumo_font_index_players, __ATOMIC_ACQUIRE) == 0) return 0;
    lumo_report(nullptr, LUMO_ERROR_FONT, "%s refused: installed fonts cannot change while players exist", what);
    return 1;
}

// ---- installing and removing ----

static void remove_installed(int32_t index) {
    // Accepts the -1 of a failed search, so the result of lumo_font_find_installed can be passed
    // straight in.
    if (index >= 0) lumo_font_free_installed(&lumo_installed_fonts[index]);
}

// Removes a font of the same name and style, then takes the first free record with a copy of the name;
// null (after a report) when the table is full or the name cannot be copied.
static FontRecord *take_slot(const LumoFontName *name, uint32_t style) {
    // Removal comes before the search for a free record, so a font can be replaced even in a full
    // table: with 8 of 8 taken, the old record is the one reused. Callers must already have
    // checked installed_fonts_frozen for this case.
    remove_installed(lumo_font_find_installed(name, style));
    FontRecord *record = nullptr;
    for (int32_t i = 0; i < lumo_installed_font_capacity && record == nullptr; i++)
        if (lumo_installed_fonts[i].name == nullptr) record = &lumo_installed_fonts[i];
    if (record == nullptr) {
        lumo_report(nullptr, LUMO_ERROR_FONT,
                    "Maximum installed font limit reached (%d); call LumoSetInstalledFontMaxCount to increase it",
                    lumo_installed_font_capacity);
        return nullptr;
    }
    // Clears what the previous font left behind, such as provider slots, glyph count and fallback
    // glyph. The installers set only the fields they need and rely on the rest being zero.
    memset(record, 0, sizeof *record);
    // Setting the name is what claims the record. If the copy fails the name stays null and the
    // record is still free.
    record->name = lumo_font_copy_name(name);
    return record->name != nullptr ? record : nullptr;
}

// The common tail of every installation: the shared glyph mesh cache, then ascent and descent.
static void finish_installed(FontRecord *record, uint32_t style) {
    // The provider slots, provider_user and glyph_count must be filled in before this runs, since
    // the cache is sized by the count and the metrics come from the provider.
    record->kind = LUMO_FONT_KIND_INSTALLED;
    record->memory_owner = LUMO_GLOBAL;
    // Makes lumo_font_instance_for_player hand each player a copy in place of the shared record.
    record->needs_instance = 1;
    record->bold = (style & 1) != 0;
    record->italic = (style & 2) != 0;
    // A host may give a negative count, which would turn into a huge size in the allocation below.
    if (record->glyph_count < 0) record->glyph_count = 0;
    if (record->glyph_count > 0) {
        // One null pointer per glyph; lumo_font_glyph_shape_info fills a slot when that glyph is
        // first asked for. A font of 200 glyphs starts with 200 empty slots and no ShapeInfo.
        record->glyph_mesh_cache = (ShapeInfo **)lumo_calloc_nothrow(
            LUMO_GLOBAL, (size_t)record->glyph_count * sizeof(ShapeInfo *), LUMO_MEM_GR_FONT_CACHE_ENTRY, LUMO_HERE);
        if (record->glyph_mesh_cache == nullptr) {
            // Gives the name and the record back, so a failed installation leaves no half-made
            // font for a search to find.
            lumo_font_free_installed(record);
            lumo_report(nullptr, LUMO_ERROR_OUT_OF_MEMORY, "Out of memory allocating font vertex cache");
            return;
        }
    }
    lumo_font_update_metrics(record);
}

// Declared ahead because lumo_font_install_truetype stores these in the provider. The address of
// truetype_font_metrics also serves as the mark of a TrueType font in install_fallback_codepoint.
static LumoFontMetrics *truetype_font_metrics(void *user, LumoFontMetrics *out);
static int32_t truetype_glyph_index(void *user, uint32_t code);
static int32_t truetype_glyph_is_empty(void *user, int32_t glyph);
static LumoGlyphMetrics *truetype_glyph_metrics(void *user, int32_t glyph, LumoGlyphMetrics *out);
static void truetype_glyph_shape(void *user, int32_t glyph, LumoGlyphShape *out);
static void truetype_free_shape(void *user, int32_t glyph, LumoGlyphShape *shape);

void lumo_font_install_truetype(const void *data, size_t size, int32_t index, const LumoFontName *name,
                                uint32_t style) {
    // Only replacing a font is refused while players exist. A new name takes a free record that no
    // player points at, so it may be installed at any time.
    if (lumo_font_find_installed(name, style) >= 0 && installed_fonts_frozen("LumoFontInstallTruetype")) return;
    FontRecord *record = take_slot(name, style);
    if (record == nullptr) return;
    // The record is already claimed by its name here, so each failure from this point on has to
    // return it through lumo_font_free_installed.
    int32_t offset = lumo_truetype_font_offset((const uint8_t *)data, size, index);
    if (offset < 0) {
        lumo_report(nullptr, LUMO_ERROR_FONT, "Couldn't locate a font in ttf file for index %d", index);
        lumo_font_free_installed(record);
        return;
    }
    if (!lumo_truetype_init(&record->truetype, (const uint8_t *)data, size, offset)) {
        lumo_report(nullptr, LUMO_ERROR_FONT, "Couldn't parse font from ttf file for index %d", index);
        lumo_font_free_installed(record);
        return;
    }
    // The parser state lives inside the record, so the record is its own callback user.
    // lumo_font_instance_for_player relies on this equality to redirect a copied record to itself.
    record->provider_user = record;
    // The metric callbacks multiply font units by this factor, so what they return is relative to
    // a font size of 1.
    record->truetype_scale = lumo_truetype_em_scale(&record->truetype);
    record->fallback_glyph = 0;
    record->glyph_count = lumo_truetype_glyph_count(&record->truetype);
    record->provider.get_font_metrics = truetype_font_metrics;
    record->provider.codepoint_to_glyph = truetype_glyph_index;
    record->provider.glyph_is_empty = truetype_glyph_is_empty;
    record->provider.get_glyph_metrics = truetype_glyph_metrics;
    record->provider.get_glyph_shape = truetype_glyph_shape;
    record->provider.free_glyph_shape = truetype_free_shape;
    finish_installed(record, style);
}

// Host fonts: the host's functions go into the slots as they are; a table without the four functions
// every font must answer is refused.
static void install_host_font(const LumoFontName *name, uint32_t style, void *user, void *bitmap_user,
                              int32_t glyph_count, const FontProviderCallbacks *slots, const char *what) {
    // Layout needs these four for any font. The shape and bitmap slots may be null, and the shape
    // dispatch then gives an empty outline.
    if (slots->get_font_metrics == nullptr || slots->codepoint_to_glyph == nullptr ||
        slots->get_glyph_metrics == nullptr || slots->glyph_is_empty == nullptr) {
        lumo_report(nullptr, LUMO_ERROR_ARGUMENT, "%s: the font callbacks are incomplete", what);
        return;
    }
    if (lumo_font_find_installed(name, style) >= 0 && installed_fonts_frozen(what)) return;
    FontRecord *record = take_slot(name, style);
    if (record == nullptr) return;
    record->provider_user = user;
    record->bitmap_user = bitmap_user;
    // The table is copied by value, so the callers can build it on their stack.
    record->provider = *slots;
    record->glyph_count = glyph_count;
    finish_installed(record, style);
}

static void install_vector(const LumoVectorFontCallbacks *c, const LumoFontName *name, uint32_t style) {
    if (c == nullptr) return;
    FontProviderCallbacks slots;
    // Clearing first leaves the bitmap slots null, as a vector font has none until
    // install_override adds them.
    memset(&slots, 0, sizeof slots);
    slots.get_font_metrics = c->get_font_metrics;
    slots.codepoint_to_glyph = c->codepoint_to_glyph;
    slots.get_glyph_metrics = c->get_glyph_metrics;
    slots.glyph_is_empty = c->glyph_is_empty;
    slots.get_glyph_shape = c->get_glyph_shape;
    slots.free_glyph_shape = c->free_glyph_shape;
    // The bitmap user is null for now; an override brings its own, separate from the one the
    // outline callbacks receive.
    install_host_font(name, style, c->user, nullptr, c->glyph_count, &slots, "LumoFontInstallVector");
}

static void install_bitmap(const LumoBitmapFontCallbacks *c, const LumoFontName *name, uint32_t style) {
    if (c == nullptr) return;
    FontProviderCallbacks slots;
    memset(&slots, 0, sizeof slots);
    slots.get_font_metrics = c->get_font_metrics;
    slots.codepoint_to_glyph = c->codepoint_to_glyph;
    slots.get_glyph_metrics = c->get_glyph_metrics;
    slots.glyph_is_empty = c->glyph_is_empty;
    slots.has_glyph_bitmap = c->has_glyph_bitmap;
    slots.get_glyph_bitmap = c->get_glyph_bitmap;
    slots.free_glyph_bitmap = c->free_glyph_bitmap;
    // The host's one user pointer serves both the metric callbacks and the bitmap callbacks here.
    install_host_font(name, style, c->user, c->user, c->glyph_count, &slots, "LumoFontInstallBitmap");
}

// Adds bitmap callbacks to a font that is already installed. Metrics, code lookup and outlines
// stay with the original provider and its provider_user; bitmap_user is kept apart so that both
// sets of callbacks get their own pointer.
static void install_override(const LumoBitmapOverrideCallbacks *c, const LumoFontName *name, uint32_t style) {
    int32_t index = lumo_font_find_installed(name, style);
    if (c == nullptr || index < 0) {
        lumo_report(nullptr, LUMO_ERROR_FONT, "Bitmap override failed: couldn't find installed vector font to override");
        return;
    }
    FontRecord *font = &lumo_installed_fonts[index];
    font->bitmap_user = c->user;
    font->provider.has_glyph_bitmap = c->has_glyph_bitmap;
    font->provider.get_glyph_bitmap = c->get_glyph_bitmap;
    font->provider.free_glyph_bitmap = c->free_glyph_bitmap;
}

// Chooses the glyph that truetype_glyph_index gives for characters the font lacks. It is stored as
// a glyph index, so the code point is looked up once, here.
static void install_fallback_codepoint(const LumoFontName *name, uint32_t style, uint32_t code) {
    int32_t index = lumo_font_find_installed(name, style);
    if (index < 0) {
        lumo_report(nullptr, LUMO_ERROR_FONT, "Bitmap override failed: couldn't find installed vector font to override");
        return;
    }
    // Only a TrueType font has a character map to look the code point up in.
    FontRecord *font = &lumo_installed_fonts[index];
    // The function pointer tells the kinds apart: in a host font the parser state is still zeroed
    // and must not be searched, so its fallback glyph is 0.
    font->fallback_glyph = font->provider.get_font_metrics == truetype_font_metrics
                               ? lumo_truetype_find_glyph(&font->truetype, code)
                               : 0;
}

static void remove_font(const LumoFontName *name, uint32_t style) {
    int32_t index = lumo_font_find_installed(name, style);
    // An unknown name returns quietly, before the frozen test, so asking to remove a font that is
    // not there gives no report even while players exist.
    if (index < 0 || installed_fonts_frozen("LumoFontRemove")) return;
    remove_installed(index);
}

// Looks among the installed fonts by name and style first, then through the fonts of global
// libraries by name alone. The first match wins, in order of library slot and then of character
// id. When nothing matches, the earlier fallback stays in force.
static void set_fallback(const LumoFontName *name, uint32_t style) {
    int32_t index = lumo_font_find_installed(name, style);
    if (index >= 0) {
        lumo_fallback_font = &lumo_installed_fonts[index];
        return;
    }
    for (int32_t slot = 0; slot < LUMO_LIBRARY_SLOTS; slot++) {
        Lumo *library = lumo_library_from_slot(slot);
        if (library == nullptr || !library->fonts_global) continue;
        for (uint32_t id = 0; id < library->dictionary_size; id++) {
            CharacterDef *definition = library->dictionary[id];
            if (definition == nullptr || definition->kind != LUMO_KIND_FONT) continue;
            // Takes only fonts the library itself defines; an entry carrying another library's
            // slot is passed over.
            if (definition->library_slot != library->library_slot) continue;
            FontRecord *record = &((FontDef *)definition)->record;
            if (lumo_font_name_matches(name, record->name)) {
                lumo_fallback_font = record;
                return;
            }
        }
    }
    lumo_report(nullptr, LUMO_ERROR_FONT, "Fallback font name didn't match any installed/global font");
}

static void set_installed_max(int32_t count) {
    // The order of the steps matters. The old table must be freed while its pointer and capacity
    // still describe it, and the new maximum must be stored before the allocation reads it. Every
    // installed font is dropped by this call, even when the count does not change.
    if (installed_fonts_frozen("LumoSetInstalledFontMaxCount")) return;
    lumo_font_free_installed_table();
    lumo_installed_font_max = count < 0 ? 0 : count;
    lumo_font_alloc_installed_table();
}

// ---- indirect names ----

static void free_indirect_entry(IndirectFontEntry *entry) {
    // Releases both strings, then zeroes the entry so that its null name marks it free.
    lumo_free(LUMO_GLOBAL, entry->name);
    lumo_free(LUMO_GLOBAL, entry->target);
    memset(entry, 0, sizeof *entry);
}

// Orders by name and puts free entries last. With x free and y named the difference is 1 - 0 = 1,
// so x goes after y; two free entries compare equal. Style plays no part in the order.
static int compare_indirect(const void *a, const void *b) {
    const IndirectFontEntry *x = (const IndirectFontEntry *)a, *y = (const IndirectFontEntry *)b;
    if (x->name == nullptr || y->name == nullptr) return (x->name == nullptr) - (y->name == nullptr);
    return lumo_wcscmp(x->name, y->name);
}

// Adds, replaces or removes a redirection. An entry is identified by its name and its exact style
// value, so a rule for any style (-1) and a rule for style 1 of the same name exist side by side.
// A target without text means removal.
static void set_indirect(const LumoFontName *name, int32_t style, const LumoFontName *target, int32_t target_style) {
    if (lumo_indirect_fonts == nullptr && lumo_indirect_font_max > 0)
        lumo_indirect_fonts = (IndirectFontEntry *)lumo_calloc_nothrow(
            LUMO_GLOBAL, (size_t)lumo_indirect_font_max * sizeof(IndirectFontEntry), LUMO_MEM_GR_FONT_STRUCTURE,
            LUMO_HERE);
    if (lumo_indirect_fonts == nullptr) return;
    IndirectFontEntry *slot = nullptr;
    for (int32_t i = 0; i < lumo_indirect_font_max; i++) {
        IndirectFontEntry *entry = &lumo_indirect_fonts[i];
        // A match is freed at once and its slot reused, which covers both replacing and removing.
        if (entry->name != nullptr && entry->style == style && lumo_font_name_matches(name, entry->name)) {
            free_indirect_entry(entry);
            slot = entry;
            break;
        }
        // Remembers a free entry but goes on looking, since a match may still follow. The last
        // free one seen is the one used.
        if (entry->name == nullptr) slot = entry;
    }
    // The matching entry, if there was one, has been freed by now, so removal is complete.
    if (target->utf16 == nullptr && target->utf8 == nullptr) return;
    // Both copies are made before the slot is written, so a failure leaves the slot free and not
    // half filled.
    lumo_char16 *from = lumo_font_copy_name(name);
    lumo_char16 *to = lumo_font_copy_name(target);
    // A null slot means the table is full and held no match; the copies made above are then given
    // back.
    if (from == nullptr || to == nullptr || slot == nullptr) {
        lumo_free(LUMO_GLOBAL, from);
        lumo_free(LUMO_GLOBAL, to);
        return;
    }
    slot->name = from;
    slot->style = style;
    slot->target = to;
    slot->target_style = target_style;
    // Sorting moves entries about, so slot must not be used after this.
    qsort(lumo_indirect_fonts, (size_t)lumo_indirect_font_max, sizeof(IndirectFontEntry), compare_indirect);
}

// Rewrites name, length and style in place when a redirection applies, and leaves them alone
// otherwise. One step is made and no chain followed: with A to B and B to C, asking for A gives B.
// The new name points into the table, so it is good until that entry is changed or the table
// freed.
void lumo_font_resolve_indirect(const lumo_char16 **name, int32_t *length, uint32_t *style) {
    if (lumo_indirect_fonts == nullptr) return;
    for (int32_t i = 0; i < lumo_indirect_font_max; i++) {
        const IndirectFontEntry *entry = &lumo_indirect_fonts[i];
        if (entry->name == nullptr) continue;
        // An entry style of -1 accepts whatever style was asked for; otherwise the values must be
        // equal.
        if (entry->style != -1 && (uint32_t)entry->style != *style) continue;
        if (!utf16_name_equals(*name, *length, entry->name)) continue;
        *name = entry->target;
        *length = (int32_t)lumo_wcslen(entry->target);
        // Example: "Title", length 5, style 1 meets an entry for any style with target "Sans" and
        // target style -1. The result is "Sans", length 4, with style 1 kept.
        if (entry->target_style != -1) *style = (uint32_t)entry->target_style;
        return;
    }
}

// Walks the table by lumo_indirect_font_max, so it has to run before that value changes.
void lumo_font_free_indirect_table(void) {
    if (lumo_indirect_fonts == nullptr) return;
    for (int32_t i = 0; i < lumo_indirect_font_max; i++) free_indirect_entry(&lumo_indirect_fonts[i]);
    lumo_free(LUMO_GLOBAL, lumo_indirect_fonts);
    lumo_indirect_fonts = nullptr;
}

// Drops the existing redirections and sets the size for the next table, which set_indirect
// allocates when needed. With 0 no table is made and set_indirect does nothing.
static void set_indirect_max(int32_t count) {
    lumo_font_free_indirect_table();
    lumo_indirect_font_max = count < 0 ? 0 : count;
}

// ---- exports ----

LUMO_EXPORT void LumoFontInstallTruetypeUTF8(const void *data, int32_t index, const char *name, int32_t length,
                                             uint32_t style) {
    LumoFontName n = utf8_name(name, length);
    // The export takes no data size, so SIZE_MAX is passed as the bound.
    lumo_font_install_truetype(data, SIZE_MAX, index, &n, style);
}
LUMO_EXPORT void LumoFontInstallTruetypeUTF16(const void *data, int32_t index, const uint16_t *name, int32_t length,
                                              uint32_t style) {
    LumoFontName n = utf16_name(name, length);
    lumo_font_install_truetype(data, SIZE_MAX, index, &n, style);
}
// The font has to be installed under this name and style beforehand.
LUMO_EXPORT void LumoFontInstallTruetypeFallbackCodepointUTF8(const char *name, int32_t length, uint32_t style,
                                                              uint32_t code) {
    LumoFontName n = utf8_name(name, length);
    install_fallback_codepoint(&n, style, code);
}
LUMO_EXPORT void LumoFontInstallTruetypeFallbackCodepointUTF16(const uint16_t *name, int32_t length, uint32_t style,
                                                               uint32_t code) {
    LumoFontName n = utf16_name(name, length);
    install_fallback_codepoint(&n, style, code);
}
LUMO_EXPORT void LumoFontInstallVectorUTF8(const LumoVectorFontCallbacks *callbacks, const char *name,
                                           int32_t length, uint32_t style) {
    LumoFontName n = utf8_name(name, length);
    install_vector(callbacks, &n, style);
}
LUMO_EXPORT void LumoFontInstallVectorUTF16(const LumoVectorFontCallbacks *callbacks, const uint16_t *name,
                                            int32_t length, uint32_t style) {
    LumoFontName n = utf16_name(name, length);
    install_vector(callbacks, &n, style);
}
LUMO_EXPORT void LumoFontInstallBitmapUTF8(const LumoBitmapFontCallbacks *callbacks, const char *name,
                                           int32_t length, uint32_t style) {
    LumoFontName n = utf8_name(name, length);
    install_bitmap(callbacks, &n, style);
}
LUMO_EXPORT void LumoFontInstallBitmapUTF16(const LumoBitmapFontCallbacks *callbacks, const uint16_t *name,
                                            int32_t length, uint32_t style) {
    LumoFontName n = utf16_name(name, length);
    install_bitmap(callbacks, &n, style);
}
// Works on top of an installed font, so the call that installs it must come first.
LUMO_EXPORT void LumoFontInstallBitmapOverrideUTF8(const LumoBitmapOverrideCallbacks *callbacks, const char *name,
                                                   int32_t length, uint32_t style) {
    LumoFontName n = utf8_name(name, length);
    install_override(callbacks, &n, style);
}
LUMO_EXPORT void LumoFontInstallBitmapOverrideUTF16(const LumoBitmapOverrideCallbacks *callbacks,
                                                    const uint16_t *name, int32_t length, uint32_t style) {
    LumoFontName n = utf16_name(name, length);
    install_override(callbacks, &n, style);
}
LUMO_EXPORT void LumoFontRemoveUTF8(const char *name, int32_t length, uint32_t style) {
    LumoFontName n = utf8_name(name, length);
    remove_font(&n, style);
}
LUMO_EXPORT void LumoFontRemoveUTF16(const uint16_t *name, int32_t length, uint32_t style) {
    LumoFontName n = utf16_name(name, length);
    remove_font(&n, style);
}
// The style matters for installed fonts; a font of a global library is found by its name alone.
LUMO_EXPORT void LumoFontSetFallbackFontUTF8(const char *name, int32_t length, uint32_t style) {
    LumoFontName n = utf8_name(name, length);
    set_fallback(&n, style);
}
LUMO_EXPORT void LumoFontSetFallbackFontUTF16(const uint16_t *name, int32_t length, uint32_t style) {
    LumoFontName n = utf16_name(name, length);
    set_fallback(&n, style);
}
// Style -1 makes the rule apply to any style, and target_style -1 keeps the style that was asked
// for. A null target removes the rule.
LUMO_EXPORT void LumoFontSetIndirectUTF8(const char *name, int32_t length, int32_t style, const char *target,
                                         int32_t target_length, int32_t target_style) {
    LumoFontName n = utf8_name(name, length), t = utf8_name(target, target_length);
    set_indirect(&n, style, &t, target_style);
}
LUMO_EXPORT void LumoFontSetIndirectUTF16(const uint16_t *name, int32_t length, int32_t style,
                                          const uint16_t *target, int32_t target_length, int32_t target_style) {
    LumoFontName n = utf16_name(name, length), t = utf16_name(target, target_length);
    set_indirect(&n, style, &t, target_style);
}
// A table size the host asks for beyond the bound is refused: its table would take memory no host means
// to give a font list (and, at the extreme, more than the allocator can size).
static int32_t font_table_count_ok(int32_t count, const char *export_name) {
    // Negative counts pass this test; the two setters turn them into 0.
    if (count <= LUMO_FONT_TABLE_COUNT_MAX) return 1;
    lumo_report(nullptr, LUMO_ERROR_ARGUMENT, "%s: %d is more than the most, %d; the table is left as it is",
                export_name, count, (int32_t)LUMO_FONT_TABLE_COUNT_MAX);
    return 0;
}

LUMO_EXPORT void LumoSetIndirectFontMaxCount(int32_t count) {
    if (font_table_count_ok(count, "LumoSetIndirectFontMaxCount")) set_indirect_max(count);
}
LUMO_EXPORT void LumoSetInstalledFontMaxCount(int32_t count) {
    if (font_table_count_ok(count, "LumoSetInstalledFontMaxCount")) set_installed_max(count);
}
LUMO_EXPORT void LumoSetLanguage(uint32_t language) { lumo_text_language = language; }

// Releases the meshes of installed fonts while keeping the fonts and their ShapeInfo records. The
// map lock is taken and released once per font, and is no longer held when the deferred frees are
// flushed.
LUMO_EXPORT void LumoFlushInstalledFonts(void) {
    for (int32_t i = 0; i < lumo_installed_font_capacity; i++) {
        FontRecord *font = &lumo_installed_fonts[i];
        if (font->name != nullptr) flush_glyph_meshes(font, 0);
    }
    lumo_flush_deferred_frees();
}

// ---- dispatch ----

// The record and glyph that answer an extended glyph index: the font's own glyphs, else the fallback
// font's; null when the index names no glyph of either.
static FontRecord *glyph_owner(FontRecord *font, int32_t *glyph) {
    // Extended indices number the font's own glyphs first and the fallback's after them. With 100
    // own glyphs, index 130 becomes glyph 30 of the fallback, provided that has more than 30. The
    // index is rewritten in place even when the result is null, so use it only with a record that
    // came back.
    if (font == nullptr || *glyph < 0) return nullptr;
    if (*glyph < font->glyph_count) return font;
    if (lumo_fallback_font == nullptr) return nullptr;
    *glyph -= font->glyph_count;
    return *glyph < lumo_fallback_font->glyph_count ? lumo_fallback_font : nullptr;
}

LumoFontMetrics *lumo_font_get_metrics(FontRecord *font, LumoFontMetrics *out) {
    // Zeroed first, so a null font or an empty slot gives zero metrics and a provider may leave
    // fields unset.
    memset(out, 0, sizeof *out);
    if (font != nullptr && font->provider.get_font_metrics != nullptr)
        font->provider.get_font_metrics(font->provider_user, out);
    return out;
}

// Keeps ascent and descent in the record, so that line heights need no provider call.
void lumo_font_update_metrics(FontRecord *font) {
    LumoFontMetrics metrics;
    lumo_font_get_metrics(font, &metrics);
    font->ascent = metrics.ascent;
    font->descent = metrics.descent;
}

LumoGlyphMetrics *lumo_font_glyph_metrics(FontRecord *font, int32_t glyph, LumoGlyphMetrics *out) {
    memset(out, 0, sizeof *out);
    // The parameter is this function's own copy, so glyph_owner can turn it into the owner's index
    // without the caller noticing.
    FontRecord *owner = glyph_owner(font, &glyph);
    if (owner != nullptr && owner->provider.get_glyph_metrics != nullptr)
        owner->provider.get_glyph_metrics(owner->provider_user, glyph, out);
    return out;
}

int32_t lumo_font_glyph_is_empty(FontRecord *font, int32_t glyph) {
    FontRecord *owner = glyph_owner(font, &glyph);
    // A glyph that nobody answers for counts as empty.
    if (owner == nullptr || owner->provider.glyph_is_empty == nullptr) return 1;
    return owner->provider.glyph_is_empty(owner->provider_user, glyph) != 0;
}

// Fetches the outline from whichever font owns the glyph. What comes back belongs to that provider
// and goes back through lumo_font_free_glyph_shape with the same font and the same extended index.
void lumo_font_get_glyph_shape(FontRecord *font, int32_t glyph, LumoGlyphShape *out) {
    out->vertices = nullptr;
    out->vertex_count = 0;
    FontRecord *owner = glyph_owner(font, &glyph);
    if (owner != nullptr && owner->provider.get_glyph_shape != nullptr)
        owner->provider.get_glyph_shape(owner->provider_user, glyph, out);
    // Callers may loop by vertex_count alone: a null array or a negative count from a host becomes
    // 0. The vertices pointer is left as it is, so it can still be handed back.
    if (out->vertices == nullptr || out->vertex_count < 0) out->vertex_count = 0;
}

void lumo_font_free_glyph_shape(FontRecord *font, int32_t glyph, LumoGlyphShape *shape) {
    // The owner is worked out again from the index, so the fallback font must be the same one as
    // when the shape was fetched.
    FontRecord *owner = glyph_owner(font, &glyph);
    if (owner != nullptr && owner->provider.free_glyph_shape != nullptr)
        owner->provider.free_glyph_shape(owner->provider_user, glyph, shape);
}

// Slot 2 of a font; an answer outside the font's glyphs (a host's) is no glyph.
static int32_t own_glyph(FontRecord *font, uint32_t code) {
    if (font->provider.codepoint_to_glyph == nullptr) return -1;
    int32_t glyph = font->provider.codepoint_to_glyph(font->provider_user, code);
    // Letting a too large index through would make it look like a glyph of the fallback font. With
    // 100 glyphs, an answer of 100 becomes -1.
    return glyph < font->glyph_count ? glyph : -1;
}

// Returns an extended index: the font's own glyph when it has one, else the fallback's glyph
// shifted past the font's own. With 100 own glyphs, glyph 7 of the fallback is returned as 107,
// which glyph_owner turns back into 7. A negative result means neither font has the character.
int32_t lumo_font_codepoint_to_glyph(FontRecord *font, uint32_t code) {
    if (font == nullptr) return -1;
    // A no-break space is drawn with the ordinary space, which fonts more often contain.
    if (code == 0x00A0) code = 0x0020;
    int32_t glyph = own_glyph(font, code);
    if (glyph >= 0 || lumo_fallback_font == nullptr) return glyph;
    int32_t fallback = own_glyph(lumo_fallback_font, code);
    return fallback >= 0 ? fallback + font->glyph_count : fallback;
}

// A font with no glyphs draws entirely from the fallback, so its lines take the fallback's ascent
// and descent too.
FontRecord *lumo_font_line_face(FontRecord *font) {
    if (font != nullptr && font->glyph_count == 0 && lumo_fallback_font != nullptr) return lumo_fallback_font;
    return font;
}

// Descent is positive below the baseline, so the two add up: 0.9 and 0.25 at size 20 give 23. The
// font must not be null, since lumo_font_line_face hands a null back.
float lumo_font_line_height(FontRecord *font, float size) {
    FontRecord *face = lumo_font_line_face(font);
    return (face->ascent + face->descent) * size;
}

// ---- movie fonts ----

static inline FontDef *movie_def(void *user) { return (FontDef *)user; }

// The outline box of a glyph of a movie font; 0 when the glyph has no path.
static int32_t movie_glyph_box(const FontDef *def, int32_t glyph, float *box) {
    if (def->glyphs == nullptr || glyph < 0 || glyph >= def->glyph_count) return 0;
    const ShapeInfo *info = &def->glyphs[glyph];
    int32_t any = 0;
    for (int32_t i = 0; i < info->outline_count && info->outlines != nullptr; i++) {
        const ShapeOutline *outline = &info->outlines[i];
        if (outline->vertices == nullptr || outline->vertex_count <= 0) continue;
        if (!any) {
            // The first outline sets the box outright. Starting from zeros would stretch it to the
            // origin for glyphs that lie away from it.
            memcpy(box, outline->bounds, 4 * sizeof(float));
        } else {
            box[0] = fminf(box[0], outline->bounds[0]);
            box[1] = fminf(box[1], outline->bounds[1]);
            box[2] = fmaxf(box[2], outline->bounds[2]);
            box[3] = fmaxf(box[3], outline->bounds[3]);
        }
        any = 1;
    }
    return any;
}

// Binary search, so the codes must be in ascending order. The range is half open, with high just
// past the end. For codes 32, 65, 103 and a search for 103, the middle is 1 (65, too small), low
// becomes 2, and the next middle is the match at 2.
int32_t lumo_font_find_glyph_index(const FontDef *definition, uint32_t code) {
    if (definition == nullptr || definition->codes == nullptr) return -1;
    int32_t low = 0, high = definition->glyph_count;
    while (low < high) {
        int32_t middle = low + (high - low) / 2;
        uint32_t here = definition->codes[middle];
        if (here == code) return middle;
        if (here < code) low = middle + 1;
        else high = middle;
    }
    return -1;
}

static int32_t swffont_glyph_index(void *user, uint32_t code) {
    FontDef *def = movie_def(user);
    int32_t glyph = lumo_font_find_glyph_index(def, code);
    // For a missing code the answer depends on the fallback font. If one is set, -1 lets
    // lumo_font_codepoint_to_glyph ask it; if not, the font's last glyph stands in. A font without
    // glyphs gives 0 - 1 = -1 in that case as well.
    if (glyph >= 0) return glyph;
    return lumo_fallback_font != nullptr ? -1 : (int32_t)def->glyph_count - 1;
}

static LumoFontMetrics *swffont_font_metrics(void *user, LumoFontMetrics *out) {
    FontDef *def = movie_def(user);
    memset(out, 0, sizeof *out);
    if (def->has_layout) {
        // Ascent and descent are unsigned as stored; only the leading may be negative.
        float k = def->version == 3 ? 1.0f / 20480.0f : 1.0f / 1024.0f;
        // In version 3 the stored units are twenty times finer, hence the two divisors: 18432 /
        // 20480 and 921.6 / 1024 are both 0.9.
        out->ascent = (float)(uint16_t)def->ascent * k;
        out->descent = (float)(uint16_t)def->descent * k;
        out->line_gap = (float)def->leading * k;
    } else {
        // Without layout data the font's bounding box serves. Its y axis points down, so a top of
        // -0.8 becomes an ascent of 0.8 and the bottom is the descent as it stands.
        out->ascent = -def->bounds[1];
        out->descent = def->bounds[3];
    }
    // The width of the glyph that stands for 'g', else for the space (a space without an outline is 0
    // wide); 1 when neither gives a glyph past the first, or the font has no glyphs or codes.
    out->reference_advance = 1.0f;
    int32_t glyph = swffont_glyph_index(def, 'g');
    if (glyph < 1) glyph = swffont_glyph_index(def, ' ');
    if (glyph >= 1 && def->glyphs != nullptr && def->codes != nullptr) {
        float box[4];
        out->reference_advance = movie_glyph_box(def, glyph, box) ? box[2] - box[0] : 0.0f;
    }
    out->lowest_descent = def->bounds[3];
    return out;
}

// Box and advance are filled independently, so a space without an outline has a zero box but still
// its advance. Without an advance table the right edge of the box is used, which is 0 for such a
// glyph.
static LumoGlyphMetrics *swffont_glyph_metrics(void *user, int32_t glyph, LumoGlyphMetrics *out) {
    FontDef *def = movie_def(user);
    memset(out, 0, sizeof *out);
    float box[4];
    if (movie_glyph_box(def, glyph, box)) {
        out->left = box[0];
        out->top = box[1];
        out->right = box[2];
        out->bottom = box[3];
    }
    if (def->advances != nullptr && glyph >= 0 && glyph < def->glyph_count) out->advance = def->advances[glyph];
    else out->advance = out->right;
    return out;
}

// Empty means that no outline has vertices; the glyph may still move the pen.
static int32_t swffont_glyph_is_empty(void *user, int32_t glyph) {
    float box[4];
    return !movie_glyph_box(movie_def(user), glyph, box);
}

// Links a movie font's record to its definition. The glyphs, codes, bounds and layout must be
// loaded already, because the last step calls the provider for ascent and descent.
void lumo_font_init_swf_provider(FontDef *definition, Lumo *player) {
    FontRecord *record = &definition->record;
    record->provider_user = definition;
    record->kind = LUMO_FONT_KIND_MOVIE;
    record->memory_owner = player;
    // A font from a library slot is shared, so players get copies of its record; a font with a
    // negative slot is used directly.
    record->needs_instance = definition->head.library_slot >= 0;
    record->glyph_count = definition->glyph_count;
    // The shape and bitmap slots stay null: a movie font's outlines are read from the definition's
    // own glyph array.
    memset(&record->provider, 0, sizeof record->provider);
    record->provider.get_font_metrics = swffont_font_metrics;
    record->provider.codepoint_to_glyph = swffont_glyph_index;
    record->provider.glyph_is_empty = swffont_glyph_is_empty;
    record->provider.get_glyph_metrics = swffont_glyph_metrics;
    lumo_font_update_metrics(record);
}

// ---- TrueType fonts (the provider user is the record) ----

static inline FontRecord *truetype_record(void *user) { return (FontRecord *)user; }

static LumoFontMetrics *truetype_font_metrics(void *user, LumoFontMetrics *out) {
    FontRecord *font = truetype_record(user);
    float s = font->truetype_scale;
    int32_t ascent, descent, gap, box[4], advance, lsb;
    lumo_truetype_v_metrics(&font->truetype, &ascent, &descent, &gap);
    out->ascent = (float)ascent * s;
    // TrueType measures upward from the baseline, so the descent is normally negative there. The
    // sign is turned to give a positive distance: -500 at a scale of 0.0005 gives 0.25.
    out->descent = -(float)descent * s;
    out->line_gap = (float)gap * s;
    // If the font has no 'g', the lookup gives glyph 0 and the advance is that of the
    // missing-glyph box.
    lumo_truetype_h_metrics(&font->truetype, lumo_truetype_find_glyph(&font->truetype, 'g'), &advance, &lsb);
    out->reference_advance = (float)advance * s;
    lumo_truetype_font_box(&font->truetype, box);
    // box[1] is the lowest y of the whole font, turned to point down like the descent.
    out->lowest_descent = -(float)box[1] * s;
    return out;
}

static int32_t truetype_glyph_index(void *user, uint32_t code) {
    FontRecord *font = truetype_record(user);
    int32_t glyph = lumo_truetype_find_glyph(&font->truetype, code);
    // Glyph 0 is the TrueType sign for a missing character.
    if (glyph != 0) return glyph;
    // -1 passes the question on to another font that is the fallback. The fallback's own record
    // must not pass it on again and gives its fallback glyph. A player's instance of the fallback
    // is a different pointer, so it answers -1 and the dispatch then gets the glyph from the
    // shared record.
    return lumo_fallback_font != nullptr && lumo_fallback_font != font ? -1 : font->fallback_glyph;
}

static int32_t truetype_glyph_is_empty(void *user, int32_t glyph) {
    return lumo_truetype_glyph_is_empty(&truetype_record(user)->truetype, glyph);
}

static LumoGlyphMetrics *truetype_glyph_metrics(void *user, int32_t glyph, LumoGlyphMetrics *out) {
    FontRecord *font = truetype_record(user);
    float s = font->truetype_scale;
    int32_t advance, lsb, box[4];
    memset(out, 0, sizeof *out);
    // The advance is set before the box test, so a glyph without an outline, such as a space,
    // keeps its width.
    lumo_truetype_h_metrics(&font->truetype, glyph, &advance, &lsb);
    out->advance = (float)advance * s;
    if (lumo_truetype_glyph_box(&font->truetype, glyph, box)) {
        // The box is shifted to start at the left side bearing, keeping its width. With a bearing
        // of 100 and a box from 80 to 580, the edges are 100 and 600 before scaling.
        out->left = (float)lsb * s;
        // The y axis flips, so the highest point gives the top: a box from -200 to 700 at a scale
        // of 0.001 has top -0.7 and bottom 0.2.
        out->top = -(float)box[3] * s;
        out->right = (float)(lsb + box[2] - box[0]) * s;
        out->bottom = -(float)box[1] * s;
    }
    return out;
}

static void truetype_glyph_shape(void *user, int32_t glyph, LumoGlyphShape *out) {
    PathVertex *vertices = nullptr;
    int32_t count = lumo_truetype_outline(&truetype_record(user)->truetype, glyph, &vertices);
    // The array is handed over without conversion, so PathVertex and LumoPathVertex must keep the
    // same layout. truetype_free_shape releases it.
    out->vertices = (LumoPathVertex *)(void *)vertices;
    out->vertex_count = count;
}

static void truetype_free_shape(void *user, int32_t glyph, LumoGlyphShape *shape) {
    (void)user;
    (void)glyph;
    lumo_truetype_free_outline((PathVertex *)(void *)shape->vertices);
    // Cleared so that the shape no longer points at released vertices.
    shape->vertices = nullptr;
    shape->vertex_count = 0;
}

// ---- per-player instances ----

// A player that uses a font of a library counts as one of the library's dependants, so that the library
// (whose records its instance copies) outlives the player.
static void depend_on_font_library(Lumo *player, const FontRecord *font) {
    // Installed fonts belong to no library, so there is nothing to keep alive through this path.
    if (font->kind != LUMO_FONT_KIND_MOVIE || font->provider_user == nullptr) return;
    int32_t slot = movie_def(font->provider_user)->head.library_slot;
    if (slot < 0 || slot >= LUMO_LIBRARY_SLOTS) return;
    // One bit per library slot, which requires LUMO_LIBRARY_SLOTS to be at most 32.
    uint32_t bit = 1u << slot;
    // A library counts a player once, whether it was loaded directly or an earlier font already
    // brought it in.
    if ((player->loaded_libraries | player->font_libraries) & bit) return;
    Lumo *library = lumo_library_from_slot(slot);
    if (library == nullptr) return;
    player->font_libraries |= bit;
    // Atomic because players on several threads may share the library.
    __atomic_add_fetch(&library->dependency_count, 1u, __ATOMIC_ACQ_REL);
}

// Gives the player its own copy of a shared record, making it on first use and finding it by
// source_font afterwards. Fonts that need no copy come back unchanged, and so does an instance
// passed in again, as its needs_instance is 0.
FontRecord *lumo_font_instance_for_player(Lumo *player, FontRecord *font) {
    if (font == nullptr || !font->needs_instance) return font;
    for (FontRecord *instance = player->font_instances; instance != nullptr; instance = instance->next_instance)
        if (instance->source_font == font) return instance;
    depend_on_font_library(player, font);
    FontRecord *instance = (FontRecord *)lumo_arena_alloc_aligned_tagged(player, player, sizeof(FontRecord),
                                                                         alignof(FontRecord),
                                                                         LUMO_MEM_DICT_FONT_REFERENCE);
    // The copy is shallow: glyph_mesh_cache still points at the shared array, so players share
    // outline meshes. The glyph cache heads are replaced below, since those entries belong to one
    // player.
    memcpy(instance, font, sizeof *instance);
    instance->needs_instance = 0;
    instance->source_font = font;
    instance->next_instance = player->font_instances;
    player->font_instances = instance;
    instance->glyph_cache_heads = nullptr;
    if (font->glyph_count > 0) {
        size_t bytes = (size_t)font->glyph_count * sizeof(GlyphCacheEntry *);
        instance->glyph_cache_heads =
            (GlyphCacheEntry **)lumo_arena_alloc_tagged(player, player, bytes, LUMO_MEM_DICT_FONT_CACHE_INDEX);
        memset(instance->glyph_cache_heads, 0, bytes);
    }
    // A TrueType instance answers through its own copy of the parser state.
    if (instance->provider_user == font) instance->provider_user = instance;
    return instance;
}

// The pointer returned differs from lumo_fallback_font itself: it is this player's copy, with its
// own glyph cache.
FontRecord *lumo_fallback_font_instance(Lumo *player) {
    return lumo_fallback_font != nullptr ? lumo_font_instance_for_player(player, lumo_fallback_font) : nullptr;
}

// Finds or makes the shared ShapeInfo for one of the font's own glyphs. Extended indices are
// refused here, so a fallback glyph must be asked for with the fallback's record and its own
// index. Null also means that the font has no mesh cache or that memory ran out.
ShapeInfo *lumo_font_glyph_shape_info(FontRecord *font, int32_t glyph) {
    if (font == nullptr || glyph < 0 || glyph >= font->glyph_count || font->glyph_mesh_cache == nullptr)
        return nullptr;
    // The owner stored below must be the shared record, not a player's instance: the ShapeInfo is
    // used by several players and outlives the arena that holds the instance.
    FontRecord *source = font->source_font != nullptr ? font->source_font : font;
    ShapeInfo **slot = &font->glyph_mesh_cache[glyph];
    if (*slot == nullptr) {
        ShapeInfo *info = (ShapeInfo *)lumo_calloc_nothrow(LUMO_GLOBAL, sizeof(ShapeInfo),
                                                          LUMO_MEM_GR_FONT_CACHE_ENTRY, LUMO_HERE);
        if (info == nullptr) return nullptr;
        info->outline_count = 1;
        info->has_curves = 1;
        // Marks that owner holds a FontRecord behind the cast and not a player; code that reads
        // owner has to check this first.
        info->owner_indirect = 1;
        info->owner = (Lumo *)(void *)source;
        // In place of the outline array: the glyph index, by which the mesh cache finds this slot.
        info->outlines = (ShapeOutline *)(uintptr_t)(uint32_t)glyph;
        *slot = info;
    }
    return *slot;
}
