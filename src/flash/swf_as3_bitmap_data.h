// BitmapData as the renderer, hit testing and the Graphics natives see it: its payload and the bitmap
// behind a Bitmap node.
#ifndef SWF_AS3_BITMAP_DATA_H
#define SWF_AS3_BITMAP_DATA_H

#include "as3vm_native.h"

struct BitmapDef;
struct DisplayNode;

// The payload after the object head. The width is the third 32-bit word of the payload on every pointer
// size, where the shared int getter reads it.
typedef struct As3BitmapData {
    struct BitmapDef *definition;  // the movie's bitmap, or null
    int32_t width;
    int32_t height;
    uint32_t *pixels;  // width x height ARGB words of a script bitmap, or null; kept, never drawn
    uint8_t opaque;
} As3BitmapData;
static_assert(offsetof(As3BitmapData, width) == 8 && offsetof(As3BitmapData, pixels) == 16,
              "BitmapData payload layout");

// The payload of a BitmapData object (or of a subclass), null for any other value.
As3BitmapData *lumo_as3_bitmap_data(As3Vm *vm, As3Value object);
// The BitmapData a Bitmap node shows (its handle's value), or null.
As3BitmapData *lumo_node_bitmap_data(As3Vm *vm, const struct DisplayNode *node);

#endif
