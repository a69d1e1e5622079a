// The vector kernels of the JPEG decoder: the passes and transpositions of the inverse DCT, and the colour
// conversion with its interleaving into pixels. They are written once over a vector type, and swf_jpeg.cpp
// includes this file once for each instruction set that it builds: JV is the vector type, JV_NAME(name)
// names a kernel for that set, JV_TARGET is the attribute of its functions, and the JV_ operations are
// the set's own. Every operation used acts on each 128-bit half of a vector apart, so a 256-bit vector
// carries two blocks (or two runs of pixels) side by side, each computed exactly as a 128-bit vector
// computes one. The file undefines JV and the JV_ operations at its end.
//
// The transform regroups the products of the portable code so that each output is two multiply-adds of
// input pairs: z1 = o0 + o3 and the others are folded into the constants. Results equal the portable
// code's wherever the intermediate rows fit in 16 bits, which holds for all coefficients that 8-bit images
// produce.

// A pair (a, b) in every 32-bit lane, a in the low half: the multipliers of a multiply-add of pairs.
static JV_TARGET JPEG_INLINE JV JV_NAME(jpeg_pair)(int32_t a, int32_t b) {
    return JV_SET1_32((int32_t)((uint32_t)(uint16_t)(int16_t)a | ((uint32_t)(uint16_t)(int16_t)b << 16)));
}

// The transform of four lanes: r04, r26, r75 and r31 hold the lanes' inputs 0 and 4, 2 and 6, 7 and 5,
// 3 and 1 as pairs; `rows` 4 says that inputs 4 to 7 are zero, whose products are then left out (the
// same results). The eight outputs are (value + bias) >> shift.
static JV_TARGET JPEG_INLINE void JV_NAME(jpeg_idct_lanes)(JV r04, JV r26, JV r75, JV r31, JV bias,
                                                           const int32_t shift, const int32_t rows, JV *o) {
    JV t2, t3, t0, t1, o0, o1, o2, o3;
    if (rows == 4) {
        // r04 and r26 hold inputs 0 and 2 with zeros: the constants' second halves meet zeros.
        t2 = JV_MADD16(r26, JV_NAME(jpeg_pair)(JPEG_C1, 0));
        t3 = JV_MADD16(r26, JV_NAME(jpeg_pair)(JPEG_C1 + JPEG_C3, 0));
        t0 = JV_ADD32(JV_MADD16(r04, JV_NAME(jpeg_pair)(4096, 0)), bias);
        t1 = t0;
        o0 = JV_MADD16(r31, JV_NAME(jpeg_pair)(JPEG_CZ3 + JPEG_C5, JPEG_CZ1 + JPEG_C5));
        o1 = JV_MADD16(r31, JV_NAME(jpeg_pair)(JPEG_CZ2 + JPEG_C5, JPEG_CZ4 + JPEG_C5));
        o2 = JV_MADD16(r31, JV_NAME(jpeg_pair)(JPEG_CC + JPEG_CZ2 + JPEG_CZ3 + JPEG_C5, JPEG_C5));
        o3 = JV_MADD16(r31, JV_NAME(jpeg_pair)(JPEG_C5, JPEG_CD + JPEG_CZ1 + JPEG_CZ4 + JPEG_C5));
    } else {
        t2 = JV_MADD16(r26, JV_NAME(jpeg_pair)(JPEG_C1, JPEG_C1 + JPEG_C2));
        t3 = JV_MADD16(r26, JV_NAME(jpeg_pair)(JPEG_C1 + JPEG_C3, JPEG_C1));
        t0 = JV_ADD32(JV_MADD16(r04, JV_NAME(jpeg_pair)(4096, 4096)), bias);
        t1 = JV_ADD32(JV_MADD16(r04, JV_NAME(jpeg_pair)(4096, -4096)), bias);
        o0 = JV_ADD32(JV_MADD16(r75, JV_NAME(jpeg_pair)(JPEG_CA + JPEG_CZ1 + JPEG_CZ3 + JPEG_C5, JPEG_C5)),
                      JV_MADD16(r31, JV_NAME(jpeg_pair)(JPEG_CZ3 + JPEG_C5, JPEG_CZ1 + JPEG_C5)));
        o1 = JV_ADD32(JV_MADD16(r75, JV_NAME(jpeg_pair)(JPEG_C5, JPEG_CB + JPEG_CZ2 + JPEG_CZ4 + JPEG_C5)),
                      JV_MADD16(r31, JV_NAME(jpeg_pair)(JPEG_CZ2 + JPEG_C5, JPEG_CZ4 + JPEG_C5)));
        o2 = JV_ADD32(JV_MADD16(r75, JV_NAME(jpeg_pair)(JPEG_CZ3 + JPEG_C5, JPEG_CZ2 + JPEG_C5)),
                      JV_MADD16(r31, JV_NAME(jpeg_pair)(JPEG_CC + JPEG_CZ2 + JPEG_CZ3 + JPEG_C5, JPEG_C5)));
        o3 = JV_ADD32(JV_MADD16(r75, JV_NAME(jpeg_pair)(JPEG_CZ1 + JPEG_C5, JPEG_CZ4 + JPEG_C5)),
                      JV_MADD16(r31, JV_NAME(jpeg_pair)(JPEG_C5, JPEG_CD + JPEG_CZ1 + JPEG_CZ4 + JPEG_C5)));
    }
    JV x0 = JV_ADD32(t0, t3), x3 = JV_SUB32(t0, t3);
    JV x1 = JV_ADD32(t1, t2), x2 = JV_SUB32(t1, t2);
    o[0] = JV_SRAI32(JV_ADD32(x0, o3), shift);
    o[7] = JV_SRAI32(JV_SUB32(x0, o3), shift);
    o[1] = JV_SRAI32(JV_ADD32(x1, o2), shift);
    o[6] = JV_SRAI32(JV_SUB32(x1, o2), shift);
    o[2] = JV_SRAI32(JV_ADD32(x2, o1), shift);
    o[5] = JV_SRAI32(JV_SUB32(x2, o1), shift);
    o[3] = JV_SRAI32(JV_ADD32(x3, o0), shift);
    o[4] = JV_SRAI32(JV_SUB32(x3, o0), shift);
}

