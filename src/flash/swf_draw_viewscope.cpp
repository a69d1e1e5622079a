// The records the debugging connection receives about drawing: the display dump (131, one 132 per object,
// script graphics and filter, 133), the per-object statistics of the frame drawn after a dump (135) and
// the texture record of a bitmap object (136). A record is one call of the connection's send slot with a
// plain little-endian payload of a fixed length per code.
#include "lumo_font.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "lumo_strings.h"
#include "swf_bitmap.h"
#include "swf_display.h"
#include "swf_draw.h"
#include "swf_shape.h"
#include "swf_timeline.h"

// Optional and null until set. lumo_viewscope_kind_name asks it just for nodes with a script
// handle; a nonzero result together with non-null UTF-16 units replaces the built-in kind name.
LumoClassNameHook lumo_class_name_hook;

// The sizes cover trailing bytes that stay zero: the flags byte at 96 is followed by seven of them
// in a display record, and the last counter of the statistics record ends at 68 of 72.
enum {
    VIEWSCOPE_DUMP_START = 131,
    VIEWSCOPE_DISPLAY_RECORD = 132,
    VIEWSCOPE_DUMP_END = 133,
    VIEWSCOPE_OBJECT_STATS = 135,
    DISPLAY_RECORD_SIZE = 104,
    OBJECT_STATS_SIZE = 72,
    NAME_FIELD = 32
};

// Offsets of the display record.
enum {
    // The offsets chain through the field widths: the name at 8 plus NAME_FIELD gives 40, the kind
    // plus NAME_FIELD gives 72, four floats lead to 88 and an 8-byte parent to 96. A change to
    // NAME_FIELD therefore moves what follows it.
    RECORD_ID = 0,
    RECORD_NAME = 8,
    RECORD_KIND = 40,
    RECORD_BOUNDS = 72,
    RECORD_PARENT = 88,
    RECORD_FLAGS = 96
};
enum { RECORD_VISIBLE = 1, RECORD_FILTERS = 2, RECORD_CUSTOM_DRAW = 4, RECORD_FOCUS = 8 };

// The hooks are read again for each record, so once the connection is gone the remaining records
// of a dump are dropped silently. Callers get no result and must not depend on delivery.
static void send_record(Lumo *player, uint8_t code, const void *data, uint32_t length) {
    ViewscopeHooks *hooks = player->viewscope;
    if (hooks == nullptr || hooks->send == nullptr) return;
    hooks->send(player, hooks, code, data, length);
}

// memcpy keeps the write valid at an unaligned offset. It stores the host's byte order, so the
// little-endian payload relies on a little-endian host.
static void put_u64(uint8_t *record, int32_t offset, uint64_t value) { memcpy(record + offset, &value, 8); }
static void put_u32(uint8_t *record, int32_t offset, uint32_t value) { memcpy(record + offset, &value, 4); }

// A zero-terminated text cut to the field, at a whole character.
static void put_text(uint8_t *record, int32_t offset, const char *text) {
    char *field = (char *)record + offset;
    // Clearing the whole field supplies the terminator for the copy below and removes a longer
    // text written there before, as when the filter records reuse the node's record.
    memset(field, 0, NAME_FIELD);
    size_t length = strlen(text);
    // At most 31 bytes are kept. If the byte at the cut is a UTF-8 continuation byte, the cut
    // moves back to its lead byte: a three-byte character at 30 to 32 gives a length of 30 and is
    // dropped whole.
    if (length > NAME_FIELD - 1) {
        length = NAME_FIELD - 1;
        while (length > 0 && ((unsigned char)text[length] & 0xC0) == 0x80) length--;
    }
    memcpy(field, text, length);
}

