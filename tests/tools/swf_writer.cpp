// SWF writer: see swf_writer.h.
#include "swf_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace swfw {

namespace {

// The writer reports values it cannot encode by throwing std::invalid_argument, so a field that
// does not fit stops the build instead of being cut short.
[[noreturn]] void fail(const std::string &what) { throw std::invalid_argument("swf writer: " + what); }

// The width written for a field: forced, or the minimal one, checked against the field's limit.
int field_width(int forced, int minimal, int limit, const char *what) {
    // A negative forced width means none was given. A forced width below the minimal one is
    // accepted, in which case values lose their high bits; only the limit is enforced.
    int n = forced >= 0 ? forced : minimal;
    if (n > limit)
        fail(std::string(what) + " needs " + std::to_string(n) + " bits, more than " + std::to_string(limit));
    return n;
}

// The width that holds the largest of the values, 0 for an empty list or only zeros.
int ub_bits_max(std::initializer_list<uint32_t> values) {
    int n = 0;
    for (uint32_t v : values) n = std::max(n, ub_bits(v));
    return n;
}

}  // namespace

// ---- Units and widths -------------------------------------------------------------------------------

int32_t twips(double pixels) { return (int32_t)std::lround(pixels * 20.0); }
// 16.16 fixed point: 1.5 becomes 98304.
int32_t fixed16(double value) { return (int32_t)std::llround(value * 65536.0); }
// 8.8 fixed point: 1.0 becomes 256 and 0.5 becomes 128.
int16_t fixed8(double value) { return (int16_t)std::lround(value * 256.0); }

// Converts by way of a 32-bit float, moving the exponent from bias 127 to bias 15 and rounding the
// mantissa from 23 bits to 10, with ties going to the even value. 1.0 has exponent 127, which
// becomes 15 and gives 0x3C00.
uint16_t float16(double value) {
    float f = (float)value;
    uint32_t x;
    std::memcpy(&x, &f, 4);
    uint16_t sign = (uint16_t)((x >> 16) & 0x8000);
    uint32_t exponent = (x >> 23) & 0xFF;
    uint32_t mantissa = x & 0x7FFFFF;
    // Infinity keeps a zero mantissa. A NaN gets one mantissa bit set so that it does not turn
    // into infinity.
    if (exponent == 0xFF) return (uint16_t)(sign | 0x7C00 | (mantissa ? 0x200 : 0));
    int e = (int)exponent - 127 + 15;
    // Too large for a half, so it becomes infinity. 65536 is the first power of two to land here,
    // with e = 31.
    if (e >= 31) return (uint16_t)(sign | 0x7C00);
    if (e <= 0) {
        // Less than half of the smallest subnormal, so it rounds to a zero that keeps its sign.
        if (e < -10) return sign;
        // A subnormal has no implied leading one, so it is made explicit and shifted down with the
        // rest. For 2^-24, e is -9 and the shift 23, which leaves the smallest value, 1.
        mantissa |= 0x800000;
        int shift = 14 - e;
        uint32_t half = mantissa >> shift;
        uint32_t rest = mantissa & ((1u << shift) - 1);
        uint32_t halfway = 1u << (shift - 1);
        if (rest > halfway || (rest == halfway && (half & 1))) half++;
        return (uint16_t)(sign | half);
    }
    uint32_t half = ((uint32_t)e << 10) | (mantissa >> 13);
    uint32_t rest = mantissa & 0x1FFF;
    if (rest > 0x1000 || (rest == 0x1000 && (half & 1))) half++;  // may carry into the exponent: correct
    return (uint16_t)(sign | half);
}

// Position of the highest set bit: 0 needs 0 bits, 5 needs 3, 256 needs 9.
int ub_bits(uint32_t v) {
    int n = 0;
    while (v) {
        n++;
        v >>= 1;
    }
    return n;
}

// 0 needs no bits at all, 4 needs 4 and -4 needs 3, because ~(-4) is 3 and takes 2 bits before the
// sign. -1 needs the sign bit alone.
int sb_bits(int32_t v) {
    if (v == 0) return 0;
    // A value needs the bits of its magnitude (of ~v for negatives) plus the sign bit.
    uint32_t m = v < 0 ? ~(uint32_t)v : (uint32_t)v;
    return ub_bits(m) + 1;
}

int sb_bits(std::initializer_list<int32_t> values) {
    int n = 0;
    for (int32_t v : values) n = std::max(n, sb_bits(v));
    return n;
}

// ---- Bit writer ---------------------------------------------------------------------------------------

BitWriter &BitWriter::ub(uint32_t value, int n) {
    if (n < 0 || n > 32) fail("bit field width " + std::to_string(n));
    // Bits go in from the highest to the lowest, filling each byte from its top. used_ counts the
    // bits taken in the last byte, and 0 means that the next bit opens a new one. Writing 5 in 3
    // bits into an empty writer gives 0xA0. Value bits above n are dropped, and a width of 0
    // writes nothing.
    for (int i = n - 1; i >= 0; i--) {
        if (used_ == 0) data_.push_back(0);
        if ((value >> i) & 1u) data_.back() |= (uint8_t)(0x80u >> used_);
        used_ = (used_ + 1) & 7;
    }
    return *this;
}

// The low n bits of the two's complement form. A width from sb_bits includes the sign bit, so a
// reader can extend it.
BitWriter &BitWriter::sb(int32_t value, int n) { return ub((uint32_t)value, n); }
BitWriter &BitWriter::fb(int32_t fixed, int n) { return ub((uint32_t)fixed, n); }

// The rest of the last byte is already zero, as bytes are appended as 0. Forgetting the bit
// position is therefore enough, and calling it again changes nothing.
BitWriter &BitWriter::align() {
    used_ = 0;
    return *this;
}

// Aligns first, so the wider integers built on it also start on a byte boundary even straight
// after bit fields.
BitWriter &BitWriter::u8(uint8_t v) {
    align();
    data_.push_back(v);
    return *this;
}

// Low byte first. The wider integers are built from this one, so they share the order.
BitWriter &BitWriter::u16(uint16_t v) { return u8((uint8_t)v).u8((uint8_t)(v >> 8)); }
BitWriter &BitWriter::u32(uint32_t v) { return u16((uint16_t)v).u16((uint16_t)(v >> 16)); }
BitWriter &BitWriter::u64(uint64_t v) { return u32((uint32_t)v).u32((uint32_t)(v >> 32)); }

BitWriter &BitWriter::f32(float v) {
    uint32_t x;
    // Copies the bit pattern and writes it as an integer, which makes the byte order in the file
    // independent of the host's.
    std::memcpy(&x, &v, 4);
    return u32(x);
}

BitWriter &BitWriter::f64(double v) {
    uint64_t x;
    std::memcpy(&x, &v, 8);
    return u64(x);
}

// The namespace has to be named, because inside the class fixed8 and fixed16 mean the member
// functions.
BitWriter &BitWriter::fixed8(double v) { return i16(swfw::fixed8(v)); }
BitWriter &BitWriter::fixed16(double v) { return i32(swfw::fixed16(v)); }

// Seven bits a byte, lowest group first, with the high bit saying that more follow. 300 becomes AC
// 02. The loop tests at its end, so 0 still writes one byte.
BitWriter &BitWriter::encoded_u32(uint32_t v) {
    align();
    do {
        uint8_t b = v & 0x7F;
        v >>= 7;
        if (v) b |= 0x80;
        data_.push_back(b);
    } while (v);
    return *this;
}

// Ends with a zero byte, so a zero inside the string would end it early for a reader.
BitWriter &BitWriter::string(const std::string &s) {
    bytes(s.data(), s.size());
    return u8(0);
}

// A length byte and the characters, with no terminator.
BitWriter &BitWriter::pstring(const std::string &s) {
    if (s.size() > 255) fail("a string with a length byte holds at most 255 bytes");
    u8((uint8_t)s.size());
    return bytes(s.data(), s.size());
}

BitWriter &BitWriter::bytes(const Bytes &b) { return bytes(b.data(), b.size()); }

BitWriter &BitWriter::bytes(const void *data, size_t n) {
    align();
    const uint8_t *p = (const uint8_t *)data;
    // Nothing is inserted for an empty block, whose pointer may be null.
    if (n) data_.insert(data_.end(), p, p + n);
    return *this;
}

// Overwrites bytes already written, for lengths and offsets known only later. The write position
// stays where it is, so a patch does not disturb what follows.
void BitWriter::patch_u16(size_t offset, uint16_t v) {
    if (offset + 2 > data_.size()) fail("patch beyond the written bytes");
    data_[offset] = (uint8_t)v;
    data_[offset + 1] = (uint8_t)(v >> 8);
}

// Low half first, the same byte order as u32. Each half gets its own range check in patch_u16.
void BitWriter::patch_u32(size_t offset, uint32_t v) {
    patch_u16(offset, (uint16_t)v);
    patch_u16(offset + 2, (uint16_t)(v >> 16));
}

// ---- Primitive records ---------------------------------------------------------------------------------

void Color::write_rgb(BitWriter &w) const { w.u8(r).u8(g).u8(b); }
void Color::write_rgba(BitWriter &w) const { w.u8(r).u8(g).u8(b).u8(a); }

// Takes two corners, while the fields are kept, and later written, as an x pair followed by a y
// pair.
Rect Rect::twips(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Rect r;
    r.xmin = x0;
    r.xmax = x1;
    r.ymin = y0;
    r.ymax = y1;
    return r;
}

// Converts at 20 twips to the pixel, so a width of 550 becomes 11000.
Rect Rect::pixels(double x0, double y0, double x1, double y1) {
    return twips(swfw::twips(x0), swfw::twips(y0), swfw::twips(x1), swfw::twips(y1));
}

// One width serves all four coordinates, and 31 is the most its 5-bit field can state. Coordinates
// from 0 to 11000 need 14 bits and a sign, so 15.
int Rect::bits() const { return field_width(nbits, sb_bits({xmin, xmax, ymin, ymax}), 31, "RECT"); }

