// Texture substitution: the host's create and destroy callbacks behind named textures shared by Bitmaps of
// every player, the table's slots, use counts per player, rebinding, flushes by the host and by players,
// the UTF-8 and UTF-16 callbacks, refusals, and a substituted Bitmap drawn by the software rasteriser.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "backend_software.h"
#include "draw_support.h"
#include "lumo_player.h"
#include "swf_bitmap.h"
#include "swf_draw.h"

namespace {

std::vector<lumo_char16> utf16(const std::string &s) { return std::vector<lumo_char16>(s.begin(), s.end()); }

// The host's side: what it was asked for and what it handed out.
struct Host {
    struct Create {
        std::string name;
        bool utf8;
        int32_t width, height;
    };
    std::vector<Create> creates;
    std::vector<std::pair<uint64_t, PixaTextureHandle>> destroys;
    uintptr_t next = 0x7000;
    bool refuse = false;
    int32_t give_width = 0, give_height = 0;  // non-zero: overwrite the size asked for

    PixaTextureHandle make(const std::string &name, bool is_utf8, int32_t *w, int32_t *h, uint64_t *value) {
        creates.push_back({name, is_utf8, *w, *h});
        EXPECT_EQ(*value, 0u);
        if (refuse) return nullptr;
        if (give_width) *w = give_width;
        if (give_height) *h = give_height;
        *value = 1000 + creates.size();
        next += 16;
        return (PixaTextureHandle)next;
    }
    static Host *self;
    static PixaTextureHandle create16(void *user, const uint16_t *name, int32_t *w, int32_t *h, uint64_t *value) {
        EXPECT_EQ(user, (void *)self);
        std::string text;
        for (const uint16_t *p = name; *p; ++p) text += (char)*p;
        return self->make(text, false, w, h, value);
    }
    static PixaTextureHandle create8(void *user, const char *name, int32_t *w, int32_t *h, uint64_t *value) {
        EXPECT_EQ(user, (void *)self);
        return self->make(name, true, w, h, value);
    }
    static void destroy(void *user, uint64_t value, PixaTextureHandle texture) {
        EXPECT_EQ(user, (void *)self);
        self->destroys.push_back({value, texture});
    }
};
Host *Host::self = nullptr;

struct TextureSubstitution : DrawFixture {
    Host host;
    void SetUp() override {
        DrawFixture::SetUp();
        Host::self = &host;
    }
    void TearDown() override {
        DrawFixture::TearDown();
        Host::self = nullptr;
    }
    TextureSubstitutionRecord *acquire(Lumo *p, const std::string &name, int32_t w = 16, int32_t h = 8) {
        std::vector<lumo_char16> n = utf16(name);
        return lumo_texsub_acquire(p, n.data(), (int32_t)n.size(), w, h);
    }
    int32_t bind(Lumo *p, DisplayNode *node, const std::string *name, int32_t w = -1, int32_t h = -1) {
        if (name == nullptr) return lumo_texsub_bind_node(p, node, nullptr, 0, w, h);
        std::vector<lumo_char16> n = utf16(*name);
        return lumo_texsub_bind_node(p, node, n.data(), (int32_t)n.size(), w, h);
    }
    static int32_t uses(const TextureSubstitutionRecord *record, Lumo *p) {
        for (const TextureSubstitutionUse *u = record->uses; u != nullptr; u = u->next_of_record)
            if (u->player == p) return u->count;
        return 0;
    }
};

TEST_F(TextureSubstitution, WithoutCallbacksNothingIsCreated) {
    Lumo *p = tile_player();
    EXPECT_EQ(acquire(p, "sky"), nullptr);
    DisplayNode *node = add_shape(&p->stage_node, 1, 0, 0, 1, 1);
    std::string name = "sky";
    EXPECT_EQ(bind(p, node, &name), 0);
    EXPECT_EQ(node->texture_substitution, nullptr);
}

TEST_F(TextureSubstitution, NewRecordsTakeTheHighestFreeSlotsAndShareNames) {
    LumoSetTextureSubstitutionCallbacks(Host::create16, Host::destroy, &host);
    Lumo *p = tile_player();
    TextureSubstitutionRecord *a = acquire(p, "grass", 32, 64);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->index, 2047);
    EXPECT_EQ(a->width, 32);
    EXPECT_EQ(a->height, 64);
    EXPECT_EQ(a->host_value, 1001u);
    TextureSubstitutionRecord *b = acquire(p, "stone");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->index, 2046);
    // The same name (same characters, same length) is the same record with one more use.
    EXPECT_EQ(acquire(p, "grass"), a);
    EXPECT_EQ(uses(a, p), 2);
    EXPECT_NE(acquire(p, "grass2"), a);
    ASSERT_EQ(host.creates.size(), 3u);
    EXPECT_EQ(host.creates[0].name, "grass");
    EXPECT_FALSE(host.creates[0].utf8);
    EXPECT_EQ(host.creates[0].width, 32);
    // Releasing uses: the last one hands the texture back and empties the slot.
    PixaTextureHandle texture = a->texture;
    lumo_texsub_release(p, a);
    EXPECT_TRUE(host.destroys.empty());
    lumo_texsub_release(p, a);
    ASSERT_EQ(host.destroys.size(), 1u);
    EXPECT_EQ(host.destroys[0], std::make_pair((uint64_t)1001, texture));
    TextureSubstitutionRecord *again = acquire(p, "grass");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->index, 2047);
}