// Writes a terminated UTF-8 name whenever capacity is positive. The script class name is tried
// first, then a fixed name chosen by kind, which the caller passes separately from the node.
void lumo_viewscope_kind_name(Lumo *player, char *out, int32_t capacity, DisplayNode *node, int32_t kind) {
    if (capacity <= 0) return;
    out[0] = 0;
    const lumo_char16 *units = nullptr;
    int32_t length = 0;
    if (lumo_class_name_hook != nullptr && node->script_handle != nullptr &&
        lumo_class_name_hook(player, node, &units, &length) && units != nullptr) {
        // A negative result means the conversion failed; out may then hold part of a name, so it
        // is emptied before the fixed names take over.
        if (lumo_utf16_to_utf8(out, capacity, units, length, 1) >= 0) return;
        out[0] = 0;
    }
    const char *name;
    switch (kind) {
    case LUMO_KIND_SHAPE: name = "Shape"; break;
    case LUMO_KIND_MORPH_SHAPE: name = "MorphShape"; break;
    case LUMO_KIND_MOVIE_CLIP: name = (node->flags_e & LUMO_NODE_E_MOVIE_CLIP) ? "MovieClip" : "Sprite"; break;
    case LUMO_KIND_BITMAP: name = "Bitmap"; break;
    case LUMO_KIND_SIMPLE_TEXT: name = "SimpleText"; break;
    case LUMO_KIND_EDIT_TEXT: name = "EditText"; break;
    case LUMO_KIND_SIMPLE_BUTTON: name = "SimpleButton"; break;
    case LUMO_KIND_BINARY_DATA: name = "BAD BinaryData"; break;
    case LUMO_KIND_SOUND: name = "BAD Sound"; break;
    case LUMO_KIND_FONT: name = "BAD Font"; break;
    default: name = "???"; break;
    }
    // The fixed names are plain ASCII, so a cut at any byte leaves whole characters: with a
    // capacity of 8, MorphShape becomes MorphSh.
    size_t n = strlen(name);
    if (n > (size_t)capacity - 1) n = (size_t)capacity - 1;
    memcpy(out, name, n);
    out[n] = 0;
}

// Indexed by the filter's head.id, so the order is part of the mapping. The longest name takes 15
// bytes with its terminator and must stay within NAME_FIELD.
static const char *const k_filter_names[8] = {"drop_shadow", "blur",        "glow",         "bevel",
                                              "gradient_glow", "convolution", "color_matrix", "gradient_bevel"};

// Walks depth first: the node's own record, its children, its script graphics, then its filters,
// so a parent's record precedes those that refer to it. When the nesting limit refuses entry, the
// whole subtree is left out. A successful entry must be paired with the leave at the end, so an
// early return added in between would upset the count.
void lumo_viewscope_send_node(Lumo *player, DisplayNode *node, DisplayNode *parent) {
    if (!lumo_draw_enter_nesting(player)) return;
    uint8_t record[DISPLAY_RECORD_SIZE];
    memset(record, 0, sizeof record);
    int32_t is_stage = node == &player->stage_node;
    char kind[NAME_FIELD];
    if (is_stage) memcpy(kind, "Stage", 6);
    else lumo_viewscope_kind_name(player, kind, NAME_FIELD, node, node->kind);
    char name[NAME_FIELD] = {0};
    // An unnamed node, or one whose name converts to nothing, shows its kind in the name field
    // too.
    if (node->name != nullptr && node->name[0] != 0 && lumo_utf16_to_utf8(name, NAME_FIELD, node->name, -1, 1) > 0)
        put_text(record, RECORD_NAME, name);
    else
        put_text(record, RECORD_NAME, kind);
    put_text(record, RECORD_KIND, kind);
    float bounds[4];
    if (is_stage) {
        bounds[0] = bounds[1] = 0.0f;
        bounds[2] = (float)player->display_width;
        bounds[3] = (float)player->display_height;
    } else {
        memcpy(bounds, node->world_bounds, sizeof bounds);
    }
    memcpy(record + RECORD_BOUNDS, bounds, sizeof bounds);
    // Visibility is the node's own bit; a hidden parent is not consulted here.
    uint8_t flags = 0;
    if (node->flags_c & LUMO_NODE_C_VISIBLE) flags |= RECORD_VISIBLE;
    if (node->filter_count != 0) flags |= RECORD_FILTERS;
    if (player->focus == node) flags |= RECORD_FOCUS;
    if (lumo_host_callbacks.custom_draw != nullptr && lumo_is_custom_draw_name(node->name)) flags |= RECORD_CUSTOM_DRAW;
    record[RECORD_FLAGS] = flags;
    // Node addresses serve as identifiers, which lets the receiver rebuild the tree from the
    // parent fields. They identify a node just while it lives; the stage has parent 0.
    put_u64(record, RECORD_ID, (uint64_t)(uintptr_t)node);
    put_u64(record, RECORD_PARENT, (uint64_t)(uintptr_t)parent);
    send_record(player, VIEWSCOPE_DISPLAY_RECORD, record, sizeof record);

    // Children front to back; a button shows the node of its displayed state.
    if (node->kind == LUMO_KIND_SIMPLE_BUTTON) {
        int32_t state = lumo_button_current_state(node);
        // A state out of range or an empty slot sends no child, and the button's own record stands
        // alone.
        if (state >= 0 && state < node->depth_table_size && node->depth_table != nullptr &&
            node->depth_table[state] != nullptr)
            lumo_viewscope_send_node(player, node->depth_table[state], node);
    } else {
        for (DisplayNode *child = node->last_child; child != nullptr; child = child->prev_sibling)
            lumo_viewscope_send_node(player, child, node);
    }

    // Script graphics have no node of their own, so they get a record whose identifier is the
    // shape's address and whose parent is this node.
    if (node->runtime_shape != nullptr) {
        uint8_t graphics[DISPLAY_RECORD_SIZE];
        memset(graphics, 0, sizeof graphics);
        put_u64(graphics, RECORD_ID, (uint64_t)(uintptr_t)node->runtime_shape);
        put_text(graphics, RECORD_NAME, "Graphics");
        put_text(graphics, RECORD_KIND, "Graphics");
        memcpy(graphics + RECORD_BOUNDS, node->runtime_shape->bounds, 4 * sizeof(float));
        put_u64(graphics, RECORD_PARENT, (uint64_t)(uintptr_t)node);
        graphics[RECORD_FLAGS] = RECORD_VISIBLE;
        send_record(player, VIEWSCOPE_DISPLAY_RECORD, graphics, sizeof graphics);
    }

    // Reuses the node's record, so the bounds stay the node's. The identifiers are the bytes after
    // the node's address: a node at 0x1000 with two filters gives 0x1001 and 0x1002, distinct from
    // the node and from each other.
    for (uint32_t i = 0; i < node->filter_count && node->filters != nullptr; i++) {
        put_u64(record, RECORD_ID, (uint64_t)(uintptr_t)node + 1 + i);
        put_text(record, RECORD_KIND, "Filter");
        put_u64(record, RECORD_PARENT, (uint64_t)(uintptr_t)node);
        // Replaces the node's flags, so its focus, filter and custom-draw bits do not show up on
        // the filter.
        record[RECORD_FLAGS] = RECORD_VISIBLE;
        // The kind's name goes over the start of the name field; an unknown kind keeps the one before.
        uint32_t filter_kind = node->filters[i].head.id;
        if (filter_kind < LUMO_ARRAY_COUNT(k_filter_names)) {
            const char *filter_name = k_filter_names[filter_kind];
            // The terminator is copied too, which ends the text even when bytes of a longer
            // earlier name remain behind it.
            memcpy(record + RECORD_NAME, filter_name, strlen(filter_name) + 1);
        }
        send_record(player, VIEWSCOPE_DISPLAY_RECORD, record, sizeof record);
    }
    lumo_draw_leave_nesting(player);
}

