// The software rasteriser on its own, driven through its rendering table as the library drives it, and
// checked against cairo: solid and translucent meshes, gradients, bitmaps, blend modes, fringes, masks,
// off-screen targets, filters, the 3D projection, vertex buffers, texture layouts, mipmaps and the PNG.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "backend_software.h"
#include "cairo_oracle.h"

namespace {

const int W = 64, H = 48;

struct Raster : ::testing::Test {
    SoftwareBackend sw;
    const PixaFunctions *t = SoftwareBackend::table();
    float world[6] = {1, 0, 0, 1, 0, 0};
    float mesh_transform[4] = {1, 0, 0, 1};
    PixaStats stats{};

    void SetUp() override {
        LumoSetPixa(t);  // hands the anti-alias ramp over as the library does
        sw.set_background(255, 255, 255);
        t->SetViewSize(W, H, 1.0f, 1.0f);
        t->StartTile(0, 0, W, H, 0, &stats);
    }
    void TearDown() override { LumoSetPixa(nullptr); }

    PixaRenderState state(float r = 1, float g = 1, float b = 1, float a = 1) {
        PixaRenderState s;
        std::memset(&s, 0, sizeof s);
        s.color[0] = r;
        s.color[1] = g;
        s.color[2] = b;
        s.color[3] = a;
        s.blend_kind = PIXA_BLEND_ALPHA;
        s.world_matrix = world;
        s.mesh_transform = mesh_transform;
        return s;
    }
    void draw(PixaRenderState &s, const void *vertices, uint32_t count, const std::vector<uint16_t> &indices,
              uint32_t format) {
        PixaMeshData mesh;
        mesh.vertices = (uint64_t)(uintptr_t)vertices;
        mesh.indices = indices.empty() ? 0 : (uint64_t)(uintptr_t)indices.data();
        mesh.vertex_count = count;
        mesh.index_count = (uint32_t)indices.size();
        mesh.vertex_format = format;
        t->DrawIndexedTriangles(&s, &mesh, nullptr, &stats);
    }
    // A convex polygon as a fan of x, y triangles.
    void fan(PixaRenderState &s, const std::vector<float> &xy) {
        std::vector<uint16_t> idx;
        for (uint16_t i = 1; i + 1 < (uint16_t)(xy.size() / 2); i++) idx.insert(idx.end(), {0, i, (uint16_t)(i + 1)});
        draw(s, xy.data(), (uint32_t)xy.size() / 2, idx, 0);
    }
    PixaTextureHandle texture(int w, int h, const std::vector<uint8_t> &rgba, uint32_t flags = 0) {
        PixaTextureBuild build;
        std::memset(&build, 0, sizeof build);
        PixaTextureHandle slot = nullptr;
        EXPECT_EQ(t->MakeTexture_Begin(&slot, w, h, 0, flags, &build, &stats), 1);
        for (int y = 0; y < h; y++) std::memcpy(build.destination + (size_t)y * build.stride, &rgba[(size_t)y * w * 4], (size_t)w * 4);
        return t->MakeTexture_End(&build, &stats);
    }
};

void cairo_polygon(cairo_t *cr, const std::vector<float> &xy) {
    cairo_new_path(cr);
    cairo_move_to(cr, xy[0], xy[1]);
    for (size_t i = 2; i + 1 < xy.size(); i += 2) cairo_line_to(cr, xy[i], xy[i + 1]);
    cairo_close_path(cr);
}

const std::vector<float> k_hexagon = {32.3f, 4.2f, 53.7f, 14.1f, 55.2f, 33.6f, 31.9f, 44.4f, 10.6f, 32.8f, 9.1f, 13.3f};

TEST_F(Raster, SolidAndTranslucentFansMatchCairoWithoutSeams) {
    // A translucent fan covers each pixel once: shared edges are neither skipped nor blended twice.
    struct Case {
        float r, g, b, a;
        uint8_t blend;
    } cases[] = {{0.8f, 0.1f, 0.2f, 1.0f, PIXA_BLEND_REPLACE}, {0.1f, 0.4f, 0.9f, 0.5f, PIXA_BLEND_ALPHA},
                 {0.0f, 0.0f, 0.0f, 0.25f, PIXA_BLEND_ALPHA}};
    for (const Case &c : cases) {
        t->StartTile(0, 0, W, H, 0, &stats);
        PixaRenderState s = state(c.r, c.g, c.b, c.a);
        s.blend_kind = c.blend;
        fan(s, k_hexagon);
        CairoCanvas cairo(W, H);
        cairo.clear(1, 1, 1);
        cairo_set_antialias(cairo.cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_source_rgba(cairo.cr, c.r, c.g, c.b, c.a);
        cairo_polygon(cairo.cr, k_hexagon);
        cairo_fill(cairo.cr);
        FrameDifference d = compare_frames(sw, cairo, 1);
        EXPECT_LE(d.over, 3) << d.first;  // pixel centres on an edge may fall either way
        EXPECT_LT(d.mean, 0.5);
    }
}

TEST_F(Raster, WorldMatrixPlacesObjectCoordinates) {
    // Object coordinates through a rotation and scale land where cairo puts them.
    const float m[6] = {1.6f, -0.7f, 0.5f, 1.2f, 30.5f, 6.25f};
    std::memcpy(world, m, sizeof world);
    const std::vector<float> square = {0, 0, 20, 0, 20, 20, 0, 20};
    PixaRenderState s = state(0.2f, 0.6f, 0.2f, 1);
    fan(s, square);
    CairoCanvas cairo(W, H);
    cairo.clear(1, 1, 1);
    cairo_set_antialias(cairo.cr, CAIRO_ANTIALIAS_NONE);
    cairo_matrix_t cm;
    cairo_matrix_init(&cm, m[0], m[2], m[1], m[3], m[4], m[5]);
    cairo_set_matrix(cairo.cr, &cm);
    cairo_set_source_rgb(cairo.cr, 0.2, 0.6, 0.2);
    cairo_polygon(cairo.cr, square);
    cairo_fill(cairo.cr);
    FrameDifference d = compare_frames(sw, cairo, 1);
    EXPECT_LE(d.over, 3) << d.first;
}

// A 64-texel ramp as the library makes one: texel e is the colour at ratio 4e, premultiplied.
std::vector<uint8_t> ramp_texels(const std::vector<std::pair<int, std::array<int, 4>>> &stops) {
    std::vector<uint8_t> out(64 * 4);
    for (int e = 0; e < 64; e++) {
        int r = 4 * e;
        std::array<double, 4> c{};
        if (r <= stops.front().first) {
            for (int k = 0; k < 4; k++) c[k] = stops.front().second[k];
        } else if (r >= stops.back().first) {
            for (int k = 0; k < 4; k++) c[k] = stops.back().second[k];
        } else {
            for (size_t i = 1; i < stops.size(); i++)
                if (r <= stops[i].first) {
                    double f = double(r - stops[i - 1].first) / (stops[i].first - stops[i - 1].first);
                    for (int k = 0; k < 4; k++) c[k] = stops[i - 1].second[k] + (stops[i].second[k] - stops[i - 1].second[k]) * f;
                    break;
                }
        }
        int a = (int)c[3];
        for (int k = 0; k < 3; k++) out[4 * e + k] = (uint8_t)(((int)c[k] * a + 127) / 255);
        out[4 * e + 3] = (uint8_t)a;
    }
    return out;
}

TEST_F(Raster, GradientsMatchCairo) {
    const std::vector<std::pair<int, std::array<int, 4>>> stops = {
        {0, {{255, 0, 0, 255}}}, {128, {{20, 200, 40, 255}}}, {255, {{0, 0, 255, 128}}}};
    std::vector<uint8_t> ramp = ramp_texels(stops);
    PixaTextureHandle tex = texture(64, 1, ramp);
    // Gradient space (the +-16384 square) to pixels: scaled, turned and moved into the frame.
    const double g[6] = {0.0009, 0.0004, -0.0004, 0.0009, 30, 22};  // a, b, c, d, tx, ty as cairo takes them
    cairo_matrix_t gm;
    cairo_matrix_init(&gm, g[0], g[1], g[2], g[3], g[4], g[5]);
    cairo_matrix_t inverse = gm;
    cairo_matrix_invert(&inverse);
    struct Case {
        uint8_t kind;
        uint8_t wrap;
        double focal;
        cairo_extend_t extend;
    } cases[] = {{PIXA_TEXTURE_BITMAP, 0, 0, CAIRO_EXTEND_PAD},   {PIXA_TEXTURE_BITMAP, 1, 0, CAIRO_EXTEND_REPEAT},
                 {PIXA_TEXTURE_BITMAP, 2, 0, CAIRO_EXTEND_REFLECT}, {PIXA_TEXTURE_RADIAL, 0, 0, CAIRO_EXTEND_PAD},
                 {PIXA_TEXTURE_RADIAL, 2, 0, CAIRO_EXTEND_REFLECT}, {PIXA_TEXTURE_FOCAL, 0, 0.6, CAIRO_EXTEND_PAD},
                 {PIXA_TEXTURE_FOCAL, 0, -0.4, CAIRO_EXTEND_PAD}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << (int)c.kind << " wrap " << (int)c.wrap << " focal " << c.focal);
        t->StartTile(0, 0, W, H, 0, &stats);
        PixaRenderState s = state();
        s.texture = tex;
        s.texture_kind = c.kind;
        s.flags = PIXA_STATE_GRADIENT_RAMP;
        s.wrap_mode = c.wrap;
        s.texgen = 1;
        // Pixels to gradient space, then to ramp coordinates.
        double a = inverse.xx, cc = inverse.xy, b = inverse.yx, d = inverse.yy, tx = inverse.x0, ty = inverse.y0;
        float *m = s.texture_matrix;
        if (c.kind == PIXA_TEXTURE_BITMAP) {
            m[0] = (float)(a / 32768);
            m[1] = (float)(cc / 32768);
            m[3] = (float)(tx / 32768 + 0.5);
        } else {
            m[0] = (float)(a / 16384);
            m[1] = (float)(cc / 16384);
            m[3] = (float)(tx / 16384);
            m[4] = (float)(b / 16384);
            m[5] = (float)(d / 16384);
            m[7] = (float)(ty / 16384);
        }
        float f = (float)(c.focal * -0.999);
        s.focal[0] = f;
        s.focal[1] = f / (1 - f * f);
        s.focal[2] = 1 / (1 - f * f);
        const std::vector<float> all = {0, 0, (float)W, 0, (float)W, (float)H, 0, (float)H};
        fan(s, all);

        CairoCanvas cairo(W, H);
        cairo.clear(1, 1, 1);
        cairo_pattern_t *p;
        // Cairo's gradients work in the unit square (its fixed point does not reach 16384 squared).
        if (c.kind == PIXA_TEXTURE_BITMAP) p = cairo_pattern_create_linear(-1, 0, 1, 0);
        else p = cairo_pattern_create_radial(c.focal * 0.999, 0, 0, 0, 0, 1);
        for (const auto &stop : stops)
            cairo_pattern_add_color_stop_rgba(p, stop.first / 255.0, stop.second[0] / 255.0, stop.second[1] / 255.0,
                                              stop.second[2] / 255.0, stop.second[3] / 255.0);
        cairo_pattern_set_extend(p, c.extend);
        cairo_matrix_t unit;
        cairo_matrix_init_scale(&unit, 1.0 / 16384, 1.0 / 16384);
        cairo_matrix_t to_unit;
        cairo_matrix_multiply(&to_unit, &inverse, &unit);
        cairo_pattern_set_matrix(p, &to_unit);
        cairo_set_source(cairo.cr, p);
        cairo_paint(cairo.cr);
        cairo_pattern_destroy(p);
        // The ramp holds 64 of the 256 ratios: steep parts of a gradient may be a few levels apart.
        // Texel 63 stands for ratio 252, so a padded area beyond a last stop at 255 keeps a trace of the
        // stop before it.
        FrameDifference diff = compare_frames(sw, cairo, 8);
        EXPECT_LE(diff.over, W * H / 200) << diff.first;
        EXPECT_LT(diff.mean, 1.5);
    }
}

// A 4 x 4 test bitmap, premultiplied, with translucent texels.
std::vector<uint8_t> small_bitmap() {
    std::vector<uint8_t> px(4 * 4 * 4);
    const uint8_t colors[4][4] = {{255, 0, 0, 255}, {0, 160, 0, 255}, {0, 0, 128, 128}, {200, 200, 0, 255}};
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) std::memcpy(&px[(y * 4 + x) * 4], colors[(x + 2 * y) % 4], 4);
    return px;
}

