// Shared by the converted-file suites: players made from converted files (kept, with the bytes they use
// in place, until the test ends), playing a movie frame by frame on the debug clock while recording its
// display dumps and the draw calls of the recording back end, and the records' own comparison (each
// record written again as a converted file: equal bytes, equal records).
#ifndef LUMO_TEST_CONVERTED_SUPPORT_H
#define LUMO_TEST_CONVERTED_SUPPORT_H

#include <deque>
#include <string>
#include <vector>

#include "swf_draw.h"
#include "backend_recording.h"
#include "display_dump.h"
#include "lumo_file_writer.h"
#include "player_support.h"

struct ConvertedFixture : PlayerFixture {
    std::deque<lumofile::Bytes> kept;  // bytes that players use in place

    // A player from a converted file; in place, the bytes are kept (a copy) for the player's life.
    Lumo *create_converted(const lumofile::Bytes &file, bool in_place = false, LumoPlayerConfig *config = nullptr) {
        LumoPlayerConfig local;
        memset(&local, 0, sizeof local);
        if (config == nullptr) config = &local;
        config->converted_in_place = in_place ? 1 : 0;
        if (!in_place) return create(file, config);
        kept.push_back(file);
        return create(kept.back(), config);
    }
    LumoLibrary converted_library(const std::string &url, const lumofile::Bytes &file, bool in_place = false) {
        LumoPlayerConfig config;
        memset(&config, 0, sizeof config);
        config.converted_in_place = in_place ? 1 : 0;
        if (!in_place) return library(url, file, &config);
        kept.push_back(file);
        return library(url, kept.back(), &config);
    }
};

// What a player shows over its first frames: per frame the display dump and the draw calls.
struct Playback {
    std::vector<std::string> dumps;
    std::vector<std::string> draws;
};

inline Playback play_frames(Lumo *player, int frames) {
    Playback out;
    RecordingBackend recorder;
    LumoSetPixa(RecordingBackend::table());
    // Frees queued by players destroyed earlier would otherwise land in this player's first frame.
    lumo_flush_deferred_frees();
    double now = 1.0;
    LumoPlayerDebugSetTime(player, now);
    LumoPlayerInitializeAndTickRS(player);
    for (int f = 0; f < frames; f++) {
        recorder.clear();
        LumoPlayerDraw(player);
        out.dumps.push_back(dump_tree(player, nullptr, true));
        out.draws.push_back(recorder.log());
        now += 1.0 / 24.0;
        LumoPlayerDebugSetTime(player, now);
        LumoPlayerTickRS(player);
    }
    LumoSetPixa(nullptr);
    return out;
}

// The record as a converted file again: two records that write the same bytes hold the same movie.
inline lumofile::Bytes record_image(Lumo *record) {
    lumofile::WriteOptions options;
    return lumofile::write_converted(record, options);
}

#endif
