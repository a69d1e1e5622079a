// SWF writer for tests and host tools: bit fields and primitive records, shape, style, filter, text,
// font, button and sound records, every tag the decoder reads (as the SWF format lays them out), tag
// headers in short and long form (wrong lengths and raw codes too), whole movies plain or zlib-compressed,
// and cuts at any byte. Depends only on the standard library and zlib; errors in what is asked of it
// (a value that no field width can hold, a short header for a long tag) throw std::invalid_argument.
//
// Units are the file's own: coordinates and widths in twips (1/20 pixel, see twips()), scales and
// filter values in 16.16 or 8.8 fixed point where the format has them (fixed16(), fixed8() convert).
// Bit widths of RECT, MATRIX, CXFORM, edges and style indices are the minimal ones unless forced.
//
// Example: a 320x240 movie at 24 fps with a red square placed on one frame.
//
//     using namespace swfw;
//     Movie movie;                                    // "FWS", version 10, 320x240, 24 fps
//     movie.add(set_background_color({255, 255, 255}));
//     Shape square;
//     square.fills = {Fill::solid({255, 0, 0})};
//     square.change(StyleChange().move_to(0, 0).set_fill0(1))
//           .line(2000, 0).line(0, 2000).line(-2000, 0).line(0, -2000);
//     movie.add(DefineShape{1, 1, Rect::twips(0, 0, 2000, 2000), square});
//     PlaceObject2 place;
//     place.depth = 1;
//     place.id = 1;
//     place.matrix = Matrix::translate(twips(40), twips(40));
//     Bytes file = movie.add(place).add(show_frame()).bytes();  // End and the frame count are added
//     Bytes packed = movie.compressed().bytes();                 // "CWS": the body compressed with zlib
//     Bytes cut_file = cut(file, 20);                   // the first 20 bytes
#ifndef LUMO_TEST_SWF_WRITER_H
#define LUMO_TEST_SWF_WRITER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>  // std::declval, std::move, std::pair
#include <vector>

namespace swfw {

using Bytes = std::vector<uint8_t>;

// ---- Units and widths -------------------------------------------------------------------------------

// Pixels to twips, rounded to the nearest twip.
int32_t twips(double pixels);
// 16.16 and 8.8 fixed point, rounded to the nearest unit.
int32_t fixed16(double value);
int16_t fixed8(double value);
// IEEE half precision bits (DefineFontAlignZones), rounded to nearest.
uint16_t float16(double value);

// Minimal widths: unsigned bits for v (0 for 0); signed bits for v (0 for 0; 1 for -1).
int ub_bits(uint32_t v);
int sb_bits(int32_t v);
int sb_bits(std::initializer_list<int32_t> values);

// ---- Bit writer ---------------------------------------------------------------------------------------

// Writes bit fields most significant bit first and little-endian byte fields; every byte field (u8 to f64,
// strings, bytes) aligns first, as the format's byte-aligned types do.
class BitWriter {
public:
    BitWriter &ub(uint32_t value, int n);  // n = 0..32, the low n bits of value
    BitWriter &sb(int32_t value, int n);   // n = 0..32, the low n bits of the two's complement
    BitWriter &fb(int32_t fixed, int n);   // 16.16 value as an n-bit signed field
    BitWriter &flag(bool b) { return ub(b ? 1 : 0, 1); }
    BitWriter &align();  // pads the partly written byte with zero bits

    BitWriter &u8(uint8_t v);
    BitWriter &u16(uint16_t v);
    BitWriter &u32(uint32_t v);
    BitWriter &u64(uint64_t v);
    BitWriter &i16(int16_t v) { return u16((uint16_t)v); }
    BitWriter &i32(int32_t v) { return u32((uint32_t)v); }
    BitWriter &f32(float v);
    BitWriter &f64(double v);
    BitWriter &f16(double v) { return u16(float16(v)); }
    BitWriter &fixed8(double v);   // 8.8 signed, 2 bytes
    BitWriter &fixed16(double v);  // 16.16 signed, 4 bytes
    BitWriter &encoded_u32(uint32_t v);  // 1 to 5 bytes, 7 bits each, low bits first
    BitWriter &string(const std::string &s);   // the bytes and a 0 terminator
    BitWriter &pstring(const std::string &s);  // a length byte and the bytes (no terminator)
    BitWriter &bytes(const Bytes &b);
    BitWriter &bytes(const void *data, size_t n);

    // Overwrites an already written little-endian field at a byte offset.
    void patch_u16(size_t offset, uint16_t v);
    void patch_u32(size_t offset, uint32_t v);