// Starts on a byte boundary but may end inside a byte; 15-bit coordinates take 65 bits. A
// byte-level write that follows aligns by itself, while a bit field needs an explicit align first.
void Rect::write(BitWriter &w) const {
    int n = bits();
    w.align();
    w.ub((uint32_t)n, 5).sb(xmin, n).sb(xmax, n).sb(ymin, n).sb(ymax, n);
}

Matrix Matrix::translate(int32_t tx, int32_t ty) {
    Matrix m;
    m.tx = tx;
    m.ty = ty;
    return m;
}

Matrix Matrix::scale(double sx, double sy, int32_t tx, int32_t ty) {
    Matrix m = translate(tx, ty);
    // The scale is written even when it is 1, whereas affine leaves a scale of 1 out.
    m.has_scale = true;
    m.scale_x = fixed16(sx);
    m.scale_y = fixed16(sy);
    return m;
}

Matrix Matrix::affine(double a, double b, double c, double d, int32_t tx, int32_t ty) {
    Matrix m = translate(tx, ty);
    m.scale_x = fixed16(a);
    m.scale_y = fixed16(d);
    // Tested on the fixed-point values, so a factor that rounds to 65536, such as 1.000001, counts
    // as no scale. A matrix that only moves thus takes the short form.
    m.has_scale = m.scale_x != (1 << 16) || m.scale_y != (1 << 16);
    m.rotate_skew0 = fixed16(b);
    m.rotate_skew1 = fixed16(c);
    m.has_rotate = m.rotate_skew0 != 0 || m.rotate_skew1 != 0;
    return m;
}

// Rotation and uniform scale in one: the diagonal gets cos * s, the skews sin * s and its
// negative. An angle of 0 with s = 1 leaves only the translation.
Matrix Matrix::rotate(double radians, double s, int32_t tx, int32_t ty) {
    double cs = std::cos(radians) * s, sn = std::sin(radians) * s;
    return affine(cs, sn, -sn, cs, tx, ty);
}

namespace {
// Field widths of the three parts of a matrix, in bits. Scale and rotation are 0 when their part
// is absent.
struct MatrixWidths {
    int scale, rotate, translate;
};
// Shared by bit_size and write, so that the size reported matches what is written. The limit of 31
// comes from the 5-bit width fields.
MatrixWidths matrix_widths(const Matrix &m) {
    MatrixWidths r;
    r.scale = m.has_scale ? field_width(m.scale_bits, sb_bits({m.scale_x, m.scale_y}), 31, "MATRIX scale") : 0;
    r.rotate = m.has_rotate
                   ? field_width(m.rotate_bits, sb_bits({m.rotate_skew0, m.rotate_skew1}), 31, "MATRIX rotation")
                   : 0;
    r.translate = field_width(m.translate_bits, sb_bits({m.tx, m.ty}), 31, "MATRIX translation");
    return r;
}
}  // namespace

// Counts the record without the padding to a byte. Each optional part adds its 5-bit width and two
// values to its flag bit. With neither part, a translation of (0, 0) and no forced width, it is 1
// + 1 + 5 = 7 bits.
uint64_t Matrix::bit_size() const {
    MatrixWidths n = matrix_widths(*this);
    uint64_t bits = 1 + (has_scale ? 5 + 2 * n.scale : 0) + 1 + (has_rotate ? 5 + 2 * n.rotate : 0);
    return bits + 5 + 2 * n.translate;
}

// A part that is absent leaves only its flag bit, while the translation is written even when it is
// zero.
void Matrix::write(BitWriter &w) const {
    MatrixWidths n = matrix_widths(*this);
    w.align();
    w.flag(has_scale);
    if (has_scale) w.ub((uint32_t)n.scale, 5).fb(scale_x, n.scale).fb(scale_y, n.scale);
    w.flag(has_rotate);
    if (has_rotate) w.ub((uint32_t)n.rotate, 5).fb(rotate_skew0, n.rotate).fb(rotate_skew1, n.rotate);
    w.ub((uint32_t)n.translate, 5).sb(tx, n.translate).sb(ty, n.translate);
}

ColorTransform ColorTransform::multiply(double r, double g, double b, double a) {
    ColorTransform c;
    c.has_mult = true;
    c.mult = {{fixed8(r), fixed8(g), fixed8(b), fixed8(a)}};
    return c;
}

ColorTransform ColorTransform::offset(int16_t r, int16_t g, int16_t b, int16_t a) {
    ColorTransform c;
    c.has_add = true;
    c.add = {{r, g, b, a}};
    return c;
}

ColorTransform ColorTransform::both(double mr, double mg, double mb, double ma, int16_t ar, int16_t ag, int16_t ab,
                                    int16_t aa) {
    // Starts from the multiply form and adds the offsets, so both terms are flagged and written
    // even if one has no effect.
    ColorTransform c = multiply(mr, mg, mb, ma);
    c.has_add = true;
    c.add = {{ar, ag, ab, aa}};
    return c;
}

int ColorTransform::bits(bool with_alpha) const {
    int minimal = 0;
    int channels = with_alpha ? 4 : 3;
    for (int i = 0; i < channels; i++) {
        if (has_mult) minimal = std::max(minimal, sb_bits(mult[i]));
        if (has_add) minimal = std::max(minimal, sb_bits(add[i]));
    }
    return field_width(nbits, minimal, 15, "CXFORM");
}

void ColorTransform::write(BitWriter &w, bool with_alpha) const {
    int n = bits(with_alpha);
    int channels = with_alpha ? 4 : 3;
    w.align();
    // The add flag comes before the multiply flag, but the multiply terms come before the add
    // terms.
    w.flag(has_add).flag(has_mult).ub((uint32_t)n, 4);
    if (has_mult)
        for (int i = 0; i < channels; i++) w.sb(mult[i], n);
    if (has_add)
        for (int i = 0; i < channels; i++) w.sb(add[i], n);
}

// ---- Shape styles ----------------------------------------------------------------------------------------

Fill Fill::morph_solid(Color start, Color end) {
    Fill f;
    f.type = fill::Solid;
    f.color = start;
    f.end_color = end;
    return f;
}

Fill Fill::linear(const Matrix &m, const Gradient &g) {
    Fill f;
    f.type = fill::LinearGradient;
    // The end matrix starts as a copy, so in a morph the gradient keeps its placement unless the
    // caller changes it.
    f.matrix = f.end_matrix = m;
    f.gradient = g;
    return f;
}

Fill Fill::radial(const Matrix &m, const Gradient &g) {
    // Reuses the linear form, since the gradient kinds share matrix and stops and differ in the
    // type byte. A focal gradient also writes its focal point.
    Fill f = linear(m, g);
    f.type = fill::RadialGradient;
    return f;
}

Fill Fill::focal(const Matrix &m, const Gradient &g) {
    Fill f = linear(m, g);
    f.type = fill::FocalGradient;
    return f;
}

// The type chooses among the repeating, clipped and hard-edged bitmap fills. It is not checked
// here, and write picks the layout by it.
Fill Fill::bitmap(uint16_t id, const Matrix &m, uint8_t type) {
    Fill f;
    f.type = type;
    f.bitmap_id = id;
    f.matrix = f.end_matrix = m;
    return f;
}

namespace {
// Alpha exists from style version 3 on and in morph styles of either version. Older styles write
// three bytes a colour.
void write_color(BitWriter &w, const Color &c, int style_version, bool morph) {
    if (morph || style_version >= 3)
        c.write_rgba(w);
    else
        c.write_rgb(w);
}

void write_gradient(BitWriter &w, const Gradient &g, int style_version, bool morph, bool focal) {
    size_t count = g.stops.size();
    // The count field has 4 bits. A raw count overrides only that field: the stops listed are
    // still written in full, so the count may disagree with them on purpose.
    if (!g.raw_count && count > 15) fail("a gradient holds at most 15 stops");
    w.align();
    w.ub(g.spread, 2).ub(g.interpolation, 2).ub(g.raw_count ? *g.raw_count : (uint32_t)count, 4);
    for (const GradientEntry &s : g.stops) {
        w.u8(s.ratio);
        write_color(w, s.color, style_version, morph);
        // In a morph each stop carries its end ratio and colour right behind the start pair, not
        // in a second list.
        if (morph) {
            w.u8(s.end_ratio);
            write_color(w, s.end_color, style_version, morph);
        }
    }
    if (focal) {
        w.i16(g.focal_point);
        if (morph) w.i16(g.end_focal_point);
    }
}
}  // namespace

// The type byte decides which fields follow. Morph fills put each end value directly behind its
// start value.
void Fill::write(BitWriter &w, int style_version, bool morph) const {
    w.u8(type);
    switch (type) {
    case fill::Solid:
        write_color(w, color, style_version, morph);
        if (morph) end_color.write_rgba(w);
        break;
    case fill::LinearGradient:
    case fill::RadialGradient:
    case fill::FocalGradient:
        matrix.write(w);
        if (morph) end_matrix.write(w);
        write_gradient(w, gradient, style_version, morph, type == fill::FocalGradient);
        break;
    case fill::RepeatingBitmap:
    case fill::ClippedBitmap:
    case fill::RepeatingBitmapHard:
    case fill::ClippedBitmapHard:
        w.u16(bitmap_id);
        matrix.write(w);
        if (morph) end_matrix.write(w);
        break;
    default:
        break;  // an unknown type: the type byte alone
    }
    // The matrix may end inside a byte, and the next style must start on a whole one.
    w.align();
}

// The end values repeat the start ones, so the stroke also works unchanged in a morph.
Stroke Stroke::solid(uint16_t width, Color c) { return morph(width, width, c, c); }

Stroke Stroke::morph(uint16_t width, uint16_t end_width, Color start, Color end) {
    Stroke l;
    l.width = width;
    l.end_width = end_width;
    l.color = start;
    l.end_color = end;
    return l;
}

