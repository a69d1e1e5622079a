// Categorised allocation and memory accounting: the layer every subsystem allocates through. It picks the
// player's heap or the global heap, counts blocks and bytes per category in the player record, tells the
// profiler about allocations and frees, turns out-of-memory into a jump, tags blocks for leak reports and
// answers the host's questions about memory use.
#include <stdio.h>

#include "as3vm_gc.h"
#include "lumo_alloc.h"
#include "lumo_arena.h"
#include "lumo_frame.h"
#include "lumo_host.h"
#include "lumo_player.h"

// The position in this table is the category number, so an entry can't be inserted or moved
// without shifting the names behind it. Index 66 has no name, and code that reads the table has to
// expect null there. Each other name holds a "/", which short_name relies on to cut off the first
// word.
static const char *const category_names[LUMO_MEMORY_CATEGORY_COUNT] = {
    /*   0 */ "lumo/unused",
    /*   1 */ "lumo/staticblock",
    /*   2 */ "lumo/general/mainstruct",
    /*   3 */ "lumo/load/growabletemp",
    /*   4 */ "lumo/debug/leaktrack",
    /*   5 */ "lumo/as3/intern/stringhash",
    /*   6 */ "lumo/as3/intern/namehash",
    /*   7 */ "lumo/as3/intern/classhash",
    /*   8 */ "lumo/as3/class/prophash",
    /*   9 */ "lumo/as3/event/listener/chain/header",
    /*  10 */ "lumo/as3/event/listener/chain/node",
    /*  11 */ "lumo/gc/oldheap/chunk",
    /*  12 */ "lumo/as3/tempname",
    /*  13 */ "lumo/as3/sorttemp",
    /*  14 */ "lumo/as3/misc/binary",
    /*  15 */ "lumo/as3/misc/bitmapdata",
    /*  16 */ "lumo/as3/translation_temp",
    /*  17 */ "lumo/as3/filters",
    /*  18 */ "lumo/dispobj/children/button",
    /*  19 */ "lumo/dispobj/children/sprite",
    /*  20 */ "lumo/dispobj/dispobj",
    /*  21 */ "lumo/dispobj/dummyplace",
    /*  22 */ "lumo/dispobj/name",
    /*  23 */ "lumo/dispobj/textfield",
    /*  24 */ "lumo/dispobj/textfield/layout",
    /*  25 */ "lumo/dispobj/textfield/chunk",
    /*  26 */ "lumo/dispobj/textfield/chunk/string",
    /*  27 */ "lumo/dispobj/textfield/chunk/image",
    /*  28 */ "lumo/dispobj/framescript",
    /*  29 */ "lumo/dyngraph/header",
    /*  30 */ "lumo/dyngraph/info",
    /*  31 */ "lumo/dyngraph/outline",
    /*  32 */ "lumo/dyngraph/fillstyles",
    /*  33 */ "lumo/dyngraph/linestyles",
    /*  34 */ "lumo/dyngraph/gradient",
    /*  35 */ "lumo/gr/texswap/entry",
    /*  36 */ "lumo/gr/text/bitmap",
    /*  37 */ "lumo/gr/font/structure",
    /*  38 */ "lumo/gr/font/name",
    /*  39 */ "lumo/gr/font/cache/table",
    /*  40 */ "lumo/gr/font/cache/entry",
    /*  41 */ "lumo/gr/mesh/stroke",
    /*  42 */ "lumo/gr/mesh/cache/ref",
    /*  43 */ "lumo/gr/mesh/cache/temp",
    /*  44 */ "lumo/gr/mesh/cache/dyn",
    /*  45 */ "lumo/gr/mesh/cache/entry",
    /*  46 */ "lumo/gr/mesh/cache/info",
    /*  47 */ "lumo/gr/mesh/cache/vbufinfo",
    /*  48 */ "lumo/gr/mesh/cache/vbufaa",
    /*  49 */ "lumo/gr/mesh/cache/aainfo",
    /*  50 */ "lumo/gr/mesh/uncachable/info",
    /*  51 */ "lumo/gr/mesh/callback/queue",
    /*  52 */ "lumo/gr/text/fontcache/bitmap",
    /*  53 */ "lumo/gr/text/fontcache/glyph",
    /*  54 */ "lumo/gr/triangulate/outline",
    /*  55 */ "lumo/gr/triangulate/points",
    /*  56 */ "lumo/gr/triangulate/verts",
    /*  57 */ "lumo/gr/triangulate/winding",
    /*  58 */ "lumo/gr/doublebuffer",
    /*  59 */ "lumo/dict",
    /*  60 */ "lumo/load/traithash",
    /*  61 */ "lumo/load/methodbodymap",
    /*  62 */ "lumo/seekqueue",
    /*  63 */ "lumo/sound/mp3/buffer",
    /*  64 */ "lumo/sound/mp3/misc",
    /*  65 */ "lumo/sound/adpcm/buffer",
    /*  66 */ nullptr,
    /*  67 */ "lumo/general/allocator",
    /*  68 */ "lumo/sharedtemp",
    /*  69 */ "lumo/gr/mutexes",
    /*  70 */ "lumo/debug/namestring",
    /*  71 */ "lumo/as2/actions",
    /*  72 */ "lumo/gc/rootstack",
    /*  73 */ "lumo/gc/rememberedset",
    /*  74 */ "lumo/gc/youngheap",
    /*  75 */ "lumo/gc/greylist",
    /*  76 */ "lumo/gc/oldheap/full",
    /*  77 */ "lumo/as3/stack",
    /*  78 */ "lumo/as3/mainstruct",
    /*  79 */ "lumo/as3/filename",
    /*  80 */ "lumo/as3/file/raw_data",
    /*  81 */ "lumo/as3/file/constant",
    /*  82 */ "lumo/as3/file/constant/string",
    /*  83 */ "lumo/as3/file/constant/name",
    /*  84 */ "lumo/as3/file/constant/double",
    /*  85 */ "lumo/as3/file/constant/func",
    /*  86 */ "lumo/as3/file/method/info",
    /*  87 */ "lumo/as3/file/method/body",
    /*  88 */ "lumo/as3/file/method/paramtypes",
    /*  89 */ "lumo/as3/file/method/paramnames",
    /*  90 */ "lumo/as3/file/method/optionalval",
    /*  91 */ "lumo/as3/file/method/exception",
    /*  92 */ "lumo/as3/file/metadata",
    /*  93 */ "lumo/as3/file/class/class",
    /*  94 */ "lumo/as3/file/class/classtrait",
    /*  95 */ "lumo/as3/file/class/inst",
    /*  96 */ "lumo/as3/file/class/insttrait",
    /*  97 */ "lumo/as3/file/class/instinterf",
    /*  98 */ "lumo/as3/file/class/script",
    /*  99 */ "lumo/as3/file/class/scripttrait",
    /* 100 */ "lumo/as3/file/class/indices",
    /* 101 */ "lumo/as3/file/method/bytecode",
    /* 102 */ "lumo/as3/file/method/constpool",
    /* 103 */ "lumo/as3/file/raw_data/ref",
    /* 104 */ "lumo/as3/class/struct",
    /* 105 */ "lumo/as3/class/traits/methodmap",
    /* 106 */ "lumo/as3/class/traits/methodtable",
    /* 107 */ "lumo/as3/class/traits/slottable",
    /* 108 */ "lumo/as3/class/traits/slotnames",
    /* 109 */ "lumo/as3/class/traits/traitnames",
    /* 110 */ "lumo/as3/class/traits/slotnamemap",
    /* 111 */ "lumo/as3/class/traits/traitinit",
    /* 112 */ "lumo/as3/class/traits/traitmethods",
    /* 113 */ "lumo/as3/class/traits/methodnames",
    /* 114 */ "lumo/as3/class/traits/methodmap",
    /* 115 */ "lumo/as3/class/traits/getters",
    /* 116 */ "lumo/as3/class/traits/setters",
    /* 117 */ "lumo/as3/class/traits/instancedata",
    /* 118 */ "lumo/as3/class/traits/traitoffset",
    /* 119 */ "lumo/as3/class/traits/propertyhash",
    /* 120 */ "lumo/as3/class/interfaces/list",
    /* 121 */ "lumo/as3/class/prototype",
    /* 122 */ "lumo/as3/builtin/constant/string",
    /* 123 */ "lumo/as3/constant/string",
    /* 124 */ "lumo/as3/constant/stringref",
    /* 125 */ "lumo/as3/constant/internstring",
    /* 126 */ "lumo/as3/constant/interndebug",
    /* 127 */ "lumo/as3/constant/object",
    /* 128 */ "lumo/as3/constant/array",
    /* 129 */ "lumo/as3/constant/namespace",
    /* 130 */ "lumo/as3/constant/function",
    /* 131 */ "lumo/as3/constant/number",
    /* 132 */ "lumo/as3/intern/qname",
    /* 133 */ "lumo/as3/intern/multiname",
    /* 134 */ "lumo/as3/scenes",
    /* 135 */ "lumo/as3/handles/",
    /* 136 */ "lumo/dict/binary/header",
    /* 137 */ "lumo/dict/binary/data",
    /* 138 */ "lumo/dict/bitmap/index",
    /* 139 */ "lumo/dict/button",
    /* 140 */ "lumo/dict/button/array",
    /* 141 */ "lumo/dict/image/header",
    /* 142 */ "lumo/dict/image/pixels/jpg",
    /* 143 */ "lumo/dict/image/pixels/zlib",
    /* 144 */ "lumo/dict/image/pixels/raw",
    /* 145 */ "lumo/dict/font/header",
    /* 146 */ "lumo/dict/font/name",
    /* 147 */ "lumo/dict/font/glyph",
    /* 148 */ "lumo/dict/font/codes",
    /* 149 */ "lumo/dict/font/metrics",
    /* 150 */ "lumo/dict/font/outline",
    /* 151 */ "lumo/dict/font/metrics/kerning",
    /* 152 */ "lumo/dict/font/index",
    /* 153 */ "lumo/dict/font/cache/table",
    /* 154 */ "lumo/dict/font/cache/index",
    /* 155 */ "lumo/dict/font/reference",
    /* 156 */ "lumo/dict/label/table",
    /* 157 */ "lumo/dict/label/name",
    /* 158 */ "lumo/dict/scene/table",
    /* 159 */ "lumo/dict/scene/name",
    /* 160 */ "lumo/dict/shape",
    /* 161 */ "lumo/dict/shape/info",
    /* 162 */ "lumo/dict/shape/bboxes",
    /* 163 */ "lumo/dict/shape/outline",
    /* 164 */ "lumo/dict/shape/fillstyles",
    /* 165 */ "lumo/dict/shape/linestyles",
    /* 166 */ "lumo/dict/shape/gradient",
    /* 167 */ "Lumo/dict/shape/scale9grid",
    /* 168 */ "lumo/dict/mclip",
    /* 169 */ "lumo/dict/sound/header",
    /* 170 */ "lumo/dict/sound/data/mp3",
    /* 171 */ "lumo/dict/sound/data/adpcm",
    /* 172 */ "lumo/dict/sound/data/raw_pcm",
    /* 173 */ "lumo/dict/text/static",
    /* 174 */ "lumo/dict/text/static/glyphs",
    /* 175 */ "lumo/dict/text/edit",
    /* 176 */ "lumo/dict/text/edit/fontname",
    /* 177 */ "lumo/dict/text/edit/initialtext",
    /* 178 */ "lumo/dict/text/edit/junk",
    /* 179 */ "lumo/linkage/table",
    /* 180 */ "lumo/linkage/name",
    /* 181 */ "lumo/linkage/link",
    /* 182 */ "lumo/library/as3/rawdata",
    /* 183 */ "lumo/library/import/table",
    /* 184 */ "lumo/library/export/table",
    /* 185 */ "lumo/library/export/name",
    /* 186 */ "lumo/library/url",
    /* 187 */ "lumo/timeline/frame",
    /* 188 */ "lumo/timeline/framescripts",
    /* 189 */ "lumo/timeline/label",
    /* 190 */ "lumo/timeline/place",
    /* 191 */ "lumo/timeline/place/class",
    /* 192 */ "lumo/timeline/place/cxform",
    /* 193 */ "lumo/timeline/place/filt",
    /* 194 */ "lumo/timeline/place/filt/colormat",
    /* 195 */ "lumo/timeline/place/filt/convolve",
    /* 196 */ "lumo/timeline/place/filt/grad/glow",
    /* 197 */ "lumo/timeline/place/filt/grad/bevel",
    /* 198 */ "lumo/timeline/place/name",
    /* 199 */ "lumo/timeline/place/set_tab",
    /* 200 */ "lumo/timeline/place/sound",
    /* 201 */ "lumo/timeline/place/sound/env",
    /* 202 */ "lumo/timeline/place/sound/name",
    /* 203 */ "lumo/timeline/remove",
};

