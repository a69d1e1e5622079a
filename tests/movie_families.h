// Movies holding every tag family the decoder reads (shapes and morph shapes, bitmaps, fonts and texts,
// buttons and sounds, timelines, linkage and file tags), shared by the suites that play or convert them.
#ifndef LUMO_TEST_MOVIE_FAMILIES_H
#define LUMO_TEST_MOVIE_FAMILIES_H

#include <string>
#include <vector>

#include "swf_writer.h"

namespace movie_families {

namespace w = swfw;

// Only the outline and its style numbers come from here; 0 means no style. The caller must fill in
// the tables that the numbers index, or pass the edges to a morph shape that has its own. The side
// of 400 twips is 20 pixels.
inline w::Shape square_outline(uint32_t fill0, uint32_t line) {
    w::Shape s;
    s.rectangle(0, 0, 400, 400, fill0, 0, line);
    return s;
}

// Each stop holds two pairs of ratio and colour, so one gradient serves both plain and morph
// fills; the second pair is the morph's end state.
inline w::Gradient two_stops() {
    w::Gradient g;
    g.stops = {{0, w::Color(255, 0, 0, 255), 0, w::Color(0, 255, 0, 128)},
               {255, w::Color(0, 0, 255, 255), 255, w::Color(9, 9, 9, 9)}};
    return g;
}

inline w::Shape glyph() {
    w::Shape g;
    // The deltas close the outline: (0, 0) to (1024, 0) to (1024, -1024), then a curve with its
    // control at (512, -1024) back to (0, 0). As y grows downwards, the glyph stands above the
    // baseline.
    g.change(w::StyleChange().move_to(0, 0).set_fill1(1)).line(1024, 0).line(0, -1024).curve(-512, 0, -512, 1024);
    return g;
}

// Builds nearly the same shape once for each tag version, adding a feature only from the version
// whose format can hold it. Ids are 11 to 14 for shapes and 21 and 22 for morph shapes. No other
// family here uses them, so lists can be joined without ids clashing.
inline std::vector<w::Tag> shape_tags() {
    std::vector<w::Tag> tags;
    w::Gradient focal = two_stops();
    focal.focal_point = w::fixed8(-0.5);
    for (int v = 1; v <= 4; v++) {
        w::Shape s = square_outline(1, 1);
        // The edges use only fills 1 and 2 of this table; the later entries are there to be read.
        // No tag in this list defines bitmap 0xFFFF, unlike the bitmap fill in bitmap_tags.
        s.fills = {w::Fill::solid(w::Color(1, 2, 3, 200)),
                   w::Fill::linear(w::Matrix::scale(0.01, 0.01, 200, 200), two_stops()),
                   w::Fill::radial(w::Matrix::rotate(1, 0.02), two_stops()),
                   w::Fill::bitmap(0xFFFF, w::Matrix::scale(20, 20), w::fill::ClippedBitmap)};
        // Focal gradients exist only in DefineShape4, and so do the joins, caps and filled strokes
        // set below.
        if (v == 4) s.fills.push_back(w::Fill::focal(w::Matrix(), focal));
        w::Stroke stroke = w::Stroke::solid(40, w::Color(0, 0, 0, 255));
        if (v == 4) {
            stroke.join = w::join::Miter;
            stroke.start_cap = w::cap::Square;
            stroke.fill = w::Fill::linear(w::Matrix(), two_stops());
        }
        s.lines = {stroke, w::Stroke::solid(20, w::Color(4, 5, 6))};
        // A curve's second pair is relative to its control point, so this one moves the pen by
        // (200, 0) in all, and the line then leaves the path open.
        s.change(w::StyleChange().set_fill0(2).set_line(2)).curve(100, 100, 100, -100).line_general(-50, 30);
        // A style change may bring new tables only from DefineShape2 on. They replace the old
        // ones, so fill 1 is now the colour (7, 7, 7), and the three lines close a triangle at
        // (500, 500).
        if (v >= 2) {
            s.change(w::StyleChange().set_new_styles({w::Fill::solid(w::Color(7, 7, 7))}, {}).move_to(500, 500)
                         .set_fill1(1))
                .line(100, 0)
                .line(0, 100)
                .line(-100, -100);
        }
        w::DefineShape d(v, (uint16_t)(10 + v), w::Rect::twips(-100, -100, 1000, 1000), s);
        // The format has room for edge bounds and the stroke flag only in DefineShape4.
        d.edge_bounds = d.bounds;
        d.uses_non_scaling_strokes = true;
        tags.push_back(d.tag());
    }
    for (int v = 1; v <= 2; v++) {
        w::DefineMorphShape m;
        m.version = v;
        m.id = (uint16_t)(20 + v);
        m.start_bounds = w::Rect::twips(0, 0, 400, 400);
        m.end_bounds = w::Rect::twips(0, 0, 800, 800);
        m.start_edge_bounds = m.start_bounds;
        m.end_edge_bounds = m.end_bounds;
        w::Fill lin = w::Fill::linear(w::Matrix::scale(0.01, 0.01), two_stops());
        // The gradient's scale doubles from start to end, as the square does from 400 to 800.
        lin.end_matrix = w::Matrix::scale(0.02, 0.02);
        m.fills = {w::Fill::morph_solid(w::Color(1, 1, 1, 1), w::Color(2, 2, 2, 2)), lin};
        w::Stroke stroke = w::Stroke::morph(20, 80, w::Color(0, 0, 0, 255), w::Color(255, 255, 255, 255));
        if (v == 2) stroke.join = w::join::Miter;
        m.lines = {stroke};
        m.start_edges = square_outline(1, 1);
        m.start_edges.change(w::StyleChange().set_fill0(2)).curve(10, 10, 10, -10);
        // Both sides of a morph need the same number of edges: four for the square and a fifth
        // after it. The fifth is a curve at the start and a line at the end, and both move the pen
        // by (20, 0). The end edges name no styles because those come from the start edges.
        m.end_edges.move_to(0, 0).line(800, 0).line(0, 800).line(-800, 0).line(0, -800).line(20, 0);
        tags.push_back(m.tag());
    }
    return tags;
}

inline std::vector<w::Tag> bitmap_tags() {
    // Four bytes are too few for a JPEG frame header, so the three tags that use them carry no
    // picture that could be decoded.
    const w::Bytes no_frame = {0xFF, 0xD8, 0xFF, 0xD9};
    std::vector<w::Tag> tags;
    // DefineBits takes its tables from this tag, so it goes first; here the tables are empty.
    tags.push_back(w::jpeg_tables({}));
    tags.push_back(w::define_bits(30, no_frame));
    tags.push_back(w::define_bits_jpeg2(31, no_frame));
    tags.push_back(w::define_bits_jpeg3(32, no_frame, {1, 2, 3, 4}));
    // One index for each of the 5 x 3 pixels, all choosing the second colour. The format pads rows
    // to four bytes, so a width of 5 gives stored rows of 8 bytes.
    std::vector<uint8_t> idx(15, 1);
    tags.push_back(
        w::DefineBitsLossless::colormapped(1, 33, 5, 3, {w::Color(1, 2, 3), w::Color(4, 5, 6)}, idx).tag());
    // Version 2 has alpha in its colour table. The indices are all 0 and the only colour has alpha
    // 0, so the whole bitmap is transparent.
    tags.push_back(
        w::DefineBitsLossless::colormapped(2, 34, 5, 3, {w::Color(1, 2, 3, 0)}, std::vector<uint8_t>(15)).tag());
    // Ten pixels of two bytes: a row of 5 takes 10 bytes and is padded to 12.
    tags.push_back(w::DefineBitsLossless::rgb15(1, 35, 5, 2, std::vector<uint16_t>(10, 0x7FFF)).tag());
    tags.push_back(w::DefineBitsLossless::argb(1, 36, 2, 2, {1, 2, 3, 4}).tag());
    // The top byte is alpha: the pixels are half-transparent with colour above alpha, clear,
    // opaque black, and colour equal to alpha.
    tags.push_back(w::DefineBitsLossless::argb(2, 37, 2, 2, {0x80FFFFFF, 0, 0xFF000000, 0x7F7F7F7F}).tag());
    // A bitmap fill naming a real bitmap.
    w::Shape s = square_outline(1, 0);
    // Bitmap 36 is defined above. At a scale of 20 a bitmap pixel covers 20 twips, so the 2 x 2
    // bitmap repeats ten times across the square.
    s.fills = {w::Fill::bitmap(36, w::Matrix::scale(20, 20), w::fill::RepeatingBitmapHard)};
    tags.push_back(w::DefineShape(3, 38, w::Rect::twips(0, 0, 400, 400), s).tag());
    return tags;
}

inline std::vector<w::Tag> font_and_text_tags() {
    std::vector<w::Tag> tags;
    tags.push_back(w::DefineFont(40, {glyph(), glyph()}).tag());
    // DefineFont holds outlines only; this tag adds the name and one character code per glyph, in
    // glyph order. The same object is changed and used again for font 41, which therefore has the
    // name "Info" too.
    w::DefineFontInfo info;
    info.font_id = 40;
    info.name = "Info";
    info.codes = {'a', 'b'};
    tags.push_back(info.tag());
    tags.push_back(w::DefineFont(41, {glyph()}).tag());
    info.version = 2;
    info.font_id = 41;
    info.codes = {'c'};
    info.wide_codes = true;
    info.language = 1;
    tags.push_back(info.tag());
    for (int v = 2; v <= 3; v++) {
        w::DefineFont2 f;
        f.version = v;
        f.id = (uint16_t)(40 + v);
        f.name = "Font" + std::to_string(v);
        f.italic = true;
        // The third glyph has no edges, as suits the space it is mapped to. Codes, advances and
        // bounds each need one entry per glyph.
        f.glyphs = {glyph(), glyph(), w::Shape()};
        f.codes = {'A', 'B', ' '};
        if (v == 3) {
            f.write_order = std::vector<size_t>{2, 0, 1};
            w::FontLayout layout;
            layout.ascent = 900;
            layout.descent = 200;
            layout.leading = 10;
            layout.advances = {1024, 900, 512};
            layout.bounds = {w::Rect::twips(0, -1024, 1024, 0), w::Rect(), w::Rect()};
            layout.kerning = {{'A', 'B', -20}};
            f.layout = layout;
        } else {
            // DefineFont3 requires wide codes, so only version 2 can show the one-byte form.
            f.wide_codes = false;
        }
        tags.push_back(f.tag());
    }
    w::DefineFontAlignZones zones;
    zones.font_id = 43;
    // One zone record for each of font 43's three glyphs.
    zones.zones.resize(3);
    tags.push_back(zones.tag());
    tags.push_back(w::define_font_name(43, "Font3", "(c)"));
    w::DefineFont2 empty;
    empty.id = 44;
    empty.name = "Empty";
    tags.push_back(empty.tag());

    for (int v = 1; v <= 2; v++) {
        w::DefineText t;
        t.version = v;
        // Ids 45 and 46, just after the font without glyphs, 44.
        t.id = (uint16_t)(44 + v);
        t.bounds = w::Rect::twips(0, 0, 2000, 400);
        t.matrix = w::Matrix::translate(0, 300);
        w::TextRun first;
        first.font_id = 42;
        first.height = 240;
        first.color = w::Color(10, 20, 30, 40);
        first.x = 0;
        first.y = 300;
        // Pairs of glyph index and advance. The negative one moves the pen back, so the run ends
        // at 200 + 180 - 20 = 360.
        first.glyphs = {{0, 200}, {1, 180}, {2, -20}};
        // With no font, height, colour or position of its own, this run keeps those of the first
        // and goes on from x = 360.
        w::TextRun second;
        second.glyphs = {{1, 100}};
        t.records = {first, second};
        tags.push_back(t.tag());
    }
    w::DefineEditText e;
    e.id = 47;
    e.bounds = w::Rect::twips(0, 0, 2000, 400);
    e.font_id = 43;
    e.color = w::Color(0, 0, 0, 255);
    e.max_length = 20;
    e.layout = w::EditTextLayout{3, 20, 20, 0, 40};
    e.multiline = e.word_wrap = e.html = e.border = true;
    e.variable_name = "v";
    e.initial_text = "Hello";
    tags.push_back(e.tag());
    w::DefineEditText cls;
    cls.id = 48;
    cls.font_class = "SomeFont";
    tags.push_back(cls.tag());
    return tags;
}

inline std::vector<w::Tag> button_and_sound_tags() {
    std::vector<w::Tag> tags;
    w::Shape s = square_outline(1, 0);
    s.fills = {w::Fill::solid(w::Color(9, 9, 9))};
    tags.push_back(w::DefineShape(1, 50, w::Rect::twips(0, 0, 400, 400), s).tag());
    w::ButtonEntry up;
    up.id = 50;
    // Together the two records cover all four button states.
    up.states = w::button_state::Up | w::button_state::HitTest;
    w::ButtonEntry over = up;
    over.states = w::button_state::Over | w::button_state::Down;
    over.depth = 2;
    over.matrix = w::Matrix::translate(10, 10);
    over.cxform = w::ColorTransform::multiply(1, 0.5, 0.5, 1);
    tags.push_back(w::DefineButton(51, {up, over}, {{0x07, {}}}).tag());
    w::DefineButton2 b2;
    b2.id = 52;
    b2.track_as_menu = true;
    // Filters and blend modes fit only in DefineButton2 records, so the plain button above gets
    // the record without them.
    w::ButtonEntry fancy = over;
    fancy.filters = std::vector<w::Filter>{w::Filter::blur(2, 2, 1)};
    fancy.blend_mode = w::blend::Add;
    b2.records = {up, fancy};
    b2.conditions = {{0x08, 0, false, {{0x07, {}}}}, {0x00, 13, true, {{0x96, {0, 'x', 0}}}}};
    tags.push_back(b2.tag());
    tags.push_back(w::define_button_cxform(51, w::ColorTransform::offset(10, 20, 30)));
    // The data matches the header: 4 samples x 2 channels x 2 bytes = 16 bytes.
    w::DefineSound pcm{53, 3, 2, true, true, 4, w::Bytes(16, 1)};
    tags.push_back(pcm.tag());
    // The header promises 100 samples of 16-bit mono, or 200 bytes, but the 10 bytes given hold
    // only five.
    w::DefineSound short_pcm{54, 0, 0, true, false, 100, w::Bytes(10, 2)};
    tags.push_back(short_pcm.tag());
    w::DefineButtonSound bs;
    bs.button_id = 52;
    // One sound for each of four button transitions, 0 meaning none. infos runs parallel to it, so
    // the loops belong to the second use of sound 53.
    bs.sounds = {{53, 0, 53, 0}};
    bs.infos[2].loops = 2;
    tags.push_back(bs.tag());
    return tags;
}

inline std::vector<w::Tag> timeline_tags() {
    std::vector<w::Tag> tags;
    w::Shape s = square_outline(1, 0);
    s.fills = {w::Fill::solid(w::Color(9, 9, 9))};
    tags.push_back(w::DefineShape(1, 60, w::Rect::twips(0, 0, 400, 400), s).tag());
    w::DefineSound snd{61, 3, 1, false, false, 8, w::Bytes(8, 128)};
    tags.push_back(snd.tag());

    w::DefineSprite sprite(62);
    w::PlaceObject2 inner;
    inner.id = 60;
    inner.matrix = w::Matrix::translate(1, 1);
    sprite.add(inner).add(w::show_frame());
    // Starting afresh drops the id: a move without one changes the object already at that depth.
    // The sprite's three frames thus show the shape placed, then scaled, then gone.
    inner = w::PlaceObject2();
    inner.move = true;
    inner.matrix = w::Matrix::scale(2, 2);
    sprite.add(inner).add(w::frame_label("inner")).add(w::show_frame()).add(w::remove_object2(1)).add(w::show_frame());
    tags.push_back(sprite.tag());

    tags.push_back(w::frame_label("first", true));
    // The colour transform is optional at the end of PlaceObject; this tag has one and the next
    // does not.
    tags.push_back(w::PlaceObject(60, 1, w::Matrix::translate(100, 100), w::ColorTransform::multiply(1, 1, 0.5)).tag());
    tags.push_back(w::PlaceObject(60, 2, w::Matrix::translate(100, 100)).tag());
    w::PlaceObject2 p2;
    p2.depth = 3;
    p2.id = 62;
    p2.matrix = w::Matrix::rotate(0.3);
    p2.cxform = w::ColorTransform::both(1, 1, 1, 0.5, 0, 0, 0, 10);
    p2.ratio = 0;
    p2.name = "clip";
    // The clip at depth 3 masks depths 4 and 5, so it covers the object placed at depth 4 below.
    p2.clip_depth = 5;
    w::ClipActions actions;
    // The union of the event flags in the records: 0x20000 | 0x1.
    actions.all_events = 0x20001;
    actions.records = {{0x20000, 13, {{0x07, {}}}}, {0x1, 0, {}}};
    p2.clip_actions = actions;
    tags.push_back(p2.tag());
    w::PlaceObject3 p3;
    p3.depth = 4;
    p3.id = 60;
    p3.class_name = "Cls";
    p3.matrix = w::Matrix::translate(5, 5);
    p3.cxform = w::ColorTransform::offset(1, 2, 3, 4);
    p3.name = "three";
    // One filter of each of the format's eight kinds. The convolution's weights add up to its
    // divisor, 1, and the colour matrix is the identity.
    p3.filters = std::vector<w::Filter>{
        w::Filter::drop_shadow(w::Color(0, 0, 0, 128), 4, 4, 0.78, 4, 1, 2, true, false),
        w::Filter::blur(5, 5, 3),
        w::Filter::glow(w::Color(255, 0, 0, 255), 6, 6, 2, 1, false, true),
        w::Filter::bevel(w::Color(0, 0, 0, 255), w::Color(255, 255, 255, 255), 4, 4, 0.78, 4, 1, 1, false, false,
                         true),
        w::Filter::gradient_glow({w::Color(0, 0, 0, 0), w::Color(255, 255, 255, 255)}, {0, 255}, 4, 4, 0.78, 4, 1),
        w::Filter::convolution(3, 3, {0, -1, 0, -1, 5, -1, 0, -1, 0}, 1, 0),
        w::Filter::color_matrix({1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}),
        w::Filter::gradient_bevel({w::Color(0, 0, 0, 255), w::Color(255, 255, 255, 255)}, {0, 255}, 4, 4, 0.78, 4,
                                  1),
    };
    p3.blend_mode = w::blend::Hardlight;
    p3.bitmap_cache = 1;
    p3.visible = 1;
    p3.background = w::Color(1, 2, 3, 4);
    p3.clip_actions = actions;
    tags.push_back(p3.tag());
    tags.push_back(w::set_tab_index(4, 1));
    w::SoundInfo info;
    info.sync_no_multiple = true;
    info.in_point = 10;
    info.out_point = 1000;
    info.loops = 3;
    // Over 44100 positions, one second at 44.1 kHz, full level passes from one channel to the
    // other.
    info.envelope = std::vector<w::EnvelopePoint>{{0, 0, 32768}, {44100, 32768, 0}};
    tags.push_back(w::start_sound(61, info));
    tags.push_back(w::start_sound2("SoundClass", w::SoundInfo()));
    tags.push_back(w::do_action({{0x07, {}}, {0x96, {0, 'a', 0}}}));
    tags.push_back(w::do_init_action(62, {}));
    tags.push_back(w::sound_stream_head(1, 3, true, true, 3, 3, true, true, 1470));
    tags.push_back(w::sound_stream_head(2, 3, true, true, 2, 3, true, true, 1152, 0));
    tags.push_back(w::sound_stream_block({1, 2, 3}));
    tags.push_back(w::define_video_stream(63, 1, 16, 16, 0, false, 2));
    tags.push_back(w::video_frame(63, 0, {0, 0}));
    tags.push_back(w::show_frame());
    // The second frame moves the clip at depth 3 and empties depths 1 and 2; depth 4 stays.
    // RemoveObject names both id and depth, RemoveObject2 only the depth.
    w::PlaceObject2 mv;
    mv.depth = 3;
    mv.move = true;
    mv.matrix = w::Matrix::translate(200, 0);
    tags.push_back(mv.tag());
    tags.push_back(w::remove_object(60, 1));
    tags.push_back(w::remove_object2(2));
    tags.push_back(w::show_frame());
    return tags;
}

inline std::vector<w::Tag> linkage_tags() {
    std::vector<w::Tag> tags;
    w::Shape s = square_outline(1, 0);
    s.fills = {w::Fill::solid(w::Color(9, 9, 9))};
    tags.push_back(w::metadata("<rdf:RDF/>"));
    tags.push_back(w::script_limits(1000, 60));
    tags.push_back(w::enable_debugger("$1$x"));
    tags.push_back(w::enable_debugger2("$1$y"));
    tags.push_back(w::debug_id({{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}));
    tags.push_back(w::protect());
    tags.push_back(w::protect(std::string("$1$z")));
    tags.push_back(w::product_info(3, 6, 10, 1, 0x1234, 0x5678));
    tags.push_back(w::set_background_color(w::Color(1, 2, 3)));
    tags.push_back(w::DefineShape(1, 70, w::Rect::twips(0, 0, 400, 400), s).tag());
    w::DefineSprite clip(71);
    clip.add(w::show_frame());
    tags.push_back(clip.tag());
    // The grid lies 20 twips inside a square of 400.
    tags.push_back(w::define_scaling_grid(71, w::Rect::twips(20, 20, 380, 380)));
    tags.push_back(w::define_binary_data(72, {1, 2, 3, 4, 5}));
    tags.push_back(w::define_binary_data(73, {}));
    tags.push_back(w::export_assets({{70, "Square"}, {71, "Clip"}}));
    // Id 0 links a class to the main timeline; the other ids must be defined earlier in the list.
    tags.push_back(w::symbol_class({{71, "ClipClass"}, {0, "Main"}}));
    tags.push_back(w::symbol_class({{72, "Data"}}));
    // Frame 200 needs two bytes in the variable-length encoding, which holds up to 127 in one.
    tags.push_back(w::define_scene_and_frame_label_data({{0, "Scene 1"}}, {{0, "a"}, {200, "b"}}));
    tags.push_back(w::do_abc(w::placeholder_abc()));
    tags.push_back(w::do_abc2(1, "frame1", w::placeholder_abc()));
    tags.push_back(w::show_frame());
    return tags;
}

// The builder is kept as a function pointer, so tags are made only when a suite calls it.
struct Family {
    const char *name;
    std::vector<w::Tag> (*tags)();
};

inline const Family kFamilies[] = {
    {"shapes and morph shapes", shape_tags},
    {"bitmaps", bitmap_tags},
    {"fonts and texts", font_and_text_tags},
    {"buttons and sounds", button_and_sound_tags},
    {"timeline", timeline_tags},
    {"linkage and file tags", linkage_tags},
};

// File attributes go in first, as the format requires, and the tags follow in the given order. No
// ShowFrame is added here; only the timeline and linkage lists bring their own.
inline w::Movie movie_with(const std::vector<w::Tag> &tags) {
    w::Movie m;
    w::FileAttributesFlags attributes;
    attributes.as3 = false;  // blocks are kept without starting a virtual machine
    m.add(w::file_attributes(attributes));
    for (const w::Tag &t : tags) m.add(t);
    return m;
}

}  // namespace movie_families

#endif
