// Font and text tags: DefineFont 1 to 3, DefineFontInfo 1 and 2, DefineText 1 and 2, DefineEditText (the
// tag loop skips DefineFontName and DefineFontAlignZones).
#include <stdlib.h>

#include "lumo_player.h"
#include "swf_decode.h"
#include "swf_draw.h"
#include "swf_font.h"
#include "swf_shape.h"

static const lumo_char16 k_empty_text[1] = {0};

EditTextDef lumo_empty_edit_text_def = {{LUMO_KIND_EDIT_TEXT, 0, 0, nullptr, nullptr, nullptr},
                                        {0, 0, 0, 0}, 0, 0, nullptr, {0, 0, 0, 0}, 0, 0, 0, 0, 0, 0, 0, nullptr};

static const char k_invalid_font[] = "Parsing SWF file; corrupt? (invalid font reference)";
static const char k_invalid_glyph[] = "Parsing SWF file; corrupt? (invalid glyph index %d)";

// The font under an id for a text: null for an id outside the dictionary or an empty slot; a definition of
// another kind is reported (it can never become a font) and *bad is set.
static FontDef *text_font(SwfDecodeContext *ctx, uint32_t id, int32_t *bad) {
    CharacterDef *definition = lumo_dictionary_lookup(ctx->player, id, LUMO_KIND_NONE);
    if (definition == nullptr) return nullptr;
    if (definition->kind != LUMO_KIND_FONT) {
        lumo_decode_error(ctx, k_invalid_font);
        *bad = 1;
        return nullptr;
    }
    return (FontDef *)definition;
}

// ---- DefineFont 1 to 3 ----

// Glyph offsets sorted by offset, then by glyph, to find the first glyph that starts at an offset.
typedef struct GlyphOffset {
    uint32_t offset;
    uint32_t glyph;
} GlyphOffset;

static int compare_offsets(const void *a, const void *b) {
    const GlyphOffset *x = (const GlyphOffset *)a, *y = (const GlyphOffset *)b;
    if (x->offset != y->offset) return x->offset < y->offset ? -1 : 1;
    return x->glyph < y->glyph ? -1 : (x->glyph > y->glyph ? 1 : 0);
}

static GlyphOffset *sort_offsets(Lumo *player, const uint32_t *offsets, uint32_t count) {
    GlyphOffset *sorted =
        (GlyphOffset *)lumo_transient_alloc(player, count * sizeof(GlyphOffset), LUMO_MEM_LOAD_GROWABLETEMP, LUMO_HERE);
    for (uint32_t i = 0; i < count; i++) {
        sorted[i].offset = offsets[i];
        sorted[i].glyph = i;
    }
    qsort(sorted, count, sizeof(GlyphOffset), compare_offsets);
    return sorted;
}

// The first glyph whose offset is the given one, or count when none is.
static uint32_t find_offset(const GlyphOffset *sorted, uint32_t count, int64_t offset) {
    uint32_t low = 0, high = count;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if ((int64_t)sorted[middle].offset < offset) low = middle + 1;
        else high = middle;
    }
    return low < count && (int64_t)sorted[low].offset == offset ? sorted[low].glyph : count;
}

// The bounds of a glyph outline: the union of its paths' bounds; 0 when it has no path.
static int32_t glyph_bounds(const ShapeInfo *glyph, float *out) {
    int32_t any = 0;
    for (int32_t i = 0; i < glyph->outline_count; i++) {
        const ShapeOutline *outline = &glyph->outlines[i];
        if (outline->vertices == nullptr || outline->vertex_count <= 0) continue;
        lumo_bbox_union(out, outline->bounds, any);
        any = 1;
    }
    return any;
}

static uint32_t read_code(SwfStream *s, int32_t wide) { return wide ? lumo_swf_read_u16(s) : lumo_swf_read_u8(s); }

