// Whole movies at the edges of what the drawing handles, through the software rasteriser (pictures checked
// against what the geometry demands) and the recording back end (what the host is asked to do): a bevel
// record in the order authored movies hold it, objects reaching far beyond 32-bit pixel coordinates.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "backend_recording.h"
#include "backend_software.h"
#include "lumo_player.h"
#include "software_support.h"
#include "swf_writer.h"

namespace {

using namespace swfw;

const int W = 100, H = 80;

struct Extremes : SoftwareFixture {
    Lumo *draw(const Movie &movie) {
        Lumo *p = create(movie);
        if (p == nullptr) return nullptr;
        start(p, 0, W, H);
        sw->set_player(p);
        LumoPlayerDraw(p);
        return p;
    }
    int channel(int32_t x, int32_t y, int c) const { return (int)((sw->pixel(x, y) >> (8 * c)) & 255); }
};

Movie white_stage() {
    Movie m;
    m.frame = Rect::twips(0, 0, W * 20, H * 20);
    m.add(set_background_color(Color(255, 255, 255)));
    return m;
}

// A rectangle of straight edges in pixels, filled with fill 1.
Shape rectangle(double x0, double y0, double x1, double y1, const Fill &fill) {
    Shape s;
    s.fills = {fill};
    s.change(StyleChange().move_to(twips(x0), twips(y0)).set_fill1(1));
    s.line_general(twips(x1 - x0), 0).line_general(0, twips(y1 - y0));
    s.line_general(-twips(x1 - x0), 0).line_general(0, -twips(y1 - y0));
    return s;
}

// ---- bevels placed from the timeline ----

// The record holds ff3333 first and 0033cc second, an inner bevel at 45 degrees: the light falls from the
// top left, so the top and left edges inside the square take the first colour (the highlight) and the
// bottom and right edges the second (the shadow); the middle keeps the square's grey.
TEST_F(Extremes, ATimelineBevelLightsTheEdgesFacingItsAngleWithItsFirstColour) {
    BitWriter w;
    w.u8(0xFF).u8(0x33).u8(0x33).u8(0xFF);
    w.u8(0x00).u8(0x33).u8(0xCC).u8(0xFF);
    w.fixed16(2).fixed16(2).fixed16(0.785398).fixed16(3).fixed8(1);
    w.flag(true).flag(false).flag(true).flag(false).ub(1, 4);  // inner, composite source, one pass
    Movie m = white_stage();
    m.add(DefineShape(3, 1, Rect::pixels(20, 20, 60, 60), rectangle(20, 20, 60, 60, Fill::solid(Color(128, 128, 128))))
              .tag());
    PlaceObject3 place;
    place.depth = 1;
    place.id = 1;
    place.filters = std::vector<Filter>{Filter::record(filter::Bevel, w.take())};
    m.add(place.tag()).add(show_frame());
    ASSERT_NE(draw(m), nullptr);
    struct Probe {
        int32_t x, y;
        bool highlight;
    } probes[] = {{21, 40, true}, {40, 21, true}, {58, 40, false}, {40, 58, false}};
    for (const Probe &p : probes) {
        int red = channel(p.x, p.y, 0), blue = channel(p.x, p.y, 2);
        if (p.highlight) EXPECT_GT(red, blue + 40) << p.x << "," << p.y;
        else EXPECT_GT(blue, red + 40) << p.x << "," << p.y;
    }
    for (int c = 0; c < 3; c++) EXPECT_NEAR(channel(40, 40, c), 128, 2);
}

}  // namespace