    size_t size() const { return data_.size(); }  // bytes, counting a partly written one
    uint64_t bit_position() const { return (uint64_t)data_.size() * 8 - (used_ ? 8 - used_ : 0); }
    const Bytes &data() const { return data_; }
    Bytes take() { return std::move(data_); }

private:
    Bytes data_;
    int used_ = 0;  // bits used in the last byte, 0 when it is full or there is none
};

// ---- Primitive records ---------------------------------------------------------------------------------

struct Color {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    Color() = default;
    Color(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_ = 255) : r(r_), g(g_), b(b_), a(a_) {}
    void write_rgb(BitWriter &w) const;
    void write_rgba(BitWriter &w) const;
};

// RECT in twips, fields in the file's order; nbits forces the width (-1: minimal).
struct Rect {
    int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int nbits = -1;
    static Rect twips(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    static Rect pixels(double x0, double y0, double x1, double y1);
    int bits() const;  // the width written
    void write(BitWriter &w) const;  // aligns first
};

// MATRIX: scale and rotate parts are present only when their flags are set. Values in 16.16, translation
// in twips; x' = scale_x * x + rotate_skew1 * y + tx, y' = rotate_skew0 * x + scale_y * y + ty.
struct Matrix {
    bool has_scale = false;
    int32_t scale_x = 1 << 16, scale_y = 1 << 16;
    bool has_rotate = false;
    int32_t rotate_skew0 = 0, rotate_skew1 = 0;
    int32_t tx = 0, ty = 0;
    int scale_bits = -1, rotate_bits = -1, translate_bits = -1;  // forced widths (-1: minimal)

    static Matrix identity() { return Matrix(); }
    static Matrix translate(int32_t tx, int32_t ty);
    static Matrix scale(double sx, double sy, int32_t tx = 0, int32_t ty = 0);
    // a = scale x, b = rotate skew 0, c = rotate skew 1, d = scale y; parts equal to the identity's are
    // left out. Gradient and bitmap fills use this form (a gradient square is 32768 twips wide).
    static Matrix affine(double a, double b, double c, double d, int32_t tx, int32_t ty);
    static Matrix rotate(double radians, double scale = 1.0, int32_t tx = 0, int32_t ty = 0);

    uint64_t bit_size() const;  // bits written, without the alignment padding
    void write(BitWriter &w) const;  // aligns first
};

// CXFORM / CXFORMWITHALPHA: multipliers in 8.8 (256 = 1.0), offsets in colour units, order r, g, b, a.
struct ColorTransform {
    bool has_mult = false, has_add = false;
    std::array<int16_t, 4> mult{{256, 256, 256, 256}};
    std::array<int16_t, 4> add{{0, 0, 0, 0}};
    int nbits = -1;  // forced width (-1: minimal)

    static ColorTransform multiply(double r, double g, double b, double a = 1.0);
    static ColorTransform offset(int16_t r, int16_t g, int16_t b, int16_t a = 0);
    static ColorTransform both(double mr, double mg, double mb, double ma, int16_t ar, int16_t ag, int16_t ab,
                       int16_t aa);
    int bits(bool with_alpha) const;
    void write(BitWriter &w, bool with_alpha) const;  // aligns first
};

// ---- Shape styles ----------------------------------------------------------------------------------------

// One gradient stop; end_ratio and end_color are written for morph shapes only.
struct GradientEntry {
    uint8_t ratio = 0;
    Color color;
    uint8_t end_ratio = 0;
    Color end_color;
};

// GRADIENT / FOCALGRADIENT / MORPHGRADIENT. Morph gradients are written with the same first byte (spread
// and interpolation 0 make it the plain count byte of the format).
struct Gradient {
    uint8_t spread = 0;         // 0 pad, 1 reflect, 2 repeat (3 reserved)
    uint8_t interpolation = 0;  // 0 normal RGB, 1 linear RGB
    std::vector<GradientEntry> stops;  // 0 to 15
    int16_t focal_point = 0, end_focal_point = 0;  // 8.8, focal gradients (0x13) only
    std::optional<uint8_t> raw_count;  // written in place of stops.size() (the stops are still written)
};

namespace fill {
enum : uint8_t {
    Solid = 0x00,
    LinearGradient = 0x10,
    RadialGradient = 0x12,
    FocalGradient = 0x13,
    RepeatingBitmap = 0x40,
    ClippedBitmap = 0x41,
    RepeatingBitmapHard = 0x42,
    ClippedBitmapHard = 0x43,
};
}

// FILLSTYLE and MORPHFILLSTYLE: the end_ fields are written for morph shapes only. Solid colours are RGB
// in shape versions 1 and 2, RGBA from 3 on (and in morph shapes).
struct Fill {
    uint8_t type = fill::Solid;
    Color color, end_color;
    Matrix matrix, end_matrix;
    Gradient gradient;
    uint16_t bitmap_id = 0xFFFF;

    static Fill solid(Color c) { return morph_solid(c, c); }
    static Fill morph_solid(Color start, Color end);
    static Fill linear(const Matrix &m, const Gradient &g);
    static Fill radial(const Matrix &m, const Gradient &g);
    static Fill focal(const Matrix &m, const Gradient &g);  // g.focal_point holds the focus
    static Fill bitmap(uint16_t id, const Matrix &m, uint8_t type = fill::ClippedBitmap);

    // style_version: 1-4 for DefineShape1-4, 3 for DefineMorphShape, 4 for DefineMorphShape2.
    void write(BitWriter &w, int style_version, bool morph) const;
};

namespace cap {
enum : uint8_t { Round = 0, None = 1, Square = 2 };
}
namespace join {
enum : uint8_t { Round = 0, Bevel = 1, Miter = 2 };
}

// LINESTYLE (versions 1-3: width and colour), LINESTYLE2 (version 4: all fields), and their morph forms.
struct Stroke {
    uint16_t width = 20, end_width = 20;  // twips
    Color color, end_color;
    uint8_t start_cap = cap::Round, join = join::Round, end_cap = cap::Round;
    bool no_hscale = false, no_vscale = false, pixel_hinting = false, no_close = false;
    uint16_t miter_limit = 3 << 8;  // 8.8, written when join is Miter
    std::optional<Fill> fill;  // LINESTYLE2 with HasFillFlag

