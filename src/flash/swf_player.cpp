// Player and library creation and destruction: the record with its heap, arena and scratch area, the SWF
// header checks, decoding, linking to the open libraries, loading of the ABC code in dependency order,
// finishing (linkage, display roots, defaults, class tables, lock, debug tool, clock), the start-up run of
// LumoPlayerInitializeAndTickRS, and destruction.
#include <stdio.h>
#include <stdlib.h>

#include "as3vm_gc.h"
#include "as3vm_host.h"
#include "lumo_alloc.h"
#include "lumo_config.h"
#include "lumo_font.h"
#include "lumo_frame.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "lumo_sound.h"
#include "lumo_strings.h"
#include "swf_as3_entry.h"
#include "swf_converted.h"
#include "swf_decode.h"
#include "swf_display.h"
#include "swf_draw.h"
#include "swf_font.h"
#include "swf_jpeg.h"
#include "swf_play.h"
#include "swf_player.h"

#include "as3vm_gc.h"
#include "swf_playhead.h"
#include "swf_shape.h"
#include "swf_timeline.h"

// Shared by the two places that fail without a more exact message: create_from_memory, when a
// creation fails and nothing was reported, and read_whole_file, when no buffer could be had.
static const char k_creation_oom[] = "Out of memory during Player/Library creation";
static const char k_bad_header[] = "creating from .swf: incorrect header (corrupt or wrong type of file)";
static const uint8_t k_converted_magic[4] = {'L', 'u', 0x0A, 0xED};

enum {
    SWF_HEADER_SIZE = 8,
    FILE_NAME_CAPACITY = 256,
    NAME_CAPACITY = 64,
    LIBRARY_URL_UNITS = 512,    // UTF-16 units of a library URL given as UTF-8, terminator included
    PROFILER_URL_BYTES = 256,
    DEFAULT_DISPLAY_WIDTH = 640,
    DEFAULT_DISPLAY_HEIGHT = 480,
    DEFAULT_ANTIALIAS = 10,
    DEFAULT_GLYPH_CACHE = 512
};

// The URL pointer alone tells a library from a player, whatever text it points to. The answer is
// therefore only right once lumo_set_library_url has run, and a player must never be given a URL,
// or it would lose its lock, its class tables and its clock reset.
static int32_t is_library_record(const Lumo *record) { return record->library_url != nullptr; }

// ---- clock ----

uint64_t lumo_time_ms(Lumo *player) {
    // A debug_time other than 0 replaces the system clock for this player, so every reading gives
    // the same moment until the field changes.
    if (player->debug_time != 0.0) {
        // The milliseconds of a fixed time beyond the 64-bit range stay at its end.
        double ms = player->debug_time * 1000.0;
        // A fixed time of 1.5 gives 1500. A negative product, or one that is not a number, fails
        // the first comparison and gives 0. The upper bound is 2 to the power of 64, because
        // converting a larger double to uint64_t is undefined in C++.
        return ms > 0.0 ? (ms < 18446744073709551616.0 ? (uint64_t)ms : UINT64_MAX) : 0;
    }
    return lumo_ticks_to_ms(lumo_time_ticks());
}

double lumo_time_seconds(Lumo *player) {
    if (player->debug_time != 0.0) return player->debug_time;
    return lumo_ticks_to_seconds(lumo_time_ticks());
}

// Restarts the clock from now: the totals go to zero and the last reading becomes the present. It
// runs after each long stretch of work (creation, start-up, play from a file), so that the time
// spent there is not later counted as elapsed movie time.
static void reset_clock(Lumo *player) {
    for (int32_t i = 0; i < 3; i++) player->properties.time_accumulators[i] = 0.0;
    player->last_clock = lumo_time_seconds(player);
}

// ---- linking and code loading ----

static int32_t load_blocks(Lumo *player, const LumoPlayerConfig *config, struct As3AbcFile **list,
                           const AbcBlock *blocks, int32_t slot) {
    // The result is 0 only when a block fails to load. Having no code, or no machine to run it,
    // counts as success, so callers must look at pending_error to learn of errors raised on the
    // way.
    if (blocks == nullptr) return 1;
    if (player->vm == nullptr && !lumo_as3_create_vm(player, config)) return 1;  // no machine: code is kept
    for (const AbcBlock *block = blocks; block != nullptr; block = block->next)
        if (!lumo_as3_load_abc_block(player, list, block, slot)) return 0;
    return 1;
}

// The code blocks belong to the library, but the loaded files are listed in the player's own
// library_abc_files under the slot. Each player that needs the library thus loads the code for
// itself.
static int32_t load_library_abc(Lumo *player, const LumoPlayerConfig *config, int32_t slot) {
    Lumo *library = lumo_library_from_slot(slot);
    if (library == nullptr) return 1;
    return load_blocks(player, config, &player->library_abc_files[slot], library->abc_blocks, slot);
}

// Loads a library's code after the code of the libraries it needs. Example: slot 2 needs slots 0
// and 1 (mask 0b011) and the player has none yet. Slots 0, 1 and 2 are loaded in that order,
// needed_libraries becomes 0b111, and loaded_libraries gains only bit 2. Load failures are not
// returned; lumo_link_libraries finds them in pending_error.
static void link_library(Lumo *player, const LumoPlayerConfig *config, int32_t slot) {
    Lumo *library = lumo_library_from_slot(slot);
    if (library == nullptr) return;
    uint32_t bit = 1u << slot;
    uint32_t dependencies = library->needed_libraries & ~bit;
    if (dependencies != 0) {
        for (int32_t other = 0; other < LUMO_LIBRARY_SLOTS; other++) {
            uint32_t other_bit = 1u << other;
            if ((dependencies & other_bit) && !(player->needed_libraries & other_bit)) {
                // The bit is set before the load, so a dependency shared by several libraries is
                // loaded into this player once.
                player->needed_libraries |= other_bit;
                if (!load_library_abc(player, config, other)) break;
            }
        }
        player->needed_libraries |= dependencies;
    }
    // The bit may already be set because an earlier import needed this library. Its code is then
    // in the player, and only the link itself is still to be recorded.
    if (!(player->needed_libraries & bit)) load_library_abc(player, config, slot);
    player->loaded_libraries |= bit;
    player->needed_libraries |= bit;
    // The count goes up exactly where a loaded_libraries bit is newly set. unlink_libraries takes
    // one off per bit, so the two must stay paired, or a library could never be destroyed or would
    // go while still in use.
    __atomic_add_fetch(&library->dependency_count, 1u, __ATOMIC_ACQ_REL);
}