// Set together by LumoDebugSetLeakResultCallback. alloc_counted reads only the flag, and
// lumo_report_leaks gets its callback as an argument.
LumoLeakCallback lumo_leak_callback;
int32_t lumo_leak_tracking;

// Null comes back for a number past the table and also for 66, so a valid category doesn't
// guarantee a name.
const char *lumo_memory_category_name(uint32_t category) {
    return category < LUMO_MEMORY_CATEGORY_COUNT ? category_names[category] : nullptr;
}

// ---- counters ----

int32_t lumo_category_owned_by_script(uint32_t category) {
    // The ranges include both ends and depend on the order of the category constants. By the name
    // table the third one runs from 17 (filters) to 34 (dyngraph/gradient) and so takes in the
    // dispobj categories between them. A category added inside a range joins it without any change
    // here.
    return (category >= LUMO_MEM_AS3_EVENT_LISTENER_CHAIN_HEADER && category <= LUMO_MEM_AS3_EVENT_LISTENER_CHAIN_NODE) ||
           (category >= LUMO_MEM_AS3_MISC_BINARY && category <= LUMO_MEM_AS3_MISC_BITMAPDATA) ||
           (category >= LUMO_MEM_AS3_FILTERS && category <= LUMO_MEM_DYNGRAPH_GRADIENT) ||
           (category >= LUMO_MEM_GR_MESH_STROKE && category <= LUMO_MEM_GR_MESH_UNCACHABLE_INFO);
}

