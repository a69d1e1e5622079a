// The player record: one per player and one per library of shared assets. It owns the player's heap,
// arena, scratch area and error frames, its busy word, the decoded movie, the display roots, the virtual
// machine, its sound channels and its statistics. Field groups follow the order below; each subsystem
// adds its fields in its own group.
#ifndef LUMO_PLAYER_H
#define LUMO_PLAYER_H

#include "lumo_alloc.h"
#include "lumo_arena.h"
#include "lumo_font.h"
#include "lumo_frame.h"
#include "lumo_platform.h"
#include "swf_defs.h"
#include "swf_display_node.h"
#include "swf_draw_types.h"

struct As3Vm;
struct As3AbcFile;
struct CharacterDef;
struct JpegDecoder;
struct FontRecord;
struct MovieClipDef;

enum { LUMO_LIBRARY_SLOTS = 32, LUMO_SOUND_CHANNELS = 8, LUMO_MOUSE_OVER_CHAIN = 100 };

// One of a player's eight sound channels; its voice is the player's channel_voice entry (-1: free).
typedef struct SoundChannelSlot {
    As3Value *sound_channel_object;       // strong handle of the script SoundChannel, null for timeline sounds
    const struct SoundDef *sound;
    float volume;                         // the sound's own volume (1 for timeline sounds)
    float pan[4];                         // the sound's own pan: leftToLeft, leftToRight, rightToLeft, rightToRight
    struct DisplayNode *clip;             // the clip whose timeline started it, null for script sounds
    const struct SoundCommand *command;   // the start-sound command, null for script sounds
} SoundChannelSlot;

struct Lumo {
    // 1. ABC files and arena
    struct As3AbcFile *abc_files;
    LumoArena *arena;

    // 2. Properties block (LumoPlayerProperties)
    LumoProperties properties;

    // 3. The record's allocator
    LumoAllocator allocator;

    // 4. Movie header
    int32_t frame_rect[4];
    uint32_t frame_count;
    uint32_t root_frame_count;
    uint64_t movie_size;
    uint32_t declared_size;           // the file length the SWF header declares (0: not known)
    void *user_data;
    uint8_t has_abc;
    uint8_t callback_depth;
    uint8_t background[3];
    uint8_t has_metadata;
    uint16_t script_time_limit;       // ScriptLimits' timeout in seconds (0: the movie names none)
    FrameCommandList root_timeline;   // the main timeline's frame commands, in file order
    uint32_t root_deepest_depth;      // largest depth a placement of the main timeline used

    // 5. Dictionary
    struct CharacterDef **dictionary;
    uint32_t dictionary_size;
    FrameLabelEntry *frame_labels;
    uint32_t frame_label_count;
    SceneEntry *scenes;
    uint32_t scene_count;
    uint64_t root_labels;             // script Array of every frame label when there is no scene table, else 0
    struct JpegDecoder *jpeg_tables;  // JPEGTables context (the record's heap)
    uint32_t bitmap_count;            // bitmap definitions decoded so far
    uint8_t dictionary_in_image;      // the dictionary lies in a converted file's movie section

    // 6. Names
    char file_name[256];
    char name[64];

    // 7. Libraries
    void *texture_metadata;
    LumoMutexBlock lock;
    lumo_char16 *library_url;
    uint32_t dependency_count;
    ExportEntry *exports;
    uint32_t export_count;
    LinkageEntry *linkage;
    uint32_t linkage_count;
    int8_t library_slot;
    uint8_t decoded;
    uint8_t fonts_global;
    AbcBlock *abc_blocks;             // DoABC blocks in file order
    AbcBlock *abc_blocks_tail;
    uint32_t loaded_libraries;        // bit n: library slot n is linked
    uint32_t needed_libraries;        // bit n: the code of library slot n is loaded (or due)
    struct As3AbcFile *library_abc_files[LUMO_LIBRARY_SLOTS];
    struct As3Class **library_class_tables[LUMO_LIBRARY_SLOTS];  // character id to class, per library