// Links the record to the libraries it imports. A library linking a library counts as its dependant too,
// so that the imported definitions it holds outlive it.
int32_t lumo_link_libraries(Lumo *record, const LumoPlayerConfig *config, const int32_t *imports, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        int32_t slot = imports[i];
        uint32_t bit = 1u << slot;
        // An import list may name a slot twice. The second time is skipped, which keeps the
        // dependency count at one per record.
        if (record->loaded_libraries & bit) continue;
        Lumo *library = lumo_library_from_slot(slot);
        if (library == nullptr) continue;
        // A library has no machine and loads no code here. It takes over the needed bits of what
        // it imports, so its mask also covers indirect dependencies, and link_library can later
        // load them all from this one mask.
        if (is_library_record(record)) {
            record->loaded_libraries |= bit;
            record->needed_libraries |= bit | library->needed_libraries;
            __atomic_add_fetch(&library->dependency_count, 1u, __ATOMIC_ACQ_REL);
        } else {
            link_library(record, config, slot);
        }
        if (record->pending_error != 0) return 0;
    }
    if (!is_library_record(record)) {
        // The movie's own blocks come last, under slot -1, when the classes of its libraries are
        // already loaded. The load arena can be released only after this, since it serves all the
        // loads.
        load_blocks(record, config, &record->abc_files, record->abc_blocks, -1);
        if (record->vm != nullptr) lumo_as3_release_load_arena(record);
    }
    return record->pending_error == 0;
}

// ---- finishing ----

static void init_display_roots(Lumo *player) {
    player->display_width = DEFAULT_DISPLAY_WIDTH;
    player->display_height = DEFAULT_DISPLAY_HEIGHT;
    // A missing or negative stage size is raised to 1 so that the divisions below stay defined.
    // Example: a 320 by 240 stage on the default 640 by 480 display gets a scale of 2.0 both ways.
    int32_t width = LUMO_MAX(player->properties.stage_width, 1);
    int32_t height = LUMO_MAX(player->properties.stage_height, 1);
    player->stage_scale_x = (float)DEFAULT_DISPLAY_WIDTH / (float)width;
    player->stage_scale_y = (float)DEFAULT_DISPLAY_HEIGHT / (float)height;
    lumo_init_display_nodes(player);
    lumo_draw_init_player(player);
    // Every command list is prepared now, while the record is still private to its creator: a library's
    // sprites are then never written when players first play them.
    lumo_prepare_timelines(player);
}

static void set_player_defaults(Lumo *record) {
    record->antialias_level = DEFAULT_ANTIALIAS;
    record->curve_tolerance = 0.25f;
    record->glyph_cache_settings[0] = DEFAULT_GLYPH_CACHE;
    record->glyph_cache_settings[1] = DEFAULT_GLYPH_CACHE;
    record->glyph_cache_sizes[0] = 16.0f;
    record->glyph_cache_sizes[1] = 16.0f;
    record->pixel_scale_x = 1.0f;
    record->pixel_scale_y = 1.0f;
    record->stage_focus_rect = 1;
    for (int32_t i = 0; i < 2; i++) {
        record->last_event_position[i] = -25000;
        record->mouse_stage[i] = -25000.0f;
        record->mouse_pixels[i] = -25000.0f;
        // Entries 0 and 1 hold the lower bounds and entries 2 and 3 the upper ones, so each turn
        // of the loop fills one axis. The range is so wide that it does not confine a drag in
        // practice.
        record->drag_bounds[i] = -555000.0f;
        record->drag_bounds[i + 2] = 555000.0f;
    }
    // Libraries stop here: sound volume, output buses, stack recovery and mouse processing are set
    // for players only.
    if (is_library_record(record)) return;
    record->volume = 1.0f;
    record->output_buses = 1;
    record->recover_stacks = 1;
    record->recover_temp_roots = 1;
    record->mouse_processing = 1;
}

// The document class (linkage id 0) and the class of every linked definition, then per needed library a
// table from its linkage ids to the classes its own code defined.
static void build_as3_class_tables(Lumo *player) {
    LUMO_ZONE_BEGIN("(lumo) Build AS3 class tables");
    for (uint32_t i = 0; i < player->linkage_count; i++) {
        LinkageEntry *entry = &player->linkage[i];
        if (entry->character_id == 0) {
            struct As3Class *document = lumo_find_as3_class(player, entry->class_name, -1);
            if (document != nullptr) lumo_as3_set_document_class(player, document);
            continue;
        }
        CharacterDef *definition = entry->definition;
        // A definition can be listed under several class names. Once one of them has given it a
        // class, the later entries leave it alone, so the first name whose class is found wins.
        if (definition == nullptr || definition->script_class != nullptr) continue;
        // The definition's own slot decides where the class is looked up: -1 for the movie's code,
        // otherwise the library that the definition came from. The name is kept below even when no
        // class is found.
        struct As3Class *script_class = lumo_find_as3_class(player, entry->class_name, definition->library_slot);
        definition->class_name = entry->class_name;
        definition->script_class = script_class;
        if (script_class != nullptr) lumo_as3_link_class(script_class, definition);
    }
    for (int32_t slot = 0; slot < LUMO_LIBRARY_SLOTS; slot++) {
        Lumo *library = (player->needed_libraries & (1u << slot)) ? lumo_library_from_slot(slot) : nullptr;
        if (library == nullptr || library->dictionary_size == 0) continue;
        struct As3Class **table = (struct As3Class **)lumo_arena_alloc_tagged(
            player, player, library->dictionary_size * sizeof(struct As3Class *), LUMO_MEM_LIBRARY_IMPORT_TABLE);
        // The table is indexed by character id and therefore as long as the library's dictionary.
        // Clearing it matters because ids without a class are never written below and must read as
        // null.
        memset(table, 0, library->dictionary_size * sizeof(struct As3Class *));
        for (uint32_t i = 0; i < library->linkage_count; i++) {
            const LinkageEntry *entry = &library->linkage[i];
            if (entry->character_id >= library->dictionary_size) continue;
            struct As3Class *script_class = lumo_find_as3_class(player, entry->class_name, slot);
            if (script_class == nullptr) continue;
            // The class is noted in this player's table and not on the library's definition,
            // because the library is shared while the class comes from code loaded into this
            // player alone.
            table[entry->character_id] = script_class;
            if (entry->definition != nullptr) lumo_as3_link_class(script_class, entry->definition);
        }
        player->library_class_tables[slot] = table;
    }
    LUMO_ZONE_END();
}

