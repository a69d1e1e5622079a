// Tiled drawing against the whole frame, through the software rasteriser: every movie of the script-movie
// suite and the demo movie, frame after frame, and small movies of the SWF writer where tiles once went
// wrong (a shadow cast into another tile, filtered text across the seams, anti-aliased edges on a seam)
// give, in 2 x 2 and 3 x 3 tiles, exactly the pixels of LumoPlayerDraw; a frame of large filters near and
// past the frame's filter budget gives them and its warnings in 2 x 2, 3 x 3 and 5 x 5 tiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "draw_contract_support.h"
#include "software_support.h"
#include "swf_blocks.h"
#include "swf_writer.h"

namespace {

using namespace swfw;

const int W = 160, H = 120;

struct Tiles : SoftwareFixture {
    std::vector<uint8_t> sans = swf_blocks::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    void SetUp() override {
        SoftwareFixture::SetUp();
        contract::install_faces(sans);
    }
    // The player's frames, each tiled and whole: the failures of each frame, empty when all agree.
    std::string frames_agree(Lumo *p, int frames) {
        sw->set_player(p);
        std::string failures;
        double now = 1.0;
        for (int frame = 0; frame < frames; frame++) {
            std::string f = tiles_against_whole(p);
            if (!f.empty()) failures += "frame " + std::to_string(frame) + ": " + f;
            tick(p, &now);
        }
        return failures;
    }
};

Movie stage() {
    Movie m;
    m.frame = Rect::twips(0, 0, W * 20, H * 20);
    m.add(set_background_color(Color(255, 255, 255)));
    return m;
}

Shape box(double x0, double y0, double x1, double y1, Color c) {
    Shape s;
    s.fills = {Fill::solid(c)};
    s.rectangle(twips(x0), twips(y0), twips(x1), twips(y1), 0, 1);
    return s;
}

TEST_F(Tiles, TheScriptMoviesAndTheDemoDrawTheSamePicturesInTiles) {
    std::vector<std::string> paths = contract::movie_paths(LUMO_DEMO_MOVIE, LUMO_MOVIE_DIR);
    if (paths.size() < 10) GTEST_SKIP() << "the script movies were not built (haxe missing)";
    ASSERT_FALSE(sans.empty()) << "fonts-dejavu-core is needed";
    int drawn = 0;
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        Lumo *p = create(swf_blocks::read_file(path));
        ASSERT_NE(p, nullptr);
        start(p, 0, 240, 180);
        // A movie that needs what this host does not give (a library, host functions) draws nothing.
        if (LumoPlayerGetValid(p)) {
            EXPECT_EQ(frames_agree(p, 4), "");
            drawn++;
        }
        destroy(p);
    }
    EXPECT_GE(drawn, 20);
}

TEST_F(Tiles, AShadowCastIntoAnotherTileIsDrawnThere) {
    // The square lies in the left tiles, the shadow of the sprite that holds it 70 pixels to the right in
    // the right ones.
    Movie m = stage();
    m.add(DefineShape(3, 1, Rect::pixels(0, 0, 40, 40), box(0, 0, 40, 40, Color(230, 120, 30))).tag());
    DefineSprite holder(2);
    holder.add(PlaceObject(1, 1).tag()).add(show_frame());
    m.add(holder.tag());
    PlaceObject3 p;
    p.depth = 1;
    p.id = 2;
    p.matrix = Matrix::translate(twips(10), twips(40));
    p.filters = std::vector<Filter>{Filter::drop_shadow(Color(0, 0, 120, 255), 4, 4, 0.0, 70, 1)};
    m.add(p.tag()).add(show_frame());
    Lumo *player = create(m);
    ASSERT_NE(player, nullptr);
    start(player, 0, W, H);
    EXPECT_EQ(frames_agree(player, 1), "");
    // The shadow is there, right of the seam.
    EXPECT_NE(sw->pixel(100, 60), 0xFFFFFFFFu);
}