void lumo_parse_define_font(SwfDecodeContext *ctx, int32_t version) {
    SwfStream *s = ctx->stream;
    Lumo *player = ctx->player;
    uint32_t id = lumo_swf_read_u16(s);
    // The embedded font record holds 16-byte aligned parser state.
    FontDef *font = (FontDef *)lumo_arena_alloc_aligned_tagged(player, player, sizeof(FontDef), alignof(FontDef),
                                                               LUMO_MEM_DICT_FONT_HEADER);
    memset(font, 0, sizeof(FontDef));
    font->head.kind = LUMO_KIND_FONT;
    font->head.library_slot = player->library_slot;
    font->head.id = (uint16_t)id;
    font->version = (uint8_t)version;

    uint32_t glyph_count = 0;
    int32_t has_layout = 0, wide_codes = 0;
    int64_t table_start;
    uint32_t *offsets = nullptr;
    if (version == 1) {
        // The first offset tells the table's size: two bytes per glyph.
        table_start = lumo_swf_position(s);
        glyph_count = lumo_swf_read_u16(s) / 2;
        if (glyph_count > 0) {
            offsets = (uint32_t *)lumo_transient_alloc(player, glyph_count * sizeof(uint32_t), LUMO_MEM_LOAD_GROWABLETEMP,
                                                       LUMO_HERE);
            offsets[0] = glyph_count * 2;
            for (uint32_t i = 1; i < glyph_count; i++) offsets[i] = lumo_swf_read_u16(s);
        }
    } else {
        has_layout = (int32_t)lumo_swf_read_bits(s, 1);
        if (lumo_swf_read_bits(s, 1)) font->style |= LUMO_FONT_SHIFT_JIS;
        if (lumo_swf_read_bits(s, 1)) font->style |= LUMO_FONT_SMALL_TEXT;
        if (lumo_swf_read_bits(s, 1)) font->style |= LUMO_FONT_ANSI;
        int32_t wide_offsets = (int32_t)lumo_swf_read_bits(s, 1);
        wide_codes = (int32_t)lumo_swf_read_bits(s, 1);
        font->record.italic = (uint8_t)lumo_swf_read_bits(s, 1);
        font->record.bold = (uint8_t)lumo_swf_read_bits(s, 1);
        lumo_swf_align(s);
        font->language = (uint8_t)lumo_swf_read_u8(s);
        font->record.name = lumo_swf_read_pstring(s, LUMO_MEM_DICT_FONT_NAME);
        glyph_count = lumo_swf_read_u16(s);
        table_start = lumo_swf_position(s);
        if (glyph_count > 0) {
            offsets = (uint32_t *)lumo_transient_alloc(player, glyph_count * sizeof(uint32_t), LUMO_MEM_LOAD_GROWABLETEMP,
                                                       LUMO_HERE);
            for (uint32_t i = 0; i < glyph_count; i++)
                offsets[i] = wide_offsets ? lumo_swf_read_u32(s) : lumo_swf_read_u16(s);
            // CodeTableOffset: the codes follow the last outline anyway.
            if (wide_offsets) lumo_swf_read_u32(s);
            else lumo_swf_read_u16(s);
        } else if (lumo_decode_tag_left(ctx) >= (wide_offsets ? 4 : 2) + (has_layout ? 8 : 0)) {
            // Authoring tools write a CodeTableOffset for fonts without glyphs too (device fonts): it is
            // there when the tag has room for it besides the fixed layout fields, and read and dropped.
            if (wide_offsets) lumo_swf_read_u32(s);
            else lumo_swf_read_u16(s);
        }
    }
    font->glyph_count = (uint16_t)glyph_count;

    // Each outline goes into the slot whose offset is where the stream stands, so tables listing the
    // glyphs out of order still place them.
    float scale = version == 3 ? 1.0f / 20480.0f : 1.0f / 1024.0f;
    if (glyph_count > 0) {
        font->glyphs = (ShapeInfo *)lumo_arena_alloc_tagged(player, player, glyph_count * sizeof(ShapeInfo),
                                                            LUMO_MEM_DICT_FONT_GLYPH);
        memset(font->glyphs, 0, glyph_count * sizeof(ShapeInfo));
    }
    GlyphOffset *sorted = nullptr;
    for (uint32_t i = 0; i < glyph_count; i++) {
        int64_t at = lumo_swf_position(s) - table_start;
        uint32_t slot = i;
        if ((int64_t)offsets[i] != at) {
            if (sorted == nullptr) sorted = sort_offsets(player, offsets, glyph_count);
            slot = find_offset(sorted, glyph_count, at);
        }
        if (slot == glyph_count) {
            lumo_decode_error(ctx, "Parsing SWF file; corrupt? (unmatched glyph)");
            break;
        }
        lumo_swf_read_shape(ctx, &font->glyphs[slot], 1, 0, 0, scale);
        // A glyph cut short by a temporary that could not grow leaves the stream inside it.
        if (lumo_decode_stopped(ctx)) break;
    }
    lumo_transient_free(player, sorted);
    if (lumo_decode_stopped(ctx)) {
        // The font is dropped: it never reaches the dictionary.
        lumo_transient_free(player, offsets);
        return;
    }
    int32_t any = 0;
    for (uint32_t i = 0; i < glyph_count; i++) {
        float box[4];
        if (!glyph_bounds(&font->glyphs[i], box)) continue;
        lumo_bbox_union(font->bounds, box, any);
        any = 1;
    }

    if (version != 1 && glyph_count > 0) {
        font->codes = (uint16_t *)lumo_arena_alloc_tagged(player, player, glyph_count * sizeof(uint16_t),
                                                          LUMO_MEM_DICT_FONT_CODES);
        for (uint32_t i = 0; i < glyph_count; i++) font->codes[i] = (uint16_t)read_code(s, wide_codes);
    }
    if (has_layout) {
        font->has_layout = 1;
        font->ascent = (int16_t)lumo_swf_read_u16(s);
        font->descent = (int16_t)lumo_swf_read_u16(s);
        font->leading = (int16_t)lumo_swf_read_u16(s);
        if (glyph_count > 0) {
            font->advances = (float *)lumo_arena_alloc_tagged(player, player, glyph_count * sizeof(float),
                                                              LUMO_MEM_DICT_FONT_METRICS);
            for (uint32_t i = 0; i < glyph_count; i++)
                font->advances[i] = (float)lumo_swf_read_u16(s) * (1.0f / 1024.0f) / 20.0f;
        }
        int32_t rect[4];
        for (uint32_t i = 0; i < glyph_count; i++) lumo_swf_read_rect(s, rect);
        lumo_swf_align(s);
        uint32_t kerning_count = lumo_swf_read_u16(s);
        font->kerning_count = kerning_count;
        if (kerning_count > 0) {
            font->kerning = (FontKerning *)lumo_arena_alloc_tagged(
                player, player, kerning_count * sizeof(FontKerning), LUMO_MEM_DICT_FONT_METRICS_KERNING);
            for (uint32_t i = 0; i < kerning_count; i++) {
                FontKerning *k = &font->kerning[i];
                k->first = (uint16_t)read_code(s, wide_codes);
                k->second = (uint16_t)read_code(s, wide_codes);
                k->adjustment = (int16_t)lumo_swf_read_u16(s);
            }
        }
    }
    lumo_transient_free(player, offsets);

    // Fonts of libraries get their cache heads in each player's instance.
    if (player->library_slot < 0 && glyph_count > 0) {
        font->record.glyph_cache_heads = (struct GlyphCacheEntry **)lumo_arena_alloc_tagged(
            player, player, glyph_count * sizeof(void *), LUMO_MEM_DICT_FONT_CACHE_TABLE);
        memset(font->record.glyph_cache_heads, 0, glyph_count * sizeof(void *));
    }
    // A refusal is reported by the insert and fails the decode after the tag.
    if (lumo_dictionary_insert(s, player, id, &font->head)) lumo_font_init_swf_provider(font, player);
}