// ---- bitmap export table and font index ----

static int compare_bitmap_exports(const void *a, const void *b) {
    return lumo_wcscmp(((const BitmapExportEntry *)a)->name, ((const BitmapExportEntry *)b)->name);
}

static int compare_font_entries(const void *a, const void *b) {
    return lumo_wcscmp(((const FontIndexEntry *)a)->name, ((const FontIndexEntry *)b)->name);
}

// The bitmap a linked definition stands for: a bitmap itself, or a sprite whose first frame is one
// placement of a bitmap or of a shape whose only fill is a bitmap fill.
static CharacterDef *exported_bitmap(CharacterDef *definition) {
    if (definition == nullptr) return nullptr;
    if (definition->kind == LUMO_KIND_BITMAP) return definition;
    if (definition->kind != LUMO_KIND_MOVIE_CLIP) return nullptr;
    // Exactly one placement directly followed by the end of the frame is accepted. A second
    // placement, or any other command in between, means that the sprite is more than a plain
    // wrapper around a bitmap.
    const FrameCommand *first = ((const MovieClipDef *)definition)->commands.head;
    if (first == nullptr || first->type != LUMO_COMMAND_PLACE || first->next == nullptr ||
        first->next->type != LUMO_COMMAND_END_FRAME)
        return nullptr;
    CharacterDef *placed = ((const PlaceCommand *)first)->definition;
    if (placed == nullptr) return nullptr;
    if (placed->kind == LUMO_KIND_BITMAP) return placed;
    if (placed->kind != LUMO_KIND_SHAPE) return nullptr;
    const ShapeInfo *info = &((const ShapeDef *)placed)->info;
    const FillStyle *only = nullptr;
    int32_t fills = 0;
    for (uint32_t i = 0; i < info->outline_count && info->outlines != nullptr; i++) {
        const FillStyleArray *array = info->outlines[i].fill_styles;
        int32_t count = lumo_fill_style_count(array);
        // This keeps the first fill of the latest array that has any. It is the right one only
        // when the total ends at 1, which is checked after the loop. Counts of 0, 1 and 0 over
        // three outlines give a total of 1 and pass; counts of 1 and 1 give 2 and are refused.
        if (count > 0) only = lumo_fill_styles(array);
        fills += count;
    }
    // The count has to be tested first: with no fills at all, only is still null and must not be
    // read.
    if (fills != 1 || only->type < 0x40 || only->type > 0x43) return nullptr;
    return (CharacterDef *)only->bitmap;
}

// Runs in two modes: with a null table it only counts, with a table it also writes. Both modes go
// through the same tests, so the counting pass gives exactly the room that the filling pass needs.
static void add_bitmap_exports(const Lumo *source, BitmapExportEntry *table, uint32_t *count) {
    for (uint32_t i = 0; i < source->linkage_count; i++) {
        CharacterDef *bitmap = exported_bitmap(source->linkage[i].definition);
        if (bitmap == nullptr || source->linkage[i].class_name == nullptr) continue;
        if (table != nullptr) {
            table[*count].name = source->linkage[i].class_name;
            table[*count].bitmap = bitmap;
        }
        (*count)++;
    }
}

// Collects the bitmaps of the player and of every library it needs into one table sorted by name.
// Names and bitmaps are pointers into the player and the libraries, not copies, so the table
// relies on the links that keep those libraries open.
void lumo_build_bitmap_export_table(Lumo *player) {
    uint32_t count = 0;
    add_bitmap_exports(player, nullptr, &count);
    for (int32_t slot = 0; slot < LUMO_LIBRARY_SLOTS; slot++) {
        Lumo *library = (player->needed_libraries & (1u << slot)) ? lumo_library_from_slot(slot) : nullptr;
        if (library != nullptr) add_bitmap_exports(library, nullptr, &count);
    }
    // Cleared before the early return, so a player without exported bitmaps has a null table and a
    // count of 0.
    player->bitmap_exports = nullptr;
    player->bitmap_export_count = 0;
    if (count == 0) return;
    BitmapExportEntry *table = (BitmapExportEntry *)lumo_arena_alloc_tagged(
        player, player, count * sizeof(BitmapExportEntry), LUMO_MEM_DICT_BITMAP_INDEX);
    uint32_t filled = 0;
    add_bitmap_exports(player, table, &filled);
    for (int32_t slot = 0; slot < LUMO_LIBRARY_SLOTS; slot++) {
        Lumo *library = (player->needed_libraries & (1u << slot)) ? lumo_library_from_slot(slot) : nullptr;
        if (library != nullptr) add_bitmap_exports(library, table, &filled);
    }
    // The order is that of lumo_wcscmp, and a search in the table has to compare the same way.
    // qsort promises nothing about equal names, so which of two entries with the same name comes
    // first is not fixed.
    qsort(table, filled, sizeof *table, compare_bitmap_exports);
    player->bitmap_exports = table;
    player->bitmap_export_count = filled;
}

