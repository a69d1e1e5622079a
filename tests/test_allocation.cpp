// Categorised allocation and accounting: the category table, per-player counters, out of memory through
// the error frames, the memory-use enumeration and its prefix groups, leak tracking and its report, the
// profiler's memory events and the exports for the rendering back end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "counting_allocator.h"
#include "lumo_alloc.h"
#include "lumo_frame.h"
#include "lumo_host.h"
#include "lumo_player.h"

namespace {

// Indexed by category number, so the position of a row matters as much as its text. Number 66 has
// no name and stays null. The comparison is exact, which makes the capital L of 167 and the
// trailing slash of 135 part of what is expected. Names are not unique: 105 and 114 share one, so
// a name cannot be turned back into a number.
const char *const expected_names[204] = {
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

// One report as the callback received it. The text is copied into a string so that a test can read
// it after the callback has returned; the player is kept as a bare pointer and is not followed
// here.
struct Warning {
    Lumo *player;
    LumoResult code;
    std::string text;
};
// Global because the callback is installed with a null user pointer and so has no other way to
// reach its results. Reports pile up until a test clears them, which the fixture does before each
// test and the creation test does before each round.
std::vector<Warning> warnings;
// A null text becomes an empty string, since a std::string may not be built from a null pointer.
void record_warning(void *, Lumo *player, LumoResult code, const char *text) {
    warnings.push_back({player, code, text ? text : ""});
}

// Gives each test a fresh record over its own counting host, and ends each one with a leak check:
// whatever the test took through the record must be back at the host once the record is destroyed.
// A test that destroys the record itself sets the pointer to null, so that TearDown does not
// destroy it a second time.
class RecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        warnings.clear();
        // Installed before the record is made, so that anything creation reports is caught as
        // well.
        LumoSetWarningCallback(record_warning, nullptr);
        record = lumo_create_record(host.table(), 0);
        ASSERT_NE(record, nullptr);
    }
    void TearDown() override {
        // The record has to go before the host's live blocks are counted, because its heap, pool
        // and scratch area are host blocks too.
        lumo_destroy_record(record);
        EXPECT_EQ(host.live_blocks(), 0u) << "destroying the record returns every host block";
        LumoSetWarningCallback(nullptr, nullptr);
    }
    // Reads the record's own counters, not the host's: one host block can serve many allocations,
    // so the two counts differ.
    uint32_t blocks(uint32_t category) const { return record->category_blocks[category]; }
    uint32_t bytes(uint32_t category) const { return record->category_bytes[category]; }
    // The record keeps using this allocator until it is destroyed, so the host must outlive it. As
    // a member it does, because TearDown runs before the members are destroyed.
    CountingAllocator host;
    Lumo *record = nullptr;
};

// Checks the whole table by number, then the numbers around its edges, then a few of the enum
// constants, so that a row inserted in the middle shows up both as a shifted name and as a
// constant that no longer fits.
TEST(MemoryCategories, TheTableOf204Names) {
    for (uint32_t c = 0; c < 204; c++) {
        if (!expected_names[c]) {
            EXPECT_EQ(lumo_memory_category_name(c), nullptr) << c;
        } else {
            ASSERT_NE(lumo_memory_category_name(c), nullptr) << c;
            EXPECT_STREQ(lumo_memory_category_name(c), expected_names[c]) << c;
        }
    }
    EXPECT_EQ(lumo_memory_category_name(66), nullptr);
    // 204 is the first number past the table and 0xFFFFFFFF is what -1 becomes as an unsigned
    // number; both must give null instead of reading outside the table.
    EXPECT_EQ(lumo_memory_category_name(204), nullptr);
    EXPECT_EQ(lumo_memory_category_name(0xFFFFFFFFu), nullptr);
    EXPECT_STREQ(lumo_memory_category_name(167), "Lumo/dict/shape/scale9grid");
    EXPECT_STREQ(lumo_memory_category_name(LUMO_MEM_DICT_SHAPE), "lumo/dict/shape");
    EXPECT_STREQ(lumo_memory_category_name(LUMO_MEM_AS3_STACK), "lumo/as3/stack");
    EXPECT_STREQ(lumo_memory_category_name(LUMO_MEM_GR_MESH_STROKE), "lumo/gr/mesh/stroke");
    EXPECT_STREQ(lumo_memory_category_name(LUMO_MEM_TIMELINE_REMOVE), "lumo/timeline/remove");
    // Pins the constants to their numbers. 114 is the second of the two categories named
    // methodmap, which only the number tells apart from 105.
    EXPECT_EQ(LUMO_MEM_SHAREDTEMP, 68);
    EXPECT_EQ(LUMO_MEM_AS3_CLASS_TRAITS_METHODMAP_2, 114);
}