    // 8. Rendering state
    int32_t antialias_level;
    float curve_tolerance;            // pixels; flattening and stroking split curves to it
    uint32_t filters_disabled;
    int32_t glyph_cache_settings[2];
    float glyph_cache_sizes[2];
    int32_t display_width;
    int32_t display_height;
    BitmapExportEntry *bitmap_exports;  // sorted by name
    uint32_t bitmap_export_count;
    FontIndexEntry *font_index;         // sorted by name
    uint32_t font_index_count;
    PixaInfo pixa_info;
    uint32_t mouse_processing;
    uint32_t valid;
    float stage_scale_x;
    float stage_scale_y;
    float pixel_scale_x;
    float pixel_scale_y;
    uint32_t root_transform_on;
    float root_transform[6];
    uint32_t faux3d_on;
    float faux3d_value;
    uint32_t random_state;
    LumoDrawState draw;                 // the renderer's frame, level, mask and batch state

    // 8b. Text and fonts
    FontRecord *font_instances;         // the player's instances of shared fonts, newest first
    struct TextFaceName *face_names;    // face names of text formats, kept here without a virtual machine
    LumoGlyphCacheState glyph_cache;
    uint32_t font_libraries;            // bit n: library slot n counts this player for its global fonts
    uint8_t font_index_counted;         // the font index points into the installed table

    // 9. Display and clock
    DisplayNode *detached_list;           // nodes without a parent, newest first
    DisplayNode root_node;                // the main timeline, the stage's only child at creation
    DisplayNode stage_node;               // the top of the tree; its matrix is the stage scale
    MovieClipDef *root_definition;        // the main timeline as the root node's definition
    DisplayNode *collector_list;          // nodes whose references changed since the collector's scan
    DisplayNode *tenure_visited;          // nodes the running minor collection visited (their visited_next)
    uint32_t reclaim_looked;              // detached trees the last reclaim looked at (its work)
    uint32_t tenure_nodes_visited;        // nodes the last minor collection visited (its display work)
    uint32_t live_nodes;                  // nodes allocated and not yet destroyed
    uint32_t creation_depth;              // nesting of display-object creation (buttons, first frames)
    uint32_t creation_level;              // tree level of the innermost node being created (0: none)
    uint32_t depth_table_entries;         // entries of all depth tables of the player's nodes
    uint32_t depth_tables_refused;        // the refusal at the bound was reported
    const struct CharacterDef *creating[256];  // the definitions being created, outermost first
    uint32_t created_nodes;               // nodes ever allocated
    uint32_t clock_ready;
    double debug_time;
    double last_clock;
    double frame_period;
    uint8_t paused;
    uint8_t initialised;
    uint8_t root_built;                   // the main timeline's first frame was built
    uint8_t timelines_prepared;           // the player's command lists were prepared
    uint8_t jump_ran;                     // a frame jump ran while frame scripts ran
    uint8_t stop_walk;                    // a jump was queued outside the clip's own frame script
    SeekRequest *seek_head;               // the queue of frame jumps, oldest first
    SeekRequest *seek_tail;

    // 10. Debug tool
    ViewscopeHooks *viewscope;
    uint64_t viewscope_option;            // set by the connection's option message
    uint32_t draws_since_viewscope_message;
    uint8_t viewscope_paused;             // the connection holds the player paused