TEST_F(Raster, BitmapFillsMatchCairo) {
    std::vector<uint8_t> px = small_bitmap();
    PixaTextureHandle tex = texture(4, 4, px);
    std::vector<uint8_t> argb(px.size());
    for (size_t i = 0; i < px.size(); i += 4) {
        uint32_t word = (uint32_t)px[i + 3] << 24 | (uint32_t)px[i] << 16 | (uint32_t)px[i + 1] << 8 | px[i + 2];
        std::memcpy(&argb[i], &word, 4);
    }
    cairo_surface_t *image = cairo_image_surface_create_for_data(argb.data(), CAIRO_FORMAT_ARGB32, 4, 4, 16);
    // Bitmap texels to pixels: 5 pixels per texel, turned a little.
    cairo_matrix_t bm;
    cairo_matrix_init(&bm, 4.7, 1.6, -1.6, 4.7, 20.2, 3.1);
    cairo_matrix_t inverse = bm;
    cairo_matrix_invert(&inverse);
    struct Case {
        uint8_t wrap, point;
        cairo_extend_t extend;
        cairo_filter_t filter;
    } cases[] = {{1, 1, CAIRO_EXTEND_REPEAT, CAIRO_FILTER_NEAREST},
                 {1, 0, CAIRO_EXTEND_REPEAT, CAIRO_FILTER_BILINEAR},
                 {0, 0, CAIRO_EXTEND_PAD, CAIRO_FILTER_BILINEAR},
                 {2, 1, CAIRO_EXTEND_REFLECT, CAIRO_FILTER_NEAREST}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "wrap " << (int)c.wrap << " point " << (int)c.point);
        t->StartTile(0, 0, W, H, 0, &stats);
        PixaRenderState s = state();
        s.texture = tex;
        s.texture_kind = PIXA_TEXTURE_BITMAP;
        s.wrap_mode = c.wrap;
        s.point_sampling = c.point;
        s.texgen = 1;
        float *m = s.texture_matrix;
        m[0] = (float)(inverse.xx / 4);
        m[1] = (float)(inverse.xy / 4);
        m[3] = (float)(inverse.x0 / 4);
        m[4] = (float)(inverse.yx / 4);
        m[5] = (float)(inverse.yy / 4);
        m[7] = (float)(inverse.y0 / 4);
        const std::vector<float> all = {0, 0, (float)W, 0, (float)W, (float)H, 0, (float)H};
        fan(s, all);
        CairoCanvas cairo(W, H);
        cairo.clear(1, 1, 1);
        cairo_pattern_t *p = cairo_pattern_create_for_surface(image);
        cairo_pattern_set_extend(p, c.extend);
        cairo_pattern_set_filter(p, c.filter);
        cairo_pattern_set_matrix(p, &inverse);
        cairo_set_source(cairo.cr, p);
        cairo_paint(cairo.cr);
        cairo_pattern_destroy(p);
        FrameDifference d = compare_frames(sw, cairo, 4);
        // Nearest sampling on a texel boundary may pick either texel.
        EXPECT_LE(d.over, c.point ? W * H / 50 : W * H / 200) << d.first;
        EXPECT_LT(d.mean, c.point ? 2.0 : 1.0);
    }
    cairo_surface_destroy(image);
}

TEST_F(Raster, BlendModesMatchCairoOperators) {
    struct Case {
        uint8_t kind, code;
        cairo_operator_t op;
    } cases[] = {{PIXA_BLEND_ALPHA, 0, CAIRO_OPERATOR_OVER},
                 {PIXA_BLEND_MULTIPLY, 1, CAIRO_OPERATOR_MULTIPLY},
                 {PIXA_BLEND_ADD, 5, CAIRO_OPERATOR_ADD},
                 {PIXA_BLEND_MODE, PIXA_BLEND_CODE_MULTIPLY, CAIRO_OPERATOR_MULTIPLY},
                 {PIXA_BLEND_MODE, PIXA_BLEND_CODE_SCREEN, CAIRO_OPERATOR_SCREEN},
                 {PIXA_BLEND_MODE, PIXA_BLEND_CODE_LIGHTEN, CAIRO_OPERATOR_LIGHTEN},
                 {PIXA_BLEND_MODE, PIXA_BLEND_CODE_DARKEN, CAIRO_OPERATOR_DARKEN},
                 {PIXA_BLEND_MODE, PIXA_BLEND_CODE_ADD, CAIRO_OPERATOR_ADD},
                 {PIXA_BLEND_MODE, PIXA_BLEND_CODE_DIFFERENCE, CAIRO_OPERATOR_DIFFERENCE},
                 {PIXA_BLEND_MODE, PIXA_BLEND_CODE_OVERLAY, CAIRO_OPERATOR_OVERLAY},
                 {PIXA_BLEND_MODE, PIXA_BLEND_CODE_HARDLIGHT, CAIRO_OPERATOR_HARD_LIGHT},
                 {PIXA_BLEND_MODE, PIXA_BLEND_CODE_ERASE, CAIRO_OPERATOR_DEST_OUT},
                 {PIXA_BLEND_MODE, PIXA_BLEND_CODE_ALPHA, CAIRO_OPERATOR_DEST_IN}};
    const std::vector<float> back = {4.5f, 4.5f, 40.5f, 4.5f, 40.5f, 40.5f, 4.5f, 40.5f};
    const std::vector<float> front = {20.5f, 12.5f, 60.5f, 12.5f, 60.5f, 44.5f, 20.5f, 44.5f};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << (int)c.kind << " code " << (int)c.code);
        // Into a layer (an off-screen target over the whole frame), so that alpha is blended too and erase
        // and alpha have their layer; the layer then goes over a transparent frame unchanged.
        sw.set_background(0, 0, 0, 0);
        t->StartTile(0, 0, W, H, 0, &stats);
        int32_t layer[4] = {0, 0, W, H};
        ASSERT_EQ(t->StartTextureDrawBuffer(layer, 0, 2, 0, &stats), 1);
        PixaRenderState s = state(0.9f, 0.5f, 0.1f, 0.75f);
        fan(s, back);
        s = state(0.2f, 0.3f, 0.95f, 0.6f);
        s.blend_kind = c.kind;
        s.blend_code = c.code;
        fan(s, front);
        PixaRenderState q = state();
        q.texture = t->EndTextureDrawBuffer(&stats);
        q.texture_kind = PIXA_TEXTURE_BITMAP;
        t->FilterQuad(&q, 0, 0, W, H, &stats);
        t->FreeTexture(q.texture, nullptr, &stats);
        CairoCanvas cairo(W, H);
        cairo.clear(0, 0, 0, 0);
        cairo_set_antialias(cairo.cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_source_rgba(cairo.cr, 0.9, 0.5, 0.1, 0.75);
        cairo_polygon(cairo.cr, back);
        cairo_fill(cairo.cr);
        // Erase and alpha change the backdrop only where the object is drawn.
        cairo_polygon(cairo.cr, front);
        cairo_clip(cairo.cr);
        cairo_set_operator(cairo.cr, c.op);
        cairo_set_source_rgba(cairo.cr, 0.2, 0.3, 0.95, 0.6);
        cairo_polygon(cairo.cr, front);
        cairo_fill(cairo.cr);
        cairo_reset_clip(cairo.cr);
        FrameDifference d = compare_frames(sw, cairo, 2);
        EXPECT_EQ(d.over, 0) << d.first;
    }
}

