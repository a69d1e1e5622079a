// Text and font work in characters or glyphs per second, each beside FreeType (the anchor) on the same
// font, DejaVu Sans, in the same run:
// - layout: relayout of a 10,000-character field with word wrap and mixed sizes and colours (its HTML
//   parsed once), beside a greedy word wrap of the same characters over FreeType's advances;
// - cache: filling the glyph cache with 95 characters at three sizes (outlines rasterised at twice the
//   size, box-filtered, packed and handed to a null host), beside FreeType loading and rendering the
//   same glyphs at the same sizes;
// - raster: one glyph rasterised at 24 pixels through stb_truetype (outline and rasteriser), beside
//   FreeType loading and rendering it at 24 pixels without hinting.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "lumo_player.h"
#include "lumo_truetype.h"
#include "swf_as3vm_flash_events.h"
#include "swf_draw.h"
#include "swf_shape.h"
#include "swf_text.h"
#include "swf_writer.h"

namespace {

// ---- a null host that makes textures ----

void info(PixaInfo *i) { i->mask_bits = 8; }
void view(int32_t, int32_t, float, float) {}
void tile(int32_t, int32_t, int32_t, int32_t, int32_t, PixaStats *) {}
void stats_only(PixaStats *) {}
void ramp(int32_t, const uint8_t *) {}
void clear_bits(uint32_t) {}
void none() {}
void quad(PixaRenderState *, int32_t, int32_t, int32_t, int32_t, PixaStats *) {}
void triangles(const PixaRenderState *, const PixaMeshData *, PixaVertexBufferHandle, PixaStats *) {}
// Accepts every texture, while vb_begin below returns 0 and vb_end gives a null buffer.
int32_t tex_begin(PixaTextureHandle *, int32_t, int32_t, int32_t, uint32_t, PixaTextureBuild *, PixaStats *) { return 1; }
void tex_more(PixaTextureBuild *) {}
// A made-up handle that is not null. It points to nothing, and no function of this table reads
// through it.
PixaTextureHandle tex_end(PixaTextureBuild *, PixaStats *) { return (PixaTextureHandle)(uintptr_t)0x200; }
int32_t vb_begin(PixaVertexBufferHandle *, int32_t, int32_t, int32_t, PixaVertexBufferBuild *, PixaStats *) { return 0; }
PixaVertexBufferHandle vb_end(PixaVertexBufferBuild *, PixaStats *) { return nullptr; }
int32_t lock_tex(PixaTextureHandle, PixaTextureHandle *, PixaStats *) { return 1; }
int32_t lock_vb(PixaVertexBufferHandle, PixaVertexBufferHandle *, PixaStats *) { return 1; }
void free_tex(PixaTextureHandle, PixaTextureHandle *, PixaStats *) {}
void free_vb(PixaVertexBufferHandle, PixaVertexBufferHandle *, PixaStats *) {}
void update(PixaTextureHandle, PixaTextureHandle *, PixaStats *) {}
// Receives the pixels of a texture update. It touches a single byte, at index height, so the data
// counts as used at almost no cost; the buffer must therefore hold more than height bytes.
void region(PixaTextureHandle, PixaTextureHandle *, int32_t, int32_t, int32_t, int32_t, int32_t height, const void *pixels,
            int32_t) {
    benchmark::DoNotOptimize(((const uint8_t *)pixels)[height]);
}
int32_t target_start(const int32_t *, int32_t, uint32_t, int32_t, PixaStats *) { return 1; }
PixaTextureHandle target_end(PixaStats *) { return nullptr; }
void describe(PixaTextureHandle, uint32_t *) {}
void describe_vb(PixaVertexBufferHandle, uint32_t *) {}
void wrap(void *, void *, PixaTextureHandle *) {}
void mask(const int32_t *, int32_t, PixaStats *) {}
PixaTextureHandle resource(const void *, uint32_t, const void *) { return nullptr; }
void free_resource(PixaTextureHandle) {}
void transform(const float *) {}

// The entries are matched to the fields of PixaFunctions by position, so the order must follow
// that struct. Fields with the same signature share a stub (none fills four places), and swapping
// two of those would still compile.
const PixaFunctions kNullTable = {info,     view,      tile,       stats_only,  ramp,      clear_bits, none,
                                  quad,     triangles, tex_begin,  tex_more,    tex_end,   vb_begin,   none,
                                  vb_end,   lock_tex,  lock_vb,    stats_only,  free_tex,  free_vb,    update,
                                  region,   update,    target_start, target_end, describe, describe_vb, wrap,
                                  mask,     mask,      none,       none,        resource,  free_resource, transform};

// ---- the setting ----

const char *const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The limit in freetype_layout, and the base of the field's layout width.
const float kWrapWidth = 400.0f;
// The length of the sample and the numerator of both layout rates; setting() checks that the field
// really holds this many.
const int32_t kCharacters = 10000;
// Whole numbers, so the rounding in freetype_cache gives FreeType exactly 11, 15 and 21 pixels.
const float kCacheSizes[3] = {11.0f, 15.0f, 21.0f};

// What all six benchmarks share, built once by setting(). FreeType reads the face straight from
// font_data, so that vector must stay unchanged until FT_Done_Face. Unless ready is true, some of
// the pointers may be null.
struct Setting {
    std::vector<uint8_t> font_data;
    Lumo *player = nullptr;
    FontRecord *font = nullptr;           // the player's instance of the installed font
    TextFieldState *field = nullptr;
    std::vector<uint32_t> text;           // the field's characters
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool ready = false;
};

// Words of two to nine letters, sentences and paragraphs, until 10,000 characters.
std::string sample_text() {
    std::string out;
    // A fixed seed gives the same text, and so the same work, in every run.
    uint32_t seed = 12345;
    int word = 0;
    while ((int32_t)out.size() < kCharacters) {
        seed = seed * 1103515245u + 12345u;
        // The remainder is 0 to 7, so a word has 2 to 9 letters.
        int letters = 2 + (int)((seed >> 16) % 8);
        for (int i = 0; i < letters; i++) out.push_back((char)('a' + (seed >> (i + 3)) % 26));
        word++;
        // The newline is tested first: word 97 ends a paragraph, word 13 a sentence, and word 1261
        // (13 times 97) gets only the newline.
        out += word % 97 == 0 ? "\n" : word % 13 == 0 ? ". " : " ";
    }
    // The last word can run past the limit, to 10,010 characters at most (9,999 plus nine letters
    // and a full stop with its space), so the rest is cut off.
    out.resize((size_t)kCharacters);
    return out;
}

// The sample as HTML: a change of size or colour every few words.
std::string sample_html(const std::string &text) {
    // Tags go in only after a space, so no word is split. The sample has nothing but letters, full
    // stops, spaces and newlines, so nothing needs escaping.
    std::string out;
    int words = 0;
    static const char *const opens[] = {"<font size='+4'>", "<font color='#204080'>", "<font size='-3'>"};
    bool open = false;
    for (char c : text) {
        out.push_back(c);
        if (c != ' ') continue;
        words++;
        // Words are counted by their spaces. The first tag opens after 5 words (the colour, index
        // 1) and closes after 6; the next opens after 10 (index 2) and closes after 12; the third
        // opens after 15 (index 0) and closes after 18.
        if (open && words % 3 == 0) {
            out += "</font>";
            open = false;
        } else if (!open && words % 5 == 0) {
            out += opens[(words / 5) % 3];
            open = true;
        }
    }
    if (open) out += "</font>";
    return out;
}

// Builds the setting at the first call. Each failure returns early with ready still false, which
// main takes as nothing to measure.
Setting *setting() {
    static Setting s;
    static bool made = false;
    if (made) return &s;
    made = true;
    std::ifstream in(kFontPath, std::ios::binary);
    s.font_data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (s.font_data.empty()) return &s;
    LumoInit(nullptr);
    LumoSetPixa(&kNullTable);
    LumoFontInstallTruetypeUTF8(s.font_data.data(), 0, "Sans", -1, 0);
    swfw::Movie movie;
    // A minimal movie: one frame and a placeholder ABC block. The code below needs the player's vm
    // to intern the font name, so a player without one is turned down.
    movie.add(swfw::file_attributes()).add(swfw::do_abc(swfw::placeholder_abc())).add(swfw::show_frame());
    swfw::Bytes bytes = movie.bytes();
    s.player = LumoPlayerCreateFromMemory(bytes.data(), bytes.size(), nullptr);
    if (s.player == nullptr || s.player->vm == nullptr) return &s;
    Lumo *p = s.player;
    std::string text = sample_text(), html = sample_html(text);
    // Widens each byte to a 16-bit unit, which is right because the sample is plain ASCII.
    std::vector<lumo_char16> units(html.begin(), html.end());
    // Set only at the end of the block, so it stays 0 if the block is left early, and the setup
    // then stops.
    volatile int built = 0;
    LUMO_FRAME_TRY(p) {
        static const lumo_char16 sans[] = {'S', 'a', 'n', 's', 0};
        DisplayNode *node = lumo_create_dynamic_textfield(p);
        s.field = node->text_field;
        s.field->format.font_name = lumo_as3_intern_utf16(p->vm, sans);
        // freetype_layout scales its advances to this same 14.
        s.field->format.size = 14.0f;
        s.field->word_wrap = 1;
        s.field->layout_width = s.field->bounds[4] = kWrapWidth + 6.0f;
        lumo_textfield_set_html_text(p, s.field, units.data(), (int32_t)units.size());
        // The font that layout chose for the first run; the cache and raster benchmarks use it. It
        // is null if the HTML produced no runs, and then ready stays false.
        s.font = s.field->runs != nullptr ? s.field->runs->format.font : nullptr;
        built = 1;
    } else {
    }
    lumo_frame_close(p);
    if (!built) return &s;
    s.text.assign(text.begin(), text.end());
    FT_Init_FreeType(&s.library);
    if (FT_New_Memory_Face(s.library, s.font_data.data(), (FT_Long)s.font_data.size(), 0, &s.face) != 0) return &s;
    // The length check shows that the parser dropped the tags and kept every character. Otherwise
    // the rates, which assume 10,000, would be wrong.
    s.ready = s.font != nullptr && lumo_textfield_length(s.field) == kCharacters;
    return &s;
}

// ---- layout ----

void lumo_layout(benchmark::State &state, Setting *s) {
    for (auto _ : state) {
        LUMO_FRAME_TRY(s->player) {
            // The runs were parsed in setting(), so only the layout is repeated and timed.
            lumo_textfield_relayout(s->player, s->field);
        } else {
        }
        lumo_frame_close(s->player);
        benchmark::DoNotOptimize(s->field->line_count);
    }
    state.counters["per_second"] = benchmark::Counter((double)kCharacters * (double)state.iterations(),
                                                      benchmark::Counter::kIsRate);
}

// A greedy wrap at spaces over FreeType's unscaled advances, at the field's size.
void freetype_layout(benchmark::State &state, Setting *s) {
    // Turns font units into pixels: with 2048 units to the em, an advance of 1024 becomes 7
    // pixels.
    double scale = 14.0 / s->face->units_per_EM;
    for (auto _ : state) {
        int lines = 1;
        // x is the width of the finished words and spaces on the line, word that of the word still
        // being read. Their sum is tested at each letter.
        double x = 0.0, word = 0.0;
        for (uint32_t c : s->text) {
            if (c == '\n') {
                lines++;
                x = word = 0.0;
                continue;
            }
            FT_Fixed advance = 0;
            FT_Get_Advance(s->face, FT_Get_Char_Index(s->face, c), FT_LOAD_NO_SCALE, &advance);
            double w = (double)advance * scale;
            // A space closes the word and adds its own width without testing the limit, so a space
            // never starts a line by itself.
            if (c == ' ') {
                x += word + w;
                word = 0.0;
                continue;
            }
            word += w;
            // With x at 390 and the word grown to 12, 402 is over 400: a line is added and the
            // word moves down whole, since its width is kept. The test x > 0 stops a word wider
            // than the line from adding a line at every letter.
            if (x > 0.0 && x + word > kWrapWidth) {
                lines++;
                x = 0.0;
            }
        }
        benchmark::DoNotOptimize(lines);
    }
    state.counters["per_second"] = benchmark::Counter((double)kCharacters * (double)state.iterations(),
                                                      benchmark::Counter::kIsRate);
}

// ---- glyph-cache fills ----

void lumo_cache(benchmark::State &state, Setting *s) {
    Lumo *p = s->player;
    std::vector<int32_t> glyphs;
    // Characters 32 to 126, 95 in all. The glyph numbers are looked up before timing starts.
    for (uint32_t c = 32; c < 127; c++) glyphs.push_back(lumo_font_codepoint_to_glyph(s->font, c));
    volatile int64_t filled = 0;
    for (auto _ : state) {
        LUMO_FRAME_TRY(p) {
            // Empties the cache before each pass; otherwise later passes would find the glyphs of
            // the first one.
            lumo_fontcache_flush(p);
            for (float size : kCacheSizes)
                for (int32_t g : glyphs) {
                    GlyphNote note = {s->font, g, size, size};
                    // Only lookups that return 0 are counted, so the rate rests on what happened
                    // and not on an assumed 95 * 3 = 285 per pass.
                    filled = filled + (lumo_fontcache_lookup(p, &note) == 0);
                }
        } else {
        }
        lumo_frame_close(p);
        // Runs after the frame is closed but inside the timed loop, so its cost belongs to the
        // pass.
        lumo_flush_deferred_frees();
    }
    state.counters["per_second"] = benchmark::Counter((double)filled, benchmark::Counter::kIsRate);
}

// Unlike lumo_cache, this finds the glyph from the character inside the timed loop, as part of
// FT_Load_Char.
void freetype_cache(benchmark::State &state, Setting *s) {
    int64_t rendered = 0;
    for (auto _ : state) {
        for (float size : kCacheSizes) {
            // A width of 0 tells FreeType to use the height for both.
            FT_Set_Pixel_Sizes(s->face, 0, (FT_UInt)lrintf(size));
            for (uint32_t c = 32; c < 127; c++) {
                if (FT_Load_Char(s->face, c, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) continue;
                benchmark::DoNotOptimize(s->face->glyph->bitmap.buffer);
                // Adds 1 only for a glyph with pixels; the space renders to an empty bitmap and
                // adds 0.
                rendered += s->face->glyph->bitmap.width > 0;
            }
        }
    }
    state.counters["per_second"] = benchmark::Counter((double)rendered, benchmark::Counter::kIsRate);
}

// ---- one glyph ----

void lumo_raster(benchmark::State &state, Setting *s) {
    int32_t glyph = lumo_font_codepoint_to_glyph(s->font, 'g');
    const LumoTrueTypeState *tt = &s->font->truetype;
    // The glyph's own box at 24 pixels, as FreeType renders it.
    LumoGlyphMetrics m;
    lumo_font_glyph_metrics(s->font, glyph, &m);
    // The metrics are in ems, so 24 turns them into pixels. The low edges round down and the high
    // edges up, so the box holds the whole glyph: left 0.05 and right 0.55 give 1.2 and 13.2,
    // hence x0 = 1 and a width of 14 - 1 = 13.
    int32_t x0 = (int32_t)std::floor(m.left * 24.0f), y0 = (int32_t)std::floor(m.top * 24.0f);
    int32_t width = (int32_t)std::ceil(m.right * 24.0f) - x0, height = (int32_t)std::ceil(m.bottom * 24.0f) - y0;
    std::vector<uint8_t> pixels((size_t)(width * height));
    for (auto _ : state) {
        PathVertex *outline = nullptr;
        // The outline is extracted anew in each pass and freed below, because its cost is part of
        // the measurement.
        int32_t count = lumo_truetype_outline(tt, glyph, &outline);
        // Clears the last pass's pixels, so that each pass starts from the same empty bitmap.
        memset(pixels.data(), 0, pixels.size());
        lumo_truetype_rasterize(LUMO_GLOBAL, pixels.data(), width, height, width, outline, count, 0.25f, 24.0f, 24.0f,
                                x0, y0);
        lumo_truetype_free_outline(outline);
        benchmark::DoNotOptimize(pixels[pixels.size() / 2]);
    }
    state.counters["per_second"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

// The size and the glyph number are set once before the loop, so only loading and rendering are
// timed. The bitmap belongs to the face's glyph slot and is replaced by the next load, so there is
// nothing to free.
void freetype_raster(benchmark::State &state, Setting *s) {
    FT_Set_Pixel_Sizes(s->face, 0, 24);
    FT_UInt glyph = FT_Get_Char_Index(s->face, 'g');
    for (auto _ : state) {
        FT_Load_Glyph(s->face, glyph, FT_LOAD_RENDER | FT_LOAD_NO_HINTING);
        benchmark::DoNotOptimize(s->face->glyph->bitmap.buffer);
    }
    state.counters["per_second"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

// Adds to the console output a record of each benchmark's rate, from which main prints its table.
class RateReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rate;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            auto it = r.counters.find("per_second");
            // Takes single runs without an error and skips aggregates; of several repetitions the
            // last one stays.
            if (!r.error_occurred && it != r.counters.end() && r.run_type == Run::RT_Iteration)
                rate[r.run_name.function_name] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv) {
    Setting *s = setting();
    if (!s->ready) {
        std::printf("%s is not readable or did not lay out: nothing to measure\n", kFontPath);
        return 0;
    }
    benchmark::RegisterBenchmark("layout/lumo", lumo_layout, s)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("layout/freetype", freetype_layout, s)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("cache/lumo", lumo_cache, s)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("cache/freetype", freetype_cache, s)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("raster/lumo", lumo_raster, s)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("raster/freetype", freetype_raster, s)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%d characters in %d lines of %g pixels; %zu runs\n", kCharacters, s->field->line_count,
                (double)kWrapWidth, (size_t)[&] {
                    // Walks the linked list of runs; their number shows how finely the size and
                    // colour changes cut up the text.
                    size_t n = 0;
                    for (const TextRun *r = s->field->runs; r != nullptr; r = r->next) n++;
                    return n;
                }());
    std::printf("%-8s %20s %20s %12s\n", "work", "lumo per second", "freetype per second", "lumo/freetype");
    // Parallel to the list of works in the loop below: i advances once per row, so both must keep
    // the same order.
    const char *units[] = {"characters", "glyphs", "glyphs"};
    int i = 0;
    for (const char *work : {"layout", "cache", "raster"}) {
        double l = reporter.rate[std::string(work) + "/lumo"], f = reporter.rate[std::string(work) + "/freetype"];
        std::printf("%-8s %20.0f %20.0f %12.2f  (%s)\n", work, l, f, f > 0 ? l / f : 0.0, units[i++]);
    }
    benchmark::Shutdown();
    // The face goes before its library, and the player before LumoShutdown.
    FT_Done_Face(s->face);
    FT_Done_FreeType(s->library);
    LumoPlayerDestroy(s->player);
    LumoShutdown();
    return 0;
}
