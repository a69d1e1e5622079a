// Double to decimal digits (Gay's algorithm): an estimate of the decimal exponent, a floating-point
// shortcut whose error bound proves its digits, and otherwise exact digit generation with big integers
// (the value as b / S, with the margins mlo and mhi for the shortest-digit rule).
//
// Everything a conversion needs sits in one working block on the stack: a pool of 64-bit words from which
// big integers are carved, free lists by size class, and the cache of powers of five. A big integer that
// does not fit ends the conversion with no result (a jump back to lumo_dtoa_pooled).
#include "as3vm_dtoa.h"

#include "as3vm_dtoa_table.h"

#include <setjmp.h>

// The jump out of a failed allocation has no signal mask to restore.
#if defined(_WIN32)
#define DTOA_SETJMP(b) setjmp(b)
#define DTOA_LONGJMP(b) longjmp(b, 1)
#else
#define DTOA_SETJMP(b) _setjmp(b)
#define DTOA_LONGJMP(b) _longjmp(b, 1)
#endif

namespace {

// A big integer: wds 32-bit words in use of maxwds = 2^k, least significant first.
struct LumoBigint {
    LumoBigint *next;
    int32_t k;
    int32_t maxwds;
    int32_t sign;
    int32_t wds;
    uint32_t x[1];  // maxwds words
};

enum { BIGINT_HEAD_BYTES = offsetof(LumoBigint, x) };

struct LumoDtoaBlock {
    unsigned char *next_free;  // 8-byte steps
    unsigned char *pool_end;
    LumoBigint *free_lists[LUMO_DTOA_SIZE_CLASSES];
    LumoBigint *p5s;  // 625, 625^2, 625^4, ... linked through next
    char *out;
    int32_t out_size;
    jmp_buf fail;
    alignas(8) unsigned char pool[LUMO_DTOA_POOL_WORDS * 8];
};

// IEEE double fields of the high word.
const uint32_t kExpShift = 20;
const uint32_t kExpMsk1 = 0x100000;
const uint32_t kExpMask = 0x7ff00000;
const uint32_t kFracMask = 0xfffff;
const uint32_t kExp11 = 0x3ff00000;
const int32_t kP = 53;
const int32_t kBias = 1023;
const int32_t kTenPmax = 22;
const int32_t kQuickMax = 14;
const int32_t kIntMax = 14;
const int32_t kLog2P = 1;
const int32_t kBletch = 0x10;

const double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
const double kBigTens[] = {1e16, 1e32, 1e64, 1e128, 1e256};
const int32_t kBigTensCount = 5;

inline uint64_t bits_of(double d) {
    uint64_t b;
    memcpy(&b, &d, 8);
    return b;
}
inline double double_of(uint64_t b) {
    double d;
    memcpy(&d, &b, 8);
    return d;
}
inline uint32_t word0(double d) { return (uint32_t)(bits_of(d) >> 32); }
inline uint32_t word1(double d) { return (uint32_t)bits_of(d); }
inline double with_word0(double d, uint32_t w0) { return double_of(((uint64_t)w0 << 32) | word1(d)); }

inline int32_t hi0bits(uint32_t x) { return x ? __builtin_clz(x) : 32; }

// Shifts the trailing zero bits out of *y and returns their count (32 for zero).
inline int32_t lo0bits(uint32_t *y) {
    if (*y == 0) return 32;
    int32_t k = __builtin_ctz(*y);
    *y >>= k;
    return k;
}

}  // namespace

// ---- big integers ----

LUMO_NORETURN static void dtoa_fail(LumoDtoaBlock *block) { DTOA_LONGJMP(block->fail); }

static LumoBigint *lumo_bigint_alloc(LumoDtoaBlock *block, int32_t k) {
    if (k < 0 || k >= LUMO_DTOA_SIZE_CLASSES) dtoa_fail(block);
    LumoBigint *rv = block->free_lists[k];
    if (rv) {
        block->free_lists[k] = rv->next;
    } else {
        int32_t words = 1 << k;
        size_t bytes = (BIGINT_HEAD_BYTES + (size_t)words * 4 + 7) & ~(size_t)7;
        if ((size_t)(block->pool_end - block->next_free) < bytes) dtoa_fail(block);
        rv = (LumoBigint *)(void *)block->next_free;
        block->next_free += bytes;
        rv->k = k;
        rv->maxwds = words;
    }
    rv->next = nullptr;
    rv->sign = 0;
    rv->wds = 0;
    return rv;
}

static void lumo_bigint_free(LumoDtoaBlock *block, LumoBigint *v) {
    if (!v) return;
    v->next = block->free_lists[v->k];
    block->free_lists[v->k] = v;
}