void Stroke::write(BitWriter &w, int style_version, bool is_morph) const {
    w.u16(width);
    if (is_morph) w.u16(end_width);
    // Before version 4 a line style is just width and colour. The caps, joins and fills below
    // exist only from then on.
    if (style_version < 4) {
        write_color(w, color, style_version, is_morph);
        if (is_morph) end_color.write_rgba(w);
        return;
    }
    // Two bytes of packed flags. The fill flag has to agree with the branch below, because it
    // tells a reader whether a fill or a colour follows.
    w.ub(start_cap, 2).ub(join, 2).flag(fill.has_value()).flag(no_hscale).flag(no_vscale).flag(pixel_hinting);
    w.ub(0, 5).flag(no_close).ub(end_cap, 2);
    // The limit is present only for miter joins, so writing it for another join would shift the
    // fields after it. Before "::" the name join finds the namespace, although the member has the
    // same name.
    if (join == join::Miter) w.u16(miter_limit);
    if (fill) {
        fill->write(w, style_version, is_morph);
    } else {
        color.write_rgba(w);
        if (is_morph) end_color.write_rgba(w);
    }
}

namespace {
void write_style_count(BitWriter &w, size_t count, bool extended) {
    if (count > 0xFFFF) fail("a style array holds at most 65535 entries");
    // 255 in the count byte announces a 16-bit count, so 255 styles already need the long form. 3
    // is written as 03 and 300 as FF 2C 01. Forcing the long form allows it for smaller counts
    // too.
    if (count >= 255 || extended) {
        w.u8(0xFF).u16((uint16_t)count);
    } else {
        w.u8((uint8_t)count);
    }
}
}  // namespace

void write_fill_styles(BitWriter &w, const std::vector<Fill> &fills, int style_version, bool morph,
                       bool force_extended_count) {
    write_style_count(w, fills.size(), force_extended_count);
    for (const Fill &f : fills) f.write(w, style_version, morph);
}

void write_line_styles(BitWriter &w, const std::vector<Stroke> &lines, int style_version, bool morph,
                       bool force_extended_count) {
    write_style_count(w, lines.size(), force_extended_count);
    for (const Stroke &l : lines) l.write(w, style_version, morph);
}

// ---- Shape records ---------------------------------------------------------------------------------------

Shape &Shape::change(const StyleChange &c) {
    ShapeRecord r;
    r.kind = ShapeRecord::Change;
    // The style change is stored as a copy, so changing the caller's object later has no effect on
    // the shape.
    r.change = c;
    records.push_back(r);
    return *this;
}

Shape &Shape::line(int32_t dx, int32_t dy, int num_bits) {
    // Picks the shortest form for the direction. dy is tested first, so a line of (0, 0) becomes a
    // horizontal one of length 0.
    if (dy == 0) return hline(dx, num_bits);
    if (dx == 0) return vline(dy, num_bits);
    return line_general(dx, dy, num_bits);
}

// Keeps the general form even for a straight horizontal or vertical line, where line would shorten
// it.
Shape &Shape::line_general(int32_t dx, int32_t dy, int num_bits) {
    ShapeRecord r;
    r.kind = ShapeRecord::Straight;
    r.form = ShapeRecord::General;
    r.dx = dx;
    r.dy = dy;
    r.num_bits = num_bits;
    records.push_back(r);
    return *this;
}

Shape &Shape::hline(int32_t dx, int num_bits) {
    line_general(dx, 0, num_bits);
    // Changes the form of the record just appended. The other delta is 0 and is not written in
    // this form.
    records.back().form = ShapeRecord::Horizontal;
    return *this;
}

Shape &Shape::vline(int32_t dy, int num_bits) {
    line_general(0, dy, num_bits);
    records.back().form = ShapeRecord::Vertical;
    return *this;
}

// The deltas chain: the control point counts from the current position and the anchor from the
// control point.
Shape &Shape::curve(int32_t control_dx, int32_t control_dy, int32_t anchor_dx, int32_t anchor_dy, int num_bits) {
    ShapeRecord r;
    r.kind = ShapeRecord::Curved;
    r.dx = control_dx;
    r.dy = control_dy;
    r.anchor_dx = anchor_dx;
    r.anchor_dy = anchor_dy;
    r.num_bits = num_bits;
    records.push_back(r);
    return *this;
}

Shape &Shape::end() {
    // Relies on a default ShapeRecord being an End record.
    records.push_back(ShapeRecord());
    return *this;
}

// Moves to the first corner, then goes right, down, left and back up, so the outline closes where
// it began. A style of 0 leaves that field out of the change record, which keeps the current style
// instead of selecting none.
Shape &Shape::rectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t f0, uint32_t f1, uint32_t l) {
    StyleChange c;
    c.move_to(x0, y0);
    if (f0) c.set_fill0(f0);
    if (f1) c.set_fill1(f1);
    if (l) c.set_line(l);
    return change(c).hline(x1 - x0).vline(y1 - y0).hline(x0 - x1).vline(y0 - y1);
}

void Shape::write_with_styles(BitWriter &w, int style_version, bool morph) const {
    // The styles come first, because the records refer to them by index and their counts set the
    // index widths.
    write_fill_styles(w, fills, style_version, morph);
    write_line_styles(w, lines, style_version, morph);
    write_records(w, style_version, morph, fills.size(), lines.size());
}

namespace {
// Index widths for the records from `first` up to the next new-styles record: wide enough for the style
// counts and for every index those records use.
void index_widths(const std::vector<ShapeRecord> &records, size_t first, size_t fill_count, size_t line_count,
                  int forced_fill, int forced_line, int *fill_bits, int *line_bits) {
    // Starting from the style counts keeps the fields wide enough for an index the records have
    // not used. 5 fills give 3 bits, and a record using index 9 raises that to 4.
    uint32_t max_fill = (uint32_t)fill_count, max_line = (uint32_t)line_count;
    for (size_t i = first; i < records.size(); i++) {
        const ShapeRecord &r = records[i];
        if (r.kind != ShapeRecord::Change) continue;
        if (r.change.fill0) max_fill = std::max(max_fill, *r.change.fill0);
        if (r.change.fill1) max_fill = std::max(max_fill, *r.change.fill1);
        if (r.change.line) max_line = std::max(max_line, *r.change.line);
        // Checked after the indices of the same record, because these are written before its new
        // styles and still use the old width.
        if (r.change.new_styles) break;
    }
    *fill_bits = field_width(forced_fill, ub_bits(max_fill), 15, "NumFillBits");
    *line_bits = field_width(forced_line, ub_bits(max_line), 15, "NumLineBits");
}
}  // namespace

void Shape::write_records(BitWriter &w, int style_version, bool morph, size_t fill_count, size_t line_count) const {
    int fill_bits_now, line_bits_now;
    // These widths hold until a record brings new styles, which replaces them part way through the
    // loop.
    index_widths(records, 0, fill_count, line_count, fill_bits, line_bits, &fill_bits_now, &line_bits_now);
    w.align();
    w.ub((uint32_t)fill_bits_now, 4).ub((uint32_t)line_bits_now, 4);
    bool ended = false;
    for (size_t i = 0; i < records.size(); i++) {
        const ShapeRecord &r = records[i];
        switch (r.kind) {
        case ShapeRecord::End:
            // The end record is six zero bits: the non-edge type bit and five clear change flags.
            w.ub(0, 6);
            ended = true;
            break;
        case ShapeRecord::Change: {
            const StyleChange &c = r.change;
            bool any = c.new_styles || c.line || c.fill1 || c.fill0 || c.move;
            if (!any) fail("a style change record without any field would read as the end record");
            // The flags come in the reverse order of the fields they announce: new styles, line,
            // fill 1, fill 0, move. The fields below start with the move.
            w.flag(false).flag(c.new_styles).flag(c.line.has_value()).flag(c.fill1.has_value());
            w.flag(c.fill0.has_value()).flag(c.move.has_value());
            if (c.move) {
                int n = field_width(c.move_bits, sb_bits({c.move->first, c.move->second}), 31, "MoveBits");
                w.ub((uint32_t)n, 5).sb(c.move->first, n).sb(c.move->second, n);
            }
            if (c.fill0) w.ub(*c.fill0, fill_bits_now);
            if (c.fill1) w.ub(*c.fill1, fill_bits_now);
            if (c.line) w.ub(*c.line, line_bits_now);
            if (c.new_styles) {
                write_fill_styles(w, c.fills, style_version, morph);
                write_line_styles(w, c.lines, style_version, morph);
                // The new lists restart the indices, so the widths are worked out again from the
                // next record on. The forced widths come from this change record, not from the
                // shape.
                index_widths(records, i + 1, c.fills.size(), c.lines.size(), c.fill_bits, c.line_bits,
                             &fill_bits_now, &line_bits_now);
                w.ub((uint32_t)fill_bits_now, 4).ub((uint32_t)line_bits_now, 4);
            }
            ended = false;
            break;
        }
        case ShapeRecord::Straight: {
            // The stored number is the width less 2, so 2 is the narrowest field possible. A
            // horizontal line of 100 needs 8 bits and stores 6. Only the deltas that the form
            // writes are counted.
            int width = std::max(2, r.form == ShapeRecord::General      ? sb_bits({r.dx, r.dy})
                                    : r.form == ShapeRecord::Horizontal ? sb_bits(r.dx)
                                                                        : sb_bits(r.dy));
            int num_bits = field_width(r.num_bits, width - 2, 15, "edge NumBits");
            int n = num_bits + 2;
            // The first bit marks an edge and the second a straight one. Curves write false for
            // the second.
            w.flag(true).flag(true).ub((uint32_t)num_bits, 4);
            if (r.form == ShapeRecord::General) {
                w.flag(true).sb(r.dx, n).sb(r.dy, n);
            } else if (r.form == ShapeRecord::Vertical) {
                w.flag(false).flag(true).sb(r.dy, n);
            } else {
                w.flag(false).flag(false).sb(r.dx, n);
            }
            ended = false;
            break;
        }
        case ShapeRecord::Curved: {
            // The four deltas share one width, so a single long one widens the others. The stored
            // limit of 15 means at most 17 bits.
            int width = std::max(2, sb_bits({r.dx, r.dy, r.anchor_dx, r.anchor_dy}));
            int num_bits = field_width(r.num_bits, width - 2, 15, "edge NumBits");
            int n = num_bits + 2;
            w.flag(true).flag(false).ub((uint32_t)num_bits, 4);
            w.sb(r.dx, n).sb(r.dy, n).sb(r.anchor_dx, n).sb(r.anchor_dy, n);
            ended = false;
            break;
        }
        }
    }
    // An empty shape counts as not ended and gets its end record here. With auto_end off the
    // records can be left open.
    if (!ended && auto_end) w.ub(0, 6);
    w.align();
}

