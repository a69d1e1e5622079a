// Timeline command records decoded from SWF writer movies: place commands of the three PlaceObject forms
// (fields, sizes, filters of every kind, blend modes, clip actions), removals, labels, tab indices, sounds,
// the action tags that are dropped, and sprites with their own command lists and depth counts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lumo_alloc.h"
#include "player_support.h"
#include "swf_decode.h"
#include "swf_playhead.h"
#include "swf_timeline.h"

using namespace swfw;

namespace {

const char k_visible_warning[] =
    "Lumo Warning: Object uses Flash 11 'visible' timeline property not supported in Lumo; can only set from AS3.";

// Decodes a movie and hands its main timeline over as a vector, so that a test can check count,
// order and fields by index. The commands belong to the player and are valid as long as it is.
struct TimelineTest : PlayerFixture {
    // Set by each decode, to null when creation failed. Tests read it after decode() for the
    // dictionary, the depths and the memory counts.
    Lumo *player = nullptr;

    // The root timeline's commands after decoding the movie (empty when creation failed).
    std::vector<FrameCommand *> decode(const Movie &movie) {
        player = create(movie);
        if (player == nullptr) return {};
        return commands(player->root_timeline);
    }
    // Static and given the list, so it serves the command lists of sprites as well as the main
    // timeline.
    static std::vector<FrameCommand *> commands(const FrameCommandList &list) {
        std::vector<FrameCommand *> out;
        for (FrameCommand *c = list.head; c != nullptr; c = c->next) out.push_back(c);
        if (!out.empty()) {
            // Every walk also checks that the tail is the command reached last from the head,
            // since appending depends on it.
            EXPECT_EQ(out.back(), list.tail);
        }
        return out;
    }
    // The single place command of a movie holding one placement tag.
    PlaceCommand *place(const Tag &tag, uint8_t version = 10) {
        Movie movie;
        movie.version = version;
        movie.add(tag);
        std::vector<FrameCommand *> list = decode(movie);
        if (list.size() != 1 || list[0]->type != LUMO_COMMAND_PLACE) return nullptr;
        return (PlaceCommand *)list[0];
    }
    // Place commands are allocated only as long as their last field requires. With one such
    // command in the movie, the bytes of this category are its allocated size.
    uint32_t place_bytes() const { return player->category_bytes[LUMO_MEM_TIMELINE_PLACE]; }
};

// Tags enter in the order given; a frame ends only where the test lists a show_frame().
Movie with(std::initializer_list<Tag> tags) {
    Movie movie;
    for (const Tag &t : tags) movie.add(t);
    return movie;
}

Tag shape(uint16_t id) {
    DefineShape s;
    s.id = id;
    return s.tag();
}

// Vectors let one EXPECT_EQ compare a whole array and print both sides when it fails.
std::vector<float> floats(const float *v, int n) { return std::vector<float>(v, v + n); }
// Widened to int, since gtest would print uint8_t values as characters.
std::vector<int> rgba(const uint8_t c[4]) { return {c[0], c[1], c[2], c[3]}; }

}  // namespace

// ---- PlaceObject, PlaceObject2 ----

TEST_F(TimelineTest, PlaceObjectReadsAColourTransformOnlyWhenBytesFollowTheMatrix) {
    for (bool with_cxform : {false, true}) {
        SCOPED_TRACE(with_cxform);
        // The offsets are given in twips: 200 and -40 become 10 and -2 in the command's matrix.
        PlaceObject po(1, 7, Matrix::scale(2, 0.5, 200, -40));
        if (with_cxform) po.cxform = ColorTransform::both(0.5, 1, 2, 1, 10, -20, 30, 0);
        Movie movie = with({shape(1), po.tag(), show_frame()});
        std::vector<FrameCommand *> list = decode(movie);
        ASSERT_EQ(list.size(), 2u) << ::testing::PrintToString(errors());
        PlaceCommand *c = (PlaceCommand *)list[0];
        EXPECT_EQ(list[1]->type, LUMO_COMMAND_END_FRAME);
        // The command points at the dictionary's definition itself, so the addresses can be
        // compared.
        EXPECT_EQ(c->definition, lumo_dictionary_lookup(player, 1, LUMO_KIND_SHAPE));
        EXPECT_EQ(c->depth, 7);
        EXPECT_EQ(floats(c->matrix, 6), (std::vector<float>{2, 0, 0, 0.5f, 10, -2}));
        EXPECT_EQ(c->end_frame, LUMO_END_FRAME_NEVER) << "prepared at creation: never removed";
        // A whole, cleared command: blend byte 0 and an empty filter list.
        EXPECT_EQ(c->blend_mode, 0);
        EXPECT_EQ(c->filter_count, 0);
        EXPECT_EQ(place_bytes(), (uint32_t)sizeof(PlaceCommand));
        // Depth 7 from the one placement; the shape definition does not count.
        EXPECT_EQ(player->root_deepest_depth, 7u);
        if (!with_cxform) {
            EXPECT_EQ(c->flags, LUMO_PLACE_HAS_MATRIX);
            EXPECT_EQ(lumo_place_cxform(c), nullptr);
            // Without the transform there is nothing more to check, and the accessor has returned
            // null.
            continue;
        }
        EXPECT_EQ(c->flags, LUMO_PLACE_HAS_MATRIX | LUMO_PLACE_HAS_CXFORM);
        const Cxform *cx = lumo_place_cxform(c);
        ASSERT_NE(cx, nullptr);
        // This tag's colour transform has no alpha part. The alpha slots get the values that
        // change nothing: factor 1 and offset 0.
        EXPECT_EQ(cx->has_alpha, 0);
        EXPECT_EQ(floats(cx->mult, 4), (std::vector<float>{0.5f, 1, 2, 1}));
        EXPECT_EQ(cx->add[0], 10);
        EXPECT_EQ(cx->add[1], -20);
        EXPECT_EQ(cx->add[2], 30);
        EXPECT_EQ(cx->add[3], 0);
    }
}