static void bigint_copy(LumoBigint *to, const LumoBigint *from) {
    to->sign = from->sign;
    to->wds = from->wds;
    memcpy(to->x, from->x, (size_t)from->wds * 4);
}

// b x m + a for small m and a.
static LumoBigint *lumo_bigint_mul_add_small(LumoDtoaBlock *block, LumoBigint *b, uint32_t m, uint32_t a) {
    int32_t wds = b->wds;
    uint64_t carry = a;
    for (int32_t i = 0; i < wds; i++) {
        uint64_t y = (uint64_t)b->x[i] * m + carry;
        carry = y >> 32;
        b->x[i] = (uint32_t)y;
    }
    if (carry) {
        if (wds >= b->maxwds) {
            LumoBigint *b1 = lumo_bigint_alloc(block, b->k + 1);
            bigint_copy(b1, b);
            lumo_bigint_free(block, b);
            b = b1;
        }
        b->x[wds++] = (uint32_t)carry;
        b->wds = wds;
    }
    return b;
}

static LumoBigint *lumo_bigint_from_int(LumoDtoaBlock *block, uint32_t i) {
    LumoBigint *b = lumo_bigint_alloc(block, 1);
    b->x[0] = i;
    b->wds = 1;
    return b;
}

static LumoBigint *lumo_bigint_mul(LumoDtoaBlock *block, const LumoBigint *a, const LumoBigint *b) {
    if (a->wds < b->wds) {
        const LumoBigint *t = a;
        a = b;
        b = t;
    }
    int32_t k = a->k;
    int32_t wa = a->wds, wb = b->wds, wc = wa + wb;
    if (wc > a->maxwds) k++;
    LumoBigint *c = lumo_bigint_alloc(block, k);
    memset(c->x, 0, (size_t)wc * 4);
    for (int32_t j = 0; j < wb; j++) {
        uint32_t y = b->x[j];
        if (!y) continue;
        uint64_t carry = 0;
        uint32_t *xc = c->x + j;
        for (int32_t i = 0; i < wa; i++) {
            uint64_t z = (uint64_t)a->x[i] * y + xc[i] + carry;
            carry = z >> 32;
            xc[i] = (uint32_t)z;
        }
        xc[wa] = (uint32_t)carry;
    }
    while (wc > 0 && c->x[wc - 1] == 0) wc--;
    c->wds = wc;
    return c;
}

// b x 5^k: 5, 25 or 125 for k mod 4, then the cached powers 625^(2^i) for the bits of k / 4.
static LumoBigint *lumo_bigint_mul_pow5(LumoDtoaBlock *block, LumoBigint *b, int32_t k) {
    static const uint32_t p05[3] = {5, 25, 125};
    int32_t i = k & 3;
    if (i) b = lumo_bigint_mul_add_small(block, b, p05[i - 1], 0);
    if (!(k >>= 2)) return b;
    LumoBigint *p5 = block->p5s;
    if (!p5) p5 = block->p5s = lumo_bigint_from_int(block, 625);
    for (;;) {
        if (k & 1) {
            LumoBigint *b1 = lumo_bigint_mul(block, b, p5);
            lumo_bigint_free(block, b);
            b = b1;
        }
        if (!(k >>= 1)) break;
        LumoBigint *p51 = p5->next;
        if (!p51) {
            p51 = lumo_bigint_mul(block, p5, p5);
            p51->next = nullptr;
            p5->next = p51;
        }
        p5 = p51;
    }
    return b;
}

static LumoBigint *lumo_bigint_shift_left(LumoDtoaBlock *block, LumoBigint *b, int32_t k) {
    int32_t n = k >> 5;
    int32_t k1 = b->k;
    int32_t n1 = n + b->wds + 1;
    for (int32_t i = b->maxwds; n1 > i; i <<= 1) k1++;
    LumoBigint *b1 = lumo_bigint_alloc(block, k1);
    uint32_t *x1 = b1->x;
    for (int32_t i = 0; i < n; i++) *x1++ = 0;
    const uint32_t *x = b->x, *xe = x + b->wds;
    if (k &= 0x1f) {
        int32_t right = 32 - k;
        uint32_t z = 0;
        do {
            *x1++ = *x << k | z;
            z = *x++ >> right;
        } while (x < xe);
        if ((*x1 = z) != 0) ++n1;
    } else {
        do *x1++ = *x++;
        while (x < xe);
    }
    b1->wds = n1 - 1;
    lumo_bigint_free(block, b);
    return b1;
}