// ---- Filters and actions ---------------------------------------------------------------------------------

Filter Filter::drop_shadow(Color c, double bx, double by, double angle, double distance, double strength,
                           uint8_t passes, bool inner, bool knockout) {
    Filter f;
    f.id = filter::DropShadow;
    f.color = c;
    f.blur_x = bx;
    f.blur_y = by;
    f.angle = angle;
    f.distance = distance;
    f.strength = strength;
    f.passes = passes;
    f.inner = inner;
    f.knockout = knockout;
    return f;
}

Filter Filter::blur(double bx, double by, uint8_t passes) {
    Filter f;
    f.id = filter::Blur;
    f.blur_x = bx;
    f.blur_y = by;
    f.passes = passes;
    return f;
}

Filter Filter::glow(Color c, double bx, double by, double strength, uint8_t passes, bool inner, bool knockout) {
    // Uses the shadow's fields with angle and distance at 0. The glow record does not write those
    // two.
    Filter f = drop_shadow(c, bx, by, 0, 0, strength, passes, inner, knockout);
    f.id = filter::Glow;
    return f;
}

Filter Filter::bevel(Color shadow, Color highlight, double bx, double by, double angle, double distance,
                     double strength, uint8_t passes, bool inner, bool knockout, bool on_top) {
    // The shadow colour goes into the shared colour field and the highlight gets its own.
    Filter f = drop_shadow(shadow, bx, by, angle, distance, strength, passes, inner, knockout);
    f.id = filter::Bevel;
    f.highlight = highlight;
    f.on_top = on_top;
    return f;
}

Filter Filter::gradient_glow(std::vector<Color> colors, std::vector<uint8_t> ratios, double bx, double by,
                             double angle, double distance, double strength, uint8_t passes) {
    // The single colour stays at its default because the gradient's list takes its place. The list
    // sizes are checked on writing, not here.
    Filter f = drop_shadow(Color(), bx, by, angle, distance, strength, passes);
    f.id = filter::GradientGlow;
    f.colors = std::move(colors);
    f.ratios = std::move(ratios);
    return f;
}

Filter Filter::gradient_bevel(std::vector<Color> colors, std::vector<uint8_t> ratios, double bx, double by,
                              double angle, double distance, double strength, uint8_t passes) {
    Filter f = gradient_glow(std::move(colors), std::move(ratios), bx, by, angle, distance, strength, passes);
    f.id = filter::GradientBevel;
    return f;
}

Filter Filter::convolution(uint8_t mx, uint8_t my, std::vector<float> values, float divisor, float bias,
                           Color default_color, bool clamp, bool preserve_alpha) {
    Filter f;
    f.id = filter::Convolution;
    f.matrix_x = mx;
    f.matrix_y = my;
    // The values are not counted here. write fails if there are not matrix_x * matrix_y of them,
    // so a 3 by 3 matrix needs 9.
    f.matrix = std::move(values);
    f.divisor = divisor;
    f.bias = bias;
    f.default_color = default_color;
    f.clamp = clamp;
    f.preserve_alpha = preserve_alpha;
    return f;
}

Filter Filter::color_matrix(std::vector<float> values20) {
    Filter f;
    f.id = filter::ColorMatrix;
    f.matrix = std::move(values20);
    return f;
}

Filter Filter::unknown(uint8_t id, Bytes raw) { return record(id, std::move(raw)); }

Filter Filter::record(uint8_t id, Bytes raw) {
    Filter f;
    f.id = id;
    f.raw = std::move(raw);
    return f;
}

void Filter::write(BitWriter &w) const {
    w.u8(id);
    // Raw bytes replace the fields even for a known id. Ids past GradientBevel have no layout
    // here, so they take this way even with nothing to write.
    if (!raw.empty() || id > filter::GradientBevel) {
        w.bytes(raw);
        w.align();
        return;
    }
    auto gradient_colors = [&]() {
        // The single count byte serves both lists, so they must be equally long. The colours come
        // first as a block and then the ratios, not in pairs.
        if (colors.size() != ratios.size() || colors.size() > 255) fail("gradient filter colours and ratios");
        w.u8((uint8_t)colors.size());
        for (const Color &c : colors) c.write_rgba(w);
        for (uint8_t r : ratios) w.u8(r);
    };
    switch (id) {
    case filter::DropShadow:
        color.write_rgba(w);
        w.fixed16(blur_x).fixed16(blur_y).fixed16(angle).fixed16(distance).fixed8(strength);
        // Three flags leave 5 bits for the passes. Larger counts lose their high bits.
        w.flag(inner).flag(knockout).flag(composite_source).ub(passes, 5);
        break;
    case filter::Blur:
        w.fixed16(blur_x).fixed16(blur_y).ub(passes, 5).ub(0, 3);
        break;
    case filter::Glow:
        color.write_rgba(w);
        w.fixed16(blur_x).fixed16(blur_y).fixed8(strength);
        w.flag(inner).flag(knockout).flag(composite_source).ub(passes, 5);
        break;
    case filter::Bevel:
        // The highlight is written before the shadow colour.
        highlight.write_rgba(w);
        color.write_rgba(w);
        w.fixed16(blur_x).fixed16(blur_y).fixed16(angle).fixed16(distance).fixed8(strength);
        // The extra on_top flag takes a bit from the passes, leaving 4 here and in the gradient
        // filters, so at most 15.
        w.flag(inner).flag(knockout).flag(composite_source).flag(on_top).ub(passes, 4);
        break;
    case filter::GradientGlow:
    case filter::GradientBevel:
        gradient_colors();
        w.fixed16(blur_x).fixed16(blur_y).fixed16(angle).fixed16(distance).fixed8(strength);
        w.flag(inner).flag(knockout).flag(composite_source).flag(on_top).ub(passes, 4);
        break;
    case filter::Convolution:
        w.u8(matrix_x).u8(matrix_y).f32(divisor).f32(bias);
        if (matrix.size() != (size_t)matrix_x * matrix_y) fail("convolution matrix size");
        for (float v : matrix) w.f32(v);
        default_color.write_rgba(w);
        w.ub(0, 6).flag(clamp).flag(preserve_alpha);
        break;
    case filter::ColorMatrix:
        if (matrix.size() != 20) fail("a colour matrix holds 20 values");
        for (float v : matrix) w.f32(v);
        break;
    }
    w.align();
}

// A count given by the caller replaces only the count byte; the filters listed are still written.
// Without one, the list must fit a byte.
void write_filters(BitWriter &w, const std::vector<Filter> &filters, std::optional<uint8_t> count) {
    if (!count && filters.size() > 255) fail("a filter list holds at most 255 filters");
    w.u8(count ? *count : (uint8_t)filters.size());
    for (const Filter &f : filters) f.write(w);
}

void write_actions(BitWriter &w, const std::vector<Action> &actions) {
    for (const Action &a : actions) {
        w.u8(a.code);
        // Codes from 0x80 up carry a 16-bit length and a payload. Lower codes are a single byte,
        // so a payload on one would be read as further actions and is refused.
        if (a.code >= 0x80) {
            if (a.payload.size() > 0xFFFF) fail("an action payload holds at most 65535 bytes");
            w.u16((uint16_t)a.payload.size()).bytes(a.payload);
        } else if (!a.payload.empty()) {
            fail("actions below 0x80 carry no payload");
        }
    }
    // Code 0 ends the list, and is written for an empty one too.
    w.u8(0);
}

// ---- Sounds -------------------------------------------------------------------------------------------------

void SoundInfo::write(BitWriter &w) const {
    w.align();
    // The flags run in the reverse order of the fields: envelope, loops, out point, in point. The
    // in point is written first and the envelope last.
    w.ub(0, 2).flag(sync_stop).flag(sync_no_multiple).flag(envelope.has_value()).flag(loops.has_value());
    w.flag(out_point.has_value()).flag(in_point.has_value());
    if (in_point) w.u32(*in_point);
    if (out_point) w.u32(*out_point);
    if (loops) w.u16(*loops);
    if (envelope) {
        if (envelope->size() > 255) fail("an envelope holds at most 255 points");
        w.u8((uint8_t)envelope->size());
        for (const EnvelopePoint &p : *envelope) w.u32(p.pos44).u16(p.left).u16(p.right);
    }
}

// ---- Tags ---------------------------------------------------------------------------------------------------

Tag Tag::raw(Bytes exact) {
    Tag t;
    t.raw_bytes = std::move(exact);
    return t;
}

void Tag::append_to(Bytes &out) const {
    // Raw tags go out unchanged, header included. Code, body and length override play no part.
    if (raw_bytes) {
        out.insert(out.end(), raw_bytes->begin(), raw_bytes->end());
        return;
    }
    if (code > 1023) fail("tag code " + std::to_string(code) + " does not fit in 10 bits");
    if (body.size() > 0xFFFFFFFFu) fail("tag body too long");
    // A length override changes the header but not the body, so the two can be made to disagree.
    uint32_t n = length ? *length : (uint32_t)body.size();
    // A short header keeps the length in 6 bits, where 63 announces a 32-bit length instead. A
    // body of 62 bytes can be short; one of 63 cannot.
    bool long_form = header == Header::Long || (header == Header::Auto && n >= 63);
    if (header == Header::Short && n >= 63) fail("a short tag header holds lengths below 63");
    BitWriter w;
    if (long_form) {
        w.u16((uint16_t)(code << 6 | 63)).u32(n);
    } else {
        // The code takes the upper 10 bits. ShowFrame, code 1 with no body, becomes 40 00.
        w.u16((uint16_t)(code << 6 | n));
    }
    out.insert(out.end(), w.data().begin(), w.data().end());
    out.insert(out.end(), body.begin(), body.end());
}

