// Categorised, counted allocation: every allocation names a memory category and (as a rule) the player it
// belongs to. The jumping forms turn out-of-memory into 1001 and a jump to the error player's innermost
// error frame; the nothrow forms return null.
#ifndef LUMO_ALLOC_H
#define LUMO_ALLOC_H

#include "lumo_heap.h"

enum {
    LUMO_MEMORY_CATEGORY_COUNT = 204,
    LUMO_MEMORY_COUNTED = 240  // per-player counters exist for categories below this
};

// Memory categories, one per purpose of an allocation; the names are in lumo_memory_category_name. The
// enumerators spell the name after "lumo/" (66 has no name and is never used).
enum LumoMemoryCategory {
    LUMO_MEM_UNUSED = 0,
    LUMO_MEM_STATICBLOCK = 1,
    LUMO_MEM_GENERAL_MAINSTRUCT = 2,
    LUMO_MEM_MAINSTRUCT = 2,
    LUMO_MEM_LOAD_GROWABLETEMP = 3,
    LUMO_MEM_DEBUG_LEAKTRACK = 4,
    LUMO_MEM_LEAKTRACK = 4,
    LUMO_MEM_AS3_INTERN_STRINGHASH = 5,
    LUMO_MEM_AS3_INTERN_NAMEHASH = 6,
    LUMO_MEM_AS3_INTERN_CLASSHASH = 7,
    LUMO_MEM_AS3_CLASS_PROPHASH = 8,
    LUMO_MEM_AS3_EVENT_LISTENER_CHAIN_HEADER = 9,
    LUMO_MEM_AS3_EVENT_LISTENER_CHAIN_NODE = 10,
    LUMO_MEM_GC_OLDHEAP_CHUNK = 11,
    LUMO_MEM_AS3_TEMPNAME = 12,
    LUMO_MEM_AS3_SORTTEMP = 13,
    LUMO_MEM_AS3_MISC_BINARY = 14,
    LUMO_MEM_AS3_MISC_BITMAPDATA = 15,
    LUMO_MEM_AS3_TRANSLATION_TEMP = 16,
    LUMO_MEM_AS3_FILTERS = 17,
    LUMO_MEM_DISPOBJ_CHILDREN_BUTTON = 18,
    LUMO_MEM_DISPOBJ_CHILDREN_SPRITE = 19,
    LUMO_MEM_DISPOBJ_DISPOBJ = 20,
    LUMO_MEM_DISPOBJ_DUMMYPLACE = 21,
    LUMO_MEM_DISPOBJ_NAME = 22,
    LUMO_MEM_DISPOBJ_TEXTFIELD = 23,
    LUMO_MEM_DISPOBJ_TEXTFIELD_LAYOUT = 24,
    LUMO_MEM_DISPOBJ_TEXTFIELD_CHUNK = 25,
    LUMO_MEM_DISPOBJ_TEXTFIELD_CHUNK_STRING = 26,
    LUMO_MEM_DISPOBJ_TEXTFIELD_CHUNK_IMAGE = 27,
    LUMO_MEM_DISPOBJ_FRAMESCRIPT = 28,
    LUMO_MEM_DYNGRAPH_HEADER = 29,
    LUMO_MEM_DYNGRAPH_INFO = 30,
    LUMO_MEM_DYNGRAPH_OUTLINE = 31,
    LUMO_MEM_DYNGRAPH_FILLSTYLES = 32,
    LUMO_MEM_DYNGRAPH_LINESTYLES = 33,
    LUMO_MEM_DYNGRAPH_GRADIENT = 34,
    LUMO_MEM_GR_TEXSWAP_ENTRY = 35,
    LUMO_MEM_GR_TEXT_BITMAP = 36,
    LUMO_MEM_GR_FONT_STRUCTURE = 37,
    LUMO_MEM_GR_FONT_NAME = 38,
    LUMO_MEM_GR_FONT_CACHE_TABLE = 39,
    LUMO_MEM_GR_FONT_CACHE_ENTRY = 40,
    LUMO_MEM_GR_MESH_STROKE = 41,
    LUMO_MEM_GR_MESH_CACHE_REF = 42,
    LUMO_MEM_GR_MESH_CACHE_TEMP = 43,
    LUMO_MEM_GR_MESH_CACHE_DYN = 44,
    LUMO_MEM_GR_MESH_CACHE_ENTRY = 45,
    LUMO_MEM_GR_MESH_CACHE_INFO = 46,
    LUMO_MEM_GR_MESH_CACHE_VBUFINFO = 47,
    LUMO_MEM_GR_MESH_CACHE_VBUFAA = 48,
    LUMO_MEM_GR_MESH_CACHE_AAINFO = 49,
    LUMO_MEM_GR_MESH_UNCACHABLE_INFO = 50,
    LUMO_MEM_GR_MESH_CALLBACK_QUEUE = 51,
    LUMO_MEM_GR_TEXT_FONTCACHE_BITMAP = 52,
    LUMO_MEM_GR_TEXT_FONTCACHE_GLYPH = 53,
    LUMO_MEM_GR_TRIANGULATE_OUTLINE = 54,
    LUMO_MEM_GR_TRIANGULATE_POINTS = 55,
    LUMO_MEM_GR_TRIANGULATE_VERTS = 56,
    LUMO_MEM_GR_TRIANGULATE_WINDING = 57,
    LUMO_MEM_GR_DOUBLEBUFFER = 58,
    LUMO_MEM_DICT = 59,
    LUMO_MEM_LOAD_TRAITHASH = 60,
    LUMO_MEM_LOAD_METHODBODYMAP = 61,
    LUMO_MEM_SEEKQUEUE = 62,
    LUMO_MEM_SOUND_MP3_BUFFER = 63,
    LUMO_MEM_SOUND_MP3_MISC = 64,
    LUMO_MEM_SOUND_ADPCM_BUFFER = 65,
    LUMO_MEM_UNNAMED_66 = 66,
    LUMO_MEM_GENERAL_ALLOCATOR = 67,
    LUMO_MEM_ALLOCATOR = 67,
    LUMO_MEM_SHAREDTEMP = 68,
    LUMO_MEM_GR_MUTEXES = 69,
    LUMO_MEM_DEBUG_NAMESTRING = 70,
    LUMO_MEM_AS2_ACTIONS = 71,
    LUMO_MEM_GC_ROOTSTACK = 72,
    LUMO_MEM_GC_REMEMBEREDSET = 73,
    LUMO_MEM_GC_YOUNGHEAP = 74,
    LUMO_MEM_GC_GREYLIST = 75,
    LUMO_MEM_GC_OLDHEAP_FULL = 76,
    LUMO_MEM_AS3_STACK = 77,
    LUMO_MEM_AS3_MAINSTRUCT = 78,
    LUMO_MEM_AS3_FILENAME = 79,
    LUMO_MEM_AS3_FILE_RAW_DATA = 80,
    LUMO_MEM_AS3_FILE_CONSTANT = 81,
    LUMO_MEM_AS3_FILE_CONSTANT_STRING = 82,
    LUMO_MEM_AS3_FILE_CONSTANT_NAME = 83,
    LUMO_MEM_AS3_FILE_CONSTANT_DOUBLE = 84,
    LUMO_MEM_AS3_FILE_CONSTANT_FUNC = 85,
    LUMO_MEM_AS3_FILE_METHOD_INFO = 86,
    LUMO_MEM_AS3_FILE_METHOD_BODY = 87,
    LUMO_MEM_AS3_FILE_METHOD_PARAMTYPES = 88,
    LUMO_MEM_AS3_FILE_METHOD_PARAMNAMES = 89,
    LUMO_MEM_AS3_FILE_METHOD_OPTIONALVAL = 90,
    LUMO_MEM_AS3_FILE_METHOD_EXCEPTION = 91,
    LUMO_MEM_AS3_FILE_METADATA = 92,
    LUMO_MEM_AS3_FILE_CLASS_CLASS = 93,
    LUMO_MEM_AS3_FILE_CLASS_CLASSTRAIT = 94,
    LUMO_MEM_AS3_FILE_CLASS_INST = 95,
    LUMO_MEM_AS3_FILE_CLASS_INSTTRAIT = 96,
    LUMO_MEM_AS3_FILE_CLASS_INSTINTERF = 97,
    LUMO_MEM_AS3_FILE_CLASS_SCRIPT = 98,
    LUMO_MEM_AS3_FILE_CLASS_SCRIPTTRAIT = 99,
    LUMO_MEM_AS3_FILE_CLASS_INDICES = 100,
    LUMO_MEM_AS3_FILE_METHOD_BYTECODE = 101,
    LUMO_MEM_AS3_FILE_METHOD_CONSTPOOL = 102,
    LUMO_MEM_AS3_FILE_RAW_DATA_REF = 103,
    LUMO_MEM_AS3_CLASS_STRUCT = 104,
    LUMO_MEM_AS3_CLASS_TRAITS_METHODMAP = 105,
    LUMO_MEM_AS3_CLASS_TRAITS_METHODTABLE = 106,
    LUMO_MEM_AS3_CLASS_TRAITS_SLOTTABLE = 107,
    LUMO_MEM_AS3_CLASS_TRAITS_SLOTNAMES = 108,
    LUMO_MEM_AS3_CLASS_TRAITS_TRAITNAMES = 109,
    LUMO_MEM_AS3_CLASS_TRAITS_SLOTNAMEMAP = 110,
    LUMO_MEM_AS3_CLASS_TRAITS_TRAITINIT = 111,
    LUMO_MEM_AS3_CLASS_TRAITS_TRAITMETHODS = 112,
    LUMO_MEM_AS3_CLASS_TRAITS_METHODNAMES = 113,
    LUMO_MEM_AS3_CLASS_TRAITS_METHODMAP_2 = 114,
    LUMO_MEM_AS3_CLASS_TRAITS_GETTERS = 115,
    LUMO_MEM_AS3_CLASS_TRAITS_SETTERS = 116,
    LUMO_MEM_AS3_CLASS_TRAITS_INSTANCEDATA = 117,
    LUMO_MEM_AS3_CLASS_TRAITS_TRAITOFFSET = 118,
    LUMO_MEM_AS3_CLASS_TRAITS_PROPERTYHASH = 119,
    LUMO_MEM_AS3_CLASS_INTERFACES_LIST = 120,
    LUMO_MEM_AS3_CLASS_PROTOTYPE = 121,
    LUMO_MEM_AS3_BUILTIN_CONSTANT_STRING = 122,
    LUMO_MEM_AS3_CONSTANT_STRING = 123,
    LUMO_MEM_AS3_CONSTANT_STRINGREF = 124,
    LUMO_MEM_AS3_CONSTANT_INTERNSTRING = 125,
    LUMO_MEM_AS3_CONSTANT_INTERNDEBUG = 126,
    LUMO_MEM_AS3_CONSTANT_OBJECT = 127,
    LUMO_MEM_AS3_CONSTANT_ARRAY = 128,
    LUMO_MEM_AS3_CONSTANT_NAMESPACE = 129,
    LUMO_MEM_AS3_CONSTANT_FUNCTION = 130,
    LUMO_MEM_AS3_CONSTANT_NUMBER = 131,
    LUMO_MEM_AS3_INTERN_QNAME = 132,
    LUMO_MEM_AS3_INTERN_MULTINAME = 133,
    LUMO_MEM_AS3_SCENES = 134,
    LUMO_MEM_AS3_HANDLES = 135,
    LUMO_MEM_DICT_BINARY_HEADER = 136,
    LUMO_MEM_DICT_BINARY_DATA = 137,
    LUMO_MEM_DICT_BITMAP_INDEX = 138,
    LUMO_MEM_DICT_BUTTON = 139,
    LUMO_MEM_DICT_BUTTON_ARRAY = 140,
    LUMO_MEM_DICT_IMAGE_HEADER = 141,
    LUMO_MEM_DICT_IMAGE_PIXELS_JPG = 142,
    LUMO_MEM_DICT_IMAGE_PIXELS_ZLIB = 143,
    LUMO_MEM_DICT_IMAGE_PIXELS_RAW = 144,
    LUMO_MEM_DICT_FONT_HEADER = 145,
    LUMO_MEM_DICT_FONT_NAME = 146,
    LUMO_MEM_DICT_FONT_GLYPH = 147,
    LUMO_MEM_DICT_FONT_CODES = 148,
    LUMO_MEM_DICT_FONT_METRICS = 149,
    LUMO_MEM_DICT_FONT_OUTLINE = 150,
    LUMO_MEM_DICT_FONT_METRICS_KERNING = 151,
    LUMO_MEM_DICT_FONT_INDEX = 152,
    LUMO_MEM_DICT_FONT_CACHE_TABLE = 153,
    LUMO_MEM_DICT_FONT_CACHE_INDEX = 154,
    LUMO_MEM_DICT_FONT_REFERENCE = 155,
    LUMO_MEM_DICT_LABEL_TABLE = 156,
    LUMO_MEM_DICT_LABEL_NAME = 157,
    LUMO_MEM_DICT_SCENE_TABLE = 158,
    LUMO_MEM_DICT_SCENE_NAME = 159,
    LUMO_MEM_DICT_SHAPE = 160,
    LUMO_MEM_DICT_SHAPE_INFO = 161,
    LUMO_MEM_DICT_SHAPE_BBOXES = 162,
    LUMO_MEM_DICT_SHAPE_OUTLINE = 163,
    LUMO_MEM_DICT_SHAPE_FILLSTYLES = 164,
    LUMO_MEM_DICT_SHAPE_LINESTYLES = 165,
    LUMO_MEM_DICT_SHAPE_GRADIENT = 166,
    LUMO_MEM_DICT_SHAPE_SCALE9GRID = 167,
    LUMO_MEM_DICT_MCLIP = 168,
    LUMO_MEM_DICT_SOUND_HEADER = 169,
    LUMO_MEM_DICT_SOUND_DATA_MP3 = 170,
    LUMO_MEM_DICT_SOUND_DATA_ADPCM = 171,
    LUMO_MEM_DICT_SOUND_DATA_RAW_PCM = 172,
    LUMO_MEM_DICT_TEXT_STATIC = 173,
    LUMO_MEM_DICT_TEXT_STATIC_GLYPHS = 174,
    LUMO_MEM_DICT_TEXT_EDIT = 175,
    LUMO_MEM_DICT_TEXT_EDIT_FONTNAME = 176,
    LUMO_MEM_DICT_TEXT_EDIT_INITIALTEXT = 177,
    LUMO_MEM_DICT_TEXT_EDIT_JUNK = 178,
    LUMO_MEM_LINKAGE_TABLE = 179,
    LUMO_MEM_LINKAGE_NAME = 180,
    LUMO_MEM_LINKAGE_LINK = 181,
    LUMO_MEM_LIBRARY_AS3_RAWDATA = 182,
    LUMO_MEM_LIBRARY_IMPORT_TABLE = 183,
    LUMO_MEM_LIBRARY_EXPORT_TABLE = 184,
    LUMO_MEM_LIBRARY_EXPORT_NAME = 185,
    LUMO_MEM_LIBRARY_URL = 186,
    LUMO_MEM_TIMELINE_FRAME = 187,
    LUMO_MEM_TIMELINE_FRAMESCRIPTS = 188,
    LUMO_MEM_TIMELINE_LABEL = 189,
    LUMO_MEM_TIMELINE_PLACE = 190,
    LUMO_MEM_TIMELINE_PLACE_CLASS = 191,
    LUMO_MEM_TIMELINE_PLACE_CXFORM = 192,
    LUMO_MEM_TIMELINE_PLACE_FILT = 193,
    LUMO_MEM_TIMELINE_PLACE_FILT_COLORMAT = 194,
    LUMO_MEM_TIMELINE_PLACE_FILT_CONVOLVE = 195,
    LUMO_MEM_TIMELINE_PLACE_FILT_GRAD_GLOW = 196,
    LUMO_MEM_TIMELINE_PLACE_FILT_GRAD_BEVEL = 197,
    LUMO_MEM_TIMELINE_PLACE_NAME = 198,
    LUMO_MEM_TIMELINE_PLACE_SET_TAB = 199,
    LUMO_MEM_TIMELINE_PLACE_SOUND = 200,
    LUMO_MEM_TIMELINE_PLACE_SOUND_ENV = 201,
    LUMO_MEM_TIMELINE_PLACE_SOUND_NAME = 202,
    LUMO_MEM_TIMELINE_REMOVE = 203,
};