static int32_t lumo_bigint_compare(const LumoBigint *a, const LumoBigint *b) {
    int32_t i = a->wds, j = b->wds;
    if (i != j) return i - j;
    while (i-- > 0)
        if (a->x[i] != b->x[i]) return a->x[i] < b->x[i] ? -1 : 1;
    return 0;
}

// |a - b|, the sign set when a < b.
static LumoBigint *lumo_bigint_subtract(LumoDtoaBlock *block, const LumoBigint *a, const LumoBigint *b) {
    int32_t i = lumo_bigint_compare(a, b);
    if (!i) {
        LumoBigint *c = lumo_bigint_alloc(block, 0);
        c->wds = 1;
        c->x[0] = 0;
        return c;
    }
    int32_t sign = 0;
    if (i < 0) {
        const LumoBigint *t = a;
        a = b;
        b = t;
        sign = 1;
    }
    LumoBigint *c = lumo_bigint_alloc(block, a->k);
    c->sign = sign;
    int32_t wa = a->wds, wb = b->wds;
    uint64_t borrow = 0;
    int32_t j = 0;
    for (; j < wb; j++) {
        uint64_t y = (uint64_t)a->x[j] - b->x[j] - borrow;
        borrow = y >> 32 & 1;
        c->x[j] = (uint32_t)y;
    }
    for (; j < wa; j++) {
        uint64_t y = (uint64_t)a->x[j] - borrow;
        borrow = y >> 32 & 1;
        c->x[j] = (uint32_t)y;
    }
    while (wa > 1 && c->x[wa - 1] == 0) wa--;
    c->wds = wa;
    return c;
}

// The mantissa of a finite non-zero double as a big integer with its trailing zero bits removed;
// value = b x 2^e, with bits significant bits in b.
static LumoBigint *lumo_dtoa_split_double(LumoDtoaBlock *block, double d, int32_t *e, int32_t *bits) {
    LumoBigint *b = lumo_bigint_alloc(block, 1);
    uint32_t *x = b->x;
    uint32_t z = word0(d) & kFracMask;
    int32_t de = (int32_t)((word0(d) & 0x7fffffff) >> kExpShift);
    if (de) z |= kExpMsk1;
    int32_t i, k;
    uint32_t y = word1(d);
    if (y) {
        if ((k = lo0bits(&y)) != 0) {
            x[0] = y | z << (32 - k);
            z >>= k;
        } else {
            x[0] = y;
        }
        x[1] = z;
        i = b->wds = z ? 2 : 1;
    } else {
        k = lo0bits(&z);
        x[0] = z;
        i = b->wds = 1;
        k += 32;
    }
    if (de) {
        *e = de - kBias - (kP - 1) + k;
        *bits = kP - k;
    } else {
        *e = de - kBias - (kP - 1) + 1 + k;
        *bits = 32 * i - hi0bits(x[i - 1]);
    }
    return b;
}

// The extra left shift that leaves the divisor S (to be shifted by p2) with four leading zero bits in its
// top word, so that one quotient digit comes from the top words.
static int32_t lumo_dtoa_divisor_shift(const LumoBigint *S, int32_t p2) {
    int32_t rv = hi0bits(S->x[S->wds - 1]) - 4;
    if (p2 > 0) rv -= p2;
    return rv & 0x1f;
}

// One decimal digit of b / S (b < 10 S); the remainder is left in b.
static int32_t lumo_dtoa_quotient_digit(LumoBigint *b, const LumoBigint *S) {
    int32_t n = S->wds;
    if (b->wds < n) return 0;
    const uint32_t *sx = S->x;
    const uint32_t *sxe = sx + --n;
    uint32_t *bx = b->x;
    uint32_t *bxe = bx + n;
    uint32_t q = *bxe / (*sxe + 1);  // never above the true quotient
    if (q) {
        uint64_t borrow = 0, carry = 0;
        do {
            uint64_t ys = *sx++ * (uint64_t)q + carry;
            carry = ys >> 32;
            uint64_t y = *bx - (ys & 0xffffffffull) - borrow;
            borrow = y >> 32 & 1;
            *bx++ = (uint32_t)y;
        } while (sx <= sxe);
        if (!*bxe) {
            bx = b->x;
            while (--bxe > bx && !*bxe) --n;
            b->wds = n;
        }
    }
    if (lumo_bigint_compare(b, S) >= 0) {
        q++;
        uint64_t borrow = 0, carry = 0;
        bx = b->x;
        sx = S->x;
        do {
            uint64_t ys = *sx++ + carry;
            carry = ys >> 32;
            uint64_t y = *bx - (ys & 0xffffffffull) - borrow;
            borrow = y >> 32 & 1;
            *bx++ = (uint32_t)y;
        } while (sx <= sxe);
        bx = b->x;
        bxe = bx + n;
        if (!*bxe) {
            while (--bxe > bx && !*bxe) --n;
            b->wds = n;
        }
    }
    return (int32_t)q;
}

