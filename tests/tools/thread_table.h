// A rendering table that every thread may use at once, for the suites that run players on several threads:
// textures and vertex buffers are blocks of their own, what is being built and what was drawn is kept per
// thread, and nothing is shared (a lock here would order the threads' work and hide from the sanitizer what
// the library shares). It offers no mask bits, no off-screen targets and no resource textures. A suite that
// watches handles of its own copies the table and sets the slots it needs.
#ifndef LUMO_TEST_THREAD_TABLE_H
#define LUMO_TEST_THREAD_TABLE_H

#include <cstring>
#include <vector>

#include "lumo.h"

namespace thread_table {

// What the calling thread drew.
struct Drawing {
    int64_t triangles = 0;
    int64_t textures_made = 0;
    int64_t frames = 0;  // tiles started: one a frame
};
// Counts run from the thread's start and nothing here resets them, so a suite that measures one
// player on a reused thread needs the difference or has to clear them itself. They must be read on
// the thread that drew.
inline thread_local Drawing t_drawing;

// A texture handle is a pointer to one of these. Rows lie top to bottom without padding, so a row
// takes width * bytes_per_texel bytes.
struct Texture {
    int32_t width, height, bytes_per_texel;
    std::vector<uint8_t> texels;
};
struct Buffer {
    std::vector<uint8_t> bytes;
};
// Carries the block from begin to end, because the end functions return what begin stored here.
// Both calls must therefore come from the same thread, with one texture and one buffer under
// construction at a time.
inline thread_local Texture *t_building_texture;
inline thread_local Buffer *t_building_buffer;

inline void info(PixaInfo *info) {
    info->mask_bits = 0;
    info->antialias_ids = 255;
    info->offscreen_allowed = 0;
}
inline void view_size(int32_t, int32_t, float, float) {}
inline void start_tile(int32_t, int32_t, int32_t, int32_t, int32_t, PixaStats *) { t_drawing.frames++; }
inline void end_tile(PixaStats *) {}
inline void antialias_texture(int32_t, const uint8_t *) {}
inline void clear_mask_bits(uint32_t) {}
inline void clear_antialias_ids(void) {}
inline void filter_quad(PixaRenderState *, int32_t, int32_t, int32_t, int32_t, PixaStats *) {}
// Counts the mesh as a triangle list: 12 indices add 4 triangles.
inline void draw(const PixaRenderState *, const PixaMeshData *mesh, PixaVertexBufferHandle, PixaStats *) {
    t_drawing.triangles += mesh->index_count / 3;
}
// Returns 0 for an empty size or another format before anything is allocated. Otherwise the whole
// texture is offered at once: 3 x 2 in format 0 gives 24 zeroed bytes, 2 rows and a stride of 12.
inline int32_t texture_begin(PixaTextureHandle *, int32_t width, int32_t height, int32_t format, uint32_t,
                             PixaTextureBuild *build, PixaStats *) {
    if (width <= 0 || height <= 0 || (format != 0 && format != 1)) return 0;
    Texture *tex = new Texture{width, height, format == 0 ? 4 : 1, {}};
    tex->texels.assign((size_t)width * (size_t)height * (size_t)tex->bytes_per_texel, 0);
    build->destination = tex->texels.data();
    build->rows = height;
    build->stride = width * tex->bytes_per_texel;
    build->layout = PIXA_LAYOUT_RGBA;
    t_building_texture = tex;
    return 1;
}
inline void texture_more(PixaTextureBuild *build) {
    build->destination = nullptr;  // Begin handed out every row
    build->rows = 0;
}
// Ownership passes to the caller with the handle; the block lives until free_texture.
inline PixaTextureHandle texture_end(PixaTextureBuild *, PixaStats *) {
    Texture *tex = t_building_texture;
    t_building_texture = nullptr;
    t_drawing.textures_made++;
    return tex;
}
// Vertices and indices share one block, the indices right behind the vertices: 64 and 12 bytes
// make a block of 77 with the indices at offset 64. The extra byte keeps the block from being
// empty when both sizes are 0.
inline int32_t buffer_begin(PixaVertexBufferHandle *, int32_t, int32_t vertex_bytes, int32_t index_bytes,
                            PixaVertexBufferBuild *build, PixaStats *) {
    Buffer *vb = new Buffer;
    vb->bytes.assign((size_t)vertex_bytes + (size_t)index_bytes + 1, 0);
    build->vertices = vb->bytes.data();
    build->indices = vb->bytes.data() + vertex_bytes;
    t_building_buffer = vb;
    return 1;
}
inline void unused(void) {}
inline PixaVertexBufferHandle buffer_end(PixaVertexBufferBuild *build, PixaStats *) {
    Buffer *vb = t_building_buffer;
    t_building_buffer = nullptr;
    build->buffer_id = 0;
    return vb;
}
// Blocks stay in memory until they are freed, so locking only has to tell a handle from null, and
// unlock has nothing to undo.
inline int32_t lock_texture(PixaTextureHandle handle, PixaTextureHandle *, PixaStats *) { return handle != nullptr; }
inline int32_t lock_buffer(PixaVertexBufferHandle handle, PixaVertexBufferHandle *, PixaStats *) {
    return handle != nullptr;
}
inline void unlock(PixaStats *) {}
// The cast restores the real type, so that the vector's storage goes with the block. A null handle
// does nothing.
inline void free_texture(PixaTextureHandle handle, PixaTextureHandle *, PixaStats *) { delete (Texture *)handle; }
inline void free_buffer(PixaVertexBufferHandle handle, PixaVertexBufferHandle *, PixaStats *) {
    delete (Buffer *)handle;
}
inline void update_begin(PixaTextureHandle, PixaTextureHandle *, PixaStats *) {}
// Copies into one-byte textures only; another format or a region past the edges is dropped whole.
// The pixels start at the region's own first texel and the stride is the source's: in a texture 8
// wide, a region at x 2, y 1 begins at offset 10.
inline void update_region(PixaTextureHandle handle, PixaTextureHandle *, int32_t x, int32_t y, int32_t stride,
                          int32_t width, int32_t height, const void *pixels, int32_t format) {
    Texture *tex = (Texture *)handle;
    if (tex == nullptr || format != 1 || tex->bytes_per_texel != 1 || x < 0 || y < 0 || x + width > tex->width ||
        y + height > tex->height)
        return;
    for (int32_t row = 0; row < height; row++)
        memcpy(&tex->texels[(size_t)(y + row) * (size_t)tex->width + (size_t)x],
               (const uint8_t *)pixels + (size_t)row * (size_t)stride, (size_t)width);
}
inline void update_end(PixaTextureHandle, PixaTextureHandle *, PixaStats *) {}
inline int32_t start_target(const int32_t *, int32_t, uint32_t, int32_t, PixaStats *) { return 0; }
inline PixaTextureHandle end_target(PixaStats *) { return nullptr; }
// Fills three values and needs a live handle: the 3 x 2 texture of format 0 gives 3, 2, 24.
inline void describe_texture(PixaTextureHandle handle, uint32_t *description) {
    const Texture *tex = (const Texture *)handle;
    description[0] = (uint32_t)tex->width;
    description[1] = (uint32_t)tex->height;
    description[2] = (uint32_t)tex->texels.size();
}
// The size includes the extra byte of buffer_begin, 77 in the example there.
inline void describe_buffer(PixaVertexBufferHandle handle, uint32_t *description) {
    description[0] = (uint32_t)((const Buffer *)handle)->bytes.size();
}
inline void wrap(void *, void *, PixaTextureHandle *) {}
inline void begin_rendering(void) {}
inline void end_rendering(void) {}
inline PixaTextureHandle resource_texture(const void *, uint32_t, const void *) { return nullptr; }
inline void free_resource_texture(PixaTextureHandle) {}

// Slots are filled by position, so the order must follow PixaFunctions. Several functions share a
// signature, such as begin_rendering and end_rendering, and swapping those would still compile.
inline const PixaFunctions table = {
    info,          view_size,        start_tile,      end_tile,        antialias_texture, clear_mask_bits,
    clear_antialias_ids, filter_quad, draw,           texture_begin,   texture_more,      texture_end,
    buffer_begin,  unused,           buffer_end,      lock_texture,    lock_buffer,       unlock,
    free_texture,  free_buffer,      update_begin,    update_region,   update_end,        start_target,
    end_target,    describe_texture, describe_buffer, wrap,            nullptr,           nullptr,
    begin_rendering, end_rendering,  resource_texture, free_resource_texture, nullptr};

}  // namespace thread_table

#endif
