// The renderer's records that live in the player record: the drawing group of `Lumo` (tile and clip
// rectangles, the render-target level stack, the mask slots, the drawing matrix, the rectangle batch, the
// frame statistics) and the small records the walk hands around (clip saves, glyph notes). Types only, so
// that lumo_player.h can embed them; the operations are in swf_draw.h.
#ifndef SWF_DRAW_TYPES_H
#define SWF_DRAW_TYPES_H

#include "lumo_base.h"

struct DisplayNode;
struct FontRecord;

enum {
    LUMO_RENDER_TARGET_LEVELS = 16,  // level 0 (the frame's target) and 15 nested off-screen targets
    LUMO_MASK_SLOTS = 8,
    LUMO_MASK_END_FREE = -1,         // mask slot end depths: free
    LUMO_MASK_END_RELEASED = -2,     // released, its bit still to be cleared
    LUMO_MASK_END_WHOLE = 32767,     // script masks and rotated clips
    LUMO_RECT_BATCH_FLOATS = 2048,   // 128 rectangles of four x, y, s, t vertices
    LUMO_RECT_BATCH_BYTES = 8192,
    LUMO_TREE_DEPTH_LIMIT = 256      // display-tree nesting the draw, bounds and dump walks descend into
};

// How far anti-aliased edges (fill fringes, stroke edges) draw beyond the bounds of what they edge, in
// pixels: the culling of the scene walk counts them.
static const float LUMO_AA_REACH_PIXELS = 1.0f;

// Vertex formats of PixaMeshData.
enum {
    LUMO_VERTEX_XY = 0,      // x, y (8 bytes); texture coordinates from the state's texture matrix
    LUMO_VERTEX_STROKE = 1,  // StrokeVertex (16 bytes): stroke and anti-alias fringe meshes
    LUMO_VERTEX_XYST = 2     // x, y, s, t (16 bytes); without indices every four vertices are a quad
};

// One level of the render-target stack; level 0 is the frame's own target.
typedef struct RenderTargetLevel {
    uint32_t antialias_counter;  // the last anti-alias id handed out at this level
    uint8_t mask_in_use;         // slots allocated and not yet released
    uint8_t mask_active;         // masks whose content is complete: drawing is tested against them
    uint8_t mask_writing;        // masks whose content is being drawn
    uint8_t mask_to_clear;       // released slots whose bits still hold old content
    uint8_t has_clip;            // the clip below applies
    uint8_t mask_write_current;  // the one bit of mask_writing whose content is being drawn now
    uint8_t reserved[2];
    int32_t clip[4];             // x0, y0, x1, y1 in pixels
    // What drawing at this level is culled to before masks and clips (level 0 uses the tile): the
    // target's own pixels for a filter's target, whose content the filters move and spread, else the
    // level below's.
    float reach[4];
} RenderTargetLevel;

// What a clip push hands to its pop: the level's clip before the push and the mask slot it took.
typedef struct ClipSave {
    int32_t clip[4];
    int32_t has_clip;
    int32_t mask_slot;  // -1 when no mask was drawn
} ClipSave;

// Drawing work summed over a frame while a display dump is out (the per-object records are differences).
typedef struct DrawFrameStats {
    uint16_t batches;
    uint16_t blits;
    uint16_t freed_objects;
    uint16_t render_target_changes;
    uint16_t clears;
    uint16_t reserved;
    uint32_t indices;
    uint32_t vertices;
    uint32_t blit_pixels;
    uint32_t clear_pixels;
    uint32_t cached_glyphs;   // glyphs drawn from the glyph cache
    uint32_t outline_glyphs;  // glyphs drawn as outlines
} DrawFrameStats;

// A glyph that the frame will draw, noted by the bounds pass for the glyph-cache update.
typedef struct GlyphNote {
    struct FontRecord *font;
    int32_t glyph;
    float width;   // drawn size in pixels
    float height;
} GlyphNote;
static_assert(sizeof(GlyphNote) == 24, "a glyph note is 24 bytes");

// The host calls that come in pairs and may be open when a fatal error unwinds the drawing: the unwind
// closes what is still open so that the host's pairs stay balanced.
typedef struct DrawOpenPairs {
    PixaTextureHandle update_texture;       // UpdateTexture_Begin without its End
    PixaTextureHandle *update_slot;
    PixaTextureBuild *make_texture;         // MakeTexture_Begin without its End
    uint8_t update_open;
    uint8_t reserved[7];
} DrawOpenPairs;