// The start and end records bracket the tree. Without a connection nothing is sent and
// viewscope_frame stays untouched.
void lumo_viewscope_send_display_list(Lumo *player) {
    if (player->viewscope == nullptr) return;
    send_record(player, VIEWSCOPE_DUMP_START, nullptr, 0);
    lumo_viewscope_send_node(player, &player->stage_node, nullptr);
    // The connection is tested again because it may have gone while the tree was being sent.
    if (player->viewscope != nullptr) send_record(player, VIEWSCOPE_DUMP_END, nullptr, 0);
    player->draw.viewscope_frame = 1;
}

// Reports the work between two snapshots of the running frame statistics; before must be the
// earlier one. The counters follow three 64-bit values, from offset 24 in steps of four.
void lumo_viewscope_send_object_stats(Lumo *player, uint64_t identifier, const DrawFrameStats *before,
                                      const DrawFrameStats *after, uint64_t cycles, uint64_t reserved) {
    if (player->viewscope == nullptr) return;
    uint8_t record[OBJECT_STATS_SIZE];
    memset(record, 0, sizeof record);
    put_u64(record, 0, identifier);
    put_u64(record, 8, cycles);
    put_u64(record, 16, reserved);
    // The 16-bit counters are taken modulo 65536.
    put_u32(record, 24, (uint16_t)(after->batches - before->batches));
    // The operands are promoted to int, so a wrapped counter gives a negative difference that the
    // cast repairs: from 65530 to 4 is -65526, which becomes 10.
    put_u32(record, 28, (uint16_t)(after->blits - before->blits));
    put_u32(record, 32, (uint16_t)(after->freed_objects - before->freed_objects));
    put_u32(record, 36, (uint16_t)(after->render_target_changes - before->render_target_changes));
    put_u32(record, 40, (uint16_t)(after->clears - before->clears));
    // These counters are 32-bit unsigned, so their subtraction wraps correctly without a cast.
    put_u32(record, 44, after->indices - before->indices);
    put_u32(record, 48, after->vertices - before->vertices);
    put_u32(record, 52, after->blit_pixels - before->blit_pixels);
    put_u32(record, 56, after->clear_pixels - before->clear_pixels);
    put_u32(record, 60, after->cached_glyphs - before->cached_glyphs);
    put_u32(record, 64, after->outline_glyphs - before->outline_glyphs);
    send_record(player, VIEWSCOPE_OBJECT_STATS, record, sizeof record);
}

