// The geometry value classes as other natives see them: the payload layouts of Point, Rectangle, Matrix,
// ColorTransform, Vector3D, Matrix3D and PerspectiveProjection, the makers of new instances, the 3D matrix
// routines, and the display node behind a display object.
//
// Every payload starts at byte 40 of its object, right after the trait-object head. The makers read
// nothing from the heap after they allocate: callers pass values, never pointers into other objects.
#ifndef SWF_AS3VM_GEOM_H
#define SWF_AS3VM_GEOM_H

#include "as3vm_native.h"
#include "as3vm_props.h"
#include "swf_stream.h"

struct DisplayNode;

enum { AS3_PAYLOAD_OFFSET = 40 };

// The receiver's native payload when it is a trait object whose class holds at least bytes of native data
// after the head; null otherwise (a prototype, a plain object, another class).
uint8_t *lumo_as3_payload(As3Value object, uint32_t bytes);
static inline float *lumo_as3_floats(As3Value object) {
    return (float *)((uint8_t *)as3_to_object(object) + AS3_PAYLOAD_OFFSET);
}

// The display node of a display object (the dispatcher's first payload word), or null for an object
// without a node or a value that is no display object.
struct DisplayNode *lumo_as3_display_node(As3Vm *vm, As3Value object);

// ---- 2D (the Point and Rectangle makers are the display classes', swf_as3vm_flash_display.h) ----
// A Matrix of six floats a, c, b, d, tx, ty (copied before allocating).
As3Value lumo_as3_new_matrix(As3Vm *vm, const float *m);
As3Value lumo_as3_new_color_transform(As3Vm *vm, const Cxform *cxform);
// The Cxform inside a ColorTransform object.
static inline Cxform *lumo_as3_cxform(As3Value object) {
    return (Cxform *)((uint8_t *)as3_to_object(object) + AS3_PAYLOAD_OFFSET);
}

// ---- 3D ----
// Matrix3D: sixteen floats by rows (m[4r + c]; the translation at 3, 7, 11), the cached Euler angles in
// degrees about x, y, z and whether they match m; hidden slot 0 holds the display object it belongs to.
typedef struct As3Matrix3DObject {
    As3TraitObject head;
    float m[16];
    float angles[3];
    uint32_t angles_valid;
} As3Matrix3DObject;
static_assert(sizeof(As3Matrix3DObject) == 120, "Matrix3D payload");

static inline As3Matrix3DObject *lumo_as3_matrix3d(As3Value object) {
    return (As3Matrix3DObject *)as3_to_object(object);
}

// A new identity Matrix3D owned by nobody, its cached angles stale.
As3Value lumo_as3_new_matrix3d(As3Vm *vm);
As3Value lumo_as3_new_vector3d(As3Vm *vm, float x, float y, float z, float w);

// Rotation part (m[0..2], m[4..6], m[8..10]) of R = Rz Ry Rx for angles in radians.
void lumo_matrix3d_from_euler(float *m, const float *angles);
// Translation, Euler angles in radians and column lengths; a degenerate column gives angles 0, never NaN.
void lumo_matrix3d_decompose(const float *m, float *translation, float *rotation, float *scale);
void lumo_matrix3d_recompose(float *m, const float *translation, const float *rotation, const float *scale);
// The cached angles in degrees from m, marked valid.
void lumo_matrix3d_update_angles(As3Matrix3DObject *matrix);
// Sixteen elements of a Vector.<Number> by columns; fewer than sixteen give the identity.
void lumo_matrix3d_set_raw(As3Vm *vm, As3Matrix3DObject *matrix, As3Value vector);
void lumo_matrix3d_append(As3Matrix3DObject *matrix, const float *lhs);
void lumo_matrix3d_prepend(As3Matrix3DObject *matrix, const float *rhs);

// Attaches a Matrix3D to a display object's node in place of its previous one (whose owner becomes
// undefined): the node's tx and ty take its translation, its owner becomes the display object, and the node
// is linked for the collector.
void lumo_display_attach_matrix3d(As3Vm *vm, struct DisplayNode *node, As3Value display_object, As3Value matrix);
// The three projection values (field of view in degrees, centre x, centre y) that a display object's
// PerspectiveProjection works on: the player's, which drawing uses, for the stage and the root; the node's
// own, kept but not drawn, for any other.
float *lumo_node_projection(Lumo *player, struct DisplayNode *node);
// The node's Matrix3D object, or null.
As3Value lumo_display_matrix3d(const struct DisplayNode *node);

#endif