// Memory of the categories that script objects own is noted to the collector's pacing as well.
static inline void note_to_collector(Lumo *player, uint32_t category, int64_t delta) {
    // A player without a vm has no collector to inform, so the note is dropped. Frees pass a
    // negative delta, which cancels what the allocation noted.
    if (player->vm && lumo_category_owned_by_script(category)) lumo_gc_note_external(player->vm, delta);
}

// The bound keeps the category from indexing past the per-category counters. count_down applies
// the same test, so a category skipped on allocation is skipped on free as well.
static inline void count_up(Lumo *player, uint32_t category, size_t bytes) {
    if (category >= LUMO_MEMORY_COUNTED) return;
    player->category_blocks[category]++;
    player->category_bytes[category] += (uint32_t)bytes;
    note_to_collector(player, category, (int64_t)bytes);
}

// Has to be given the same category and byte figure as the matching count_up, otherwise the totals
// drift. Callers therefore read both from the block while it is still allocated.
static inline void count_down(Lumo *player, uint32_t category, size_t bytes) {
    if (category >= LUMO_MEMORY_COUNTED) return;
    player->category_blocks[category]--;
    player->category_bytes[category] -= (uint32_t)bytes;
    note_to_collector(player, category, -(int64_t)bytes);
}

// Without a real player the player's fields are not read at all, and the global heap serves the
// request.
static inline LumoHeap *heap_for(Lumo *player) {
    return LUMO_IS_REAL_PLAYER(player) ? player->heap : lumo_global_heap;
}