// ---- DefineFontInfo 1 and 2 ----

void lumo_parse_define_font_info(SwfDecodeContext *ctx, int32_t version) {
    SwfStream *s = ctx->stream;
    Lumo *player = ctx->player;
    uint32_t id = lumo_swf_read_u16(s);
    if (id >= player->dictionary_size) {
        lumo_decode_error(ctx, "Parsing SWF file; corrupt? (invalid dictionary id %d)", (int32_t)id);
        return;
    }
    CharacterDef *definition = player->dictionary[id];
    // A font imported from a library belongs to it: its name and codes would point into this record.
    if (definition == nullptr || definition->kind != LUMO_KIND_FONT ||
        definition->library_slot != player->library_slot) {
        lumo_decode_error(ctx, k_invalid_font);
        return;
    }
    FontDef *font = (FontDef *)definition;
    font->record.name = lumo_swf_read_pstring(s, LUMO_MEM_DICT_FONT_NAME);
    lumo_swf_read_bits(s, 2);
    uint8_t style = 0;
    if (lumo_swf_read_bits(s, 1)) style |= LUMO_FONT_SMALL_TEXT;
    if (lumo_swf_read_bits(s, 1)) style |= LUMO_FONT_SHIFT_JIS;
    if (lumo_swf_read_bits(s, 1)) style |= LUMO_FONT_ANSI;
    font->style = style;
    font->record.italic = (uint8_t)lumo_swf_read_bits(s, 1);
    font->record.bold = (uint8_t)lumo_swf_read_bits(s, 1);
    int32_t wide_codes = (int32_t)lumo_swf_read_bits(s, 1);
    lumo_swf_align(s);
    if (version == 2) font->language = (uint8_t)lumo_swf_read_u8(s);
    uint32_t glyph_count = font->glyph_count;
    uint16_t *codes = nullptr;
    if (glyph_count > 0) {
        codes = (uint16_t *)lumo_arena_alloc_tagged(player, player, glyph_count * sizeof(uint16_t),
                                                    LUMO_MEM_DICT_FONT_CODES);
        for (uint32_t i = 0; i < glyph_count; i++) codes[i] = (uint16_t)read_code(s, wide_codes);
    }
    font->codes = codes;
    lumo_font_update_metrics(&font->record);
}