TEST_F(Tiles, FilteredAndPlainTextAcrossTheSeamsIsDrawnWhole) {
    ASSERT_FALSE(sans.empty()) << "fonts-dejavu-core is needed";
    Movie m = stage();
    m.add(contract::arial_font());
    for (uint16_t id : {1, 2}) {
        // Cached glyphs, and outlines.
        m.add(contract::arial_field(id, id == 1 ? 12 : 30, 150, 50, "Tiles meet\nhere and there").tag());
        PlaceObject3 place;
        place.depth = id;
        place.id = id;
        place.matrix = Matrix::translate(twips(id == 1 ? 50 : 5), twips(id == 1 ? 25 : 55));
        if (id == 1) place.filters = std::vector<Filter>{Filter::glow(Color(255, 200, 0, 255), 4, 4, 2)};
        m.add(place.tag());
    }
    m.add(show_frame());
    Lumo *p = create(m);
    ASSERT_NE(p, nullptr);
    start(p, 0, W, H);
    EXPECT_EQ(frames_agree(p, 1), "");
}

TEST_F(Tiles, ShapesDrawnPastTheBoundsTheyDeclareAreDrawnWholeInEveryTile) {
    // Declared from -100 to 25 across, drawn from 0 to 50: tiles that hold only the part past the declared
    // bounds draw it too. A stroke past them as well, and the same shape inside a sprite.
    Shape s = box(0, 10, 50, 40, Color(40, 90, 200));
    s.lines = {Stroke::solid(twips(6), Color(200, 40, 40))};
    s.change(StyleChange().move_to(twips(10), twips(70)).set_fill0(0).set_fill1(0).set_line(1));
    s.line_general(twips(60), 0);
    Movie m = stage();
    m.add(DefineShape(3, 1, Rect::pixels(-100, 10, 25, 40), s).tag());
    DefineSprite holder(2);
    holder.add(PlaceObject(1, 1).tag()).add(show_frame());
    m.add(holder.tag());
    PlaceObject3 whole;
    whole.depth = 1;
    whole.id = 1;
    whole.matrix = Matrix::translate(twips(30), twips(0));
    PlaceObject3 nested;
    nested.depth = 2;
    nested.id = 2;
    nested.matrix = Matrix::translate(twips(70), twips(40));
    // A line declared without its width, in a shape drawn at a quarter of its size.
    Shape line;
    line.lines = {Stroke::solid(twips(16), Color(20, 140, 40))};
    line.change(StyleChange().move_to(0, 0).set_line(1));
    line.line_general(twips(200), 0);
    m.add(DefineShape(3, 3, Rect::pixels(0, -1, 200, 1), line).tag());
    PlaceObject3 quarter;
    quarter.depth = 3;
    quarter.id = 3;
    quarter.matrix = Matrix::scale(0.25, 0.25, twips(20), twips(100));
    m.add(whole.tag()).add(nested.tag()).add(quarter.tag()).add(show_frame());
    Lumo *p = create(m);
    ASSERT_NE(p, nullptr);
    start(p, 0, W, H);
    sw->set_player(p);
    EXPECT_EQ(tiles_against_whole(p, {2, 3, 5, 7}), "");
    EXPECT_EQ(sw->pixel(75, 25), 0xFFC85A28u) << "drawn to 50 past its position";
    EXPECT_NE(sw->pixel(95, 70), 0xFFFFFFFFu) << "the stroke";
    EXPECT_EQ(sw->pixel(115, 65), 0xFFC85A28u) << "inside the sprite";
    EXPECT_EQ(sw->pixel(40, 100), 0xFF288C14u) << "the line declared without its width";
    EXPECT_NE(sw->pixel(40, 102), 0xFFFFFFFFu) << "its anti-aliased edge";
}

// The rasteriser's filter passes, but every blur a single pass at most 3 pixels wide: the library asks for
// (and counts) the large blurs of the movie, and the host does little of the work they would cost.
const PixaFunctions *g_software = nullptr;
void narrow_filter_quad(PixaRenderState *state, int32_t x0, int32_t y0, int32_t x1, int32_t y1, PixaStats *stats) {
    if (state->blend_kind == PIXA_BLEND_FILTER) {
        state->blur_quality = 1;
        for (float &size : state->blur_size) size = std::min(size, 3.0f);
    }
    g_software->FilterQuad(state, x0, y0, x1, y1, stats);
}

