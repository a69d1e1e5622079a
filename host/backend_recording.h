// A recording back end for the library's rendering table: every slot logs its call with deep copies of
// what it receives (render states with what they point to, meshes, texels, builds) and answers as the
// test scripts it. Textures and vertex buffers are really built (in
// blocks of rows the test chooses), so what the library wrote into them can be read back.
//
//   RecordingBackend rec;             // becomes the current recorder
//   LumoSetPixa(rec.table());
//   ... EXPECT_EQ(rec.count(PIXA_SLOT_SET_ANTIALIAS_TEXTURE), 1u);
//
// The table has no context pointer, so its slots forward to one current recorder (the last constructed or
// installed). Without a current recorder the slots answer 0 / null and record nothing.
#ifndef LUMO_BACKEND_RECORDING_H
#define LUMO_BACKEND_RECORDING_H

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lumo.h"

enum PixaSlot {
    PIXA_SLOT_GET_RENDERER_INFO = 0,
    PIXA_SLOT_SET_VIEW_SIZE = 1,
    PIXA_SLOT_START_TILE = 2,
    PIXA_SLOT_END_TILE = 3,
    PIXA_SLOT_SET_ANTIALIAS_TEXTURE = 4,
    PIXA_SLOT_CLEAR_MASK_BITS = 5,
    PIXA_SLOT_CLEAR_ANTIALIAS_IDS = 6,
    PIXA_SLOT_FILTER_QUAD = 7,
    PIXA_SLOT_DRAW_INDEXED_TRIANGLES = 8,
    PIXA_SLOT_MAKE_TEXTURE_BEGIN = 9,
    PIXA_SLOT_MAKE_TEXTURE_MORE = 10,
    PIXA_SLOT_MAKE_TEXTURE_END = 11,
    PIXA_SLOT_MAKE_VERTEX_BUFFER_BEGIN = 12,
    PIXA_SLOT_UNUSED_13 = 13,
    PIXA_SLOT_MAKE_VERTEX_BUFFER_END = 14,
    PIXA_SLOT_TRY_TO_LOCK_TEXTURE = 15,
    PIXA_SLOT_TRY_TO_LOCK_VERTEX_BUFFER = 16,
    PIXA_SLOT_UNLOCK_HANDLES = 17,
    PIXA_SLOT_FREE_TEXTURE = 18,
    PIXA_SLOT_FREE_VERTEX_BUFFER = 19,
    PIXA_SLOT_UPDATE_TEXTURE_BEGIN = 20,
    PIXA_SLOT_UPDATE_TEXTURE_REGION = 21,
    PIXA_SLOT_UPDATE_TEXTURE_END = 22,
    PIXA_SLOT_START_TEXTURE_DRAW_BUFFER = 23,
    PIXA_SLOT_END_TEXTURE_DRAW_BUFFER = 24,
    PIXA_SLOT_DESCRIBE_TEXTURE = 25,
    PIXA_SLOT_DESCRIBE_VERTEX_BUFFER = 26,
    PIXA_SLOT_WRAP_HOST_TEXTURE = 27,
    PIXA_SLOT_START_MASKING = 28,
    PIXA_SLOT_END_MASKING = 29,
    PIXA_SLOT_BEGIN_RENDERING = 30,
    PIXA_SLOT_END_RENDERING = 31,
    PIXA_SLOT_MAKE_TEXTURE_FROM_RESOURCE = 32,
    PIXA_SLOT_FREE_TEXTURE_FROM_RESOURCE = 33,
    PIXA_SLOT_SET_3D_TRANSFORM = 34,
    PIXA_SLOT_COUNT = 35
};

// A render state as the back end received it, with copies of what its pointers point to (empty when the
// pointer was null). The pointers inside `state` are the library's and not to be followed afterwards.
struct RecordedState {
    PixaRenderState state{};
    std::vector<int16_t> color_offsets;   // 4 values
    std::vector<float> mesh_transform;    // 4 values: a, c, b, d
    std::vector<float> world_matrix;      // 6 values: a, c, b, d, tx, ty
};