    // 11. Script and input state
    struct As3Vm *vm;
    uint32_t recover_stacks;
    uint32_t recover_temp_roots;
    LumoValuePath root_path;              // the ready-made paths of the value access
    LumoValuePath callback_path;
    uint32_t value_ref_count;             // live value references of the host
    int32_t value_ref_limit;              // the count past which creating one warns (100)
    DisplayNode *focus;                   // the focused display node, or null
    struct FontRecord *ime_font;          // the input method's font (LumoPlayerSetIMEFont*), or null
    DisplayNode *under_mouse;             // the object under the mouse
    DisplayNode *previous_under_mouse;    // the one before it
    DisplayNode *leaf_under_mouse;        // the topmost content hit by the mouse search
    DisplayNode *drag_node;               // the dragged node, or null
    DisplayNode *captured_button;         // the button that holds the mouse capture, or null
    float mouse_pixels[2];                // mouse position in display pixels, read by the hit tests
    DisplayNode *mouse_over_chain[LUMO_MOUSE_OVER_CHAIN];  // ancestors of the object under the mouse
    uint32_t mouse_over_count;
    int32_t last_event_position[2];       // display pixels of the last dispatched event
    float mouse_stage[2];                 // mouse position in stage units
    DisplayNode *press_target;            // what the pressed button went down on
    DisplayNode *last_click_target;       // the object of the first press of a possible double click
    double last_click_time;               // clock seconds of that press
    uint32_t double_click_state;          // LUMO_DOUBLE_CLICK_*
    uint8_t left_button_down;
    uint8_t pressed_button;               // LUMO_PRESSED_*: the button whose press may still become a click
    uint8_t modifier_keys[4];             // alt, control, command, shift: the OR of each one's two sides
    uint8_t modifier_sides[8];            // the left and the right key of each, in the same order
    float drag_bounds[4];                 // x min, y min, x max, y max of the dragged object
    float drag_offset[2];                 // added to the mouse position in the parent's coordinates
    uint8_t stage_align;                  // Stage.align: 0 none, 1 TL, 2 T, 3 TR, 4 R, 5 BR, 6 B, 7 BL, 8 L
    uint8_t stage_focus_rect;             // Stage.stageFocusRect (1 at creation)
    uint8_t depth_sort_needed;            // LumoFunctions.setDepth gave a node a draw depth

    // 12. Sound
    uint16_t output_buses;
    int16_t channel_voice[LUMO_SOUND_CHANNELS];
    float volume;
    uint8_t volume_changed;
    uint8_t holds_sound;
    uint8_t sound_transform_set;          // the script volume and pan below are set (else 1 and identity)
    float script_volume;                  // the global volume set by scripts
    float sound_pan[4];                   // the global pan set by scripts, in the same order
    SoundChannelSlot sound_channels[LUMO_SOUND_CHANNELS];  // channel i plays voice channel_voice[i]

    // 13. Clock stamps
    uint64_t start_time_ms;
    uint64_t last_tick_stamp;
    uint32_t ticks_since_draw;
    uint64_t last_tick_cycles;
    uint64_t last_draw_cycles;

    // 14. Memory accounting, by category
    uint16_t category_blocks[LUMO_MEMORY_COUNTED];
    uint32_t category_bytes[LUMO_MEMORY_COUNTED];

    // 15. Scratch area, heap and drawing context
    uint8_t *scratch_base;
    uint32_t scratch_size;
    uint32_t scratch_top;
    LumoHeap *heap;
    const char *draw_label;
    int32_t draw_id;
    struct LumoTransient *transients;  // live transient blocks, newest first
    uint64_t transient_count;          // transient blocks made so far (their sequence numbers)

    // 16. Guard and frames (the frames are the last field)
    volatile uint32_t busy;
    uintptr_t owner_thread;  // the thread that claimed the busy word (0 while free)
    LumoResult pending_error;
    // Calls into the host about this player now running (reports among them): it may not be destroyed.
    uint32_t host_calls;
    // A fatal error that unwound a value export inside a host callback: raised again, to end the whole
    // run, when the callback returns (0: none).
    LumoResult run_abort;
    uint8_t script_running;  // depth of the script runs made for the host: the outermost brackets them
    uint8_t frame_depth;
    LumoErrorFrame frames[LUMO_ERROR_FRAME_SLOTS];
};

// The process-wide table of library slots (a record pointer per slot and the mask of claimed slots).
extern Lumo *lumo_library_table[LUMO_LIBRARY_SLOTS];
extern volatile uint32_t lumo_library_mask;
Lumo *lumo_library_from_slot(int32_t slot);  // null for an empty or out-of-range slot
int32_t lumo_library_claim_slot(void);       // -1 when all 32 are taken
void lumo_library_release_slot(int32_t slot);   // frees the slot and forgets its record
void lumo_library_register(int32_t slot, Lumo *record);

// Makes a player or library record with its own heap, arena and scratch area (null on failure, after
// reporting 1001); frees it and everything it owns.
Lumo *lumo_create_record(const LumoAllocator *allocator, int32_t with_lock);
void lumo_destroy_record(Lumo *player);

#endif