TEST_F(Raster, AlphaAndEraseStraightOntoTheFrameLeaveItAsItIs) {
    // The frame is no layer: an object drawn onto it with alpha or erase, as triangles or as a
    // composited target, has no visible effect, and the frame stays opaque.
    sw.set_background(40, 120, 200);
    const std::vector<float> front = {20.5f, 12.5f, 60.5f, 12.5f, 60.5f, 44.5f, 20.5f, 44.5f};
    for (uint8_t code : {PIXA_BLEND_CODE_ALPHA, PIXA_BLEND_CODE_ERASE}) {
        for (int composited = 0; composited < 2; composited++) {
            SCOPED_TRACE(testing::Message() << "code " << (int)code << " composited " << composited);
            t->StartTile(0, 0, W, H, 0, &stats);
            PixaRenderState s = state(0.2f, 0.3f, 0.95f, 0.6f);
            s.blend_kind = PIXA_BLEND_MODE;
            s.blend_code = code;
            if (!composited) {
                fan(s, front);
            } else {
                int32_t rect[4] = {16, 8, 64, 48};
                ASSERT_EQ(t->StartTextureDrawBuffer(rect, 0, 2, 0, &stats), 1);
                PixaRenderState inside = state(0.2f, 0.3f, 0.95f, 0.6f);
                fan(inside, front);
                s.texture = t->EndTextureDrawBuffer(&stats);
                s.texture_kind = PIXA_TEXTURE_BITMAP;
                t->FilterQuad(&s, rect[0], rect[1], rect[2], rect[3], &stats);
                t->FreeTexture(s.texture, nullptr, &stats);
            }
            for (int y = 0; y < H; y += 3)
                for (int x = 0; x < W; x += 3) ASSERT_EQ(sw.pixel(x, y), 0xFFC87828u) << x << "," << y;
        }
    }
}

TEST_F(Raster, InvertAndSubtractFollowTheirFormulas) {
    // Cairo has neither: the results of one pixel, worked out by hand (background 0.8, 0.4, 0.2 opaque).
    sw.set_background(204, 102, 51);
    const std::vector<float> all = {0, 0, (float)W, 0, (float)W, (float)H, 0, (float)H};
    struct Case {
        uint8_t code;
        float r, g, b, a;
        uint8_t want[4];
    } cases[] = {{PIXA_BLEND_CODE_INVERT, 0.1f, 0.1f, 0.1f, 1.0f, {51, 153, 204, 255}},
                 {PIXA_BLEND_CODE_INVERT, 0.1f, 0.1f, 0.1f, 0.5f, {128, 128, 128, 255}},
                 {PIXA_BLEND_CODE_SUBTRACT, 0.3f, 0.5f, 0.1f, 1.0f, {128, 0, 26, 255}}};
    for (const Case &c : cases) {
        t->StartTile(0, 0, W, H, 0, &stats);
        PixaRenderState s = state(c.r, c.g, c.b, c.a);
        s.blend_kind = PIXA_BLEND_MODE;
        s.blend_code = c.code;
        fan(s, all);
        uint32_t got = sw.pixel(10, 10);
        for (int k = 0; k < 4; k++) EXPECT_NEAR((int)((got >> (8 * k)) & 255), c.want[k], 1) << (int)c.code << " " << k;
    }
}

// A 16-byte vertex of format 1: x, y, the ramp coordinate and the fringe offset.
void stroke_vertex(std::vector<uint8_t> *out, float x, float y, uint16_t aa, int16_t ox = 0, int16_t oy = 0) {
    uint8_t v[16] = {};
    std::memcpy(v, &x, 4);
    std::memcpy(v + 4, &y, 4);
    std::memcpy(v + 8, &aa, 2);
    std::memcpy(v + 10, &ox, 2);
    std::memcpy(v + 12, &oy, 2);
    out->insert(out->end(), v, v + 16);
}

// The header's INVERT, d + ((d.alpha - d.rgb, d.alpha) - d) s.alpha c: the inverted colour mixed in by
// the source's alpha times its coverage, the ramp's in a mesh and 1 in FilterQuad; and the texture
// coordinates of a fringe vertex, those of its outline point.
TEST_F(Raster, InvertWeighsByCoverageAndFringesTakeTheirOutlinePointsTexels) {
    sw.set_background(204, 102, 51);  // 0.8, 0.4, 0.2 opaque; inverted 0.2, 0.6, 0.8
    struct Case {
        float alpha;
        uint16_t ramp;  // 16: half covered; 0: drawn by FilterQuad
        float weight;   // s.alpha c
    } cases[] = {{1.0f, 16, 0.5f}, {0.5f, 16, 0.25f}, {0.5f, 0, 0.5f}, {1.0f, 0, 1.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "alpha " << c.alpha << " ramp " << c.ramp);
        t->StartTile(0, 0, W, H, 0, &stats);
        PixaRenderState s = state(0.1f, 0.1f, 0.1f, c.alpha);
        s.blend_kind = PIXA_BLEND_MODE;
        s.blend_code = PIXA_BLEND_CODE_INVERT;
        if (c.ramp != 0) {
            std::vector<uint8_t> v;
            const float corners[4][2] = {{0, 0}, {(float)W, 0}, {(float)W, (float)H}, {0, (float)H}};
            for (const auto &xy : corners) stroke_vertex(&v, xy[0], xy[1], c.ramp);
            s.flags = PIXA_STATE_STROKE;
            draw(s, v.data(), 4, {0, 1, 2, 0, 2, 3}, 1);
        } else {
            t->FilterQuad(&s, 0, 0, W, H, &stats);
        }
        const float d[3] = {0.8f, 0.4f, 0.2f};
        uint32_t got = sw.pixel(10, 10);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR((int)((got >> (8 * k)) & 255), std::lround(255 * (d[k] + (1 - 2 * d[k]) * c.weight)), 1) << k;
        EXPECT_EQ(got >> 24, 255u);
    }

    // A square 0..19.9 across filled with a texture of two texels, red for s below 0.5 and blue above, s
    // = x / 40 point sampled: its right edge's fringe reaches x 20.575, whose texel would be blue, but the
    // fringe takes the texel of the edge itself (s 0.4975): red.
    sw.set_background(255, 255, 255);
    t->StartTile(0, 0, W, H, 0, &stats);
    PixaTextureHandle tex = texture(2, 1, {255, 0, 0, 255, 0, 0, 255, 255});
    PixaRenderState s = state();
    s.texture = tex;
    s.texture_kind = PIXA_TEXTURE_BITMAP;
    s.texgen = 1;
    s.point_sampling = 1;
    s.texture_matrix[0] = 1.0f / 40.0f;
    std::vector<uint8_t> v;
    const float edge = 19.9f;
    stroke_vertex(&v, edge, 0, 24, -32, 0);
    stroke_vertex(&v, edge, (float)H, 24, -32, 0);
    stroke_vertex(&v, edge, (float)H, 8, 32, 0);
    stroke_vertex(&v, edge, 0, 8, 32, 0);
    draw(s, v.data(), 4, {0, 1, 2, 0, 2, 3}, 1);
    uint32_t fringe = sw.pixel(20, 20);  // centre 20.5, a little covered: red over white, not blue
    EXPECT_EQ(fringe & 255, 255u);
    EXPECT_LT((fringe >> 16) & 255, 250u);
    EXPECT_EQ((fringe >> 8) & 255, (fringe >> 16) & 255);
    t->FreeTexture(tex, nullptr, &stats);
}

