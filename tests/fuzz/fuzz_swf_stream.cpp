// Fuzz harness of the SWF stream and record readers. The input is a small program of reader calls
// (first byte: its length) followed by the body it reads, plain or, when the program's first byte is
// odd, as a zlib stream. After every call the stream must be inside its buffer and its position must
// never go back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lumo_frame.h"
#include "lumo_player.h"
#include "report_capture.h"
#include "swf_stream.h"
#include "zlib.h"

namespace {

// The do-while wrapper makes the macro one statement, so it stays whole under an unbraced if. A
// failure prints the condition's own text and aborts, which the fuzzer records as a crash; unlike
// assert, it also works when NDEBUG is defined.
#define FUZZ_CHECK(condition)                                                                \
    do {                                                                                     \
        if (!(condition)) {                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                    \
        }                                                                                    \
    } while (0)

// Texts starting with 't' are translated, so that both ways through the load-time hook run.
int32_t translate(void *, const LumoTranslationText *in, LumoTranslationText *out) {
    // The length is tested first, so the first character of an empty text is not read. Returning 0
    // leaves the output untouched.
    if (in->length == 0 || ((const char *)in->text)[0] != 't') return 0;
    // Static, because the pointer handed out must outlive this call. The last three bytes are one
    // non-ASCII character in UTF-8, so the answer is 14 bytes long but only 12 UTF-16 units.
    static const char answer[] = "translated \xE2\x82\xAC";
    out->text = answer;
    out->length = sizeof(answer) - 1;
    return 1;
}

void check_string(const lumo_char16 *text) {
    if (text == nullptr) return;
    size_t n = 0;
    while (text[n] != 0) n++;  // terminated inside its block (ASan watches)
    FUZZ_CHECK(n <= LUMO_SWF_STRING_LIMIT);
}

// Holds after every operation, also once the stream has run dry: the cursor may equal the end, and
// an operation that reads nothing may leave the position unchanged.
void check_stream(const SwfStream *s, int64_t *last_position) {
    FUZZ_CHECK(s->cursor >= s->base && s->cursor <= s->end);
    FUZZ_CHECK(s->bit_count <= 8);
    FUZZ_CHECK(s->status >= -1 && s->status <= 1);
    int64_t position = lumo_swf_position(s);
    FUZZ_CHECK(position >= *last_position);
    *last_position = position;
}

// Interprets the program one byte at a time. An operation that uses its argument steps pc once
// more, so that byte is not run as an operation too; the others leave the next byte to be the next
// operation.
void run(SwfStream *s, Lumo *player, const uint8_t *program, size_t length) {
    int64_t last = 0;
    for (size_t pc = 0; pc < length; pc++) {
        uint8_t op = program[pc];
        // The last byte has no successor and gets argument 0; the extra step then only carries pc
        // further past the length, which ends the loop.
        uint8_t arg = pc + 1 < length ? program[pc + 1] : 0;
        switch (op % 24) {
            case 0: lumo_swf_read_u8(s); break;
            case 1: lumo_swf_read_u16(s); break;
            case 2: lumo_swf_read_u32(s); break;
            case 3: lumo_swf_read_f32(s); break;
            case 4: lumo_swf_read_encoded_u32(s); break;
            case 5: lumo_swf_read_bits(s, arg); pc++; break;
            case 6: lumo_swf_read_sbits(s, arg); pc++; break;
            case 7: {
                // Argument 0 asks for an empty read, 255 for 9435 bytes, so a read can run far
                // past a short body.
                std::vector<uint8_t> buffer((size_t)arg * 37);
                lumo_swf_read_bytes(s, buffer.data(), buffer.size());
                pc++;
                break;
            }
            case 8: lumo_swf_skip(s, (uint64_t)arg * 1000); pc++; break;
            case 9: {
                uint32_t n = 0;
                lumo_char16 *text = lumo_swf_read_string(s, &n, 173);
                FUZZ_CHECK((text == nullptr) == (n == 0));
                check_string(text);
                break;
            }
            case 10: check_string(lumo_swf_read_pstring(s, 146)); break;
            case 11: check_string(lumo_swf_read_string_translated(s, 177)); break;
            case 12: {
                int32_t r[4];
                lumo_swf_read_rect(s, r);
                break;
            }
            case 13: {
                float r[4];
                lumo_swf_read_rect_pixels(s, r);
                break;
            }
            case 14:
            case 15: {
                float m[6];
                uint32_t size = 0;
                if (op % 24 == 14)
                    lumo_swf_read_matrix(s, m, &size);
                else
                    lumo_swf_read_matrix_scaled(s, m, &size);
                // The shortest matrix is two clear flags and a 5-bit width, 7 bits or 1 byte. The
                // longest has three widths and six 31-bit fields: 2 + 15 + 186 = 203 bits, or 26
                // bytes.
                FUZZ_CHECK(size >= 1 && size <= 26);
                break;
            }
            case 16: {
                Cxform x;
                lumo_swf_read_cxform(s, &x, arg & 1);
                pc++;
                break;
            }
            case 17: lumo_swf_align(s); break;
            case 18:
                // The limit stays in force for later operations until another one replaces it; 255
                // lifts it, and 0 puts it at the current position.
                s->limit = arg == 255 ? (int64_t)LUMO_SWF_NO_LIMIT : lumo_swf_position(s) + arg;
                pc++;
                break;
            case 19: {  // compressed data embedded in the stream, read in place
                // The inflater draws its input from the stream itself through the access callback,
                // so the check after the switch also covers what it did to the cursor.
                LumoInflater *z = lumo_zlib_open_stream(player->heap, lumo_swf_buffer_access, s);
                if (z != nullptr) {
                    for (uint32_t i = 0; i < (uint32_t)arg * 50; i++) lumo_zlib_read_u8(z);
                    lumo_zlib_close(z);
                }
                pc++;
                break;
            }
            case 20: {
                uint32_t stack[3];
                void *array = stack;
                // A negative capacity marks storage that is still the caller's stack array, here
                // of 3 slots. The fourth element finds count 3 equal to the magnitude 3 and makes
                // the array grow, so small and grown arrays both reach the finishing call.
                int32_t capacity = -3, count = 0;
                for (uint32_t i = 0; i < (uint32_t)arg * 3; i++) {
                    if (count >= (capacity < 0 ? -capacity : capacity) &&
                        !lumo_swf_grow_array(s, &array, sizeof(uint32_t), count, &capacity)) {
                        s->out_of_memory = 1;
                        break;
                    }
                    ((uint32_t *)array)[count++] = lumo_swf_read_u8(s);
                }
                if (array != nullptr) {
                    uint32_t *copy = (uint32_t *)lumo_swf_finish_array(s, array, sizeof(uint32_t), count, capacity, 160);
                    FUZZ_CHECK((copy == nullptr) == (count == 0));
                }
                pc++;
                break;
            }
            case 21: {
                uint8_t colour[4];
                if (arg & 1)
                    lumo_swf_read_rgba(s, colour);
                else
                    lumo_swf_read_rgb(s, colour);
                pc++;
                break;
            }
            case 22: {  // a marker scan through the byte source that reports the end
                uint32_t budget = (uint32_t)arg * 64;
                // Stops at the first negative result, or after at most 255 * 64 = 16320 bytes.
                while (budget-- > 0 && lumo_swf_read_byte_or_end(s) >= 0) {
                }
                pc++;
                break;
            }
            // Operation 23 skips 2^33 bytes, a count whose low 32 bits are zero, so cutting it to
            // 32 bits would skip nothing.
            default: lumo_swf_skip(s, 1ull << 33); break;
        }
        check_stream(s, &last);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    static bool once = [] {
        lumo_zlib_init_defaults();
        LumoSetLoadtimeTranslationFunctionUTF8(translate, nullptr, nullptr, nullptr);
        return true;
    }();
    (void)once;
    // With 10 bytes of input, a first byte of 200 gives 200 % 64 = 8 program bytes and 1 body
    // byte; a first byte of 63 is cut to 9 and leaves the body empty.
    size_t program_length = data[0] % 64;
    if (program_length > size - 1) program_length = size - 1;
    std::vector<uint8_t> program(data + 1, data + 1 + program_length);
    std::vector<uint8_t> body(data + 1 + program_length, data + size);  // exactly sized

    Lumo *player = make_test_player();
    FUZZ_CHECK(player != nullptr);
    SwfStream stream;
    LumoInflater *inflater = nullptr;
    // The byte that selects inflation is also the program's first operation. If the inflater
    // cannot be opened, the same bytes are read as a plain body instead.
    if (!program.empty() && (program[0] & 1))
        inflater = lumo_zlib_open_memory(player->heap, body.data(), body.size(), __FILE__, __LINE__);
    if (inflater != nullptr)
        lumo_swf_stream_init_inflate(&stream, player, inflater, 10);
    else
        lumo_swf_stream_init_memory(&stream, player, body.data(), body.size(), 10);
    LUMO_FRAME_TRY(player) {
        run(&stream, player, program.data(), program.size());
    } else {
        // A negated string literal is false, so reaching this branch fails the check and prints
        // the sentence.
        FUZZ_CHECK(!"no reader may raise with a working allocator");
    }
    lumo_frame_close(player);
    // Counted before the player goes away: every temporary block taken while arrays grew must have
    // been given back by now.
    FUZZ_CHECK(player->category_blocks[LUMO_MEM_LOAD_GROWABLETEMP] == 0);
    // Closed only after the run, since the stream reads through it, and before the player whose
    // heap it was opened on.
    lumo_zlib_close(inflater);
    destroy_test_player(player);
    return 0;
}
