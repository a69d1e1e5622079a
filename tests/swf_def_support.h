// Helpers of the definition decoder tests: a fixture that starts the library, a movie decoded into a
// player with the reports its creation made, and typed access to its dictionary.
#ifndef LUMO_TEST_SWF_DEF_SUPPORT_H
#define LUMO_TEST_SWF_DEF_SUPPORT_H

#include <gtest/gtest.h>

#include <string>

#include "lumo.h"
#include "lumo_player.h"
#include "report_capture.h"
#include "swf_defs.h"
#include "swf_writer.h"

namespace defs {

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override { LumoInit(nullptr); }
    void TearDown() override { LumoShutdown(); }
};

// A movie of the given version holding the tags.
inline swfw::Movie movie_of(std::initializer_list<swfw::Tag> tags, uint8_t version = 10) {
    swfw::Movie movie;
    movie.version = version;
    for (const swfw::Tag &tag : tags) movie.add(tag);
    return movie;
}

// A player made from a file, destroyed with the object; the warning log records creation's reports.
class Decoded {
public:
    explicit Decoded(const swfw::Movie &movie) : Decoded(movie.bytes()) {}
    explicit Decoded(const swfw::Bytes &file) : file_(file) {
        player_ = LumoPlayerCreateFromMemory(file_.data(), file_.size(), nullptr);
    }
    ~Decoded() {
        if (player_ != nullptr) LumoPlayerDestroy(player_);
    }
    Decoded(const Decoded &) = delete;
    Decoded &operator=(const Decoded &) = delete;

    Lumo *player() const { return player_; }
    bool ok() const { return player_ != nullptr; }
    const WarningLog &log() const { return log_; }
    size_t errors() const { return log_.count(LUMO_ERROR_LOAD); }
    // The text of the first load error, or "" when there is none.
    std::string error() const {
        for (const CapturedReport &r : log_.reports)
            if (r.code == LUMO_ERROR_LOAD) return r.text;
        return "";
    }
    // The definition under an id when it has the kind, else null.
    template <typename T>
    T *get(uint32_t id, uint32_t kind) const {
        if (player_ == nullptr) return nullptr;
        return (T *)lumo_dictionary_lookup(player_, id, kind);
    }
    CharacterDef *slot(uint32_t id) const { return get<CharacterDef>(id, LUMO_KIND_NONE); }

private:
    WarningLog log_;
    swfw::Bytes file_;
    Lumo *player_ = nullptr;
};

inline std::string lumo_error(const std::string &message) { return "Lumo Error: " + message; }

}  // namespace defs

#endif
