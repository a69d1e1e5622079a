// A software rasteriser for the library's rendering table, written against the public header alone, as a
// game's renderer would be. It implements:
//   - premultiplied RGBA targets (the frame's, and off-screen targets with their own origin), each with an
//     8-bit mask plane and an anti-alias id plane; StartTile clears the tile to the player's background;
//   - triangles of the three vertex formats (x, y; stroke and fringe vertices; x, y, s, t quads), sampled
//     at pixel centres with a top-left rule so that meshes sharing edges cover every pixel once;
//   - the anti-alias ramp of slot 4 along the stroke vertices' ramp coordinate, and fringe offsets sized
//     through the state's mesh transform;
//   - textures of every format the table hands over (32-bit in the layout asked for, 8-bit glyph
//     textures), clamp, repeat and mirror wrapping, nearest or bilinear sampling, mipmaps;
//   - linear, radial and focal gradients; colour multipliers and offsets;
//   - every blend kind and blend code of the states (alpha and erase act on the off-screen target they are
//     drawn into; the frame is no layer and keeps its colour), mask bits to test and to write, anti-alias
//     ids (the first part of a fill that reaches a pixel owns it), clip rectangles;
//   - FilterQuad: compositing a texture, and blur, colour-matrix, drop-shadow, glow and bevel filters whose
//     result texture is written back into the state (shadows, glows and bevels only over the pixels the
//     effect or the original can reach);
//   - the 4x4 projection of Set3DTransform;
//   - vertex buffers, texture locks and frees, substituted host textures, statistics as a host fills them.
//
//   SoftwareBackend sw;              // becomes the current back end
//   LumoSetPixa(SoftwareBackend::table());
//   sw.set_player(player);           // StartTile clears to this player's background colour
//   LumoPlayerDraw(player);
//   sw.write_png("frame.png");
//
// The table has no context pointer, so its slots forward to one current back end (the last constructed or
// installed). Without one the slots answer 0 and draw nothing.
#ifndef LUMO_BACKEND_SOFTWARE_H
#define LUMO_BACKEND_SOFTWARE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lumo.h"

class SoftwareBackend {
public:
    SoftwareBackend();
    ~SoftwareBackend();
    SoftwareBackend(const SoftwareBackend &) = delete;
    SoftwareBackend &operator=(const SoftwareBackend &) = delete;

    static SoftwareBackend *current();
    static const PixaFunctions *table();
    void install();

    // The player whose background colour StartTile clears to (null: the background set below).
    void set_player(Lumo *player) { player_ = player; }
    void set_background(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);

    // The frame's target: SetViewSize makes it; resize() makes it without a frame.
    void resize(int32_t width, int32_t height);
    int32_t width() const;
    int32_t height() const;
    // Premultiplied R, G, B, A bytes, rows of width * 4.
    const uint8_t *pixels() const;
    uint32_t pixel(int32_t x, int32_t y) const;  // R, G, B, A as the bytes of a little-endian word
    // Straight-alpha R, G, B, A rows of the frame.
    std::vector<uint8_t> straight_pixels() const;
    // Saves the frame as an 8-bit RGBA PNG; false (with a message on standard error) when it cannot.
    bool write_png(const std::string &path) const;

    // Host textures (the ones texture substitution wraps): premultiplied R, G, B, A rows.
    PixaTextureHandle create_host_texture(int32_t width, int32_t height, const uint8_t *rgba);
    void destroy_host_texture(PixaTextureHandle texture);
    // Forgets a texture or vertex buffer as a host that lost it would: locks on it fail from now on.
    void drop_texture(PixaTextureHandle texture);
    void drop_vertex_buffer(PixaVertexBufferHandle buffer);
    size_t live_textures() const;
    size_t live_vertex_buffers() const;
    // The pixels of a texture (level 0, R, G, B, A or one byte per texel), its size, null when unknown.
    const uint8_t *texture_pixels(PixaTextureHandle texture, int32_t *width, int32_t *height, int32_t *format) const;
    // The display pixel of texel (0, 0) of a texture made of an off-screen target or a filter; false for
    // other textures (and unknown ones).
    bool texture_origin(PixaTextureHandle texture, int32_t *x, int32_t *y) const;

    // The largest texture it makes, as a device has one: MakeTexture_Begin refuses a texture of more than
    // kMaxTextureSide texels on a side or kMaxTextureTexels in all (64 MB at four bytes a texel), and
    // StartTextureDrawBuffer a target of more than kMaxTextureSide pixels on a side.
    static constexpr int32_t kMaxTextureSide = 16384;
    static constexpr int64_t kMaxTextureTexels = (int64_t)16 << 20;

    // What GetRendererInfo answers.
    PixaInfo info{};
    // Layout asked for 32-bit textures under construction (converted to R, G, B, A at the end), and rows
    // handed out per block (0: the whole texture at once).
    uint32_t texture_layout = PIXA_LAYOUT_RGBA;
    int32_t texture_rows_per_block = 0;

    // Time spent inside the slots, in seconds (benchmarks print it apart from the library's).
    double busy_seconds = 0.0;
    uint64_t triangles = 0;
    uint64_t filter_quads = 0;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    Lumo *player_ = nullptr;
    SoftwareBackend *previous_ = nullptr;
    friend struct SoftwareSlots;
};

#endif
