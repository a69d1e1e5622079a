// Display objects: creating nodes for definitions (by the timeline or by scripts), placing them at depths,
// replacing, adding, removing and destroying them, the detached list and the reclaiming of unreachable
// nodes, the script side of a node (handle, object, constructor, added and removed events), the state
// objects of buttons, the run-time state of text fields, the readable dump of a display tree, and the
// collector's visits into the display trees.
//
// Every node is on exactly one list: its parent's child list or the player's detached list. A button's
// four state objects are the exception: they have the button as parent but sit in its state slots.
//
// Reclaiming looks only at the detached nodes that may have become unreachable since it last looked: the
// ones detached since (pushed at the head of the list) and the ones the collector's finalization found
// unreachable (moved to the head). Both carry flags A bit 1 (due), so the due nodes always form a prefix of
// the detached list, and the reclaim walks that prefix alone: its work follows what changed, not how many
// nodes wait detached while their script objects live.
#ifndef SWF_DISPLAY_H
#define SWF_DISPLAY_H

#include "as3vm_gc.h"
#include "lumo_player.h"
#include "swf_display_node.h"

struct BitmapDef;
struct PlaceCommand;
struct ButtonRecord;
struct SimpleButtonDef;
struct ShapeDef;
struct EditTextDef;

// Event type indexes of the added and removed events.
enum {
    LUMO_EVENT_ADDED = 7,
    LUMO_EVENT_ADDED_TO_STAGE = 8,
    LUMO_EVENT_REMOVED = 20,
    LUMO_EVENT_REMOVED_FROM_STAGE = 21
};

// ---- text fields ----

// A character format: the default of a field, and one per text run of the text engine.
typedef struct TextFormatRecord {
    struct FontRecord *font;   // the resolved font, or null
    As3Value font_name;        // the face name (lumo_text_face_name), or 0
    float size;                // pixels
    float block_indent;
    float indent;
    float leading;
    float left_margin;
    float right_margin;
    float letter_spacing;
    uint32_t color;            // 0xRRGGBB
    uint16_t tab_stop_count;
    uint16_t tab_stops[16];
    uint8_t align;             // 0 left, 1 right, 2 centre, 3 justify, 4 unset
    uint8_t bold;
    uint8_t bullet;
    uint8_t italic;
    uint8_t kerning;
    uint8_t underline;
} TextFormatRecord;

// The editing core's state (caret, selection, undo), cleared when the field is made.
typedef struct TextEditState {
    int32_t cursor;
    int32_t select_start;
    int32_t select_end;
    uint8_t insert_mode;
    uint8_t single_line;
    uint8_t reserved[2];
    uint8_t undo[1024];        // owned by the text engine
} TextEditState;

enum { LUMO_AUTOSIZE_NONE = 0, LUMO_AUTOSIZE_LEFT = 1, LUMO_AUTOSIZE_RIGHT = 2, LUMO_AUTOSIZE_CENTER = 3 };

// The run-time state of a text field ("lumo/dispobj/textfield"); the runs, line table, restrict pattern
// and edit buffers belong to the text engine.
typedef struct TextFieldState {
    DisplayNode *node;
    TextFormatRecord format;   // the default character format
    struct TextRun *runs;
    struct TextLine *lines;
    int32_t line_table_count;
    uint32_t background_color; // 0xRRGGBB
    uint32_t border_color;
    float layout_width;        // the creation width
    float anchor_x;            // the autoSize anchor
    float text_offset_x;       // used when not auto-sized
    float bounds[6];           // x, y, two cleared words, width, height
    float text_x, text_y;      // text offsets within the field
    float text_width, text_height;
    int32_t scroll_h;
    int32_t scroll_v;
    int32_t max_scroll_v;
    int32_t line_count;
    float sharpness;
    int32_t max_chars;         // 0 unlimited
    uint16_t *restrict_pattern;
    int32_t caret;
    int32_t selection_begin;
    int32_t selection_end;
    // The eleven flag bytes, addressed by position by the text-field class.
    uint8_t always_show_selection;
    uint8_t background;
    uint8_t border;
    uint8_t condense_white;
    uint8_t display_as_password;
    uint8_t embed_fonts;
    uint8_t mouse_wheel_enabled;
    uint8_t multiline;
    uint8_t selectable;
    uint8_t use_rich_text_clipboard;
    uint8_t word_wrap;
    uint8_t auto_size;         // LUMO_AUTOSIZE_*
    uint8_t editable;          // type input
    uint8_t from_definition;   // built from a real definition
    uint8_t single_line;       // not multiline
    uint8_t anti_alias_type;
    uint8_t grid_fit_type;
    uint8_t selection_shown;
    uint8_t vertical_offset_on;
    float vertical_offset;
    TextEditState edit;
} TextFieldState;
static_assert(offsetof(TextFieldState, word_wrap) - offsetof(TextFieldState, always_show_selection) == 10,
              "the eleven flag bytes are consecutive");

