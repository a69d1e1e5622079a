// TrueType fonts and the glyph rasteriser: the library's private copy of stb_truetype behind a small
// interface. Font data comes from the host and is checked before the parser may read it: the table
// directory, the tables the parser reads, the character map it searches and every glyph before its
// outline is read stay inside the data. Fonts with CFF outlines are refused.
#ifndef LUMO_TRUETYPE_H
#define LUMO_TRUETYPE_H

#include "lumo_font.h"

struct PathVertex;

// The offset of font `index` in a font file or collection, -1 when there is none. size is what the
// host's data holds; SIZE_MAX when only the data's own tables tell.
int32_t lumo_truetype_font_offset(const uint8_t *data, size_t size, int32_t index);
// Parses the font at an offset into the state; 0 when it is not a TrueType font the parser can read.
int32_t lumo_truetype_init(LumoTrueTypeState *state, const uint8_t *data, size_t size, int32_t offset);

int32_t lumo_truetype_glyph_count(const LumoTrueTypeState *state);
// The scale that maps one em to one pixel.
float lumo_truetype_em_scale(const LumoTrueTypeState *state);
// The glyph of a code point, 0 when the font has none (also for a map entry past the glyph count).
int32_t lumo_truetype_find_glyph(const LumoTrueTypeState *state, uint32_t code);
// Font units, y up. The glyph must be below the glyph count.
void lumo_truetype_h_metrics(const LumoTrueTypeState *state, int32_t glyph, int32_t *advance, int32_t *lsb);
int32_t lumo_truetype_glyph_box(const LumoTrueTypeState *state, int32_t glyph, int32_t *box);  // 0: none
int32_t lumo_truetype_glyph_is_empty(const LumoTrueTypeState *state, int32_t glyph);
void lumo_truetype_v_metrics(const LumoTrueTypeState *state, int32_t *ascent, int32_t *descent, int32_t *line_gap);
void lumo_truetype_font_box(const LumoTrueTypeState *state, int32_t *box);

// The glyph's outline as path vertices per unit size, y down, the pen at the origin, on the global heap
// (free with lumo_truetype_free_outline); 0 vertices for a glyph without outline, an unreadable glyph or
// when memory runs out.
int32_t lumo_truetype_outline(const LumoTrueTypeState *state, int32_t glyph, struct PathVertex **out);
void lumo_truetype_free_outline(struct PathVertex *vertices);

// Rasterises an outline (moves, lines and quadratic curves; other vertex types are skipped) into an
// 8-bit coverage buffer: a point p lands at p × scale - offset. Temporary memory comes from the heap
// (a player or LUMO_GLOBAL). 1 when the whole outline was drawn; 0 when some of that memory was refused,
// and the buffer then holds part of it at most.
int32_t lumo_truetype_rasterize(Lumo *heap, uint8_t *pixels, int32_t width, int32_t height, int32_t stride,
                                const struct PathVertex *vertices, int32_t count, float flatness, float scale_x,
                                float scale_y, int32_t offset_x, int32_t offset_y);
// Allocations the parser and the rasteriser were refused on this thread so far.
uint32_t lumo_truetype_refusals(void);
// The same by either form of flattening: the library's one pass (0, what lumo_truetype_rasterize uses) or
// the parser's own two (1). Both give the same pixels; the tests compare them.
int32_t lumo_truetype_rasterize_form(int32_t parser_form, Lumo *heap, uint8_t *pixels, int32_t width, int32_t height,
                                     int32_t stride, const struct PathVertex *vertices, int32_t count, float flatness,
                                     float scale_x, float scale_y, int32_t offset_x, int32_t offset_y);

#endif