TEST_F(TextureSubstitution, BitmapsOfTwoPlayersShareOneRecord) {
    LumoSetTextureSubstitutionCallbacks(Host::create16, Host::destroy, &host);
    Lumo *p = tile_player();
    Lumo *q = create(swfw::Movie().add(swfw::show_frame()));
    ASSERT_NE(q, nullptr);
    DisplayNode *n1 = add_shape(&p->stage_node, 1, 0, 0, 1, 1);
    DisplayNode *n2 = add_shape(&p->stage_node, 2, 0, 0, 1, 1);
    std::string name = "logo";
    ASSERT_EQ(bind(p, n1, &name, 10, 10), 1);
    ASSERT_EQ(bind(p, n2, &name), 1);
    EXPECT_EQ(host.creates.size(), 1u);
    TextureSubstitutionRecord *record = n1->texture_substitution;
    EXPECT_EQ(n2->texture_substitution, record);
    EXPECT_EQ(uses(record, p), 2);
    EXPECT_EQ(acquire(q, "logo"), record);
    EXPECT_EQ(uses(record, q), 1);
    // Binding the same name again changes nothing and calls nothing.
    ASSERT_EQ(bind(p, n1, &name), 1);
    EXPECT_EQ(uses(record, p), 2);
    EXPECT_EQ(host.creates.size(), 1u);
    // Node destruction and rebinding to null each give one use back.
    lumo_remove_dispobj(p, n2, 0, 1, 0);
    EXPECT_EQ(uses(record, p), 1);
    ASSERT_EQ(bind(p, n1, nullptr), 1);
    EXPECT_EQ(n1->texture_substitution, nullptr);
    EXPECT_EQ(uses(record, p), 0);
    EXPECT_TRUE(host.destroys.empty());  // the other player still uses it
    destroy(q);
    EXPECT_EQ(host.destroys.size(), 1u);
}

TEST_F(TextureSubstitution, RefusalsKeepTheOldBinding) {
    LumoSetTextureSubstitutionCallbacks(Host::create16, Host::destroy, &host);
    Lumo *p = tile_player();
    DisplayNode *node = add_shape(&p->stage_node, 1, 0, 0, 1, 1);
    std::string first = "first", second = "second";
    ASSERT_EQ(bind(p, node, &first), 1);
    TextureSubstitutionRecord *record = node->texture_substitution;
    host.refuse = true;
    EXPECT_EQ(bind(p, node, &second), 0);
    EXPECT_EQ(node->texture_substitution, record);
    EXPECT_EQ(uses(record, p), 1);
    // An empty name is no name: the binding is cleared.
    host.refuse = false;
    std::string empty;
    ASSERT_EQ(bind(p, node, &empty), 1);
    EXPECT_EQ(node->texture_substitution, nullptr);
    EXPECT_EQ(host.destroys.size(), 1u);
}