// Only blocks of the player's own heap were counted up in the player, so only they are counted down.
static inline int32_t counted_in(Lumo *player, const void *block) {
    // The order of the tests matters: player->heap is read only for a real player, and the owner
    // lookup is never made for a null block.
    return LUMO_IS_REAL_PLAYER(player) && block && lumo_heap_owner(block) == player->heap;
}

// Leaves by a jump, so nothing after the call runs. Callers must have the lists and counters
// consistent before they get here. A given error_player receives the error in place of the player
// that allocates.
LUMO_NORETURN static void out_of_memory(Lumo *player, Lumo *error_player) {
    lumo_raise(error_player ? error_player : player, LUMO_ERROR_OUT_OF_MEMORY);
}

// With neither an error player nor a real player there is nobody to raise the error on. The
// allocating functions then return null, so their callers have to check for it.
static inline int32_t can_raise(Lumo *player, Lumo *error_player) {
    return error_player != nullptr || LUMO_IS_REAL_PLAYER(player);
}

// The counted allocation without the jump.
static void *alloc_counted(Lumo *player, size_t size, uint32_t category, const char *file, int32_t line) {
    int32_t real = LUMO_IS_REAL_PLAYER(player);
    LumoHeap *heap = heap_for(player);
    void *block;
    // The drawing label and id are attached only while tracking is on and a real player has a
    // label set. leak_visit later turns them into the "label:id" text of the report.
    if (lumo_leak_tracking && real && player->draw_label) {
        LumoLeakContext context = {player->draw_label, player->draw_id, 0};
        block = lumo_heap_alloc_tracked(heap, size, category, file, line, &context, sizeof context);
    } else {
        block = lumo_heap_alloc(heap, size, category, file, line);
    }
    if (!block) return nullptr;
    // Counts the usable size, not the requested one, because lumo_free has only the block to go by
    // and can ask the heap just for the former. If a request for 20 bytes gets a block of 32, then
    // 32 is added here and 32 is taken off later. The profiler event carries the requested size.
    if (real) count_up(player, category, lumo_heap_usable_size(block));
    if (lumo_proflux) lumo_profiler_alloc_event(block, size, file, line, lumo_memory_category_name(category));
    return block;
}

// The jump is made only when no block was obtained, so there is nothing to release or count down
// on that path.
void *lumo_alloc(Lumo *player, Lumo *error_player, size_t size, uint32_t category, const char *file,
                 int32_t line) {
    void *block = alloc_counted(player, size, category, file, line);
    if (!block && can_raise(player, error_player)) out_of_memory(player, error_player);
    return block;
}

void lumo_free(Lumo *player, void *block) {
    // Freeing null does nothing to the heap or the counters, but the profiler still gets an event
    // for it.
    if (!block) {
        if (lumo_proflux) lumo_profiler_free_event(nullptr, LUMO_HERE);
        return;
    }
    LumoHeap *heap = heap_for(player);
    // The owner is looked up from the block, since a block of the global heap may be freed through
    // a player. The heap call gets both heaps.
    LumoHeap *owner = lumo_heap_owner(block);
    // Must come before lumo_heap_free: category and usable size are read from the block, which is
    // gone afterwards.
    if (counted_in(player, block)) count_down(player, lumo_heap_category(block), lumo_heap_usable_size(block));
    lumo_heap_free(heap, owner, block);
    // The block is already freed here, so the pointer serves only as an address for the event.
    if (lumo_proflux) lumo_profiler_free_event(block, LUMO_HERE);
}