TEST_F(Raster, ColourTransformOffsetsApplyToTheStraightColour) {
    const int16_t offsets[4] = {100, -40, 0, -128};
    std::vector<uint8_t> px = {200, 100, 0, 200};  // premultiplied: straight 255, 127.5, 0 at alpha 200
    PixaTextureHandle tex = texture(1, 1, px);
    PixaRenderState s = state(0.5f, 1.0f, 1.0f, 1.0f);
    s.color_offsets = offsets;
    s.texture = tex;
    s.texture_kind = PIXA_TEXTURE_BITMAP;
    s.texgen = 1;
    s.blend_kind = PIXA_BLEND_REPLACE;
    const std::vector<float> all = {0, 0, (float)W, 0, (float)W, (float)H, 0, (float)H};
    fan(s, all);
    // Straight: r 255*0.5+100 = 227.5, g 127.5-40 = 87.5, b 0, a 200-128 = 72; premultiplied by 72/255.
    uint32_t got = sw.pixel(5, 5);
    EXPECT_NEAR((int)(got & 255), 64, 1);
    EXPECT_NEAR((int)((got >> 8) & 255), 25, 1);
    EXPECT_EQ((got >> 16) & 255, 0u);
    EXPECT_NEAR((int)(got >> 24), 72, 1);
}

// A fringe strip around a convex polygon as the fringe builder lays it out: per edge a quad whose outer
// side has ramp coordinate 8 and inner side 24, the vertices at the outline points with offsets of 32
// units along the outward normal.
void fringe_of(const std::vector<float> &xy, std::vector<uint8_t> *vertices, std::vector<uint16_t> *indices) {
    size_t n = xy.size() / 2;
    auto push = [&](float x, float y, uint16_t aa, float nx, float ny) {
        stroke_vertex(vertices, x, y, aa, (int16_t)std::lround(nx * 32), (int16_t)std::lround(ny * 32));
    };
    for (size_t i = 0; i < n; i++) {
        float x0 = xy[2 * i], y0 = xy[2 * i + 1], x1 = xy[2 * ((i + 1) % n)], y1 = xy[2 * ((i + 1) % n) + 1];
        float dx = x1 - x0, dy = y1 - y0, len = std::sqrt(dx * dx + dy * dy);
        float nx = dy / len, ny = -dx / len;  // outward for a clockwise polygon on screen
        uint16_t base = (uint16_t)(vertices->size() / 16);
        push(x0, y0, 8, nx, ny);
        push(x1, y1, 8, nx, ny);
        push(x1, y1, 24, -nx, -ny);
        push(x0, y0, 24, -nx, -ny);
        indices->insert(indices->end(), {base, (uint16_t)(base + 1), (uint16_t)(base + 2), base, (uint16_t)(base + 2),
                                         (uint16_t)(base + 3)});
    }
}

TEST_F(Raster, FringesAndAntialiasIdsMatchCairosAntialiasedFill) {
    for (float alpha : {1.0f, 0.5f}) {
        SCOPED_TRACE(alpha);
        t->StartTile(0, 0, W, H, 0, &stats);
        std::vector<uint8_t> fv;
        std::vector<uint16_t> fi;
        fringe_of(k_hexagon, &fv, &fi);
        PixaRenderState s = state(0.1f, 0.2f, 0.7f, alpha);
        s.flags = PIXA_STATE_ANTIALIAS_ID;
        s.antialias_id = 7;
        draw(s, fv.data(), (uint32_t)fv.size() / 16, fi, 1);
        fan(s, k_hexagon);  // the body after its fringe: pixels the fringe took stay as it left them
        CairoCanvas cairo(W, H);
        cairo.clear(1, 1, 1);
        cairo_set_source_rgba(cairo.cr, 0.1, 0.2, 0.7, alpha);
        cairo_polygon(cairo.cr, k_hexagon);
        cairo_fill(cairo.cr);
        // The fringe ramp is 1.35 pixels wide where cairo's box filter is 1: edge pixels differ a little.
        FrameDifference d = compare_frames(sw, cairo, 48);
        EXPECT_EQ(d.over, 0) << d.first;
        EXPECT_LT(d.mean, 1.0);
    }
}

TEST_F(Raster, MaskBitsClipLaterDrawing) {
    const std::vector<float> triangle = {6.5f, 40.5f, 32.2f, 3.7f, 58.1f, 41.3f};
    int32_t rect[4] = {0, 0, W, H};
    t->StartMasking(rect, 2, &stats);
    PixaRenderState s = state();
    s.mask_write = 4;
    s.blend_kind = PIXA_BLEND_REPLACE;
    fan(s, triangle);
    t->EndMasking(rect, 2, &stats);
    EXPECT_EQ(sw.pixel(1, 1), 0xFFFFFFFFu);  // writing a mask draws no colour
    s = state(0.9f, 0.1f, 0.1f, 1);
    s.mask_test = 4;
    const std::vector<float> all = {0, 0, (float)W, 0, (float)W, (float)H, 0, (float)H};
    fan(s, all);
    CairoCanvas cairo(W, H);
    cairo.clear(1, 1, 1);
    cairo_set_antialias(cairo.cr, CAIRO_ANTIALIAS_NONE);
    cairo_polygon(cairo.cr, triangle);
    cairo_clip(cairo.cr);
    cairo_set_source_rgb(cairo.cr, 0.9, 0.1, 0.1);
    cairo_paint(cairo.cr);
    FrameDifference d = compare_frames(sw, cairo, 1);
    EXPECT_LE(d.over, 3) << d.first;
    // Once the bit is cleared no pixel passes its test any more.
    uint32_t inside = sw.pixel(32, 30);
    t->ClearMaskBits(4);
    s = state(0, 0, 0, 1);
    s.mask_test = 4;
    fan(s, all);
    EXPECT_EQ(sw.pixel(32, 30), inside);
    EXPECT_EQ(sw.pixel(1, 1), 0xFFFFFFFFu);
}

TEST_F(Raster, ClipRectanglesAndTilesBoundTheDrawing) {
    const std::vector<float> all = {0, 0, (float)W, 0, (float)W, (float)H, 0, (float)H};
    PixaRenderState s = state(0, 0, 0, 1);
    s.flags = PIXA_STATE_CLIP;
    s.clip[0] = 10;
    s.clip[1] = 5;
    s.clip[2] = 20;
    s.clip[3] = 15;
    fan(s, all);
    EXPECT_EQ(sw.pixel(10, 5), 0xFF000000u);
    EXPECT_EQ(sw.pixel(19, 14), 0xFF000000u);
    EXPECT_EQ(sw.pixel(20, 14), 0xFFFFFFFFu);
    EXPECT_EQ(sw.pixel(9, 5), 0xFFFFFFFFu);
    // A tile draws inside its padded rectangle only, and clears only it.
    t->StartTile(30, 30, 40, 40, 2, &stats);
    s = state(0, 0, 0, 1);
    fan(s, all);
    EXPECT_EQ(sw.pixel(28, 28), 0xFF000000u);
    EXPECT_EQ(sw.pixel(27, 28), 0xFFFFFFFFu);
    EXPECT_EQ(sw.pixel(41, 41), 0xFF000000u);
    EXPECT_EQ(sw.pixel(42, 41), 0xFFFFFFFFu);
    EXPECT_EQ(sw.pixel(10, 5), 0xFF000000u);  // the earlier drawing outside the tile stays
}