Bytes Tag::bytes() const {
    Bytes out;
    append_to(out);
    return out;
}

// Raw tags are not looked into, so a ShowFrame written as raw bytes does not count.
size_t count_show_frames(const std::vector<Tag> &tags) {
    size_t n = 0;
    for (const Tag &t : tags)
        if (!t.raw_bytes && t.code == tagcode::ShowFrame) n++;
    return n;
}

namespace {
Tag make(uint16_t code, BitWriter &w) {
    // Closes a bit field left open, then hands the bytes to the tag.
    w.align();
    return Tag(code, w.take());
}

Tag asset_list(uint16_t code, const std::vector<Asset> &assets) {
    if (assets.size() > 0xFFFF) fail("at most 65535 assets");
    BitWriter w;
    w.u16((uint16_t)assets.size());
    for (const Asset &a : assets) w.u16(a.id).string(a.name);
    return make(code, w);
}

// Tags that end with the frame list of a timeline: the tags and, unless they end with End, an End tag.
void write_timeline(BitWriter &w, const std::vector<Tag> &tags, bool auto_end) {
    Bytes out;
    for (const Tag &t : tags) t.append_to(out);
    // A raw last tag is not recognised as End, so another End follows it unless auto_end is off.
    bool ends = !tags.empty() && !tags.back().raw_bytes && tags.back().code == tagcode::End;
    if (auto_end && !ends) end_tag().append_to(out);
    w.bytes(out);
}
}  // namespace

Tag end_tag() { return Tag(tagcode::End, {}); }
Tag show_frame() { return Tag(tagcode::ShowFrame, {}); }

Tag set_background_color(Color c) {
    BitWriter w;
    c.write_rgb(w);
    return make(tagcode::SetBackgroundColor, w);
}

Tag remove_object(uint16_t id, uint16_t depth) {
    BitWriter w;
    w.u16(id).u16(depth);
    return make(tagcode::RemoveObject, w);
}

Tag remove_object2(uint16_t depth) {
    BitWriter w;
    w.u16(depth);
    return make(tagcode::RemoveObject2, w);
}

Tag frame_label(const std::string &name, bool named_anchor) {
    BitWriter w;
    w.string(name);
    // The anchor is a single byte behind the name. An ordinary label leaves it out altogether.
    if (named_anchor) w.u8(1);
    return make(tagcode::FrameLabel, w);
}

Tag set_tab_index(uint16_t depth, uint16_t tab_index) {
    BitWriter w;
    w.u16(depth).u16(tab_index);
    return make(tagcode::SetTabIndex, w);
}

Tag start_sound(uint16_t sound_id, const SoundInfo &info) {
    BitWriter w;
    w.u16(sound_id);
    info.write(w);
    return make(tagcode::StartSound, w);
}

Tag start_sound2(const std::string &class_name, const SoundInfo &info) {
    BitWriter w;
    w.string(class_name);
    info.write(w);
    return make(tagcode::StartSound2, w);
}

Tag do_action(const std::vector<Action> &actions) {
    BitWriter w;
    write_actions(w, actions);
    return make(tagcode::DoAction, w);
}

Tag do_init_action(uint16_t sprite_id, const std::vector<Action> &actions) {
    BitWriter w;
    w.u16(sprite_id);
    write_actions(w, actions);
    return make(tagcode::DoInitAction, w);
}

Tag define_button_cxform(uint16_t button_id, const ColorTransform &cx) {
    BitWriter w;
    w.u16(button_id);
    // Written without alpha, unlike the transforms of version 2 buttons.
    cx.write(w, false);
    return make(tagcode::DefineButtonCxform, w);
}

Tag define_scaling_grid(uint16_t id, const Rect &grid) {
    BitWriter w;
    w.u16(id);
    grid.write(w);
    return make(tagcode::DefineScalingGrid, w);
}

Tag define_binary_data(uint16_t id, const Bytes &data, uint32_t reserved) {
    BitWriter w;
    w.u16(id).u32(reserved).bytes(data);
    return make(tagcode::DefineBinaryData, w);
}

Tag define_font_name(uint16_t font_id, const std::string &name, const std::string &copyright) {
    BitWriter w;
    w.u16(font_id).string(name).string(copyright);
    return make(tagcode::DefineFontName, w);
}

Tag define_font4(uint16_t id, const std::string &name, const Bytes &cff_data, bool italic, bool bold) {
    BitWriter w;
    // The font data flag follows from the data, so an empty block gives a font that is only named.
    w.u16(id).ub(0, 5).flag(!cff_data.empty()).flag(italic).flag(bold);
    w.string(name).bytes(cff_data);
    return make(tagcode::DefineFont4, w);
}

Tag csm_text_settings(uint16_t text_id, uint8_t use_flash_type, uint8_t grid_fit, float thickness, float sharpness) {
    BitWriter w;
    w.u16(text_id).ub(use_flash_type, 2).ub(grid_fit, 3).ub(0, 3).f32(thickness).f32(sharpness).u8(0);
    return make(tagcode::CSMTextSettings, w);
}

Tag jpeg_tables(const Bytes &data) { return Tag(tagcode::JPEGTables, data); }

Tag define_bits(uint16_t id, const Bytes &jpeg) {
    BitWriter w;
    w.u16(id).bytes(jpeg);
    return make(tagcode::DefineBits, w);
}

Tag define_bits_jpeg2(uint16_t id, const Bytes &jpeg) {
    BitWriter w;
    w.u16(id).bytes(jpeg);
    return make(tagcode::DefineBitsJPEG2, w);
}

Tag define_bits_jpeg3_zlib(uint16_t id, const Bytes &jpeg, const Bytes &alpha_zlib) {
    BitWriter w;
    // The JPEG's size comes first, because it tells a reader where the alpha data starts. The
    // alpha is taken as already compressed; define_bits_jpeg3 compresses it first.
    w.u16(id).u32((uint32_t)jpeg.size()).bytes(jpeg).bytes(alpha_zlib);
    return make(tagcode::DefineBitsJPEG3, w);
}

Tag define_bits_jpeg3(uint16_t id, const Bytes &jpeg, const Bytes &alpha) {
    return define_bits_jpeg3_zlib(id, jpeg, zlib_compress(alpha));
}

Tag define_bits_jpeg4(uint16_t id, uint16_t deblock, const Bytes &jpeg, const Bytes &alpha) {
    BitWriter w;
    // The size counts the JPEG alone and not the deblocking value between them.
    w.u16(id).u32((uint32_t)jpeg.size()).u16(deblock).bytes(jpeg).bytes(zlib_compress(alpha));
    return make(tagcode::DefineBitsJPEG4, w);
}

Tag file_attributes(const FileAttributesFlags &f) {
    BitWriter w;
    // One byte of flags and 24 zero bits. With as3 alone the first byte is 08.
    w.ub(0, 1).flag(f.use_direct_blit).flag(f.use_gpu).flag(f.has_metadata).flag(f.as3).ub(0, 2);
    w.flag(f.use_network).ub(0, 24);
    return make(tagcode::FileAttributes, w);
}

Tag file_attributes_raw(uint32_t bits) {
    BitWriter w;
    // Written from the highest bit down, so the top byte comes first, the opposite of u32:
    // 0x08000000 gives 08 00 00 00.
    w.ub(bits, 32);
    return make(tagcode::FileAttributes, w);
}

Tag metadata(const std::string &xml) {
    BitWriter w;
    w.string(xml);
    return make(tagcode::Metadata, w);
}

Tag script_limits(uint16_t max_recursion_depth, uint16_t timeout_seconds) {
    BitWriter w;
    w.u16(max_recursion_depth).u16(timeout_seconds);
    return make(tagcode::ScriptLimits, w);
}

Tag export_assets(const std::vector<Asset> &assets) { return asset_list(tagcode::ExportAssets, assets); }
Tag symbol_class(const std::vector<Asset> &symbols) { return asset_list(tagcode::SymbolClass, symbols); }

Tag import_assets(const std::string &url, const std::vector<Asset> &assets) {
    BitWriter w;
    w.string(url);
    // The list is built as a tag only to reuse its body, which is then placed behind the URL.
    Tag list = asset_list(tagcode::ImportAssets, assets);
    w.bytes(list.body);
    return make(tagcode::ImportAssets, w);
}

Tag import_assets2(const std::string &url, const std::vector<Asset> &assets) {
    BitWriter w;
    // The second form puts two bytes, 1 and 0, between the URL and the list.
    w.string(url).u8(1).u8(0);
    Tag list = asset_list(tagcode::ImportAssets2, assets);
    w.bytes(list.body);
    return make(tagcode::ImportAssets2, w);
}

Tag define_scene_and_frame_label_data(const std::vector<Scene> &scenes, const std::vector<Label> &labels) {
    BitWriter w;
    // The counts, scene offsets and label frames have variable length, so small values take one
    // byte.
    w.encoded_u32((uint32_t)scenes.size());
    for (const Scene &s : scenes) w.encoded_u32(s.frame_offset).string(s.name);
    w.encoded_u32((uint32_t)labels.size());
    for (const Label &l : labels) w.encoded_u32(l.frame).string(l.label);
    return make(tagcode::DefineSceneAndFrameLabelData, w);
}

Tag do_abc(const Bytes &abc) { return Tag(tagcode::DoABC, abc); }

Tag do_abc2(uint32_t flags, const std::string &name, const Bytes &abc) {
    BitWriter w;
    w.u32(flags).string(name).bytes(abc);
    return make(tagcode::DoABC2, w);
}

Bytes placeholder_abc() {
    BitWriter w;
    // Minor version 16 and major version 46, followed by twelve empty tables: 16 bytes in all.
    w.u16(16).u16(46);
    for (int i = 0; i < 7; i++) w.encoded_u32(0);  // int, uint, double, string, namespace, ns set, multiname
    for (int i = 0; i < 5; i++) w.encoded_u32(0);  // methods, metadata, classes, scripts, method bodies
    return w.take();
}

