// Bitmap definitions: what other areas do to a bitmap's texture.
#ifndef SWF_BITMAP_H
#define SWF_BITMAP_H

#include "lumo_base.h"

// Replaces the texture of the bitmap definition with that character id (nothing for any other id): the
// old texture is released the way it was made, the new handle is marked host-owned or as coming from a
// resource file; a null handle clears both marks.
void lumo_set_bitmap_texture(Lumo *player, int32_t character_id, PixaTextureHandle handle, int32_t host_owned);

#endif