// Reallocation with the counters moved from the old block to the new one; *failed is set when a non-zero
// size could not be had (the old block then stays allocated and counted).
static void *realloc_counted(Lumo *player, void *block, size_t size, uint32_t category, int32_t *failed) {
    // These three values describe the old block and have to be taken before the reallocation,
    // which may move or release it. For a null block counted_old is 0, so the other two are then
    // never used.
    int32_t counted_old = counted_in(player, block);
    uint32_t old_category = block ? lumo_heap_category(block) : 0;
    size_t old_usable = lumo_heap_usable_size(block);
    void *result = lumo_heap_realloc(heap_for(player), block, size, category);
    *failed = result == nullptr && size != 0;
    // Returns before any counter or profiler event is touched, which is what keeps the old block's
    // accounting intact. A null result for size 0 doesn't count as failure: it goes on, counts the
    // old block down and counts nothing up.
    if (*failed) return nullptr;
    // The profiler sees a resize as a free followed by an allocation, even when the block stays at
    // the same address.
    if (block && lumo_proflux) lumo_profiler_free_event(block, LUMO_HERE);
    // Taking off the old figures and adding the new ones also covers a change of category. A block
    // of 64 usable bytes regrown to 128 under another category takes 64 from the first and adds
    // 128 to the second.
    if (counted_old) count_down(player, old_category, old_usable);
    // A block of another heap handed back in place (a global-heap block grown through a player) is not
    // the player's: its free will not count it down, so it is not counted up either.
    if (result && counted_in(player, result)) count_up(player, category, lumo_heap_usable_size(result));
    if (result && lumo_proflux)
        lumo_profiler_alloc_event(result, size, LUMO_HERE, lumo_memory_category_name(category));
    return result;
}

// When this jumps, the old block is still allocated and the caller's pointer to it still holds, so
// it must still be freed by someone.
void *lumo_realloc(Lumo *player, Lumo *error_player, void *block, size_t size, uint32_t category) {
    int32_t failed;
    void *result = realloc_counted(player, block, size, category, &failed);
    if (failed && can_raise(player, error_player)) out_of_memory(player, error_player);
    return result;
}

// Returns null on failure whatever the player is. The line is recorded as 0 because the caller
// supplies only a file.
void *lumo_alloc_nothrow(Lumo *player, size_t size, uint32_t category, const char *file) {
    return alloc_counted(player, size, category, file, 0);
}

// The failure flag is dropped, so null can mean either that memory ran out or that size was 0.
// Callers that need to know must look at the size they passed, as the old block survives only in
// the first case.
void *lumo_realloc_nothrow(Lumo *player, void *block, size_t size, uint32_t category) {
    int32_t failed;
    return realloc_counted(player, block, size, category, &failed);
}

// Clears the requested size only; extra usable bytes the heap may have given stay uninitialised.
void *lumo_calloc_nothrow(Lumo *player, size_t size, uint32_t category, const char *file, int32_t line) {
    void *block = alloc_counted(player, size, category, file, line);
    if (block) memset(block, 0, size);
    return block;
}

void *lumo_alloc_aligned16(Lumo *player, Lumo *error_player, size_t size, uint32_t category, const char *file,
                           int32_t line) {
    // The 23 extra bytes are 15 for rounding up to a multiple of 16 plus 8 for the raw pointer
    // stored in front. A size so large that the sum would wrap is treated as out of memory and not
    // turned into a tiny request.
    void *raw = size <= SIZE_MAX - 23 ? alloc_counted(player, size + 23, category, file, line) : nullptr;
    if (!raw) {
        if (can_raise(player, error_player)) out_of_memory(player, error_player);
        return nullptr;
    }
    // A raw address of 0x1000 gives 0x1017, rounded down to 0x1010; 0x1009 gives 0x1020. The
    // result thus lies 8 to 23 bytes behind raw, which leaves room for an 8-byte pointer before it
    // and the full size after it.
    void **result = (void **)(((uintptr_t)raw + 23) & ~(uintptr_t)15);
    result[-1] = raw;
    return result;
}

// Takes only blocks from lumo_alloc_aligned16, because the word in front of the block is read as
// the address to free. A pointer from lumo_alloc has no such word.
void lumo_free_aligned16(Lumo *player, void *block) {
    if (!block) return;
    lumo_free(player, ((void **)block)[-1]);
}

// Requests below 9 bytes, including 0, are raised to 9. Failure is returned as null and never
// raised.
void *lumo_truetype_alloc(Lumo *player, size_t size) {
    if (size < 9) size = 9;
    return alloc_counted(player, size, LUMO_MEM_GR_TEXT_BITMAP, LUMO_HERE);
}

void *lumo_arena_alloc_aligned_tagged(Lumo *player, Lumo *error_player, size_t size, size_t alignment,
                                      uint32_t category) {
    // The arena belongs to the player, so without a real one the result is null, even if an
    // error_player was given.
    if (!LUMO_IS_REAL_PLAYER(player)) return nullptr;
    void *block = lumo_arena_alloc_aligned(player->arena, size, alignment);
    // out_of_memory does not return, so the block is known to be non-null from here on.
    if (!block) out_of_memory(player, error_player);
    // Arena memory is counted by its requested size, unlike heap blocks, which are counted by
    // usable size.
    count_up(player, category, size);
    if (lumo_proflux) lumo_profiler_alloc_event(block, size, LUMO_HERE, lumo_memory_category_name(category));
    return block;
}