// One pass over eight vectors of 16-bit values: the transform runs down each lane; results are
// (value + bias) >> shift, saturated to 16 bits. `rows` 4: v[4] to v[7] are zero; `halves` 1: lanes 4 to 7
// are zero in every vector, and so are their results (the bias is below 1 << shift).
static JV_TARGET JPEG_INLINE void JV_NAME(jpeg_idct_pass)(JV *v, JV bias, const int32_t shift, const int32_t rows,
                                                          const int32_t halves) {
    const JV zero = JV_ZERO();
    JV lo[8], hi[8];
    JV v4 = rows == 4 ? zero : v[4], v5 = rows == 4 ? zero : v[5];
    JV v6 = rows == 4 ? zero : v[6], v7 = rows == 4 ? zero : v[7];
    JV_NAME(jpeg_idct_lanes)(JV_UNPACKLO16(v[0], v4), JV_UNPACKLO16(v[2], v6), JV_UNPACKLO16(v7, v5),
                             JV_UNPACKLO16(v[3], v[1]), bias, shift, rows, lo);
    if (halves == 2) {
        JV_NAME(jpeg_idct_lanes)(JV_UNPACKHI16(v[0], v4), JV_UNPACKHI16(v[2], v6), JV_UNPACKHI16(v7, v5),
                                 JV_UNPACKHI16(v[3], v[1]), bias, shift, rows, hi);
        for (int32_t i = 0; i < 8; ++i) v[i] = JV_PACKS32(lo[i], hi[i]);
    } else {
        for (int32_t i = 0; i < 8; ++i) v[i] = JV_PACKS32(lo[i], zero);
    }
}

static JV_TARGET JPEG_INLINE void JV_NAME(jpeg_transpose)(JV *v) {
    JV a0 = JV_UNPACKLO16(v[0], v[1]), a1 = JV_UNPACKHI16(v[0], v[1]);
    JV a2 = JV_UNPACKLO16(v[2], v[3]), a3 = JV_UNPACKHI16(v[2], v[3]);
    JV a4 = JV_UNPACKLO16(v[4], v[5]), a5 = JV_UNPACKHI16(v[4], v[5]);
    JV a6 = JV_UNPACKLO16(v[6], v[7]), a7 = JV_UNPACKHI16(v[6], v[7]);
    JV b0 = JV_UNPACKLO32(a0, a2), b1 = JV_UNPACKHI32(a0, a2);
    JV b2 = JV_UNPACKLO32(a1, a3), b3 = JV_UNPACKHI32(a1, a3);
    JV b4 = JV_UNPACKLO32(a4, a6), b5 = JV_UNPACKHI32(a4, a6);
    JV b6 = JV_UNPACKLO32(a5, a7), b7 = JV_UNPACKHI32(a5, a7);
    v[0] = JV_UNPACKLO64(b0, b4);
    v[1] = JV_UNPACKHI64(b0, b4);
    v[2] = JV_UNPACKLO64(b1, b5);
    v[3] = JV_UNPACKHI64(b1, b5);
    v[4] = JV_UNPACKLO64(b2, b6);
    v[5] = JV_UNPACKHI64(b2, b6);
    v[6] = JV_UNPACKLO64(b3, b7);
    v[7] = JV_UNPACKHI64(b3, b7);
}

