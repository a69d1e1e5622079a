// Texture substitution: textures the host provides by name for Bitmaps. Records are shared by name across
// all players in one process-wide table of 2,048 slots, counted per player, and handed back through the
// host's destroy callback when nothing uses them any more. A flushed record keeps its name and size and
// asks the host again the next time it is drawn. Every operation on the table, the records and the use
// lists runs under the texture-substitution lock, and so do the host's callbacks. Nothing in here may
// raise while the lock is held: allocations answer null instead.
#include "lumo_heap.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "lumo_strings.h"
#include "swf_display.h"
#include "swf_draw.h"

LumoMutexBlock lumo_texsub_lock;

static TextureSubstitutionRecord *lumo_texsub_table[LUMO_TEXSUB_SLOTS];

// The four words of the host block: create with a UTF-16 name, create with a UTF-8 name, destroy, user.
enum { TEXSUB_CREATE_UTF16 = 0, TEXSUB_CREATE_UTF8 = 1, TEXSUB_DESTROY = 2, TEXSUB_USER = 3 };

static LumoTextureCreateCallbackUTF16 create_utf16(void) {
    return (LumoTextureCreateCallbackUTF16)lumo_host_callbacks.texture_substitution[TEXSUB_CREATE_UTF16];
}
static LumoTextureCreateCallbackUTF8 create_utf8(void) {
    return (LumoTextureCreateCallbackUTF8)lumo_host_callbacks.texture_substitution[TEXSUB_CREATE_UTF8];
}
static LumoTextureDestroyCallback destroy_callback(void) {
    return (LumoTextureDestroyCallback)lumo_host_callbacks.texture_substitution[TEXSUB_DESTROY];
}
static void *callback_user(void) { return lumo_host_callbacks.texture_substitution[TEXSUB_USER]; }

LUMO_EXPORT void LumoSetTextureSubstitutionCallbacks(LumoTextureCreateCallbackUTF16 create,
                                                     LumoTextureDestroyCallback destroy, void *user) {
    lumo_host_callbacks.texture_substitution[TEXSUB_CREATE_UTF16] = (void *)create;
    lumo_host_callbacks.texture_substitution[TEXSUB_DESTROY] = (void *)destroy;
    lumo_host_callbacks.texture_substitution[TEXSUB_USER] = user;
}

LUMO_EXPORT void LumoSetTextureSubstitutionCallbacksUTF8(LumoTextureCreateCallbackUTF8 create,
                                                         LumoTextureDestroyCallback destroy, void *user) {
    lumo_host_callbacks.texture_substitution[TEXSUB_CREATE_UTF8] = (void *)create;
    lumo_host_callbacks.texture_substitution[TEXSUB_DESTROY] = (void *)destroy;
    lumo_host_callbacks.texture_substitution[TEXSUB_USER] = user;
}

static void destroy_texture(TextureSubstitutionRecord *record) {
    LumoTextureDestroyCallback destroy = destroy_callback();
    if (record->texture != nullptr && destroy != nullptr) destroy(callback_user(), record->host_value, record->texture);
}

static void wrap_texture(TextureSubstitutionRecord *record) {
    if (lumo_pixa != nullptr) lumo_pixa->WrapHostTexture(record->texture, nullptr, &record->texture);
}

// ---- steps that run with the lock held ----

static int32_t name_equals(const TextureSubstitutionRecord *record, const lumo_char16 *name, int32_t length) {
    if (record->name_length != length) return 0;
    return memcmp(record->name, name, (size_t)length * sizeof(lumo_char16)) == 0;
}

static TextureSubstitutionUse *find_use(Lumo *player, TextureSubstitutionRecord *record) {
    for (TextureSubstitutionUse *use = record->uses; use != nullptr; use = use->next_of_record)
        if (use->player == player) return use;
    return nullptr;
}

// One more use of the record by the player; 0 when the use record cannot be had.
static int32_t add_use(Lumo *player, TextureSubstitutionRecord *record) {
    TextureSubstitutionUse *use = find_use(player, record);
    if (use != nullptr) {
        use->count++;
        return 1;
    }
    use = (TextureSubstitutionUse *)lumo_calloc_nothrow(player, sizeof *use, LUMO_MEM_GR_TEXSWAP_ENTRY, LUMO_HERE);
    if (use == nullptr) return 0;
    use->record = record;
    use->player = player;
    use->count = 1;
    use->next_of_record = record->uses;
    record->uses = use;
    use->next_of_player = player->draw.texsub_uses;
    if (use->next_of_player != nullptr) use->next_of_player->prev_of_player = use;
    player->draw.texsub_uses = use;
    return 1;
}