// ---- record 136: the meshes, textures and glyphs of one object ----

enum {
    // The lists fill the record without gaps: 40 plus 16 entries of 16 bytes is 296, plus 32
    // entries of 16 is 808, where the two counts begin. Changing an entry count means moving the
    // offsets behind it.
    VIEWSCOPE_DRAW_BATCH = 136,
    DRAW_BATCH_SIZE = 816,
    BATCH_TEXTURES = 40,        // 16 entries of 16 bytes
    BATCH_GLYPHS = 296,         // 32 entries of 16 bytes
    BATCH_TEXTURE_COUNT = 808,
    BATCH_GLYPH_COUNT = 812,
    RECORD_TEXTURES = 16,
    RECORD_GLYPHS = 32
};

static void put_u16(uint8_t *record, int32_t offset, uint16_t value) { memcpy(record + offset, &value, 2); }

// Sends the collected textures and glyphs in as many records as they need and leaves both counts
// at zero, so the caller can go on filling the batch. Counts of 20 and 40 go out as 16 and 32,
// then 4 and 8. An empty batch sends nothing. The counts shrink even when send_record drops the
// record, so the loop ends without a connection.
void lumo_viewscope_flush_draw_batch(Lumo *player, ViewscopeDrawBatch *batch) {
    while (batch->texture_count > 0 || batch->glyph_count > 0) {
        int32_t textures = LUMO_MIN(batch->texture_count, (int32_t)RECORD_TEXTURES);
        int32_t glyphs = LUMO_MIN(batch->glyph_count, (int32_t)RECORD_GLYPHS);
        uint8_t record[DRAW_BATCH_SIZE];
        memset(record, 0, sizeof record);
        put_u64(record, 0, batch->object_identifier);
        for (int32_t i = 0; i < textures; i++) {
            // Zeroed first, so a value the back end does not fill in is reported as 0.
            uint32_t description[4] = {0, 0, 0, 0};
            lumo_pixa->DescribeTexture(batch->textures[i], description);
            int32_t at = BATCH_TEXTURES + 16 * i;
            put_u64(record, at, (uint64_t)(uintptr_t)batch->textures[i]);
            put_u32(record, at + 8, description[2]);
            // The first two values are cut to 16 bits: 70000 would be reported as 4464.
            put_u16(record, at + 12, (uint16_t)description[0]);
            put_u16(record, at + 14, (uint16_t)description[1]);
        }
        for (int32_t i = 0; i < glyphs; i++) {
            const GlyphCacheEntry *entry = batch->glyphs[i];
            // A null entry leaves its 16 bytes zero but still counts in the glyph count, so the
            // entries after it keep their positions.
            if (entry == nullptr) continue;
            int32_t at = BATCH_GLYPHS + 16 * i;
            uint32_t w = (uint16_t)entry->slot_width, h = (uint16_t)entry->slot_height;
            put_u64(record, at, (uint64_t)(uintptr_t)entry);
            // One is added to the width before multiplying: a slot of 15 by 16 gives 256. Even
            // 65536 times 65535 fits in 32 bits.
            put_u32(record, at + 8, (w + 1) * h);
            put_u16(record, at + 12, (uint16_t)w);
            put_u16(record, at + 14, (uint16_t)h);
        }
        // The counts are those of this record, not of the whole batch.
        put_u32(record, BATCH_TEXTURE_COUNT, (uint32_t)textures);
        put_u32(record, BATCH_GLYPH_COUNT, (uint32_t)glyphs);
        send_record(player, VIEWSCOPE_DRAW_BATCH, record, sizeof record);
        batch->texture_count -= textures;
        batch->glyph_count -= glyphs;
        // What was not sent moves to the front for the next round. The ranges overlap when more
        // remains than was sent, hence memmove.
        memmove(batch->textures, batch->textures + textures, (size_t)batch->texture_count * sizeof batch->textures[0]);
        memmove(batch->glyphs, batch->glyphs + glyphs, (size_t)batch->glyph_count * sizeof batch->glyphs[0]);
    }
}