const char *lumo_memory_category_name(uint32_t category);  // null for 66 and out of range
// 1 for the categories of native memory that script objects own and that goes when the collector finds
// them dead (listener records, byte and bitmap data, filters, display objects, their drawings and meshes):
// their allocations and frees are noted to the collector's pacing.
int32_t lumo_category_owned_by_script(uint32_t category);

// In all of these the player is a record or LUMO_GLOBAL (the global heap, no counters). The error player
// receives the out-of-memory jump (null: the player itself); file and line name the allocating site.
// Blocks of a real player are counted per category (below 240) in blocks and usable bytes.

// Never returns null for a real player or error player: out of memory stores 1001 in the error player and
// jumps to its innermost error frame (one must be open). Null only for LUMO_GLOBAL without an error player.
void *lumo_alloc(Lumo *player, Lumo *error_player, size_t size, uint32_t category, const char *file,
                 int32_t line);
// Frees a block of lumo_alloc (or of the global heap); null only sends the profiler's free event. Blocks of
// another player's heap are left alone.
void lumo_free(Lumo *player, void *block);
// Same block when the new size is between half and all of its usable size; size 0 frees and returns null.
// Out of memory with a non-zero size jumps as lumo_alloc; the old block stays allocated.
void *lumo_realloc(Lumo *player, Lumo *error_player, void *block, size_t size, uint32_t category);
// The same without the jump: null on failure.
void *lumo_alloc_nothrow(Lumo *player, size_t size, uint32_t category, const char *file);
void *lumo_realloc_nothrow(Lumo *player, void *block, size_t size, uint32_t category);
void *lumo_calloc_nothrow(Lumo *player, size_t size, uint32_t category, const char *file, int32_t line);
// A 16-byte aligned block over lumo_alloc (the raw block is kept in the word below it).
void *lumo_alloc_aligned16(Lumo *player, Lumo *error_player, size_t size, uint32_t category, const char *file,
                           int32_t line);
