// SWF stream and record readers. Every reader goes through the single-byte read, so the end of the body
// (zeros from then on) and the limit of the current tag (zeros without moving) hold everywhere.
#include "swf_stream.h"

#include "lumo_alloc.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "lumo_strings.h"

// What the stream reads once the body has ended.
static const uint8_t lumo_swf_zero_block[64] = {0};

// Entry n keeps the low n bits. lumo_swf_read_bits indexes it with counts no greater than
// bit_count, which stays within 0 to 8.
static const uint32_t lumo_swf_bit_masks[9] = {0, 1, 3, 7, 15, 31, 63, 127, 255};

// Puts the stream on the zero block, and does so again each time that block is used up, so a read
// past the end still finds a byte. Adding the length of the buffer left behind keeps positions
// continuous: after a plain body of 100 bytes the first zero is at 100, and the next refill sets
// logical_base to 164. A status of -1 is kept.
void lumo_swf_refill_end(SwfStream *s) {
    if (s->status == 0) s->status = 1;
    s->logical_base += s->end - s->base;
    s->base = lumo_swf_zero_block;
    s->cursor = lumo_swf_zero_block;
    s->end = lumo_swf_zero_block + sizeof(lumo_swf_zero_block);
}

// The inflated bytes are not copied: base, cursor and end point into the inflater's own output.
// The pointers may therefore be used only through the stream, which replaces them at the next
// refill.
void lumo_swf_refill_inflate(SwfStream *s) {
    // Once the inflater has ended only zeros follow; they need not come from it 16 at a time.
    if (s->status != 0 || s->inflater == nullptr) {
        lumo_swf_refill_end(s);
        return;
    }
    LumoInflater *inflater = s->inflater;
    lumo_inflate_run(inflater);
    s->logical_base = lumo_zlib_output_position(inflater);
    s->status = lumo_zlib_status(inflater);
    if (s->status != 0) {
        // Nothing more was inflated: the body has ended here (or its data is damaged), as a plain one does.
        s->base = s->cursor = s->end = lumo_swf_zero_block;
        // base equals end here, so this adds nothing to logical_base and the position stays where
        // the inflater stopped. The status is already nonzero and is left as it is.
        lumo_swf_refill_end(s);
        return;
    }
    s->base = inflater->out_cursor;
    s->cursor = inflater->out_cursor;
    s->end = inflater->out_end;
}

// Zeroing leaves cursor and end null and therefore equal, which is what makes the first read of an
// inflating stream call refill. It also starts the stream with no leftover bits and status 0.
static void lumo_swf_stream_clear(SwfStream *s, Lumo *player, uint32_t version) {
    memset(s, 0, sizeof(*s));
    s->version = version;
    s->limit = LUMO_SWF_NO_LIMIT;
    s->player = player;
}

// The body is not copied, so it must outlive the stream. A null body counts as an empty one
// whatever length says.
void lumo_swf_stream_init_memory(SwfStream *s, Lumo *player, const void *body, size_t length, uint32_t version) {
    lumo_swf_stream_clear(s, player, version);
    const uint8_t *start = body ? (const uint8_t *)body : lumo_swf_zero_block;
    if (body == nullptr) length = 0;
    s->base = start;
    s->cursor = start;
    s->end = start + length;
    s->refill = lumo_swf_refill_end;
}

void lumo_swf_stream_init_inflate(SwfStream *s, Lumo *player, LumoInflater *inflater, uint32_t version) {
    lumo_swf_stream_clear(s, player, version);
    s->inflater = inflater;
    s->refill = lumo_swf_refill_inflate;
}

// ---- Numbers and bit fields ----

int32_t lumo_swf_read_byte_or_end(void *stream) {
    SwfStream *s = (SwfStream *)stream;
    // The limit check refills first when the buffer is used up, so the cursor is below end when
    // the next line reads through it. A data byte is 0 to 255 and cannot be mistaken for -1.
    if (lumo_swf_at_limit(s)) return -1;
    return (int32_t)*s->cursor++;
}

