// The text of real movies lays out: every movie of the conformance corpus that holds fonts or texts, the
// demo movie and the movie families play a few frames (their text fields lay out and their glyphs go
// through the glyph cache), then a field of every text-field definition is laid out at several widths,
// wrapped and not, plain and as HTML, with its text queried. No error is reported on the way, and the
// sanitizer build watches every access.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "lumo_config.h"
#include "lumo_strings.h"
#include "movie_families.h"
#include "text_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The tag codes of a movie ("FWS" or "CWS"); none when it cannot be read.
std::vector<uint32_t> tag_codes(const Bytes &file) {
    std::vector<uint32_t> codes;
    if (file.size() < 8) return codes;
    Bytes body;
    if (file[0] == 'C' && file[1] == 'W' && file[2] == 'S') {
        uLongf size = (uLongf)(file[4] | (file[5] << 8) | (file[6] << 16) | ((uint32_t)file[7] << 24));
        if (size < 8 || size > (64u << 20)) return codes;
        body.resize(size - 8);
        if (uncompress(body.data(), &size, file.data() + 8, (uLong)(file.size() - 8)) != Z_OK) return codes;
        body.resize(size);
    } else if (file[0] == 'F' && file[1] == 'W' && file[2] == 'S') {
        body.assign(file.begin() + 8, file.end());
    } else {
        return codes;
    }
    if (body.empty()) return codes;
    size_t bits = body[0] >> 3, pos = (5 + 4 * bits + 7) / 8 + 4;
    while (pos + 2 <= body.size()) {
        uint32_t header = body[pos] | (body[pos + 1] << 8);
        pos += 2;
        size_t length = header & 63;
        if (length == 63) {
            if (pos + 4 > body.size()) break;
            length = body[pos] | (body[pos + 1] << 8) | (body[pos + 2] << 16) | ((size_t)body[pos + 3] << 24);
            pos += 4;
        }
        codes.push_back(header >> 6);
        if (header >> 6 == 0) break;
        pos += length;
    }
    return codes;
}

bool has_text(const Bytes &file) {
    for (uint32_t code : tag_codes(file))
        if (code == 10 || code == 11 || code == 33 || code == 37 || code == 48 || code == 62 || code == 75) return true;
    return false;
}

struct TextSweep : TextFixture {
    int fields = 0;

    // Plays a few frames, then lays out a field of each text-field definition in several ways.
    void sweep(const std::string &name, const Bytes &bytes) {
        lumo_config_bool[LUMO_CONFIG_ACCEPT_NEWER_SWF] = 1;
        Lumo *p = create(bytes);
        if (p == nullptr) return;
        LumoPlayerDebugSetTime(p, 1.0);
        LumoPlayerInitializeAndTickRS(p);
        for (int frame = 0; frame < 3; frame++) {
            LumoPlayerDraw(p);
            LumoPlayerDebugSetTime(p, 1.0 + (frame + 1) / 24.0);
            LumoPlayerTickRS(p);
        }
        log->clear();
        for (uint32_t id = 0; id < p->dictionary_size; id++) {
            CharacterDef *definition = p->dictionary[id];
            if (definition == nullptr || definition->kind != LUMO_KIND_EDIT_TEXT) continue;
            const EditTextDef *edit = (const EditTextDef *)definition;
            DisplayNode *node = lumo_create_dispobj_record(p, definition, nullptr);
            TextFieldState *f = node->text_field;
            ASSERT_NE(f, nullptr) << name;
            const lumo_char16 *initial = edit->initial_text != nullptr ? edit->initial_text : nullptr;
            int32_t length = initial != nullptr ? (int32_t)lumo_wcslen(initial) : 0;
            for (int wrap = 0; wrap < 2; wrap++) {
                f->word_wrap = (uint8_t)wrap;
                for (float width : {1.0f, 7.0f, 60.0f, 400.0f}) lumo_textfield_set_width(p, f, width);
                lumo_textfield_set_text(p, f, initial, length, 0);
                lumo_textfield_set_html_text(p, f, initial, length);
                f->display_as_password = (uint8_t)wrap;
                lumo_textfield_relayout(p, f);
            }
            TextFieldMetricsQuery q;
            for (int32_t i = -1; i <= lumo_textfield_length(f) + 1; i++) {
                memset(&q, 0, sizeof q);
                q.character = i;
                q.line = i;
                q.point_query = 1;
                q.point_x = (float)(i * 5);
                q.point_y = (float)(i * 3);
                lumo_textfield_query_metrics(f, &q);
            }
            fields++;
        }
        LumoPlayerDraw(p);
        // The test device has no mask bits: movies whose scripts set masks say so as they draw.
        for (const CapturedReport &report : log->reports)
            if (report.text.find("Too many masks") == std::string::npos)
                EXPECT_EQ(report.code, LUMO_WARNING_EMPTY_FONT) << name << ": " << report.text;
        destroy(p);
    }
};

TEST_F(TextSweep, TheDemoMovieAndTheMovieFamiliesLayOut) {
    Bytes demo = swf_blocks::read_file(LUMO_DEMO_MOVIE);
    ASSERT_FALSE(demo.empty());
    sweep("demo", demo);
    for (const movie_families::Family &family : movie_families::kFamilies) {
        swfw::Movie movie;
        movie.add(swfw::file_attributes()).add(swfw::do_abc(swfw::placeholder_abc()));
        for (const swfw::Tag &t : family.tags()) movie.add(t);
        sweep(family.name, movie.bytes());
    }
    EXPECT_GT(fields, 0);
}

TEST_F(TextSweep, TheMoviesOfTheCorpusThatHoldTextLayOut) {
    const char *override_dir = std::getenv("LUMO_CONFORMANCE");
    std::string corpus = override_dir != nullptr ? override_dir : LUMO_CORPUS_DIR;
    int movies = 0;
    for (const char *suite : {"avm2", "avmplus", "shumway", "timeline"}) {
        for (const std::string &path : swf_blocks::find_files(corpus + "/" + suite, ".swf")) {
            Bytes bytes = swf_blocks::read_file(path);
            if (!has_text(bytes)) continue;
            sweep(path, bytes);
            movies++;
        }
    }
    if (movies == 0) GTEST_SKIP() << "the conformance corpus is not here";
    EXPECT_GT(fields, 0);
}

}  // namespace