// Eight sprites under large glows and blurs of high quality, whose filters together come near the frame's
// budget (2^28 pixels at this size) or, at the highest quality, pass it. Each tile is to show what one
// whole draw shows, which needs as much of each object's filters as the whole frame draws: the budget is
// the frame's, spent once for each object whatever the tiling. Every tiling gives the whole frame's pixels
// and its warnings (none below the budget, one report past it).
TEST_F(Tiles, LargeFiltersSpendOneBudgetForTheFrameWhateverTheTiling) {
    g_software = SoftwareBackend::table();
    PixaFunctions table = *g_software;
    table.FilterQuad = narrow_filter_quad;
    LumoSetPixa(&table);
    const std::string report =
        "Lumo Warning: Filters of this frame would cover more than 268 million pixels; the rest of an object's "
        "filters are skipped";
    for (uint8_t quality : {5, 15}) {
        SCOPED_TRACE("quality " + std::to_string(quality));
        Movie m = stage();
        m.add(DefineShape(3, 1, Rect::pixels(0, 0, 30, 20), box(0, 0, 30, 20, Color(230, 120, 30))).tag());
        DefineSprite holder(2);
        holder.add(PlaceObject(1, 1).tag()).add(show_frame());
        m.add(holder.tag());
        for (int i = 0; i < 8; i++) {
            PlaceObject3 place;
            place.depth = (uint16_t)(1 + i);
            place.id = 2;
            place.matrix = Matrix::translate(twips(10 + (i % 4) * 38), twips(20 + (i / 4) * 50));
            place.filters = std::vector<Filter>{i % 2 ? Filter::blur(255, 255, quality)
                                                      : Filter::glow(Color(0, 120, 255, 255), 255, 255, 2, quality)};
            m.add(place.tag());
        }
        m.add(show_frame());
        Lumo *p = create(m);
        ASSERT_NE(p, nullptr);
        start(p, 0, W, H);
        sw->set_player(p);
        log->reports.clear();
        LumoPlayerDraw(p);
        std::vector<uint8_t> whole(sw->pixels(), sw->pixels() + (size_t)W * H * 4);
        std::vector<std::string> warned = texts(LUMO_WARNING_UNSUPPORTED);
        EXPECT_EQ(warned, quality == 15 ? std::vector<std::string>{report} : std::vector<std::string>{});
        for (int n : {2, 3, 5}) {
            SCOPED_TRACE(std::to_string(n) + " x " + std::to_string(n) + " tiles");
            log->reports.clear();
            draw_in_tiles(p, n);
            long differ = 0;
            for (size_t i = 0; i < whole.size(); i += 4) differ += memcmp(&whole[i], sw->pixels() + i, 4) != 0;
            EXPECT_EQ(differ, 0) << "pixels differ from the whole frame";
            EXPECT_EQ(texts(LUMO_WARNING_UNSUPPORTED), warned);
        }
        destroy(p);
    }
}

TEST_F(Tiles, AntiAliasedEdgesOnASeamAreDrawnByTheTileTheyReachInto) {
    // A square whose bounds begin on the seams of 2 x 2 tiles (x 80, y 60): the anti-aliasing of its left
    // and top edges reaches the pixels before them, in the tiles it does not cover. And an outline of two
    // styles filled by the winding rule (drawn through an anti-aliasing target) across the seams.
    Shape s;
    s.fills = {Fill::solid(Color(200, 30, 30)), Fill::solid(Color(30, 160, 60, 200))};
    s.change(StyleChange().move_to(twips(50), twips(30)).set_fill1(1));
    s.line_general(twips(60), twips(20)).line_general(twips(-10), twips(50)).line_general(twips(-50), twips(-70));
    s.change(StyleChange().move_to(twips(70), twips(50)).set_fill1(2));
    s.line_general(twips(25), twips(5)).line_general(twips(-5), twips(25)).line_general(twips(-20), twips(-30));
    DefineShape two(4, 1, Rect::pixels(50, 30, 110, 100), s);
    two.uses_fill_winding_rule = true;
    Movie m = stage();
    m.add(two.tag()).add(DefineShape(3, 2, Rect::pixels(80, 60, 130, 100), box(80, 60, 130, 100, Color(20, 20, 90))).tag());
    m.add(PlaceObject(2, 1).tag()).add(PlaceObject(1, 2).tag()).add(show_frame());
    Lumo *p = create(m);
    ASSERT_NE(p, nullptr);
    start(p, 0, W, H);
    EXPECT_EQ(frames_agree(p, 1), "");
    EXPECT_NE(sw->pixel(100, 59), 0xFFFFFFFFu);  // the top edge's anti-aliasing
}

}  // namespace