TEST_F(TimelineTest, PlaceObject2FieldsFlagsAndCommandSizes) {
    // One placement with the flags and the allocated size that it should give.
    struct Case {
        const char *name;
        PlaceObject2 tag;
        uint8_t flags;
        size_t size;
    };
    PlaceObject2 move;
    move.depth = 3;
    move.move = true;
    move.matrix = Matrix::translate(20, 40);
    // Each case copies the one before and adds fields that lie further back in the command, so the
    // expected size moves from the head to the name, the colour transform and the whole command.
    PlaceObject2 named = move;
    named.name = "hero";
    PlaceObject2 tinted = named;
    tinted.cxform = ColorTransform::multiply(1, 1, 1, 0.5);
    PlaceObject2 full = tinted;
    // The last case creates an object instead of moving one: it has an id, and so a definition, a
    // ratio of 300 and a clip depth of 9.
    full.move = false;
    full.id = 1;
    full.ratio = 300;
    full.clip_depth = 9;
    Case cases[] = {
        {"move", move, LUMO_PLACE_HAS_MATRIX | LUMO_PLACE_MOVE, LUMO_PLACE_SIZE_HEAD},
        {"named", named, LUMO_PLACE_HAS_MATRIX | LUMO_PLACE_MOVE | LUMO_PLACE_HAS_NAME, LUMO_PLACE_SIZE_NAME},
        {"tinted", tinted, LUMO_PLACE_HAS_MATRIX | LUMO_PLACE_MOVE | LUMO_PLACE_HAS_NAME | LUMO_PLACE_HAS_CXFORM,
         LUMO_PLACE_SIZE_CXFORM},
        {"full", full,
         LUMO_PLACE_HAS_MATRIX | LUMO_PLACE_HAS_NAME | LUMO_PLACE_HAS_CXFORM | LUMO_PLACE_HAS_CLIP_DEPTH,
         LUMO_PLACE_SIZE_WHOLE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Movie movie = with({shape(1), c.tag.tag()});
        std::vector<FrameCommand *> list = decode(movie);
        ASSERT_EQ(list.size(), 1u) << ::testing::PrintToString(errors());
        PlaceCommand *p = (PlaceCommand *)list[0];
        EXPECT_EQ(p->flags, c.flags);
        // The shape before it is counted elsewhere, so this is the size of the one place command.
        EXPECT_EQ(place_bytes(), (uint32_t)c.size);
        EXPECT_EQ(p->depth, 3);
        // Blend mode and filters have marks for "not stated", because 0 is a value a tag can lead
        // to.
        EXPECT_EQ(p->blend_mode, LUMO_BLEND_UNSET);
        EXPECT_EQ(p->filter_count, LUMO_PLACE_FILTERS_UNSET);
        EXPECT_FALSE(lumo_place_has_filter_list(p));
        // A translation of 20 and 40 twips is 1 and 2 pixels; the scale stays 1.
        EXPECT_EQ(floats(p->matrix, 6), (std::vector<float>{1, 0, 0, 1, 1, 2}));
        // The later fields go through accessors, which look at the flags first. A short command
        // ends before those fields, and reading them directly would run beyond its allocation.
        EXPECT_EQ(lumo_place_class_name(p), nullptr);
        if (c.flags & LUMO_PLACE_HAS_NAME) {
            EXPECT_EQ(narrow(lumo_place_name(p)), "hero");
        } else {
            EXPECT_EQ(lumo_place_name(p), nullptr);
        }
        if (c.flags & LUMO_PLACE_HAS_CXFORM) {
            ASSERT_NE(lumo_place_cxform(p), nullptr);
            EXPECT_EQ(lumo_place_cxform(p)->has_alpha, 1);
            EXPECT_FLOAT_EQ(lumo_place_cxform(p)->mult[3], 0.5f);
        }
        bool creates = c.tag.id.has_value();
        EXPECT_EQ(lumo_place_creates(p) != 0, creates);
        EXPECT_EQ(p->definition != nullptr, creates);
        // Ratio and clip depth are read here from commands of all four sizes, so they must lie in
        // the head, and be 0 where the tag has none.
        EXPECT_EQ(p->ratio, creates ? 300 : 0);
        EXPECT_EQ(p->clip_depth, creates ? 9 : 0);
    }
}

TEST_F(TimelineTest, ClipActionsAreSkippedInEveryVersionForm) {
    // Event flags are 16 bits wide up to version 5 and 32 bits from version 6. Versions 5 and 6
    // stand on the two sides of that change.
    for (int version : {5, 6, 10}) {
        SCOPED_TRACE(version);
        ClipActions actions;
        actions.swf_version = version;
        actions.all_events = version >= 6 ? 0x20001u : 1u;
        ClipActionRecord press;
        // 0x20000 is bit 17, the key press event, which exists only in the wide form and puts a
        // key byte in front of the actions.
        press.events = version >= 6 ? 0x20000u : 1u;
        press.key_code = 13;
        // Action codes below 0x80 stand alone; from 0x80 on a 16-bit length and that many bytes
        // follow. The list has one of each.
        press.actions = {{0x07, {}}, {0x96, {0, 'a', 0}}};
        actions.records = {press, press};
        PlaceObject2 po;
        po.id = 1;
        po.clip_actions = actions;
        Movie movie;
        movie.version = (uint8_t)version;
        // The background tag shows that the skip ended on the right byte, as it is read correctly
        // only from there.
        movie.add(shape(1)).add(po.tag()).add(set_background_color({4, 5, 6}));
        std::vector<FrameCommand *> list = decode(movie);
        ASSERT_EQ(list.size(), 1u) << ::testing::PrintToString(errors());
        EXPECT_EQ(player->background[2], 6);
    }

    // A key-press record of size 0 skips its key byte and nothing more.
    BitWriter w;
    // The bytes are written by hand to get a record size of 0 next to a key byte.
    w.u8(0x80).u16(1);              // HasClipActions, depth 1
    w.u16(0).u32(0x20000);          // reserved, all events
    w.u32(0x20000).u32(0).u8(65);   // a record that does not count its key byte
    // With the key byte left unread, the next flags would be the bytes 65, 0, 0, 0, that is 0x41,
    // and would pass for another record instead of the end.
    w.u32(0);                       // end
    log->clear();
    EXPECT_EQ(decode(with({Tag(tagcode::PlaceObject2, w.take())})).size(), 1u) << ::testing::PrintToString(errors());
}

// ---- PlaceObject3 ----

TEST_F(TimelineTest, PlaceObject3NamesClassesImagesAndDropsBackgroundAndCacheBytes) {
    PlaceObject3 po;
    po.depth = 4;
    po.class_name = "game.Hero";
    po.has_image = true;
    po.bitmap_cache = 1;
    // The background colour has to be read, since the bytes behind it depend on it, but it leaves
    // neither a flag nor a field in the command.
    po.background = Color(1, 2, 3, 4);
    po.ratio = 2;
    PlaceCommand *c = place(po.tag());
    ASSERT_NE(c, nullptr) << ::testing::PrintToString(errors());
    EXPECT_EQ(c->flags, LUMO_PLACE_HAS_CLASS_NAME | LUMO_PLACE_HAS_IMAGE | LUMO_PLACE_CACHE_AS_BITMAP);
    EXPECT_EQ(narrow(lumo_place_class_name(c)), "game.Hero");
    // There is no id in the tag, so there is no definition to point at. The class name alone makes
    // this a command that creates an object.
    EXPECT_EQ(c->definition, nullptr);
    EXPECT_TRUE(lumo_place_creates(c));
    // A command that creates by class name is whole: the timeline preparation writes inherited filters.
    EXPECT_EQ(place_bytes(), (uint32_t)sizeof(PlaceCommand));
    EXPECT_EQ(c->filters, nullptr);
    EXPECT_EQ(c->filter_count, LUMO_PLACE_FILTERS_UNSET);
    EXPECT_EQ(c->blend_mode, LUMO_BLEND_UNSET);
    EXPECT_EQ(c->ratio, 2);
}

TEST_F(TimelineTest, BlendModesMapToTheirCodesAndUnknownOnesDropTheCommand) {
    // Indexed by the file's value. 0 and 1 both give 1, and 7, 8 and 9 give 9, 7 and 8, so a table
    // is needed; the rest map to themselves.
    const int expected[15] = {1, 1, 2, 3, 4, 5, 6, 9, 7, 8, 10, 11, 12, 13, 14};
    // Runs one step beyond the table: 15 is the first value without a code.
    for (int value = 0; value <= 15; value++) {
        SCOPED_TRACE(value);
        log->clear();
        PlaceObject3 po;
        po.move = true;
        po.blend_mode = (uint8_t)value;
        PlaceCommand *c = place(po.tag());
        if (value <= 14) {
            ASSERT_NE(c, nullptr) << ::testing::PrintToString(errors());
            EXPECT_EQ(c->blend_mode, expected[value]);
            EXPECT_EQ(lumo_map_blend_mode((uint32_t)value), (uint32_t)expected[value]);
        } else {
            // The whole creation fails on an unknown mode, not just the one placement.
            EXPECT_EQ(player, nullptr);
            EXPECT_EQ(errors(),
                      (std::vector<std::string>{"406 Lumo Error: Parsing SWF file; corrupt? (unknown blend mode 15)"}));
        }
    }
    // Called directly, the mapping answers with the unknown code and leaves the reporting to its
    // caller.
    EXPECT_EQ(lumo_map_blend_mode(255), (uint32_t)LUMO_BLEND_UNKNOWN);
}

TEST_F(TimelineTest, VisibleZeroWarnsOncePerCommandAndTheObjectStaysVisible) {
    PlaceObject3 hidden;
    hidden.move = true;
    hidden.visible = 0;
    PlaceObject3 shown = hidden;
    shown.visible = 1;
    // Hidden, shown, hidden: two warnings are expected, as the command with visible 1 gives none.
    Movie movie = with({hidden.tag(), shown.tag(), hidden.tag()});
    std::vector<FrameCommand *> list = decode(movie);
    // All three commands stay on the list; only the property is dropped.
    ASSERT_EQ(list.size(), 3u) << ::testing::PrintToString(errors());
    EXPECT_EQ(texts(LUMO_WARNING_VISIBLE), (std::vector<std::string>{k_visible_warning, k_visible_warning}));
    EXPECT_TRUE(errors().empty());
}

TEST_F(TimelineTest, FilterListsOfNoneZeroAnd127EntriesAreTold) {
    struct Case {
        // No value means a tag without a filter list, which is not the same as a list with 0
        // entries. The command has to keep the two apart.
        std::optional<size_t> count;
        // The file counts filters in one byte, 0 to 255. Sixteen bits leave room for an unset mark
        // outside that range.
        uint16_t stored;
    } cases[] = {{std::nullopt, LUMO_PLACE_FILTERS_UNSET}, {0, 0}, {1, 1}, {127, 127}, {255, 255}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        PlaceObject3 po;
        po.move = true;
        if (c.count) po.filters = std::vector<Filter>(*c.count, Filter::blur(1, 2, 3));
        PlaceCommand *p = place(po.tag());
        ASSERT_NE(p, nullptr) << ::testing::PrintToString(errors());
        EXPECT_EQ(p->filter_count, c.stored);
        EXPECT_EQ(lumo_place_has_filter_list(p) != 0, c.count.has_value());
        // A list makes the command whole even when it is empty, because the filter fields lie at
        // its end.
        EXPECT_EQ(place_bytes(), (uint32_t)(c.count ? LUMO_PLACE_SIZE_WHOLE : LUMO_PLACE_SIZE_HEAD));
        if (c.count && *c.count > 0) {
            ASSERT_NE(p->filters, nullptr);
            // Filter records follow one another without lengths. The last one is right only if
            // those before it were read to their exact size.
            const FilterBlur &last = p->filters[*c.count - 1].blur;
            EXPECT_EQ(last.id, LUMO_FILTER_BLUR);
            EXPECT_EQ(last.passes, 3);
            EXPECT_FLOAT_EQ(last.blur_y, 2.0f);
        } else if (c.count) {
            EXPECT_EQ(p->filters, nullptr);  // a short command (no list) has no filter field to read
        }
    }
}

TEST_F(TimelineTest, EveryFilterKindIsReadIntoItsRecord) {
    // Lengths and angles such as 3.25 and 0.5 are exact in fixed point as well as in float, so the
    // results can be compared without a tolerance.
    Filter shadow = Filter::drop_shadow({1, 2, 3, 4}, 2.5, 3.25, 0.5, 4.75, 1.5, 3, true, true);
    Filter blur = Filter::blur(1.5, 2.5, 2);
    // 31 passes fill the 5-bit field of a glow. The bevel below has one more flag in the same
    // byte, so its field has 4 bits and 15 is the most.
    Filter glow = Filter::glow({5, 6, 7, 8}, 6, 7, -0.5, 31, true, false);
    Filter bevel = Filter::bevel({9, 9, 9, 9}, {8, 8, 8, 8}, 1, 2, 3, 4, 5, 15, false, true, true);
    Filter gglow = Filter::gradient_glow({{255, 0, 0, 255}, {0, 0, 255, 0}}, {0, 255}, 1, 2, 3, 4, 2, 1);
    gglow.inner = true;
    gglow.on_top = true;
    Filter gbevel = Filter::gradient_bevel({{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}}, {0, 100, 200}, 5, 6, 7, 8, 0.25, 9);
    gbevel.knockout = true;
    // Two columns and three rows, hence six values. The file stores the two sizes and no separate
    // count, so a reader has to multiply them.
    Filter convolution = Filter::convolution(2, 3, {1, 2, 3, 4, 5, 6}, 2.5f, -1, {10, 20, 30, 40}, true, false);
    std::vector<float> values;
    for (int i = 0; i < 20; i++) values.push_back((float)i);
    Filter matrix = Filter::color_matrix(values);
    PlaceObject3 po;
    po.move = true;
    po.filters = std::vector<Filter>{shadow, blur, glow, bevel, gglow, gbevel, convolution, matrix};
    PlaceCommand *c = place(po.tag());
    ASSERT_NE(c, nullptr) << ::testing::PrintToString(errors());
    // Fatal on a mismatch, since the checks below index the records up to f[7].
    ASSERT_EQ(c->filter_count, 8);
    const FilterRecord *f = c->filters;

    const FilterDropShadow &d = f[0].drop_shadow;
    EXPECT_EQ(d.id, LUMO_FILTER_DROP_SHADOW);
    EXPECT_EQ(d.passes, 3);
    EXPECT_EQ(d.flags, LUMO_FILTER_INNER | LUMO_FILTER_KNOCKOUT);
    EXPECT_EQ(rgba(d.color), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ((std::vector<float>{d.blur_x, d.blur_y, d.angle, d.distance, d.strength}),
              (std::vector<float>{2.5f, 3.25f, 0.5f, 4.75f, 1.5f}));

    EXPECT_EQ(f[1].blur.id, LUMO_FILTER_BLUR);
    EXPECT_EQ(f[1].blur.passes, 2);
    EXPECT_EQ((std::vector<float>{f[1].blur.blur_x, f[1].blur.blur_y}), (std::vector<float>{1.5f, 2.5f}));

    const FilterGlow &g = f[2].glow;
    EXPECT_EQ(g.id, LUMO_FILTER_GLOW);
    EXPECT_EQ(g.passes, 31);
    EXPECT_EQ(g.flags, LUMO_FILTER_INNER);
    // A plain glow has one colour and no gradient, so the count is 0 and both arrays are null.
    EXPECT_EQ(g.color_count, 0);
    EXPECT_EQ(rgba(g.color), (std::vector<int>{5, 6, 7, 8}));
    EXPECT_EQ((std::vector<float>{g.blur_x, g.blur_y, g.strength}), (std::vector<float>{6, 7, -0.5f}));
    EXPECT_EQ(g.colors, nullptr);
    EXPECT_EQ(g.ratios, nullptr);

    const FilterBevel &b = f[3].bevel;
    EXPECT_EQ(b.id, LUMO_FILTER_BEVEL);
    EXPECT_EQ(b.passes, 15);
    // Bevels keep their switches in separate fields, where the shadow and glow records use bits of
    // one flags field.
    EXPECT_EQ((std::vector<int>{b.inner, b.knockout, b.on_top}), (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(rgba(b.shadow_color), (std::vector<int>{9, 9, 9, 9}));
    EXPECT_EQ(rgba(b.highlight_color), (std::vector<int>{8, 8, 8, 8}));
    EXPECT_EQ((std::vector<float>{b.blur_x, b.blur_y, b.angle, b.distance, b.strength}),
              (std::vector<float>{1, 2, 3, 4, 5}));

    const FilterGradientGlow &gg = f[4].gradient_glow;
    EXPECT_EQ(gg.id, LUMO_FILTER_GRADIENT_GLOW);
    EXPECT_EQ(gg.passes, 1);
    EXPECT_EQ(gg.flags, LUMO_FILTER_INNER | LUMO_FILTER_ON_TOP);
    ASSERT_EQ(gg.color_count, 2);
    // Colours lie four bytes each, so + 4 is the second one. Its alpha of 0 must survive next to
    // the blue of 255.
    EXPECT_EQ(rgba(gg.colors + 4), (std::vector<int>{0, 0, 255, 0}));
    EXPECT_EQ(gg.ratios[1], 255);
    EXPECT_EQ((std::vector<float>{gg.blur_x, gg.blur_y, gg.strength, gg.angle, gg.distance}),
              (std::vector<float>{1, 2, 2, 3, 4}));

    // A gradient bevel uses the same record type as a plain bevel; the id tells them apart.
    const FilterBevel &gb = f[5].gradient_bevel;
    EXPECT_EQ(gb.id, LUMO_FILTER_GRADIENT_BEVEL);
    EXPECT_EQ(gb.passes, 9);
    EXPECT_EQ((std::vector<int>{gb.inner, gb.knockout, gb.on_top}), (std::vector<int>{0, 1, 0}));
    ASSERT_EQ(gb.color_count, 3);
    // The third of three colours starts at byte 8, and its ratio is at index 2.
    EXPECT_EQ(rgba(gb.colors + 8), (std::vector<int>{3, 3, 3, 3}));
    EXPECT_EQ(gb.ratios[2], 200);
    EXPECT_EQ((std::vector<float>{gb.blur_x, gb.blur_y, gb.angle, gb.distance, gb.strength}),
              (std::vector<float>{5, 6, 7, 8, 0.25f}));

    const FilterConvolution &cv = f[6].convolution;
    EXPECT_EQ(cv.id, LUMO_FILTER_CONVOLUTION);
    EXPECT_EQ(cv.matrix_x, 2);
    EXPECT_EQ(cv.matrix_y, 3);
    // Of the two switches given to the writer only the first was set, so the clamp bit stands
    // alone.
    EXPECT_EQ(cv.flags, LUMO_CONVOLUTION_CLAMP);
    EXPECT_FLOAT_EQ(cv.divisor, 2.5f);
    EXPECT_FLOAT_EQ(cv.bias, -1.0f);
    EXPECT_EQ(rgba(cv.default_color), (std::vector<int>{10, 20, 30, 40}));
    EXPECT_EQ(floats(cv.matrix, 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));

    // The 4x5 matrix by rows becomes the 4x4 multipliers by rows, then the offsets divided by 255.
    const FilterColorMatrix &cm = f[7].color_matrix;
    EXPECT_EQ(cm.id, LUMO_FILTER_COLOR_MATRIX);
    // Row n of the file starts at value 5n. Its first four values go to 4n and its fifth to 16 +
    // n, so the 9 that ends the second row is found at index 17 as 9/255.
    EXPECT_EQ(floats(cm.matrix, 20), (std::vector<float>{0, 1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 13, 15, 16, 17, 18,
                                                          4 / 255.0f, 9 / 255.0f, 14 / 255.0f, 19 / 255.0f}));

    // The arrays are the movie's, in their categories.
    EXPECT_EQ(player->category_bytes[LUMO_MEM_TIMELINE_PLACE_FILT], 8 * sizeof(FilterRecord));
    // A gradient entry takes 5 bytes, four for the colour and one for the ratio: 10 bytes for two
    // entries here and 15 for the bevel's three.
    EXPECT_EQ(player->category_bytes[LUMO_MEM_TIMELINE_PLACE_FILT_GRAD_GLOW], 2u * 5);
    EXPECT_EQ(player->category_bytes[LUMO_MEM_TIMELINE_PLACE_FILT_GRAD_BEVEL], 3u * 5);
    EXPECT_EQ(player->category_bytes[LUMO_MEM_TIMELINE_PLACE_FILT_CONVOLVE], 6 * sizeof(float));
    EXPECT_EQ(player->category_bytes[LUMO_MEM_TIMELINE_PLACE_FILT_COLORMAT], 20 * sizeof(float));
}

// Movies of the authoring tool hold a bevel's highlight colour first and its shadow colour second.
TEST_F(TimelineTest, ABevelRecordHoldsItsHighlightColourFirst) {
    BitWriter w;
    w.u8(0xFF).u8(0x33).u8(0x33).u8(0xFF);  // first colour: ff3333
    w.u8(0x00).u8(0x33).u8(0xCC).u8(0xFF);  // second colour: 0033cc
    // In file order: both blurs, angle, distance and strength. The strength has 8.8 bits, the
    // others 16.16.
    w.fixed16(4).fixed16(4).fixed16(0.785398).fixed16(3).fixed8(1);
    // Four flags and four bits of passes fill one byte, which ends the record.
    w.flag(false).flag(false).flag(true).flag(false).ub(1, 4);
    PlaceObject3 po;
    po.move = true;
    po.filters = std::vector<Filter>{Filter::record(filter::Bevel, w.take())};
    PlaceCommand *c = place(po.tag());
    ASSERT_NE(c, nullptr) << ::testing::PrintToString(errors());
    ASSERT_EQ(c->filter_count, 1);
    const FilterBevel &b = c->filters[0].bevel;
    EXPECT_EQ(rgba(b.highlight_color), (std::vector<int>{0xFF, 0x33, 0x33, 0xFF}));
    EXPECT_EQ(rgba(b.shadow_color), (std::vector<int>{0x00, 0x33, 0xCC, 0xFF}));
    // The angle is left out, because 0.785398 is not exact in fixed point.
    EXPECT_EQ((std::vector<float>{b.blur_x, b.distance, b.strength}), (std::vector<float>{4, 3, 1}));

    // The writer lays a bevel out the same way.
    BitWriter written;
    // The helper takes the shadow colour first, the opposite of the order in the file. The bytes
    // below show that write() swaps them.
    Filter::bevel(Color(0, 0x33, 0xCC), Color(0xFF, 0x33, 0x33), 4, 4, 0.785398, 3, 1).write(written);
    // Byte 0 is the filter's id; the next eight are the two colours with their alpha.
    EXPECT_EQ(Bytes(written.data().begin() + 1, written.data().begin() + 9),
              (Bytes{0xFF, 0x33, 0x33, 0xFF, 0x00, 0x33, 0xCC, 0xFF}));
}

TEST_F(TimelineTest, CorruptFilterListsFailTheDecode) {
    PlaceObject3 unknown;
    unknown.move = true;
    // A valid blur comes first, so the unknown id is met inside the list. A filter record has no
    // length, so a reader cannot step over a kind it does not know.
    unknown.filters = std::vector<Filter>{Filter::blur(1, 1), Filter::unknown(9, {1, 2, 3})};
    EXPECT_EQ(place(unknown.tag()), nullptr);
    EXPECT_EQ(errors(), (std::vector<std::string>{"406 Lumo Error: Parsing SWF file; corrupt? (unknown filter ID 9)"}));

    // A convolution matrix larger than the rest of its tag asks for nothing.
    log->clear();
    BitWriter w;
    w.u8(0).u8(0x01).u16(1);                     // HasFilterList, depth 1
    // 255 times 255 values of 4 bytes would be 260,100 bytes, while the tag ends after the bias.
    w.u8(1).u8(5).u8(255).u8(255).f32(1).f32(0);  // one 255x255 convolution without its values
    EXPECT_EQ(place(Tag(tagcode::PlaceObject3, w.take())), nullptr);
    EXPECT_EQ(errors(), (std::vector<std::string>{
                            "406 Lumo Error: Couldn't parse SWF file (probably an internal error); tag length was "
                            "incorrect for SWF tag 70"}));
}

// ---- the other commands ----

TEST_F(TimelineTest, RemovalsLabelsTabIndicesAndFramesInFileOrder) {
    // The removals come in both forms. The old one names a character and a depth, the new one a
    // depth alone.
    Movie movie = with({shape(2), PlaceObject(2, 5).tag(), frame_label("intro"), show_frame(),
                        remove_object(2, 5), remove_object(40, 6), remove_object2(300), frame_label("anchor", true),
                        set_tab_index(12, 3), show_frame()});
    std::vector<FrameCommand *> list = decode(movie);
    ASSERT_EQ(list.size(), 9u) << ::testing::PrintToString(errors());
    // Types are gathered first, so that one comparison checks kind and order together before the
    // casts below rely on them.
    std::vector<int> types;
    for (FrameCommand *c : list) types.push_back(c->type);
    // 1 ends a frame, 2 places, 3 removes, 4 sets a tab index and 5 is a label. The shape is a
    // definition and leaves no command.
    EXPECT_EQ(types, (std::vector<int>{2, 5, 1, 3, 3, 3, 5, 4, 1}));
    const LabelCommand *intro = (const LabelCommand *)list[1];
    EXPECT_EQ(narrow(intro->label), "intro");
    EXPECT_EQ(intro->named_anchor, 0);
    const LabelCommand *anchor = (const LabelCommand *)list[6];
    EXPECT_EQ(narrow(anchor->label), "anchor");
    EXPECT_EQ(anchor->named_anchor, 1);
    const RemoveCommand *r1 = (const RemoveCommand *)list[3];
    EXPECT_EQ(r1->depth, 5);
    EXPECT_EQ(r1->definition, lumo_dictionary_lookup(player, 2, LUMO_KIND_NONE));
    EXPECT_EQ(((const RemoveCommand *)list[4])->definition, nullptr);  // id 40 names nothing
    EXPECT_EQ(((const RemoveCommand *)list[5])->depth, 300);
    // The new form has no id, so there is no definition to look up.
    EXPECT_EQ(((const RemoveCommand *)list[5])->definition, nullptr);
    const TabIndexCommand *tab = (const TabIndexCommand *)list[7];
    EXPECT_EQ(tab->depth, 12);
    EXPECT_EQ(tab->tab_index, 3);
    // Decoding leaves the frame at its unset mark.
    EXPECT_EQ(tab->frame, (uint32_t)LUMO_END_FRAME_UNSET);
    // Removals and tab indices count for the depth tables as well as placements.
    EXPECT_EQ(player->root_deepest_depth, 300u);
}

TEST_F(TimelineTest, SoundCommandsFillTheirPlayParameters) {
    SoundInfo plain;
    SoundInfo full;
    full.sync_stop = true;
    full.sync_no_multiple = true;
    full.in_point = 441;
    full.out_point = 44100;
    full.loops = 3;
    // A level of 32768 is one more than a signed 16-bit number can hold, so the fields for the
    // levels have to be wider or unsigned.
    full.envelope = std::vector<EnvelopePoint>{{0, 32768, 0}, {22050, 100, 200}};
    // The movie defines neither sound 7 nor sound 8. The commands keep the bare id, and decoding
    // does not fail over it.
    Movie movie = with({start_sound(7, plain), start_sound(8, full), start_sound2("snd.Boom", plain)});
    std::vector<FrameCommand *> list = decode(movie);
    ASSERT_EQ(list.size(), 3u) << ::testing::PrintToString(errors());
    for (FrameCommand *c : list) EXPECT_EQ(c->type, LUMO_COMMAND_START_SOUND);
    const SoundCommand *a = (const SoundCommand *)list[0];
    EXPECT_EQ(a->sound_id, 7);
    EXPECT_EQ(a->class_name, nullptr);
    EXPECT_EQ((std::vector<uint32_t>{a->sync_stop, a->sync_no_multiple}), (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(a->info.in_point, 0u);
    // Fields absent from the tag get values that play the whole sound once: no end point, one loop
    // and no envelope.
    EXPECT_EQ(a->info.out_point, (uint32_t)LUMO_SOUND_NO_OUT_POINT);
    EXPECT_EQ(a->info.loop_count, 1u);
    EXPECT_EQ(a->info.start_time, 0.0f);
    EXPECT_EQ(a->info.envelope_count, 0u);
    EXPECT_EQ(a->info.envelope, nullptr);
    const SoundCommand *b = (const SoundCommand *)list[1];
    EXPECT_EQ((std::vector<uint32_t>{b->sync_stop, b->sync_no_multiple}), (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(b->info.in_point, 441u);
    EXPECT_EQ(b->info.out_point, 44100u);
    EXPECT_EQ(b->info.loop_count, 3u);
    ASSERT_EQ(b->info.envelope_count, 2u);
    EXPECT_EQ(b->info.envelope[1].position, 22050u);
    EXPECT_EQ(b->info.envelope[1].left, 100);
    EXPECT_EQ(b->info.envelope[1].right, 200);
    EXPECT_EQ(b->info.envelope[0].left, 32768);
    const SoundCommand *c = (const SoundCommand *)list[2];
    // The second form names its sound by class, so the id stays 0; the first form has an id and a
    // null class name.
    EXPECT_EQ(c->sound_id, 0);
    EXPECT_EQ(narrow(c->class_name), "snd.Boom");
}

TEST_F(TimelineTest, ActionStreamAndVideoTagsAreReadAndDropped) {
    // The middle action has 300 bytes of data, so both bytes of its 16-bit length are needed to
    // find the action behind it.
    std::vector<Action> actions = {{0x07, {}}, {0x96, Bytes(300, 'x')}, {0x06, {}}};
    Movie movie = with({do_action(actions), do_init_action(3, actions), Tag(tagcode::SoundStreamHead, Bytes(4, 1)),
                        Tag(tagcode::SoundStreamBlock, Bytes(100, 0)), Tag(tagcode::VideoFrame, Bytes(10, 0)),
                        show_frame()});
    std::vector<FrameCommand *> list = decode(movie);
    // Five tags are read to their end and leave nothing on the list; the frame behind them is the
    // single command.
    ASSERT_EQ(list.size(), 1u) << ::testing::PrintToString(errors());
    EXPECT_EQ(list[0]->type, LUMO_COMMAND_END_FRAME);

    // A DoAction whose records end before its tag fails the length check.
    log->clear();
    Tag long_action = do_action(actions);
    // The helper has already closed the list of actions, so the additional zero lies behind them
    // while the tag's length includes it.
    long_action.body.push_back(0);
    EXPECT_TRUE(decode(with({long_action})).empty());
    EXPECT_EQ(errors(), (std::vector<std::string>{
                            "406 Lumo Error: Couldn't parse SWF file (probably an internal error); tag length was "
                            "incorrect for SWF tag 12"}));
}

TEST_F(TimelineTest, AppendRefusesUnknownCommandTypes) {
    Lumo *record = lumo_create_record(test_malloc_allocator(), 0);
    ASSERT_NE(record, nullptr);
    SwfDecodeContext ctx;
    // A context with nothing but a player: the append is tried on its own, without a movie being
    // decoded.
    memset(&ctx, 0, sizeof ctx);
    ctx.player = record;
    FrameCommandList list = {nullptr, nullptr};
    // 12 is the highest type accepted and 13 the first one refused.
    FrameCommand good = {nullptr, 12}, bad = {nullptr, 13};
    EXPECT_EQ(lumo_append_frame_command(&ctx, &list, &good), 1);
    EXPECT_EQ(lumo_append_frame_command(&ctx, &list, &bad), 0);
    // The list links the caller's command and makes no copy. The refused command must leave both
    // ends as they were.
    EXPECT_EQ(list.head, &good);
    EXPECT_EQ(list.tail, &good);
    ASSERT_EQ(log->size(), 1u);
    EXPECT_EQ(log->last().text, "Lumo Error: Parsing SWF file; corrupt? (invalid display list type 13)");
    lumo_destroy_record(record);
}

// ---- sprites ----

TEST_F(TimelineTest, SpritesHoldTheirOwnCommandsFrameCountAndDepthCount) {
    // Frame 1 places at depth 4 and frame 2 removes there, so the sprite needs a list, a frame
    // count and depths of its own.
    DefineSprite sprite(10);
    sprite.add(PlaceObject(1, 4).tag()).add(show_frame()).add(remove_object2(4)).add(frame_label("two"));
    sprite.add(show_frame());
    Movie movie = with({shape(1), sprite.tag(), define_scaling_grid(10, Rect::twips(20, 40, 200, 400)),
                        PlaceObject(10, 1).tag(), show_frame()});
    std::vector<FrameCommand *> root = decode(movie);
    ASSERT_EQ(root.size(), 2u) << ::testing::PrintToString(errors());
    const MovieClipDef *clip = (const MovieClipDef *)lumo_dictionary_lookup(player, 10, LUMO_KIND_MOVIE_CLIP);
    ASSERT_NE(clip, nullptr);
    // A definition pointer is the address of the head inside the full record.
    EXPECT_EQ(((const PlaceCommand *)root[0])->definition, &clip->head);
    EXPECT_EQ(clip->frame_count, 2);
    // One more than the deepest depth used: 4 gives 5, so a table of this size can be indexed by
    // depth.
    EXPECT_EQ(clip->depth_count, 5u);
    ASSERT_NE(clip->scaling_grid, nullptr);
    EXPECT_FLOAT_EQ(clip->scaling_grid->x1, 10.0f);
    std::vector<FrameCommand *> list = commands(clip->commands);
    std::vector<int> types;
    for (FrameCommand *c : list) types.push_back(c->type);
    EXPECT_EQ(types, (std::vector<int>{2, 1, 3, 5, 1}));
    EXPECT_EQ(player->root_deepest_depth, 1u);  // the sprite's depths are its own
}

// Authoring tools write some sprites before the characters they place: every placement form resolves a
// later definition once the body is read; an id that is never defined stays empty.
TEST_F(TimelineTest, PlacementsOfCharactersDefinedLaterResolveAfterTheBody) {
    DefineSprite sprite(10);
    PlaceObject2 two;
    two.depth = 2;
    two.id = 11;
    // The name gives this command another allocated size than the others, and the later definition
    // must reach it all the same.
    two.name = "later";
    PlaceObject3 three;
    three.depth = 3;
    three.id = 12;
    PlaceObject2 missing;
    missing.depth = 4;
    missing.id = 40;
    sprite.add(PlaceObject(11, 1).tag()).add(two.tag()).add(three.tag()).add(missing.tag()).add(show_frame());
    DefineSprite inner(11);
    inner.add(show_frame());
    PlaceObject2 root_place;
    root_place.depth = 1;
    root_place.id = 12;
    // The sprite and the first root placement come before characters 11 and 12, which they use.
    // The last placement names sprite 10, which is defined by then.
    Movie movie = with({sprite.tag(), root_place.tag(), inner.tag(), shape(12), PlaceObject(10, 2).tag(),
                        show_frame()});
    std::vector<FrameCommand *> root = decode(movie);
    ASSERT_EQ(root.size(), 3u) << ::testing::PrintToString(errors());
    const CharacterDef *inner_def = lumo_dictionary_lookup(player, 11, LUMO_KIND_NONE);
    const CharacterDef *shape_def = lumo_dictionary_lookup(player, 12, LUMO_KIND_NONE);
    ASSERT_NE(inner_def, nullptr);
    ASSERT_NE(shape_def, nullptr);
    EXPECT_EQ(((const PlaceCommand *)root[0])->definition, shape_def);
    const MovieClipDef *clip = (const MovieClipDef *)lumo_dictionary_lookup(player, 10, LUMO_KIND_MOVIE_CLIP);
    ASSERT_NE(clip, nullptr);
    std::vector<FrameCommand *> list = commands(clip->commands);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(((const PlaceCommand *)list[0])->definition, inner_def);
    EXPECT_EQ(((const PlaceCommand *)list[1])->definition, inner_def);
    EXPECT_EQ(((const PlaceCommand *)list[2])->definition, shape_def);
    EXPECT_EQ(((const PlaceCommand *)list[3])->definition, nullptr);
}

TEST_F(TimelineTest, SpriteDepthCountsHoldEveryDepthWithoutWrapping) {
    struct Case {
        const char *name;
        std::vector<Tag> tags;
        // The count needs more than 16 bits, as depth 65535 gives 65536, which would wrap to 0. A
        // sprite without placements has 1, for depth 0.
        uint32_t depth_count;
    } cases[] = {
        {"empty", {}, 1},
        {"deepest placement", {PlaceObject(1, 65535).tag()}, 65536},
        {"removal beyond the placements", {PlaceObject(1, 2).tag(), remove_object2(300)}, 301},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DefineSprite sprite(10);
        // The tags of the case are the sprite's whole content; no frame is added.
        for (const Tag &t : c.tags) sprite.add(t);
        std::vector<FrameCommand *> root = decode(with({shape(1), sprite.tag()}));
        ASSERT_NE(player, nullptr) << ::testing::PrintToString(errors());
        const MovieClipDef *clip = (const MovieClipDef *)lumo_dictionary_lookup(player, 10, LUMO_KIND_MOVIE_CLIP);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->depth_count, c.depth_count);
    }
}

TEST_F(TimelineTest, InvalidSpriteDataFailsTheDecode) {
    const std::string invalid = "406 Lumo Error: Parsing SWF file; corrupt? (invalid sprite data)";
    struct Case {
        const char *name;
        // Follows a valid frame in the sprite, so the error is met after the sprite has already
        // taken a command.
        Tag inner;
        std::string error;
    } cases[] = {
        {"definition", shape(2), invalid},
        {"tab index", set_tab_index(1, 1), invalid},
        {"nested sprite", DefineSprite(11).tag(), invalid},
        {"wrong length", Tag(tagcode::RemoveObject2, {1, 0, 0}), "406 Lumo Error: Parsing SWF file; corrupt? (wrong length for tag 28)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        DefineSprite sprite(10);
        sprite.add(show_frame()).add(c.inner);
        EXPECT_TRUE(decode(with({sprite.tag()})).empty());
        // One bad inner tag fails the whole movie, not just its sprite.
        EXPECT_EQ(player, nullptr);
        EXPECT_EQ(errors(), (std::vector<std::string>{c.error}));
    }
}

TEST_F(TimelineTest, ASpritesTagsAreBoundedByItsLength) {
    // An inner tag that states more bytes than the sprite holds does not read into the tags after it.
    BitWriter body;
    // Sprite id 10 and a frame count of 1, the fixed start of the body.
    body.u16(10).u16(1);
    // A short header keeps the code above the 6 bits of length: 28 << 6 | 10 is 1802.
    body.u16((uint16_t)(tagcode::RemoveObject2 << 6 | 10)).u16(1);  // states 10 bytes, 2 follow
    // The background tags take 5 bytes each, 15 in all. The 8 bytes that the inner tag lacks would
    // be found there if the sprite's length did not stop the read.
    Movie movie = with({Tag(tagcode::DefineSprite, body.take()), set_background_color({1, 2, 3}),
                        set_background_color({1, 2, 3}), set_background_color({1, 2, 3})});
    EXPECT_TRUE(decode(movie).empty());
    EXPECT_EQ(errors(), (std::vector<std::string>{"406 Lumo Error: Parsing SWF file; corrupt? (wrong length for tag 28)"}));

    // A sprite whose data ends without its End tag keeps the commands read so far, and the movie goes on.
    log->clear();
    DefineSprite open(10);
    open.auto_end = false;
    open.add(show_frame()).add(PlaceObject(1, 3).tag());
    std::vector<FrameCommand *> root = decode(with({shape(1), open.tag(), PlaceObject(10, 1).tag()}));
    ASSERT_EQ(root.size(), 1u) << ::testing::PrintToString(errors());
    const MovieClipDef *clip = (const MovieClipDef *)lumo_dictionary_lookup(player, 10, LUMO_KIND_MOVIE_CLIP);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(commands(clip->commands).size(), 2u);
    // The placement at depth 3 still counts, giving 3 + 1, although the sprite has no end tag.
    EXPECT_EQ(clip->depth_count, 4u);

    // The same when a compressed body ends inside the sprite at one of its tags: stored deflate blocks
    // put body byte k at file byte 15 + k.
    log->clear();
    DefineSprite long_sprite(10);
    for (int i = 0; i < 1000; i++) long_sprite.add(remove_object2((uint16_t)i)).add(show_frame());
    Movie compressed = with({long_sprite.tag()});
    // With no end tag behind it the sprite is the last thing in the body, which the computation of
    // its start below depends on.
    compressed.auto_end = false;
    compressed.signature = "CWS";
    // Level 0 stores the data without compressing it, so a place in the file can be computed from
    // a place in the body.
    compressed.compression_level = 0;
    Bytes plain_body = compressed.body();
    Bytes file = compressed.bytes();
    // Byte 10 follows the 8 bytes of the SWF header and the 2 of zlib. Bits 1 and 2 give the block
    // type, and 0 there means stored.
    ASSERT_EQ(file[10] & 6, 0);  // a stored block
    size_t sprite_start = plain_body.size() - long_sprite.tag().bytes().size();
    // 15 bytes come before the body: 8 of SWF header, 2 of zlib and 5 of block header. The sprite
    // has a long tag header of 6 bytes and 4 bytes of id and frame count. Each frame is a removal
    // of 4 bytes and a frame tag of 2, so 100 frames take 600.
    file.resize(15 + sprite_start + 6 + 4 + 100 * 6);  // after the first 100 frames
    Lumo *p = create(file);
    ASSERT_NE(p, nullptr) << ::testing::PrintToString(errors());
    clip = (const MovieClipDef *)lumo_dictionary_lookup(p, 10, LUMO_KIND_MOVIE_CLIP);
    ASSERT_NE(clip, nullptr);
    // Two commands for each of the 100 frames that were kept.
    EXPECT_EQ(commands(clip->commands).size(), 200u);
    // The removals kept run from depth 0 to 99, and one more than the deepest is 100.
    EXPECT_EQ(clip->depth_count, 100u);
}