// The fonts of a record's own dictionary (imported definitions are their library's).
static void add_dictionary_fonts(const Lumo *source, FontIndexEntry *table, uint32_t *count) {
    for (uint32_t id = 0; id < source->dictionary_size; id++) {
        CharacterDef *definition = source->dictionary[id];
        if (definition == nullptr || definition->kind != LUMO_KIND_FONT) continue;
        // The dictionary also holds imported definitions. Those carry the slot of their library
        // and are added when that library is visited, so without this test a font would be listed
        // twice.
        if (definition->library_slot != source->library_slot) continue;
        FontDef *font = (FontDef *)definition;
        if (font->record.name == nullptr) continue;
        if (table != nullptr) {
            table[*count].name = font->record.name;
            table[*count].font = &font->record;
        }
        (*count)++;
    }
}

// Gathers fonts from the record itself, from libraries that are needed or have global fonts, and
// from the installed fonts. As with the bitmap exports, a null table means counting only, and both
// passes must visit the same sources.
static void add_index_sources(const Lumo *player, FontIndexEntry *table, uint32_t *count) {
    add_dictionary_fonts(player, table, count);
    for (int32_t slot = 0; slot < LUMO_LIBRARY_SLOTS; slot++) {
        Lumo *library = lumo_library_from_slot(slot);
        if (library == nullptr || library == player) continue;
        if ((player->needed_libraries & (1u << slot)) || library->fonts_global)
            add_dictionary_fonts(library, table, count);
    }
    // The bound is the capacity of the array and not the number of fonts in it, so unused places
    // occur and are recognised by their null name.
    for (int32_t i = 0; i < lumo_installed_font_capacity && lumo_installed_fonts != nullptr; i++) {
        FontRecord *font = &lumo_installed_fonts[i];
        if (font->name == nullptr) continue;
        if (table != nullptr) {
            table[*count].name = font->name;
            table[*count].font = font;
        }
        (*count)++;
    }
}

void lumo_initialize_font_index(Lumo *player) {
    LUMO_ZONE_BEGIN("(lumo) Initialize font index");
    // The index points at the fonts of global libraries the player does not link, and at installed fonts:
    // the player counts as a dependant of those libraries, and the installed fonts stay while it lives.
    for (int32_t slot = 0; slot < LUMO_LIBRARY_SLOTS; slot++) {
        Lumo *library = lumo_library_from_slot(slot);
        uint32_t bit = 1u << slot;
        if (library == nullptr || library == player || !library->fonts_global) continue;
        // A library that is already linked was counted then, and one that is needed indirectly is
        // held open by the library that imports it. The font_libraries bit also keeps a second run
        // of this function from counting the same library again.
        if ((player->needed_libraries | player->loaded_libraries | player->font_libraries) & bit) continue;
        player->font_libraries |= bit;
        __atomic_add_fetch(&library->dependency_count, 1u, __ATOMIC_ACQ_REL);
    }
    lumo_font_count_index(player);
    uint32_t count = 0;
    add_index_sources(player, nullptr, &count);
    player->font_index = nullptr;
    player->font_index_count = 0;
    if (count > 0) {
        FontIndexEntry *table = (FontIndexEntry *)lumo_arena_alloc_tagged(player, player, count * sizeof(FontIndexEntry),
                                                                          LUMO_MEM_DICT_FONT_INDEX);
        uint32_t filled = 0;
        add_index_sources(player, table, &filled);
        qsort(table, filled, sizeof *table, compare_font_entries);
        player->font_index = table;
        player->font_index_count = filled;
    }
    LUMO_ZONE_END();
}

// Common last stage of creation. Definitions are resolved first because the class tables and the
// bitmap exports read them. The display roots come before the scene objects, and the font index
// comes after the movie's own fonts are completed. A return of 0 makes the caller discard the
// record.
int32_t lumo_finish_creation(Lumo *record, int32_t from_swf) {
    for (uint32_t i = 0; i < record->linkage_count; i++) {
        LinkageEntry *entry = &record->linkage[i];
        // Entries that already carry a definition are kept; only the open ones are looked up by
        // their id.
        if (entry->definition == nullptr)
            entry->definition = lumo_dictionary_lookup(record, entry->character_id, LUMO_KIND_NONE);
    }
    if (from_swf) record->root_frame_count += 1;
    init_display_roots(record);
    if (record->vm != nullptr) lumo_as3_build_scene_objects(record);
    record->valid = 1;
    set_player_defaults(record);
    if (!is_library_record(record)) {
        if (record->vm != nullptr) {
            as3vm_host_reset_stacks(record);
            build_as3_class_tables(record);
            lumo_build_bitmap_export_table(record);
            // Creation made everything in the old heap; from here on the collector runs.
            as3vm_host_resume_collection(record);
        }
        // The text engine completes the records of the movie's own fonts now that the dictionary is whole.
        for (uint32_t id = 0; id < record->dictionary_size; id++) {
            CharacterDef *definition = record->dictionary[id];
            if (definition != nullptr && definition->kind == LUMO_KIND_FONT && definition->library_slot == -1)
                lumo_font_init_swf_provider((FontDef *)definition, record);
        }
        lumo_initialize_font_index(record);
        lumo_mutex_init(&record->lock, LUMO_MUTEX_PLAIN);
    }
    // The steps above return no status of their own, so errors they recorded are caught here
    // together. The valid flag is already set by then, but a record refused here is thrown away
    // whole.
    if (record->pending_error != 0) return 0;
    // Creation allocated old and collected nothing; from here on the collector runs.
    if (record->vm != nullptr) lumo_gc_set_suspended(record->vm, 0);
    if (!is_library_record(record)) {
        if (lumo_default_viewscope != nullptr) lumo_use_viewscope(record, lumo_default_viewscope);
        reset_clock(record);
    }
    return 1;
}

// ---- the SWF path ----

void lumo_copy_name(char *out, size_t capacity, const char *text) {
    out[0] = 0;
    if (text == nullptr) return;
    size_t length = strlen(text);
    // One byte is kept back for the terminator: with a capacity of 64, a name of 100 bytes is cut
    // to 63. The result is always terminated, and a null text gives an empty name.
    if (length > capacity - 1) length = capacity - 1;
    memcpy(out, text, length);
    out[length] = 0;
}