TEST_F(Raster, OffscreenTargetsCompositeLikeCairoGroups) {
    int32_t rect[4] = {8, 6, 56, 42};
    ASSERT_EQ(t->StartTextureDrawBuffer(rect, 0, 3, 0, &stats), 1);
    PixaRenderState s = state(0.9f, 0.2f, 0.1f, 1);
    fan(s, k_hexagon);
    PixaTextureHandle target = t->EndTextureDrawBuffer(&stats);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(sw.pixel(32, 20), 0xFFFFFFFFu);  // drawn into the target, not the frame
    int32_t tw, th, format;
    ASSERT_NE(sw.texture_pixels(target, &tw, &th, &format), nullptr);
    EXPECT_EQ(tw, 48);
    EXPECT_EQ(th, 36);
    PixaRenderState q = state(1, 1, 1, 0.5f);
    q.texture = target;
    q.texture_kind = PIXA_TEXTURE_BITMAP;
    t->FilterQuad(&q, rect[0], rect[1], rect[2], rect[3], &stats);
    EXPECT_EQ(q.texture, target);
    CairoCanvas cairo(W, H);
    cairo.clear(1, 1, 1);
    cairo_set_antialias(cairo.cr, CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(cairo.cr, rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]);
    cairo_clip(cairo.cr);
    cairo_push_group(cairo.cr);
    cairo_set_source_rgb(cairo.cr, 0.9, 0.2, 0.1);
    cairo_polygon(cairo.cr, k_hexagon);
    cairo_fill(cairo.cr);
    cairo_pop_group_to_source(cairo.cr);
    cairo_paint_with_alpha(cairo.cr, 0.5);
    FrameDifference d = compare_frames(sw, cairo, 2);
    EXPECT_LE(d.over, 3) << d.first;
    t->FreeTexture(target, nullptr, &stats);
    EXPECT_EQ(sw.texture_pixels(target, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(Raster, FiltersWriteTheirResultIntoTheState) {
    // One opaque white pixel at (20, 20) in a target; a 3 x 3 box blur of one pass spreads it evenly.
    int32_t rect[4] = {16, 16, 25, 25};
    ASSERT_EQ(t->StartTextureDrawBuffer(rect, 0, 3, 0, &stats), 1);
    PixaRenderState s = state(1, 1, 1, 1);
    const std::vector<float> dot = {20, 20, 21, 20, 21, 21, 20, 21};
    fan(s, dot);
    PixaTextureHandle source = t->EndTextureDrawBuffer(&stats);
    PixaRenderState f = state();
    f.blend_kind = PIXA_BLEND_FILTER;
    f.filter_kind = PIXA_FILTER_BLUR;
    f.blur_quality = 1;
    f.blur_size[0] = f.blur_size[1] = 3;
    f.texture = source;
    t->FilterQuad(&f, rect[0], rect[1], rect[2], rect[3], &stats);
    ASSERT_NE(f.texture, source);
    int32_t w, h, format;
    const uint8_t *px = sw.texture_pixels(f.texture, &w, &h, &format);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 11);  // padded by one pixel on each side
    EXPECT_EQ(h, 11);
    // Texel (x, y) is pixel (15 + x, 15 + y).
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int want = (std::abs(15 + x - 20) <= 1 && std::abs(15 + y - 20) <= 1) ? 28 : 0;
            EXPECT_NEAR(px[(y * w + x) * 4 + 3], want, 1) << x << "," << y;
        }
    // A drop shadow of the blurred dot moved by (4, 0) in black, behind the original.
    PixaRenderState d = state();
    d.blend_kind = PIXA_BLEND_FILTER;
    d.filter_kind = PIXA_FILTER_SHADOW;
    d.texture = f.texture;
    d.texture2 = source;
    d.filter.shadow.color[3] = 1.0f;
    d.filter.shadow.offset[0] = 4;
    d.filter.shadow.strength = 1;
    t->FilterQuad(&d, 15, 15, 30, 26, &stats);
    const uint8_t *shadow = sw.texture_pixels(d.texture, &w, &h, &format);
    ASSERT_NE(shadow, nullptr);
    int32_t ox, oy;
    ASSERT_TRUE(sw.texture_origin(d.texture, &ox, &oy));
    auto at = [&](int x, int y) { return &shadow[((y - oy) * w + (x - ox)) * 4]; };
    EXPECT_EQ(at(20, 20)[0], 255);  // the original on top
    EXPECT_NEAR(at(24, 20)[3], 28, 2);  // the shadow's centre, black
    EXPECT_EQ(at(24, 20)[0], 0);
    EXPECT_EQ(at(29, 20)[3], 0);
    // A colour matrix that swaps red and blue and halves alpha.
    PixaRenderState cm = state();
    cm.blend_kind = PIXA_BLEND_FILTER;
    cm.filter_kind = PIXA_FILTER_COLOR_MATRIX;
    cm.texture = source;
    float *m = cm.filter.color_matrix;
    m[2] = 1;
    m[5] = 1;
    m[8] = 1;
    m[15] = 0.5f;
    s = state(1, 0, 0, 1);
    ASSERT_EQ(t->StartTextureDrawBuffer(rect, 0, 3, 0, &stats), 1);
    fan(s, dot);
    cm.texture = t->EndTextureDrawBuffer(&stats);
    t->FilterQuad(&cm, rect[0], rect[1], rect[2], rect[3], &stats);
    const uint8_t *swapped = sw.texture_pixels(cm.texture, &w, &h, &format);
    ASSERT_NE(swapped, nullptr);
    const uint8_t *p = &swapped[((20 - 16) * w + (20 - 16)) * 4];
    EXPECT_EQ(p[0], 0);
    EXPECT_NEAR(p[2], 128, 1);
    EXPECT_NEAR(p[3], 128, 1);
    // A missing input gives no texture.
    PixaRenderState none = state();
    none.blend_kind = PIXA_BLEND_FILTER;
    none.texture = (PixaTextureHandle)(uintptr_t)0x42;
    t->FilterQuad(&none, 0, 0, 4, 4, &stats);
    EXPECT_EQ(none.texture, nullptr);
}

// Bevels of an opaque square, highlight white towards the top left and shadow black towards the bottom
// right, each kind with and without knockout. Knockout takes the object away and leaves the effect
// whole: a full bevel keeps its inner half, an outer one never had it, an inner one is all inner half.
TEST_F(Raster, BevelsKeepTheirHalvesAndKnockoutRemovesOnlyTheObject) {
    int32_t rect[4] = {0, 0, 40, 40};
    ASSERT_EQ(t->StartTextureDrawBuffer(rect, 0, 3, 0, &stats), 1);
    PixaRenderState s = state(1, 0.5f, 0, 1);
    fan(s, {10, 10, 30, 10, 30, 30, 10, 30});
    PixaTextureHandle source = t->EndTextureDrawBuffer(&stats);
    enum Shows { NOTHING, OBJECT, HIGHLIGHT };
    struct Case {
        const char *what;
        uint8_t flags;
        Shows inner_half, outer_half, middle;
    } cases[] = {
        {"full", PIXA_FILTER_ON_TOP, HIGHLIGHT, HIGHLIGHT, OBJECT},
        {"full, knockout", PIXA_FILTER_ON_TOP | PIXA_FILTER_KNOCKOUT, HIGHLIGHT, HIGHLIGHT, NOTHING},
        {"outer", 0, OBJECT, HIGHLIGHT, OBJECT},
        {"outer, knockout", PIXA_FILTER_KNOCKOUT, NOTHING, HIGHLIGHT, NOTHING},
        {"inner", PIXA_FILTER_INNER, HIGHLIGHT, NOTHING, OBJECT},
        {"inner, knockout", PIXA_FILTER_INNER | PIXA_FILTER_KNOCKOUT, HIGHLIGHT, NOTHING, NOTHING},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PixaRenderState b = state();
        b.blend_kind = PIXA_BLEND_FILTER;
        b.filter_kind = PIXA_FILTER_BEVEL;
        b.filter_flags = c.flags;
        b.texture = source;
        b.texture2 = source;
        for (int k = 0; k < 4; k++) b.filter.shadow.color[k] = 1.0f;
        b.filter.shadow.second_color[3] = 1.0f;
        b.filter.shadow.offset[0] = b.filter.shadow.offset[1] = 2;
        b.filter.shadow.strength = 1;
        t->FilterQuad(&b, 6, 6, 34, 34, &stats);
        ASSERT_NE(b.texture, source);
        int32_t w, h, format, ox, oy;
        const uint8_t *px = sw.texture_pixels(b.texture, &w, &h, &format);
        ASSERT_NE(px, nullptr);
        ASSERT_TRUE(sw.texture_origin(b.texture, &ox, &oy));
        auto shows = [&](int x, int y) {
            if (x < ox || y < oy || x >= ox + w || y >= oy + h) return NOTHING;
            const uint8_t *p = &px[((y - oy) * w + (x - ox)) * 4];
            if (p[3] < 8) return NOTHING;
            return p[1] > 200 ? HIGHLIGHT : OBJECT;  // white, or the orange square
        };
        EXPECT_EQ(shows(11, 20), c.inner_half) << "just inside the left edge";
        EXPECT_EQ(shows(9, 20), c.outer_half) << "just outside it";
        EXPECT_EQ(shows(20, 20), c.middle) << "the middle, where the bevel is flat";
    }
}

TEST_F(Raster, ProjectionOfTheFlatStageKeepsPixelsInPlace) {
    // The transform the library sends for a flat object with the identity 3D matrix: field of view 55
    // over a W x H stage, centre in the middle.
    const float fov = 55.0f;
    double tn = std::tan((double)(fov * 0.5f) * 0.01745328888888889);
    float f = (float)((W / 2) / tn);
    float cx = W / 2.0f, cy = H / 2.0f;
    // Rows of the projection, then rows 0 to 2 of what is sent (row 2 takes row 3, column 1 negated).
    float R[16] = {2 * f / W, 0, 0, 0, 0, 2 * f / H, 0, 0, 2 * cx / W - 1, 2 * cy / H - 1, 1, 0, -f, -f, f, 1};
    std::memcpy(R + 8, R + 12, 4 * sizeof(float));
    R[1] = -R[1];
    R[5] = -R[5];
    R[9] = -R[9];
    t->Set3DTransform(R);
    const std::vector<float> square = {10.3f, 8.3f, 40.3f, 8.3f, 40.3f, 30.3f, 10.3f, 30.3f};
    PixaRenderState s = state(0, 0, 0, 1);
    fan(s, square);
    t->Set3DTransform(nullptr);
    CairoCanvas cairo(W, H);
    cairo.clear(1, 1, 1);
    cairo_set_antialias(cairo.cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cairo.cr, 0, 0, 0);
    cairo_polygon(cairo.cr, square);
    cairo_fill(cairo.cr);
    FrameDifference d = compare_frames(sw, cairo, 1);
    EXPECT_LE(d.over, 4) << d.first;
}

TEST_F(Raster, VertexBuffersDrawLikePointersAndRefuseOutOfRangeParts) {
    std::vector<float> xy = k_hexagon;
    std::vector<uint16_t> idx = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5};
    PixaVertexBufferBuild build;
    std::memset(&build, 0, sizeof build);
    PixaVertexBufferHandle slot = nullptr;
    const int32_t vbytes = 64 + (int32_t)xy.size() * 4, ibytes = 8 + (int32_t)idx.size() * 2;
    ASSERT_EQ(t->MakeVertexBuffer_Begin(&slot, 5, vbytes, ibytes, &build, &stats), 1);
    std::memcpy((uint8_t *)build.vertices + 64, xy.data(), xy.size() * 4);
    std::memcpy((uint8_t *)build.indices + 8, idx.data(), idx.size() * 2);
    PixaVertexBufferHandle vb = t->MakeVertexBuffer_End(&build, &stats);
    ASSERT_NE(vb, nullptr);
    EXPECT_NE(build.buffer_id, 0u);
    EXPECT_EQ(t->TryToLockVertexBuffer(vb, &slot, &stats), 1);
    uint32_t description[4] = {};
    t->DescribeVertexBuffer(vb, description);
    EXPECT_EQ(description[0], (uint32_t)(vbytes + ibytes));

    PixaRenderState s = state(0.3f, 0.3f, 0.3f, 1);
    PixaMeshData mesh{64, 8, 6, 12, 0};
    t->DrawIndexedTriangles(&s, &mesh, vb, &stats);
    std::vector<uint8_t> from_buffer(sw.pixels(), sw.pixels() + W * H * 4);
    t->StartTile(0, 0, W, H, 0, &stats);
    fan(s, xy);
    EXPECT_EQ(std::memcmp(from_buffer.data(), sw.pixels(), from_buffer.size()), 0);

    // Offsets or counts past the buffer, and indices past the vertices, draw nothing.
    t->StartTile(0, 0, W, H, 0, &stats);
    PixaMeshData bad[] = {{64, 8, 7, 12, 0}, {64, 8, 6, 13, 0}, {(uint64_t)vbytes, 8, 1, 3, 0}, {64, 9, 6, 12, 0}};
    for (PixaMeshData &m : bad) t->DrawIndexedTriangles(&s, &m, vb, &stats);
    std::vector<uint16_t> wild = {0, 1, 40};
    draw(s, xy.data(), 6, wild, 0);
    for (int i = 0; i < W * H; i++) ASSERT_EQ(sw.pixel(i % W, i / W), 0xFFFFFFFFu) << i;
    sw.drop_vertex_buffer(vb);
    EXPECT_EQ(t->TryToLockVertexBuffer(vb, &slot, &stats), 0);
}