// ---- node life ----

// Clears a record and sets the common defaults (the embedded root and stage nodes).
void lumo_dispobj_init_record(DisplayNode *node);
// Per-kind defaults: current frame 1, first frame script due, mouse and tab flags by kind.
void lumo_dispobj_set_defaults(DisplayNode *node);
// Makes the root node (the main timeline, with its depth table) the stage's only child, the stage node
// with the stage scale as its matrix. Run by player creation after the movie is decoded; once only.
void lumo_init_display_nodes(Lumo *player);

// A new node for a definition (null allowed) at the head of the detached list, counted as live.
DisplayNode *lumo_alloc_dispobj(Lumo *player, CharacterDef *definition);
// Detached nodes for the flash classes; sprites and shapes start at current frame 0.
DisplayNode *lumo_create_dynamic_sprite(Lumo *player);
DisplayNode *lumo_create_dynamic_shape(Lumo *player);
DisplayNode *lumo_create_dynamic_bitmap(Lumo *player, struct BitmapDef *bitmap);
DisplayNode *lumo_create_dynamic_textfield(Lumo *player);
DisplayNode *lumo_create_dynamic_button(Lumo *player);
// A new detached node with its depth table, text field state or button states and its script handle.
DisplayNode *lumo_create_dispobj_record(Lumo *player, CharacterDef *definition, const lumo_char16 *name);
// Creates the node for a definition (or, without one, for a linked class name) and places it at a depth
// of the parent (when given), applying the place command. Returns the node, or null (unknown class:
// warning 106; data definitions).
DisplayNode *lumo_create_and_place_dispobj(Lumo *player, DisplayNode *parent, int32_t depth,
                                           CharacterDef *definition, const lumo_char16 *class_name,
                                           const lumo_char16 *name, const struct PlaceCommand *place,
                                           int32_t send_removed_events, uint32_t frame, int32_t first_frame_mode,
                                           int32_t added_pending);
// Script construction of a linked class (the virtual machine's construction path).
DisplayNode *lumo_create_dispobj_for_character(Lumo *player, CharacterDef *definition, const As3Value *arguments,
                                               int32_t argument_count);

// Puts a node at a depth of a parent; an object already there is replaced (the new node inherits its
// matrix, colour transform, blend mode, ratio and filters) and removed. The node must be detached.
void lumo_place_at_depth(Lumo *player, DisplayNode *node, DisplayNode *parent, int32_t depth,
                         int32_t send_removed_events);
// Records the node at the depth and links it before the child at the next higher occupied depth.
void lumo_insert_child_at_depth(Lumo *player, DisplayNode *parent, int32_t depth, DisplayNode *node);
// Script's addChildAt (index -1 appends): 1, or 0 when refused (the node is the parent or one of its
// ancestors, was removed by the timeline, or the index lies past the end).
int32_t lumo_add_child_at(Lumo *player, DisplayNode *parent, int32_t index, DisplayNode *node);
// Unlinks a node from its parent onto the detached list; destroys it when asked. Script removal passes
// (1, 0, 0).
void lumo_remove_dispobj(Lumo *player, DisplayNode *node, int32_t send_removed_events, int32_t destroy_now,
                         int32_t by_timeline);
// Frees a node, its data and its subtree; clears the player's references to it.
void lumo_destroy_dispobj(Lumo *player, DisplayNode *node);
// Once per tick (and after the host's collection requests): pays the collector for the native memory
// noted since it last paid, which may finish a marking, then destroys the due detached nodes that nothing
// reaches (no live script object, not held strongly, not pinned, and the same for every descendant).
void lumo_destroy_unreachable_dispobj(Lumo *player);
// Puts a detached top at the head of the detached list, due for the next reclaim (finalization's verdict).
void lumo_dispobj_make_due(Lumo *player, DisplayNode *node);

