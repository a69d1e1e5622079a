// Shared by the player, tag-loop and library tests: a fixture that starts the library, records every
// warning, creates players and libraries from SWF writer movies through the exports and destroys whatever
// a test left open.
#ifndef LUMO_TEST_PLAYER_SUPPORT_H
#define LUMO_TEST_PLAYER_SUPPORT_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lumo_config.h"
#include "lumo_player.h"
#include "report_capture.h"
#include "swf_writer.h"

struct PlayerFixture : ::testing::Test {
    std::unique_ptr<WarningLog> log;
    std::vector<Lumo *> players;
    std::vector<LumoLibrary> libraries;

    void SetUp() override {
        LumoInit(nullptr);
        log.reset(new WarningLog());  // LumoInit clears the callbacks: install the log afterwards
        for (uint32_t &option : lumo_config_bool) option = 0;
    }
    void TearDown() override {
        for (Lumo *player : players) LumoPlayerDestroy(player);
        players.clear();
        // Libraries that import others go first.
        for (auto it = libraries.rbegin(); it != libraries.rend(); ++it)
            if (lumo_library_from_slot(*it) != nullptr) LumoLibraryDestroy(*it);
        libraries.clear();
        log.reset();
        for (uint32_t &option : lumo_config_bool) option = 0;
        LumoShutdown();
    }

    // A player from the bytes; kept for destruction at the end of the test.
    Lumo *create(const swfw::Bytes &bytes, LumoPlayerConfig *config = nullptr) {
        Lumo *player = LumoPlayerCreateFromMemory(bytes.empty() ? nullptr : bytes.data(), bytes.size(), config);
        if (player != nullptr) players.push_back(player);
        return player;
    }
    Lumo *create(const swfw::Movie &movie, LumoPlayerConfig *config = nullptr) {
        return create(movie.bytes(), config);
    }
    void destroy(Lumo *player) {
        for (size_t i = 0; i < players.size(); i++)
            if (players[i] == player) players.erase(players.begin() + (long)i);
        LumoPlayerDestroy(player);
    }

    LumoLibrary library(const std::string &url, const swfw::Bytes &bytes, LumoPlayerConfig *config = nullptr) {
        LumoLibrary handle = LumoLibraryCreateFromMemory(url.c_str(), bytes.data(), bytes.size(), config);
        if (handle >= 0) libraries.push_back(handle);
        return handle;
    }
    LumoLibrary library(const std::string &url, const swfw::Movie &movie) { return library(url, movie.bytes()); }
    void destroy_library(LumoLibrary handle) {
        for (size_t i = 0; i < libraries.size(); i++)
            if (libraries[i] == handle) libraries.erase(libraries.begin() + (long)i);
        LumoLibraryDestroy(handle);
    }

    // Texts of the reports with a code, in order.
    std::vector<std::string> texts(LumoResult code) const {
        std::vector<std::string> out;
        for (const CapturedReport &report : log->reports)
            if (report.code == code) out.push_back(report.text);
        return out;
    }
    // The reports of errors (400 and above).
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const CapturedReport &report : log->reports)
            if (report.code >= 400) out.push_back(std::to_string(report.code) + " " + report.text);
        return out;
    }
};

// A movie of the writer's defaults (320x240, 24 fps, version 10).
inline swfw::Movie plain_movie() { return swfw::Movie(); }

// UTF-16 text of a NUL-terminated library string as UTF-8 (ASCII in these tests).
inline std::string narrow(const lumo_char16 *text) {
    std::string out;
    if (text == nullptr) return "(null)";
    for (; *text; ++text) out.push_back(*text < 128 ? (char)*text : '?');
    return out;
}

inline std::vector<lumo_char16> wide(const std::string &text) {
    std::vector<lumo_char16> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

#endif