// One call as the back end received it.
struct RecordedCall {
    int slot = -1;
    const char *name = "";
    std::vector<int64_t> ints;            // integer arguments in order (sizes, rectangles, flags, formats)
    std::vector<float> floats;            // float arguments in order
    std::vector<const void *> pointers;   // handles, handle slots, render states, builds, in order; the
                                          // frees add what their slot held during the call

    bool has_stats = false;
    PixaStats stats_in{};                 // the statistics record as it arrived (the library clears it)
    bool has_info = false;
    PixaInfo info_in{};                   // GetRendererInfo: the record as it arrived, and as returned
    PixaInfo info_out{};
    bool has_build = false;
    PixaTextureBuild build_in{};          // slots 9 to 11: the build record as it arrived

    bool has_state = false;               // FilterQuad, DrawIndexedTriangles
    RecordedState state;

    bool has_mesh = false;                // DrawIndexedTriangles
    PixaMeshData mesh{};
    std::vector<uint8_t> vertices;        // vertex_count vertices (8 bytes each in format 0, else 16)
    std::vector<uint16_t> indices;
    bool mesh_in_buffer = false;          // the mesh words were offsets into a recorded vertex buffer

    std::vector<uint8_t> bytes;           // texels (slot 4), region pixels in tight rows (21), resource entry (32)
    std::vector<float> matrix;            // Set3DTransform: 16 floats, empty for null

    int64_t result = 0;                   // what the slot answered (integers and handles)

    int64_t i(size_t index) const { return index < ints.size() ? ints[index] : 0; }
    float f(size_t index) const { return index < floats.size() ? floats[index] : 0.0f; }
    const void *p(size_t index) const { return index < pointers.size() ? pointers[index] : nullptr; }
};

// A texture the library built (or is building).
struct RecordedTexture {
    PixaTextureHandle handle = nullptr;   // null until MakeTexture_End
    PixaTextureHandle *slot = nullptr;
    int32_t width = 0, height = 0, format = 0;
    uint32_t flags = 0;
    uint32_t layout = 0;                  // the layout the back end asked for
    int32_t bytes_per_texel = 4;
    std::vector<uint8_t> pixels;          // tight rows, in the back end's layout
    int32_t rows_written = 0;             // rows handed out in completed blocks
    int32_t blocks = 0;                   // blocks handed out
    int32_t more_past_end = 0;            // MakeTexture_More calls after the last row was handed out
    bool finished = false;
    bool freed = false;
    uint32_t pixel(int32_t x, int32_t y) const;  // 4 bytes as a little-endian word (format 0)
};

// A vertex buffer the library uploaded.
struct RecordedVertexBuffer {
    PixaVertexBufferHandle handle = nullptr;
    PixaVertexBufferHandle *slot = nullptr;
    int32_t format = 0;
    std::vector<uint8_t> vertices;
    std::vector<uint8_t> indices;
    uint32_t id = 0;
    bool finished = false;
    bool freed = false;
};

class RecordingBackend {
public:
    RecordingBackend();   // becomes the current recorder
    ~RecordingBackend();  // stops being current
    RecordingBackend(const RecordingBackend &) = delete;
    RecordingBackend &operator=(const RecordingBackend &) = delete;

    static RecordingBackend *current();
    void install();       // make this the current recorder again
    void uninstall();

    // The table to hand to LumoSetPixa. The minimal one has the optional slots 28, 29 and 34 null.
    static const PixaFunctions *table();
    static const PixaFunctions *minimal_table();
    static const char *slot_name(int slot);

    // ---- the log ----
    std::vector<RecordedCall> calls() const;
    size_t count(int slot) const;
    size_t size() const;
    std::vector<RecordedCall> calls_of(int slot) const;
    RecordedCall last(int slot) const;          // slot -1 for the last call of any slot
    std::vector<int> slots() const;             // the slot of every call, in order
    std::vector<std::string> names() const;     // the name of every call, in order
    std::string log() const;                    // one line per call
    void clear();                               // forgets the log (textures and buffers stay)