    static Stroke solid(uint16_t width, Color c);
    static Stroke morph(uint16_t width, uint16_t end_width, Color start, Color end);
    void write(BitWriter &w, int style_version, bool morph) const;
};

// Style arrays: a count byte, and 0xFF with a u16 count from 255 entries on (or when forced).
void write_fill_styles(BitWriter &w, const std::vector<Fill> &fills, int style_version, bool morph,
                       bool force_extended_count = false);
void write_line_styles(BitWriter &w, const std::vector<Stroke> &lines, int style_version, bool morph,
                       bool force_extended_count = false);

// ---- Shape records ---------------------------------------------------------------------------------------

// A style change record; the setters chain. move_to is the absolute position in twips.
struct StyleChange {
    std::optional<std::pair<int32_t, int32_t>> move;
    int move_bits = -1;
    std::optional<uint32_t> fill0, fill1, line;
    bool new_styles = false;
    std::vector<Fill> fills;
    std::vector<Stroke> lines;
    int fill_bits = -1, line_bits = -1;  // NumFillBits/NumLineBits after the new styles

    StyleChange &move_to(int32_t x, int32_t y) {
        move = std::make_pair(x, y);
        return *this;
    }
    StyleChange &set_fill0(uint32_t i) {
        fill0 = i;
        return *this;
    }
    StyleChange &set_fill1(uint32_t i) {
        fill1 = i;
        return *this;
    }
    StyleChange &set_line(uint32_t i) {
        line = i;
        return *this;
    }
    StyleChange &set_new_styles(std::vector<Fill> f, std::vector<Stroke> l) {
        new_styles = true;
        fills = std::move(f);
        lines = std::move(l);
        return *this;
    }
};

struct ShapeRecord {
    enum Kind { Change, Straight, Curved, End } kind = End;
    enum Form { General, Horizontal, Vertical } form = General;  // straight edges
    StyleChange change;
    int32_t dx = 0, dy = 0;           // straight: the delta; curved: the control delta
    int32_t anchor_dx = 0, anchor_dy = 0;  // curved: the anchor delta
    int num_bits = -1;  // the edge's NumBits field (width - 2), forced; -1: minimal
};

// SHAPE and SHAPEWITHSTYLE. The initial style arrays are written only in the with-styles form; the
// index widths are the minimal ones for the style counts and the indices used (unless forced). An end
// record is appended when the records do not end with one (unless auto_end is off).
struct Shape {
    std::vector<Fill> fills;
    std::vector<Stroke> lines;
    std::vector<ShapeRecord> records;
    int fill_bits = -1, line_bits = -1;
    bool auto_end = true;

    Shape &change(const StyleChange &c);
    Shape &move_to(int32_t x, int32_t y) { return change(StyleChange().move_to(x, y)); }
    Shape &line(int32_t dx, int32_t dy, int num_bits = -1);  // horizontal or vertical form when it can
    Shape &line_general(int32_t dx, int32_t dy, int num_bits = -1);
    Shape &hline(int32_t dx, int num_bits = -1);
    Shape &vline(int32_t dy, int num_bits = -1);
    Shape &curve(int32_t control_dx, int32_t control_dy, int32_t anchor_dx, int32_t anchor_dy,
                 int num_bits = -1);
    Shape &end();
    // A closed rectangle path from (x0, y0), clockwise, with the given fill0/fill1/line (0 leaves unset).
    Shape &rectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t fill0, uint32_t fill1 = 0,
                     uint32_t line = 0);

    void write_with_styles(BitWriter &w, int style_version, bool morph = false) const;
    // The SHAPE form: NumFillBits, NumLineBits and the records; the widths count fill_count and
    // line_count styles (the style arrays written elsewhere, as morph shapes and glyphs need).
    void write_records(BitWriter &w, int style_version, bool morph, size_t fill_count = 0,
                       size_t line_count = 0) const;
};

// ---- Filters, blend modes, actions -----------------------------------------------------------------------

namespace filter {
enum : uint8_t {
    DropShadow = 0,
    Blur = 1,
    Glow = 2,
    Bevel = 3,
    GradientGlow = 4,
    Convolution = 5,
    ColorMatrix = 6,
    GradientBevel = 7,
};
}

// One FILTER record. Values in pixels or plain numbers, written as the format's FIXED (16.16) or FIXED8
// (strength); convolution and colour-matrix values as FLOAT. A bevel writes its highlight colour first, as
// authored movies hold it. Raw bytes, when given (record(), unknown()), are written after the id instead.
struct Filter {
    uint8_t id = filter::Blur;
    Color color{0, 0, 0, 255};          // drop shadow and glow colour; bevel shadow colour (written second)
    Color highlight{255, 255, 255, 255};  // bevel highlight colour (written first)
    double blur_x = 4, blur_y = 4, angle = 0.7853981633974483, distance = 4, strength = 1;
    bool inner = false, knockout = false, composite_source = true, on_top = false;
    uint8_t passes = 1;
    std::vector<Color> colors;     // gradient glow and gradient bevel
    std::vector<uint8_t> ratios;   // same count as colors
    uint8_t matrix_x = 0, matrix_y = 0;  // convolution
    float divisor = 1, bias = 0;
    std::vector<float> matrix;  // convolution: matrix_x * matrix_y values; colour matrix: 20 values
    Color default_color{0, 0, 0, 0};
    bool clamp = true, preserve_alpha = true;
    Bytes raw;