// Only reserves a slot. The record is registered under it after the whole creation has succeeded,
// and discard_failed gives the slot back if anything fails in between.
int32_t lumo_claim_library_slot(Lumo *record) {
    int32_t slot = lumo_library_claim_slot();
    if (slot < 0) {
        lumo_report(nullptr, LUMO_ERROR_LIBRARY, "Can't create Library since the limit for open libraries (%d) has been reached",
                    (int32_t)LUMO_LIBRARY_SLOTS);
        return 0;
    }
    record->library_slot = (int8_t)slot;
    return 1;
}

// Copies the URL into the record's arena, so the caller's buffer is not needed afterwards. The
// terminator is counted in: a URL of 3 units takes 4. From this call on is_library_record is true
// for the record.
void lumo_set_library_url(Lumo *record, const lumo_char16 *url) {
    size_t units = lumo_wcslen(url) + 1;
    lumo_char16 *copy =
        (lumo_char16 *)lumo_arena_alloc_tagged(record, record, units * sizeof(lumo_char16), LUMO_MEM_LIBRARY_URL);
    memcpy(copy, url, units * sizeof(lumo_char16));
    record->library_url = copy;
}

static int32_t create_from_swf(Lumo *record, const lumo_char16 *url, const uint8_t *data, size_t size,
                               LumoPlayerConfig *config) {
    // Fewer than 8 bytes hold no header: nothing of them is read as one.
    if (data == nullptr || size < SWF_HEADER_SIZE) {
        lumo_report(record, LUMO_ERROR_LOAD, k_bad_header);
        return 0;
    }
    // The first letter tells how the body is stored: F for plain, C for zlib-compressed. It is
    // handed on to the decoder, which gets only the bytes after the 8-byte header and could not
    // see it otherwise.
    uint32_t signature = data[0];
    if ((signature != 'F' && signature != 'C') || data[1] != 'W' || data[2] != 'S') {
        lumo_report(record, LUMO_ERROR_LOAD, k_bad_header);
        return 0;
    }
    uint32_t version = data[3];
    if (version < 3) {
        lumo_report(record, LUMO_ERROR_LOAD, "creating from .swf: version less than 3");
        return 0;
    }
    if (version >= 13 && !lumo_config_bool[1]) {
        lumo_report(record, LUMO_ERROR_LOAD, "creating from .swf: version newer than 10");
        return 0;
    }
    record->properties.version = (int32_t)version;
    lumo_copy_name(record->file_name, FILE_NAME_CAPACITY, config != nullptr ? config->file_name : nullptr);
    lumo_copy_name(record->name, NAME_CAPACITY, config != nullptr ? config->name : nullptr);

    // This has to come before decoding and linking, as the code below asks is_library_record
    // whether to create a machine and how to link.
    if (url != nullptr) {
        if (!lumo_claim_library_slot(record)) return 0;
        lumo_set_library_url(record, url);
    }

    record->movie_size = size;
    // The length field is little-endian: the bytes 10 27 00 00 in hex give 0x2710, which is 10000.
    // It is stored beside the real size of the data and not compared with it here.
    record->declared_size = (uint32_t)data[4] | (uint32_t)data[5] << 8 | (uint32_t)data[6] << 16 | (uint32_t)data[7] << 24;
    lumo_fontcache_reset(record, 0);
    int32_t imports[LUMO_IMPORT_LIST_MAX];
    int32_t import_count = 0;
    LUMO_ZONE_BEGIN("(lumo) Decode SWF");
    int32_t decoded = lumo_decode_swf_body(record, signature, data + SWF_HEADER_SIZE, size - SWF_HEADER_SIZE,
                                           config, imports, &import_count);
    LUMO_ZONE_END();
    // Set even when decoding failed, because a half-decoded record may already hold nodes and a
    // dictionary, and destroy_record_contents uses this flag to decide whether to free them.
    record->decoded = 1;
    // A player whose movie has code gets its machine before linking. For a movie without code,
    // load_blocks creates one only if a linked library brings some.
    if (decoded && !is_library_record(record) && record->has_abc) lumo_as3_create_vm(record, config);
    if (!decoded || record->pending_error != 0) return 0;
    if (!lumo_link_libraries(record, config, imports, import_count)) return 0;
    return lumo_finish_creation(record, 1);
}

// ---- the common body ----

// Everything a record owns goes with its heap; with a leak callback the pieces are freed first, so that
// the report shows only what was lost.
static void destroy_record_contents(Lumo *record) {
    lumo_font_release_index(record);
    if (lumo_leak_callback != nullptr) {
        lumo_discard_queued_gotos(record);
        if (record->decoded) lumo_dispobj_free_tree(record);
        if (record->vm != nullptr) lumo_as3_destroy_vm(record);
        // A dictionary that lies inside the image is not a block of its own, so it must not be
        // passed to lumo_free.
        if (record->decoded && !record->dictionary_in_image) {
            lumo_free(record, record->dictionary);
            record->dictionary = nullptr;
            record->dictionary_size = 0;
        }
    }
    // This is done with or without a leak callback, and before lumo_destroy_record, after which
    // the record can no longer be read.
    if (record->jpeg_tables != nullptr) {
        lumo_jpeg_destroy_tables(record->jpeg_tables);
        record->jpeg_tables = nullptr;
    }
    lumo_destroy_record(record);
}

// Each library the record links loses it as a dependant.
static void unlink_libraries(Lumo *record) {
    for (int32_t slot = 0; slot < LUMO_LIBRARY_SLOTS; slot++) {
        // Both masks stand for one count each, and lumo_initialize_font_index never sets a bit
        // that is in loaded_libraries, so one subtraction per slot is right. Bits found only in
        // needed_libraries were never counted.
        if (!((record->loaded_libraries | record->font_libraries) & (1u << slot))) continue;
        Lumo *library = lumo_library_from_slot(slot);
        if (library != nullptr) __atomic_sub_fetch(&library->dependency_count, 1u, __ATOMIC_ACQ_REL);
    }
    // With the masks cleared, a second call would take nothing more off the counts.
    record->loaded_libraries = 0;
    record->font_libraries = 0;
}

