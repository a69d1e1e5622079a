// Texture substitution: textures the host provides by name for Bitmaps, shared by name across players in
// one process-wide table guarded by the texture-substitution lock.
#include "swf_draw.h"

LumoMutexBlock lumo_texsub_lock;

void lumo_texsub_release(Lumo *player, struct TextureSubstitutionRecord *record) {
    (void)player;
    (void)record;
}

void lumo_texsub_flush_player(Lumo *player, int32_t release) {
    (void)player;
    (void)release;
}

// LumoFunctions.setTextureForBitmap: answers the none value until substitution lands.
uint64_t as3_LumoFunctions_setTextureForBitmap(struct As3NativeCall *call) {
    (void)call;
    return 7;
}