// Size 0 yields null without an error, so null from here is not a sign of failure. Other sizes are
// aligned to 8.
void *lumo_arena_alloc_tagged(Lumo *player, Lumo *error_player, size_t size, uint32_t category) {
    if (size == 0) return nullptr;
    return lumo_arena_alloc_aligned_tagged(player, error_player, size, 8, category);
}

// ---- transient blocks ----

// The head of a transient block: its neighbours in the player's list (newest first) and its sequence
// number. 32 bytes, so that the block behind it keeps the heap's 16-byte alignment.
typedef struct LumoTransient {
    struct LumoTransient *newer;
    struct LumoTransient *older;
    uint64_t number;
    // Fills the head from 24 to 32 bytes. With 24, a head at 0x1000 would put the caller's block
    // at 0x1018, which is not a multiple of 16.
    uint64_t reserved;
} LumoTransient;
static_assert(sizeof(LumoTransient) == 32, "a transient head keeps the heap's alignment");

// Blocks of the global heap (no real player) have a head but belong to no list.
static void transient_link(Lumo *player, LumoTransient *t) {
    t->reserved = 0;
    t->newer = t->older = nullptr;
    t->number = 0;
    if (!LUMO_IS_REAL_PLAYER(player)) return;
    // Numbers only go up and unlinking doesn't give them back, so the list runs from the highest
    // number at the head down to the lowest. lumo_transient_unwind depends on this order. A mark
    // equal to transient_count at some moment selects the blocks created after it.
    t->number = player->transient_count++;
    t->older = player->transients;
    if (t->older) t->older->newer = t;
    player->transients = t;
}

// Needs the same player the block was linked with, since its list head may have to change: a block
// with no newer neighbour is the head. The block's own links are left as they were, because both
// callers free it right away.
static void transient_unlink(Lumo *player, LumoTransient *t) {
    if (!LUMO_IS_REAL_PLAYER(player)) return;
    if (t->newer) t->newer->older = t->older;
    else player->transients = t->older;
    if (t->older) t->older->newer = t->newer;
}

static LumoTransient *transient_new(Lumo *player, size_t size, uint32_t category, const char *file, int32_t line) {
    // Keeps the added head from wrapping the size around. The 32 bytes of the head are included in
    // what the category is charged.
    if (size > SIZE_MAX - sizeof(LumoTransient)) return nullptr;
    LumoTransient *t = (LumoTransient *)alloc_counted(player, size + sizeof(LumoTransient), category, file, line);
    if (t) transient_link(player, t);
    return t;
}

void *lumo_transient_alloc(Lumo *player, size_t size, uint32_t category, const char *file, int32_t line) {
    LumoTransient *t = transient_new(player, size, category, file, line);
    if (!t) {
        if (can_raise(player, nullptr)) out_of_memory(player, nullptr);
        return nullptr;
    }
    // The caller gets the address just behind the head; the other transient functions step back by
    // one head to find it again.
    return t + 1;
}

// A moved block keeps its place (and number) in the list: its neighbours are pointed at the new head.
static void *transient_resize(Lumo *player, void *block, size_t size, uint32_t category, int32_t *failed) {
    *failed = 0;
    // A null block acts as a plain allocation, with a new number at the head of the list.
    if (!block) {
        LumoTransient *t = transient_new(player, size, category, LUMO_HERE);
        *failed = t == nullptr;
        return t ? t + 1 : nullptr;
    }
    // Size 0 frees the block and returns null with *failed still 0, so lumo_transient_realloc
    // doesn't raise an error for it.
    if (size == 0) {
        lumo_transient_free(player, block);
        return nullptr;
    }
    LumoTransient *t = (LumoTransient *)block - 1;
    // The neighbours are saved first because the old head may no longer exist after the
    // reallocation.
    LumoTransient *newer = t->newer, *older = t->older;
    LumoTransient *moved = size <= SIZE_MAX - sizeof(LumoTransient)
                               ? (LumoTransient *)realloc_counted(player, t, size + sizeof(LumoTransient), category, failed)
                               : nullptr;
    // Sets the flag here too, since a size that would overflow never reaches realloc_counted. The
    // old block remains in the list and stays usable.
    if (!moved) {
        *failed = 1;
        return nullptr;
    }
    // The links inside the head moved along with its contents; only the pointers that lead to it
    // are stale. If the block was the newest, that includes the player's list head. Blocks without
    // a real player are in no list, so there is nothing to repair.
    if (moved != t && LUMO_IS_REAL_PLAYER(player)) {
        if (newer) newer->older = moved;
        else player->transients = moved;
        if (older) older->newer = moved;
    }
    return moved + 1;
}