void lumo_dispobj_free_data(Lumo *player, DisplayNode *node, int32_t keep_textures);
void lumo_dispobj_free_filters(Lumo *player, DisplayNode *node);
// The node shows no definition any more; one the node owns (a placeholder made for script) is freed.
void lumo_dispobj_drop_definition(Lumo *player, DisplayNode *node);
// Player destruction: every tree (stage, root, detached list) and the root node's own data.
void lumo_dispobj_free_tree(Lumo *player);
void lumo_free_dynamic_shape_definition(Lumo *player, struct ShapeDef *shape);
void lumo_flush_shape_draw_cache(Lumo *player, struct ShapeDef *shape);

void lumo_dispobj_unlink_detached(Lumo *player, DisplayNode *node);
// Takes a dragged node out of its drop target's chain (the drop target becomes none).
void lumo_drop_target_unlink(DisplayNode *node);
void lumo_dispobj_set_parent(Lumo *player, DisplayNode *node, DisplayNode *parent);
// The collector list: the nodes whose references changed (head insertion, once). Every store of a heap
// value into a node (its script handle's value, a handle of its own, its 3D transform) and every listener
// added to its script object lists the node before anything can collect: a minor collection visits the
// listed nodes alone, so a young value held by a node off the list would be lost (the heap check reports
// one).
void lumo_display_root_link(Lumo *player, DisplayNode *node);
void lumo_display_root_unlink(Lumo *player, DisplayNode *node);

// ---- queries ----

// The child at a depth of a clip, or null (also for depths outside its table).
DisplayNode *lumo_dispobj_at_depth(const DisplayNode *parent, int32_t depth);
// The topmost ancestor (the node itself without a parent).
DisplayNode *lumo_dispobj_top(DisplayNode *node);

// Display trees are at most this many levels deep, the stage counting as one. Every walk of a tree
// (construction, first frames, the update walk, frame advance, reachability, destruction, drawing)
// recurses once per level; the bound keeps the deepest of them far inside a 1 MB thread stack, where
// real movies nest a few dozen levels. Creation and adding refuse what would go deeper.
enum { LUMO_MAX_TREE_DEPTH = 250 };
// The node's level: 1 for a node without a parent, its parent's level + 1 otherwise.
uint32_t lumo_dispobj_level(const DisplayNode *node);
// The levels of the node's subtree, the node counting as one (button state objects included).
uint32_t lumo_dispobj_height(const DisplayNode *node);
// The same height, or more than LUMO_MAX_TREE_DEPTH when the subtree holds `avoid` (a loop in the
// making), nests deeper than the limit, or is too large to walk.
uint32_t lumo_dispobj_reach(const DisplayNode *node, const DisplayNode *avoid);
// 1 when the node's top ancestor is the stage.
int32_t lumo_dispobj_on_stage(Lumo *player, DisplayNode *node);

// The child list: a doubly linked list in drawing order, with the count of its children and a cursor (the
// child last reached by position, and that position) kept in the parent. Every change of a child list goes
// through the two functions below, which keep both exact: the cursor follows a change beside it or at
// either end of the list and is dropped after any other. A read by position walks from the nearest of the
// first child, the last child and the cursor, so that reading the children in order, or from either end,
// costs a step each.
// Links the node into the parent's list after `after` (null: at the head).
void lumo_dispobj_link_child(DisplayNode *parent, DisplayNode *after, DisplayNode *node);
// Unlinks the node from the parent's list (the node's parent link stays as it is).
void lumo_dispobj_unlink_child(DisplayNode *parent, DisplayNode *node);
// The child at the position (from 0), or null when the position is outside the list.
DisplayNode *lumo_dispobj_child_at(DisplayNode *parent, int32_t index);
// The position of the child in the parent's list, or -1 when it is not on that list.
int32_t lumo_dispobj_child_index(DisplayNode *parent, DisplayNode *child);
// The depth tables of a player's nodes hold at most this many entries together (64 MB of pointers): real
// movies stay far below it, while a few hundred clips that each place at depth 65535 would pass it.
enum { LUMO_MAX_DEPTH_TABLE_ENTRIES = 8 << 20 };
// A clip's table is made with its definition's depth count up to this size; beyond it, it starts empty
// and grows with the depths that are used.
enum { LUMO_EAGER_DEPTH_TABLE = 256 };
// Grows a clip's depth table to hold the depth; 0 for a depth that no table may hold (negative), or when
// the player's depth tables would pass their bound (reported once per player as warning 106).
int32_t lumo_dispobj_reserve_depth(Lumo *player, DisplayNode *node, int32_t depth);

// ---- script side (each does nothing without a virtual machine) ----