// ---- the result text ----

// Reserves room for a text of up to i characters after its 32-bit size-class word; null when the size
// class does not fit within the caller's limit.
static char *text_alloc(LumoDtoaBlock *block, int32_t i) {
    int32_t j = 4, k = 0;
    while (BIGINT_HEAD_BYTES + j <= i) {
        j <<= 1;
        k++;
    }
    int32_t class_bytes = BIGINT_HEAD_BYTES + j;
    if (class_bytes > block->out_size || i + 5 > block->out_size) return nullptr;
    memcpy(block->out, &k, 4);
    return block->out + 4;
}

static char *lumo_dtoa_copy_text(LumoDtoaBlock *block, const char *text, int32_t *point, int32_t value_point) {
    int32_t n = (int32_t)strlen(text);
    char *s = text_alloc(block, n);
    if (!s) return nullptr;
    memcpy(s, text, (size_t)n + 1);
    *point = value_point;
    return s;
}

// ---- the conversion ----

static char *convert(LumoDtoaBlock *block, double dd, int32_t mode, int32_t ndigits, int32_t *decpt,
                     int32_t *sign) {
    int32_t bbits, b2, b5, be, dig = 0, i, ieps, ilim = -1, ilim0, ilim1 = -1, j, j1 = 0, k, k0, k_check, leftright,
        m2, m5, s2, s5, spec_case, try_quick, denorm;
    int64_t L;
    LumoBigint *b, *b1, *delta, *mlo = nullptr, *mhi = nullptr, *S = nullptr;
    double d2, ds, eps, u;
    char *s, *s0;

    u = dd;
    if (word0(u) & 0x80000000u) {
        *sign = 1;
        u = double_of(bits_of(u) & 0x7fffffffffffffffull);
    } else {
        *sign = 0;
    }

    if ((word0(u) & kExpMask) == kExpMask) {
        if (!word1(u) && !(word0(u) & kFracMask))
            return lumo_dtoa_copy_text(block, "Infinity", decpt, LUMO_DTOA_SPECIAL_POINT);
        return lumo_dtoa_copy_text(block, "NaN", decpt, LUMO_DTOA_SPECIAL_POINT);
    }
    if (u == 0) return lumo_dtoa_copy_text(block, "0", decpt, 1);

    b = lumo_dtoa_split_double(block, u, &be, &bbits);
    i = (int32_t)(word0(u) >> kExpShift & (kExpMask >> kExpShift));
    if (i) {
        d2 = with_word0(u, (word0(u) & kFracMask) | kExp11);
        i -= kBias;
        denorm = 0;
    } else {
        // Denormal: the leading bits as a double in [1, 2).
        i = bbits + be + (kBias + (kP - 1) - 1);
        uint32_t x = i > 32 ? word0(u) << (64 - i) | word1(u) >> (i - 32) : word1(u) << (32 - i);
        d2 = (double)x;
        d2 = with_word0(d2, word0(d2) - 31 * kExpMsk1);
        i -= (kBias + (kP - 1) - 1) + 1;
        denorm = 1;
    }
    // k = floor(log10(value)), estimated from log10(1.5) and the slope around it; corrected below.
    ds = (d2 - 1.5) * 0.289529654602168 + 0.1760912590558 + i * 0.301029995663981;
    k = (int32_t)ds;
    if (ds < 0. && ds != k) k--;
    k_check = 1;
    if (k >= 0 && k <= kTenPmax) {
        if (u < kTens[k]) k--;
        k_check = 0;
    }
    j = bbits - i - 1;
    if (j >= 0) {
        b2 = 0;
        s2 = j;
    } else {
        b2 = -j;
        s2 = 0;
    }
    if (k >= 0) {
        b5 = 0;
        s5 = k;
        s2 += k;
    } else {
        b2 -= k;
        b5 = -k;
        s5 = 0;
    }
    if (mode < 0 || mode > 9) mode = 0;
    try_quick = 1;
    if (mode > 5) {
        mode -= 4;
        try_quick = 0;
    }
    leftright = 1;
    switch (mode) {
    case 0:
    case 1:
        i = 18;
        ndigits = 0;
        break;
    case 2:
        leftright = 0;
        // fall through
    case 4:
        if (ndigits <= 0) ndigits = 1;
        ilim = ilim1 = i = ndigits;
        break;
    case 3:
        leftright = 0;
        // fall through
    default:  // 5
        i = ndigits + k + 1;
        ilim = i;
        ilim1 = i - 1;
        if (i <= 0) i = 1;
        break;
    }
    s = s0 = text_alloc(block, i);
    if (!s0) return nullptr;

    if (ilim >= 0 && ilim <= kQuickMax && try_quick) {
        // Floating-point digits, kept when the error bound eps proves them.
        i = 0;
        d2 = u;
        k0 = k;
        ilim0 = ilim;
        ieps = 2;
        if (k > 0) {
            ds = kTens[k & 0xf];
            j = k >> 4;
            if (j & kBletch) {
                j &= kBletch - 1;
                u /= kBigTens[kBigTensCount - 1];
                ieps++;
            }
            for (; j; j >>= 1, i++)
                if (j & 1) {
                    ieps++;
                    ds *= kBigTens[i];
                }
            u /= ds;
        } else if ((j1 = -k) != 0) {
            u *= kTens[j1 & 0xf];
            for (j = j1 >> 4; j; j >>= 1, i++)
                if (j & 1) {
                    ieps++;
                    u *= kBigTens[i];
                }
        }
        if (k_check && u < 1. && ilim > 0) {
            if (ilim1 <= 0) goto fast_failed;
            ilim = ilim1;
            k--;
            u *= 10.;
            ieps++;
        }
        eps = ieps * u + 7.;
        eps = with_word0(eps, word0(eps) - (kP - 1) * kExpMsk1);
        if (ilim == 0) {
            S = mhi = nullptr;
            u -= 5.;
            if (u > eps) goto one_digit;
            if (u < -eps) goto no_digits;
            goto fast_failed;
        }
        if (leftright) {
            // Only the digits needed (Steele and White).
            eps = 0.5 / kTens[ilim - 1] - eps;
            if (k0 < 0 && j1 >= 307) {
                double eps1 = 1.01e256;  // 1.01 allows for rounding in the next lines
                eps1 = with_word0(eps1, word0(eps1) - kExpMsk1 * (kBias + kP - 1));
                eps1 *= kTens[j1 & 0xf];
                for (i = 0, j = (j1 - 256) >> 4; j; j >>= 1, i++)
                    if (j & 1) eps1 *= kBigTens[i];
                if (eps < eps1) eps = eps1;
            }
            for (i = 0;;) {
                L = (int64_t)u;
                u -= (double)L;
                *s++ = (char)('0' + (int32_t)L);
                if (1. - u < eps) goto bump_up;
                if (u < eps) goto ret1;
                if (++i >= ilim) break;
                eps *= 10.;
                u *= 10.;
            }
        } else {
            // ilim digits, then fix them up.
            eps *= kTens[ilim - 1];
            for (i = 1;; i++, u *= 10.) {
                L = (int64_t)u;
                if (!(u -= (double)L)) ilim = i;
                *s++ = (char)('0' + (int32_t)L);
                if (i == ilim) {
                    if (u > 0.5 + eps) {
                        goto bump_up;
                    } else if (u < 0.5 - eps) {
                        while (*--s == '0') {
                        }
                        s++;
                        goto ret1;
                    }
                    break;
                }
            }
        }
    fast_failed:
        s = s0;
        u = d2;
        k = k0;
        ilim = ilim0;
    }

    // An integer below 10^15: exact floating-point digits.
    if (be >= 0 && k <= kIntMax) {
        ds = kTens[k];
        if (ndigits < 0 && ilim <= 0) {
            S = mhi = nullptr;
            if (ilim < 0 || u <= 5 * ds) goto no_digits;
            goto one_digit;
        }
        for (i = 1;; i++, u *= 10.) {
            L = (int64_t)(u / ds);
            u -= (double)L * ds;
            *s++ = (char)('0' + (int32_t)L);
            if (!u) break;
            if (i == ilim) {
                u += u;
                if (u > ds || (u == ds && (L & 1))) {
                bump_up:
                    while (*--s == '9')
                        if (s == s0) {
                            k++;
                            *s = '0';
                            break;
                        }
                    ++*s++;
                } else {
                    // Rounded down: the digits kept may end in zeros, which the text never carries.
                    while (s > s0 && s[-1] == '0') --s;
                }
                break;
            }
        }
        goto ret1;
    }

    m2 = b2;
    m5 = b5;
    mhi = mlo = nullptr;
    if (leftright) {
        // The margins are half a unit in the last place of the value (in modes 4 and 5 too).
        i = denorm ? be + (kBias + (kP - 1) - 1 + 1) : 1 + kP - bbits;
        b2 += i;
        s2 += i;
        mhi = lumo_bigint_from_int(block, 1);
    }
    if (m2 > 0 && s2 > 0) {
        i = m2 < s2 ? m2 : s2;
        b2 -= i;
        m2 -= i;
        s2 -= i;
    }
    if (b5 > 0) {
        if (leftright) {
            if (m5 > 0) {
                mhi = lumo_bigint_mul_pow5(block, mhi, m5);
                b1 = lumo_bigint_mul(block, mhi, b);
                lumo_bigint_free(block, b);
                b = b1;
            }
            if ((j = b5 - m5) != 0) b = lumo_bigint_mul_pow5(block, b, j);
        } else {
            b = lumo_bigint_mul_pow5(block, b, b5);
        }
    }
    S = lumo_bigint_from_int(block, 1);
    if (s5 > 0) S = lumo_bigint_mul_pow5(block, S, s5);

    // A normalised power of two has a closer neighbour below than above.
    spec_case = 0;
    if (mode < 2 || leftright) {
        if (!word1(u) && !(word0(u) & kFracMask) && (word0(u) & (kExpMask & ~kExpMsk1))) {
            b2 += kLog2P;
            s2 += kLog2P;
            spec_case = 1;
        }
    }

    i = lumo_dtoa_divisor_shift(S, s2);
    b2 += i;
    m2 += i;
    s2 += i;
    if (b2 > 0) b = lumo_bigint_shift_left(block, b, b2);
    if (s2 > 0) S = lumo_bigint_shift_left(block, S, s2);
    if (k_check) {
        if (lumo_bigint_compare(b, S) < 0) {
            k--;  // the estimate was one too high
            b = lumo_bigint_mul_add_small(block, b, 10, 0);
            if (leftright) mhi = lumo_bigint_mul_add_small(block, mhi, 10, 0);
            ilim = ilim1;
        }
    }
    if (ilim <= 0 && (mode == 3 || mode == 5)) {
        if (ilim < 0 || lumo_bigint_compare(b, S = lumo_bigint_mul_add_small(block, S, 5, 0)) <= 0) {
        no_digits:
            k = -1 - ndigits;
            goto ret;
        }
    one_digit:
        *s++ = '1';
        k++;
        goto ret;
    }
    if (leftright) {
        if (m2 > 0) mhi = lumo_bigint_shift_left(block, mhi, m2);
        mlo = mhi;
        if (spec_case) {
            mhi = lumo_bigint_alloc(block, mhi->k);
            bigint_copy(mhi, mlo);
            mhi = lumo_bigint_shift_left(block, mhi, kLog2P);
        }
        for (i = 1;; i++) {
            dig = lumo_dtoa_quotient_digit(b, S) + '0';
            // Is this already the shortest text that reads back as the value?
            j = lumo_bigint_compare(b, mlo);
            delta = lumo_bigint_subtract(block, S, mhi);
            j1 = delta->sign ? 1 : lumo_bigint_compare(b, delta);
            lumo_bigint_free(block, delta);
            if (j1 == 0 && mode != 1 && !(word1(u) & 1)) {
                if (dig == '9') goto round_9_up;
                if (j > 0) dig++;
                *s++ = (char)dig;
                goto ret;
            }
            if (j < 0 || (j == 0 && mode != 1 && !(word1(u) & 1))) {
                if (!b->x[0] && b->wds <= 1) goto accept_dig;
                if (j1 > 0) {
                    b = lumo_bigint_shift_left(block, b, 1);
                    j1 = lumo_bigint_compare(b, S);
                    if ((j1 > 0 || (j1 == 0 && (dig & 1))) && dig++ == '9') goto round_9_up;
                }
            accept_dig:
                *s++ = (char)dig;
                goto ret;
            }
            if (j1 > 0) {
                if (dig == '9') {
                round_9_up:
                    *s++ = '9';
                    goto roundoff;
                }
                *s++ = (char)(dig + 1);
                goto ret;
            }
            *s++ = (char)dig;
            if (i == ilim) break;
            b = lumo_bigint_mul_add_small(block, b, 10, 0);
            if (mlo == mhi) {
                mlo = mhi = lumo_bigint_mul_add_small(block, mhi, 10, 0);
            } else {
                mlo = lumo_bigint_mul_add_small(block, mlo, 10, 0);
                mhi = lumo_bigint_mul_add_small(block, mhi, 10, 0);
            }
        }
    } else {
        for (i = 1;; i++) {
            *s++ = (char)(dig = lumo_dtoa_quotient_digit(b, S) + '0');
            if (!b->x[0] && b->wds <= 1) goto ret;
            if (i >= ilim) break;
            b = lumo_bigint_mul_add_small(block, b, 10, 0);
        }
    }

    // Round the last digit, ties to even.
    b = lumo_bigint_shift_left(block, b, 1);
    j = lumo_bigint_compare(b, S);
    if (j > 0 || (j == 0 && (dig & 1))) {
    roundoff:
        while (*--s == '9')
            if (s == s0) {
                k++;
                *s++ = '1';
                goto ret;
            }
        ++*s++;
    } else {
        while (*--s == '0') {
        }
        s++;
    }
ret:
    lumo_bigint_free(block, S);
    if (mhi) {
        if (mlo && mlo != mhi) lumo_bigint_free(block, mlo);
        lumo_bigint_free(block, mhi);
    }
ret1:
    lumo_bigint_free(block, b);
    *s = 0;
    *decpt = k + 1;
    return s0;
}

