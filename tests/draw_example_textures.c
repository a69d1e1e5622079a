/*
 * The example host's largest texture: its MakeTexture_Begin, through its own rendering table, makes a
 * texture of EXAMPLE_MAX_TEXTURE_SIDE texels on a side and refuses one a texel longer on either side, as
 * well as the 65535 x 65535 a movie may declare. Its main is left out; exits 0 when all holds.
 */
#define main lumo_example_main
#include "../examples/embed.c"
#undef main

static int attempt(int32_t width, int32_t height) {
    PixaTextureBuild build;
    PixaStats stats;
    PixaTextureHandle slot = NULL, made;
    memset(&build, 0, sizeof build);
    memset(&stats, 0, sizeof stats);
    if (!backend_table.MakeTexture_Begin(&slot, width, height, 0, 0, &build, &stats)) return 0;
    made = backend_table.MakeTexture_End(&build, &stats);
    backend_table.FreeTexture(made, &made, &stats);
    return 1;
}

int main(void) {
    static const struct {
        int32_t width, height;
        int made;
    } cases[] = {{EXAMPLE_MAX_TEXTURE_SIDE, 1, 1},     {1, EXAMPLE_MAX_TEXTURE_SIDE, 1},
                 {EXAMPLE_MAX_TEXTURE_SIDE + 1, 1, 0}, {1, EXAMPLE_MAX_TEXTURE_SIDE + 1, 0},
                 {65535, 65535, 0},                    {64, 64, 1}};
    size_t i;
    int failed = 0;
    for (i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        int made = attempt(cases[i].width, cases[i].height);
        if (made != cases[i].made) {
            fprintf(stderr, "a texture of %d x %d was %s\n", (int)cases[i].width, (int)cases[i].height,
                    made ? "made" : "refused");
            failed = 1;
        }
    }
    if (backend.textures != 0) {
        fprintf(stderr, "%ld textures left\n", backend.textures);
        failed = 1;
    }
    return failed;
}