TEST_F(Raster, TexturesAreBuiltInTheAskedLayoutAndBlocks) {
    sw.texture_layout = PIXA_LAYOUT_ARGB;
    sw.texture_rows_per_block = 1;
    PixaTextureBuild build;
    std::memset(&build, 0, sizeof build);
    PixaTextureHandle slot = nullptr;
    ASSERT_EQ(t->MakeTexture_Begin(&slot, 2, 2, 0, 0, &build, &stats), 1);
    EXPECT_EQ(build.layout, (uint32_t)PIXA_LAYOUT_ARGB);
    for (int row = 0; row < 2; row++) {
        ASSERT_EQ(build.rows, 1);
        const uint8_t argb[8] = {255, 10, 20, 30, 128, 40, 50, 60};
        std::memcpy(build.destination, argb, 8);
        t->MakeTexture_More(&build);
    }
    EXPECT_EQ(build.rows, 0);
    PixaTextureHandle tex = t->MakeTexture_End(&build, &stats);
    int32_t w, h, format;
    const uint8_t *px = sw.texture_pixels(tex, &w, &h, &format);
    ASSERT_NE(px, nullptr);
    const uint8_t want[8] = {10, 20, 30, 255, 40, 50, 60, 128};
    EXPECT_EQ(std::memcmp(px, want, 8), 0);
    // Sizes the back end cannot make are refused.
    EXPECT_EQ(t->MakeTexture_Begin(&slot, 0, 4, 0, 0, &build, &stats), 0);
    EXPECT_EQ(t->MakeTexture_Begin(&slot, 4, 100000, 0, 0, &build, &stats), 0);
    EXPECT_EQ(t->MakeTexture_Begin(&slot, 4, 4, 7, 0, &build, &stats), 0);
}

TEST_F(Raster, MipmapsServeReducedDrawing) {
    // A 16 x 16 texture of fine red and blue stripes drawn at a quarter of its size.
    std::vector<uint8_t> px(16 * 16 * 4);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            uint8_t *p = &px[(y * 16 + x) * 4];
            p[0] = x % 2 ? 255 : 0;
            p[2] = x % 2 ? 0 : 255;
            p[3] = 255;
        }
    for (uint32_t flags : {0u, 1u}) {
        t->StartTile(0, 0, W, H, 0, &stats);
        PixaTextureHandle tex = texture(16, 16, px, flags);
        PixaRenderState s = state();
        s.texture = tex;
        s.texture_kind = PIXA_TEXTURE_BITMAP;
        s.texgen = 1;
        s.point_sampling = 1;
        s.texture_matrix[0] = 4.0f / 16;
        s.texture_matrix[5] = 4.0f / 16;
        const std::vector<float> quad = {0, 0, 4, 0, 4, 4, 0, 4};
        fan(s, quad);
        uint32_t p = sw.pixel(1, 1);
        if (flags) {
            EXPECT_NEAR((int)(p & 255), 128, 2);  // the average of the stripes
            EXPECT_NEAR((int)((p >> 16) & 255), 128, 2);
        } else {
            EXPECT_TRUE((p & 255) == 255 || ((p >> 16) & 255) == 255);
        }
    }
}

TEST_F(Raster, GlyphTexturesAreCoverageInTheStateColour) {
    PixaTextureBuild build;
    std::memset(&build, 0, sizeof build);
    PixaTextureHandle slot = nullptr;
    ASSERT_EQ(t->MakeTexture_Begin(&slot, 4, 4, 1, 6, &build, &stats), 1);
    std::memset(build.destination, 0, 16);
    PixaTextureHandle tex = t->MakeTexture_End(&build, &stats);
    const uint8_t region[4] = {255, 128, 0, 64};
    t->UpdateTexture_Begin(tex, &slot, &stats);
    t->UpdateTexture_Region(tex, &slot, 1, 1, 2, 2, 2, region, 1);
    t->UpdateTexture_Region(tex, &slot, 3, 3, 2, 2, 2, region, 1);  // past the texture: refused
    t->UpdateTexture_End(tex, &slot, &stats);
    PixaRenderState s = state(1, 0, 0, 1);
    s.texture = tex;
    s.texture_kind = PIXA_TEXTURE_GLYPHS;
    s.point_sampling = 1;
    float quad[16] = {0, 0, 0, 0, 4, 0, 1, 0, 4, 4, 1, 1, 0, 4, 0, 1};
    draw(s, quad, 4, {}, 2);
    EXPECT_EQ(sw.pixel(1, 1), 0xFF0000FFu);
    uint32_t half = sw.pixel(2, 1);
    EXPECT_NEAR((int)(half & 255), 255, 1);
    EXPECT_NEAR((int)((half >> 8) & 255), 127, 1);
    EXPECT_EQ(sw.pixel(3, 3), 0xFFFFFFFFu);
}

TEST_F(Raster, FramesAreSavedAsStraightAlphaPng) {
    sw.set_background(0, 0, 0, 0);
    t->StartTile(0, 0, W, H, 0, &stats);
    PixaRenderState s = state(1.0f, 0.5f, 0.0f, 0.5f);
    fan(s, k_hexagon);
    std::string path = testing::TempDir() + "software_backend_frame.png";
    ASSERT_TRUE(sw.write_png(path));
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> read(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr));
    EXPECT_EQ((int)image.width, W);
    EXPECT_EQ((int)image.height, H);
    EXPECT_EQ(read, sw.straight_pixels());
    const uint8_t *centre = &read[(20 * W + 32) * 4];
    EXPECT_NEAR(centre[0], 255, 2);
    EXPECT_NEAR(centre[1], 128, 2);
    EXPECT_NEAR(centre[3], 128, 1);
    EXPECT_FALSE(sw.write_png("/nonexistent-directory/frame.png"));
}

// ---- the header's rules, checked pixel by pixel ----

// A placed texture of one row of pixels at (x0, 0), each of the given straight colour, drawn into an
// off-screen target with plain rectangles.
PixaTextureHandle row_texture(Raster &r, int32_t x0, const std::vector<std::array<float, 4>> &colors) {
    int32_t rect[4] = {x0, 0, x0 + (int32_t)colors.size(), 1};
    EXPECT_EQ(r.t->StartTextureDrawBuffer(rect, 0, 3, 0, &r.stats), 1);
    for (size_t i = 0; i < colors.size(); i++) {
        PixaRenderState s = r.state(colors[i][0], colors[i][1], colors[i][2], colors[i][3]);
        s.blend_kind = PIXA_BLEND_REPLACE;
        r.t->FilterQuad(&s, x0 + (int32_t)i, 0, x0 + (int32_t)i + 1, 1, &r.stats);
    }
    return r.t->EndTextureDrawBuffer(&r.stats);
}

