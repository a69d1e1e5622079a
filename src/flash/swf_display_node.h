// The display node: the native record of one display object (shape, morph shape, movie clip or sprite,
// bitmap, static text, text field, button), with its tree links, geometry, look, playhead and the handle
// of its script object. The player record embeds two of them (root and stage), so this header stays
// light; the operations on nodes are in swf_display.h.
#ifndef SWF_DISPLAY_NODE_H
#define SWF_DISPLAY_NODE_H

#include "as3vm_value.h"
#include "swf_defs.h"
#include "swf_stream.h"

struct As3ObjectHeader;
struct FilterRecord;
struct FrameCommand;
struct ShapeDef;
struct TextFieldState;
struct TextureSubstitutionRecord;

// flags_a
enum {
    LUMO_NODE_A_SCALE9 = 1,            // the scale-9 grid is valid
    LUMO_NODE_A_RECLAIM_DUE = 2,       // detached, to be looked at by the next reclaim (see swf_display.h)
    LUMO_NODE_A_COLLECTOR_QUEUED = 4,  // on the player's collector list
    LUMO_NODE_A_GC_MARK_LOW = 8,
    LUMO_NODE_A_GC_MARK_HIGH = 16,
    LUMO_NODE_A_ENABLED = 32,          // enabled of SimpleButton and MovieClip
    LUMO_NODE_A_SCROLL_RECT = 64,      // the scroll rectangle is valid
    LUMO_NODE_A_TAB_ENABLED_SET = 128  // tabEnabled was set by a script
};

// flags_b
enum {
    LUMO_NODE_B_STRONG = 1,            // holds its script object strongly (also the wrapper-building guard)
    LUMO_NODE_B_FIRST_FRAME = 2,       // the first frame script is due (a new node)
    LUMO_NODE_B_SCRIPT_CHANGED = 4,    // a script set a display property: place commands leave it alone
    LUMO_NODE_B_TIMELINE_REMOVED = 8,  // removed by the timeline
    LUMO_NODE_B_HITTEST_SHIFT = 4,     // bits 4 to 6: the hit-test properties of LumoFunctions
    LUMO_NODE_B_HITTEST_MASK = 0x70,
    LUMO_NODE_B_NO_MOUSE = 16,         // left out of the mouse-target search
    LUMO_NODE_B_GC_MARK = 128
};

// flags_c
enum {
    LUMO_NODE_C_PLAYING = 1,
    LUMO_NODE_C_OWN_SCRIPT = 2,        // its own frame script is running
    LUMO_NODE_C_NAMED = 8,             // has an instance name
    LUMO_NODE_C_ADDED_PENDING = 32,    // the added events are still to be sent
    LUMO_NODE_C_VISIBLE = 64,
    LUMO_NODE_C_MOUSE_OVER = 128       // member of the mouse-over chain
};

// flags_d
enum {
    LUMO_NODE_D_DOUBLE_CLICK = 4,
    LUMO_NODE_D_CACHE_AS_BITMAP = 8,
    LUMO_NODE_D_MOUSE_CHILDREN = 16,
    LUMO_NODE_D_TAB_CHILDREN = 32,
    LUMO_NODE_D_MOUSE_ENABLED = 64,
    LUMO_NODE_D_TAB_ENABLED = 128
};

// flags_e
enum {
    LUMO_NODE_E_PIXEL_SNAP_MASK = 3,   // 0 never, 1 auto, 2 always
    LUMO_NODE_E_TRACK_AS_MENU = 8,
    LUMO_NODE_E_SMOOTHING = 16,
    LUMO_NODE_E_MOVIE_CLIP = 32,       // a MovieClip whose timeline plays (clear for a Sprite)
    LUMO_NODE_E_DRAW_DEPTH = 128       // has a draw-order depth
};

// flags_f: the rendering switches that scripts set, and which button states are owned
enum {
    LUMO_NODE_F_ANTIALIAS_OFF = 1,
    LUMO_NODE_F_PERSPECTIVE = 2,       // the perspective projection fields are valid
    LUMO_NODE_F_OWNED_STATE_SHIFT = 2, // bits 2 to 5 (buttons): state slots whose object the button made
    LUMO_NODE_F_OWNED_STATE_MASK = 0x3C,
    LUMO_NODE_F_SHARED_STATE = 64      // a script made it a state of a button that does not own it
};

// ownership
// (a node made by script owns its placeholder definition)
enum { LUMO_NODE_OWNS_NAME = 1, LUMO_NODE_OWNS_FILTERS = 2, LUMO_NODE_OWNS_DEFINITION = 4 };

// Button state slots (the depth table of a button) and tracking states.
enum {
    LUMO_BUTTON_SLOT_HIT = 0,
    LUMO_BUTTON_SLOT_UP = 1,
    LUMO_BUTTON_SLOT_OVER = 2,
    LUMO_BUTTON_SLOT_DOWN = 3,
    LUMO_BUTTON_SLOTS = 4
};
enum {
    LUMO_TRACK_IDLE = 0,
    LUMO_TRACK_OVER_UP = 1,
    LUMO_TRACK_OUT_DOWN = 2,
    LUMO_TRACK_OVER_DOWN = 3
};

