// The destroy rule over the rendering table's calls: a host whose FreeTexture (or any other slot) destroys
// the player it is drawing, flushing or destroying is refused, and the work goes on with its player whole.
#include <gtest/gtest.h>

#include "draw_support.h"
#include "lumo_player.h"
#include "swf_bitmap.h"
#include "swf_shape.h"
#include "swf_writer.h"

namespace {

constexpr int kFreeTexture = PIXA_SLOT_FREE_TEXTURE;

struct DestroyFromTheTable : DrawFixture {
    Lumo *p = nullptr;
    int attempts = 0;

    // A movie whose gradient shape and bitmap hold textures of the player's own making.
    void SetUp() override {
        DrawFixture::SetUp();
        swfw::Gradient ramp;
        ramp.stops = {{0, swfw::Color(255, 0, 0), 0, swfw::Color()}, {255, swfw::Color(0, 0, 255), 0, swfw::Color()}};
        swfw::Shape shape;
        shape.fills = {swfw::Fill::linear(swfw::Matrix(), ramp)};
        shape.rectangle(0, 0, 200, 200, 1);
        swfw::Movie movie;
        movie.add(swfw::DefineShape(2, 1, swfw::Rect::twips(0, 0, 200, 200), shape).tag());
        movie.add(swfw::DefineBitsLossless::argb(1, 2, 1, 1, {0xFF102030}).tag());
        movie.add(swfw::show_frame());
        p = create(movie);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->valid, 0u);
        log->clear();
    }

    // Gives the shape's fill and the bitmap textures, as drawing them would.
    void hold_textures() {
        ShapeDef *def = (ShapeDef *)lumo_dictionary_lookup(p, 1, LUMO_KIND_SHAPE);
        ASSERT_NE(def, nullptr);
        lumo_fill_styles(def->info.outlines[0].fill_styles)->texture = (PixaTextureHandle)(uintptr_t)0x100;
        BitmapDef *bitmap = (BitmapDef *)lumo_dictionary_lookup(p, 2, LUMO_KIND_BITMAP);
        ASSERT_NE(bitmap, nullptr);
        bitmap->texture = (PixaTextureHandle)(uintptr_t)0x200;
    }

    // From now on every call of the table tries to destroy the player.
    void destroy_in_every_call() {
        rec->on_call = [this](const RecordedCall &) {
            attempts++;
            LumoPlayerDestroy(p);
        };
    }

    size_t refusals() const {
        size_t n = 0;
        for (const CapturedReport &r : log->reports)
            n += r.code == LUMO_ERROR_REENTRY &&
                 r.text == "Lumo Error: Attempted to re-enter Lumo from callback or second thread in LumoPlayerDestroy";
        return n;
    }
};

}  // namespace

TEST_F(DestroyFromTheTable, FreeTextureDuringAFlushOrADrawCannotDestroyThePlayer) {
    hold_textures();
    destroy_in_every_call();
    LumoPlayerFlushAll(p);
    EXPECT_GE(rec->count(kFreeTexture), 1u);
    LumoPlayerDraw(p);
    EXPECT_GE(rec->count(kFreeTexture), 2u) << "the bitmap's texture goes at the frame start";
    rec->on_call = nullptr;
    EXPECT_GT(attempts, 0);
    EXPECT_EQ(refusals(), (size_t)attempts);
    EXPECT_NE(p->valid, 0u);
    LumoPlayerDraw(p);
}

// Destruction itself calls the table (its own textures go back): a destruction from inside it is refused,
// and the first one finishes over a whole player.
TEST_F(DestroyFromTheTable, FreeTextureDuringTheDestructionCannotDestroyItAgain) {
    hold_textures();
    LumoPlayerDraw(p);
    hold_textures();
    rec->clear();
    destroy_in_every_call();
    destroy(p);
    rec->on_call = nullptr;
    EXPECT_GE(rec->count(kFreeTexture), 1u);
    EXPECT_GT(attempts, 0);
    EXPECT_EQ(refusals(), (size_t)attempts);
}

// The refusal's report reaches the warning callback, and a callback that destroys again at every report
// ends all the same: the destruction under way is not entered twice.
TEST_F(DestroyFromTheTable, ARefusalReportedToACallbackThatDestroysAgainEnds) {
    hold_textures();
    static Lumo *target;
    static int from_warnings;
    target = p;
    from_warnings = 0;
    log->during_callback = [](WarningLog *, const CapturedReport &report) {
        if (report.player == target) {
            from_warnings++;
            LumoPlayerDestroy(target);
        }
    };
    destroy_in_every_call();
    destroy(p);
    rec->on_call = nullptr;
    log->during_callback = nullptr;
    EXPECT_GT(attempts, 0);
    EXPECT_GT(from_warnings, 0);
    EXPECT_LE(log->size(), (size_t)attempts * 6);
}