    // ---- textures and buffers ----
    const RecordedTexture *texture(PixaTextureHandle handle) const;
    const RecordedTexture *last_texture() const;  // the texture begun last
    const RecordedVertexBuffer *vertex_buffer(PixaVertexBufferHandle handle) const;
    void drop_texture(PixaTextureHandle handle);  // TryToLockTexture answers 0 for it from now on
    void drop_vertex_buffer(PixaVertexBufferHandle handle);  // likewise; draws naming it copy nothing

    // ---- scripted answers (queues are used first, then the default) ----
    PixaInfo renderer_info{};                   // GetRendererInfo writes the words whose bit is set in the mask
    uint32_t renderer_info_mask = 0;
    void set_renderer_info(int word, uint32_t value);

    std::deque<int32_t> make_texture_begin_results;
    int32_t make_texture_begin_default = 1;
    std::deque<PixaTextureHandle> texture_handles;  // for MakeTexture_End, EndTextureDrawBuffer, MakeTextureFromResource
    bool null_texture_handles = false;              // MakeTexture_End answers null (after the queue)
    int32_t texture_layout = PIXA_LAYOUT_RGBA;      // layout asked for format-0 textures
    int32_t texture_rows_per_block = 0;             // 0: the whole texture in one block
    int32_t texture_row_padding = 0;                // bytes added to every row's stride

    std::deque<int32_t> make_vertex_buffer_begin_results;
    int32_t make_vertex_buffer_begin_default = 1;
    std::deque<PixaVertexBufferHandle> vertex_buffer_handles;
    std::deque<uint32_t> vertex_buffer_ids;         // after the queue: 1, 2, 3, ...

    std::deque<int32_t> lock_texture_results;       // after the queue: 0 for dropped handles, else 1
    std::deque<int32_t> lock_vertex_buffer_results;
    // Vertex-buffer locks answer 0 after the queue, as a host that lost every buffer does. A buffer whose
    // lock was answered 0 is lost from then on: a draw naming it copies nothing (it is skipped).
    bool lose_vertex_buffers = false;
    std::deque<PixaTextureHandle> filter_quad_results;  // FilterQuad writes each into the state's texture
    std::deque<int32_t> start_texture_draw_buffer_results;
    int32_t start_texture_draw_buffer_default = 1;

    // Fill the statistics of draw calls as a host would: a batch with its vertices and indices per
    // DrawIndexedTriangles (four vertices of a quad count as six indices), a blit with its pixels per
    // FilterQuad, a render-target change per start and end of an off-screen target.
    bool host_statistics = false;
    // Called for every statistics record the back end receives, to fill it as a host would (after the
    // host statistics above).
    std::function<void(int slot, PixaStats *stats)> fill_stats;
    // Called after every call was recorded (from the calling thread; the recorder is not locked).
    std::function<void(const RecordedCall &call)> on_call;

    int32_t rendering_depth() const;            // BeginRendering minus EndRendering

    // ---- slot bodies (used by the table) ----
    struct Slots;

private:
    void record(RecordedCall &&call);
    PixaTextureHandle next_texture_handle();
    PixaVertexBufferHandle next_vertex_buffer_handle();
    void hand_out_block(RecordedTexture &texture, PixaTextureBuild *build);
    void retire_block(RecordedTexture &texture);

    mutable std::recursive_mutex mutex_;
    std::vector<RecordedCall> calls_;
    std::map<PixaTextureHandle, RecordedTexture> textures_;
    std::map<PixaVertexBufferHandle, RecordedVertexBuffer> vertex_buffers_;
    std::map<PixaTextureHandle, bool> dropped_textures_;
    std::map<PixaVertexBufferHandle, bool> dropped_vertex_buffers_;
    // The texture and buffer under construction, and the block of rows handed out.
    RecordedTexture building_;
    bool building_active_ = false;
    std::unique_ptr<uint8_t[]> block_;
    int32_t block_first_row_ = 0;
    int32_t block_rows_ = 0;
    int32_t block_stride_ = 0;
    RecordedVertexBuffer vb_building_;
    bool vb_active_ = false;
    PixaTextureHandle last_texture_ = nullptr;
    uintptr_t next_handle_ = 0x10000;
    uint32_t next_vb_id_ = 1;
    int32_t rendering_depth_ = 0;
    RecordingBackend *previous_ = nullptr;
};

#endif