As3Value lumo_dispobj_get_as3_object(Lumo *player, DisplayNode *node);
void lumo_reserve_script_handle(Lumo *player, DisplayNode *node);
void lumo_alloc_script_object(Lumo *player, DisplayNode *node);
void lumo_run_script_constructor(Lumo *player, DisplayNode *node, const As3Value *arguments, int32_t count);
void lumo_dispobj_release_strong_hold(Lumo *player, DisplayNode *node);
void lumo_bind_instance_name(Lumo *player, DisplayNode *node);
// Runs a new node's first frame (first-frame mode) and allocates the script objects of its subtree.
void lumo_first_frame_pass(Lumo *player, DisplayNode *node, int32_t added_pending);
void lumo_construct_children(Lumo *player, DisplayNode *node, int32_t top_is_stage);
void lumo_construct_dispobj(Lumo *player, DisplayNode *node, int32_t top_is_stage);
void lumo_send_added_events(Lumo *player, DisplayNode *node, int32_t also_added_to_stage);
void lumo_send_removed_events(Lumo *player, DisplayNode *node);
void lumo_dispatch_event_to_subtree(Lumo *player, DisplayNode *node, int32_t event_type, int32_t bubbles);

// ---- place commands, classes, buttons, text fields ----

void lumo_apply_place_command(Lumo *player, DisplayNode *node, const struct PlaceCommand *place);
// The export of an equal name in the libraries the player needs (slots 0 to 31), or null.
CharacterDef *lumo_find_definition_by_class_name(Lumo *player, const lumo_char16 *name);

// The displayed state (1 up, 2 over, 3 down) of an enabled button; 1 otherwise.
int32_t lumo_button_current_state(const DisplayNode *node);
void lumo_button_set_state(Lumo *player, DisplayNode *node, int32_t tracking_state, int32_t displayed_state);
void lumo_build_button_states(Lumo *player, DisplayNode *node, const struct SimpleButtonDef *button);
// A script's state object for a button slot (null empties it). The object stays where it is (several
// buttons may show it); a state the button made and no other slot shows goes to the detached list.
void lumo_button_put_state_object(Lumo *player, DisplayNode *button, int32_t slot, DisplayNode *state);
DisplayNode *lumo_create_button_record_object(Lumo *player, const struct ButtonRecord *record, CharacterDef *owner);

TextFieldState *lumo_create_textfield_state(Lumo *player, DisplayNode *node, const lumo_char16 *text,
                                            int32_t length);

// ---- the readable dump of a display tree ----

// Writes a readable tree of the node and its descendants (the stage when node is null), one line per
// node, into buffer (capacity bytes, always terminated when capacity > 0). Returns the length of the whole
// text, so that a call with a small or null buffer tells the size needed. Detached nodes follow when
// with_detached is set.
int32_t lumo_debug_dump_display_tree(Lumo *player, const DisplayNode *node, int32_t with_detached, char *buffer,
                                     int32_t capacity);

// ---- the collector's visits (swf_display_gc.cpp) ----

// Applies a visitor to a node: marking's (lumo_gc_mark_slot) visits the node's tree and the nodes it links
// to; the minor collection's visits the node alone, and the removed tops it reaches (swf_display_gc.cpp).
void lumo_gc_visit_display_node(As3Vm *vm, As3SlotVisitor visitor, DisplayNode *node);
// The player's display references (object under the mouse, previous one, press target, focus, dragged
// object), each visited as above: roots of every collection.
void lumo_display_gc_visit_references(As3Vm *vm, As3SlotVisitor visitor);
// Minor collection: the nodes on the player's collector list, one at a time (none is a tree walk).
void lumo_display_gc_tenure_trees(As3Vm *vm, As3SlotVisitor visitor);
// The display node of an EventDispatcher-derived object, visited as above unless already visited.
void lumo_display_gc_visit_dispatcher(As3Vm *vm, As3SlotVisitor visitor, As3ObjectHeader *object);
// Minor collection: empties the collector list, ends the visits, and counts the stage tree's nodes and the
// detached ones (from the nodes' counts, without a walk).
void lumo_display_gc_end_tenure(As3Vm *vm, uint32_t *stage_nodes, uint32_t *detached_nodes);
// Root marking: the stage and root trees, and every node remarked since it was last marked.
void lumo_display_gc_mark_trees(As3Vm *vm);
// 1 when a detached node is kept: held strongly, pinned, marked, its script object marked, or a kept
// descendant.
int32_t lumo_gc_node_is_reachable(As3Vm *vm, DisplayNode *node);
// End of marking: counts the detached nodes and the kept ones, clears the marking bits.
void lumo_display_gc_finalize(As3Vm *vm);

#endif
