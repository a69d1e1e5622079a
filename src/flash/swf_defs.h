// Decoded movie data shared by the decoder, playback, rendering, text and sound: the common head of every
// definition in a dictionary, the dictionary itself, and the tables that link a movie to libraries and to
// script classes (exports, symbol classes, scenes, frame labels, ABC blocks).
#ifndef SWF_DEFS_H
#define SWF_DEFS_H

#include "lumo_base.h"

struct As3Class;
struct FontRecord;
struct FrameCommand;
struct SwfStream;

// Kind byte of a definition (and of the display node made from it).
enum CharacterKind {
    LUMO_KIND_NONE = 0,
    LUMO_KIND_SHAPE = 1,
    LUMO_KIND_MORPH_SHAPE = 2,
    LUMO_KIND_MOVIE_CLIP = 3,  // sprites
    LUMO_KIND_BITMAP = 4,
    LUMO_KIND_SIMPLE_TEXT = 5, // static text
    LUMO_KIND_EDIT_TEXT = 6,
    LUMO_KIND_SIMPLE_BUTTON = 7,
    LUMO_KIND_BINARY_DATA = 20,
    LUMO_KIND_SOUND = 21,
    LUMO_KIND_FONT = 22
};

// Head of every definition. The decoder clears the three link fields; player creation fills the class
// name and class when a SymbolClass entry names the definition. Kind-specific fields follow the head.
typedef struct CharacterDef {
    uint8_t kind;               // CharacterKind
    int8_t library_slot;        // the owning record's slot: -1 for a player, 0..31 for a library
    uint16_t id;                // character id
    void *link_reserved;
    const lumo_char16 *class_name;  // linked class name (dotted), or null
    struct As3Class *script_class;  // linked script class, or null
} CharacterDef;
static_assert(sizeof(CharacterDef) == 8 + 3 * sizeof(void *), "CharacterDef is the head and three pointers");
static_assert(offsetof(CharacterDef, class_name) == 8 + sizeof(void *), "CharacterDef layout");

// A frame-command list in file order (the root timeline's, or a sprite's); frames end with end-of-frame
// commands. The command records themselves belong to the timeline decoder (swf_timeline.h).
typedef struct FrameCommandList {
    struct FrameCommand *head;
    struct FrameCommand *tail;
} FrameCommandList;

// ExportAssets entry (libraries): the exported definition (null when the id lay outside the dictionary).
typedef struct ExportEntry {
    CharacterDef *definition;
    const lumo_char16 *name;
    uint32_t reserved;          // cleared by the decoder
} ExportEntry;

// SymbolClass entry: character id 0 names the main timeline's (document) class. The definition is null
// as decoded and set from the dictionary when the player is finished.
typedef struct LinkageEntry {
    CharacterDef *definition;
    const lumo_char16 *class_name;
    uint32_t character_id;
} LinkageEntry;

typedef struct SceneEntry {
    const lumo_char16 *name;
    uint32_t frame_offset;
} SceneEntry;

typedef struct FrameLabelEntry {
    const lumo_char16 *label;
    uint32_t frame;
} FrameLabelEntry;

// One DoABC block, in file order; the ABC bytes follow the record.
typedef struct AbcBlock {
    struct AbcBlock *next;
    uint32_t length;
    uint32_t flags;  // ABC_BLOCK_RUN_ENTRY
} AbcBlock;
// The block's last script is initialised when the movie starts, not only when a definition of it is
// first needed (a block not marked for lazy initialisation).
#define ABC_BLOCK_RUN_ENTRY 1u
// The movie's data ends inside the block's tag: what is missing reads as zeros, and the block is refused.
#define ABC_BLOCK_CUT 2u
static inline const uint8_t *lumo_abc_block_bytes(const AbcBlock *block) {
    return (const uint8_t *)(block + 1);
}

// DefineBinaryData.
typedef struct BinaryDataDef {
    CharacterDef head;          // kind LUMO_KIND_BINARY_DATA
    uint64_t length;
    uint8_t *data;
} BinaryDataDef;

// DefineScalingGrid rectangle of a sprite, in pixels.
typedef struct ScalingGrid {
    float x0, y0, x1, y1;
} ScalingGrid;

// Bitmap export table entry: a linkage name and the bitmap it names (sorted by name).
typedef struct BitmapExportEntry {
    const lumo_char16 *name;
    CharacterDef *bitmap;
} BitmapExportEntry;

// Font index entry: a font's name and its font record (sorted by name).
typedef struct FontIndexEntry {
    const lumo_char16 *name;
    struct FontRecord *font;
} FontIndexEntry;

enum {
    LUMO_DICTIONARY_FIRST_SIZE = 64,
    LUMO_IMPORT_LIST_MAX = 64,      // library slots remembered per creation (ImportAssets2 order)
    LUMO_IMPORT_NAME_UNITS = 512    // UTF-16 units kept of an import's URL or name
};

// ---- dictionary ----

// The definition under an id, or null when the id lies outside the dictionary, its slot is empty, or
// (with a kind other than LUMO_KIND_NONE) the definition is of another kind.
CharacterDef *lumo_dictionary_lookup(const Lumo *owner, uint32_t id, uint32_t kind);

// Grows the dictionary to at least the given number of slots (new slots empty). Returns 1; out of memory
// unwinds to the innermost error frame.
int32_t lumo_dictionary_grow(Lumo *owner, uint32_t slots);

// Enters a definition under its id: 1, or 0 after reporting 406 (id 0, or the id already defined; the
// report is made only while the record has not failed yet). The stream may be null.
int32_t lumo_dictionary_insert(struct SwfStream *stream, Lumo *owner, uint32_t id, CharacterDef *definition);

// ---- library table lookups (the decoder's imports) ----

// The slot of the open library whose URL equals the given one (UTF-16, exact); -1 when none.
int32_t lumo_library_find_by_name(const lumo_char16 *url);
// The first export of the library with an equal name; null when none.
CharacterDef *lumo_library_find_export(Lumo *library, const lumo_char16 *name);

#endif