    static Filter drop_shadow(Color c, double blur_x, double blur_y, double angle, double distance,
                              double strength, uint8_t passes = 1, bool inner = false, bool knockout = false);
    static Filter blur(double blur_x, double blur_y, uint8_t passes = 1);
    static Filter glow(Color c, double blur_x, double blur_y, double strength, uint8_t passes = 1,
                       bool inner = false, bool knockout = false);
    static Filter bevel(Color shadow, Color highlight, double blur_x, double blur_y, double angle,
                        double distance, double strength, uint8_t passes = 1, bool inner = false,
                        bool knockout = false, bool on_top = false);
    static Filter gradient_glow(std::vector<Color> colors, std::vector<uint8_t> ratios, double blur_x,
                                double blur_y, double angle, double distance, double strength,
                                uint8_t passes = 1);
    static Filter gradient_bevel(std::vector<Color> colors, std::vector<uint8_t> ratios, double blur_x,
                                 double blur_y, double angle, double distance, double strength,
                                 uint8_t passes = 1);
    static Filter convolution(uint8_t mx, uint8_t my, std::vector<float> values, float divisor, float bias,
                              Color default_color = Color(0, 0, 0, 0), bool clamp = true,
                              bool preserve_alpha = true);
    static Filter color_matrix(std::vector<float> values20);
    static Filter unknown(uint8_t id, Bytes raw);       // an id above 7 and what follows it
    static Filter record(uint8_t id, Bytes raw);        // any id with the record's bytes as given

    void write(BitWriter &w) const;
};
// FILTERLIST: a count byte and the filters (count overrides the byte written).
void write_filters(BitWriter &w, const std::vector<Filter> &filters, std::optional<uint8_t> count = {});

// The file's BlendMode values.
namespace blend {
enum : uint8_t {
    Normal = 1,
    Layer = 2,
    Multiply = 3,
    Screen = 4,
    Lighten = 5,
    Darken = 6,
    Difference = 7,
    Add = 8,
    Subtract = 9,
    Invert = 10,
    Alpha = 11,
    Erase = 12,
    Overlay = 13,
    Hardlight = 14,
};
}

// An ACTIONRECORD: codes from 0x80 on carry a u16 length and the payload.
struct Action {
    uint8_t code = 0;
    Bytes payload;
};
// The records and the terminating 0 action.
void write_actions(BitWriter &w, const std::vector<Action> &actions);

// ---- Sounds -------------------------------------------------------------------------------------------------

struct EnvelopePoint {
    uint32_t pos44 = 0;
    uint16_t left = 32768, right = 32768;
};

// SOUNDINFO; absent optionals clear their Has flags.
struct SoundInfo {
    bool sync_stop = false, sync_no_multiple = false;
    std::optional<uint32_t> in_point, out_point;
    std::optional<uint16_t> loops;
    std::optional<std::vector<EnvelopePoint>> envelope;
    void write(BitWriter &w) const;
};

// ---- Tags ---------------------------------------------------------------------------------------------------

namespace tagcode {
enum : uint16_t {
    End = 0,
    ShowFrame = 1,
    DefineShape = 2,
    PlaceObject = 4,
    RemoveObject = 5,
    DefineBits = 6,
    DefineButton = 7,
    JPEGTables = 8,
    SetBackgroundColor = 9,
    DefineFont = 10,
    DefineText = 11,
    DoAction = 12,
    DefineFontInfo = 13,
    DefineSound = 14,
    StartSound = 15,
    DefineButtonSound = 17,
    SoundStreamHead = 18,
    SoundStreamBlock = 19,
    DefineBitsLossless = 20,
    DefineBitsJPEG2 = 21,
    DefineShape2 = 22,
    DefineButtonCxform = 23,
    Protect = 24,
    PlaceObject2 = 26,
    RemoveObject2 = 28,
    DefineShape3 = 32,
    DefineText2 = 33,
    DefineButton2 = 34,
    DefineBitsJPEG3 = 35,
    DefineBitsLossless2 = 36,
    DefineEditText = 37,
    DefineSprite = 39,
    ProductInfo = 41,
    FrameLabel = 43,
    SoundStreamHead2 = 45,
    DefineMorphShape = 46,
    DefineFont2 = 48,
    ExportAssets = 56,
    ImportAssets = 57,
    EnableDebugger = 58,
    DoInitAction = 59,
    DefineVideoStream = 60,
    VideoFrame = 61,
    DefineFontInfo2 = 62,
    DebugID = 63,
    EnableDebugger2 = 64,
    ScriptLimits = 65,
    SetTabIndex = 66,
    FileAttributes = 69,
    PlaceObject3 = 70,
    ImportAssets2 = 71,
    DoABC = 72,
    DefineFontAlignZones = 73,
    CSMTextSettings = 74,
    DefineFont3 = 75,
    SymbolClass = 76,
    Metadata = 77,
    DefineScalingGrid = 78,
    DoABC2 = 82,
    DefineShape4 = 83,
    DefineMorphShape2 = 84,
    DefineSceneAndFrameLabelData = 86,
    DefineBinaryData = 87,
    DefineFontName = 88,
    StartSound2 = 89,
    DefineBitsJPEG4 = 90,
    DefineFont4 = 91,
};
}

// One tag: its code (0..1023) and body. The header is the short form (code << 6 | length) when the length
// is below 63, else the long form (0x3F and a u32 length); `header` forces a form, and `length` writes a
// length other than the body's. A tag made by Tag::raw is written as exactly its bytes.
struct Tag {
    enum class Header { Auto, Short, Long };
    uint16_t code = 0;
    Bytes body;
    Header header = Header::Auto;
    std::optional<uint32_t> length;
    std::optional<Bytes> raw_bytes;