// Follows what creation leaves in the counters: two blocks for the allocator, one for the record
// and one for the scratch area, each under its own category.
TEST_F(RecordTest, CreationCountsTheHeapArenaRecordAndScratchArea) {
    EXPECT_EQ(host.sizes().front(), 4148u) << "the heap header and lock block in one request";
    // A direct block asks the host for its size plus 95 bytes: 0x12000 is 73,728, so the request
    // is 73,823. The global heap test sees the same surcharge when 70,000 becomes 70,095.
    EXPECT_EQ(host.sizes().back(), size_t(0x12000 + 95)) << "the scratch area is a direct block";
    EXPECT_EQ(blocks(LUMO_MEM_GENERAL_ALLOCATOR), 2u);
    // Two blocks of 4,020 and 96 bytes, 4,116 together, the sum that the memory-use test reads
    // back for this category.
    EXPECT_EQ(bytes(LUMO_MEM_GENERAL_ALLOCATOR), 4020u + 96u);
    EXPECT_EQ(blocks(LUMO_MEM_GENERAL_MAINSTRUCT), 1u);
    EXPECT_EQ(bytes(LUMO_MEM_GENERAL_MAINSTRUCT), sizeof(Lumo));
    EXPECT_EQ(blocks(LUMO_MEM_SHAREDTEMP), 1u);
    // The counter holds the usable size of the block, which may be more than was requested, hence
    // the lower bound on the next line instead of an exact number.
    EXPECT_EQ(bytes(LUMO_MEM_SHAREDTEMP), lumo_heap_usable_size(record->scratch_base));
    EXPECT_GE(bytes(LUMO_MEM_SHAREDTEMP), 0x12000u);
    EXPECT_EQ(record->scratch_size, 0x12000u);
    EXPECT_EQ(record->scratch_top, 0x12000u);
    EXPECT_EQ(lumo_heap_category(record->scratch_base), 68u);
    EXPECT_EQ(lumo_heap_owner(record), record->heap);
    EXPECT_EQ(lumo_heap_category(record), 2u);
    ASSERT_NE(record->arena, nullptr);
    EXPECT_EQ(record->arena->largest_chunk, 8192u);
    EXPECT_EQ(record->arena->next_chunk, 8192u);
    // Creation sets up the arena without any chunk; the sizes above are only what it starts from.
    EXPECT_EQ(record->arena->chunk_count, 0u);
    EXPECT_EQ(record->allocator.alloc, host.table()->alloc);
    EXPECT_EQ(record->allocator.user, host.table()->user);
    // An unused channel holds -1, because 0 is a valid voice index.
    for (int i = 0; i < LUMO_SOUND_CHANNELS; i++) EXPECT_EQ(record->channel_voice[i], -1);
    EXPECT_EQ(record->frame_depth, 0u);
    EXPECT_EQ(record->pending_error, 0);
    EXPECT_TRUE(warnings.empty());
}

// Creates a record once without trouble to learn how many host requests it takes, then repeats the
// creation with each of these requests refused in turn. This covers each partial state creation
// can be left in, and would cover a new step as soon as the expected number is raised.
TEST(RecordCreation, EveryFailingStepReportsOutOfMemoryAndLeavesNothing) {
    LumoSetWarningCallback(record_warning, nullptr);
    CountingAllocator probe;
    Lumo *whole = lumo_create_record(probe.table(), 1);
    ASSERT_NE(whole, nullptr);
    // Read before the record is destroyed, so that it holds the requests of creation alone.
    int steps = probe.requests();
    lumo_destroy_record(whole);
    EXPECT_EQ(steps, 3) << "heap, pool, scratch area";
    for (int failing = 1; failing <= steps; failing++) {
        warnings.clear();
        CountingAllocator host;
        // Counted from 1: 1 refuses the heap, 2 the pool and 3 the scratch area. By the third
        // round two blocks already exist that have to be given back.
        host.fail_nth(failing);
        // The second argument runs 1, 0, 1 over the three rounds, so both of its values meet a
        // refusal.
        EXPECT_EQ(lumo_create_record(host.table(), failing % 2), nullptr) << failing;
        EXPECT_EQ(host.live_blocks(), 0u) << failing;
        // Must stop the test on failure, because the lines below index the first warning.
        ASSERT_EQ(warnings.size(), 1u) << failing;
        EXPECT_EQ(warnings[0].code, 1001);
        EXPECT_NE(warnings[0].text.find("Out of memory during Player/Library creation"), std::string::npos)
            << warnings[0].text;
    }
    LumoSetWarningCallback(nullptr, nullptr);
}

// The counters go by usable size, not by the size asked for. The frees name no category: it is
// found from the block itself, so what was counted up under 20 is counted down under 20.
TEST_F(RecordTest, AllocationsAreCountedPerCategory) {
    void *a = lumo_alloc(record, nullptr, 100, 20, __FILE__, __LINE__);
    void *b = lumo_alloc(record, nullptr, 100, 20, __FILE__, __LINE__);
    EXPECT_EQ(blocks(20), 2u);
    EXPECT_EQ(bytes(20), lumo_heap_usable_size(a) + lumo_heap_usable_size(b));
    EXPECT_EQ(lumo_heap_category(a), 20u);
    lumo_free(record, a);
    EXPECT_EQ(blocks(20), 1u);
    EXPECT_EQ(bytes(20), lumo_heap_usable_size(b));
    lumo_free(record, b);
    EXPECT_EQ(blocks(20), 0u);
    EXPECT_EQ(bytes(20), 0u);
    // A cell counts under category 0 with its 8 bytes.
    void *cell = lumo_alloc(record, nullptr, 4, 0, __FILE__, __LINE__);
    // The request was for 4 bytes, yet 8 are counted, the full size of the cell.
    EXPECT_EQ(blocks(0), 1u);
    EXPECT_EQ(bytes(0), 8u);
    lumo_free(record, cell);
    EXPECT_EQ(blocks(0), 0u);
    lumo_free(record, nullptr);
}

