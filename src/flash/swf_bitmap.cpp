// Bitmap definitions. Until the dictionary holds bitmaps there is no texture to replace.
#include "swf_bitmap.h"

void lumo_set_bitmap_texture(Lumo *player, int32_t character_id, PixaTextureHandle handle, int32_t host_owned) {
    (void)player, (void)character_id, (void)handle, (void)host_owned;
}
