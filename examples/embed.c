/*
 * embed.c - a small game host of the Lumo library, written against include/lumo.h alone.
 *
 * It shows, in the order a game meets them:
 *   1. start-up with the host's own allocator (one that counts what the library holds);
 *   2. the host's side of the library: callbacks for warnings, script trace output and ExternalInterface
 *      calls, a rendering back end of its own (a tiny software rasteriser, below), a TrueType font for the
 *      movie's text, and sound through the platform's default driver;
 *   3. a player made from a movie file;
 *   4. a script variable read and written, and a call into the script;
 *   5. the frame loop: the display runs at 60 Hz, LumoPlayerReadyToTick says when the movie's own frame
 *      rate wants the next tick, input is forwarded on the way (one mouse click), and every display frame
 *      is drawn;
 *   6. the movie's call back into the host, through ExternalInterface;
 *   7. destruction, shutdown, and the check that every block came back.
 *
 * The movie is the demo movie the build makes (host/demo.swf of the build): its document class keeps a
 * public score, offers addScore(points) to the host, and on a click calls ExternalInterface.call("clicked",
 * score), showing the text the host answers in its title.
 *
 * Usage: lumo-example [--font FILE.ttf] [--frame OUT.ppm] MOVIE.swf
 *   --font   a TrueType font, installed as "Arial", the face that serves the "_sans" of the demo's title
 *            (without one the title is not drawn);
 *   --frame  where to write the last frame drawn, as a binary PPM picture.
 * Prints what happened on standard output and exits 0 when all went as expected.
 */
#if !defined(_WIN32)
#define _POSIX_C_SOURCE 200112L /* nanosleep */
#endif

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

#include "lumo.h"

static int failures = 0;

static void fail(const char *what) {
    fprintf(stderr, "lumo-example: %s\n", what);
    failures++;
}

static void sleep_ms(int ms) {
#if defined(_WIN32)
    Sleep((DWORD)ms);
#else
    struct timespec t;
    t.tv_sec = 0;
    t.tv_nsec = (long)ms * 1000000L;
    nanosleep(&t, NULL);
#endif
}

/* The whole of a file in memory (the host's own malloc); null when it cannot be read. */
static unsigned char *read_file(const char *path, size_t *size) {
    FILE *f = fopen(path, "rb");
    unsigned char *bytes = NULL;
    long length;
    if (f == NULL) return NULL;
    if (fseek(f, 0, SEEK_END) == 0 && (length = ftell(f)) > 0 && fseek(f, 0, SEEK_SET) == 0) {
        bytes = (unsigned char *)malloc((size_t)length);
        if (bytes != NULL && fread(bytes, 1, (size_t)length, f) != (size_t)length) {
            free(bytes);
            bytes = NULL;
        }
        *size = (size_t)length;
    }
    fclose(f);
    return bytes;
}

/* ---- 1. Memory ---- */

/* Every block the library takes comes from these two functions, so the host can count what the library
   holds (or serve it from a pool of its own). A header in front of each block keeps its size; 16 bytes
   keep the block's own alignment. */

typedef struct MemoryCount {
    long blocks;
    size_t bytes;
    size_t peak_bytes;
} MemoryCount;

static void *counting_alloc(void *user, size_t size, size_t *actual) {
    MemoryCount *count = (MemoryCount *)user;
    unsigned char *block = (unsigned char *)malloc(size + 16);
    if (block == NULL) return NULL; /* the library reports out of memory and fails the call */
    memcpy(block, &size, sizeof size);
    count->blocks++;
    count->bytes += size;
    if (count->bytes > count->peak_bytes) count->peak_bytes = count->bytes;
    (void)actual; /* we could hand out more than asked and say so here */
    return block + 16;
}

static void counting_free(void *user, void *memory) {
    MemoryCount *count = (MemoryCount *)user;
    unsigned char *block;
    size_t size;
    if (memory == NULL) return;
    block = (unsigned char *)memory - 16;
    memcpy(&size, block, sizeof size);
    count->blocks--;
    count->bytes -= size;
    free(block);
}

/* ---- 2a. Callbacks: reports, trace output and the movie's ExternalInterface calls ---- */

static int reports = 0;

/* Warnings (codes below 400) and errors, already formatted ("Lumo Warning: ..."). */
static void on_report(void *user, Lumo *player, LumoResult code, const char *text) {
    (void)user;
    (void)player;
    (void)code;
    reports++;
    fprintf(stderr, "%s\n", text);
}