struct Premul {
    float r, g, b, a;
};
Premul operator+(Premul p, Premul q) { return {p.r + q.r, p.g + q.g, p.b + q.b, p.a + q.a}; }
Premul operator*(Premul p, float k) { return {p.r * k, p.g * k, p.b * k, p.a * k}; }
float clamp1(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// A placed texture's premultiplied colour at a display pixel, transparent outside it.
Premul placed_at(const SoftwareBackend &sw, PixaTextureHandle tex, int32_t x, int32_t y) {
    int32_t w, h, format, ox, oy;
    const uint8_t *px = sw.texture_pixels(tex, &w, &h, &format);
    if (px == nullptr || !sw.texture_origin(tex, &ox, &oy)) return {0, 0, 0, 0};
    if (x < ox || y < oy || x >= ox + w || y >= oy + h) return {0, 0, 0, 0};
    const uint8_t *p = &px[((y - oy) * w + (x - ox)) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

// The shadow, glow and bevel results of the header's table for every combination of flags, plain and
// with a gradient ramp, against the software back end over one row of pixels with a blurred source
// and an original of their own, offset one pixel.
TEST_F(Raster, ShadowAndBevelPassesFollowTheHeadersFormulas) {
    const int32_t n = 8;
    PixaTextureHandle source = row_texture(*this, 0, {{1, 1, 1, 0}, {1, 1, 1, 0.2f}, {1, 1, 1, 0.6f}, {1, 1, 1, 1},
                                                      {1, 1, 1, 1}, {1, 1, 1, 0.5f}, {1, 1, 1, 0.1f}, {1, 1, 1, 0}});
    PixaTextureHandle original = row_texture(*this, 0, {{1, 0, 0, 0}, {1, 0, 0, 0.3f}, {1, 0.5f, 0, 0.8f}, {1, 0, 0, 1},
                                                        {0, 1, 0, 0.9f}, {1, 0, 0, 0.4f}, {1, 0, 0, 0}, {1, 0, 0, 0}});
    ASSERT_NE(source, nullptr);
    ASSERT_NE(original, nullptr);
    // A ramp of 64 texels: red rising with the ratio, blue falling, opaque.
    std::vector<uint8_t> ramp_texels(64 * 4);
    for (int e = 0; e < 64; e++) {
        ramp_texels[e * 4] = (uint8_t)(4 * e);
        ramp_texels[e * 4 + 2] = (uint8_t)(252 - 4 * e);
        ramp_texels[e * 4 + 3] = 255;
    }
    PixaTextureHandle ramp = texture(64, 1, ramp_texels);
    auto ramp_at = [&](float v) {  // the ratio 255 v read at (63.75 v + 0.5) / 64, filtered
        float u = 63.75f * clamp1(v);
        int i = (int)std::floor(u);
        float k = u - (float)i;
        int j = std::min(i + 1, 63);
        i = std::min(i, 63);
        Premul a{ramp_texels[i * 4] / 255.0f, 0, ramp_texels[i * 4 + 2] / 255.0f, 1};
        Premul b{ramp_texels[j * 4] / 255.0f, 0, ramp_texels[j * 4 + 2] / 255.0f, 1};
        return a * (1 - k) + b * k;
    };
    const Premul color{0, 0, 0.8f, 0.8f}, highlight{1, 1, 1, 1}, shadow{0, 0, 0, 0.5f};
    const float strength = 1.5f;
    auto over = [](Premul x, Premul y) { return x + y * (1 - x.a); };
    struct Case {
        uint8_t kind, flags;
    } cases[] = {
        {PIXA_FILTER_SHADOW, 0}, {PIXA_FILTER_SHADOW, PIXA_FILTER_KNOCKOUT}, {PIXA_FILTER_SHADOW, PIXA_FILTER_INNER},
        {PIXA_FILTER_SHADOW, PIXA_FILTER_INNER | PIXA_FILTER_KNOCKOUT},
        {PIXA_FILTER_SHADOW, PIXA_FILTER_GRADIENT | PIXA_FILTER_ON_TOP},
        {PIXA_FILTER_SHADOW, PIXA_FILTER_GRADIENT | PIXA_FILTER_ON_TOP | PIXA_FILTER_KNOCKOUT},
        {PIXA_FILTER_BEVEL, 0}, {PIXA_FILTER_BEVEL, PIXA_FILTER_KNOCKOUT}, {PIXA_FILTER_BEVEL, PIXA_FILTER_INNER},
        {PIXA_FILTER_BEVEL, PIXA_FILTER_INNER | PIXA_FILTER_KNOCKOUT}, {PIXA_FILTER_BEVEL, PIXA_FILTER_ON_TOP},
        {PIXA_FILTER_BEVEL, PIXA_FILTER_ON_TOP | PIXA_FILTER_KNOCKOUT},
    };
    int checked = 0;
    for (const Case &base : cases)
        for (bool gradient : {false, true}) {
            Case c = base;
            if (gradient) c.flags |= PIXA_FILTER_GRADIENT;
            else if (c.flags & PIXA_FILTER_GRADIENT) continue;  // on top comes with gradient glows only
            SCOPED_TRACE((c.kind == PIXA_FILTER_BEVEL ? "bevel, flags " : "shadow, flags ") + std::to_string(c.flags));
            bool inner = c.flags & PIXA_FILTER_INNER, knockout = c.flags & PIXA_FILTER_KNOCKOUT;
            bool on_top = c.flags & PIXA_FILTER_ON_TOP;
            PixaRenderState f = state();
            f.blend_kind = PIXA_BLEND_FILTER;
            f.filter_kind = c.kind;
            f.filter_flags = c.flags;
            f.texture = source;
            f.texture2 = original;
            f.gradient_texture = gradient ? ramp : nullptr;
            memcpy(f.filter.shadow.color, c.kind == PIXA_FILTER_BEVEL ? &highlight : &color, 16);
            memcpy(f.filter.shadow.second_color, c.kind == PIXA_FILTER_BEVEL ? &shadow : &color, 16);
            if (c.kind == PIXA_FILTER_SHADOW) std::memset(f.filter.shadow.second_color, 0, 16);
            f.filter.shadow.offset[0] = 1;
            f.filter.shadow.strength = strength;
            t->FilterQuad(&f, -2, 0, n + 2, 1, &stats);
            ASSERT_NE(f.texture, source);
            for (int32_t x = -2; x < n + 2; x++) {
                Premul o = placed_at(sw, original, x, 0);
                float before = placed_at(sw, source, x - 1, 0).a, after = placed_at(sw, source, x + 1, 0).a;
                Premul e, want;
                if (c.kind == PIXA_FILTER_SHADOW) {
                    float v = clamp1((inner ? 1 - before : before) * strength);
                    e = gradient ? ramp_at(v) : color * v;
                    if (inner) want = knockout ? e * o.a : over(e * o.a, o);
                    else if (knockout) want = e * (1 - o.a);
                    else want = on_top ? over(e, o) : over(o, e);
                } else {
                    float v = (after - before) * strength;
                    e = gradient ? ramp_at(clamp1(0.5f - 0.5f * v)) : highlight * clamp1(v) + shadow * clamp1(-v);
                    if (inner) want = knockout ? e * o.a : over(e * o.a, o);
                    else if (on_top) want = knockout ? e : over(e, o);
                    else want = knockout ? e * ((1 - o.a) * (1 - o.a)) : o + e * ((1 - o.a) * (1 - o.a));
                }
                Premul got = placed_at(sw, f.texture, x, 0);
                EXPECT_NEAR(got.r, want.r, 1.01f / 255) << "x " << x;
                EXPECT_NEAR(got.g, want.g, 1.01f / 255) << "x " << x;
                EXPECT_NEAR(got.b, want.b, 1.01f / 255) << "x " << x;
                EXPECT_NEAR(got.a, want.a, 1.01f / 255) << "x " << x;
                checked++;
            }
            t->FreeTexture(f.texture, nullptr, &stats);
        }
    EXPECT_EQ(checked, 22 * (n + 4));
}

// The rectangle of a blur pass is its source's; what comes back covers it grown by passes x
// ceil((width - 1) / 2) on each side, a quality of 0 as one pass.
TEST_F(Raster, BlurResultsCoverTheSourceGrownByEveryPass) {
    std::vector<std::array<float, 4>> white(10, {1, 1, 1, 1});
    struct Case {
        float size_x, size_y;
        uint32_t passes;
        int32_t grow_x, grow_y;
    } cases[] = {{3, 3, 1, 1, 1}, {5, 5, 3, 6, 6}, {4, 4, 2, 4, 4}, {2.5f, 2.5f, 1, 1, 1}, {1, 1, 4, 0, 0},
                 {5, 3, 2, 4, 2},  {5, 5, 0, 2, 2}, {9, 1, 15, 60, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.size_x) + " x " + std::to_string(c.size_y) + ", " + std::to_string(c.passes));
        PixaTextureHandle source = row_texture(*this, 20, white);
        PixaRenderState f = state();
        f.blend_kind = PIXA_BLEND_FILTER;
        f.filter_kind = PIXA_FILTER_BLUR;
        f.blur_quality = c.passes;
        f.blur_size[0] = c.size_x;
        f.blur_size[1] = c.size_y;
        f.texture = source;
        t->FilterQuad(&f, 20, 0, 30, 1, &stats);
        int32_t w, h, format, ox, oy;
        ASSERT_NE(sw.texture_pixels(f.texture, &w, &h, &format), nullptr);
        ASSERT_TRUE(sw.texture_origin(f.texture, &ox, &oy));
        EXPECT_EQ(ox, 20 - c.grow_x);
        EXPECT_EQ(oy, -c.grow_y);
        EXPECT_EQ(w, 10 + 2 * c.grow_x);
        EXPECT_EQ(h, 1 + 2 * c.grow_y);
        // The outermost texels hold something: the growth is all used.
        if (c.passes == 1 && c.grow_x > 0) EXPECT_GT(placed_at(sw, f.texture, ox, 0).a, 0.0f);
    }
}

// The passes of one blur are kept at more than 8 bits and rounded once: three opaque pixels blurred seven
// times along x by a window of 9 give, to the byte, the exact result, rim included, which rounding every
// pass to bytes would not (a strong glow of it would lose its rim).
TEST_F(Raster, TheBlursPassesAreRoundedOnce) {
    const int32_t n = 3, passes = 7, reach = 4;
    std::vector<std::array<float, 4>> white(n, {1, 1, 1, 1});
    PixaTextureHandle source = row_texture(*this, 0, white);
    PixaRenderState f = state();
    f.blend_kind = PIXA_BLEND_FILTER;
    f.filter_kind = PIXA_FILTER_BLUR;
    f.blur_quality = passes;
    f.blur_size[0] = 2 * reach + 1;
    f.blur_size[1] = 1;
    f.texture = source;
    t->FilterQuad(&f, 0, 0, n, 1, &stats);
    // The same passes in doubles, and rounded to bytes after every pass.
    const int32_t grow = passes * reach, length = n + 2 * grow;
    std::vector<double> exact(length + 2 * reach, 0.0), bytes;
    for (int32_t i = 0; i < n; i++) exact[reach + grow + i] = 1.0;
    bytes = exact;
    for (int p = 0; p < passes; p++) {
        std::vector<double> e(exact.size(), 0.0), b(exact.size(), 0.0);
        for (size_t i = reach; i + reach < exact.size(); i++) {
            double se = 0, sb = 0;
            for (int k = -reach; k <= reach; k++) {
                se += exact[i + k];
                sb += bytes[i + k];
            }
            e[i] = se / (2 * reach + 1);
            b[i] = std::round(sb / (2 * reach + 1) * 255.0) / 255.0;
        }
        exact = e;
        bytes = b;
    }
    int told_apart = 0;
    for (int32_t i = 0; i < length; i++) {
        long want = std::lround(exact[reach + i] * 255.0);
        EXPECT_NEAR(placed_at(sw, f.texture, i - grow, 0).a * 255.0f, (float)want, 0.01f) << "texel " << i;
        if (std::lround(bytes[reach + i] * 255.0) != want) told_apart++;
    }
    EXPECT_GT(told_apart, 0) << "rounding at every pass would have been told apart";
}

// A one-row bitmap is a bitmap, its texels spread evenly over 0..1; the same texture with the ramp flag
// is a gradient's ramp, read at (63.75 s + 0.5) / 64.
TEST_F(Raster, OneRowBitmapsAndLinearRampsAreToldApartByTheirFlag) {
    std::vector<uint8_t> stripes(64 * 4, 0);
    for (int e = 0; e < 64; e++) {
        uint8_t v = (e & 1) ? 255 : 0;
        stripes[e * 4] = stripes[e * 4 + 1] = stripes[e * 4 + 2] = v;
        stripes[e * 4 + 3] = 255;
    }
    PixaTextureHandle tex = texture(64, 1, stripes);
    for (bool ramp : {false, true}) {
        SCOPED_TRACE(ramp ? "ramp" : "bitmap");
        t->StartTile(0, 0, W, H, 0, &stats);
        PixaRenderState s = state();
        s.blend_kind = PIXA_BLEND_REPLACE;
        s.texture = tex;
        s.texture_kind = PIXA_TEXTURE_BITMAP;
        s.texgen = 1;
        s.texture_matrix[0] = 1.0f / 64;  // s = x / 64, t = 0
        if (ramp) s.flags |= PIXA_STATE_GRADIENT_RAMP;
        fan(s, {0, 0, 64, 0, 64, 4, 0, 4});
        for (int x = 0; x < 64; x++) {
            float want;
            if (!ramp) {
                want = (float)stripes[x * 4];
            } else {
                float u = 63.75f * ((x + 0.5f) / 64.0f);
                int i = (int)std::floor(u);
                float k = u - (float)i;
                want = stripes[i * 4] * (1 - k) + stripes[std::min(i + 1, 63) * 4] * k;
            }
            EXPECT_NEAR((float)(sw.pixel(x, 2) & 255), want, 1.0f) << "x " << x;
        }
    }
}

// FilterQuad draws x0..x1 by y0..y1 (the ends exclusive), its texture stretched over it whatever the
// texture matrix says; with a texture kind and no texture it draws nothing.
TEST_F(Raster, FilterQuadsStretchTheirTextureAndDrawNothingWithoutOne) {
    std::vector<uint8_t> two = {255, 0, 0, 255, 0, 0, 255, 255};  // red, blue
    PixaTextureHandle tex = texture(2, 1, two);
    PixaRenderState s = state();  // blended (a plain copy with a texture is a pass the host is not told of)
    s.point_sampling = 1;
    s.texture_kind = PIXA_TEXTURE_BITMAP;
    s.texgen = 1;
    for (int k = 0; k < 8; k++) s.texture_matrix[k] = 7.5f;  // not used
    PixaRenderState copy = s;
    s.texture = tex;
    t->FilterQuad(&s, 10, 10, 14, 12, &stats);
    EXPECT_EQ(s.texture, tex);
    EXPECT_EQ(sw.pixel(10, 10), 0xFF0000FFu);
    EXPECT_EQ(sw.pixel(11, 11), 0xFF0000FFu);
    EXPECT_EQ(sw.pixel(12, 10), 0xFFFF0000u);
    EXPECT_EQ(sw.pixel(13, 11), 0xFFFF0000u);
    EXPECT_EQ(sw.pixel(14, 10), 0xFFFFFFFFu) << "x1 is outside";
    EXPECT_EQ(sw.pixel(10, 12), 0xFFFFFFFFu) << "y1 is outside";
    // No texture: nothing; no texture kind: the state's colour.
    copy.texture = nullptr;
    t->FilterQuad(&copy, 20, 10, 24, 12, &stats);
    EXPECT_EQ(sw.pixel(21, 11), 0xFFFFFFFFu);
    PixaRenderState plain = state(0, 1, 0, 1);
    plain.blend_kind = PIXA_BLEND_REPLACE;
    t->FilterQuad(&plain, 20, 10, 24, 12, &stats);
    EXPECT_EQ(sw.pixel(21, 11), 0xFF00FF00u);
}

// Mask bits come from coverage alone untextured, from the source's alpha after the colour transform
// with a texture, and the same for FilterQuad with coverage 1.
TEST_F(Raster, MaskBitsAreWrittenFromTheTransformedSourceAlpha) {
    std::vector<uint8_t> texels = {255, 255, 255, 153};  // alpha 0.6
    for (uint8_t &v : texels) v = (uint8_t)std::min<int>(v, 153);
    PixaTextureHandle tex = texture(1, 1, texels);
    const int16_t plus_quarter[4] = {0, 0, 0, 64}, minus[4] = {0, 0, 0, -100};
    struct Case {
        const char *what;
        bool textured, quad;
        float alpha;
        const int16_t *offsets;
        bool writes;
    } cases[] = {
        {"untextured, faint", false, false, 0.1f, nullptr, true},
        {"untextured, offset away", false, false, 1.0f, minus, true},
        {"texel 0.6 x 0.5", true, false, 0.5f, nullptr, false},
        {"texel 0.6 x 0.5 + 0.25", true, false, 0.5f, plus_quarter, true},
        {"texel 0.6 x 1", true, false, 1.0f, nullptr, true},
        {"texel 0.6 x 1 - 0.39", true, false, 1.0f, minus, false},
        {"quad, untextured, faint", false, true, 0.1f, nullptr, true},
        {"quad, texel 0.6 x 0.5", true, true, 0.5f, nullptr, false},
        {"quad, texel 0.6 x 0.5 + 0.25", true, true, 0.5f, plus_quarter, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        t->StartTile(0, 0, W, H, 0, &stats);
        PixaRenderState s = state(1, 1, 1, c.alpha);
        s.mask_write = 1;
        s.color_offsets = c.offsets;
        if (c.textured) {
            s.texture = tex;
            s.texture_kind = PIXA_TEXTURE_BITMAP;
            s.texgen = 1;
        }
        if (c.quad) t->FilterQuad(&s, 0, 0, 8, 8, &stats);
        else fan(s, {0, 0, 8, 0, 8, 8, 0, 8});
        PixaRenderState probe = state(0, 0, 0, 1);
        probe.mask_test = 1;
        fan(probe, {0, 0, 8, 0, 8, 8, 0, 8});
        EXPECT_EQ(sw.pixel(4, 4) == 0xFF000000u, c.writes);
    }
}

}  // namespace