// A creation that failed after linking gives its links back, so that the libraries can go.
static void discard_failed(Lumo *record) {
    // The slot is negative for a player and for a library that failed before it could claim one;
    // there is nothing to release then.
    if (record->library_slot >= 0) lumo_library_release_slot(record->library_slot);
    record->library_slot = -1;
    unlink_libraries(record);
    lumo_mutex_destroy(&record->lock);
    destroy_record_contents(record);
}

static Lumo *create_from_memory(const lumo_char16 *url, const void *data, size_t size, LumoPlayerConfig *config,
                                int32_t from_file) {
    // The caller's allocator is used only if its alloc callback is set; otherwise the record lives
    // on the global one.
    const LumoAllocator *allocator =
        (config != nullptr && config->allocator.alloc != nullptr) ? &config->allocator : &lumo_global_allocator;
    // Remembered so that a failure can be told apart later: if the number has not moved by then,
    // no step has reported and the out-of-memory message is sent.
    uint32_t errors_before = lumo_report_errors_made();
    Lumo *record = lumo_create_record(allocator, url != nullptr);
    if (record == nullptr) return nullptr;
    // Claimed while it is made: a callback of the creation (a report, the allocator) cannot destroy it.
    record->busy = 1;
    // 0 is a valid slot, so the field must say -1 before anything can fail, or discard_failed
    // would release a slot that belongs to another library.
    record->library_slot = -1;
    if (config != nullptr) config->converted_value = 0;
    volatile int32_t created = 0;
    LUMO_FRAME_TRY(record) {
        const uint8_t *bytes = (const uint8_t *)data;
        if (bytes != nullptr && size >= sizeof k_converted_magic && memcmp(bytes, k_converted_magic, 4) == 0) {
            // Data read from a file is never used in place, whatever the configuration says,
            // because lumo_player_create_from_file_and_play frees that buffer as soon as the
            // creation returns.
            int32_t in_place = config != nullptr && config->converted_in_place != 0 && !from_file;
            created = lumo_create_from_lumo_file(record, url, data, size, config, in_place);
        } else {
            created = create_from_swf(record, url, bytes, size, config);
        }
        if (created && url == nullptr && record->vm == nullptr && record->pending_error == 0)
            lumo_report(record, LUMO_WARNING_NO_AS3, "Player contains no AS3 code");
    } else {
        created = 0;
    }
    // The frame is closed on both paths and before a failed record is discarded, since the frame
    // belongs to that record.
    lumo_frame_close(record);
    if (!created) {
        // Steps that fail without a report of their own fail for want of memory (an allocation that may
        // answer null): a refused creation is always reported.
        if (lumo_report_errors_made() == errors_before) lumo_report(nullptr, LUMO_ERROR_OUT_OF_MEMORY, k_creation_oom);
        discard_failed(record);
        return nullptr;
    }
    lumo_reset_text_cursor_flash();
    // The claim is dropped last. The release order makes all writes of the creation visible to a
    // thread that afterwards takes the record with an acquiring operation.
    __atomic_store_n(&record->busy, 0u, __ATOMIC_RELEASE);
    return record;
}

Lumo *lumo_player_create_from_memory(const void *data, size_t size, LumoPlayerConfig *config) {
    LUMO_ZONE_BEGIN("LumoPlayerCreateFromMemory");
    Lumo *player = create_from_memory(nullptr, data, size, config, 0);
    LUMO_ZONE_END();
    return player;
}

LumoLibrary lumo_library_create_from_memory_utf16(const lumo_char16 *url, const void *data, size_t size,
                                                  LumoPlayerConfig *config) {
    static const lumo_char16 empty[1] = {0};
    // create_from_memory treats a null URL as a request for a player, so a library without a URL
    // gets a pointer to an empty one instead.
    if (url == nullptr) url = empty;
    static LumoZoneSite zone;
    if (lumo_proflux) {
        char name[PROFILER_URL_BYTES];
        if (lumo_utf16_to_utf8(name, sizeof name, url, -1, 1) < 0) name[0] = 0;
        lumo_zone_enter_string(&zone, __FILE__, __LINE__, "LumoLibraryCreateFromMemoryUTF16 %s",
                               lumo_profiler_dynamic_string(name));
    }
    LumoLibrary handle = -1;
    Lumo *library = create_from_memory(url, data, size, config, 0);
    if (library != nullptr) {
        // The library becomes reachable through its handle only now that it is complete. If
        // creation failed, the handle stays -1.
        handle = library->library_slot;
        lumo_library_register(handle, library);
        if (library->export_count == 0 && library->linkage_count == 0)
            lumo_report(library, LUMO_WARNING_NO_EXPORTS, "Library '%S' defines no exports", library->library_url);
    }
    LUMO_ZONE_END();
    return handle;
}

LumoLibrary lumo_library_create_from_memory(const char *url, const void *data, size_t size,
                                            LumoPlayerConfig *config) {
    lumo_char16 url16[LIBRARY_URL_UNITS];
    // Unlike the UTF-16 entry, this one refuses a null URL. The converted text lives on the stack,
    // which is enough because the record stores its own copy of the URL.
    if (url == nullptr || lumo_utf8_to_utf16(url16, LIBRARY_URL_UNITS, url, -1, -1, 0) < 0) {
        lumo_report(nullptr, LUMO_ERROR_LIBRARY, "Library URL contained invalid UTF8 so library was not loaded");
        return -1;
    }
    return lumo_library_create_from_memory_utf16(url16, data, size, config);
}

LUMO_EXPORT void LumoLibraryMakeFontsGlobal(LumoLibrary library, int32_t on) {
    Lumo *record = lumo_library_from_slot(library);
    // Only font indexes built after this call see the change. A player that already counts as a
    // dependant keeps its hold when the flag is switched off, until it is destroyed.
    if (record != nullptr) record->fonts_global = on ? 1 : 0;
}

// ---- creation from a file ----