    Tag() = default;
    Tag(uint16_t c, Bytes b) : code(c), body(std::move(b)) {}
    static Tag raw(Bytes exact);
    Tag &long_header() {
        header = Header::Long;
        return *this;
    }
    Tag &short_header() {
        header = Header::Short;
        return *this;
    }
    Tag &with_length(uint32_t n) {
        length = n;
        return *this;
    }
    void append_to(Bytes &out) const;
    Bytes bytes() const;
};

size_t count_show_frames(const std::vector<Tag> &tags);

// A list of tags that Tag values and the tag-building structs (anything with a tag() method) are added
// to; add() returns the movie or sprite itself, so calls chain.
template <typename Self>
struct TagList {
    std::vector<Tag> tags;
    Self &add(const Tag &t) {
        tags.push_back(t);
        return static_cast<Self &>(*this);
    }
    template <typename T>
    auto add(const T &definition) -> decltype(definition.tag(), std::declval<Self &>()) {
        tags.push_back(definition.tag());
        return static_cast<Self &>(*this);
    }
    size_t show_frames() const { return count_show_frames(tags); }  // ShowFrame tags in the list
};

// Simple tags.
Tag end_tag();
Tag show_frame();
Tag set_background_color(Color c);  // RGB
Tag remove_object(uint16_t id, uint16_t depth);
Tag remove_object2(uint16_t depth);
Tag frame_label(const std::string &name, bool named_anchor = false);
Tag set_tab_index(uint16_t depth, uint16_t tab_index);
Tag start_sound(uint16_t sound_id, const SoundInfo &info = {});
Tag start_sound2(const std::string &class_name, const SoundInfo &info = {});
Tag do_action(const std::vector<Action> &actions);
Tag do_init_action(uint16_t sprite_id, const std::vector<Action> &actions);
Tag define_button_cxform(uint16_t button_id, const ColorTransform &cx);  // CXFORM without alpha
Tag define_scaling_grid(uint16_t id, const Rect &grid);
Tag define_binary_data(uint16_t id, const Bytes &data, uint32_t reserved = 0);
Tag define_font_name(uint16_t font_id, const std::string &name, const std::string &copyright);
Tag define_font4(uint16_t id, const std::string &name, const Bytes &cff_data, bool italic = false,
                 bool bold = false);
Tag csm_text_settings(uint16_t text_id, uint8_t use_flash_type, uint8_t grid_fit, float thickness,
                      float sharpness);

// Bitmaps: JPEG data as given; alpha planes (one byte per pixel) compressed here unless given as zlib data.
Tag jpeg_tables(const Bytes &data);
Tag define_bits(uint16_t id, const Bytes &jpeg);
Tag define_bits_jpeg2(uint16_t id, const Bytes &jpeg);
Tag define_bits_jpeg3(uint16_t id, const Bytes &jpeg, const Bytes &alpha);
Tag define_bits_jpeg3_zlib(uint16_t id, const Bytes &jpeg, const Bytes &alpha_zlib);
Tag define_bits_jpeg4(uint16_t id, uint16_t deblock, const Bytes &jpeg, const Bytes &alpha);

// Linkage and file-level tags.
struct Asset {
    uint16_t id = 0;
    std::string name;
};
struct FileAttributesFlags {
    bool use_direct_blit = false, use_gpu = false, has_metadata = false, as3 = true, use_network = false;
};
Tag file_attributes(const FileAttributesFlags &flags = {});
Tag file_attributes_raw(uint32_t bits);  // the 32-bit field as it stands in the file
Tag metadata(const std::string &xml);
Tag script_limits(uint16_t max_recursion_depth, uint16_t timeout_seconds);
Tag export_assets(const std::vector<Asset> &assets);
Tag import_assets(const std::string &url, const std::vector<Asset> &assets);
Tag import_assets2(const std::string &url, const std::vector<Asset> &assets);
Tag symbol_class(const std::vector<Asset> &symbols);  // id 0 names the main timeline's class
struct Scene {
    uint32_t frame_offset = 0;
    std::string name;
};
struct Label {
    uint32_t frame = 0;
    std::string label;
};
Tag define_scene_and_frame_label_data(const std::vector<Scene> &scenes,
                                      const std::vector<Label> &labels);
Tag do_abc(const Bytes &abc);  // tag 72: the block alone
Tag do_abc2(uint32_t flags, const std::string &name, const Bytes &abc);  // tag 82
// A minimal well-formed ABC block (version 46.16, empty pools, no methods, classes or scripts).
Bytes placeholder_abc();
Tag enable_debugger(const std::string &password_md5);
Tag enable_debugger2(const std::string &password_md5);
Tag debug_id(const std::array<uint8_t, 16> &uuid);
Tag protect(const std::optional<std::string> &password_md5 = {});
Tag product_info(uint32_t product_id, uint32_t edition, uint8_t major, uint8_t minor, uint64_t build,
                 uint64_t compile_date_ms);

// Streams and video (read and skipped by the player).
Tag sound_stream_head(int version, uint8_t playback_rate, bool playback_16bit, bool playback_stereo,
                      uint8_t compression, uint8_t stream_rate, bool stream_16bit, bool stream_stereo,
                      uint16_t samples_per_block, int16_t latency_seek = 0);
Tag sound_stream_block(const Bytes &data);
Tag define_video_stream(uint16_t id, uint16_t frames, uint16_t width, uint16_t height, uint8_t deblocking,
                        bool smoothing, uint8_t codec);
Tag video_frame(uint16_t stream_id, uint16_t frame, const Bytes &data);

// DefineShape (version 1-4; codes 2, 22, 32, 83). Version 4 writes the edge bounds and the flags byte.
struct DefineShape {
    int version = 1;
    uint16_t id = 0;
    Rect bounds;
    Shape shape;
    Rect edge_bounds;
    bool uses_fill_winding_rule = false, uses_non_scaling_strokes = false, uses_scaling_strokes = false;
    DefineShape() = default;
    DefineShape(int version_, uint16_t id_, const Rect &bounds_, const Shape &shape_)
        : version(version_), id(id_), bounds(bounds_), shape(shape_) {}
    Tag tag() const;
};

// DefineMorphShape (version 1, code 46) and DefineMorphShape2 (version 2, code 84). Offset (to the end
// edges, from just after the field) is computed unless given.
struct DefineMorphShape {
    int version = 1;
    uint16_t id = 0;
    Rect start_bounds, end_bounds;
    Rect start_edge_bounds, end_edge_bounds;  // version 2
    bool uses_non_scaling_strokes = false, uses_scaling_strokes = false;  // version 2
    std::vector<Fill> fills;
    std::vector<Stroke> lines;
    Shape start_edges, end_edges;  // their own style arrays are not written
    std::optional<uint32_t> offset;
    Tag tag() const;
};

// PlaceObject: a CXFORM without alpha follows the matrix when given.
struct PlaceObject {
    uint16_t id = 0, depth = 1;
    Matrix matrix;
    std::optional<ColorTransform> cxform;
    PlaceObject() = default;
    PlaceObject(uint16_t id_, uint16_t depth_, const Matrix &m = Matrix(), std::optional<ColorTransform> cx = {})
        : id(id_), depth(depth_), matrix(m), cxform(cx) {}
    Tag tag() const;
};

// CLIPACTIONS; event flags are written as u16 before SWF version 6, else as u32.
struct ClipActionRecord {
    uint32_t events = 0;
    uint8_t key_code = 0;  // written when events hold the key-press flag 0x20000
    std::vector<Action> actions;
};
struct ClipActions {
    uint32_t all_events = 0;
    std::vector<ClipActionRecord> records;
    int swf_version = 10;
    void write(BitWriter &w) const;
};

// PlaceObject2: the Has flags follow the fields given; raw_flags writes another flags byte (the fields
// given are still written).
struct PlaceObject2 {
    uint16_t depth = 1;
    bool move = false;
    std::optional<uint16_t> id;
    std::optional<Matrix> matrix;
    std::optional<ColorTransform> cxform;  // with alpha
    std::optional<uint16_t> ratio;
    std::optional<std::string> name;
    std::optional<uint16_t> clip_depth;
    std::optional<ClipActions> clip_actions;
    std::optional<uint8_t> raw_flags;
    Tag tag() const;
};

// PlaceObject3: PlaceObject2's fields and the later ones, in the file's order.
struct PlaceObject3 {
    uint16_t depth = 1;
    bool move = false;
    std::optional<std::string> class_name;
    bool has_image = false;
    std::optional<uint16_t> id;
    std::optional<Matrix> matrix;
    std::optional<ColorTransform> cxform;  // with alpha
    std::optional<uint16_t> ratio;
    std::optional<std::string> name;
    std::optional<uint16_t> clip_depth;
    std::optional<std::vector<Filter>> filters;
    std::optional<uint8_t> blend_mode;
    std::optional<uint8_t> bitmap_cache;  // the BitmapCache byte (HasCacheAsBitmap)
    std::optional<uint8_t> visible;
    std::optional<Color> background;  // OpaqueBackground, RGBA
    std::optional<ClipActions> clip_actions;
    std::optional<uint8_t> raw_flags1, raw_flags2;
    Tag tag() const;
};

// DefineSprite: the frame count is the number of ShowFrame tags unless given; End is appended unless the
// tags end with one or auto_end is off.
struct DefineSprite : TagList<DefineSprite> {
    uint16_t id = 0;
    std::optional<uint16_t> frame_count;
    bool auto_end = true;
    DefineSprite() = default;
    explicit DefineSprite(uint16_t id_) : id(id_) {}
    Tag tag() const;
};

// DefineBitsLossless (version 1, code 20) and DefineBitsLossless2 (version 2, code 36). The zlib data
// follows the colour-table size byte (format 3 only). The helpers build the pixel data as the format
// lays it out (rows padded to 4 bytes for formats 3 and 4) and compress it.
struct DefineBitsLossless {
    int version = 1;
    uint16_t id = 0;
    uint8_t format = 5;  // 3 colour-mapped, 4 15-bit, 5 32-bit
    uint16_t width = 0, height = 0;
    uint8_t color_table_size = 0;  // entries - 1 (format 3)
    Bytes zlib_data;