// ---- DefineText 1 and 2 ----

void lumo_parse_define_text(SwfDecodeContext *ctx, int32_t version) {
    SwfStream *s = ctx->stream;
    Lumo *player = ctx->player;
    uint32_t id = lumo_swf_read_u16(s);
    SimpleTextDef *text = (SimpleTextDef *)lumo_decode_new_definition(ctx, sizeof(SimpleTextDef),
                                                                     LUMO_MEM_DICT_TEXT_STATIC,
                                                                     LUMO_KIND_SIMPLE_TEXT, id);
    lumo_swf_read_rect_pixels(s, text->bounds);
    lumo_swf_read_matrix(s, text->matrix, nullptr);
    lumo_swf_align(s);
    uint32_t glyph_bits = lumo_swf_read_u8(s);
    uint32_t advance_bits = lumo_swf_read_u8(s);

    // The style carries over from record to record; x continues where the previous record's glyphs ended.
    FontDef *font = nullptr;
    uint32_t later_font_id = 0;  // a font id not defined yet, resolved at the end of the body
    uint8_t color[4] = {255, 255, 255, 255};
    int64_t x = 0;
    int32_t y = 0;
    uint32_t height = 0;
    TextRecord **link = &text->records;
    // The records lie inside the tag. Each takes memory for its glyphs whatever few bits they occupy in
    // the file; what goes beyond those bytes counts against the movie's bound.
    while (!lumo_decode_failed(ctx) && lumo_decode_tag_left(ctx) > 0) {
        int64_t record_start = lumo_swf_position(s);
        uint32_t flags = lumo_swf_read_u8(s);
        if (flags == 0) break;
        if (flags & 8) {
            int32_t bad = 0;
            uint32_t font_id = lumo_swf_read_u16(s);
            font = text_font(ctx, font_id, &bad);
            if (bad) break;
            later_font_id = font == nullptr ? font_id : 0;
        }
        if (flags & 4) {
            if (version == 1) {
                lumo_swf_read_rgb(s, color);
                color[3] = 255;
            } else {
                lumo_swf_read_rgba(s, color);
            }
        }
        if (flags & 1) x = (int16_t)lumo_swf_read_u16(s);
        if (flags & 2) y = (int16_t)lumo_swf_read_u16(s);
        if (flags & 8) height = lumo_swf_read_u16(s);
        uint32_t count = lumo_swf_read_u8(s);
        uint64_t glyph_bytes = ((uint64_t)count * (glyph_bits + advance_bits) + 7) / 8;
        uint64_t record_bytes = (uint64_t)(lumo_swf_position(s) - record_start) + glyph_bytes;
        uint64_t memory = sizeof(TextRecord) + count * sizeof(TextGlyph);
        if (glyph_bytes > (uint64_t)lumo_decode_tag_left(ctx)) {
            lumo_decode_tag_overrun(ctx);
            break;
        }
        if (memory > record_bytes &&
            !lumo_decode_take_unbacked(ctx, memory - record_bytes, "Parsing SWF file; corrupt? (text records too large)"))
            break;
        TextRecord *record = (TextRecord *)lumo_arena_alloc_tagged(
            player, player, sizeof(TextRecord) + count * sizeof(TextGlyph), LUMO_MEM_DICT_TEXT_STATIC_GLYPHS);
        record->height = (uint16_t)height;
        record->x = (int16_t)x;
        record->y = (int16_t)y;
        record->glyph_count = (uint8_t)count;
        record->font = font;
        memcpy(record->color, color, 4);
        record->next = nullptr;
        TextGlyph *glyphs = lumo_text_record_glyphs(record);
        int32_t bad_glyph = 0;
        for (uint32_t i = 0; i < count; i++) {
            uint32_t index = lumo_swf_read_bits(s, glyph_bits);
            int32_t advance = lumo_swf_read_sbits(s, advance_bits);
            // A glyph beyond its font's table would be drawn from outside it.
            if (font != nullptr && index >= font->glyph_count && !bad_glyph) {
                lumo_decode_error(ctx, k_invalid_glyph, (int32_t)index);
                bad_glyph = 1;
            }
            glyphs[i].index = (uint16_t)index;
            glyphs[i].advance = (int16_t)advance;
            // Saturated: a bad movie's advances would overflow any fixed width.
            x = LUMO_MAX((int64_t)INT32_MIN, LUMO_MIN((int64_t)INT32_MAX, x + advance));
        }
        lumo_swf_align(s);
        if (bad_glyph) break;
        if (later_font_id != 0) lumo_decode_defer_reference(ctx, LUMO_FORWARD_TEXT_FONT, record, later_font_id);
        *link = record;
        link = &record->next;
    }
    lumo_decode_enter_definition(ctx, &text->head);
}