// Both players hold a block of the same category, so that a free wrongly counted down on this
// record would show as 0 instead of 1.
TEST_F(RecordTest, FreeingAnotherHeapsBlockCountsNothingDown) {
    CountingAllocator other_host;
    Lumo *other = lumo_create_record(other_host.table(), 0);
    ASSERT_NE(other, nullptr);
    void *theirs = lumo_alloc(other, nullptr, 100, 20, __FILE__, __LINE__);
    void *mine = lumo_alloc(record, nullptr, 100, 20, __FILE__, __LINE__);
    lumo_free(record, theirs);  // another player's unlocked heap: ignored, and not counted down here
    EXPECT_EQ(blocks(20), 1u);
    EXPECT_EQ(other->category_blocks[20], 1u);
    // The other player's block is still intact after the ignored free; its 100 bytes have a usable
    // size of 112.
    EXPECT_EQ(lumo_heap_usable_size(theirs), 112u);
    lumo_free(other, theirs);
    lumo_free(record, mine);
    EXPECT_EQ(blocks(20), 0u);
    EXPECT_EQ(other->category_blocks[20], 0u);
    lumo_destroy_record(other);
    EXPECT_EQ(other_host.live_blocks(), 0u);
}

// Walks one block through the outcomes of a reallocation: made from null, moved, handed back in
// place, refused, and freed by size 0. After each step exactly one category may hold the block, or
// none at the end.
TEST_F(RecordTest, ReallocMovesTheCountsBetweenCategories) {
    // A null old pointer makes this a plain allocation.
    void *p = lumo_realloc(record, nullptr, nullptr, 100, 20);
    EXPECT_EQ(blocks(20), 1u);
    // 5,000 bytes do not fit in the old block, so the data moves; category 20 must be left with
    // neither a block nor bytes.
    void *q = lumo_realloc(record, nullptr, p, 5000, 21);
    EXPECT_NE(q, p);
    EXPECT_EQ(blocks(20), 0u);
    EXPECT_EQ(bytes(20), 0u);
    EXPECT_EQ(blocks(21), 1u);
    EXPECT_EQ(bytes(21), lumo_heap_usable_size(q));
    // Handed back unchanged under a new category: the later free counts down the new one.
    void *r = lumo_realloc(record, nullptr, q, 4000, 22);
    // 4,000 bytes fit in the block made for 5,000, so the pointer stays and only the category
    // changes. If the block kept its old category, the final free would count down 21, which is
    // already at 0.
    EXPECT_EQ(r, q);
    EXPECT_EQ(blocks(21), 0u);
    EXPECT_EQ(blocks(22), 1u);
    // A failed reallocation keeps the block and its counts.
    host.fail_from(1);
    // Large enough to need a new host request, which is refused from here on. The old block must
    // stay valid and stay under 22, since the caller still owns it.
    EXPECT_EQ(lumo_realloc_nothrow(record, r, 200000, 23), nullptr);
    EXPECT_EQ(blocks(22), 1u);
    EXPECT_EQ(blocks(23), 0u);
    host.fail_from(0);
    // Size 0 frees the block and returns null; here null does not mean failure, unlike four lines
    // of checks earlier.
    EXPECT_EQ(lumo_realloc(record, nullptr, r, 0, 22), nullptr);
    EXPECT_EQ(blocks(22), 0u);
    EXPECT_EQ(bytes(22), 0u);
}

// The player's counters may only hold blocks of the player's own heap. The block's owner, not the
// player named in the call, decides whether a reallocation or a free touches them.
TEST_F(RecordTest, AGlobalBlockReallocatedThroughAPlayerIsCountedOnNeitherSide) {
    CountingAllocator global_host;
    lumo_global_heap_init(global_host.table());
    // Handed back in place: still the global heap's, so the player counts nothing, now or at the free.
    void *g = lumo_alloc(LUMO_GLOBAL, nullptr, 100, 20, __FILE__, __LINE__);
    // 110 bytes still fit in the 112 usable bytes of a block made for 100, so it is not moved and
    // its owner stays the global heap.
    void *same = lumo_realloc(record, nullptr, g, 110, 20);
    EXPECT_EQ(same, g);
    EXPECT_EQ(lumo_heap_owner(same), lumo_global_heap);
    EXPECT_EQ(blocks(20), 0u);
    EXPECT_EQ(bytes(20), 0u);
    // Goes back to the global heap although the record is named. Counting it down here would take
    // category 20 below zero, as it was never counted up.
    lumo_free(record, same);
    EXPECT_EQ(blocks(20), 0u);
    EXPECT_EQ(bytes(20), 0u);
    // Moved: the new block is the player's and is counted until its free.
    g = lumo_alloc(LUMO_GLOBAL, nullptr, 100, 20, __FILE__, __LINE__);
    void *moved = lumo_realloc(record, nullptr, g, 5000, 21);
    EXPECT_EQ(lumo_heap_owner(moved), record->heap);
    EXPECT_EQ(blocks(21), 1u);
    lumo_free(record, moved);
    EXPECT_EQ(blocks(21), 0u);
    EXPECT_EQ(bytes(21), 0u);
    // Shows that the move also returned the old block to the heap it came from.
    EXPECT_EQ(lumo_heap_blocks_in_use(lumo_global_heap), 0u);
    // The global heap holds host blocks of its own, so it has to be shut down before the host can
    // be expected to be empty.
    lumo_global_heap_shutdown();
    EXPECT_EQ(global_host.live_blocks(), 0u);
}