Tag enable_debugger(const std::string &password_md5) {
    BitWriter w;
    w.string(password_md5);
    return make(tagcode::EnableDebugger, w);
}

Tag enable_debugger2(const std::string &password_md5) {
    BitWriter w;
    // Two zero bytes precede the password, unlike in the first form.
    w.u16(0).string(password_md5);
    return make(tagcode::EnableDebugger2, w);
}

Tag debug_id(const std::array<uint8_t, 16> &uuid) {
    BitWriter w;
    w.bytes(uuid.data(), uuid.size());
    return make(tagcode::DebugID, w);
}

Tag protect(const std::optional<std::string> &password_md5) {
    BitWriter w;
    // No password leaves the body empty, while an empty string still writes its terminator.
    if (password_md5) w.string(*password_md5);
    return make(tagcode::Protect, w);
}

Tag product_info(uint32_t product_id, uint32_t edition, uint8_t major, uint8_t minor, uint64_t build,
                 uint64_t compile_date_ms) {
    BitWriter w;
    w.u32(product_id).u32(edition).u8(major).u8(minor).u64(build).u64(compile_date_ms);
    return make(tagcode::ProductInfo, w);
}

Tag sound_stream_head(int version, uint8_t playback_rate, bool playback_16bit, bool playback_stereo,
                      uint8_t compression, uint8_t stream_rate, bool stream_16bit, bool stream_stereo,
                      uint16_t samples_per_block, int16_t latency_seek) {
    BitWriter w;
    w.ub(0, 4).ub(playback_rate, 2).flag(playback_16bit).flag(playback_stereo);
    w.ub(compression, 4).ub(stream_rate, 2).flag(stream_16bit).flag(stream_stereo);
    w.u16(samples_per_block);
    // Only MP3 streams, compression 2, carry the seek value. For the others latency_seek is
    // ignored.
    if (compression == 2) w.i16(latency_seek);
    return make(version == 2 ? tagcode::SoundStreamHead2 : tagcode::SoundStreamHead, w);
}

Tag sound_stream_block(const Bytes &data) { return Tag(tagcode::SoundStreamBlock, data); }

Tag define_video_stream(uint16_t id, uint16_t frames, uint16_t width, uint16_t height, uint8_t deblocking,
                        bool smoothing, uint8_t codec) {
    BitWriter w;
    w.u16(id).u16(frames).u16(width).u16(height).ub(0, 4).ub(deblocking, 3).flag(smoothing).u8(codec);
    return make(tagcode::DefineVideoStream, w);
}

Tag video_frame(uint16_t stream_id, uint16_t frame, const Bytes &data) {
    BitWriter w;
    w.u16(stream_id).u16(frame).bytes(data);
    return make(tagcode::VideoFrame, w);
}

// ---- Definition tags -----------------------------------------------------------------------------------

Tag DefineShape::tag() const {
    static const uint16_t codes[] = {tagcode::DefineShape, tagcode::DefineShape2, tagcode::DefineShape3,
                                     tagcode::DefineShape4};
    // Checked before the version indexes the table of codes.
    if (version < 1 || version > 4) fail("DefineShape version " + std::to_string(version));
    BitWriter w;
    w.u16(id);
    bounds.write(w);
    // Version 4 adds the edge bounds and a byte of flags. The bounds may end inside a byte, so the
    // flags need an explicit align.
    if (version == 4) {
        edge_bounds.write(w);
        w.align();
        w.ub(0, 5).flag(uses_fill_winding_rule).flag(uses_non_scaling_strokes).flag(uses_scaling_strokes);
    }
    shape.write_with_styles(w, version, false);
    return make(codes[version - 1], w);
}

Tag DefineMorphShape::tag() const {
    if (version != 1 && version != 2) fail("DefineMorphShape version " + std::to_string(version));
    // The first morph version uses the styles of DefineShape3. The second uses those of
    // DefineShape4, with caps, joins and filled strokes.
    int style_version = version == 1 ? 3 : 4;
    BitWriter w;
    w.u16(id);
    start_bounds.write(w);
    end_bounds.write(w);
    if (version == 2) {
        start_edge_bounds.write(w);
        end_edge_bounds.write(w);
        w.align();
        w.ub(0, 6).flag(uses_non_scaling_strokes).flag(uses_scaling_strokes);
    }
    // Room for the offset to the end edges, which is known only once the styles and the start
    // edges are written.
    size_t offset_at = w.size();
    w.u32(0);
    write_fill_styles(w, fills, style_version, true);
    write_line_styles(w, lines, style_version, true);
    start_edges.write_records(w, style_version, true, fills.size(), lines.size());
    // Counts from behind the 4-byte field. If the field is at 20 and the start edges end at 100,
    // it is 76. write_records ends on a whole byte, so the size is exact.
    w.patch_u32(offset_at, offset ? *offset : (uint32_t)(w.size() - offset_at - 4));
    // The end edges have no styles of their own, so their index widths come only from indices
    // their records use.
    end_edges.write_records(w, style_version, true, 0, 0);
    return make(version == 1 ? tagcode::DefineMorphShape : tagcode::DefineMorphShape2, w);
}

Tag PlaceObject::tag() const {
    BitWriter w;
    w.u16(id).u16(depth);
    matrix.write(w);
    // No flag announces the transform; a reader knows it by the bytes left in the tag. It has no
    // alpha.
    if (cxform) cxform->write(w, false);
    return make(tagcode::PlaceObject, w);
}

void ClipActions::write(BitWriter &w) const {
    // Event flags are 32 bits wide from SWF 6 on and 16 before, including the zero that ends the
    // list. In the narrow form the high events are cut off.
    bool wide = swf_version >= 6;
    auto flags = [&](uint32_t v) {
        if (wide)
            w.u32(v);
        else
            w.u16((uint16_t)v);
    };
    w.u16(0);
    flags(all_events);
    for (const ClipActionRecord &r : records) {
        flags(r.events);
        BitWriter body;
        // The key code exists only with this event bit. It belongs to the body, so the length
        // below counts it.
        if (r.events & 0x20000) body.u8(r.key_code);
        write_actions(body, r.actions);
        w.u32((uint32_t)body.size()).bytes(body.data());
    }
    flags(0);
}

namespace {
// The fields PlaceObject2 and PlaceObject3 share: the first flags byte, and the fields from the character
// id to the clip depth in the file's order.
template <typename Place>
uint8_t place_flags(const Place &p) {
    // Bits follow from which optional fields are set, so flags and fields agree unless the caller
    // overrides the byte.
    return (uint8_t)((p.clip_actions ? 0x80 : 0) | (p.clip_depth ? 0x40 : 0) | (p.name ? 0x20 : 0) |
                     (p.ratio ? 0x10 : 0) | (p.cxform ? 0x08 : 0) | (p.matrix ? 0x04 : 0) | (p.id ? 0x02 : 0) |
                     (p.move ? 0x01 : 0));
}

template <typename Place>
void write_place_fields(BitWriter &w, const Place &p) {
    if (p.id) w.u16(*p.id);
    if (p.matrix) p.matrix->write(w);
    // Placed from version 2 on, a transform includes alpha.
    if (p.cxform) p.cxform->write(w, true);
    if (p.ratio) w.u16(*p.ratio);
    if (p.name) w.string(*p.name);
    if (p.clip_depth) w.u16(*p.clip_depth);
}
}  // namespace

Tag PlaceObject2::tag() const {
    BitWriter w;
    // Raw flags replace only the byte. The fields still follow from what is set, so a mismatch can
    // be built on purpose.
    w.u8(raw_flags ? *raw_flags : place_flags(*this)).u16(depth);
    write_place_fields(w, *this);
    if (clip_actions) clip_actions->write(w);
    return make(tagcode::PlaceObject2, w);
}

Tag PlaceObject3::tag() const {
    uint8_t flags1 = place_flags(*this);
    uint8_t flags2 = (uint8_t)((background ? 0x40 : 0) | (visible ? 0x20 : 0) | (has_image ? 0x10 : 0) |
                               (class_name ? 0x08 : 0) | (bitmap_cache ? 0x04 : 0) | (blend_mode ? 0x02 : 0) |
                               (filters ? 0x01 : 0));
    BitWriter w;
    w.u8(raw_flags1 ? *raw_flags1 : flags1).u8(raw_flags2 ? *raw_flags2 : flags2).u16(depth);
    // The class name goes ahead of the shared fields, while the other additions of this version
    // follow them.
    if (class_name) w.string(*class_name);
    write_place_fields(w, *this);
    if (filters) write_filters(w, *filters);
    if (blend_mode) w.u8(*blend_mode);
    if (bitmap_cache) w.u8(*bitmap_cache);
    // The flag tells that the byte is there; the byte itself says whether the object is shown.
    if (visible) w.u8(*visible);
    if (background) background->write_rgba(w);
    if (clip_actions) clip_actions->write(w);
    return make(tagcode::PlaceObject3, w);
}

Tag DefineSprite::tag() const {
    BitWriter w;
    size_t frames = show_frames();
    // Only a computed count is checked. A given frame_count is written as it is, whatever the tags
    // hold.
    if (!frame_count && frames > 0xFFFF) fail("a sprite holds at most 65535 frames");
    w.u16(id).u16(frame_count ? *frame_count : (uint16_t)frames);
    write_timeline(w, tags, auto_end);
    return make(tagcode::DefineSprite, w);
}