// Null without a jump means that size was 0, or that there is no real player to raise the error
// on.
void *lumo_transient_realloc(Lumo *player, void *block, size_t size, uint32_t category) {
    int32_t failed;
    void *result = transient_resize(player, block, size, category, &failed);
    if (failed && can_raise(player, nullptr)) out_of_memory(player, nullptr);
    return result;
}

void *lumo_transient_realloc_nothrow(Lumo *player, void *block, size_t size, uint32_t category) {
    int32_t failed;
    return transient_resize(player, block, size, category, &failed);
}

void lumo_transient_free(Lumo *player, void *block) {
    if (!block) return;
    LumoTransient *t = (LumoTransient *)block - 1;
    // Has to come before the free, as unlinking reads the neighbours from the head.
    transient_unlink(player, t);
    lumo_free(player, t);
}

void lumo_transient_unwind(Lumo *player, uint64_t mark) {
    if (!LUMO_IS_REAL_PLAYER(player)) return;
    // Stops at the first block below the mark, which is enough because numbers fall along the list
    // and a resized block keeps its number. With 7, 5, 4, 2 in the list and mark 5, blocks 7 and 5
    // are freed. Mark 0 empties the list.
    while (player->transients && player->transients->number >= mark) {
        // The head is read afresh on each pass, since unlinking has just moved it on to the older
        // block.
        LumoTransient *t = player->transients;
        transient_unlink(player, t);
        lumo_free(player, t);
    }
}

// ---- exports for the rendering back end ----

LUMO_EXPORT void *LumoPixaMalloc(size_t size) { return lumo_global_alloc_aligned(size, 16); }

// Like LumoPixaMalloc this takes 16-byte aligned memory straight from the global allocator, so no
// player's counters change. Such blocks go back through LumoPixaFree, not lumo_free.
LUMO_EXPORT void *LumoPixaMallocAnnotated(size_t size, const char *file, int32_t line) {
    return lumo_global_alloc_annotated(size, 16, file, line);
}

LUMO_EXPORT void LumoPixaFree(void *block) { lumo_global_free(block); }

// ---- leak tracking ----

LUMO_EXPORT void LumoDebugSetLeakResultCallback(LumoLeakCallback callback) {
    // Tracking goes on whatever callback is passed. Blocks allocated before this call carry no
    // drawing context and are reported with ":" as theirs.
    lumo_leak_callback = callback;
    lumo_leak_tracking = 1;
}

// Carries the arguments of lumo_report_leaks through the heap walk's single user pointer.
typedef struct LeakWalk {
    Lumo *player;
    LumoLeakCallback callback;
} LeakWalk;

static void leak_visit(void *user, const LumoBlockInfo *info) {
    const LeakWalk *walk = (const LeakWalk *)user;
    Lumo *player = walk->player;
    // The player record itself is not reported as a leak if the walk comes across it.
    if (info->block == (void *)player) return;
    // This buffer and the result live only for this visit, so the callback must copy any context
    // text it wants to keep.
    char context[160];
    // The length is checked before the extra data is read as a LumoLeakContext, so shorter data
    // falls back to ":". A label "intro" with id 12 gives "intro:12"; text beyond 159 characters
    // is cut off.
    if (info->extra && info->extra_length >= sizeof(LumoLeakContext)) {
        const LumoLeakContext *tag = (const LumoLeakContext *)info->extra;
        snprintf(context, sizeof context, "%s:%d", tag->label ? tag->label : "", (int)tag->id);
    } else {
        context[0] = ':';
        context[1] = 0;
    }
    LumoLeakResult result;
    result.size = (uint32_t)info->size;
    result.file = info->file;
    // Without a source file the category name stands in for it. Category 0 is left out and 66 has
    // no name, so the file can still be null when the callback sees it.
    if (!result.file && info->category >= 1 && info->category < LUMO_MEMORY_CATEGORY_COUNT)
        result.file = category_names[info->category];
    result.line = info->line;
    // An empty player name is replaced by the file name.
    result.player_name = player->name[0] ? player->name : player->file_name;
    result.context = context;
    walk->callback(&result);
}

void lumo_report_leaks(Lumo *player, LumoLeakCallback callback) {
    if (!LUMO_IS_REAL_PLAYER(player) || !callback) return;
    LeakWalk walk = {player, callback};
    // Only the player's own heap is walked; blocks obtained from the global heap don't show up in
    // the report.
    lumo_heap_walk(player->heap, leak_visit, &walk);
}

// ---- memory use enumeration ----

// The name after the product word: it begins with "/".
static const char *short_name(uint32_t category) {
    // Does no range check, so the category must be below LUMO_MEMORY_CATEGORY_COUNT.
    // "lumo/gc/youngheap" becomes "/gc/youngheap", and 66 gives null.
    const char *name = category_names[category];
    return name ? strchr(name, '/') : nullptr;
}

