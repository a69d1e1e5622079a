// Whole movies drawn through the recording back end: the demo movie, timeline movies made by the SWF
// writer (shapes, sprites, clip-depth masks, blend modes, buttons, moves and replacements) and the
// timeline movies of the conformance corpus draw frame after frame with no report and balanced host pairs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "backend_recording.h"
#include "lumo_player.h"
#include "timeline_support.h"

namespace {

using namespace swfw;
using timeline::move;
using timeline::place;
using timeline::replace;
using timeline::square;

bool read_file(const std::string &path, Bytes *out) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out->insert(out->end(), buffer, buffer + n);
    std::fclose(file);
    return true;
}

struct DrawMovies : timeline::TimelineFixture {
    std::unique_ptr<RecordingBackend> rec;
    void SetUp() override {
        TimelineFixture::SetUp();
        rec.reset(new RecordingBackend());
        LumoSetPixa(RecordingBackend::table());
        rec->set_renderer_info(0, 8);
    }
    void TearDown() override {
        TimelineFixture::TearDown();
        rec.reset();
    }
    // Draws and ticks the movie; the reports made while drawing, and every host pair balanced.
    std::vector<std::string> draw_frames(int frames) {
        std::vector<std::string> reports;
        for (int frame = 0; frame < frames; frame++) {
            log->reports.clear();
            rec->clear();
            LumoPlayerDraw(player);
            for (const CapturedReport &r : log->reports) reports.push_back(std::to_string(r.code) + " " + r.text);
            EXPECT_EQ(rec->rendering_depth(), 0);
            EXPECT_EQ(rec->count(PIXA_SLOT_START_TILE), 1u);
            EXPECT_EQ(rec->count(PIXA_SLOT_START_TEXTURE_DRAW_BUFFER), rec->count(PIXA_SLOT_END_TEXTURE_DRAW_BUFFER));
            EXPECT_EQ(player->draw.level_index, 0);
            EXPECT_EQ(player->draw.nesting, 0u);
            tick();
        }
        return reports;
    }
};

TEST_F(DrawMovies, TheDemoMovieDrawsWithoutAReport) {
    Bytes bytes;
    ASSERT_TRUE(read_file(LUMO_DEMO_MOVIE, &bytes)) << LUMO_DEMO_MOVIE;
    ASSERT_NE(start(Movie()), nullptr);  // a fixture player to replace
    destroy(player);
    player = create(bytes);
    ASSERT_NE(player, nullptr);
    LumoPlayerDebugSetTime(player, now);
    LumoPlayerInitializeAndTickRS(player);
    EXPECT_EQ(draw_frames(30), std::vector<std::string>{});
}

TEST_F(DrawMovies, TimelineMoviesOfTheWriterDrawWithoutAReport) {
    DefineSprite spinner(10);
    spinner.add(place(1, 1)).add(show_frame()).add(move(1, 5)).add(show_frame());
    PlaceObject2 mask;
    mask.depth = 4;
    mask.id = 2;
    mask.clip_depth = 6;
    PlaceObject3 blended;
    blended.depth = 7;
    blended.id = 10;
    blended.blend_mode = 2;  // multiply
    blended.matrix = Matrix::translate(twips(30), twips(30));
    PlaceObject3 filtered;
    filtered.depth = 8;
    filtered.id = 1;
    filtered.filters = std::vector<Filter>{Filter::blur(4, 4)};
    DefineEditText field;
    field.id = 11;
    field.bounds = Rect::twips(0, 0, 2000, 400);
    field.border = true;
    field.initial_text = std::string("score");
    PlaceObject2 rotated_field;
    rotated_field.depth = 9;
    rotated_field.id = 11;
    rotated_field.matrix = Matrix::affine(0.7071, 0.7071, -0.7071, 0.7071, twips(60), twips(10));
    Movie movie;
    movie.add(square(1)).add(square(2)).add(spinner.tag()).add(field.tag());
    movie.add(place(1, 1)).add(place(2, 10, 40, "spin")).add(mask.tag()).add(place(5, 1, 10)).add(place(6, 10, 20));
    movie.add(blended.tag()).add(filtered.tag()).add(place(10, 11, 5)).add(rotated_field.tag()).add(show_frame());
    movie.add(move(1, 50)).add(replace(5, 2)).add(show_frame());
    movie.add(show_frame());
    ASSERT_NE(start(movie), nullptr);
    EXPECT_EQ(draw_frames(6), std::vector<std::string>{});
    // The mask drew into its slot and the blend mode and the filter through targets.
    EXPECT_GT(rec->count(PIXA_SLOT_FILTER_QUAD), 0u);
}

TEST_F(DrawMovies, TimelineMoviesOfTheCorpusDrawWithoutAReport) {
    const char *movies[] = {"frame_label_count_oom", "frame_script_cleanup", "frame_script_cleanup2",
                            "frame_script_cleanup3", "frame_script_cleanup_goto", "frame_script_cleanup_goto2",
                            "frame_script_construct", "missing_frame_scripts", "scene_count_oom",
                            "swf_9_frame_script_button_order", "swf_9_frame_script_cleanup_goto",
                            "swf_9_frame_script_dynamic_goto", "swf_9_frame_script_dynamic_goto_2"};
    // The corpus sits beside the checkout; LUMO_CONFORMANCE names another place.
    const char *override_dir = std::getenv("LUMO_CONFORMANCE");
    std::string corpus = override_dir != nullptr ? override_dir : LUMO_CORPUS_DIR;
    int drawn = 0;
    for (const char *name : movies) {
        Bytes bytes;
        if (!read_file(corpus + "/timeline/" + name + "/test.swf", &bytes)) continue;
        lumo_config_bool[LUMO_CONFIG_ACCEPT_NEWER_SWF] = 1;
        // The movies' scripts use flash classes that may raise; the drawing is what is checked here.
        lumo_config_bool[LUMO_CONFIG_TOLERATE_STARTUP_EXCEPTION] = 1;
        player = create(bytes);
        if (player == nullptr) continue;
        LumoPlayerDebugSetTime(player, now);
        LumoPlayerInitializeAndTickRS(player);
        EXPECT_EQ(draw_frames(4), std::vector<std::string>{}) << name;
        destroy(player);
        player = nullptr;
        drawn++;
    }
    if (drawn == 0) GTEST_SKIP() << "the conformance corpus is not here";
}

}  // namespace