namespace {
DefineBitsLossless lossless(int version, uint16_t id, uint8_t format, uint16_t width, uint16_t height,
                            const Bytes &pixel_data) {
    DefineBitsLossless d;
    d.version = version;
    d.id = id;
    d.format = format;
    d.width = width;
    d.height = height;
    // The pixels arrive laid out as the format wants them and are compressed here.
    d.zlib_data = zlib_compress(pixel_data);
    return d;
}

Bytes padded_rows(const Bytes &pixels, size_t row_bytes, size_t height) {
    // Rounds a row up to a multiple of 4 bytes: 5 becomes 8, with three zero bytes appended. The
    // pixels must hold row_bytes * height bytes, which callers ensure by checking the pixel count.
    size_t stride = (row_bytes + 3) & ~(size_t)3;
    Bytes out;
    out.reserve(stride * height);
    for (size_t y = 0; y < height; y++) {
        out.insert(out.end(), pixels.begin() + (std::ptrdiff_t)(y * row_bytes),
                   pixels.begin() + (std::ptrdiff_t)((y + 1) * row_bytes));
        out.resize(out.size() + (stride - row_bytes), 0);
    }
    return out;
}
}  // namespace

DefineBitsLossless DefineBitsLossless::colormapped(int version, uint16_t id, uint16_t width, uint16_t height,
                                                   const std::vector<Color> &palette,
                                                   const std::vector<uint8_t> &indices) {
    if (palette.empty() || palette.size() > 256) fail("a colour table holds 1 to 256 entries");
    if (indices.size() != (size_t)width * height) fail("colour-mapped pixel count");
    BitWriter w;
    for (const Color &c : palette) {
        if (version == 2)
            c.write_rgba(w);
        else
            c.write_rgb(w);
    }
    // The colour table and the padded rows are compressed as one block, with the table first.
    w.bytes(padded_rows(Bytes(indices.begin(), indices.end()), width, height));
    DefineBitsLossless d = lossless(version, id, 3, width, height, w.data());
    // Stored less one, so that 256 entries fit the byte.
    d.color_table_size = (uint8_t)(palette.size() - 1);
    return d;
}

DefineBitsLossless DefineBitsLossless::rgb15(int version, uint16_t id, uint16_t width, uint16_t height,
                                             const std::vector<uint16_t> &pixels) {
    if (pixels.size() != (size_t)width * height) fail("15-bit pixel count");
    Bytes raw;
    for (uint16_t p : pixels) {
        // High byte first, unlike the integers of the tags.
        raw.push_back((uint8_t)(p >> 8));
        raw.push_back((uint8_t)p);
    }
    return lossless(version, id, 4, width, height, padded_rows(raw, (size_t)width * 2, height));
}

DefineBitsLossless DefineBitsLossless::argb(int version, uint16_t id, uint16_t width, uint16_t height,
                                            const std::vector<uint32_t> &pixels) {
    if (pixels.size() != (size_t)width * height) fail("32-bit pixel count");
    Bytes raw;
    raw.reserve(pixels.size() * 4);
    for (uint32_t p : pixels) {
        // Alpha first, then the colours. Rows need no padding, as 4-byte pixels already end on a
        // multiple of 4.
        raw.push_back((uint8_t)(p >> 24));
        raw.push_back((uint8_t)(p >> 16));
        raw.push_back((uint8_t)(p >> 8));
        raw.push_back((uint8_t)p);
    }
    return lossless(version, id, 5, width, height, raw);
}

Tag DefineBitsLossless::tag() const {
    BitWriter w;
    w.u16(id).u8(format).u16(width).u16(height);
    // The size byte exists only for colour-mapped images.
    if (format == 3) w.u8(color_table_size);
    w.bytes(zlib_data);
    return make(version == 2 ? tagcode::DefineBitsLossless2 : tagcode::DefineBitsLossless, w);
}

namespace {
Bytes glyph_bytes(const Shape &glyph) {
    BitWriter g;
    // Glyphs have no style lists, so the index widths come from the indices their records use;
    // fill 1 alone needs one bit.
    glyph.write_records(g, 1, false, 0, 0);
    return g.take();
}
}  // namespace

Tag DefineFont::tag() const {
    std::vector<Bytes> shapes;
    for (const Shape &s : glyphs) shapes.push_back(glyph_bytes(s));
    BitWriter w;
    w.u16(id);
    // Offsets count from the start of the table, which has 2 bytes a glyph. Glyphs of 10 and 12
    // bytes get offsets 4 and 14.
    size_t at = 2 * shapes.size();
    for (size_t i = 0; i < shapes.size(); i++) {
        // An override changes the number written but not the running position, so later computed
        // offsets stay true to the data.
        uint32_t off = offsets && i < offsets->size() ? (*offsets)[i] : (uint32_t)at;
        if (off > 0xFFFF) fail("DefineFont offsets are 16 bits");
        w.u16((uint16_t)off);
        at += shapes[i].size();
    }
    // Further overrides lengthen the table with entries that have no glyph.
    if (offsets)
        for (size_t i = shapes.size(); i < offsets->size(); i++) w.u16((*offsets)[i]);
    for (const Bytes &s : shapes) w.bytes(s);
    return make(tagcode::DefineFont, w);
}

Tag DefineFont2::tag() const {
    if (version != 2 && version != 3) fail("DefineFont2 version " + std::to_string(version));
    size_t n = glyphs.size();
    if (n > 0xFFFF) fail("a font holds at most 65535 glyphs");
    if (codes.size() != n) fail("a font needs one code per glyph");
    if (layout && (layout->advances.size() != n || layout->bounds.size() != n))
        fail("a font layout needs one advance and one bounds box per glyph");

    std::vector<size_t> order;
    if (write_order) {
        // Changes only the order of the shape data in the file. The offsets and codes stay in
        // glyph order, so offsets may run backwards.
        order = *write_order;
        std::vector<size_t> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 0; i < sorted.size(); i++)
            if (sorted.size() != n || sorted[i] != i) fail("write_order must list every glyph once");
    } else {
        for (size_t i = 0; i < n; i++) order.push_back(i);
    }
    std::vector<Bytes> shapes(n);
    size_t shapes_size = 0;
    for (size_t i = 0; i < n; i++) {
        shapes[i] = glyph_bytes(glyphs[i]);
        shapes_size += shapes[i].size();
    }
    // An empty font has no code offset unless asked for. The choice also changes the table size
    // that the offsets start from.
    bool with_code_offset = n > 0 || code_table_offset_when_empty;
    // Offsets count from the start of the offset table; the table holds n offsets and the code offset.
    bool wide = wide_offsets ? *wide_offsets : false;
    if (!wide_offsets) {
        // Sized as if the entries were 2 bytes. 1000 glyphs give a table of 2002 bytes; with 64000
        // bytes of shapes the total of 66002 passes 65535, so 4-byte entries are used.
        size_t table = 2 * (n + (with_code_offset ? 1 : 0));
        wide = table + shapes_size > 0xFFFF;
    }
    size_t entry = wide ? 4 : 2;
    size_t table_size = entry * (n + (with_code_offset ? 1 : 0));
    std::vector<uint32_t> glyph_offset(n);
    size_t at = table_size;
    // Walks in file order but stores by glyph. With sizes 10 and 12, order 1, 0 and a narrow table
    // of 6 bytes, glyph 1 lies at 6, glyph 0 at 18 and the codes at 28.
    for (size_t k : order) {
        glyph_offset[k] = (uint32_t)at;
        at += shapes[k].size();
    }
    uint32_t code_offset = (uint32_t)at;

    BitWriter w;
    w.u16(id);
    w.flag(layout.has_value()).flag(shift_jis).flag(small_text).flag(ansi).flag(wide).flag(wide_codes);
    w.flag(italic).flag(bold);
    w.u8(language).pstring(name).u16((uint16_t)n);
    auto offset_field = [&](uint32_t v) {
        if (wide)
            w.u32(v);
        else
            w.u16((uint16_t)v);
    };
    for (size_t i = 0; i < n; i++) offset_field(offsets && i < offsets->size() ? (*offsets)[i] : glyph_offset[i]);
    if (with_code_offset) offset_field(code_offset);
    // Must use the same order as the offsets above.
    for (size_t k : order) w.bytes(shapes[k]);
    auto code_field = [&](uint16_t v) {
        if (wide_codes)
            w.u16(v);
        else
            w.u8((uint8_t)v);
    };
    // One code a glyph in glyph order. Narrow codes keep only the low byte.
    for (uint16_t c : codes) code_field(c);
    if (layout) {
        w.u16(layout->ascent).u16(layout->descent).i16(layout->leading);
        for (int16_t a : layout->advances) w.i16(a);
        for (const Rect &r : layout->bounds) r.write(w);
        // A box may end inside a byte. Each box aligns before it starts, and this closes the last
        // one.
        w.align();
        if (layout->kerning.size() > 0xFFFF) fail("at most 65535 kerning records");
        w.u16((uint16_t)layout->kerning.size());
        for (const KerningRecord &k : layout->kerning) {
            // Kerning codes have the same width as the code table.
            code_field(k.code1);
            code_field(k.code2);
            w.i16(k.adjustment);
        }
    }
    return make(version == 2 ? tagcode::DefineFont2 : tagcode::DefineFont3, w);
}

Tag DefineFontInfo::tag() const {
    BitWriter w;
    w.u16(font_id).pstring(name);
    w.ub(0, 2).flag(small_text).flag(shift_jis).flag(ansi).flag(italic).flag(bold).flag(wide_codes);
    // The language byte exists only in the second version.
    if (version == 2) w.u8(language);
    for (uint16_t c : codes) {
        if (wide_codes)
            w.u16(c);
        else
            w.u8((uint8_t)c);
    }
    return make(version == 2 ? tagcode::DefineFontInfo2 : tagcode::DefineFontInfo, w);
}

Tag DefineFontAlignZones::tag() const {
    BitWriter w;
    w.u16(font_id).ub(csm_table_hint, 2).ub(0, 6);
    for (const ZoneRecord &z : zones) {
        // A count precedes the zones of each glyph, and the byte of mask flags follows them.
        w.u8((uint8_t)z.zones.size());
        for (const AlignZone &a : z.zones) w.f16(a.coordinate).f16(a.range);
        w.ub(0, 6).flag(z.mask_y).flag(z.mask_x);
    }
    return make(tagcode::DefineFontAlignZones, w);
}