// Length of the group name of a category name that matches the prefix (prefix plus the next component).
static uint32_t group_length(const char *name, uint32_t prefix_length) {
    // Expects a name that continues() has accepted, so prefix_length never lies beyond its end.
    // For "/dict/font/glyph" and a prefix length of 5 the result is 10, the length of
    // "/dict/font". A name equal to the prefix forms a group of its own.
    if (name[prefix_length] == 0) return prefix_length;
    uint32_t end = prefix_length + 1;
    while (name[end] && name[end] != '/') end++;
    return end;
}

static inline int32_t continues(const char *name, const char *head, uint32_t length) {
    // The strlen test keeps memcmp and the last test inside the name. The last test demands a
    // whole component, so "/as3/constant/string" doesn't match "/as3/constant/stringref". It also
    // means a prefix written "/dict/" finds nothing, while an empty one matches every name.
    return strlen(name) >= length && memcmp(name, head, length) == 0 && (name[length] == '/' || name[length] == 0);
}

static inline int32_t in_use(const Lumo *record, uint32_t category) {
    return record->category_blocks[category] != 0 || record->category_bytes[category] != 0;
}

static void add_counts(const Lumo *record, uint32_t category, LumoMemoryUseInfo *out) {
    // Splits the totals by category number: below 67 they go to the other_ fields. One group can
    // fill both pairs, as "/dict" does with category 59 on one side and 136 to 178 on the other.
    if (category >= 67) {
        out->blocks += record->category_blocks[category];
        out->bytes += record->category_bytes[category];
    } else {
        out->other_blocks += record->category_blocks[category];
        out->other_bytes += record->category_bytes[category];
    }
}

// Finds the index-th distinct group by scanning the table anew and keeps no state between calls.
// Only groups with a category in use are numbered, so an index may mean another group once memory
// use has changed between calls.
static int32_t group_info(const Lumo *record, const char *prefix, uint32_t prefix_length, int32_t index,
                          LumoMemoryUseInfo *out) {
    int32_t group = 0;
    for (uint32_t c = 0; c < LUMO_MEMORY_CATEGORY_COUNT; c++) {
        const char *name = short_name(c);
        if (!name || !in_use(record, c) || !continues(name, prefix, prefix_length)) continue;
        uint32_t length = group_length(name, prefix_length);
        int32_t seen = 0;
        // A group is counted at its first category in use. If an earlier one in use yields the
        // same group name, this category has been covered already. Earlier unused ones must be
        // ignored here, or the group would never be counted.
        for (uint32_t e = 0; e < c && !seen; e++) {
            const char *earlier = short_name(e);
            seen = earlier && in_use(record, e) && continues(earlier, prefix, prefix_length) &&
                   group_length(earlier, prefix_length) == length && memcmp(earlier, name, length) == 0;
        }
        if (seen) continue;
        if (group++ != index) continue;
        memset(out, 0, sizeof *out);
        out->name = name;
        // The name points into the full table string and isn't terminated at the group's end, so
        // readers must go by name_length.
        out->name_length = length;
        // Adds up everything beneath the group name. If a category's name equals the prefix, its
        // group takes in the whole subtree: prefix "/dict" gives a "/dict" group that contains
        // "/dict/font", which is listed separately too. Group totals therefore can't simply be
        // summed.
        for (uint32_t m = c; m < LUMO_MEMORY_CATEGORY_COUNT; m++) {
            const char *member = short_name(m);
            if (member && continues(member, name, length)) add_counts(record, m, out);
        }
        return 1;
    }
    return 0;
}

LUMO_EXPORT int32_t LumoDebugGetMemoryUseInfo(Lumo *player, LumoLibrary library, const char *prefix,
                                              int32_t prefix_length, int32_t index, LumoMemoryUseInfo *out) {
    if (!out || index < 0) return 0;
    // The library slot is consulted only when no player is passed; the next test then covers both
    // sources.
    const Lumo *record = player ? player : lumo_library_from_slot(library);
    if (!LUMO_IS_REAL_PLAYER(record)) return 0;
    if (prefix) {
        // A negative length means the prefix is zero-terminated.
        uint32_t length = prefix_length < 0 ? (uint32_t)strlen(prefix) : (uint32_t)prefix_length;
        return group_info(record, prefix, length, index, out);
    }
    // Steps over the nameless category 66: index 65 stays 65, 66 becomes 67 and 202 becomes 203.
    // Callers thus see consecutive indices and can count up until 0 is returned. Unlike the prefix
    // form, this one also reports categories that hold nothing.
    uint32_t category = (uint32_t)index + (index >= 66 ? 1 : 0);
    if (category >= LUMO_MEMORY_CATEGORY_COUNT) return 0;
    memset(out, 0, sizeof *out);
    out->name = short_name(category);
    // The name can't be null here, because the only entry without one was skipped above.
    out->name_length = (uint32_t)strlen(out->name);
    add_counts(record, category, out);
    return 1;
}