static void free_record(TextureSubstitutionRecord *record) {
    if (record->index >= 0 && record->index < LUMO_TEXSUB_SLOTS && lumo_texsub_table[record->index] == record)
        lumo_texsub_table[record->index] = nullptr;
    lumo_global_free(record->name);
    lumo_global_free(record);
}

// n uses fewer of the player's use; 1 while other uses remain, 0 when the record was destroyed.
static int32_t release_uses(TextureSubstitutionUse *use, int32_t n) {
    TextureSubstitutionRecord *record = use->record;
    Lumo *player = use->player;
    use->count -= n;
    if (use->count <= 0) {
        TextureSubstitutionUse **link = &record->uses;
        while (*link != nullptr && *link != use) link = &(*link)->next_of_record;
        if (*link == use) *link = use->next_of_record;
        if (use->prev_of_player != nullptr) use->prev_of_player->next_of_player = use->next_of_player;
        else player->draw.texsub_uses = use->next_of_player;
        if (use->next_of_player != nullptr) use->next_of_player->prev_of_player = use->prev_of_player;
        lumo_free(player, use);
    }
    if (record->uses != nullptr) return 1;
    destroy_texture(record);
    free_record(record);
    return 0;
}

// The host's texture for a name: through the UTF-8 callback (prefer_utf8) or the UTF-16 one, whichever is
// set. A name the UTF-8 form cannot spell (an unpaired surrogate) goes to the UTF-16 callback, or fails.
static PixaTextureHandle call_create(const lumo_char16 *name, int32_t length, int32_t prefer_utf8, int32_t *width,
                                     int32_t *height, uint64_t *host_value) {
    LumoTextureCreateCallbackUTF16 c16 = create_utf16();
    LumoTextureCreateCallbackUTF8 c8 = create_utf8();
    *host_value = 0;
    int32_t use_utf8 = c8 != nullptr && (prefer_utf8 || c16 == nullptr);
    if (use_utf8) {
        int32_t bytes = lumo_utf16_to_utf8(nullptr, 0, name, length, 0);
        if (bytes >= 0) {
            char *utf8 = (char *)lumo_global_alloc((size_t)bytes + 1);
            if (utf8 == nullptr) return nullptr;
            lumo_utf16_to_utf8(utf8, bytes + 1, name, length, 0);
            utf8[bytes] = 0;
            PixaTextureHandle texture = c8(callback_user(), utf8, width, height, host_value);
            lumo_global_free(utf8);
            return texture;
        }
        if (c16 == nullptr) return nullptr;
    }
    if (c16 == nullptr) return nullptr;
    lumo_char16 *copy = (lumo_char16 *)lumo_global_alloc(((size_t)length + 1) * sizeof(lumo_char16));
    if (copy == nullptr) return nullptr;
    memcpy(copy, name, (size_t)length * sizeof(lumo_char16));
    copy[length] = 0;
    PixaTextureHandle texture = c16(callback_user(), copy, width, height, host_value);
    lumo_global_free(copy);
    return texture;
}

// ---- operations (each takes the lock) ----

TextureSubstitutionRecord *lumo_texsub_acquire(Lumo *player, const lumo_char16 *name, int32_t length, int32_t width,
                                               int32_t height) {
    if (name == nullptr || length <= 0) return nullptr;
    TextureSubstitutionRecord *result = nullptr;
    lumo_mutex_lock(&lumo_texsub_lock);
    int32_t empty = -1;
    for (int32_t i = 0; i < LUMO_TEXSUB_SLOTS; i++) {
        TextureSubstitutionRecord *record = lumo_texsub_table[i];
        if (record == nullptr) {
            empty = i;
        } else if (name_equals(record, name, length)) {
            result = add_use(player, record) ? record : nullptr;
            lumo_mutex_unlock(&lumo_texsub_lock);
            return result;
        }
    }
    if (empty >= 0 && (create_utf16() != nullptr || create_utf8() != nullptr)) {
        int32_t w = width, h = height;
        uint64_t host_value = 0;
        PixaTextureHandle texture = call_create(name, length, 1, &w, &h, &host_value);
        if (texture != nullptr) {
            TextureSubstitutionRecord *record =
                (TextureSubstitutionRecord *)lumo_global_alloc(sizeof(TextureSubstitutionRecord));
            lumo_char16 *copy = (lumo_char16 *)lumo_global_alloc(((size_t)length + 1) * sizeof(lumo_char16));
            int32_t made = record != nullptr && copy != nullptr;
            if (made) {
                memset(record, 0, sizeof *record);
                record->index = -1;
                made = add_use(player, record);
            }
            if (!made) {
                // The texture goes straight back.
                lumo_global_free(record);
                lumo_global_free(copy);
                LumoTextureDestroyCallback destroy = destroy_callback();
                if (destroy != nullptr) destroy(callback_user(), host_value, texture);
            } else {
                memcpy(copy, name, (size_t)length * sizeof(lumo_char16));
                copy[length] = 0;
                record->index = empty;
                record->host_value = host_value;
                record->name = copy;
                record->name_length = length;
                lumo_texsub_table[empty] = record;
                record->texture = texture;
                wrap_texture(record);
                record->width = w;
                record->height = h;
                result = record;
            }
        }
    }
    lumo_mutex_unlock(&lumo_texsub_lock);
    return result;
}