// One frame script of a clip ("lumo/dispobj/framescript"): frame index from 0, handle of the function.
typedef struct FrameScriptEntry {
    int32_t frame;
    As3Value *handle;
    struct FrameScriptEntry *next;
} FrameScriptEntry;

// An entry of the player's queue of frame jumps ("lumo/seekqueue"); target null when cancelled.
typedef struct SeekRequest {
    struct SeekRequest *next;
    struct DisplayNode *target;
    int32_t frame;  // from 0, never negative
} SeekRequest;

typedef struct DisplayNode {
    uint8_t flags_a;               // LUMO_NODE_A_*
    uint8_t flags_b;               // LUMO_NODE_B_*
    uint8_t render_flag;           // rendering's; cleared when a place command sets the matrix
    uint8_t kind;                  // CharacterKind
    uint16_t pin_count;            // a pinned node is never reclaimed
    uint16_t reserved0;
    struct DisplayNode *next_sibling;  // on the child list or the detached list
    struct DisplayNode *first_child;   // drawing order, lowest first
    struct DisplayNode *drop_target;
    As3Value *script_handle;           // collector handle of the script object, or null
    struct DisplayNode *drop_chain;    // first node whose drop target is this node
    struct DisplayNode *drop_link;     // next node of the drop target's chain
    struct DisplayNode *collector_next;
    struct DisplayNode *collector_prev;
    struct DisplayNode *visited_next;      // the running minor collection's chain of the nodes it visited
    FrameScriptEntry *frame_scripts;
    struct As3ObjectHeader *transform_3d;  // script object of the 3D transform, or null
    uint64_t draw_cache;                   // rendering's
    struct DisplayNode *mask;              // the node that masks this one
    struct DisplayNode *masked;            // the node this one masks
    struct DisplayNode *hit_area;
    struct DisplayNode *parent;            // null on the detached list
    struct DisplayNode *prev_sibling;
    struct DisplayNode *last_child;
    struct DisplayNode *child_cursor;      // the child last reached by position, or null (swf_display.h)
    int32_t child_cursor_index;            // the cursor's position
    uint32_t child_count;                  // children on the child list
    struct TextFieldState *text_field;     // text fields
    struct ShapeDef *runtime_shape;        // shapes drawn by script, owned by the node
    CharacterDef *definition;
    struct FilterRecord *filters;
    uint8_t blend_mode;                    // LumoBlendMode, 0 none
    uint8_t flags_c;                       // LUMO_NODE_C_*
    uint8_t flags_d;                       // LUMO_NODE_D_*
    uint8_t flags_e;                       // LUMO_NODE_E_*
    uint8_t ownership;                     // LUMO_NODE_OWNS_*
    int8_t button_state;                   // 1 up, 2 over, 3 down; -1 when not a button
    uint8_t seek_state;                    // 2 while a queued jump is pending
    uint8_t flags_f;                       // LUMO_NODE_F_*
    uint32_t placed_frame;                 // the parent's frame counter when placed
    int32_t depth;                         // timeline depth, -1 when none
    float world_bounds[4];                 // display pixels, kept by the bounds pass
    float cull_margin;                     // pixels its meshes may reach past world_bounds (culling)
    float matrix[6];                       // a, c, b, d, tx, ty
    Cxform cxform;
    float ratio;                           // morph ratio 0..1
    int32_t clip_depth;                    // -1: not a mask layer
    uint8_t filter_count;
    int8_t tracking_state;                 // LUMO_TRACK_*; a Sprite's -1 means buttonMode off
    uint8_t mirror_state;                  // rendering's: worked out, x mirrored, y mirrored
    uint8_t reserved1;
    int32_t tab_index;                     // -1 when none
    float scale9_grid[4];                  // x0, y0, x1, y1
    float scroll_rect[4];                  // x, y, width, height
    struct TextureSubstitutionRecord *texture_substitution;
    As3Value *bitmap_data;                 // handle of the BitmapData of a script bitmap
    As3Value *bitmap_object;               // handle of the script Bitmap holding a bitmap definition
    int32_t depth_table_size;
    uint32_t tree_nodes;                   // nodes whose parent chain passes through this one, itself included
    struct DisplayNode **depth_table;      // clips: by depth; buttons: the four state slots
    struct FrameCommand *first_command;
    struct FrameCommand *command_cursor;   // next command to run; null at the end
    int32_t last_frame_run;                // -1 before the first
    uint32_t frame_counter;                // frames whose commands have run
    uint32_t current_frame;                // 1-based
    uint32_t scripts_due;
    As3Value labels;                       // currentLabels, undefined until first use
    As3Value scenes;                       // the Scene Array, undefined when none
    float draw_depth;                      // setDepth of LumoFunctions
    float perspective[3];                  // field of view in degrees, projection centre x, y
    const lumo_char16 *name;               // instance name, or null
    SeekRequest *seek_request;             // the queued jump of this clip, or null
    void *user_data;                       // the host's word (LumoValueSetUserDataRS)
} DisplayNode;

#endif