    // palette: RGB entries for version 1, RGBA for version 2; indices: width * height, row by row.
    static DefineBitsLossless colormapped(int version, uint16_t id, uint16_t width, uint16_t height,
                                          const std::vector<Color> &palette, const std::vector<uint8_t> &indices);
    // pixels: 15-bit values (0RRRRRGGGGGBBBBB), written big-endian.
    static DefineBitsLossless rgb15(int version, uint16_t id, uint16_t width, uint16_t height,
                                    const std::vector<uint16_t> &pixels);
    // pixels: 0xAARRGGBB, written as the bytes A, R, G, B (version 1: A is the reserved byte).
    static DefineBitsLossless argb(int version, uint16_t id, uint16_t width, uint16_t height,
                                   const std::vector<uint32_t> &pixels);
    Tag tag() const;
};

// DefineFont (version 1): the offset table and the glyph outlines (SHAPE form).
struct DefineFont {
    uint16_t id = 0;
    std::vector<Shape> glyphs;
    std::optional<std::vector<uint16_t>> offsets;  // written in place of the computed offsets
    DefineFont() = default;
    DefineFont(uint16_t id_, std::vector<Shape> glyphs_) : id(id_), glyphs(std::move(glyphs_)) {}
    Tag tag() const;
};

struct KerningRecord {
    uint16_t code1 = 0, code2 = 0;
    int16_t adjustment = 0;
};
struct FontLayout {
    uint16_t ascent = 0, descent = 0;
    int16_t leading = 0;
    std::vector<int16_t> advances;  // one per glyph (twips of the 1024-unit em, x20 for DefineFont3)
    std::vector<Rect> bounds;       // one per glyph
    std::vector<KerningRecord> kerning;
};

// DefineFont2 (version 2, code 48) and DefineFont3 (version 3, code 75). Offsets are wide when needed
// (or when forced); CodeTableOffset is written only when there are glyphs, unless asked for.
struct DefineFont2 {
    int version = 2;
    uint16_t id = 0;
    bool shift_jis = false, small_text = false, ansi = false, italic = false, bold = false;
    bool wide_codes = true;
    std::optional<bool> wide_offsets;
    uint8_t language = 0;
    std::string name;
    std::vector<Shape> glyphs;
    std::vector<uint16_t> codes;  // one per glyph
    std::optional<FontLayout> layout;
    bool code_table_offset_when_empty = false;
    std::optional<std::vector<size_t>> write_order;  // order in which the glyph outlines are written
    std::optional<std::vector<uint32_t>> offsets;    // written in place of the computed glyph offsets
    Tag tag() const;
};

// DefineFontInfo (version 1, code 13) and DefineFontInfo2 (version 2, code 62, with the language code).
struct DefineFontInfo {
    int version = 1;
    uint16_t font_id = 0;
    std::string name;
    bool small_text = false, shift_jis = false, ansi = false, italic = false, bold = false;
    bool wide_codes = true;
    uint8_t language = 0;
    std::vector<uint16_t> codes;
    Tag tag() const;
};

struct AlignZone {
    double coordinate = 0, range = 0;
};
struct ZoneRecord {
    std::vector<AlignZone> zones{AlignZone(), AlignZone()};
    bool mask_x = true, mask_y = true;
};
struct DefineFontAlignZones {
    uint16_t font_id = 0;
    uint8_t csm_table_hint = 0;
    std::vector<ZoneRecord> zones;  // one per glyph
    Tag tag() const;
};

// TEXTRECORD: the style flags follow the fields given; height is written with the font.
struct GlyphEntry {
    uint32_t index = 0;
    int32_t advance = 0;
};
struct TextRun {
    std::optional<uint16_t> font_id;
    uint16_t height = 240;
    std::optional<Color> color;
    std::optional<int16_t> x, y;
    std::vector<GlyphEntry> glyphs;
};
// DefineText (version 1, code 11: RGB colours) and DefineText2 (version 2, code 33: RGBA).
struct DefineText {
    int version = 1;
    uint16_t id = 0;
    Rect bounds;
    Matrix matrix;
    std::vector<TextRun> records;
    std::optional<uint8_t> glyph_bits, advance_bits;  // minimal unless given
    Tag tag() const;
};

// DefineEditText: the Has flags follow the fields given; FontHeight is written with a font id or a
// font class.
struct EditTextLayout {
    uint8_t align = 0;  // 0 left, 1 right, 2 center, 3 justify
    uint16_t left_margin = 0, right_margin = 0, indent = 0;
    int16_t leading = 0;
};
struct DefineEditText {
    uint16_t id = 0;
    Rect bounds;
    bool word_wrap = false, multiline = false, password = false, read_only = false, auto_size = false;
    bool no_select = false, border = false, was_static = false, html = false, use_outlines = false;
    std::optional<uint16_t> font_id;
    std::optional<std::string> font_class;
    uint16_t height = 240;
    std::optional<Color> color;
    std::optional<uint16_t> max_length;
    std::optional<EditTextLayout> layout;
    std::string variable_name;
    std::optional<std::string> initial_text;
    Tag tag() const;
};

// BUTTONRECORD. states: the file's bits (Up 1, Over 2, Down 4, HitTest 8). DefineButton records carry no
// colour transform; filters and blend mode set the record's Has bits.
namespace button_state {
enum : uint8_t { Up = 1, Over = 2, Down = 4, HitTest = 8 };
}
struct ButtonEntry {
    uint8_t states = button_state::Up | button_state::Over | button_state::Down | button_state::HitTest;
    uint16_t id = 0, depth = 1;
    Matrix matrix;
    ColorTransform cxform;  // DefineButton2 only
    std::optional<std::vector<Filter>> filters;
    std::optional<uint8_t> blend_mode;
    void write(BitWriter &w, int button_version) const;
};

// DefineButton (code 7): records, end flag, actions.
struct DefineButton {
    uint16_t id = 0;
    std::vector<ButtonEntry> records;
    std::vector<Action> actions;
    DefineButton() = default;
    DefineButton(uint16_t id_, std::vector<ButtonEntry> records_, std::vector<Action> actions_ = {})
        : id(id_), records(std::move(records_)), actions(std::move(actions_)) {}
    Tag tag() const;
};

// BUTTONCONDACTION: transitions is the first condition byte (IdleToOverDown in bit 7 ... IdleToOverUp in
// bit 0); key_press the 7-bit key code.
struct ButtonCondAction {
    uint8_t transitions = 0;
    uint8_t key_press = 0;
    bool over_down_to_idle = false;
    std::vector<Action> actions;
};
// DefineButton2 (code 34). ActionOffset is computed (0 without conditions) unless given.
struct DefineButton2 {
    uint16_t id = 0;
    bool track_as_menu = false;
    std::vector<ButtonEntry> records;
    std::vector<ButtonCondAction> conditions;
    std::optional<uint16_t> action_offset;
    Tag tag() const;
};

// DefineButtonSound: sound ids for OverUpToIdle, IdleToOverUp, OverUpToOverDown, OverDownToOverUp (0 for
// none; the SOUNDINFO follows a non-zero id).
struct DefineButtonSound {
    uint16_t button_id = 0;
    std::array<uint16_t, 4> sounds{{0, 0, 0, 0}};
    std::array<SoundInfo, 4> infos;
    Tag tag() const;
};

// DefineSound: format (0 PCM native order, 1 ADPCM, 2 MP3, 3 PCM little-endian, ...), rate code (0 5.5 kHz,
// 1 11 kHz, 2 22 kHz, 3 44 kHz), sample size and type bits, sample count, data as given.
struct DefineSound {
    uint16_t id = 0;
    uint8_t format = 3;
    uint8_t rate = 3;
    bool is_16bit = true, stereo = false;
    uint32_t sample_count = 0;
    Bytes data;
    Tag tag() const;
};

// ---- Movies ---------------------------------------------------------------------------------------------------

// A whole file. bytes() writes the signature (any three bytes; "CWS" compresses the body with zlib), the
// version, the file length (8 plus the uncompressed body, unless given), the frame RECT, the 8.8 frame
// rate, the frame count (the root ShowFrame tags unless given) and the tags, with an End tag appended
// unless they end with one or auto_end is off.
struct Movie : TagList<Movie> {
    std::string signature = "FWS";
    uint8_t version = 10;
    Rect frame = Rect::twips(0, 0, 320 * 20, 240 * 20);
    uint16_t frame_rate = 24 << 8;  // 8.8
    std::optional<uint16_t> frame_count;
    std::optional<uint32_t> file_length;
    bool auto_end = true;
    int compression_level = 6;

    Movie &stage(double width_px, double height_px);
    Movie &rate(double fps);
    Movie &compressed(bool on = true);

    Bytes body() const;   // everything after the 8-byte file header, uncompressed
    Bytes bytes() const;  // the file
};

// ---- Utilities ------------------------------------------------------------------------------------------------

// The first n bytes (all of them when n is larger).
Bytes cut(const Bytes &data, size_t n);
// zlib compression of data; inflation of a complete zlib stream (throws when it is damaged or cut).
Bytes zlib_compress(const Bytes &data, int level = 6);
Bytes zlib_inflate(const Bytes &stream);
// A plain file as a "CWS" file and back (the file length field is kept).
Bytes compress_file(const Bytes &plain, int level = 6);
Bytes decompress_file(const Bytes &compressed);
// A string's bytes and a terminating 0, for hand-assembled bodies.
Bytes cstring(const std::string &s);
// Concatenation.
Bytes concat(std::initializer_list<Bytes> parts);

}  // namespace swfw

#endif