TEST_F(TextureSubstitution, FlushesForgetTexturesAndTheNextDrawAsksAgain) {
    LumoSetTextureSubstitutionCallbacks(Host::create16, Host::destroy, &host);
    LumoSetTextureSubstitutionCallbacksUTF8(Host::create8, Host::destroy, &host);
    Lumo *p = tile_player();
    host.give_width = 40;
    host.give_height = 30;
    TextureSubstitutionRecord *record = acquire(p, "water", 1, 1);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(host.creates.back().utf8);  // new names go through the UTF-8 callback
    EXPECT_EQ(record->width, 40);
    PixaTextureHandle texture = record->texture;
    // The host wrapped it.
    EXPECT_EQ(rec->last(PIXA_SLOT_WRAP_HOST_TEXTURE).p(0), texture);
    // Status 0 forgets without destroy; a texture no record holds is ignored.
    LumoTextureSubstitutionFlush((PixaTextureHandle)(uintptr_t)0x42, 1);
    EXPECT_EQ(record->texture, texture);
    LumoTextureSubstitutionFlush(texture, 0);
    EXPECT_EQ(record->texture, nullptr);
    EXPECT_TRUE(host.destroys.empty());
    // The draw asks again with the stored size, through the UTF-16 callback.
    host.give_width = host.give_height = 0;
    PixaRenderState state;
    ASSERT_EQ(lumo_setup_substituted_fill(p, &state, record, nullptr, 1, 0), 1);
    EXPECT_FALSE(host.creates.back().utf8);
    EXPECT_EQ(host.creates.back().width, 40);
    EXPECT_EQ(host.creates.back().height, 30);
    EXPECT_EQ(record->index, 2047);
    EXPECT_EQ(state.texture, record->texture);
    EXPECT_EQ(state.blend_kind, PIXA_BLEND_ALPHA);
    EXPECT_FLOAT_EQ(state.texture_matrix[0], 1.0f / 40);
    EXPECT_FLOAT_EQ(state.texture_matrix[5], 1.0f / 30);
    // Status 1 destroys; FlushAll reaches every record.
    PixaTextureHandle second = record->texture;
    LumoTextureSubstitutionFlushAll(1);
    ASSERT_EQ(host.destroys.size(), 1u);
    EXPECT_EQ(host.destroys[0].second, second);
    // A texture whose lock the host refuses goes back through destroy before create is asked again.
    ASSERT_EQ(lumo_setup_substituted_fill(p, &state, record, nullptr, 1, 0), 1);
    PixaTextureHandle locked_out = record->texture;
    size_t destroyed = host.destroys.size();
    rec->lock_texture_results.push_back(0);
    ASSERT_EQ(lumo_setup_substituted_fill(p, &state, record, nullptr, 1, 0), 1);
    EXPECT_NE(record->texture, locked_out);
    ASSERT_EQ(host.destroys.size(), destroyed + 1);
    EXPECT_EQ(host.destroys.back().second, locked_out);
    LumoTextureSubstitutionFlushAll(1);
    // A refused re-fetch leaves the record without texture and the fill unset.
    host.refuse = true;
    EXPECT_EQ(lumo_setup_substituted_fill(p, &state, record, nullptr, 1, 0), 0);
    EXPECT_EQ(state.texture_kind, PIXA_TEXTURE_NONE);
    host.refuse = false;
    // A player flush destroys what it uses; its release gives back every use.
    ASSERT_EQ(lumo_setup_substituted_fill(p, &state, record, nullptr, 1, 0), 1);
    lumo_texsub_flush_player(p, 0);
    EXPECT_EQ(host.destroys.size(), 4u);
    EXPECT_EQ(record->texture, nullptr);
    lumo_texsub_flush_player(p, 1);
    EXPECT_EQ(p->draw.texsub_uses, nullptr);
}

TEST_F(TextureSubstitution, NamesTheUtf8FormCannotSpellUseTheUtf16Callback) {
    Lumo *p = tile_player();
    const lumo_char16 broken[3] = {'a', 0xD800, 'b'};
    LumoSetTextureSubstitutionCallbacksUTF8(Host::create8, Host::destroy, &host);
    EXPECT_EQ(lumo_texsub_acquire(p, broken, 3, 1, 1), nullptr);
    EXPECT_TRUE(host.creates.empty());
    LumoSetTextureSubstitutionCallbacks(Host::create16, Host::destroy, &host);
    EXPECT_NE(lumo_texsub_acquire(p, broken, 3, 1, 1), nullptr);
    ASSERT_EQ(host.creates.size(), 1u);
    EXPECT_FALSE(host.creates[0].utf8);
}

// A host whose create callback hands out textures of the software rasteriser.
SoftwareBackend *g_software = nullptr;
PixaTextureHandle software_texture(void *, const uint16_t *, int32_t *w, int32_t *h, uint64_t *) {
    std::vector<uint8_t> px((size_t)*w * *h * 4);
    for (int32_t i = 0; i < *w * *h; i++) {
        px[4 * i] = (uint8_t)(i % *w * 60);
        px[4 * i + 1] = 40;
        px[4 * i + 3] = 255;
    }
    return g_software->create_host_texture(*w, *h, px.data());
}

TEST_F(TextureSubstitution, SubstitutedBitmapsAreDrawnWithTheHostsTexture) {
    SoftwareBackend sw;
    g_software = &sw;
    LumoSetPixa(SoftwareBackend::table());
    LumoSetTextureSubstitutionCallbacks(software_texture, nullptr, nullptr);
    Lumo *p = tile_player(8, 4);
    sw.set_player(p);
    PixaStats stats;
    SoftwareBackend::table()->SetViewSize(8, 4, 1, 1);
    SoftwareBackend::table()->StartTile(0, 0, 8, 4, 0, &stats);
    DisplayNode *node = add_shape(&p->stage_node, 1, 0, 0, 1, 1);
    std::string name = "gradient";
    ASSERT_EQ(bind(p, node, &name, 4, 2), 1);
    const float scale[6] = {2, 0, 0, 2, 0, 0};
    lumo_set_draw_matrix(p, scale);
    EXPECT_EQ(lumo_draw_bitmap(p, node, nullptr), 1);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 8; x++) EXPECT_EQ(sw.pixel(x, y), 0xFF002800u | (uint32_t)(x / 2 * 60)) << x << "," << y;
    ASSERT_EQ(bind(p, node, nullptr), 1);
    LumoSetPixa(RecordingBackend::table());
    g_software = nullptr;
}

}  // namespace
