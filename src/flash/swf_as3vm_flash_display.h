// flash.display natives: what the display classes share (the node of a receiver, the script object of a
// node, Points and Rectangles made natively, the Transform of a display object) and the 3D matrix of a
// display node with the routines that rotate and scale it.
#ifndef SWF_AS3VM_FLASH_DISPLAY_H
#define SWF_AS3VM_FLASH_DISPLAY_H

#include "as3vm_native.h"
#include "swf_as3vm_geom.h"
#include "swf_display_node.h"

// Point (x, y) and Rectangle (x, y, width, height): floats in the payload.
typedef struct As3PointObject {
    As3TraitObject head;
    float x, y;
} As3PointObject;
typedef struct As3RectangleObject {
    As3TraitObject head;
    float x, y, width, height;
} As3RectangleObject;

// Mirror state of a node: the flags are worked out, the x axis mirrored, the y axis mirrored.
enum { LUMO_MIRROR_KNOWN = 1, LUMO_MIRROR_X = 2, LUMO_MIRROR_Y = 4 };

// The node of a receiver (null when the object has none or was finalised).
DisplayNode *lumo_as3_node_of(As3Value object);
// The script object of a node, made when missing; null for no node or when none could be made.
As3Value lumo_as3_object_of_node(As3Vm *vm, DisplayNode *node);
// A node removed by the timeline ignores most setters.
static inline int32_t lumo_node_removed(const DisplayNode *node) {
    return (node->flags_b & LUMO_NODE_B_TIMELINE_REMOVED) != 0;
}
// A script setter changed the node: place commands leave its geometry and look alone from now on.
static inline void lumo_node_mark_changed(DisplayNode *node) { node->flags_b |= LUMO_NODE_B_SCRIPT_CHANGED; }

As3Value lumo_as3_new_point(As3Vm *vm, float x, float y);
As3Value lumo_as3_new_rectangle(As3Vm *vm, float x, float y, float width, float height);
// The Transform of a display object, made and cached on first use.
As3Value lumo_as3_get_transform_object(As3Vm *vm, As3Value display_object);

// ---- 2D and 3D matrix of a node ----
void lumo_matrix_set_scale_x(DisplayNode *node, float scale);
void lumo_matrix_set_scale_y(DisplayNode *node, float scale);
void lumo_matrix3d_set_axis_scale(DisplayNode *node, int32_t axis, float scale);
// Rotation in radians: of the 2D matrix, or the Matrix3D's z angle.
float lumo_display_get_rotation(DisplayNode *node);
// The node's Matrix3D, made from its 2D matrix when missing (the node's script object made too).
As3Matrix3DObject *lumo_display_ensure_matrix3d(As3Vm *vm, DisplayNode *node);
// rotationX (0), rotationY (1) or rotationZ (2) from one "F" argument in degrees.
As3Value lumo_display_set_rotation_axis(As3NativeCall *call, int32_t axis);

#endif
