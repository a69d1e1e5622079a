// Filter drawing: blur, drop shadow, glow and bevel filters applied to an object's off-screen target.
// Until it lands a filter leaves the target's texture and rectangle as they are.
#include "lumo_player.h"
#include "swf_draw.h"

PixaTextureHandle lumo_apply_filter(Lumo *player, const FilterRecord *filter, float *rect, PixaTextureHandle texture) {
    (void)player;
    (void)filter;
    (void)rect;
    return texture;
}