Tag DefineText::tag() const {
    // One pair of widths serves the whole tag, so the largest index and the widest advance across
    // the runs decide. A largest index of 5 gives 3 bits.
    uint32_t max_index = 0;
    int advance_width = 0;
    for (const TextRun &r : records)
        for (const GlyphEntry &g : r.glyphs) {
            max_index = std::max(max_index, g.index);
            advance_width = std::max(advance_width, sb_bits(g.advance));
        }
    int gbits = glyph_bits ? *glyph_bits : ub_bits_max({max_index});
    int abits = advance_bits ? *advance_bits : advance_width;
    if (gbits > 32 || abits > 32) fail("glyph fields wider than 32 bits");
    BitWriter w;
    w.u16(id);
    bounds.write(w);
    matrix.write(w);
    w.u8((uint8_t)gbits).u8((uint8_t)abits);
    for (const TextRun &r : records) {
        // The high bit is set in each record, so its first byte cannot be taken for the zero that
        // ends the list.
        w.u8((uint8_t)(0x80 | (r.font_id ? 8 : 0) | (r.color ? 4 : 0) | (r.y ? 2 : 0) | (r.x ? 1 : 0)));
        if (r.font_id) w.u16(*r.font_id);
        if (r.color) {
            if (version == 2)
                r.color->write_rgba(w);
            else
                r.color->write_rgb(w);
        }
        if (r.x) w.i16(*r.x);
        if (r.y) w.i16(*r.y);
        // The height depends on the font flag but comes after colour and position, not next to the
        // font id.
        if (r.font_id) w.u16(r.height);
        if (r.glyphs.size() > 255) fail("a text record holds at most 255 glyphs");
        w.u8((uint8_t)r.glyphs.size());
        for (const GlyphEntry &g : r.glyphs) w.ub(g.index, gbits).sb(g.advance, abits);
        // Glyph entries are packed bits, and the next record starts on a byte.
        w.align();
    }
    w.u8(0);
    return make(version == 2 ? tagcode::DefineText2 : tagcode::DefineText, w);
}

Tag DefineEditText::tag() const {
    BitWriter w;
    w.u16(id);
    bounds.write(w);
    w.align();
    // Sixteen flags in two bytes, which tell a reader which of the fields below are present.
    w.flag(initial_text.has_value()).flag(word_wrap).flag(multiline).flag(password).flag(read_only);
    w.flag(color.has_value()).flag(max_length.has_value()).flag(font_id.has_value());
    w.flag(font_class.has_value()).flag(auto_size).flag(layout.has_value()).flag(no_select).flag(border);
    w.flag(was_static).flag(html).flag(use_outlines);
    if (font_id) w.u16(*font_id);
    if (font_class) w.string(*font_class);
    // A font given by id or by class name brings the height with it.
    if (font_id || font_class) w.u16(height);
    if (color) color->write_rgba(w);
    if (max_length) w.u16(*max_length);
    if (layout) {
        w.u8(layout->align).u16(layout->left_margin).u16(layout->right_margin).u16(layout->indent);
        w.i16(layout->leading);
    }
    // The variable name has no flag, so an empty one still writes its terminator.
    w.string(variable_name);
    if (initial_text) w.string(*initial_text);
    return make(tagcode::DefineEditText, w);
}

void ButtonEntry::write(BitWriter &w, int button_version) const {
    w.align();
    // The flags for blend mode and filters share a byte with the four button states. Higher state
    // bits are dropped.
    w.ub(0, 2).flag(blend_mode.has_value()).flag(filters.has_value()).ub(states & 0x0F, 4);
    w.u16(id).u16(depth);
    matrix.write(w);
    // Only version 2 buttons carry a colour transform in each record.
    if (button_version == 2) cxform.write(w, true);
    if (filters) write_filters(w, *filters);
    if (blend_mode) w.u8(*blend_mode);
    w.align();
}

Tag DefineButton::tag() const {
    BitWriter w;
    w.u16(id);
    for (const ButtonEntry &r : records) r.write(w, 1);
    // A zero byte in place of a record's flags ends the list.
    w.u8(0);
    write_actions(w, actions);
    return make(tagcode::DefineButton, w);
}

Tag DefineButton2::tag() const {
    BitWriter w;
    w.u16(id).ub(0, 7).flag(track_as_menu);
    size_t offset_at = w.size();
    w.u16(0);
    for (const ButtonEntry &r : records) r.write(w, 2);
    w.u8(0);
    // Counts from the offset field itself, not from behind it: a field at 3 and actions at 23 give
    // 20. Without conditions it is 0.
    uint16_t computed = conditions.empty() ? 0 : (uint16_t)(w.size() - offset_at);
    w.patch_u16(offset_at, action_offset ? *action_offset : computed);
    for (size_t i = 0; i < conditions.size(); i++) {
        const ButtonCondAction &c = conditions[i];
        BitWriter body;
        body.u8(c.transitions).ub(c.key_press, 7).flag(c.over_down_to_idle);
        write_actions(body, c.actions);
        bool last = i + 1 == conditions.size();
        if (!last && body.size() + 2 > 0xFFFF) fail("a button condition holds at most 65533 bytes");
        // The size includes its own 2 bytes and so leads to the next condition. 0 marks the last
        // one, whose length is therefore not limited by the field.
        w.u16(last ? 0 : (uint16_t)(body.size() + 2)).bytes(body.data());
    }
    return make(tagcode::DefineButton2, w);
}

Tag DefineButtonSound::tag() const {
    BitWriter w;
    w.u16(button_id);
    for (size_t i = 0; i < 4; i++) {
        w.u16(sounds[i]);
        // A slot without a sound is just the id 0, with no sound info behind it.
        if (sounds[i]) infos[i].write(w);
    }
    return make(tagcode::DefineButtonSound, w);
}

Tag DefineSound::tag() const {
    BitWriter w;
    // Format, rate, sample size and stereo share one byte. The sample count is written as given
    // and not compared with the data.
    w.u16(id).ub(format, 4).ub(rate, 2).flag(is_16bit).flag(stereo).u32(sample_count).bytes(data);
    return make(tagcode::DefineSound, w);
}

// ---- Movies ---------------------------------------------------------------------------------------------------

Movie &Movie::stage(double width_px, double height_px) {
    frame = Rect::pixels(0, 0, width_px, height_px);
    return *this;
}

Movie &Movie::rate(double fps) {
    // 8.8 fixed point: 10 frames a second become 2560.
    frame_rate = (uint16_t)std::lround(fps * 256.0);
    return *this;
}

Movie &Movie::compressed(bool on) {
    // Makes sure there is a first letter to change. A signature of 3 characters keeps the other
    // two.
    if (signature.size() != 3) signature = "FWS";
    signature[0] = on ? 'C' : 'F';
    return *this;
}

Bytes Movie::body() const {
    BitWriter w;
    frame.write(w);
    size_t frames = show_frames();
    // A computed count stops at 65535, where a sprite would fail.
    w.u16(frame_rate).u16(frame_count ? *frame_count : (uint16_t)std::min<size_t>(frames, 0xFFFF));
    write_timeline(w, tags, auto_end);
    return w.take();
}

Bytes Movie::bytes() const {
    Bytes b = body();
    BitWriter w;
    w.bytes(signature.data(), signature.size()).u8(version);
    // The length is that of the uncompressed file including the 8-byte header, so it is taken
    // before the body is compressed.
    w.u32(file_length ? *file_length : (uint32_t)(8 + b.size()));
    Bytes out = w.take();
    // Only the body is compressed, and only the first letter of the signature decides. The header
    // stays readable.
    if (!signature.empty() && signature[0] == 'C') b = zlib_compress(b, compression_level);
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// ---- Utilities ------------------------------------------------------------------------------------------------

Bytes cut(const Bytes &data, size_t n) {
    // An n past the end gives the whole data.
    return Bytes(data.begin(), data.begin() + (std::ptrdiff_t)std::min(n, data.size()));
}

Bytes zlib_compress(const Bytes &data, int level) {
    // Room for the worst case. compress2 then puts the real length into size, and the buffer is
    // cut to it.
    uLongf size = compressBound((uLong)data.size());
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), (uLong)data.size(), level) != Z_OK) fail("zlib compression failed");
    out.resize(size);
    return out;
}

Bytes zlib_inflate(const Bytes &stream) {
    z_stream s;
    std::memset(&s, 0, sizeof(s));
    if (inflateInit(&s) != Z_OK) fail("zlib inflateInit failed");
    Bytes out;
    uint8_t chunk[16384];
    s.next_in = const_cast<Bytef *>(stream.data());
    s.avail_in = (uInt)stream.size();
    int r;
    // Output is gathered in pieces of 16 KiB, as the stream does not tell its unpacked size. The
    // loop ends at the first result other than Z_OK, so data that breaks off cannot keep it
    // running.
    do {
        s.next_out = chunk;
        s.avail_out = sizeof(chunk);
        r = inflate(&s, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof(chunk) - s.avail_out));
    } while (r == Z_OK);
    // Released before the check, because fail throws and would leave the state allocated.
    inflateEnd(&s);
    if (r != Z_STREAM_END) fail("damaged or incomplete zlib stream");
    return out;
}

Bytes compress_file(const Bytes &plain, int level) {
    if (plain.size() < 8) fail("a file needs its 8-byte header");
    // The header is copied with its length unchanged, as that counts the uncompressed file in both
    // forms.
    Bytes out(plain.begin(), plain.begin() + 8);
    out[0] = 'C';
    Bytes body = zlib_compress(Bytes(plain.begin() + 8, plain.end()), level);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes decompress_file(const Bytes &compressed) {
    if (compressed.size() < 8) fail("a file needs its 8-byte header");
    Bytes out(compressed.begin(), compressed.begin() + 8);
    // The old first letter is not checked. Input that is not compressed fails in zlib_inflate.
    out[0] = 'F';
    Bytes body = zlib_inflate(Bytes(compressed.begin() + 8, compressed.end()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The bytes of the string and a terminating zero.
Bytes cstring(const std::string &s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace swfw