void lumo_resolve_forward_text_font(SwfDecodeContext *ctx, TextRecord *record, uint32_t id) {
    int32_t bad = 0;
    FontDef *font = text_font(ctx, id, &bad);
    if (font == nullptr) return;
    const TextGlyph *glyphs = lumo_text_record_glyphs(record);
    for (uint32_t i = 0; i < record->glyph_count; i++) {
        // As for a font defined before the text: a glyph beyond the font's table would be drawn from outside it.
        if (glyphs[i].index >= font->glyph_count) {
            lumo_decode_error(ctx, k_invalid_glyph, (int32_t)glyphs[i].index);
            return;
        }
    }
    record->font = font;
}

// ---- DefineEditText ----

void lumo_parse_define_edit_text(SwfDecodeContext *ctx) {
    SwfStream *s = ctx->stream;
    uint32_t id = lumo_swf_read_u16(s);
    EditTextDef *edit = (EditTextDef *)lumo_decode_new_definition(ctx, sizeof(EditTextDef), LUMO_MEM_DICT_TEXT_EDIT,
                                                                 LUMO_KIND_EDIT_TEXT, id);
    lumo_swf_read_rect_pixels(s, edit->bounds);
    lumo_swf_align(s);
    uint32_t has_text = lumo_swf_read_bits(s, 1);
    uint32_t flags = 0;
    if (lumo_swf_read_bits(s, 1)) flags |= LUMO_EDIT_WORD_WRAP;
    if (lumo_swf_read_bits(s, 1)) flags |= LUMO_EDIT_MULTILINE;
    if (lumo_swf_read_bits(s, 1)) flags |= LUMO_EDIT_PASSWORD;
    if (lumo_swf_read_bits(s, 1)) flags |= LUMO_EDIT_READ_ONLY;
    uint32_t has_color = lumo_swf_read_bits(s, 1);
    uint32_t has_max_length = lumo_swf_read_bits(s, 1);
    uint32_t has_font = lumo_swf_read_bits(s, 1);
    uint32_t has_font_class = lumo_swf_read_bits(s, 1);
    if (lumo_swf_read_bits(s, 1)) flags |= LUMO_EDIT_AUTO_SIZE;
    uint32_t has_layout = lumo_swf_read_bits(s, 1);
    if (lumo_swf_read_bits(s, 1)) flags |= LUMO_EDIT_NO_SELECT;
    if (lumo_swf_read_bits(s, 1)) flags |= LUMO_EDIT_BORDER;
    if (lumo_swf_read_bits(s, 1)) flags |= LUMO_EDIT_WAS_STATIC;
    if (lumo_swf_read_bits(s, 1)) flags |= LUMO_EDIT_HTML;
    if (lumo_swf_read_bits(s, 1)) flags |= LUMO_EDIT_USE_OUTLINES;
    lumo_swf_align(s);
    edit->flags = (uint16_t)flags;
    if (has_font) {
        uint32_t font_id = lumo_swf_read_u16(s);
        int32_t bad = 0;
        text_font(ctx, font_id, &bad);
        if (bad) return;
        edit->font_id = (uint16_t)font_id;
    }
    if (has_font_class) edit->font_class = lumo_swf_read_string(s, nullptr, LUMO_MEM_DICT_TEXT_EDIT_FONTNAME);
    if (has_font || has_font_class) edit->font_height = (uint16_t)lumo_swf_read_u16(s);
    if (has_color) lumo_swf_read_rgba(s, edit->color);
    else memset(edit->color, 255, 4);
    if (has_max_length) edit->max_length = (uint16_t)lumo_swf_read_u16(s);
    if (has_layout) {
        int32_t align = (int8_t)lumo_swf_read_u8(s);
        if (align < 0 || align > 3) {
            lumo_decode_error(ctx, "Parsing SWF file; corrupt? (invalid alignment %d)", align);
            return;
        }
        edit->alignment = (int8_t)align;
        edit->left_margin = (uint16_t)lumo_swf_read_u16(s);
        edit->right_margin = (uint16_t)lumo_swf_read_u16(s);
        edit->indent = (uint16_t)lumo_swf_read_u16(s);
        edit->leading = (int16_t)lumo_swf_read_u16(s);
    }
    lumo_swf_read_string(s, nullptr, LUMO_MEM_DICT_TEXT_EDIT_JUNK);  // VariableName
    edit->initial_text = k_empty_text;
    if (has_text) {
        const lumo_char16 *initial = lumo_swf_read_string_translated(s, LUMO_MEM_DICT_TEXT_EDIT_INITIALTEXT);
        if (initial != nullptr) edit->initial_text = initial;
    }
    lumo_decode_enter_definition(ctx, &edit->head);
}
