// Players and libraries from converted files: the movie data section holds the decoded records of a movie
// (the definitions of swf_defs.h, swf_shape.h, swf_font.h, swf_bitmap.h and swf_timeline.h in their own
// layout) behind one header record, with every pointer stored relative to its own field. After the fix-ups
// the creation path walks the records from the header, checks every pointer, count and kind the player
// relies on, and resets the fields that belong to the run time (caches, owners, script links), so that a
// damaged file is refused before anything reads it.
#ifndef SWF_CONVERTED_H
#define SWF_CONVERTED_H

#include "swf_defs.h"
#include "swf_timeline.h"

// One imported name of an import group: the library's export name and the character id it takes here.
typedef struct LumoImportName {
    const lumo_char16 *name;
    uint32_t character_id;
    uint32_t reserved;
} LumoImportName;

// The names imported from one library (by its URL).
typedef struct LumoImportGroup {
    const lumo_char16 *url;
    LumoImportName *names;
    uint32_t name_count;
    uint32_t reserved;
} LumoImportGroup;
static_assert(sizeof(LumoImportGroup) == 24, "import group is 24 bytes");

// A pointer field of the movie section that receives an imported definition (the offset is from the
// section's start).
typedef struct LumoImportRef {
    uint32_t offset;
    uint32_t character_id;
} LumoImportRef;

// LumoMovieHeaderRecord flags byte (after the background colour).
enum { LUMO_MOVIE_HAS_METADATA = 1 };

// The first record of the movie section.
typedef struct LumoMovieHeaderRecord {
    CharacterDef **dictionary;           // dictionary_size entries
    const char *file_name;               // or null
    FrameCommandList root_timeline;
    FrameLabelEntry *frame_labels;
    SceneEntry *scenes;
    int32_t frame_rect[4];               // pixels
    uint32_t dictionary_size;
    uint32_t frame_count;
    uint32_t root_frame_count;
    uint32_t frame_label_count;
    uint32_t scene_count;
    uint8_t background[3];
    uint8_t flags;                       // LUMO_MOVIE_*
    float frame_rate;
    uint32_t root_deepest_depth;
    ExportEntry *exports;
    uint32_t export_count;
    uint32_t jpeg_tables_length;
    LumoImportGroup *import_groups;
    const uint8_t *jpeg_tables;          // the JPEGTables tag's bytes, or null
    uint32_t import_group_count;
    uint32_t import_ref_count;
    LumoImportRef *import_refs;
    const lumo_char16 *library_url;      // used when the creation call gives none
    AbcBlock *abc_blocks;
    LinkageEntry *linkage;
    uint8_t has_abc;
    uint8_t reserved[7];
    uint32_t linkage_count;
    uint32_t reserved2;
} LumoMovieHeaderRecord;
static_assert(offsetof(LumoMovieHeaderRecord, root_timeline) == 16 && offsetof(LumoMovieHeaderRecord, frame_rect) == 48 &&
                  offsetof(LumoMovieHeaderRecord, dictionary_size) == 64 &&
                  offsetof(LumoMovieHeaderRecord, background) == 84 && offsetof(LumoMovieHeaderRecord, frame_rate) == 88 &&
                  offsetof(LumoMovieHeaderRecord, import_groups) == 112 &&
                  offsetof(LumoMovieHeaderRecord, import_group_count) == 128 &&
                  offsetof(LumoMovieHeaderRecord, import_refs) == 136 &&
                  offsetof(LumoMovieHeaderRecord, library_url) == 144 &&
                  offsetof(LumoMovieHeaderRecord, abc_blocks) == 152 && offsetof(LumoMovieHeaderRecord, linkage) == 160 &&
                  offsetof(LumoMovieHeaderRecord, has_abc) == 168 &&
                  offsetof(LumoMovieHeaderRecord, linkage_count) == 176,
              "movie header record layout");

// The fields a movie section must hold: everything up to the linkage count.
enum { LUMO_MOVIE_HEADER_MIN_SIZE = 180 };

// Substitution values the creation path hands to the fix-ups: value 0 is the record's address (the owner
// of shapes), byte 0 its library slot (the slot of every definition).
enum { LUMO_SUBSTITUTE_OWNER = 0, LUMO_SUBSTITUTE_SLOT = 0 };

// Creates the player or library (url non-null) from a converted file, inside the creation's error frame:
// 1, or 0 after reporting. in_place: the bytes may be used (and fixed up) where they lie; they must then
// stay in place, writable, for the record's life, and serve no second creation.
int32_t lumo_create_from_lumo_file(Lumo *record, const lumo_char16 *url, const void *data, size_t size,
                                   LumoPlayerConfig *config, int32_t in_place);

#endif