TEST_F(RecordTest, NothrowAlignedCallocAndTrueTypeForms) {
    uint8_t *c = (uint8_t *)lumo_alloc_nothrow(record, 300, 30, __FILE__);
    // Fills the block with a pattern before freeing it, so that the zeroed allocation of the same
    // size below would show leftovers if it got this memory back and did not clear it.
    memset(c, 0xAB, 300);
    lumo_free(record, c);
    uint8_t *z = (uint8_t *)lumo_calloc_nothrow(record, 300, 30, __FILE__, __LINE__);
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 300; i++) ASSERT_EQ(z[i], 0) << i;
    lumo_free(record, z);

    void *a = lumo_alloc_aligned16(record, nullptr, 100, 31, __FILE__, __LINE__);
    EXPECT_EQ((uintptr_t)a % 16, 0u);
    // The word just before the aligned address holds the start of the real block. The aligned free
    // finds the block through it, so such a pointer must go to lumo_free_aligned16 and its
    // preceding word must not be overwritten.
    void *raw = ((void **)a)[-1];
    // The block must reach past the last requested byte even after its start was moved up to a
    // multiple of 16.
    EXPECT_GE((uint8_t *)raw + lumo_heap_usable_size(raw), (uint8_t *)a + 100);
    EXPECT_EQ(blocks(31), 1u);
    // The bytes counted are those of the whole underlying block, including what alignment costs.
    EXPECT_EQ(bytes(31), lumo_heap_usable_size(raw));
    lumo_free_aligned16(record, a);
    lumo_free_aligned16(record, nullptr);
    EXPECT_EQ(blocks(31), 0u);

    void *t = lumo_truetype_alloc(record, 1);
    // An 8-byte cell would count under category 0. Raising a request of 1 byte to 9 keeps it out
    // of the cells, so that it is counted under 36.
    EXPECT_EQ(lumo_heap_category(t), 36u) << "raised to 9 bytes: a block with its category";
    EXPECT_EQ(blocks(36), 1u);
    lumo_free(record, t);
    EXPECT_EQ(blocks(36), 0u);
    host.fail_from(1);
    EXPECT_EQ(lumo_truetype_alloc(record, 100000), nullptr);
    EXPECT_EQ(lumo_alloc_nothrow(record, 100000, 30, __FILE__), nullptr);
    EXPECT_EQ(lumo_calloc_nothrow(record, 100000, 30, __FILE__, 1), nullptr);
    host.fail_from(0);
    EXPECT_EQ(record->pending_error, 0) << "the nothrow forms never raise";
}

// Unlike heap blocks, arena allocations are counted by the size asked for: 30 and 50 bytes,
// without padding for alignment. A request of 0 gives null and counts nothing, which is why 150
// has one block after two calls. Nothing is freed one by one; the memory goes with the record.
TEST_F(RecordTest, ArenaAllocationsCountTheRequestedSize) {
    EXPECT_EQ(lumo_arena_alloc_tagged(record, nullptr, 0, 150), nullptr);
    void *a = lumo_arena_alloc_tagged(record, nullptr, 30, 150);
    void *b = lumo_arena_alloc_aligned_tagged(record, nullptr, 50, 64, 151);
    EXPECT_EQ((uintptr_t)a % 8, 0u);
    EXPECT_EQ((uintptr_t)b % 64, 0u);
    EXPECT_EQ(blocks(150), 1u);
    EXPECT_EQ(bytes(150), 30u);
    EXPECT_EQ(blocks(151), 1u);
    EXPECT_EQ(bytes(151), 50u);
}

// Out of memory in the jumping forms lands in the error player's innermost frame with 1001.
TEST_F(RecordTest, OutOfMemoryJumpsToTheErrorFrame) {
    // The two huge forms ask for a size so near the top of size_t that adding any overhead wraps
    // round. SIZE_MAX - 4 plus 95 would come out as 90, a request the heap could easily serve with
    // far too small a block, so the overflow has to be noticed before the addition.
    enum Form { ALLOC, REALLOC, ALIGNED, ARENA, HUGE_ALLOC, HUGE_ALIGNED };
    for (Form form : {ALLOC, REALLOC, ALIGNED, ARENA, HUGE_ALLOC, HUGE_ALIGNED}) {
        // Made outside the frame, and used as the block to grow in the REALLOC round. Its contents
        // and its count are checked in each round, so a failure that frees or damages an existing
        // block is noticed.
        void *keep = lumo_alloc(record, nullptr, 64, 40, __FILE__, __LINE__);
        memset(keep, 0x5A, 64);
        uint32_t counted = blocks(40);
        // Each round leaves 1001 behind, so without this a later round would pass on the error of
        // the one before.
        record->pending_error = 0;
        // Volatile so that its value can be relied on after a jump out of the body that might have
        // changed it.
        volatile int reached_end = 0;
        LUMO_FRAME_TRY(record) {
            // Switched on only inside the frame, since making the kept block above must succeed.
            host.fail_from(1);
            switch (form) {
            case ALLOC: lumo_alloc(record, nullptr, 100000, 41, __FILE__, __LINE__); break;
            case REALLOC: lumo_realloc(record, nullptr, keep, 100000, 40); break;
            case ALIGNED: lumo_alloc_aligned16(record, nullptr, 100000, 41, __FILE__, __LINE__); break;
            case ARENA: lumo_arena_alloc_tagged(record, nullptr, 100000, 41); break;
            case HUGE_ALLOC: lumo_alloc(record, nullptr, SIZE_MAX - 4, 41, __FILE__, __LINE__); break;
            case HUGE_ALIGNED: lumo_alloc_aligned16(record, nullptr, SIZE_MAX - 4, 41, __FILE__, __LINE__); break;
            }
            reached_end = 1;
        } else {
        }
        // Reached both when the body runs to its end and when it is left by a raise; it closes the
        // frame, which the depth of 0 below confirms.
        lumo_frame_close(record);
        host.fail_from(0);
        EXPECT_FALSE(reached_end) << form;
        EXPECT_EQ(record->pending_error, 1001) << form;
        EXPECT_EQ(record->frame_depth, 0u) << form;
        EXPECT_EQ(blocks(41), 0u) << form;
        EXPECT_EQ(blocks(40), counted) << "the old block stays, counted: " << form;
        EXPECT_EQ(((uint8_t *)keep)[63], 0x5A) << form;
        lumo_free(record, keep);
        EXPECT_TRUE(warnings.empty()) << "nothing is reported here";
    }
    record->pending_error = 0;
}

