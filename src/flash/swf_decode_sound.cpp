// Event sounds (DefineSound) and embedded binary data (DefineBinaryData).
#include "lumo_player.h"
#include "swf_decode.h"
#include "swf_font.h"

static const uint16_t k_sound_rates[4] = {5500, 11025, 22050, 44100};

void lumo_parse_define_sound(SwfDecodeContext *ctx) {
    SwfStream *s = ctx->stream;
    Lumo *player = ctx->player;
    uint32_t id = lumo_swf_read_u16(s);
    SoundDef *sound =
        (SoundDef *)lumo_decode_new_definition(ctx, sizeof(SoundDef), LUMO_MEM_DICT_SOUND_HEADER, LUMO_KIND_SOUND, id);
    uint32_t format = lumo_swf_read_bits(s, 4);
    uint32_t rate = lumo_swf_read_bits(s, 2);
    uint32_t size = lumo_swf_read_bits(s, 1);
    uint32_t type = lumo_swf_read_bits(s, 1);
    lumo_swf_align(s);
    sound->sample_count = lumo_swf_read_u32(s);
    sound->tag_length = ctx->tag_length;
    sound->format = (uint8_t)format;
    sound->sample_rate = k_sound_rates[rate];
    sound->bits = (uint8_t)((size + 1) * 8);
    sound->channels = (uint8_t)(type + 1);

    // The rest of the tag is the data; a tag too short for its fields holds none.
    uint64_t length = (uint64_t)lumo_decode_tag_left(ctx);
    uint64_t block = length;
    int32_t uncompressed = format == LUMO_SOUND_PCM || format == LUMO_SOUND_PCM_LE;
    if (uncompressed) {
        // The mixer reads sample_count frames: a shorter tag is padded with silence, within a bound, since
        // the count is a 32-bit field that a few bytes could otherwise turn into gigabytes.
        uint64_t needed = (uint64_t)(sound->bits / 8) * sound->channels * sound->sample_count;
        if (needed > length) {
            // Bounded per sound and, over the whole movie, with everything else that a few bytes claim.
            static const char k_bad_count[] = "Parsing SWF file; corrupt? (invalid sound sample count)";
            if (needed - length > LUMO_SOUND_PAD_LIMIT) {
                lumo_decode_error(ctx, k_bad_count);
                return;
            }
            if (!lumo_decode_take_unbacked(ctx, needed - length, k_bad_count)) return;
            block = needed;
        }
    }
    uint32_t category = format == LUMO_SOUND_ADPCM ? LUMO_MEM_DICT_SOUND_DATA_ADPCM
                        : format == LUMO_SOUND_MP3 ? LUMO_MEM_DICT_SOUND_DATA_MP3
                                                   : LUMO_MEM_DICT_SOUND_DATA_RAW_PCM;
    if (block > 0) {
        uint8_t *data = (uint8_t *)lumo_arena_alloc_tagged(player, player, (size_t)block, category);
        lumo_swf_read_bytes(s, data, (size_t)length);
        memset(data + length, 0, (size_t)(block - length));
        // Format 0 is the writer's own byte order, which is little-endian wherever movies are made and
        // played: its 16-bit samples are read as format 3's are.
        sound->data = data;
    }
    sound->data_length = (uint32_t)length;
    lumo_decode_enter_definition(ctx, &sound->head);
}

void lumo_parse_define_binary_data(SwfDecodeContext *ctx) {
    SwfStream *s = ctx->stream;
    Lumo *player = ctx->player;
    uint32_t id = lumo_swf_read_u16(s);
    BinaryDataDef *binary = (BinaryDataDef *)lumo_decode_new_definition(ctx, sizeof(BinaryDataDef),
                                                                       LUMO_MEM_DICT_BINARY_HEADER,
                                                                       LUMO_KIND_BINARY_DATA, id);
    lumo_swf_read_u32(s);
    // The data is the rest of the tag; a tag too short for its fields holds none.
    uint64_t length = (uint64_t)lumo_decode_tag_left(ctx);
    binary->length = length;
    if (length == 0) return;
    binary->data = (uint8_t *)lumo_arena_alloc_tagged(player, player, (size_t)length, LUMO_MEM_DICT_BINARY_DATA);
    lumo_swf_read_bytes(s, binary->data, (size_t)length);
    lumo_decode_enter_definition(ctx, &binary->head);
}
