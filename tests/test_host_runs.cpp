// The host's side of a player's work: the destroy rule over the rendering table's calls (a host whose
// FreeTexture, or any other slot, destroys the player it is drawing, flushing or destroying is refused, and
// the work goes on with its player whole), and running out of memory at any allocation of a creation or a
// start-up, which always reaches the warning callback.
#include <gtest/gtest.h>

#include "abc_writer.h"
#include "draw_support.h"
#include "lumo_fault.h"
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

namespace {

// A document class whose constructor makes a few large Arrays: a start-up that allocates.
swfw::Bytes allocating_movie() {
    using namespace abc;
    Block b;
    uint32_t array = b.public_qname("Array");
    Code ctor;
    ctor.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_0).op(op::constructsuper, 0);
    for (int i = 0; i < 6; i++)
        ctor.op(op::findpropstrict, array).op(op::pushshort, 3000).op(op::constructprop, array, 1).op(op::pop);
    ctor.op(op::returnvoid);
    Instance main;
    main.name = b.public_qname("Main");
    main.super_name = b.package_qname("flash.display", "MovieClip");
    main.iinit = b.method_with_body(ctor, 3, 1, 0, 1);
    b.script_class(main);
    swfw::Movie m;
    m.add(swfw::file_attributes()).add(swfw::do_abc(b.bytes())).add(swfw::symbol_class({{0, "Main"}}));
    m.add(swfw::show_frame());
    return m.bytes();
}

struct RunsOutOfMemory : PlayerFixture {
    size_t error_reports() const {
        size_t n = 0;
        for (const CapturedReport &r : log->reports) n += r.code >= 400;
        return n;
    }
};

}  // namespace

// Every allocation of a creation and of a start-up failed in turn: each refused creation and each failed
// start-up is reported with an error code (out of memory: 1001, once), never answered in silence.
TEST_F(RunsOutOfMemory, EveryRefusedCreationAndFailedStartUpIsReported) {
    swfw::Bytes movie = allocating_movie();
    lumo_fault_start(0, 0);
    Lumo *probe = LumoPlayerCreateFromMemory(movie.data(), movie.size(), nullptr);
    uint64_t creation = lumo_fault_record()->count;
    lumo_fault_start(0, 0);
    ASSERT_NE(probe, nullptr);
    ASSERT_EQ(LumoPlayerInitializeAndTickRS(probe), LUMO_OK);
    uint64_t start_up = lumo_fault_record()->count;
    lumo_fault_stop();
    LumoPlayerDestroy(probe);
    ASSERT_GT(creation, 10u);
    ASSERT_GT(start_up, 10u);
    int refused = 0, failed = 0;
    // Every one of the first few hundred (the record, the decoding, the machine's first steps), then
    // every fifth of the built-in classes' many.
    for (uint64_t n = 1; n <= creation; n += n < 400 ? 1 : 5) {
        SCOPED_TRACE("creation allocation " + std::to_string(n));
        log->clear();
        lumo_fault_start(n, 0);
        Lumo *p = LumoPlayerCreateFromMemory(movie.data(), movie.size(), nullptr);
        lumo_fault_stop();
        if (p != nullptr) {
            LumoPlayerDestroy(p);
            continue;
        }
        refused++;
        EXPECT_GE(error_reports(), 1u);
        EXPECT_LE(log->count(LUMO_ERROR_OUT_OF_MEMORY), 1u);
    }
    for (uint64_t n = 1; n <= start_up; n++) {
        SCOPED_TRACE("start-up allocation " + std::to_string(n));
        Lumo *p = LumoPlayerCreateFromMemory(movie.data(), movie.size(), nullptr);
        ASSERT_NE(p, nullptr);
        log->clear();
        lumo_fault_start(n, 0);
        LumoResult started = LumoPlayerInitializeAndTickRS(p);
        lumo_fault_stop();
        if (started != LUMO_OK) {
            failed++;
            EXPECT_GE(error_reports(), 1u) << started;
            if (started == LUMO_ERROR_OUT_OF_MEMORY) {
                EXPECT_EQ(log->count(LUMO_ERROR_OUT_OF_MEMORY), 1u);
            }
        }
        LumoPlayerDestroy(p);
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(failed, 0);
}