static void *file_buffer_alloc(const LumoPlayerConfig *config, size_t size) {
    // An allocator may answer null for 0 bytes, which would look like a lack of memory. With 1
    // byte an empty file gets a buffer and is then refused for its incorrect header.
    if (size == 0) size = 1;
    if (config != nullptr && config->allocator.alloc != nullptr) {
        size_t actual = size;
        return config->allocator.alloc(config->allocator.user, size, &actual);
    }
    return lumo_global_alloc(size);
}

// Makes the same choice as file_buffer_alloc, so it must be given the same configuration. A block
// from a custom allocator without a free callback is left to that allocator and never goes to the
// global heap.
static void file_buffer_free(const LumoPlayerConfig *config, void *block) {
    if (block == nullptr) return;
    if (config != nullptr && config->allocator.alloc != nullptr) {
        if (config->allocator.free != nullptr) config->allocator.free(config->allocator.user, block);
        return;
    }
    lumo_global_free(block);
}

// The whole file in a buffer from the configuration's allocator or the global heap; null after reporting.
static void *read_whole_file(const char *path, const LumoPlayerConfig *config, size_t *out_size) {
    static const char k_read_failed[] = "Couldn't read from file '%s' in LumoPlayerCreateFromFileAndPlay";
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        lumo_report(nullptr, LUMO_ERROR_LOAD, "Couldn't open file '%s' in LumoPlayerCreateFromFileAndPlay",
                    path != nullptr ? path : "");
        return nullptr;
    }
    // -1 stands for every way of not getting a length, a failed seek as well as a failed ftell, so
    // that one test below covers them.
    long length = -1;
    if (fseek(file, 0, SEEK_END) == 0) length = ftell(file);
    // What opens but cannot be read (a directory, whose seek gives any length) fails on its first byte,
    // before a buffer of that length is asked for.
    if (length > 0 && (fseek(file, 0, SEEK_SET) != 0 || fgetc(file) == EOF)) length = -1;
    // The second seek is needed even for a readable file, because the trial read above has moved
    // past the first byte.
    if (length < 0 || fseek(file, 0, SEEK_SET) != 0) {
        lumo_report(nullptr, LUMO_ERROR_LOAD, k_read_failed, path);
        fclose(file);
        return nullptr;
    }
    void *buffer = file_buffer_alloc(config, (size_t)length);
    if (buffer == nullptr) {
        lumo_report(nullptr, LUMO_ERROR_OUT_OF_MEMORY, k_creation_oom);
        fclose(file);
        return nullptr;
    }
    // A short read counts as a failure, so the caller never gets a buffer whose tail was not
    // filled.
    if (length > 0 && fread(buffer, 1, (size_t)length, file) != (size_t)length) {
        lumo_report(nullptr, LUMO_ERROR_LOAD, k_read_failed, path);
        file_buffer_free(config, buffer);
        fclose(file);
        return nullptr;
    }
    fclose(file);
    *out_size = (size_t)length;
    return buffer;
}

Lumo *lumo_player_create_from_file_and_play(const char *path, LumoPlayerConfig *config) {
    static LumoZoneSite zone;
    if (lumo_proflux)
        lumo_zone_enter_string(&zone, __FILE__, __LINE__, "(lumo)LumoPlayerCreateFromFileAndPlay %s",
                               lumo_profiler_dynamic_string(path != nullptr ? path : ""));
    Lumo *player = nullptr;
    size_t size = 0;
    void *buffer = read_whole_file(path, config, &size);
    if (buffer != nullptr) {
        LumoPlayerConfig local;
        memset(&local, 0, sizeof local);
        // Without a configuration a zeroed local one stands in, so that the path can still be
        // passed on as the file name. It has no allocator, so the buffer is allocated and freed on
        // the global heap either way.
        LumoPlayerConfig *settings = config != nullptr ? config : &local;
        const char *saved_name = settings->file_name;
        if (saved_name == nullptr) settings->file_name = path;
        player = create_from_memory(nullptr, buffer, size, settings, 1);
        // The configuration belongs to the caller and leaves this function with the file name it
        // came with, also when the creation failed.
        settings->file_name = saved_name;
        file_buffer_free(config, buffer);
    }
    if (player != nullptr) {
        LumoPlayerInitializeAndTickRS(player);
        // A new player is not paused and has no voices: playing it only restarts the clock.
        player->paused = 0;
        reset_clock(player);
    }
    LUMO_ZONE_END();
    return player;
}

// ---- start-up ----

static void run_startup_script(Lumo *player) {
    lumo_as3_clear_exception(player);
    LUMO_ZONE_BEGIN("(lumo) Run startup script");
    int32_t constructed = lumo_as3_construct_root(player);
    LUMO_ZONE_END();
    if (!constructed) {
        // The first configuration flag decides what an exception in the document's constructor
        // means. When off, start-up ends here and the player becomes invalid; when on, the
        // exception is only a warning, is cleared, and the remaining steps still run.
        if (!lumo_config_bool[0]) {
            lumo_report(player, LUMO_ERROR_STARTUP, "ActionScript code threw uncaught exception during startup");
            player->valid = 0;
            return;
        }
        lumo_report(player, LUMO_WARNING_NO_AS3, "ActionScript code threw uncaught exception during startup");
        lumo_as3_clear_exception(player);
    }
    LUMO_ZONE_BEGIN("(lumo) Create initial movieclips");
    // From here on an uncaught exception is reported but does not end start-up. The order is
    // fixed: added events, first frame scripts, loader completion, activation.
    if (!lumo_as3_send_root_added_events(player)) lumo_report_uncaught_exception(player);
    LUMO_ZONE_END();
    LUMO_ZONE_BEGIN("(lumo) Initial framescripts");
    if (!lumo_as3_run_initial_frame_scripts(player)) {
        lumo_report_uncaught_exception(player);
        // Failing initial frame scripts also stop the root, but the loader and activate events are
        // still sent.
        lumo_as3_stop_root(player);
    }
    LUMO_ZONE_END();
    lumo_as3_clear_exception(player);
    lumo_as3_purge_dead_listeners(player);
    LUMO_ZONE_BEGIN("(lumo) Loader event");
    if (!lumo_as3_dispatch_loader_complete(player)) lumo_report_uncaught_exception(player);
    LUMO_ZONE_END();
    LUMO_ZONE_BEGIN("(lumo) Activate event");
    lumo_as3_broadcast(player, 1);
    lumo_as3_purge_dead_listeners(player);
    LUMO_ZONE_END();
    // Last on purpose: a render request made by any of the handlers above is answered by this one
    // broadcast.
    lumo_send_requested_render(player);
}