// ---- the shortest digits without big integers ----
//
// Mode 0 asks for the unique shortest digit string that reads back as the value and, among those, the
// one nearest to it (ties to an even last digit). A Schubfach-class method finds exactly that with a few
// 64-bit multiplications (R. Giulietti, "The Schubfach way to render doubles", 2020): with the value as
// c x 2^q, the rounding interval [c - 1/2, c + 1/2] x 2^q (its ends included when c is even, the lower
// half-width a quarter when c is the first of its binade) is scaled by 10^-k, chosen so that the scaled
// value has 17 or 18 digits, using a 126-bit multiplier g(-k) rounded up; rounding to odd keeps every
// comparison with the interval's ends exact. Then a candidate with one digit less (a multiple of ten)
// that lies in the interval wins; else the two neighbours s and s + 1 of the scaled value, whichever
// lies in it, or the nearer when both do. The published proof covers every normal double, for which the
// scaled value always has more than two digits. Subnormals reach down to one significant bit: there the
// one-digit-shorter test also runs for two-digit scaled values (the published form, made for a
// formatter that prints at least two digits, starts at three), which the tests check against the exact
// path over the whole range of small subnormals. The exact path stays the definition and the arbiter:
// the tests compare both on the shared sample.

namespace {

inline int32_t flog10pow2(int32_t q) { return (int32_t)(((int64_t)q * 661971961083LL) >> 41); }
inline int32_t flog10_three_quarters_pow2(int32_t q) {
    return (int32_t)(((int64_t)q * 661971961083LL - 274743187321LL) >> 41);
}
inline int32_t flog2pow10(int32_t e) { return (int32_t)(((int64_t)e * 913124641741LL) >> 38); }

inline uint64_t mul_high(uint64_t a, uint64_t b) { return (uint64_t)(((unsigned __int128)a * b) >> 64); }

// floor(g x cp / 2^126) with the lowest bit set when the rest is not zero (round to odd); g < 2^126 as
// two 63-bit halves, cp < 2^63.
inline uint64_t round_to_odd(const uint64_t g[2], uint64_t cp) {
    const uint64_t mask63 = ((uint64_t)1 << 63) - 1;
    uint64_t x1 = mul_high(g[1], cp);
    unsigned __int128 y = (unsigned __int128)g[0] * cp;
    uint64_t z = ((uint64_t)y >> 1) + x1;
    uint64_t vbp = (uint64_t)(y >> 64) + (z >> 63);
    return vbp | (((z & mask63) + mask63) >> 63);
}

// The shortest digits of c x 2^q as f x 10^e.
void shortest_decimal(int32_t q, uint64_t c, uint64_t *f, int32_t *e) {
    const uint64_t c_min = (uint64_t)1 << 52;
    uint64_t out = c & 1;  // an odd c leaves the interval's ends out
    uint64_t cb = c << 2, cbr = cb + 2, cbl;
    int32_t k;
    if (c != c_min || q == -1074) {
        cbl = cb - 2;
        k = flog10pow2(q);
    } else {
        cbl = cb - 1;  // the binade's first value: the spacing below is half the spacing above
        k = flog10_three_quarters_pow2(q);
    }
    int32_t h = q + flog2pow10(-k) + 2;
    const uint64_t *g = lumo_dtoa_g[-k - LUMO_DTOA_G_MIN];
    uint64_t vb = round_to_odd(g, cb << h);
    uint64_t vbl = round_to_odd(g, cbl << h);
    uint64_t vbr = round_to_odd(g, cbr << h);
    uint64_t s = vb >> 2;
    if (s >= 10) {
        uint64_t sp10 = s / 10 * 10, tp10 = sp10 + 10;
        int32_t upin = vbl + out <= sp10 << 2;
        int32_t wpin = (tp10 << 2) + out <= vbr;
        if (upin != wpin) {
            *f = upin ? sp10 : tp10;
            *e = k;
            return;
        }
    }
    uint64_t t = s + 1;
    int32_t uin = vbl + out <= s << 2;
    int32_t win = (t << 2) + out <= vbr;
    if (uin != win) {
        *f = uin ? s : t;
    } else {
        int64_t cmp = (int64_t)(vb - ((s + t) << 1));
        *f = cmp < 0 || (cmp == 0 && (s & 1) == 0) ? s : t;
    }
    *e = k;
}

const char k_digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

// The fast form of mode 0: the same result as the exact path, or null for what it leaves to that path
// (zero, NaN and the infinities, a buffer too small).
static char *shortest_fast(double value, int32_t *point, int32_t *sign, char *buffer, int32_t limit) {
    uint64_t bits = bits_of(value);
    uint32_t biased = (uint32_t)(bits >> 52) & 0x7FF;
    if (biased == 0x7FF || (bits << 1) == 0) return nullptr;
    *sign = (int32_t)(bits >> 63);
    uint64_t fraction = bits & (((uint64_t)1 << 52) - 1);
    uint64_t f;
    int32_t e;
    if (biased != 0) {
        uint64_t c = ((uint64_t)1 << 52) | fraction;
        int32_t mq = 1075 - (int32_t)biased;  // value = c x 2^-mq
        if (mq > 0 && mq < 53 && (c >> mq) << mq == c) {
            f = c >> mq;  // an integer below 2^53: its own digits are the shortest
            e = 0;
        } else {
            shortest_decimal(-mq, c, &f, &e);
        }
    } else {
        shortest_decimal(-1074, fraction, &f, &e);
    }
    // Up to 18 digits, trailing zeros dropped.
    char digits[24];
    char *end = digits + sizeof digits;
    char *p = end;
    while (f >= 100) {
        uint64_t q = f / 100;
        uint32_t r = (uint32_t)(f - q * 100);
        p -= 2;
        memcpy(p, k_digit_pairs + 2 * r, 2);
        f = q;
    }
    if (f >= 10) {
        p -= 2;
        memcpy(p, k_digit_pairs + 2 * f, 2);
    } else {
        *--p = (char)('0' + f);
    }
    int32_t count = (int32_t)(end - p);
    int32_t length = count;
    while (length > 1 && p[length - 1] == '0') length--;
    // The room text_alloc asks for a text of the smallest size class, which holds 18 digits.
    static_assert(BIGINT_HEAD_BYTES + 4 > 18, "18 characters are of size class 0");
    if (buffer == nullptr || BIGINT_HEAD_BYTES + 4 > limit || length + 5 > limit) return nullptr;
    int32_t size_class = 0;
    memcpy(buffer, &size_class, 4);
    char *text = buffer + 4;
    memcpy(text, p, (size_t)length);
    text[length] = 0;
    *point = count + e;
    return text;
}

char *lumo_dtoa_pooled(double value, int32_t mode, int32_t ndigits, int32_t *point, int32_t *sign,
                       char *buffer, int32_t limit, int32_t pool_words) {
    int32_t point_out = 0, sign_out = 0;
    if (pool_words < 0) pool_words = 0;
    if (pool_words > LUMO_DTOA_POOL_WORDS) pool_words = LUMO_DTOA_POOL_WORDS;
    LumoDtoaBlock block;
    block.next_free = block.pool;
    block.pool_end = block.pool + (size_t)pool_words * 8;
    memset(block.free_lists, 0, sizeof block.free_lists);
    block.p5s = nullptr;
    block.out = buffer;
    block.out_size = buffer ? limit : 0;
    if (point) *point = 0;
    if (sign) *sign = 0;
    if (DTOA_SETJMP(block.fail) != 0) return nullptr;  // a big integer did not fit
    char *result = convert(&block, value, mode, ndigits, &point_out, &sign_out);
    if (result && point) *point = point_out;
    if (result && sign) *sign = sign_out;
    return result;
}

char *lumo_dtoa(double value, int32_t mode, int32_t ndigits, int32_t *point, int32_t *sign, char *buffer,
                int32_t limit) {
    if (mode == 0) {
        int32_t point_out, sign_out;
        char *text = shortest_fast(value, &point_out, &sign_out, buffer, limit);
        if (text != nullptr) {
            if (point) *point = point_out;
            if (sign) *sign = sign_out;
            return text;
        }
    }
    return lumo_dtoa_pooled(value, mode, ndigits, point, sign, buffer, limit, LUMO_DTOA_POOL_WORDS);
}
