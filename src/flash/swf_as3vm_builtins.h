// What the core built-in classes offer other areas: trace output, class names as scripts see them, the
// Stage object, frame-script lists, the Scene and FrameLabel objects of a movie, substrings, joining values
// into one String, and case-insensitive String comparison.
#ifndef SWF_AS3VM_BUILTINS_H
#define SWF_AS3VM_BUILTINS_H

#include "as3vm_class.h"

struct DisplayNode;
struct MovieClipDef;

enum {
    AS3_TRACE_LIMIT = 16384               // bytes (UTF-8) or units (UTF-16) handed to the host per piece
};

// ---- global functions and movie-facing objects ----

// UTF-8 of a UTF-16 text, at most capacity bytes, cut before the first character that does not fit; an
// unpaired surrogate becomes U+FFFD. The bytes written (no terminator).
int32_t as3vm_utf8_capped(const lumo_char16 *text, int32_t length, char *out, int32_t capacity);

// Hands one piece of trace text to the host's trace callback (UTF-8 when one is installed, else UTF-16),
// cut at AS3_TRACE_LIMIT; nothing without a callback.
void as3vm_trace_output(As3Vm *vm, const lumo_char16 *text, int32_t length);
// The class's name as scripts see it: null for no class, the local name in the public namespace, else
// "uri::name".
As3Value as3_qualified_class_name(As3NativeCall *call, As3Class *cls);
// The Stage object, constructed on first use over the player's stage node; none while it cannot be made.
As3Value as3vm_get_stage_object(As3Vm *vm);
// Pushes a frame script (frame index from 0, held by a strong handle) on the front of the node's list.
void as3vm_add_frame_script(As3Vm *vm, struct DisplayNode *node, int32_t frame, As3Value function);
// A permanent Scene describing a sprite definition's own timeline, made in the owner's arena.
As3Value as3vm_make_scene_object(As3Vm *vm, const struct MovieClipDef *definition, Lumo *owner);
// Builds the permanent Scene and FrameLabel objects of a movie: the root's Scene Array (or, without a
// scene table, an empty one and the Array of all labels), a one-element Scene Array per sprite definition
// in the VM's definition map, and the VM's default Scene Array.
void as3vm_make_scene_list(Lumo *player, As3Vm *vm);

// ---- Numbers ----

// Math.random's Number of a word of the library's generator: the word as a float times 2^-32, in single
// precision, so 24 significant bits and exactly 1.0 for the largest words.
double as3_math_random_from_word(uint32_t word);

// ---- Strings ----

// A new String of units [start, end) of a String (0 <= start <= end <= its length).
As3Value as3_string_substring_range(As3Vm *vm, As3Value string, int32_t start, int32_t end);
// lumo_utf16_compare_nocase over two Strings' units.
int32_t as3_string_compare_nocase(As3Value a, As3Value b);
// The String of pieces joined with a separator: the leading String (0 for none) first, then the Array's
// elements when an Array is given, else the count values. Holes give the empty String; null and undefined
// too unless named is set ("null", "undefined"); everything else its ToString. The separator's units are
// read from separator_string when one is given (a heap String that may move), else from separator. None
// with TypeError when a conversion fails or the text would reach AS3_STRING_LIMIT units.
As3Value as3_join_values(As3Vm *vm, As3Value leading, const As3Value *values, uint32_t count, As3Value array,
                         const lumo_char16 *separator, int32_t separator_length, As3Value separator_string,
                         int32_t named);

#endif