// Little-endian: the bytes 34 12 give 0x1234. The low byte is fetched in its own statement because
// C++ does not fix the order in which the operands of | are evaluated.
uint32_t lumo_swf_read_u16(SwfStream *s) {
    uint32_t low = lumo_swf_read_u8(s);
    return low | (lumo_swf_read_u8(s) << 8);
}

uint32_t lumo_swf_read_u32(SwfStream *s) {
    uint32_t value = lumo_swf_read_u8(s);
    value |= lumo_swf_read_u8(s) << 8;
    value |= lumo_swf_read_u8(s) << 16;
    return value | (lumo_swf_read_u8(s) << 24);
}

float lumo_swf_read_f32(SwfStream *s) {
    uint32_t bits = lumo_swf_read_u32(s);
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// Seven bits per byte, lowest group first, with the high bit saying that another byte follows: AC
// 02 gives 0x2C + (2 << 7) = 300. At most five bytes are consumed, since the high bit of the fifth
// is not looked at.
uint32_t lumo_swf_read_encoded_u32(SwfStream *s) {
    uint32_t byte = lumo_swf_read_u8(s);
    uint32_t value = byte & 0x7F;
    for (uint32_t shift = 7; shift < 28 && (byte & 0x80); shift += 7) {
        byte = lumo_swf_read_u8(s);
        value |= (byte & 0x7F) << shift;
    }
    if (byte & 0x80) value += lumo_swf_read_u8(s) << 28;  // the fifth byte: only its low 4 bits fit
    return value;
}

// Between calls the low bit_count bits of bit_buffer are still unread, while the cursor is already
// past their byte. Byte reads do not clear them, so a record that starts on a byte boundary needs
// lumo_swf_align before its first bit field. Reading 5 bits of 0x78 gives 0x78 >> 3 = 15 and
// leaves 3 bits for the next call.
uint32_t lumo_swf_read_bits(SwfStream *s, uint32_t count) {
    // The field lies wholly in the loaded byte. The mask removes bits above it that earlier calls
    // have used; a count of 0 returns 0 and consumes nothing.
    if (count <= s->bit_count) {
        s->bit_count -= count;
        return (s->bit_buffer >> s->bit_count) & lumo_swf_bit_masks[count];
    }
    uint32_t value = s->bit_buffer & lumo_swf_bit_masks[s->bit_count];
    uint32_t need = count - s->bit_count;
    while (need >= 8) {  // in 32-bit arithmetic: bits beyond the low 32 of a wide field fall away
        value = (value << 8) | lumo_swf_read_u8(s);
        need -= 8;
    }
    if (need) {
        uint32_t byte = lumo_swf_read_u8(s);
        value = (value << need) | (byte >> (8 - need));
        // The whole byte is kept, used bits included; bit_count says how many low bits remain, and
        // later reads mask off the rest.
        s->bit_buffer = byte;
        s->bit_count = 8 - need;
    } else {
        s->bit_buffer = 0;
        s->bit_count = 0;
    }
    return value;
}

int32_t lumo_swf_read_sbits(SwfStream *s, uint32_t count) {
    uint32_t value = lumo_swf_read_bits(s, count);
    // A zero-width field has no sign bit, and the shift below would be out of range for it. From
    // 32 bits on, the value already fills the result and needs no extension.
    if (count == 0 || count >= 32) return (int32_t)value;
    uint32_t sign = 1u << (count - 1);
    // Flipping the sign bit and subtracting it extends the sign. With 5 bits, 31 becomes 15 - 16 =
    // -1, while 15 becomes 31 - 16 = 15.
    return (int32_t)((value ^ sign) - sign);
}

// After the end only zeros follow: the rest of a long read or skip is counted, not fetched.
static inline int32_t lumo_swf_only_zeros_left(const SwfStream *s) {
    // The status test is needed because a stream opened on a null body starts out on the zero
    // block with status 0, before anything has been read past its end.
    return s->status != 0 && s->base == lumo_swf_zero_block;
}

// Reading exactly the last byte does not set this off: the change to zeros comes with the next
// refill, which a further read or lumo_swf_at_limit triggers.
int32_t lumo_swf_ran_past_end(const SwfStream *s) { return lumo_swf_only_zeros_left(s); }

// Copies as much as the current buffer holds, refills and goes on. It does not look at limit, so
// count alone decides how far it reads, and leftover bits are left alone.
void lumo_swf_read_bytes(SwfStream *s, void *destination, size_t count) {
    uint8_t *out = (uint8_t *)destination;
    while (count > 0) {
        if (s->cursor >= s->end) s->refill(s);
        if (lumo_swf_only_zeros_left(s)) {
            memset(out, 0, count);
            size_t take = LUMO_MIN(count, (size_t)(s->end - s->cursor));
            s->cursor += take;
            // The position must still advance by the full count. With 100 bytes wanted and 64
            // zeros in the block, the cursor takes 64 and logical_base the other 36.
            s->logical_base += (int64_t)(count - take);
            return;
        }
        size_t take = LUMO_MIN(count, (size_t)(s->end - s->cursor));
        memcpy(out, s->cursor, take);
        out += take;
        s->cursor += take;
        count -= take;
    }
}

// There is no seeking: skipping through a compressed body inflates each block on the way. As in
// lumo_swf_read_bytes, limit is not consulted.
void lumo_swf_skip(SwfStream *s, uint64_t count) {
    while (count > 0) {
        if (s->cursor >= s->end) s->refill(s);
        uint64_t take = LUMO_MIN(count, (uint64_t)(s->end - s->cursor));
        s->cursor += take;
        count -= take;
        // Without this a huge count would step through the zero block 64 bytes at a time.
        if (count > 0 && lumo_swf_only_zeros_left(s)) {
            s->logical_base += (int64_t)count;
            return;
        }
    }
}

// ---- Strings ----

// Bytes up to and including a 0, on the caller's stack first and then in a heap block that doubles.
// Returns the byte count (the 0 included), or 0 when the string is refused or a temporary could not grow.
static uint32_t lumo_swf_gather_string(SwfStream *s, uint8_t *stack, uint8_t **out_bytes) {
    Lumo *player = s->player;
    uint8_t *bytes = stack;
    uint32_t capacity = LUMO_SWF_STRING_STACK;
    uint32_t count = 0;
    for (;;) {
        // Growth comes before the read, so the byte stored below has room. Capacity goes 512,
        // 1024, 2048 and so on.
        if (count == capacity) {
            uint8_t *grown;
            if (bytes == stack) {
                // The caller's stack buffer cannot be reallocated, so the first growth allocates
                // and copies. From then on bytes differs from stack, which is how this function
                // and its callers know that there is a block to free.
                grown = (uint8_t *)lumo_transient_alloc(player, capacity * 2, LUMO_MEM_LOAD_GROWABLETEMP, LUMO_HERE);
                memcpy(grown, stack, capacity);
            } else {
                grown = (uint8_t *)lumo_transient_realloc_nothrow(player, bytes, capacity * 2, LUMO_MEM_LOAD_GROWABLETEMP);
                if (grown == nullptr) {
                    // The old block is still allocated after a failed reallocation and is released
                    // here. The out_of_memory flag tells this result apart from a refused string,
                    // which also returns 0.
                    lumo_transient_free(player, bytes);
                    s->out_of_memory = 1;
                    *out_bytes = nullptr;
                    return 0;
                }
            }
            bytes = grown;
            capacity *= 2;
        }
        uint32_t byte = lumo_swf_read_u8(s);
        bytes[count++] = (uint8_t)byte;
        // The terminator is stored and counted, so an empty string returns 1 and 0 is free to mean
        // failure. Leaving before the limit test lets a string pass whose 0 is exactly byte
        // 1048576.
        if (byte == 0) break;
        if (count == LUMO_SWF_STRING_LIMIT) {
            if (bytes != stack) lumo_transient_free(player, bytes);
            // An error already pending on the player is left as the one to be seen.
            if (player == nullptr || player->pending_error == 0)
                lumo_report(player, LUMO_ERROR_LOAD, "Parsing SWF file; corrupt? (unterminated string)");
            *out_bytes = nullptr;
            return 0;
        }
    }
    *out_bytes = bytes;
    return count;
}

// UTF-8 bytes (malformed sequences as U+FFFD) into a NUL-terminated UTF-16 arena block.
static lumo_char16 *lumo_swf_utf8_to_arena(Lumo *player, const uint8_t *bytes, int32_t length, uint32_t category) {
    // The first pass has no output and only measures, so the arena block can be allocated at its
    // exact size. A negative answer is treated as an empty text.
    int32_t units = lumo_utf8_to_utf16(nullptr, 0, (const char *)bytes, length, 0xFFFD, 0);
    if (units < 0) units = 0;
    lumo_char16 *text = (lumo_char16 *)lumo_arena_alloc_tagged(player, player, ((size_t)units + 1) * 2, category);
    if (text == nullptr) return nullptr;  // no player to own it
    if (units > 0) lumo_utf8_to_utf16(text, units + 1, (const char *)bytes, length, 0xFFFD, 1);
    text[units] = 0;
    return text;
}

lumo_char16 *lumo_swf_read_string(SwfStream *s, uint32_t *out_length, uint32_t category) {
    uint8_t stack[LUMO_SWF_STRING_STACK];
    uint8_t *bytes;
    uint32_t count = lumo_swf_gather_string(s, stack, &bytes);
    // Set on failure too, where it is 0. An empty string gives 1 and a non-null, empty text.
    if (out_length) *out_length = count;
    if (count == 0) return nullptr;
    lumo_char16 *text = lumo_swf_utf8_to_arena(s->player, bytes, (int32_t)count - 1, category);
    if (bytes != stack) lumo_transient_free(s->player, bytes);
    return text;
}

// The length is a single byte, at most 255, so the fixed buffer suffices. No terminator is
// expected in the stream, and a length of 0 yields an empty text.
lumo_char16 *lumo_swf_read_pstring(SwfStream *s, uint32_t category) {
    uint8_t bytes[256];
    uint32_t length = lumo_swf_read_u8(s);
    for (uint32_t i = 0; i < length; i++) bytes[i] = (uint8_t)lumo_swf_read_u8(s);
    return lumo_swf_utf8_to_arena(s->player, bytes, (int32_t)length, category);
}

lumo_char16 *lumo_swf_read_string_translated(SwfStream *s, uint32_t category) {
    uint8_t stack[LUMO_SWF_STRING_STACK];
    uint8_t *bytes;
    uint32_t count = lumo_swf_gather_string(s, stack, &bytes);
    if (count == 0) return nullptr;
    Lumo *player = s->player;
    const lumo_char16 *translated = nullptr;
    int32_t translated_length = 0;
    lumo_char16 *text;
    // The translation is offered the UTF-8 bytes without their 0. Only when it declines are the
    // original bytes converted.
    if (lumo_translate_loadtime(player, (const char *)bytes, (int32_t)count - 1, &translated, &translated_length)) {
        if (translated_length < 0) translated_length = 0;
        text = (lumo_char16 *)lumo_arena_alloc_tagged(player, player, ((size_t)translated_length + 1) * 2, category);
        if (text != nullptr) {
            // A null translation with a positive length copies nothing and becomes an empty text.
            int32_t copied = translated != nullptr ? translated_length : 0;
            if (copied > 0) memcpy(text, translated, (size_t)copied * 2);
            text[copied] = 0;
        }
        // The translation can be released here because its units now sit in the arena block; this
        // also runs when that block could not be had.
        lumo_free_loadtime_translation(player, translated, translated_length);
    } else {
        text = lumo_swf_utf8_to_arena(player, bytes, (int32_t)count - 1, category);
    }
    if (bytes != stack) lumo_transient_free(player, bytes);
    return text;
}

// ---- Records ----

void lumo_swf_read_rect(SwfStream *s, int32_t out[4]) {
    // The record starts on a byte boundary. Bits left over at its end stay in bit_buffer, and the
    // next byte read carries on with the following whole byte.
    lumo_swf_align(s);
    uint32_t bits = lumo_swf_read_bits(s, 5);
    int32_t x_min = lumo_swf_read_sbits(s, bits);
    int32_t x_max = lumo_swf_read_sbits(s, bits);
    int32_t y_min = lumo_swf_read_sbits(s, bits);
    int32_t y_max = lumo_swf_read_sbits(s, bits);
    // The stream holds x_min, x_max, y_min, y_max; the output pairs the corners instead, as x0,
    // y0, x1, y1.
    out[0] = x_min;
    out[1] = y_min;
    out[2] = x_max;
    out[3] = y_max;
}

void lumo_swf_read_rect_pixels(SwfStream *s, float out[4]) {
    int32_t twips[4];
    lumo_swf_read_rect(s, twips);
    // 20 twips make a pixel: 11000 becomes 550.
    for (int32_t i = 0; i < 4; i++) out[i] = (float)twips[i] / 20.0f;
}

void lumo_swf_read_rgb(SwfStream *s, uint8_t out[3]) {
    for (int32_t i = 0; i < 3; i++) out[i] = (uint8_t)lumo_swf_read_u8(s);
}

void lumo_swf_read_rgba(SwfStream *s, uint8_t out[4]) {
    for (int32_t i = 0; i < 4; i++) out[i] = (uint8_t)lumo_swf_read_u8(s);
}

void lumo_swf_read_matrix(SwfStream *s, float out[6], uint32_t *out_size) {
    // Scale and skew are 16.16 fixed point: 98304 becomes 1.5.
    const float fixed = 1.0f / 65536.0f;
    lumo_swf_align(s);
    // Counts the bits consumed, for out_size; it starts with the flag for the scale pair.
    uint32_t bits = 1;
    // The identity stands for whichever pairs the flags below leave out.
    out[0] = out[3] = 1.0f;
    out[1] = out[2] = 0.0f;
    if (lumo_swf_read_bits(s, 1)) {
        uint32_t n = lumo_swf_read_bits(s, 5);
        out[0] = (float)lumo_swf_read_sbits(s, n) * fixed;  // ScaleX
        out[3] = (float)lumo_swf_read_sbits(s, n) * fixed;  // ScaleY
        bits += 5 + 2 * n;
    }
    bits += 1;
    if (lumo_swf_read_bits(s, 1)) {
        uint32_t n = lumo_swf_read_bits(s, 5);
        // The first skew value goes to index 2 and the second to index 1, to fit the order a, c,
        // b, d.
        out[2] = (float)lumo_swf_read_sbits(s, n) * fixed;  // RotateSkew0
        out[1] = (float)lumo_swf_read_sbits(s, n) * fixed;  // RotateSkew1
        bits += 5 + 2 * n;
    }
    uint32_t n = lumo_swf_read_bits(s, 5);
    out[4] = (float)lumo_swf_read_sbits(s, n) / 20.0f;
    out[5] = (float)lumo_swf_read_sbits(s, n) / 20.0f;
    bits += 5 + 2 * n;
    // Rounded up to whole bytes, the record having started on one. An identity matrix with
    // zero-width translation takes 1 + 1 + 5 = 7 bits, so 1 byte.
    if (out_size) *out_size = (bits + 7) / 8;
}

void lumo_swf_read_matrix_scaled(SwfStream *s, float out[6], uint32_t *out_size) {
    lumo_swf_read_matrix(s, out, out_size);
    // Only a, c, b and d are divided; the translation is already in pixels. A stored scale of 20
    // becomes 1.
    for (int32_t i = 0; i < 4; i++) out[i] /= 20.0f;
}

void lumo_swf_read_cxform(SwfStream *s, Cxform *out, int32_t with_alpha) {
    out->has_alpha = with_alpha ? 1 : 0;
    // There is no alignment here, unlike in the rectangle and matrix readers: the flags come from
    // whatever bits are left, so the caller decides where the record begins.
    out->has_add = (uint8_t)lumo_swf_read_bits(s, 1);
    out->has_mult = (uint8_t)lumo_swf_read_bits(s, 1);
    uint32_t bits = lumo_swf_read_bits(s, 4);
    int32_t channels = with_alpha ? 4 : 3;
    // All four channels get neutral values first, so alpha is defined even when with_alpha is 0.
    for (int32_t i = 0; i < 4; i++) {
        out->mult[i] = 1.0f;
        out->add[i] = 0;
    }
    // The multipliers precede the offsets in the data although the flags come in the opposite
    // order. They are in units of 1/256: 128 becomes 0.5.
    if (out->has_mult)
        for (int32_t i = 0; i < channels; i++) out->mult[i] = (float)lumo_swf_read_sbits(s, bits) * (1.0f / 256.0f);
    if (out->has_add)
        for (int32_t i = 0; i < channels; i++) out->add[i] = (int16_t)lumo_swf_read_sbits(s, bits);
}

// ---- Embedded compressed data and growable arrays ----

const uint8_t *lumo_swf_buffer_access(const uint8_t *cursor, const uint8_t **end, void *user) {
    SwfStream *s = (SwfStream *)user;
    // A non-null cursor tells how far the inflater has consumed the buffer handed out before.
    // Taking it over keeps the stream's position in step with the embedded data.
    if (cursor != nullptr) s->cursor = cursor;
    if (s->cursor >= s->end) s->refill(s);
    *end = s->end;
    return s->cursor;
}

int32_t lumo_swf_grow_array(SwfStream *s, void **array, size_t element_size, int32_t wanted, int32_t *capacity) {
    Lumo *player = s->player;
    int32_t old_capacity = *capacity < 0 ? -*capacity : *capacity;
    // Doubling in 64 bits cannot overflow for an int32_t index. A capacity of 8 with wanted 40
    // goes 16, 32, 64; an empty array starts at 8.
    int64_t new_capacity = old_capacity > 0 ? (int64_t)old_capacity * 2 : 8;
    while (new_capacity <= wanted) new_capacity *= 2;  // room for the element at index `wanted`
    if (element_size == 0 || new_capacity > INT32_MAX || (uint64_t)new_capacity > SIZE_MAX / element_size) {
        // On failure owned storage is freed and the array is reset to null with capacity 0, so a
        // later finish does not free it again. Its elements are lost.
        if (*capacity > 0) lumo_transient_free(player, *array);
        *array = nullptr;
        *capacity = 0;
        return 0;
    }
    size_t bytes = (size_t)new_capacity * element_size;
    // Storage of the caller's cannot be reallocated, so its elements are copied to a new block.
    // The capacity stored at the end is positive, which marks the block as owned from here on.
    if (*capacity <= 0) {
        void *grown = lumo_transient_alloc(player, bytes, LUMO_MEM_LOAD_GROWABLETEMP, LUMO_HERE);
        if (old_capacity > 0 && *array != nullptr) memcpy(grown, *array, (size_t)old_capacity * element_size);
        *array = grown;
    } else {
        void *grown = lumo_transient_realloc_nothrow(player, *array, bytes, LUMO_MEM_LOAD_GROWABLETEMP);
        if (grown == nullptr) {
            lumo_transient_free(player, *array);
            *array = nullptr;
            *capacity = 0;
            return 0;
        }
        *array = grown;
    }
    *capacity = (int32_t)new_capacity;
    return 1;
}

// Moves the collected elements to an arena block of exactly their size. The temporary is freed
// when its capacity is positive, so it must not be used afterwards; a count of 0 returns null.
void *lumo_swf_finish_array(SwfStream *s, void *temporary, size_t element_size, int32_t count, int32_t capacity,
                            uint32_t category) {
    Lumo *player = s->player;
    void *copy = nullptr;
    if (count > 0) {
        copy = lumo_arena_alloc_tagged(player, player, (size_t)count * element_size, category);
        memcpy(copy, temporary, (size_t)count * element_size);
    }
    if (capacity > 0 && temporary != nullptr) lumo_transient_free(player, temporary);
    return copy;
}