// The whole transform of dequantised coefficients v (rows as vectors), ending in output rows as bytes:
// r[0] holds rows 0 and 1 (8 bytes each), r[1] rows 2 and 3, r[2] rows 4 and 5, r[3] rows 6 and 7. `rows4`:
// rows 4 to 7 are zero; `cols4`: columns 4 to 7 are zero. Either lets the passes leave out products of
// zeros, with the same results.
static JV_TARGET JPEG_INLINE void JV_NAME(jpeg_idct)(JV *v, int32_t rows4, int32_t cols4, JV *r) {
    const JV column_bias = JV_SET1_32(512), row_bias = JV_SET1_32(65536 + (128 << 17));
    // Columns first, 2 extra bits kept.
    if (rows4) {
        if (cols4)
            JV_NAME(jpeg_idct_pass)(v, column_bias, 10, 4, 1);
        else
            JV_NAME(jpeg_idct_pass)(v, column_bias, 10, 4, 2);
    } else {
        if (cols4)
            JV_NAME(jpeg_idct_pass)(v, column_bias, 10, 8, 1);
        else
            JV_NAME(jpeg_idct_pass)(v, column_bias, 10, 8, 2);
    }
    // Then the rows with the level shift: their inputs 4 to 7 are the zero columns.
    JV_NAME(jpeg_transpose)(v);
    if (cols4)
        JV_NAME(jpeg_idct_pass)(v, row_bias, 17, 4, 2);
    else
        JV_NAME(jpeg_idct_pass)(v, row_bias, 17, 8, 2);
    // v[j] is output column j over the 8 rows; as bytes, columns 0 and 1, 2 and 3, ... share a vector.
    JV c01 = JV_PACKUS16(v[0], v[1]), c23 = JV_PACKUS16(v[2], v[3]);
    JV c45 = JV_PACKUS16(v[4], v[5]), c67 = JV_PACKUS16(v[6], v[7]);
    // Bytes of columns 0 and 1 interleaved: row r's pair at 2r; then pairs of pairs, then quadruples.
    JV p0 = JV_UNPACKLO8(c01, JV_SRLI_BYTES8(c01)), p1 = JV_UNPACKLO8(c23, JV_SRLI_BYTES8(c23));
    JV p2 = JV_UNPACKLO8(c45, JV_SRLI_BYTES8(c45)), p3 = JV_UNPACKLO8(c67, JV_SRLI_BYTES8(c67));
    JV q0 = JV_UNPACKLO16(p0, p1), q1 = JV_UNPACKHI16(p0, p1);  // rows 0-3, 4-7: columns 0-3
    JV q2 = JV_UNPACKLO16(p2, p3), q3 = JV_UNPACKHI16(p2, p3);  // the same for columns 4-7
    r[0] = JV_UNPACKLO32(q0, q2);
    r[1] = JV_UNPACKHI32(q0, q2);
    r[2] = JV_UNPACKLO32(q1, q3);
    r[3] = JV_UNPACKHI32(q1, q3);
}

// (x * k + 0x8000) >> 16 for 16-bit x in [-128, 127] and k below 32768, exactly: with A = 2x * k the value
// is floor((A + 2^16) / 2^17), which is (floor(A / 2^16) + 1) >> 1, and floor(A / 2^16) is the high half
// of the product.
static JV_TARGET JPEG_INLINE JV JV_NAME(jpeg_scaled)(JV x, int16_t k) {
    return JV_SRAI16(JV_ADD16(JV_MULHI16(JV_ADD16(x, x), JV_SET1_16(k)), JV_SET1_16(1)), 1);
}

// Eight pixels' R, G and B as 16-bit values from Y (16-bit) and Cb, Cr less 128, with the portable code's
// results: 91881 = 65536 + 26345, -46802 = -65536 + 18734 and 116130 = 131072 - 14942, so that the parts
// left are products of 16-bit values; G's two products are summed before its rounding, in 32 bits.
static JV_TARGET JPEG_INLINE void JV_NAME(jpeg_ycc)(JV y, JV u, JV v, JV *r, JV *g, JV *b) {
    const JV k_g = JV_NAME(jpeg_pair)(-22554, 18734), half = JV_SET1_32(0x8000);
    *r = JV_ADD16(JV_ADD16(y, v), JV_NAME(jpeg_scaled)(v, 26345));
    *b = JV_ADD16(JV_ADD16(y, JV_ADD16(u, u)), JV_NAME(jpeg_scaled)(u, -14942));
    JV g_lo = JV_SRAI32(JV_ADD32(JV_MADD16(JV_UNPACKLO16(u, v), k_g), half), 16);
    JV g_hi = JV_SRAI32(JV_ADD32(JV_MADD16(JV_UNPACKHI16(u, v), k_g), half), 16);
    *g = JV_ADD16(JV_SUB16(y, v), JV_PACKS32(g_lo, g_hi));
}

