// Textures made through the host's texture-building slots: the anti-alias ramp, the gamma tables used by
// gradients in linear light, and the row-block access through which the image decoders write straight
// into a texture under construction.
#include <math.h>

#include "lumo_host.h"
#include "swf_draw.h"

int16_t lumo_gamma_to_linear[256];
int16_t lumo_gamma_threshold[256];
int16_t lumo_sqrt_table[256];

void lumo_init_gamma_tables(void) {
    const double gamma = (double)2.2f;
    lumo_gamma_to_linear[0] = 0;
    lumo_gamma_threshold[0] = 0;
    lumo_sqrt_table[0] = 0;
    for (int i = 1; i < 256; i++) {
        lumo_gamma_to_linear[i] = (int16_t)(pow(i / 255.0, gamma) * LUMO_GAMMA_SCALE);
        lumo_gamma_threshold[i] = (int16_t)(pow((i - 0.5) / 255.0, gamma) * LUMO_GAMMA_SCALE);
        lumo_sqrt_table[i] = (int16_t)(sqrt(i / 255.0) * LUMO_GAMMA_SCALE);
    }
}

void lumo_set_antialias_texture(void) {
    if (lumo_pixa == nullptr) return;
    // Premultiplied RGBA: transparent black, then opaque white.
    static const uint8_t ramp[8] = {0, 0, 0, 0, 255, 255, 255, 255};
    LUMO_ZONE_BEGIN("(lumo/pixa)pixa::SetAntialiasTexture");
    lumo_pixa->SetAntialiasTexture(2, ramp);
    LUMO_ZONE_END();
}

uint8_t *lumo_get_image_pixels(TextureWriter *writer, int32_t *out_rows, int32_t *out_stride) {
    PixaTextureBuild *build = writer->build;
    *out_rows = build->rows;
    *out_stride = build->stride;
    return build->destination;
}

void lumo_make_texture_more(TextureWriter *writer) {
    LUMO_ZONE_BEGIN("(lumo/pixa)pixa::MakeTexture_More");
    lumo_pixa->MakeTexture_More(writer->build);
    LUMO_ZONE_END();
}