void lumo_free_aligned16(Lumo *player, void *block);
// The TrueType rasteriser's allocation: category 36, at least 9 bytes, null on failure; freed by lumo_free.
void *lumo_truetype_alloc(Lumo *player, size_t size);
// From the player's arena, counted by the requested size; out of memory jumps as lumo_alloc. A size of 0
// gives null from the first form.
void *lumo_arena_alloc_tagged(Lumo *player, Lumo *error_player, size_t size, uint32_t category);
void *lumo_arena_alloc_aligned_tagged(Lumo *player, Lumo *error_player, size_t size, size_t alignment,
                                      uint32_t category);
// Transient blocks: heap blocks that live only while the work that made them runs (the
// temporaries of decoding and drawing). Each is linked into the player's list with a sequence number; a
// fatal error frees, on its way to the error frame, every transient block made since that frame opened,
// so that work which may raise can keep them in locals. They are freed with lumo_transient_free only.
// Without a real player they come from the global heap, belong to no list, and failure gives null.
void *lumo_transient_alloc(Lumo *player, size_t size, uint32_t category, const char *file, int32_t line);
// Out of memory jumps as lumo_realloc (the old block stays, and goes with the unwinding); null block
// allocates.
void *lumo_transient_realloc(Lumo *player, void *block, size_t size, uint32_t category);
// The same with null on failure (the old block kept).
void *lumo_transient_realloc_nothrow(Lumo *player, void *block, size_t size, uint32_t category);
void lumo_transient_free(Lumo *player, void *block);
// Frees the transient blocks whose sequence number is mark or later (the error frames' unwinding).
void lumo_transient_unwind(Lumo *player, uint64_t mark);

// Hands a LumoLeakResult for every block of the player's heap but the record itself to the callback.
void lumo_report_leaks(Lumo *player, LumoLeakCallback callback);

// Leak tracking (process-wide), turned on by LumoDebugSetLeakResultCallback and never off again. Player
// allocations made while a drawing-context label is set carry this record as their extra area.
extern LumoLeakCallback lumo_leak_callback;
extern int32_t lumo_leak_tracking;
typedef struct LumoLeakContext {
    const char *label;
    int32_t id;
    uint32_t reserved;
} LumoLeakContext;
static_assert(sizeof(LumoLeakContext) == 16, "leak context is a 16-byte extra area");

#endif