// Sixteen pixels (per 128 bits) of 4 bytes in the given order from 16 bytes of Y, Cb and Cr (cb null:
// grey) and of alpha (null: opaque), as the portable code makes them. out[0] to out[3] receive pixels 0-3,
// 4-7, 8-11 and 12-15.
static JV_TARGET JPEG_INLINE void JV_NAME(jpeg_pixels)(JV y8, JV cb8, JV cr8, JV a8, int32_t colour,
                                                       int32_t with_alpha, int32_t order, JV *out) {
    const JV zero = JV_ZERO(), c128 = JV_SET1_16(128);
    JV r8, g8, b8;
    if (colour) {
        JV r0, g0, b0, r1, g1, b1;
        JV_NAME(jpeg_ycc)(JV_UNPACKLO8(y8, zero), JV_SUB16(JV_UNPACKLO8(cb8, zero), c128),
                          JV_SUB16(JV_UNPACKLO8(cr8, zero), c128), &r0, &g0, &b0);
        JV_NAME(jpeg_ycc)(JV_UNPACKHI8(y8, zero), JV_SUB16(JV_UNPACKHI8(cb8, zero), c128),
                          JV_SUB16(JV_UNPACKHI8(cr8, zero), c128), &r1, &g1, &b1);
        r8 = JV_PACKUS16(r0, r1);
        g8 = JV_PACKUS16(g0, g1);
        b8 = JV_PACKUS16(b0, b1);
        if (with_alpha) {
            r8 = JV_MIN_U8(r8, a8);
            g8 = JV_MIN_U8(g8, a8);
            b8 = JV_MIN_U8(b8, a8);
        }
    } else {
        r8 = y8;
        if (with_alpha) {
            // Y x alpha / 255 rounded: x = Y x alpha + 128, then (x + (x >> 8)) >> 8.
            JV x0 = JV_ADD16(JV_MULLO16(JV_UNPACKLO8(y8, zero), JV_UNPACKLO8(a8, zero)), c128);
            JV x1 = JV_ADD16(JV_MULLO16(JV_UNPACKHI8(y8, zero), JV_UNPACKHI8(a8, zero)), c128);
            r8 = JV_PACKUS16(JV_SRLI16(JV_ADD16(x0, JV_SRLI16(x0, 8)), 8), JV_SRLI16(JV_ADD16(x1, JV_SRLI16(x1, 8)), 8));
        }
        g8 = b8 = r8;
    }
    // The four channels of each pixel in the order asked: pairs of bytes, then pairs of pairs.
    JV c0 = r8, c1 = g8, c2 = b8, c3 = a8;
    if (order == 1) {
        c0 = b8;
        c2 = r8;
    } else if (order == 2) {
        c0 = a8;
        c1 = r8;
        c2 = g8;
        c3 = b8;
    }
    JV p0 = JV_UNPACKLO8(c0, c1), p1 = JV_UNPACKHI8(c0, c1);
    JV q0 = JV_UNPACKLO8(c2, c3), q1 = JV_UNPACKHI8(c2, c3);
    out[0] = JV_UNPACKLO16(p0, q0);
    out[1] = JV_UNPACKHI16(p0, q0);
    out[2] = JV_UNPACKLO16(p1, q1);
    out[3] = JV_UNPACKHI16(p1, q1);
}

// The including file defines these again for its next instruction set.
#undef JV
#undef JV_NAME
#undef JV_TARGET
#undef JV_ZERO
#undef JV_SET1_16
#undef JV_SET1_32
#undef JV_ADD16
#undef JV_SUB16
#undef JV_ADD32
#undef JV_SUB32
#undef JV_MADD16
#undef JV_MULHI16
#undef JV_MULLO16
#undef JV_SRAI16
#undef JV_SRAI32
#undef JV_SRLI16
#undef JV_SRLI_BYTES8
#undef JV_PACKS32
#undef JV_PACKUS16
#undef JV_UNPACKLO8
#undef JV_UNPACKHI8
#undef JV_UNPACKLO16
#undef JV_UNPACKHI16
#undef JV_UNPACKLO32
#undef JV_UNPACKHI32
#undef JV_UNPACKLO64
#undef JV_UNPACKHI64
#undef JV_MIN_U8