PixaTextureHandle lumo_texsub_reacquire(Lumo *player, TextureSubstitutionRecord *record) {
    (void)player;
    if (record == nullptr || (create_utf16() == nullptr && create_utf8() == nullptr)) return nullptr;
    lumo_mutex_lock(&lumo_texsub_lock);
    // A texture whose lock the host refused goes back through its destroy callback before the next is
    // asked for.
    if (record->texture != nullptr) {
        destroy_texture(record);
        record->texture = nullptr;
    }
    int32_t w = record->width, h = record->height;
    uint64_t host_value = 0;
    PixaTextureHandle texture = call_create(record->name, record->name_length, 0, &w, &h, &host_value);
    if (texture != nullptr) {
        // The slot holds the host's value when WrapHostTexture sees it, as for a new record.
        record->texture = texture;
        wrap_texture(record);
        record->host_value = host_value;
        record->width = w;
        record->height = h;
        texture = record->texture;
    }
    lumo_mutex_unlock(&lumo_texsub_lock);
    return texture;
}

void lumo_texsub_release(Lumo *player, TextureSubstitutionRecord *record) {
    if (record == nullptr) return;
    lumo_mutex_lock(&lumo_texsub_lock);
    TextureSubstitutionUse *use = find_use(player, record);
    if (use != nullptr) release_uses(use, 1);
    lumo_mutex_unlock(&lumo_texsub_lock);
}

void lumo_texsub_flush_player(Lumo *player, int32_t release) {
    lumo_mutex_lock(&lumo_texsub_lock);
    if (release) {
        while (player->draw.texsub_uses != nullptr) release_uses(player->draw.texsub_uses, player->draw.texsub_uses->count);
    } else {
        for (TextureSubstitutionUse *use = player->draw.texsub_uses; use != nullptr; use = use->next_of_player) {
            TextureSubstitutionRecord *record = use->record;
            destroy_texture(record);
            record->texture = nullptr;
        }
    }
    lumo_mutex_unlock(&lumo_texsub_lock);
}

// Drops the texture of a record: through destroy when asked (status 1) and one is set.
static void flush_record(TextureSubstitutionRecord *record, int32_t status) {
    if (status == 1) destroy_texture(record);
    record->texture = nullptr;
}

LUMO_EXPORT void LumoTextureSubstitutionFlush(PixaTextureHandle texture, int32_t status) {
    if (texture == nullptr) return;
    lumo_mutex_lock(&lumo_texsub_lock);
    for (int32_t i = 0; i < LUMO_TEXSUB_SLOTS; i++) {
        TextureSubstitutionRecord *record = lumo_texsub_table[i];
        if (record != nullptr && record->texture == texture) {
            flush_record(record, status);
            break;
        }
    }
    lumo_mutex_unlock(&lumo_texsub_lock);
}

LUMO_EXPORT void LumoTextureSubstitutionFlushAll(int32_t status) {
    lumo_mutex_lock(&lumo_texsub_lock);
    for (int32_t i = 0; i < LUMO_TEXSUB_SLOTS; i++) {
        TextureSubstitutionRecord *record = lumo_texsub_table[i];
        if (record != nullptr && record->texture != nullptr) flush_record(record, status);
    }
    lumo_mutex_unlock(&lumo_texsub_lock);
}

// ---- the Bitmap side ----

int32_t lumo_texsub_bind_node(Lumo *player, DisplayNode *node, const lumo_char16 *name, int32_t length, int32_t width,
                              int32_t height) {
    TextureSubstitutionRecord *previous = node->texture_substitution;
    TextureSubstitutionRecord *record = nullptr;
    if (name != nullptr && length > 0) {
        if (previous != nullptr && name_equals(previous, name, length)) return 1;
        record = lumo_texsub_acquire(player, name, length, width, height);
        if (record == nullptr) return 0;
    }
    if (previous != nullptr) lumo_texsub_release(player, previous);
    node->texture_substitution = record;
    return 1;
}