LumoResult lumo_player_initialize_and_tick(Lumo *player) {
    if (player->initialised) {
        lumo_report(player, LUMO_ERROR_REENTRY, "Called %s multiple times on same Lumo", "LumoPlayerInitializeAndTickRS");
        return LUMO_ERROR_REENTRY;
    }
    LUMO_ZONE_BEGIN("(lumo)LumoPlayerInitializeAndTickRS");
    // Set before any script runs, so a second call is refused even if it comes from within
    // start-up or after a start-up that failed.
    player->initialised = 1;
    player->start_time_ms = lumo_time_ms(player);
    volatile LumoResult result = LUMO_OK;
    LUMO_FRAME_TRY(player) {
        // Remembers that this player opened the sound system, so that lumo_player_destroy closes
        // it only if this call succeeded.
        if (lumo_sound_open()) player->holds_sound = 1;
        lumo_as3_host_call_begin(player);
        if (player->vm != nullptr) {
            run_startup_script(player);
            if (!player->valid) result = LUMO_ERROR_STARTUP;
        }
        // Without a machine no script can build the scene, so the root movie is built directly.
        if (player->vm == nullptr) {
            LUMO_ZONE_BEGIN("(lumo) build movies");
            lumo_build_root_movie(player);
            LUMO_ZONE_END();
        }
        if (player->valid) {
            // The clock starts after the start-up scripts, so a slow constructor does not make the
            // first tick see a large elapsed time. start_time_ms, in contrast, was taken before
            // them.
            reset_clock(player);
            player->clock_ready = 1;
            player->last_tick_stamp = lumo_time_ticks();
        }
        lumo_as3_host_call_end(player);
    } else {
        player->valid = 0;
        // Matches the begin call inside the frame, which was cut short before reaching its own end
        // call.
        lumo_as3_host_call_end(player);
        // The recorded error is the more exact answer; the internal error is used only when the
        // unwinding left none.
        result = player->pending_error != 0 ? player->pending_error : LUMO_ERROR_INTERNAL;
        lumo_report_unwound(player, "LumoPlayerInitializeAndTickRS");
    }
    lumo_frame_close(player);
    LUMO_ZONE_END();
    return result;
}

// ---- destruction ----

// The process-wide fallback font may be one of the library's own fonts: it must not outlive them.
static void forget_fallback_font(Lumo *library) {
    if (lumo_fallback_font == nullptr) return;
    for (uint32_t id = 0; id < library->dictionary_size; id++) {
        CharacterDef *definition = library->dictionary[id];
        if (definition == nullptr || definition->kind != LUMO_KIND_FONT) continue;
        // The slot test leaves out fonts that were imported from another library: they live on
        // with that library, and the fallback may keep pointing at them.
        if (definition->library_slot == library->library_slot && lumo_fallback_font == &((FontDef *)definition)->record) {
            lumo_fallback_font = nullptr;
            return;
        }
    }
}

void lumo_player_destroy(Lumo *player) {
    // A library's record still in its slot goes the library's way: its slot is freed and its dependants
    // are checked first.
    if (is_library_record(player) && lumo_library_from_slot(player->library_slot) == player) {
        lumo_library_destroy(player->library_slot);
        return;
    }
    LUMO_ZONE_BEGIN("(lumo)LumoPlayerDestroy");
    if (player->viewscope != nullptr) lumo_use_viewscope(player, nullptr);
    // Channels hold -1 when free, and voice 0 is valid, hence the test for 0 or more. Every voice
    // is asked to stop before the first one is stopped for good, and all are done with before the
    // sound system is closed and the record's memory goes.
    for (int32_t channel = 0; channel < LUMO_SOUND_CHANNELS; channel++)
        if (player->channel_voice[channel] >= 0) lumo_request_stop_voice(player->channel_voice[channel]);
    for (int32_t channel = 0; channel < LUMO_SOUND_CHANNELS; channel++) {
        if (player->channel_voice[channel] >= 0) lumo_stop_voice(player->channel_voice[channel]);
        player->channel_voice[channel] = -1;
    }
    if (player->holds_sound) {
        lumo_sound_close();
        player->holds_sound = 0;
    }
    unlink_libraries(player);
    if (is_library_record(player)) forget_fallback_font(player);
    // The caches, the deferred frees and the drawing side are dealt with while the record still
    // exists, since they are handed the player or may hold things made for it.
    lumo_flush_render_caches(player, 1);
    lumo_flush_deferred_frees();
    lumo_draw_forget_player(player);
    // Matches lumo_finish_creation, which sets up this lock for players only.
    if (!is_library_record(player)) lumo_mutex_destroy(&player->lock);
    LUMO_ZONE_END();
    destroy_record_contents(player);
}

void lumo_library_destroy(LumoLibrary library) {
    Lumo *record = lumo_library_from_slot(library);
    if (record == nullptr) {
        lumo_report(nullptr, LUMO_ERROR_INVALID_PLAYER, "Invalid library in LumoLibraryDestroy");
        return;
    }
    // Each linking player or library, and each player indexing its global fonts, holds one count.
    // With one player and one library importing it the count is 2, and both must be destroyed
    // before this succeeds.
    if (__atomic_load_n(&record->dependency_count, __ATOMIC_ACQUIRE) > 0) {
        // It stays: the destruction's claim is given back before the host hears of it.
        __atomic_store_n(&record->busy, 0u, __ATOMIC_RELEASE);
        lumo_report(record, LUMO_ERROR_REENTRY, "Destroying library that still has dependencies");
        return;
    }
    // The slot has to be released first: lumo_player_destroy sends a library that is still found
    // in its slot back to this function, and the two would call each other without end.
    lumo_library_release_slot(library);
    lumo_player_destroy(record);
}