/* The script's trace(): one call per trace, the text without a line end. */
static void on_trace(void *user, Lumo *player, const char *text, int32_t bytes) {
    (void)user;
    (void)player;
    fwrite(text, 1, (size_t)bytes, stdout);
    fputc('\n', stdout);
}

static int clicks_heard = 0;

/* ExternalInterface.call("clicked", score) from the movie. The host answers by storing a value through
   the player's callback-result path (the script's call returns it) and returning 1; returning 0 says the
   host does not know the call. The record lives only while this function runs. */
static int32_t on_external_call(void *user, Lumo *player, const LumoExternalCallUTF8 *call) {
    char answer[64];
    (void)user;
    if (strcmp(call->name.text, "clicked") != 0 || call->argument_count != 1 ||
        call->arguments[0].type != LUMO_TYPE_NUMBER)
        return 0;
    clicks_heard++;
    printf("the movie called clicked(%g)\n", call->arguments[0].payload.number);
    sprintf(answer, "Clicked! Score %d", (int)call->arguments[0].payload.number);
    return LumoValueSetStringUTF8RS(LumoPlayerCallbackResultPath(player), 0, NULL, answer, -1);
}

/* ---- 2b. A rendering back end ---- */

/* The library draws nothing itself: every texture, vertex buffer and triangle goes through the 35
   functions of a PixaFunctions table that the host fills. This one is a tiny software rasteriser into an
   RGB frame: triangles in a flat or sampled colour (nearest texel, gradients read from their ramps), text
   from the library's glyph texture, soft edges from the ramp the library puts in its vertices. It declines
   what a real back end would also do: off-screen targets (filters and blend modes are then left out),
   masks (no stencil bits), colour offsets and 3-D. It counts the triangles it is given. */

typedef struct Texture {
    int32_t width, height;
    int32_t bytes_per_texel; /* 4: premultiplied R, G, B, A (the layout we ask for); 1: coverage */
    unsigned char *texels;
} Texture;

typedef struct VertexBuffer {
    unsigned char *vertices;
    unsigned char *indices;
    int32_t size;
} VertexBuffer;

static struct {
    unsigned char *frame; /* RGB, width x height */
    int32_t width, height;
    int32_t tile[4];      /* the pixels the current tile may touch */
    float background[3];  /* the movie's background colour, 0..1 */
    Texture *building;    /* the texture between MakeTexture_Begin and _End */
    VertexBuffer *building_buffer; /* the buffer between MakeVertexBuffer_Begin and _End */
    long textures, buffers; /* alive, so that the end can check every one was freed */
    unsigned long triangles;
} backend;

/* One vertex on its way to the frame: display pixels, texture coordinates, edge coverage ramp. */
typedef struct Point {
    float x, y, s, t, ramp;
} Point;

static float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

static int32_t clampi(int32_t v, int32_t low, int32_t high) { return v < low ? low : (v > high ? high : v); }

/* The texel at (s, t) in 0..1 over the texture, premultiplied, as four floats. */
static void sample(const Texture *tex, float s, float t, float out[4]) {
    int32_t x = clampi((int32_t)floorf(s * (float)tex->width), 0, tex->width - 1);
    int32_t y = clampi((int32_t)floorf(t * (float)tex->height), 0, tex->height - 1);
    const unsigned char *p = tex->texels + ((size_t)y * (size_t)tex->width + (size_t)x) * (size_t)tex->bytes_per_texel;
    int i;
    if (tex->bytes_per_texel == 1) {
        for (i = 0; i < 4; i++) out[i] = p[0] / 255.0f;
    } else {
        for (i = 0; i < 4; i++) out[i] = p[i] / 255.0f;
    }
}

/* The premultiplied colour of one pixel: the state's colour (straight R, G, B, A multipliers), times the
   texture when the state has one. */