// The second argument names the player whose frame receives the error; null, as in the test above,
// means the allocating player itself. Here only the record's host refuses, while the frame is
// opened on the other player, and the error must be noted there and not on the record.
TEST_F(RecordTest, OutOfMemoryJumpsToTheNamedErrorPlayer) {
    CountingAllocator other_host;
    Lumo *error_player = lumo_create_record(other_host.table(), 0);
    volatile int reached_end = 0;
    LUMO_FRAME_TRY(error_player) {
        host.fail_from(1);
        lumo_alloc(record, error_player, 100000, 41, __FILE__, __LINE__);
        reached_end = 1;
    } else {
    }
    lumo_frame_close(error_player);
    host.fail_from(0);
    EXPECT_FALSE(reached_end);
    EXPECT_EQ(error_player->pending_error, 1001);
    EXPECT_EQ(record->pending_error, 0);
    lumo_destroy_record(error_player);
}

// Transient blocks are kept in a list on the record so that a raise can free those made since its
// frame was opened. The test nests frames to show who owns a block: a raise takes what its own
// frame made, and a frame that closes normally passes its blocks on to the one around it.
TEST_F(RecordTest, TransientBlocksMadeInsideAFrameGoWithItsUnwinding) {
    const uint32_t C = LUMO_MEM_GR_MESH_CACHE_TEMP;
    void *before = lumo_transient_alloc(record, 40, C, LUMO_HERE);  // outside any frame: kept
    // The pointer itself is volatile, because it is set inside one frame and used after another
    // has been left by a raise.
    void *volatile carried = nullptr;
    volatile int inner_raised = 0, outer_raised = 0;
    LUMO_FRAME_TRY(record) {
        void *grown = lumo_transient_alloc(record, 16, C, LUMO_HERE);
        void *freed = lumo_transient_alloc(record, 16, C, LUMO_HERE);
        memset(grown, 7, 16);
        grown = lumo_transient_realloc(record, grown, 5000, C);  // moves, keeping its place in the list
        // The last of the 16 old bytes must have been copied along when the block moved.
        EXPECT_EQ(((uint8_t *)grown)[15], 7);
        lumo_transient_free(record, freed);
        LUMO_FRAME_TRY(record) {
            carried = lumo_transient_alloc(record, 24, C, LUMO_HERE);  // outlives this frame
        } else {
        }
        lumo_frame_close(record);
        LUMO_FRAME_TRY(record) {
            lumo_transient_alloc(record, 24, C, LUMO_HERE);
            lumo_raise(record, LUMO_ERROR_OUT_OF_MEMORY);
        } else {
            inner_raised = 1;
        }
        lumo_frame_close(record);
        // The three are the block made before the frames, the grown one and the carried one. The
        // freed block is gone already, and the 24 bytes of the raising frame went with its raise.
        EXPECT_EQ(blocks(C), 3u) << "the inner raise took only its own block; one carried out of a closed "
                                    "frame belongs to the body around it";
        memset(carried, 1, 24);
        // Takes the grown and the carried block, which now both belong to this frame, and leaves
        // the one made before it.
        lumo_raise(record, LUMO_ERROR_OUT_OF_MEMORY);
    } else {
        outer_raised = 1;
    }
    lumo_frame_close(record);
    EXPECT_TRUE(inner_raised && outer_raised);
    EXPECT_EQ(blocks(C), 1u) << "only the block made before the frames opened is left";
    // The list runs through headers that sit 32 bytes before the address handed out, so the head
    // is compared with the block's address less 32.
    EXPECT_EQ(record->transients, (struct LumoTransient *)((uint8_t *)before - 32));
    lumo_transient_free(record, before);
    EXPECT_EQ(blocks(C), 0u);
    EXPECT_EQ(record->transients, nullptr);

    // A failed reallocation keeps the block, which the raise then takes; the nothrow form gives null.
    LUMO_FRAME_TRY(record) {
        void *block = lumo_transient_alloc(record, 16, C, LUMO_HERE);
        // Adding the 32 bytes of the header to SIZE_MAX - 8 would wrap to 23. Both forms must
        // refuse this; the first leaves the block alone, the second raises and so ends the body.
        EXPECT_EQ(lumo_transient_realloc_nothrow(record, block, SIZE_MAX - 8, C), nullptr);
        lumo_transient_realloc(record, block, SIZE_MAX - 8, C);
    } else {
    }
    lumo_frame_close(record);
    EXPECT_EQ(record->pending_error, LUMO_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(blocks(C), 0u);
}

// The index counts named categories, not category numbers. Up to 65 both agree; from 66 on the
// index is one behind, so 66 gives category 67, 166 gives 167, and 202 gives 203, the last one.
TEST_F(RecordTest, MemoryUseEnumeratesCategoriesSkipping66) {
    LumoMemoryUseInfo info;
    void *sound = lumo_alloc(record, nullptr, 500, 65, __FILE__, __LINE__);
    ASSERT_EQ(LumoDebugGetMemoryUseInfo(record, -1, nullptr, 0, 65, &info), 1);
    EXPECT_EQ(std::string(info.name, info.name_length), "/sound/adpcm/buffer");
    // Skips the four letters before the first slash, which also hides the odd capital of category
    // 167. The name is not copied and may run on past its length, so it has to be read with
    // name_length.
    EXPECT_EQ(info.name, lumo_memory_category_name(65) + 4) << "points into the category name";
    // Categories 0 to 65 fill the pair other_blocks and other_bytes, the later ones blocks and
    // bytes; the pair that does not apply is 0.
    EXPECT_EQ(info.other_blocks, 1u);
    EXPECT_EQ(info.other_bytes, lumo_heap_usable_size(sound));
    EXPECT_EQ(info.blocks, 0u);
    EXPECT_EQ(info.bytes, 0u);
    ASSERT_EQ(LumoDebugGetMemoryUseInfo(record, -1, nullptr, 0, 66, &info), 1);
    EXPECT_EQ(std::string(info.name, info.name_length), "/general/allocator");
    EXPECT_EQ(info.blocks, 2u);
    EXPECT_EQ(info.bytes, 4116u);
    EXPECT_EQ(info.other_blocks, 0u);
    ASSERT_EQ(LumoDebugGetMemoryUseInfo(record, -1, nullptr, 0, 166, &info), 1);
    EXPECT_EQ(std::string(info.name, info.name_length), "/dict/shape/scale9grid");
    ASSERT_EQ(LumoDebugGetMemoryUseInfo(record, -1, nullptr, 0, 202, &info), 1);
    EXPECT_EQ(std::string(info.name, info.name_length), "/timeline/remove");
    EXPECT_EQ(LumoDebugGetMemoryUseInfo(record, -1, nullptr, 0, 203, &info), 0);
    EXPECT_EQ(LumoDebugGetMemoryUseInfo(record, -1, nullptr, 0, -1, &info), 0);
    EXPECT_EQ(LumoDebugGetMemoryUseInfo(record, -1, nullptr, 0, 0, nullptr), 0);
    lumo_free(record, sound);
}

TEST_F(RecordTest, MemoryUseGroupsByPrefix) {
    LumoMemoryUseInfo info;
    // Turns one query into a name to compare and leaves the numbers in info, so checks of info
    // belong directly after the call they refer to.
    auto group = [&](const char *prefix, int32_t length, int32_t index) -> std::string {
        if (!LumoDebugGetMemoryUseInfo(record, -1, prefix, length, index, &info)) return "<none>";
        return std::string(info.name, info.name_length);
    };
    void *header = lumo_alloc(record, nullptr, 100, 136, __FILE__, __LINE__);
    void *data = lumo_alloc(record, nullptr, 3000, 137, __FILE__, __LINE__);
    void *shape = lumo_alloc(record, nullptr, 200, 160, __FILE__, __LINE__);
    void *grid = lumo_alloc(record, nullptr, 20, 167, __FILE__, __LINE__);
    // Without blocks in "lumo/dict" itself the groups start below it.
    EXPECT_EQ(group("/dict", 5, 0), "/dict/binary");
    EXPECT_EQ(info.blocks, 2u);
    EXPECT_EQ(info.bytes, lumo_heap_usable_size(header) + lumo_heap_usable_size(data));
    EXPECT_EQ(group("/dict", 5, 1), "/dict/shape");
    EXPECT_EQ(info.blocks, 2u) << "167 is spelled with a capital but belongs to the group";
    EXPECT_EQ(group("/dict", 5, 2), "<none>");

    void *dict = lumo_alloc(record, nullptr, 50, 59, __FILE__, __LINE__);
    // A length of -1 takes the prefix up to its terminating null. With a block in category 59
    // itself, "/dict" becomes entry 0 and the groups below it each move up by one.
    EXPECT_EQ(group("/dict", -1, 0), "/dict");
    EXPECT_EQ(info.name, lumo_memory_category_name(59) + 4);
    EXPECT_EQ(info.other_blocks, 1u) << "category 59 counts in the 0-65 pair";
    EXPECT_EQ(info.other_bytes, lumo_heap_usable_size(dict));
    EXPECT_EQ(info.blocks, 4u) << "and every category below /dict in the 67-203 pair";
    EXPECT_EQ(info.bytes, lumo_heap_usable_size(header) + lumo_heap_usable_size(data) +
                              lumo_heap_usable_size(shape) + lumo_heap_usable_size(grid));
    EXPECT_EQ(group("/dict", -1, 1), "/dict/binary");
    // A group has no string of its own: it borrows the name of its first category, here 136, and
    // name_length cuts it off after "/dict/binary".
    EXPECT_EQ(info.name, lumo_memory_category_name(136) + 4);
    EXPECT_EQ(group("/dict", -1, 2), "/dict/shape");
    EXPECT_EQ(group("/dict", -1, 3), "<none>");
    EXPECT_EQ(group("/dict/binary", -1, 0), "/dict/binary/header");
    EXPECT_EQ(group("/dict/binary", -1, 1), "/dict/binary/data");
    EXPECT_EQ(group("/di", -1, 0), "<none>") << "a prefix matches whole components only";
    EXPECT_EQ(group("/dictionary", 5, 0), "/dict") << "the length limits the prefix";

    // The empty prefix enumerates the top-level groups that hold blocks, in category order.
    EXPECT_EQ(group("", 0, 0), "/general");
    EXPECT_EQ(info.other_blocks, 1u) << "the record";
    EXPECT_EQ(info.blocks, 2u) << "heap and arena headers under /general/allocator";
    EXPECT_EQ(group("", 0, 1), "/dict");
    EXPECT_EQ(group("", 0, 2), "/sharedtemp");
    EXPECT_EQ(group("", 0, 3), "<none>");
    for (void *p : {header, data, shape, grid, dict}) lumo_free(record, p);
    EXPECT_EQ(group("/dict", -1, 0), "<none>");
}

// With a null player the second argument picks a library slot instead. An empty slot and the
// numbers 32 and -1 must give 0.
TEST_F(RecordTest, MemoryUseOfALibrarySlot) {
    LumoMemoryUseInfo info;
    lumo_library_register(7, record);
    EXPECT_EQ(LumoDebugGetMemoryUseInfo(nullptr, 7, nullptr, 0, 2, &info), 1);
    EXPECT_EQ(std::string(info.name, info.name_length), "/general/mainstruct");
    EXPECT_EQ(info.other_blocks, 1u);
    EXPECT_EQ(LumoDebugGetMemoryUseInfo(nullptr, 8, nullptr, 0, 2, &info), 0) << "empty slot";
    EXPECT_EQ(LumoDebugGetMemoryUseInfo(nullptr, 32, nullptr, 0, 2, &info), 0);
    EXPECT_EQ(LumoDebugGetMemoryUseInfo(nullptr, -1, nullptr, 0, 2, &info), 0);
    // Empties the slot again before TearDown destroys the record, which the slot would otherwise
    // still point to.
    lumo_library_register(7, nullptr);
}

// Copies of a leak's fields. The report arrives while the record is being destroyed, and its
// strings may point into that record, as the player name does, so pointers could not be kept for
// the checks afterwards.
struct Leak {
    uint32_t size;
    std::string file;
    int32_t line;
    std::string player_name;
    std::string context;
};
// Global because the leak callback takes no user pointer; each test clears it before use.
std::vector<Leak> leaks;
void collect_leak(const LumoLeakResult *leak) {
    leaks.push_back({leak->size, leak->file ? leak->file : "<null>", leak->line,
                     leak->player_name ? leak->player_name : "<null>", leak->context ? leak->context : "<null>"});
}

// Three blocks are left behind on purpose, each allocated under a different drawing label. No
// label gives an untracked block, reported by its category; a label, even an empty one, gives a
// tracked block, reported by its file, line and context.
TEST_F(RecordTest, LeakReportNamesTheSourceAndTheDrawingContext) {
    LumoDebugSetLeakResultCallback(collect_leak);
    EXPECT_EQ(lumo_leak_tracking, 1);
    leaks.clear();
    strcpy(record->file_name, "movie.swf");
    void *before = lumo_alloc(record, nullptr, 100, 20, "before.cpp", 10);
    record->draw_label = "Shape";
    record->draw_id = 12;
    void *during = lumo_alloc(record, nullptr, 40, 21, "draw.cpp", 55);
    // A tracked block reports exactly the 40 bytes requested, not a rounded size.
    EXPECT_EQ(lumo_heap_usable_size(during), 40u) << "a tracked block";
    EXPECT_EQ(blocks(21), 1u);
    EXPECT_EQ(bytes(21), 40u);
    // An empty label is not the same as none: the blocks below are still tracked, and their
    // context is a bare colon and the id, ":0".
    record->draw_label = "";
    record->draw_id = 0;
    void *after = lumo_alloc(record, nullptr, 30, 22, "after.cpp", 70);
    void *freed = lumo_alloc(record, nullptr, 30, 22, "after.cpp", 71);
    // A tracked block that is freed must drop out of the report; its line, 71, differs from that
    // of the block left behind, 70.
    lumo_free(record, freed);
    (void)before;
    (void)after;
    // Destroying the record is what produces the report.
    lumo_destroy_record(record);
    record = nullptr;
    ASSERT_EQ(leaks.size(), 3u);
    // Looks a leak up by its file, so that the checks do not depend on the order of the report.
    auto find = [&](const std::string &file) -> const Leak * {
        for (const Leak &l : leaks)
            if (l.file == file) return &l;
        return nullptr;
    };
    const Leak *l = find("lumo/dispobj/dispobj");
    ASSERT_NE(l, nullptr) << "untracked: the category's name";
    EXPECT_EQ(l->context, ":");
    // With no tracking data the size is the usable one, 112 for a request of 100.
    EXPECT_EQ(l->size, 112u);
    EXPECT_EQ(l->player_name, "movie.swf");
    l = find("draw.cpp");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->line, 55);
    EXPECT_EQ(l->size, 40u);
    EXPECT_EQ(l->context, "Shape:12");
    l = find("after.cpp");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->line, 70);
    EXPECT_EQ(l->context, ":0");
}

