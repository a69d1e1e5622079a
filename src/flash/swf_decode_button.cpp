// Button tags: DefineButton and DefineButton2 with their records and DefineButtonCxform (the tag loop
// skips DefineButtonSound). The old script model's button actions are read and dropped.
#include <stdlib.h>

#include "lumo_player.h"
#include "swf_decode.h"
#include "swf_font.h"
#include "swf_timeline.h"

// A button without records: every field but the kind is zero, so its depth count is 0, while a
// parsed button's is at least 1.
SimpleButtonDef lumo_empty_button_def = {{LUMO_KIND_SIMPLE_BUTTON, 0, 0, nullptr, nullptr, nullptr},
                                         {0, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
                                         0,
                                         0,
                                         0,
                                         nullptr,
                                         0};

// Five records fit in the stack array before the list has to grow. 0xFFFF is the largest count the
// definition's 16-bit record_count can hold.
enum { BUTTON_STACK_RECORDS = 5, BUTTON_MAX_RECORDS = 0xFFFF };

// An identity colour transform whose flags say it does nothing.
static void identity_cxform(Cxform *cx) {
    memset(cx, 0, sizeof *cx);
    for (int32_t i = 0; i < 4; i++) cx->mult[i] = 1.0f;
}

// Answers 0 at the end marker, a zero flags byte, and leaves *record untouched then; otherwise
// fills the record and answers 1.
int32_t lumo_swf_read_button_record(SwfDecodeContext *ctx, ButtonRecord *record, int32_t version) {
    SwfStream *s = ctx->stream;
    lumo_swf_align(s);
    uint32_t bits = lumo_swf_read_u8(s);
    if (bits == 0) return 0;
    uint32_t has_blend = (bits >> 5) & 1, has_filters = (bits >> 4) & 1;
    // Before version 8 these two bits announce nothing. Acting on them would take bytes of the
    // next record for filters or a blend mode.
    if (s->version < 8) has_blend = has_filters = 0;
    uint8_t states = 0;
    // The file's state bits are mapped one by one: 0x0B, for example, gives hit test, up and over,
    // but not down.
    if (bits & 8) states |= LUMO_BUTTON_HIT_TEST;
    if (bits & 1) states |= LUMO_BUTTON_UP;
    if (bits & 2) states |= LUMO_BUTTON_OVER;
    if (bits & 4) states |= LUMO_BUTTON_DOWN;
    memset(record, 0, sizeof *record);
    record->states = states;
    record->blend_mode = LUMO_BLEND_UNSET;
    record->character_id = (uint16_t)lumo_swf_read_u16(s);
    record->depth = (uint16_t)lumo_swf_read_u16(s);
    lumo_swf_read_matrix(s, record->matrix, nullptr);
    // Only DefineButton2 records carry a colour transform, here with alpha. It starts on a byte
    // boundary, while the matrix before it may end inside a byte.
    if (version == 2) {
        lumo_swf_align(s);
        lumo_swf_read_cxform(s, &record->cxform, 1);
    } else {
        identity_cxform(&record->cxform);
    }
    lumo_swf_align(s);
    if (has_filters) {
        uint32_t count = lumo_swf_read_u8(s);
        if (count > 0) {
            Lumo *player = ctx->player;
            FilterRecord *filters = (FilterRecord *)lumo_arena_alloc_tagged(
                player, player, count * sizeof(FilterRecord), LUMO_MEM_TIMELINE_PLACE_FILT);
            // The list lives in the record's arena, so button records can be copied and sorted by
            // value while their filter pointers stay valid.
            memset(filters, 0, count * sizeof(FilterRecord));
            record->filters = filters;
            record->filter_count = (uint8_t)count;
            lumo_swf_read_filters(ctx, filters, count);
        }
    }
    if (has_blend) record->blend_mode = (uint8_t)lumo_map_blend_mode(lumo_swf_read_u8(s));
    return 1;
}

static int compare_depths(const void *a, const void *b) {
    // Depths are 16-bit, so the difference always fits an int.
    const ButtonRecord *x = (const ButtonRecord *)a, *y = (const ButtonRecord *)b;
    return (int)x->depth - (int)y->depth;
}

// Collects records up to the end marker, first on the stack and then in a growing temporary, and
// hands out an arena array sorted by depth. *out_depth_count is one more than the deepest visible
// depth.
int32_t lumo_swf_read_button_records(SwfDecodeContext *ctx, ButtonRecord **out_records, int32_t version,
                                     uint32_t *out_depth_count) {
    SwfStream *s = ctx->stream;
    ButtonRecord stack[BUTTON_STACK_RECORDS];
    ButtonRecord *records = stack;
    // Negative for the stack array; the magnitude is the room. With 5 records held and -5 here,
    // the sixth makes the array grow.
    int32_t capacity = -BUTTON_STACK_RECORDS;
    int32_t count = 0;
    uint32_t deepest = 0;
    // More records than the count field holds are left unread, which fails the tag's length check.
    while (count < BUTTON_MAX_RECORDS && !lumo_decode_failed(ctx)) {
        ButtonRecord record;
        if (!lumo_swf_read_button_record(ctx, &record, version)) break;
        if (count >= (capacity < 0 ? -capacity : capacity) &&
            !lumo_swf_grow_array(s, (void **)&records, sizeof(ButtonRecord), count, &capacity)) {
            s->out_of_memory = 1;  // the temporary is gone with what it held
            // Nothing is left to copy, so the button gets no records.
            count = 0;
            break;
        }
        // Hit-test records are not displayed and do not count: an up record at depth 3 and a
        // record only for hit testing at depth 7 give a depth count of 4.
        records[count++] = record;
        if ((record.states & (LUMO_BUTTON_UP | LUMO_BUTTON_OVER | LUMO_BUTTON_DOWN)) && record.depth > deepest)
            deepest = record.depth;
    }
    ButtonRecord *kept = (ButtonRecord *)lumo_swf_finish_array(s, records, sizeof(ButtonRecord), count, capacity,
                                                               LUMO_MEM_DICT_BUTTON_ARRAY);
    if (count > 1) qsort(kept, (size_t)count, sizeof(ButtonRecord), compare_depths);
    *out_records = kept;
    *out_depth_count = deepest + 1;
    return count;
}

// One BUTTONCONDACTION, its actions read and dropped; 0 after the last one (CondActionSize 0).
static int32_t read_button_condition(SwfDecodeContext *ctx) {
    // The size is only compared with zero. The actions are read to their own end, also for the
    // last condition, whose size is 0.
    SwfStream *s = ctx->stream;
    uint32_t size = lumo_swf_read_u16(s);
    lumo_swf_read_u8(s);  // the eight transition bits
    lumo_swf_read_u8(s);  // CondKeyPress and CondOverDownToIdle
    lumo_swf_skip_actions(ctx, nullptr);
    return size != 0;
}

void lumo_parse_define_button(SwfDecodeContext *ctx, int32_t version) {
    SwfStream *s = ctx->stream;
    uint32_t id = lumo_swf_read_u16(s);
    SimpleButtonDef *button = (SimpleButtonDef *)lumo_decode_new_definition(
        ctx, sizeof(SimpleButtonDef), LUMO_MEM_DICT_BUTTON, LUMO_KIND_SIMPLE_BUTTON, id);
    // The cleared definition has zero multipliers; identity holds until a DefineButtonCxform
    // replaces it.
    identity_cxform(&button->cxform);
    uint32_t action_offset = 0;
    if (version == 2) {
        lumo_swf_read_bits(s, 7);
        button->track_as_menu = (uint8_t)lumo_swf_read_bits(s, 1);
        lumo_swf_align(s);
        // Serves only as a flag: 0 means no conditions follow, otherwise they are read from where
        // the records ended.
        action_offset = lumo_swf_read_u16(s);
    }
    button->record_count = (uint16_t)lumo_swf_read_button_records(ctx, &button->records, version, &button->depth_count);
    if (version == 2) {
        if (action_offset != 0)
            while (!lumo_decode_failed(ctx) && lumo_decode_tag_left(ctx) > 0 && read_button_condition(ctx)) {
            }
    } else {
        // DefineButton has a single action list without conditions.
        lumo_swf_skip_actions(ctx, nullptr);
    }
    lumo_decode_enter_definition(ctx, &button->head);
}

// Changes a button already in the dictionary, so it takes effect only after that button's own tag.
void lumo_parse_define_button_cxform(SwfDecodeContext *ctx) {
    SwfStream *s = ctx->stream;
    uint32_t id = lumo_swf_read_u16(s);
    if (id == 0) return;
    SimpleButtonDef *button = (SimpleButtonDef *)lumo_dictionary_lookup(ctx->player, id, LUMO_KIND_SIMPLE_BUTTON);
    if (button == nullptr) return;  // the rest stays unread: the length check decides
    // Unlike the transform in a DefineButton2 record, this one has no alpha terms.
    lumo_swf_read_cxform(s, &button->cxform, 0);
    button->has_cxform = 1;
}