static void shade(const PixaRenderState *state, const Point *p, float out[4]) {
    float texel[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const Texture *tex = (const Texture *)state->texture;
    float a = state->color[3];
    if (state->texture_kind != PIXA_TEXTURE_NONE && tex != NULL) {
        if (state->texture_kind == PIXA_TEXTURE_RADIAL || state->texture_kind == PIXA_TEXTURE_FOCAL)
            sample(tex, sqrtf(p->s * p->s + p->t * p->t), 0.0f, texel); /* the ramp by the distance */
        else
            sample(tex, p->s, p->t, texel);
    }
    out[0] = texel[0] * state->color[0] * a;
    out[1] = texel[1] * state->color[1] * a;
    out[2] = texel[2] * state->color[2] * a;
    out[3] = texel[3] * a;
}

/* Fills one triangle: every pixel whose centre lies inside, blended over the frame. */
static void fill_triangle(const PixaRenderState *state, Point a, Point b, Point c) {
    float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    int32_t x0, y0, x1, y1, x, y;
    int32_t clip[4];
    memcpy(clip, backend.tile, sizeof clip);
    if (state->flags & PIXA_STATE_CLIP) {
        if (state->clip[0] > clip[0]) clip[0] = state->clip[0];
        if (state->clip[1] > clip[1]) clip[1] = state->clip[1];
        if (state->clip[2] < clip[2]) clip[2] = state->clip[2];
        if (state->clip[3] < clip[3]) clip[3] = state->clip[3];
    }
    if (!(fabsf(area) > 1e-6f)) return;
    backend.triangles++;
    x0 = clampi((int32_t)floorf(fminf(a.x, fminf(b.x, c.x))), clip[0], clip[2]);
    x1 = clampi((int32_t)ceilf(fmaxf(a.x, fmaxf(b.x, c.x))), clip[0], clip[2]);
    y0 = clampi((int32_t)floorf(fminf(a.y, fminf(b.y, c.y))), clip[1], clip[3]);
    y1 = clampi((int32_t)ceilf(fmaxf(a.y, fmaxf(b.y, c.y))), clip[1], clip[3]);
    for (y = y0; y < y1; y++) {
        for (x = x0; x < x1; x++) {
            float px = (float)x + 0.5f, py = (float)y + 0.5f;
            /* Barycentric weights of the pixel centre; all three of one sign inside. */
            float wa = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
            float wb = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
            float wc = 1.0f - wa - wb;
            Point here;
            float color[4], coverage;
            unsigned char *out;
            int i;
            if (wa < 0.0f || wb < 0.0f || wc < 0.0f) continue;
            here.s = wa * a.s + wb * b.s + wc * c.s;
            here.t = wa * a.t + wb * b.t + wc * c.t;
            here.ramp = wa * a.ramp + wb * b.ramp + wc * c.ramp;
            /* Edges fade over the anti-alias ramp: 8 and below is clear, 24 and above is solid. */
            coverage = clamp01((here.ramp - 8.0f) / 16.0f);
            shade(state, &here, color);
            out = backend.frame + ((size_t)y * (size_t)backend.width + (size_t)x) * 3;
            for (i = 0; i < 3; i++) {
                float dst = out[i] / 255.0f;
                float value = color[i] * coverage + dst * (1.0f - color[3] * coverage);
                out[i] = (unsigned char)(clamp01(value) * 255.0f + 0.5f);
            }
        }
    }
}

/* A vertex of a mesh in display pixels. Format 0 is x, y; format 2 is x, y, s, t; both are in the
   object's space and go through the state's world matrix (a, c, b, d, tx, ty). Format 1 is the 16-byte
   vertex of strokes and anti-aliased fills: x, y as floats, the edge ramp as a u16 (1/32 units: 8 and
   below clear, 24 and above solid), and an offset as two s16 that moves a fill's fringe vertex outwards,
   in 1/32 of 0.675 pixels through the state's mesh transform. A stroke's vertices are already in pixels.
   Texture coordinates come from the texture matrix over the object's x, y unless format 2 brings them. */
static Point mesh_point(const PixaRenderState *state, uint32_t format, const unsigned char *v) {
    static const float identity[6] = {1, 0, 0, 1, 0, 0};
    const float *m = state->world_matrix != NULL ? state->world_matrix : identity;
    float f[4] = {0, 0, 0, 0}, x, y;
    uint16_t ramp = 32;
    int16_t offset[2] = {0, 0};
    Point p;
    memcpy(f, v, format == 2 ? 16 : 8);
    x = f[0];
    y = f[1];
    if (format == 1) {
        memcpy(&ramp, v + 8, 2);
        memcpy(offset, v + 10, 4);
    }
    if (format == 1 && (state->flags & PIXA_STATE_STROKE)) {
        p.x = x;
        p.y = y;
    } else {
        if (format == 1 && state->mesh_transform != NULL) {
            const float *t = state->mesh_transform, k = 0.675f / 32.0f;
            x += (t[0] * offset[0] + t[1] * offset[1]) * k;
            y += (t[2] * offset[0] + t[3] * offset[1]) * k;
        }
        p.x = m[0] * x + m[1] * y + m[4];
        p.y = m[2] * x + m[3] * y + m[5];
    }
    p.ramp = (float)ramp;
    if (format != 2 || state->texgen) {
        const float *t = state->texture_matrix;
        p.s = t[0] * f[0] + t[1] * f[1] + t[3];
        p.t = t[4] * f[0] + t[5] * f[1] + t[7];
    } else {
        p.s = f[2];
        p.t = f[3];
    }
    return p;
}

static void GetRendererInfo(PixaInfo *info) {
    /* No stencil bits, no off-screen drawing; anti-alias ids (which keep overlapping edges from being
       blended twice) are ignored here, so any number will do. */
    info->mask_bits = 0;
    info->antialias_ids = 255;
    info->offscreen_allowed = 0;
}

static void SetViewSize(int32_t width, int32_t height, float inv_pixel_scale_x, float inv_pixel_scale_y) {
    (void)inv_pixel_scale_x;
    (void)inv_pixel_scale_y;
    if (width == backend.width && height == backend.height) return;
    free(backend.frame);
    backend.frame = (unsigned char *)calloc((size_t)width * (size_t)height, 3);
    backend.width = backend.frame != NULL ? width : 0;
    backend.height = backend.frame != NULL ? height : 0;
}

static void StartTile(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t padding, PixaStats *stats) {
    int32_t x, y, i;
    (void)padding;
    (void)stats;
    backend.tile[0] = clampi(x0, 0, backend.width);
    backend.tile[1] = clampi(y0, 0, backend.height);
    backend.tile[2] = clampi(x1, 0, backend.width);
    backend.tile[3] = clampi(y1, 0, backend.height);
    /* The host clears the frame: the library draws the movie's content, not its background. */
    for (y = backend.tile[1]; y < backend.tile[3]; y++)
        for (x = backend.tile[0]; x < backend.tile[2]; x++)
            for (i = 0; i < 3; i++)
                backend.frame[((size_t)y * (size_t)backend.width + (size_t)x) * 3 + (size_t)i] =
                    (unsigned char)(backend.background[i] * 255.0f + 0.5f);
}

static void EndTile(PixaStats *stats) { (void)stats; }

static void SetAntialiasTexture(int32_t texels, const uint8_t *rgba) {
    /* The two-texel ramp of soft edges; this back end computes the same ramp itself. */
    (void)texels;
    (void)rgba;
}

static void ClearMaskBits(uint32_t bits) { (void)bits; }
static void ClearAntialiasIds(void) {}

/* A rectangle in pixels: plain ones are filled; filter passes do not come, since off-screen drawing is
   declined. */
static void FilterQuad(PixaRenderState *state, int32_t x0, int32_t y0, int32_t x1, int32_t y1, PixaStats *stats) {
    Point a = {0, 0, 0, 0, 32}, b, c, d;
    (void)stats;
    if (state->blend_kind == PIXA_BLEND_FILTER || state->texture_kind != PIXA_TEXTURE_NONE) return;
    a.x = (float)x0;
    a.y = (float)y0;
    b = a;
    b.x = (float)x1;
    c = b;
    c.y = (float)y1;
    d = a;
    d.y = (float)y1;
    fill_triangle(state, a, b, c);
    fill_triangle(state, a, c, d);
}

/* A mesh: with a buffer handle its vertex and index words are offsets into that buffer, without one
   they point at memory valid during the call. Without indices every four vertices are a quad. */
static void DrawIndexedTriangles(const PixaRenderState *state, const PixaMeshData *mesh, PixaVertexBufferHandle buffer,
                                 PixaStats *stats) {
    uint32_t format = mesh->vertex_format, size = format == 0 ? 8 : 16, i;
    const unsigned char *vertices;
    const uint16_t *indices;
    (void)stats;
    if (state->mask_write != 0) return; /* mask content: no stencil here */
    if (buffer != NULL) {
        const VertexBuffer *vb = (const VertexBuffer *)buffer;
        vertices = vb->vertices + mesh->vertices;
        indices = (const uint16_t *)(vb->indices + mesh->indices);
    } else {
        vertices = (const unsigned char *)(uintptr_t)mesh->vertices;
        indices = (const uint16_t *)(uintptr_t)mesh->indices;
    }
    if (mesh->index_count == 0) {
        for (i = 0; i + 3 < mesh->vertex_count; i += 4) {
            Point a = mesh_point(state, format, vertices + i * size);
            Point b = mesh_point(state, format, vertices + (i + 1) * size);
            Point c = mesh_point(state, format, vertices + (i + 2) * size);
            Point d = mesh_point(state, format, vertices + (i + 3) * size);
            fill_triangle(state, a, b, c);
            fill_triangle(state, a, c, d);
        }
        return;
    }
    for (i = 0; i + 2 < mesh->index_count; i += 3) {
        fill_triangle(state, mesh_point(state, format, vertices + indices[i] * size),
                      mesh_point(state, format, vertices + indices[i + 1] * size),
                      mesh_point(state, format, vertices + indices[i + 2] * size));
    }
}

/* Textures are made in three steps: Begin says where the library writes the rows (all of them at once
   here), More would hand out the next block of rows, End returns the handle the library keeps. Format 0
   is 4 bytes a texel in the layout we name, format 1 one coverage byte (the glyph cache). Like every
   device, this one has a largest texture: past EXAMPLE_MAX_TEXTURE_SIDE texels on a side (64 MB at four
   bytes a texel) Begin refuses, and the library draws what needed the texture without it. */
#define EXAMPLE_MAX_TEXTURE_SIDE 4096

static int32_t MakeTexture_Begin(PixaTextureHandle *slot, int32_t width, int32_t height, int32_t format,
                                 uint32_t flags, PixaTextureBuild *build, PixaStats *stats) {
    Texture *tex;
    (void)slot;
    (void)flags; /* mipmaps wanted: not made here */
    (void)stats;
    if (width <= 0 || height <= 0 || (format != 0 && format != 1)) return 0;
    if (width > EXAMPLE_MAX_TEXTURE_SIDE || height > EXAMPLE_MAX_TEXTURE_SIDE) return 0;
    tex = (Texture *)malloc(sizeof *tex);
    if (tex == NULL) return 0;
    tex->width = width;
    tex->height = height;
    tex->bytes_per_texel = format == 0 ? 4 : 1;
    tex->texels = (unsigned char *)calloc((size_t)width * (size_t)height, (size_t)tex->bytes_per_texel);
    if (tex->texels == NULL) {
        free(tex);
        return 0;
    }
    build->destination = tex->texels;
    build->rows = height;
    build->stride = width * tex->bytes_per_texel;
    build->layout = PIXA_LAYOUT_RGBA;
    backend.building = tex;
    return 1;
}

static void MakeTexture_More(PixaTextureBuild *build) {
    build->destination = NULL; /* every row was handed out by Begin */
    build->rows = 0;
}

static PixaTextureHandle MakeTexture_End(PixaTextureBuild *build, PixaStats *stats) {
    Texture *tex = backend.building;
    (void)build;
    (void)stats;
    backend.building = NULL;
    backend.textures++;
    return tex;
}

/* Vertex buffers keep the library's shape meshes between frames (their handles come back in
   DrawIndexedTriangles). */
static int32_t MakeVertexBuffer_Begin(PixaVertexBufferHandle *slot, int32_t format, int32_t vertex_bytes,
                                      int32_t index_bytes, PixaVertexBufferBuild *build, PixaStats *stats) {
    VertexBuffer *vb = (VertexBuffer *)malloc(sizeof *vb);
    (void)slot;
    (void)format;
    (void)stats;
    if (vb == NULL) return 0;
    vb->vertices = (unsigned char *)malloc((size_t)vertex_bytes + (size_t)index_bytes + 1);
    if (vb->vertices == NULL) {
        free(vb);
        return 0;
    }
    vb->indices = vb->vertices + vertex_bytes;
    vb->size = vertex_bytes + index_bytes;
    build->vertices = vb->vertices;
    build->indices = vb->indices;
    backend.building_buffer = vb;
    return 1;
}

static void Unused13(void) {}

static PixaVertexBufferHandle MakeVertexBuffer_End(PixaVertexBufferBuild *build, PixaStats *stats) {
    VertexBuffer *vb = backend.building_buffer;
    (void)stats;
    build->buffer_id = 0; /* an id of the host's own, quoted back by LumoDiscardVertexBufferCallback */
    backend.building_buffer = NULL;
    backend.buffers++;
    return vb;
}

/* Nothing here is ever lost (a device reset would), so every handle stays valid. */
static int32_t TryToLockTexture(PixaTextureHandle handle, PixaTextureHandle *slot, PixaStats *stats) {
    (void)slot;
    (void)stats;
    return handle != NULL;
}

static int32_t TryToLockVertexBuffer(PixaVertexBufferHandle handle, PixaVertexBufferHandle *slot, PixaStats *stats) {
    (void)slot;
    (void)stats;
    return handle != NULL;
}

static void UnlockHandles(PixaStats *stats) { (void)stats; }

static void FreeTexture(PixaTextureHandle handle, PixaTextureHandle *slot, PixaStats *stats) {
    Texture *tex = (Texture *)handle;
    (void)slot;
    (void)stats;
    if (tex == NULL) return;
    free(tex->texels);
    free(tex);
    backend.textures--;
}

static void FreeVertexBuffer(PixaVertexBufferHandle handle, PixaVertexBufferHandle *slot, PixaStats *stats) {
    VertexBuffer *vb = (VertexBuffer *)handle;
    (void)slot;
    (void)stats;
    if (vb == NULL) return;
    free(vb->vertices);
    free(vb);
    backend.buffers--;
}

/* The glyph cache updates rectangles of its coverage texture between Begin and End. */
static void UpdateTexture_Begin(PixaTextureHandle handle, PixaTextureHandle *slot, PixaStats *stats) {
    (void)handle;
    (void)slot;
    (void)stats;
}

static void UpdateTexture_Region(PixaTextureHandle handle, PixaTextureHandle *slot, int32_t x, int32_t y,
                                 int32_t stride, int32_t width, int32_t height, const void *pixels, int32_t format) {
    Texture *tex = (Texture *)handle;
    int32_t row;
    (void)slot;
    if (tex == NULL || format != 1 || tex->bytes_per_texel != 1 || x < 0 || y < 0 || x + width > tex->width ||
        y + height > tex->height)
        return;
    for (row = 0; row < height; row++)
        memcpy(tex->texels + (size_t)(y + row) * (size_t)tex->width + (size_t)x,
               (const unsigned char *)pixels + (size_t)row * (size_t)stride, (size_t)width);
}

static void UpdateTexture_End(PixaTextureHandle handle, PixaTextureHandle *slot, PixaStats *stats) {
    (void)handle;
    (void)slot;
    (void)stats;
}

/* Off-screen targets: declined (0), so filters, blend modes and masked text are drawn without them. */
static int32_t StartTextureDrawBuffer(const int32_t *rect, int32_t zero, uint32_t flags, int32_t zero2,
                                      PixaStats *stats) {
    (void)rect;
    (void)zero;
    (void)flags;
    (void)zero2;
    (void)stats;
    return 0;
}

static PixaTextureHandle EndTextureDrawBuffer(PixaStats *stats) {
    (void)stats;
    return NULL;
}

/* Sizes for the library's statistics: width, height and bytes of a texture; bytes of a buffer. */
static void DescribeTexture(PixaTextureHandle handle, uint32_t *description) {
    const Texture *tex = (const Texture *)handle;
    description[0] = (uint32_t)tex->width;
    description[1] = (uint32_t)tex->height;
    description[2] = (uint32_t)(tex->width * tex->height * tex->bytes_per_texel);
}

static void DescribeVertexBuffer(PixaVertexBufferHandle handle, uint32_t *description) {
    description[0] = (uint32_t)((const VertexBuffer *)handle)->size;
}

/* Textures the host substitutes for the movie's bitmaps, and textures from resource files: not used. */
static void WrapHostTexture(void *host_texture, void *zero, PixaTextureHandle *slot) {
    (void)host_texture;
    (void)zero;
    (void)slot;
}

static void BeginRendering(void) {}
static void EndRendering(void) {}

static PixaTextureHandle MakeTextureFromResource(const void *resource, uint32_t argument, const void *entry) {
    (void)resource;
    (void)argument;
    (void)entry;
    return NULL;
}

static void FreeTextureFromResource(PixaTextureHandle handle) { (void)handle; }

/* In slot order; StartMasking, EndMasking and Set3DTransform (slots 28, 29 and 34) may be null. */
static const PixaFunctions backend_table = {
    GetRendererInfo,        SetViewSize,           StartTile,          EndTile,
    SetAntialiasTexture,    ClearMaskBits,         ClearAntialiasIds,  FilterQuad,
    DrawIndexedTriangles,   MakeTexture_Begin,     MakeTexture_More,   MakeTexture_End,
    MakeVertexBuffer_Begin, Unused13,              MakeVertexBuffer_End, TryToLockTexture,
    TryToLockVertexBuffer,  UnlockHandles,         FreeTexture,        FreeVertexBuffer,
    UpdateTexture_Begin,    UpdateTexture_Region,  UpdateTexture_End,  StartTextureDrawBuffer,
    EndTextureDrawBuffer,   DescribeTexture,       DescribeVertexBuffer, WrapHostTexture,
    NULL,                   NULL,                  BeginRendering,     EndRendering,
    MakeTextureFromResource, FreeTextureFromResource, NULL};

static int write_ppm(const char *path) {
    FILE *f = fopen(path, "wb");
    int ok;
    if (f == NULL) return 0;
    fprintf(f, "P6\n%d %d\n255\n", (int)backend.width, (int)backend.height);
    ok = fwrite(backend.frame, 3, (size_t)backend.width * (size_t)backend.height, f) ==
         (size_t)backend.width * (size_t)backend.height;
    return fclose(f) == 0 && ok;
}

/* ---- 4. Script values and calls ---- */

static void use_the_script(Lumo *player) {
    /* A value path names a value from the root movie object (the document class instance). Getters
       answer 0 on success; setters answer 1 when the value was stored. */
    const LumoValuePath *root = LumoPlayerRootPath(player);
    int32_t score = -1;
    LumoDataValue points, result;
    LumoName add_score;
    if (LumoValueGetS32RS(root, 0, "score", &score) != 0 || score != 0) fail("the score does not read 0");
    if (LumoValueSetS32RS(root, 0, "score", 10) != 1) fail("the score cannot be written");
    printf("score read %d, written 10\n", (int)score);

    /* A function the movie registered with ExternalInterface.addCallback, named by a fast name (made once,
       valid for the player's life), with typed arguments. 0 on success. */
    add_score = LumoPlayerCreateFastNameUTF8(player, "addScore", -1);
    memset(&points, 0, sizeof points);
    points.type = LUMO_TYPE_NUMBER;
    points.payload.number = 5;
    if (LumoPlayerCallFunctionRS(player, &result, add_score, 1, &points) != 0 || result.type != LUMO_TYPE_NUMBER ||
        result.payload.number != 15)
        fail("addScore(5) does not answer 15");
    else
        printf("addScore(5) answered %g\n", result.payload.number);
}

/* The text the movie's title shows: the member text of the member title of the root. */
static void read_title(Lumo *player, char *text, int32_t capacity) {
    LumoValuePath title;
    int32_t length = 0;
    text[0] = 0;
    if (!LumoValuePathMakeNameRef(&title, LumoPlayerRootPath(player), "title") ||
        LumoValueGetStringUTF8RS(&title, 0, "text", capacity, text, &length) != 0)
        fail("the title cannot be read");
}

/* ---- 5. The frame loop ---- */

static void forward_event(Lumo *player, const LumoEvent *event) {
    /* 1 when the player handled the event; anything else when it could not (a dead player, or one busy
       with another call). */
    if (LumoPlayerDispatchEventRS(player, event, NULL) != 1) fail("an event was refused");
}

static void run(Lumo *player, int display_frames) {
    int frame, ticks = 0;
    LumoEvent event;
    for (frame = 0; frame < display_frames; frame++) {
        /* Input as the window system delivers it: here one click on the ground after a second. A game
           forwards its own mouse and keyboard events the same way, in display pixels. */
        if (frame == 60) {
            LumoMakeEventMouseMove(&event, 160, 200);
            forward_event(player, &event);
            LumoMakeEventMouseButton(&event, LUMO_EVENT_LEFT_DOWN);
            forward_event(player, &event);
        }
        if (frame == 62) {
            LumoMakeEventMouseButton(&event, LUMO_EVENT_LEFT_UP);
            forward_event(player, &event);
        }
        /* Tick only when the movie's frame rate asks for it: LumoPlayerTickRS advances one movie frame
           whatever the clock says, so ticking at the display's 60 Hz would play a 24 fps movie 2.5 times
           too fast. */
        if (LumoPlayerReadyToTick(player)) {
            LumoPlayerTickRS(player);
            ticks++;
        }
        /* Draw every display frame (the library counts ticks without a draw and warns about them). */
        LumoPlayerDraw(player);
        sleep_ms(16); /* a 60 Hz display's wait for the next frame */
    }
    printf("%d display frames drew %d movie frames and %lu triangles\n", display_frames, ticks, backend.triangles);
    if (ticks == 0) fail("the movie never asked for a tick");
}

/* ---- Putting it together ---- */

int main(int argc, char **argv) {
    const char *movie_path = NULL, *font_path = NULL, *frame_path = NULL;
    MemoryCount memory = {0, 0, 0};
    LumoAllocator allocator;
    LumoPlayerConfig config;
    unsigned char *movie, *font = NULL;
    size_t movie_size = 0, font_size = 0;
    Lumo *player;
    char title[128], expected[64];
    int i;

    for (i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--font") == 0 && i + 1 < argc) font_path = argv[++i];
        else if (strcmp(argv[i], "--frame") == 0 && i + 1 < argc) frame_path = argv[++i];
        else if (argv[i][0] != '-' && movie_path == NULL) movie_path = argv[i];
        else {
            movie_path = NULL;
            break;
        }
    }
    if (movie_path == NULL) {
        fprintf(stderr, "usage: lumo-example [--font FILE.ttf] [--frame OUT.ppm] MOVIE.swf\n");
        return 2;
    }
    movie = read_file(movie_path, &movie_size);
    if (movie == NULL) {
        fprintf(stderr, "lumo-example: cannot read %s\n", movie_path);
        return 1;
    }
    if (font_path != NULL && (font = read_file(font_path, &font_size)) == NULL) {
        fprintf(stderr, "lumo-example: cannot read %s\n", font_path);
        free(movie);
        return 1;
    }

    /* 1. Start-up: once, before anything else, with the host's allocator (null would take pages from the
       system). */
    allocator.user = &memory;
    allocator.alloc = counting_alloc;
    allocator.free = counting_free;
    LumoInit(&allocator);
    /* The library found at run time should be of the major version this host was compiled for. */
    sprintf(expected, "Lumo player library %d.", LUMO_VERSION_MAJOR);
    if (strncmp(LumoGetInfo(0), expected, strlen(expected)) != 0) fail("the library is not of this header's version");
    printf("%s\n", LumoGetInfo(0));

    /* 2. The host's side: callbacks, the rendering table, fonts and sound, all before the first player. */
    LumoSetWarningCallback(on_report, NULL);
    LumoSetTraceCallbackUTF8(on_trace, NULL);
    LumoSetAS3ExternalFunctionCallbackUTF8(on_external_call, NULL);
    LumoSetPixa(&backend_table);
    /* The font's bytes are not copied: they stay ours, unchanged, until the library has shut down. */
    if (font != NULL) LumoFontInstallTruetypeUTF8(font, 0, "Arial", -1, 0);
    /* No sound at all until a driver is chosen; MP3 sounds also need the decoder module, which the
       library loads from its own directory. */
    LumoAudioUseDefault();
    LumoAudioInstallMP3Decoder();

    /* 3. A player from the movie's bytes. They are copied: the host may free them at once. */
    memset(&config, 0, sizeof config);
    config.file_name = movie_path; /* for messages */
    player = LumoPlayerCreateFromMemory(movie, movie_size, &config);
    free(movie);
    if (player == NULL) {
        fail("the movie cannot be played");
    } else {
        const LumoProperties *properties = LumoPlayerProperties(player);
        LumoPlayerSetDisplaySize(player, properties->stage_width, properties->stage_height);
        LumoPlayerGetBackgroundColor(player, backend.background);
        /* The start-up script and the first frame. */
        if (LumoPlayerInitializeAndTickRS(player) != 0) fail("the movie did not start");

        use_the_script(player);
        run(player, 150);

        /* 6. The click came back to the host, and the movie shows the host's answer. */
        read_title(player, title, (int32_t)sizeof title);
        printf("the title reads \"%s\"\n", title);
        if (clicks_heard != 1 || strcmp(title, "Clicked! Score 16") != 0) fail("the click did not reach the host");

        /* 7. Destruction: the player's sounds stop and its textures and buffers go back to the back end. */
        LumoPlayerDestroy(player);
    }
    LumoShutdown();
    free(font);

    if (frame_path != NULL && !write_ppm(frame_path)) fail("the last frame cannot be written");
    free(backend.frame);
    printf("after shutdown: %ld blocks of the library (peak %lu bytes), %ld textures, %ld vertex buffers\n",
           memory.blocks, (unsigned long)memory.peak_bytes, backend.textures, backend.buffers);
    if (memory.blocks != 0 || backend.textures != 0 || backend.buffers != 0) fail("something was not given back");
    if (reports != 0) fail("the library reported a problem");
    return failures == 0 ? 0 : 1;
}