TEST_F(RecordTest, NoLeaksWhenEverythingWasFreed) {
    LumoDebugSetLeakResultCallback(collect_leak);
    leaks.clear();
    strcpy(record->name, "Hud");
    std::vector<void *> blocks_made;
    record->draw_label = "Graphics";
    // With a label set these blocks are tracked, over sizes from 4 to 70,000 bytes; the one of 8
    // bytes uses category 0.
    for (size_t size : {size_t(4), size_t(8), size_t(100), size_t(5000), size_t(70000)})
        blocks_made.push_back(lumo_alloc(record, nullptr, size, size == 8 ? 0 : 25, __FILE__, __LINE__));
    record->draw_label = nullptr;
    blocks_made.push_back(lumo_alloc(record, nullptr, 8, 0, __FILE__, __LINE__));
    blocks_made.push_back(lumo_arena_alloc_tagged(record, nullptr, 500, 160));
    // Stops before the last entry, which came from the arena. It is not freed singly and must not
    // be reported as a leak either.
    for (size_t i = 0; i + 1 < blocks_made.size(); i++) lumo_free(record, blocks_made[i]);
    lumo_destroy_record(record);
    record = nullptr;
    EXPECT_TRUE(leaks.empty()) << leaks.size() << " leaks, first " << (leaks.empty() ? "" : leaks[0].file);
}