// The scale-9 mapping of the object being drawn inside a scale-9 grid. Per axis the offsets of the three
// regions and the middle region's scale, the grid, then the outer regions' scales: the fourteen floats
// from left_x to outer_y form the block that meshes made under the mapping are keyed by.
typedef struct Scale9State {
    uint32_t ready;               // set up for the object being drawn (its matrix inverted)
    const float *object_matrix;   // the world matrix it was last set up with
    float left_x, middle_x, right_x, scale_x;
    float top_y, middle_y, bottom_y, scale_y;
    float grid[4];
    float outer_x, outer_y;
    float parent[6];              // P, the scale-9 object's parent's world matrix
    float parent_inverse[6];
    float object_to_grid[6];
    float grid_to_object[6];
} Scale9State;
enum { LUMO_SCALE9_KEY_FLOATS = 14 };
static_assert(offsetof(Scale9State, outer_y) - offsetof(Scale9State, left_x) == 13 * sizeof(float),
              "the scale-9 key is fourteen consecutive floats");

// The perspective of objects drawn in 3D and the faux-3D stage.
typedef struct Faux3DState {
    float field_of_view;          // degrees; 55 at player creation
    float center[2];              // projection centre in stage pixels; the stage's middle at creation
    float vanish[2];              // the stage plane's nearest point, as fractions of its width and height
    float plane_distance;         // signed distance from the eye to the stage plane
} Faux3DState;

struct TextureSubstitutionUse;
struct VertexBufferDiscard;

// The renderer's group of the player record.
typedef struct LumoDrawState {
    // Frame and tile
    float tile_rect[4];           // the padded, clamped tile in pixels
    float clip_rect[4];           // the current clip rectangle
    uint8_t drawing;              // a tile of this player is being drawn
    uint8_t draw_counter;         // frame starts, wrapping
    uint8_t in_3d;                // an object with a 3D transform (or inside one) is being drawn
    uint8_t scale9;               // an enclosing object is drawn with its scale-9 grid
    uint8_t mask_drawing;         // masks being drawn around the current drawing
    uint8_t draw_order;           // some object has a draw depth (LumoFunctions.setDepth)
    uint8_t depth_reported;       // the nesting limit was reported this frame
    uint8_t force_mipmaps;        // LumoPlayerForceMipmaps: every bitmap texture gets mipmaps
    uint8_t stroke_batch;         // a stroke batch is drawn: its builder holds the scratch, no texture is made
    uint32_t stats_on;            // this frame's host statistics are summed
    uint32_t viewscope_frame;     // a display dump was sent; the next frame end sends record 134
    uint32_t frame_number;        // frame starts; the glyph cache ages its entries by it
    uint32_t nesting;             // depth of the walk in progress
    uint64_t last_frame_start;    // clock ticks
    double frame_interval;        // seconds between the last two frame starts

    // Render-target levels
    int32_t level_index;
    RenderTargetLevel levels[LUMO_RENDER_TARGET_LEVELS];

    // Filter work of this frame (swf_draw_filter.cpp bounds it)
    double filter_work;           // pixels the frame's filters were asked to cover
    uint8_t filter_budget_reported;
    uint8_t memory_short;         // memory ran out in this frame's drawing: something was left out
    uint8_t memory_reported;      // and the host was told (once a frame)
    uint8_t counting_filters;     // the frame start's bounds pass counts filters against the budget
    int32_t buffer_retries;       // refused vertex buffers asked for again this frame

    // Mask slots
    int16_t mask_end[LUMO_MASK_SLOTS];                 // end depths; LUMO_MASK_END_*
    struct DisplayNode *mask_owner[LUMO_MASK_SLOTS];   // the container whose walk owns a clip-depth mask
    float mask_box[LUMO_MASK_SLOTS][4];                // the finished mask's pixel rectangle
    float mask_rect[LUMO_MASK_SLOTS][4];               // the rectangle given to StartMasking
    uint8_t mask_write_outer[LUMO_MASK_SLOTS];         // the bit being drawn when the slot's content began
    uint8_t no_mask_bits_reported;                     // a back end without mask bits was reported (once)
    int32_t saved_text_clip[4];                        // level clip around the text-effect copies

    // Matrices
    float matrix[6];              // object to pixels of what is being drawn
    float scale_x, scale_y;       // pixels one unit covers along x and y
    float matrix_3d[16];
    float projection[16];
    float scale9_matrix[6];       // the outer matrix of the scale-9 drawing in progress
    Scale9State s9;
    Faux3DState faux3d;

    // Rectangle batch
    float *rect_vertices;         // LUMO_RECT_BATCH_BYTES of scratch while a batch is open
    int32_t rect_count;           // floats written
    int8_t rect_key;              // -1 when none
    uint8_t reserved1[3];
    PixaRenderState rect_state;

    DrawFrameStats frame_stats;
    DrawOpenPairs open_pairs;

    // Texture substitution: this player's uses of substituted textures (under the substitution lock)
    struct TextureSubstitutionUse *texsub_uses;
    // Vertex buffers the host discarded, to release on the drawing thread (under the player's lock)
    struct VertexBufferDiscard *discard_queue;

    // Glyph scan list of the update pass when the host gave no buffer (kept between frames)
    GlyphNote *scan_list;
    int32_t scan_capacity;
    int32_t scan_limit;           // capacity of the list the current bounds pass notes into
} LumoDrawState;

#endif