// Sends the mesh figures in a record of their own, with both list counts zero, then flushes
// whatever textures and glyphs the batch holds. Those later records carry the batch's
// object_identifier, not the identifier given here.
void lumo_viewscope_send_mesh_info(Lumo *player, uint64_t identifier, ViewscopeDrawBatch *batch) {
    uint8_t record[DRAW_BATCH_SIZE];
    memset(record, 0, sizeof record);
    put_u64(record, 0, identifier);
    // The offset is widened as a signed value, so a negative one lowers the sum: 0x1000 with -16
    // gives 0xFF0.
    put_u64(record, 8, batch->mesh_identifier + (uint64_t)(int64_t)batch->offset);
    put_u32(record, 16, batch->outlines);
    put_u32(record, 20, batch->parts);
    put_u32(record, 24, batch->vertices);
    put_u32(record, 28, batch->indices);
    put_u32(record, 32, batch->buffer_bytes);
    send_record(player, VIEWSCOPE_DRAW_BATCH, record, sizeof record);
    lumo_viewscope_flush_draw_batch(player, batch);
}

// Sends the cached mesh's figures first, then the textures of the fill styles of all outlines. The
// matrix matters only inside a scale-9 grid.
void lumo_viewscope_send_shape(Lumo *player, uint64_t identifier, ShapeInfo *shape, float ratio,
                               const ShapeOutline *end_outlines, const float *matrix) {
    (void)end_outlines;
    LumoDrawState *draw = &player->draw;
    // Must precede the cache lookup, because meshes made under a scale-9 mapping are keyed by the
    // values set up here.
    if (draw->scale9) lumo_scale9_begin(player, matrix);
    ViewscopeDrawBatch batch;
    memset(&batch, 0, sizeof batch);
    // Without cached figures the mesh record is left out, but the textures below are still listed.
    if (lumo_mesh_cache_stats(player, shape, draw->matrix, 1.0f, draw->scale_x, draw->scale_y, ratio, 0, &batch))
        lumo_viewscope_send_mesh_info(player, identifier, &batch);
    // The texture list starts from an empty batch, free of what the lookup stored.
    memset(&batch, 0, sizeof batch);
    batch.object_identifier = identifier;
    for (int32_t i = 0; i < shape->outline_count && shape->outlines != nullptr; i++) {
        const ShapeOutline *outline = &shape->outlines[i];
        const FillStyle *fills = outline->fill_styles != nullptr ? lumo_fill_styles(outline->fill_styles) : nullptr;
        for (int32_t f = 0; f < lumo_fill_style_count(outline->fill_styles); f++) {
            PixaTextureHandle texture = lumo_fill_style_texture(player, &fills[f]);
            // Fills without a texture take no entry. A texture shared by several fills is listed
            // once per fill.
            if (texture == nullptr) continue;
            // Flushing before the append, not after, keeps the index inside the array and avoids a
            // flush when the list ends exactly full.
            if (batch.texture_count >= LUMO_BATCH_TEXTURES) lumo_viewscope_flush_draw_batch(player, &batch);
            batch.textures[batch.texture_count++] = texture;
        }
    }
    if (batch.texture_count > 0) lumo_viewscope_flush_draw_batch(player, &batch);
}

// A count of zero sends nothing. The handles are not tested for null here, so the caller does
// that, as lumo_viewscope_send_bitmap does.
void lumo_viewscope_send_textures(Lumo *player, uint64_t identifier, const PixaTextureHandle *textures, int32_t count) {
    ViewscopeDrawBatch batch;
    memset(&batch, 0, sizeof batch);
    batch.object_identifier = identifier;
    for (int32_t i = 0; i < count; i++) {
        if (batch.texture_count >= LUMO_BATCH_TEXTURES) lumo_viewscope_flush_draw_batch(player, &batch);
        batch.textures[batch.texture_count++] = textures[i];
    }
    lumo_viewscope_flush_draw_batch(player, &batch);
}

// The identifier is the node's address, the same value as in its display record, so the receiver
// can match the two. A missing bitmap or one without a texture sends nothing.
void lumo_viewscope_send_bitmap(Lumo *player, DisplayNode *node, BitmapDef *bitmap) {
    // A script bitmap's BitmapData texture comes first once those classes exist.
    PixaTextureHandle texture = bitmap != nullptr ? bitmap->texture : nullptr;
    if (texture == nullptr) return;
    lumo_viewscope_send_textures(player, (uint64_t)(uintptr_t)node, &texture, 1);
}