// Holds what the two fake profiler functions were told, as one line of text per event, so that the
// order of events can be checked as well as their contents.
struct ProfilerEvents {
    std::vector<std::string> log;
} events;
// Stored in the table as a generic function pointer, so its parameters must match exactly what the
// library passes for that slot. A missing category or file is written as a dash.
void fake_alloc_event(const ProfluxApi *, const void *block, size_t size, const char *file, int32_t,
                      uint64_t *, const char *category) {
    events.log.push_back("alloc " + std::to_string(size) + " " + (category ? category : "-") + " " +
                         (block ? "block" : "null") + " " + (file ? "file" : "-"));
}
void fake_free_event(const ProfluxApi *, const void *block, const char *, int32_t, uint64_t *) {
    events.log.push_back(std::string("free ") + (block ? "block" : "null"));
}

TEST_F(RecordTest, ProfilerHearsOfAllocationsAndFreesOnlyWhenInstalled) {
    ProfluxApi api = {};
    api.slots[28] = (ProfluxFunction)fake_alloc_event;
    api.slots[29] = (ProfluxFunction)fake_free_event;
    events.log.clear();
    void *silent = lumo_alloc(record, nullptr, 10, 20, __FILE__, __LINE__);
    lumo_free(record, silent);
    EXPECT_TRUE(events.log.empty());
    const ProfluxApi *saved = lumo_proflux;
    // From here on the library calls through a table that is a local of this test, so the old
    // pointer must be put back before the test ends.
    lumo_proflux = &api;
    void *p = lumo_alloc(record, nullptr, 10, 20, __FILE__, __LINE__);
    // The move is heard as two events, first the free of the old block and then the allocation of
    // the new one under its new category.
    void *q = lumo_realloc(record, nullptr, p, 3000, 21);
    lumo_free(record, q);
    lumo_free(record, nullptr);
    lumo_arena_alloc_tagged(record, nullptr, 16, 150);
    lumo_proflux = saved;
    // Allocation, the two events of the move, the free, the free of null, which is announced too,
    // and the arena allocation. The sizes in the log are those requested, 10 and not the usable
    // size.
    ASSERT_EQ(events.log.size(), 6u);
    EXPECT_EQ(events.log[0], "alloc 10 lumo/dispobj/dispobj block file");
    EXPECT_EQ(events.log[1], "free block");
    EXPECT_EQ(events.log[2], "alloc 3000 lumo/dispobj/dummyplace block file");
    EXPECT_EQ(events.log[3], "free block");
    EXPECT_EQ(events.log[4], "free null");
    EXPECT_EQ(events.log[5], "alloc 16 lumo/dict/font/outline block file");
}

// The exports serve a caller that has no player, so their blocks come from the global heap, have
// category 0 and show failure as null.
TEST(PixaExports, GlobalBlocksOfCategoryZeroAlignedTo16) {
    CountingAllocator host;
    lumo_global_heap_init(host.table());
    EXPECT_EQ(host.sizes(), std::vector<size_t>{4148});
    void *big = LumoPixaMalloc(70000);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(host.last_size(), 70095u);
    EXPECT_EQ((uintptr_t)big % 16, 0u);
    EXPECT_EQ(lumo_heap_category(big), 0u);
    EXPECT_EQ(lumo_heap_owner(big), lumo_global_heap);
    void *small = LumoPixaMallocAnnotated(24, "backend.cpp", 9);
    EXPECT_EQ((uintptr_t)small % 16, 0u);
    // 24 bytes get a block with 32 usable bytes.
    EXPECT_EQ(lumo_heap_usable_size(small), 32u);
    void *tiny = LumoPixaMalloc(8);
    EXPECT_EQ(lumo_heap_usable_size(tiny), 8u);
    // Usable from any thread; freed back to the global heap.
    std::thread([&] { LumoPixaFree(big); }).join();
    LumoPixaFree(small);
    LumoPixaFree(tiny);
    LumoPixaFree(nullptr);
    EXPECT_LE(lumo_heap_blocks_in_use(lumo_global_heap), 1u);
    // Global allocations through the counted layer: no counters, and null without an error player.
    void *g = lumo_alloc(LUMO_GLOBAL, nullptr, 100, 20, __FILE__, __LINE__);
    EXPECT_EQ(lumo_heap_owner(g), lumo_global_heap);
    lumo_free(LUMO_GLOBAL, g);
    host.fail_from(1);
    EXPECT_EQ(LumoPixaMalloc(100000), nullptr);
    // There is neither a player nor an error player whose frame could take the error, so even the
    // form that otherwise raises returns null.
    EXPECT_EQ(lumo_alloc(LUMO_GLOBAL, nullptr, 100000, 20, __FILE__, __LINE__), nullptr);
    host.fail_from(0);
    lumo_global_heap_shutdown();
    EXPECT_EQ(host.live_blocks(), 0u);
}

}  // namespace
