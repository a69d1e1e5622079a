// The recording back end: logs every call of the rendering table with deep copies and answers as scripted.
#include "backend_recording.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

namespace {

// The rendering table holds plain functions with no context argument, so each of them finds its
// recorder through this pointer at the moment it is called. While it is null the slot functions
// log nothing and return 0 or null. Installed recorders form a chain through previous_, with the
// newest at this end.
RecordingBackend *g_current = nullptr;
// Guards g_current and the previous_ links only. The log and the recorded resources of a recorder
// are under its own mutex_.
std::mutex g_current_mutex;

// Indexed by slot number, so the order must match the PIXA_SLOT constants: entry 13, for example,
// is "Unused13". A new slot needs its name at the same position, because an entry left out at the
// end would be a null pointer that log() and names() then use.
const char *const kSlotNames[PIXA_SLOT_COUNT] = {
    "GetRendererInfo",        "SetViewSize",           "StartTile",
    "EndTile",                "SetAntialiasTexture",   "ClearMaskBits",
    "ClearAntialiasIds",      "FilterQuad",            "DrawIndexedTriangles",
    "MakeTexture_Begin",      "MakeTexture_More",      "MakeTexture_End",
    "MakeVertexBuffer_Begin", "Unused13",              "MakeVertexBuffer_End",
    "TryToLockTexture",       "TryToLockVertexBuffer", "UnlockHandles",
    "FreeTexture",            "FreeVertexBuffer",      "UpdateTexture_Begin",
    "UpdateTexture_Region",   "UpdateTexture_End",     "StartTextureDrawBuffer",
    "EndTextureDrawBuffer",   "DescribeTexture",       "DescribeVertexBuffer",
    "WrapHostTexture",        "StartMasking",          "EndMasking",
    "BeginRendering",         "EndRendering",          "MakeTextureFromResource",
    "FreeTextureFromResource", "Set3DTransform"};

// Takes the next scripted answer, or the fallback once the script has run out. The fallback is an
// ordinary argument, evaluated before the call, so a fallback with a side effect, such as
// next_texture_handle(), advances its counter even when a scripted value is returned. The function
// takes no lock itself.
template <typename T>
T pop_or(std::deque<T> &queue, T fallback) {
    if (queue.empty()) return fallback;
    T value = queue.front();
    queue.pop_front();
    return value;
}

// Starts a log entry with its number and name; the slot function adds the arguments and the
// result. The index is not checked here, so slot must lie in 0 to PIXA_SLOT_COUNT - 1, which holds
// for the constants the slot functions pass.
RecordedCall make_call(int slot) {
    RecordedCall call;
    call.slot = slot;
    call.name = kSlotNames[slot];
    return call;
}

// The render state and what it points to, as the call received them.
void note_state(RecordedCall &call, const PixaRenderState *state) {
    // A null state leaves has_state untouched, which is how a reader tells "no state passed" from
    // a state full of zeros.
    if (!state) return;
    call.has_state = true;
    // This copies the pointer members as they are, and they may dangle once the caller has moved
    // on. Read the arrays from the three vectors filled below, not through the copied pointers.
    call.state.state = *state;
    // The arrays have fixed lengths of 4, 4 and 6 elements, and a non-null pointer must have that
    // many behind it. A null pointer leaves its vector empty.
    if (state->color_offsets) call.state.color_offsets.assign(state->color_offsets, state->color_offsets + 4);
    if (state->mesh_transform) call.state.mesh_transform.assign(state->mesh_transform, state->mesh_transform + 4);
    if (state->world_matrix) call.state.world_matrix.assign(state->world_matrix, state->world_matrix + 6);
}

// The texture build record as the call received it.
void note_build(RecordedCall &call, const PixaTextureBuild *build) {
    if (!build) return;
    call.has_build = true;
    // Taken before the slot function writes to the record, so build_in shows what the caller
    // passed in and not the block handed back.
    call.build_in = *build;
}

}  // namespace

// Reads one texel from the tightly packed rows, without the padding that the upload blocks may
// have had. With width 10 and 4 bytes per texel, (3, 2) is at (2 * 10 + 3) * 4 = byte 92.
// Coordinates outside the texture give 0, which looks the same as a texel holding 0.
uint32_t RecordedTexture::pixel(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    size_t offset = ((size_t)y * (size_t)width + (size_t)x) * (size_t)bytes_per_texel;
    uint32_t value = 0;
    // Copies at most 4 bytes, so that value cannot overflow. For narrower texels the remaining
    // bytes keep the zero set above.
    std::memcpy(&value, pixels.data() + offset, bytes_per_texel < 4 ? (size_t)bytes_per_texel : 4);
    return value;
}

// Construction makes the recorder current and destruction takes it out again, so a scoped recorder
// receives the table's calls for just as long as it lives.
RecordingBackend::RecordingBackend() { install(); }

RecordingBackend::~RecordingBackend() { uninstall(); }

RecordingBackend *RecordingBackend::current() {
    std::lock_guard<std::mutex> lock(g_current_mutex);
    return g_current;
}

void RecordingBackend::install() {
    std::lock_guard<std::mutex> lock(g_current_mutex);
    // Without this check a second install would set previous_ to this recorder itself, and
    // uninstall would then leave it current.
    if (g_current == this) return;
    previous_ = g_current;
    g_current = this;
}

// Hands the table back to the recorder that was current before this one. If another recorder is
// current by now, g_current stays as it is and only this one's link is cleared.
void RecordingBackend::uninstall() {
    std::lock_guard<std::mutex> lock(g_current_mutex);
    if (g_current == this) g_current = previous_;
    previous_ = nullptr;
}

// The checked way to a name, for numbers from outside: anything out of range yields "?" instead of
// reading past the array.
const char *RecordingBackend::slot_name(int slot) {
    return slot >= 0 && slot < PIXA_SLOT_COUNT ? kSlotNames[slot] : "?";
}

// ---- the log ----

void RecordingBackend::record(RecordedCall &&call) {
    // The callback gets a copy of its own, made under the lock and used after it is released. It
    // can therefore call clear() or trigger further recorded calls without invalidating its
    // argument, and other threads are not kept waiting while it runs.
    RecordedCall copy;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        calls_.push_back(std::move(call));
        // Copies from the log because call has just been moved from. The copy is skipped when no
        // callback is set, since an entry may carry whole vertex and pixel arrays.
        if (on_call) copy = calls_.back();
    }
    if (on_call) on_call(copy);
}

// Returns a snapshot: calls logged later do not show up in it, and clear() does not affect it.
std::vector<RecordedCall> RecordingBackend::calls() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return calls_;
}

size_t RecordingBackend::count(int slot) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    size_t n = 0;
    // The comparison yields 0 or 1, so the sum is the number of matching entries.
    for (const RecordedCall &call : calls_) n += call.slot == slot;
    return n;
}

size_t RecordingBackend::size() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return calls_.size();
}

std::vector<RecordedCall> RecordingBackend::calls_of(int slot) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<RecordedCall> out;
    for (const RecordedCall &call : calls_)
        if (call.slot == slot) out.push_back(call);
    return out;
}

// Searches from the newest entry backwards. A negative slot matches any entry, so last(-1) is the
// latest call of all. With no match a default RecordedCall comes back, so check count() or size()
// first where the difference matters.
RecordedCall RecordingBackend::last(int slot) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
        if (slot < 0 || it->slot == slot) return *it;
    return RecordedCall();
}

// Gives the bare order of calls, handy for comparing a whole sequence at once; names() is the same
// list in readable form.
std::vector<int> RecordingBackend::slots() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<int> out;
    for (const RecordedCall &call : calls_) out.push_back(call.slot);
    return out;
}

std::vector<std::string> RecordingBackend::names() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const RecordedCall &call : calls_) out.push_back(call.name);
    return out;
}

// Writes one line per call, for example "1 SetViewSize(640, 480, 1f, 1f)". Integers come first and
// floats after them, whatever their order in the real signature.
std::string RecordingBackend::log() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::ostringstream out;
    for (const RecordedCall &call : calls_) {
        out << call.slot << ' ' << call.name << '(';
        // Shared by both loops, so a comma also stands between the last integer and the first
        // float, and none appears in front when there are no integers.
        const char *separator = "";
        for (int64_t value : call.ints) {
            out << separator << value;
            separator = ", ";
        }
        for (float value : call.floats) {
            out << separator << value << 'f';
            separator = ", ";
        }
        out << ')';
        // Only the sizes of meshes and byte blocks are printed; their contents stay in the
        // recorded call.
        if (call.has_mesh)
            out << " mesh " << call.mesh.vertex_count << "v " << call.mesh.index_count << "i fmt "
                << call.mesh.vertex_format;
        if (!call.bytes.empty()) out << " bytes " << call.bytes.size();
        // A result of 0 is left out, so in this text a refused lock looks like a call that returns
        // nothing. Use RecordedCall::result to see the value itself.
        if (call.result != 0) out << " -> " << call.result;
        out << '\n';
    }
    return out.str();
}

void RecordingBackend::clear() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Only the log is emptied. Recorded textures and buffers, drop marks, scripted answers and the
    // rendering depth all carry on, so this can be used in the middle of a sequence.
    calls_.clear();
}

int32_t RecordingBackend::rendering_depth() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return rendering_depth_;
}

// Overrides one 32-bit word of the answer to GetRendererInfo. The mask bit marks the word as set,
// so an override with the value 0 also takes effect. Words are numbered 0 to 8, and other numbers
// are ignored.
void RecordingBackend::set_renderer_info(int word, uint32_t value) {
    if (word < 0 || word > 8) return;
    reinterpret_cast<uint32_t *>(&renderer_info)[word] = value;
    renderer_info_mask |= 1u << word;
}

// ---- textures and buffers ----

const RecordedTexture *RecordingBackend::texture(PixaTextureHandle handle) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = textures_.find(handle);
    return it == textures_.end() ? nullptr : &it->second;
}

// Prefers the texture under construction, so a test can look at it between Begin and End. That
// pointer refers to building_ itself, whose contents MakeTexture_End moves away; ask again after
// the build has ended.
const RecordedTexture *RecordingBackend::last_texture() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (building_active_) return &building_;
    // texture() locks mutex_ a second time on the same thread, which is one reason why the mutex
    // has to be recursive.
    return texture(last_texture_);
}

const RecordedVertexBuffer *RecordingBackend::vertex_buffer(PixaVertexBufferHandle handle) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = vertex_buffers_.find(handle);
    return it == vertex_buffers_.end() ? nullptr : &it->second;
}

// Makes later TryToLockTexture calls for this handle answer 0 unless a scripted result comes
// first. The recorded pixels stay, and no slot function removes the mark again.
void RecordingBackend::drop_texture(PixaTextureHandle handle) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    dropped_textures_[handle] = true;
}

// Besides failing later locks by default, the mark stops DrawIndexedTriangles from copying
// vertices and indices out of this buffer.
void RecordingBackend::drop_vertex_buffer(PixaVertexBufferHandle handle) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    dropped_vertex_buffers_[handle] = true;
}

// Fake handles: distinct, aligned and never 1 or 3 (values with a meaning in handle slots).
PixaTextureHandle RecordingBackend::next_texture_handle() {
    next_handle_ += 0x10;
    return reinterpret_cast<PixaTextureHandle>(next_handle_);
}

// Draws on the same counter as the texture handles, so a generated buffer handle never has the
// same value as a generated texture handle.
PixaVertexBufferHandle RecordingBackend::next_vertex_buffer_handle() {
    next_handle_ += 0x10;
    return reinterpret_cast<PixaVertexBufferHandle>(next_handle_);
}

// Copies the block handed out last into the texture.
void RecordingBackend::retire_block(RecordedTexture &texture) {
    // No block is outstanding, either because none was handed out or because the last one has
    // already been copied.
    if (block_rows_ <= 0) return;
    size_t row_bytes = (size_t)texture.width * (size_t)texture.bytes_per_texel;
    // Source rows are block_stride_ apart and target rows row_bytes apart, so the padding is
    // dropped here. With 40 bytes per row and a stride of 48, block row 2 is read at byte 96 and
    // lands 80 bytes after the block's first row.
    for (int32_t r = 0; r < block_rows_; r++)
        std::memcpy(texture.pixels.data() + (size_t)(block_first_row_ + r) * row_bytes,
                    block_.get() + (size_t)r * (size_t)block_stride_, row_bytes);
    texture.rows_written = block_first_row_ + block_rows_;
    // Marks the block as taken, so a second call in a row does nothing.
    block_rows_ = 0;
}

// Hands out the next block of rows in memory of its own, sized exactly, so that a write past the block
// is caught by the memory checker rather than landing in the next rows.
void RecordingBackend::hand_out_block(RecordedTexture &texture, PixaTextureBuild *build) {
    int32_t first = texture.rows_written;
    int32_t left = texture.height - first;
    // Everything has been handed out, or the texture has no rows. A null destination and zero rows
    // tell the caller so.
    if (left <= 0) {
        build->destination = nullptr;
        build->rows = 0;
        build->stride = 0;
        // Counts requests made after the last row. The check on blocks keeps a texture of height 0
        // from being counted when Begin itself finds nothing to hand out.
        if (texture.blocks > 0) texture.more_past_end++;
        return;
    }
    // A setting of zero or less means the whole texture in one block, and the last block is cut to
    // the rows that are left.
    int32_t rows = texture_rows_per_block > 0 && texture_rows_per_block < left ? texture_rows_per_block : left;
    // Padding makes the stride larger than the row, which shows up callers that ignore it: width
    // 10 at 4 bytes with padding 8 gives a stride of 48, not 40.
    int32_t stride = texture.width * texture.bytes_per_texel + (texture_row_padding > 0 ? texture_row_padding : 0);
    size_t bytes = (size_t)rows * (size_t)stride;
    block_.reset(new uint8_t[bytes]);
    // A fixed non-zero pattern, so that rows the caller never wrote stand out in the recorded
    // pixels instead of passing for zeros.
    std::memset(block_.get(), 0xCD, bytes);
    block_first_row_ = first;
    block_rows_ = rows;
    block_stride_ = stride;
    texture.blocks++;
    build->destination = block_.get();
    build->rows = rows;
    build->stride = stride;
}

// ---- the slots ----

struct RecordingBackend::Slots {
    // Every slot function follows one pattern: fetch the recorder, give up if there is none, copy
    // the inputs before anything is written back, do the work under mutex_, then add the
    // statistics and log the call last. Logging last matters because record() moves the entry away
    // and on_call should see it complete, with its result.
    static RecordingBackend *rec() { return RecordingBackend::current(); }

    // Call this once the mesh or the integers are in the entry, as host_stats reads them from
    // there. The caller's values are saved first, then the built-in numbers go in, and the
    // fill_stats hook runs last so that it can override them.
    static void stats(RecordingBackend *r, RecordedCall &call, int slot, PixaStats *s) {
        if (s == nullptr) return;
        call.has_stats = true;
        call.stats_in = *s;
        if (r->host_statistics) host_stats(call, slot, s);
        if (r->fill_stats) r->fill_stats(slot, s);
    }

    // Imitates the counters of a host for the few slots listed and leaves the record alone for the
    // rest. Flags are added to those already set, while the counts replace the old values.
    static void host_stats(const RecordedCall &call, int slot, PixaStats *s) {
        switch (slot) {
        case PIXA_SLOT_DRAW_INDEXED_TRIANGLES:
            s->flags |= 1;
            s->batches = 1;
            s->vertices = call.mesh.vertex_count;
            // Without indices the vertices are taken as quads, four vertices making two triangles
            // of six indices: 8 vertices count as 12 indices. The division comes first, so an
            // incomplete quad adds nothing.
            s->indices = call.mesh.index_count != 0 ? call.mesh.index_count : call.mesh.vertex_count / 4 * 6;
            break;
        case PIXA_SLOT_FILTER_QUAD:
            s->flags |= 2;
            s->blits = 1;
            // Integers 0 to 3 are x0, y0, x1 and y1, so this is width times height: (10, 20) to
            // (50, 40) gives 40 * 20 = 800.
            s->blit_pixels = (uint32_t)((call.i(2) - call.i(0)) * (call.i(3) - call.i(1)));
            break;
        case PIXA_SLOT_START_TEXTURE_DRAW_BUFFER:
        case PIXA_SLOT_END_TEXTURE_DRAW_BUFFER:
            s->flags |= 32;
            s->render_target_changes = 1;
            break;
        default:
            break;
        }
    }

    static void GetRendererInfo(PixaInfo *info) {
        RecordingBackend *r = rec();
        if (!r || !info) return;
        RecordedCall call = make_call(PIXA_SLOT_GET_RENDERER_INFO);
        call.has_info = true;
        call.info_in = *info;
        // Only words chosen through set_renderer_info are replaced. The others keep what the
        // caller put there, and info_in and info_out together show the difference.
        for (int word = 0; word < 9; word++)
            if (r->renderer_info_mask & (1u << word))
                reinterpret_cast<uint32_t *>(info)[word] = reinterpret_cast<const uint32_t *>(&r->renderer_info)[word];
        call.info_out = *info;
        r->record(std::move(call));
    }

    static void SetViewSize(int32_t width, int32_t height, float sx, float sy) {
        RecordingBackend *r = rec();
        if (!r) return;
        RecordedCall call = make_call(PIXA_SLOT_SET_VIEW_SIZE);
        call.ints = {width, height};
        call.floats = {sx, sy};
        r->record(std::move(call));
    }

    static void StartTile(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t padding, PixaStats *s) {
        RecordingBackend *r = rec();
        if (!r) return;
        RecordedCall call = make_call(PIXA_SLOT_START_TILE);
        call.ints = {x0, y0, x1, y1, padding};
        stats(r, call, PIXA_SLOT_START_TILE, s);
        r->record(std::move(call));
    }

    static void EndTile(PixaStats *s) {
        RecordingBackend *r = rec();
        if (!r) return;
        RecordedCall call = make_call(PIXA_SLOT_END_TILE);
        stats(r, call, PIXA_SLOT_END_TILE, s);
        r->record(std::move(call));
    }

    static void SetAntialiasTexture(int32_t texels, const uint8_t *rgba) {
        RecordingBackend *r = rec();
        if (!r) return;
        RecordedCall call = make_call(PIXA_SLOT_SET_ANTIALIAS_TEXTURE);
        call.ints = {texels};
        call.pointers = {rgba};
        // Four bytes per texel, so 256 texels store 1024 bytes. With a null pointer or a count
        // that is not positive, bytes stays empty and only the arguments are logged.
        if (rgba && texels > 0) call.bytes.assign(rgba, rgba + (size_t)texels * 4);
        r->record(std::move(call));
    }

    static void ClearMaskBits(uint32_t bits) {
        RecordingBackend *r = rec();
        if (!r) return;
        RecordedCall call = make_call(PIXA_SLOT_CLEAR_MASK_BITS);
        call.ints = {bits};
        r->record(std::move(call));
    }

    static void ClearAntialiasIds(void) {
        RecordingBackend *r = rec();
        if (!r) return;
        r->record(make_call(PIXA_SLOT_CLEAR_ANTIALIAS_IDS));
    }

    static void FilterQuad(PixaRenderState *state, int32_t x0, int32_t y0, int32_t x1, int32_t y1, PixaStats *s) {
        RecordingBackend *r = rec();
        if (!r) return;
        RecordedCall call = make_call(PIXA_SLOT_FILTER_QUAD);
        call.ints = {x0, y0, x1, y1};
        call.pointers = {state};
        // Has to come before the scripted texture is stored below, so that the log keeps the
        // texture the caller passed in.
        note_state(call, state);
        {
            std::lock_guard<std::recursive_mutex> lock(r->mutex_);
            if (state && !r->filter_quad_results.empty()) {
                // The answer goes back through the state's texture field, since the function
                // returns nothing. With no scripted result the field is left as it was and the
                // logged result stays at its default.
                state->texture = r->filter_quad_results.front();
                r->filter_quad_results.pop_front();
                call.result = (int64_t)(uintptr_t)state->texture;
            }
        }
        stats(r, call, PIXA_SLOT_FILTER_QUAD, s);
        r->record(std::move(call));
    }

    static void DrawIndexedTriangles(const PixaRenderState *state, const PixaMeshData *mesh,
                                     PixaVertexBufferHandle buffer, PixaStats *s) {
        RecordingBackend *r = rec();
        if (!r) return;
        RecordedCall call = make_call(PIXA_SLOT_DRAW_INDEXED_TRIANGLES);
        call.pointers = {state, mesh, buffer};
        note_state(call, state);
        if (mesh) {
            call.has_mesh = true;
            call.mesh = *mesh;
            // Format 0 has 8 bytes per vertex and every other format 16. Both byte counts below
            // depend on this, and too large a size would read past the caller's data.
            size_t vertex_size = mesh->vertex_format == 0 ? 8 : 16;
            size_t vertex_bytes = vertex_size * mesh->vertex_count;
            size_t index_bytes = sizeof(uint16_t) * mesh->index_count;
            // The buffer handle decides what mesh->vertices and mesh->indices mean: byte offsets
            // into the buffer when there is one, otherwise addresses in the caller's memory.
            if (buffer) {
                // Offsets into an uploaded buffer: copy from the recorded buffer when it is known.
                call.mesh_in_buffer = true;
                std::lock_guard<std::recursive_mutex> lock(r->mutex_);
                const RecordedVertexBuffer *vb = r->vertex_buffer(buffer);
                // For an unknown or dropped buffer the call is still logged, with mesh_in_buffer
                // set but no vertices or indices.
                if (vb && !r->dropped_vertex_buffers_.count(buffer)) {
                    // A range that reaches past the end of the buffer is not copied. Vertices and
                    // indices are checked separately, so one can be present without the other.
                    if (mesh->vertices + vertex_bytes <= vb->vertices.size())
                        call.vertices.assign(vb->vertices.begin() + (ptrdiff_t)mesh->vertices,
                                             vb->vertices.begin() + (ptrdiff_t)(mesh->vertices + vertex_bytes));
                    if (mesh->index_count && mesh->indices + index_bytes <= vb->indices.size()) {
                        call.indices.resize(mesh->index_count);
                        // The recorded indices are kept as raw bytes and the offset counts bytes,
                        // so they are copied into 16-bit elements rather than read through a cast
                        // pointer. The resize above must come first to make room.
                        std::memcpy(call.indices.data(), vb->indices.data() + mesh->indices, index_bytes);
                    }
                }
            } else {
                // The data belongs to the caller and need only last for this call, hence the full
                // copy into the entry.
                const uint8_t *v = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(mesh->vertices));
                if (v && vertex_bytes) call.vertices.assign(v, v + vertex_bytes);
                const uint16_t *ix = reinterpret_cast<const uint16_t *>(static_cast<uintptr_t>(mesh->indices));
                if (ix && mesh->index_count) call.indices.assign(ix, ix + mesh->index_count);
            }
        }
        stats(r, call, PIXA_SLOT_DRAW_INDEXED_TRIANGLES, s);
        r->record(std::move(call));
    }

    // Opens a build: Begin hands out the first block, each MakeTexture_More takes one back and
    // gives the next, and MakeTexture_End takes the last and files the texture. There is one build
    // at a time, and a new Begin replaces an unfinished one.
    static int32_t MakeTexture_Begin(PixaTextureHandle *slot, int32_t width, int32_t height, int32_t format,
                                     uint32_t flags, PixaTextureBuild *build, PixaStats *s) {
        RecordingBackend *r = rec();
        if (!r) return 0;
        RecordedCall call = make_call(PIXA_SLOT_MAKE_TEXTURE_BEGIN);
        call.ints = {width, height, format, flags};
        call.pointers = {slot, build};
        note_build(call, build);
        // Taken before the size check, so a refused size still uses up one scripted answer.
        int32_t result = pop_or(r->make_texture_begin_results, r->make_texture_begin_default);
        // Sizes no device holds are refused, as the software back end refuses them.
        if (width > 16384 || height > 16384 || (int64_t)width * height > (int64_t)16 << 20) result = 0;
        if (result && build && width >= 0 && height >= 0) {
            std::lock_guard<std::recursive_mutex> lock(r->mutex_);
            RecordedTexture texture;
            texture.slot = slot;
            texture.width = width;
            texture.height = height;
            texture.format = format;
            texture.flags = flags;
            // Format 1 is stored with one byte per texel and always reports layout 0; the
            // configured texture_layout applies to the four-byte formats.
            texture.bytes_per_texel = format == 1 ? 1 : 4;
            texture.layout = format == 1 ? 0 : (uint32_t)r->texture_layout;
            texture.pixels.assign((size_t)width * (size_t)height * (size_t)texture.bytes_per_texel, 0);
            r->building_ = std::move(texture);
            r->building_active_ = true;
            // Forgets a block left over from an unfinished build, which retire_block would
            // otherwise copy into the new texture.
            r->block_rows_ = 0;
            build->layout = r->building_.layout;
            r->hand_out_block(r->building_, build);
        }
        call.result = result;
        stats(r, call, PIXA_SLOT_MAKE_TEXTURE_BEGIN, s);
        r->record(std::move(call));
        return result;
    }

    // The caller must be done with the previous block by now: it is copied into the texture, and
    // its memory is freed as soon as a new block is made.
    static void MakeTexture_More(PixaTextureBuild *build) {
        RecordingBackend *r = rec();
        if (!r) return;
        RecordedCall call = make_call(PIXA_SLOT_MAKE_TEXTURE_MORE);
        call.pointers = {build};
        note_build(call, build);
        {
            std::lock_guard<std::recursive_mutex> lock(r->mutex_);
            if (r->building_active_ && build) {
                r->retire_block(r->building_);
                r->hand_out_block(r->building_, build);
                // Logs what was handed out; the record as the caller passed it is already in
                // build_in. Both numbers are 0 once no rows are left, and ints stays empty when no
                // build is open.
                call.ints = {build->rows, build->stride};
            }
        }
        r->record(std::move(call));
    }

    // Ends the build without checking that all rows were requested. rows_written in the recorded
    // texture shows how far the caller got.
    static PixaTextureHandle MakeTexture_End(PixaTextureBuild *build, PixaStats *s) {
        RecordingBackend *r = rec();
        if (!r) return nullptr;
        RecordedCall call = make_call(PIXA_SLOT_MAKE_TEXTURE_END);
        call.pointers = {build};
        note_build(call, build);
        PixaTextureHandle handle = nullptr;
        {
            std::lock_guard<std::recursive_mutex> lock(r->mutex_);
            if (r->building_active_) {
                r->retire_block(r->building_);
                // Scripted handles come first. The same queue serves EndTextureDrawBuffer and
                // MakeTextureFromResource, so its entries are used in the order in which these
                // calls happen. With null_texture_handles set, an empty queue gives null.
                handle = pop_or<PixaTextureHandle>(r->texture_handles,
                                                   r->null_texture_handles ? nullptr : r->next_texture_handle());
                r->building_.handle = handle;
                r->building_.finished = true;
                r->building_active_ = false;
                // Frees the block's memory at once, so that a memory checker can catch a caller
                // that still writes through the old destination.
                r->block_.reset();
                // A null handle means that creation failed, so the texture is discarded and
                // last_texture_ keeps its earlier value. A scripted handle used before replaces
                // the older record.
                if (handle) {
                    r->textures_[handle] = std::move(r->building_);
                    r->last_texture_ = handle;
                }
                r->building_ = RecordedTexture();
            }
        }
        call.result = (int64_t)(uintptr_t)handle;
        stats(r, call, PIXA_SLOT_MAKE_TEXTURE_END, s);
        r->record(std::move(call));
        return handle;
    }

    static int32_t MakeVertexBuffer_Begin(PixaVertexBufferHandle *slot, int32_t format, int32_t vertex_bytes,
                                          int32_t index_bytes, PixaVertexBufferBuild *build, PixaStats *s) {
        RecordingBackend *r = rec();
        if (!r) return 0;
        RecordedCall call = make_call(PIXA_SLOT_MAKE_VERTEX_BUFFER_BEGIN);
        call.ints = {format, vertex_bytes, index_bytes};
        call.pointers = {slot, build};
        int32_t result = pop_or(r->make_vertex_buffer_begin_results, r->make_vertex_buffer_begin_default);
        if (result && build && vertex_bytes >= 0 && index_bytes >= 0) {
            std::lock_guard<std::recursive_mutex> lock(r->mutex_);
            RecordedVertexBuffer vb;
            vb.slot = slot;
            vb.format = format;
            // Both sizes are in bytes, and the memory starts as zeros, so parts the caller leaves
            // unwritten read as 0.
            vb.vertices.assign((size_t)vertex_bytes, 0);
            vb.indices.assign((size_t)index_bytes, 0);
            r->vb_building_ = std::move(vb);
            r->vb_active_ = true;
            // The caller writes straight into the recorder's own vectors, with no copy step as
            // there is for textures. The pointers are taken from vb_building_, the final owner,
            // and stay good until the build ends or another Begin replaces it. For a size of zero
            // the pointer may be null.
            build->vertices = r->vb_building_.vertices.data();
            build->indices = r->vb_building_.indices.data();
        }
        call.result = result;
        stats(r, call, PIXA_SLOT_MAKE_VERTEX_BUFFER_BEGIN, s);
        r->record(std::move(call));
        return result;
    }

    static void Unused13(void) {
        RecordingBackend *r = rec();
        if (!r) return;
        r->record(make_call(PIXA_SLOT_UNUSED_13));
    }

    // Closes the build opened by MakeVertexBuffer_Begin. Without an open build it returns null and
    // leaves the caller's record unchanged.
    static PixaVertexBufferHandle MakeVertexBuffer_End(PixaVertexBufferBuild *build, PixaStats *s) {
        RecordingBackend *r = rec();
        if (!r) return nullptr;
        RecordedCall call = make_call(PIXA_SLOT_MAKE_VERTEX_BUFFER_END);
        call.pointers = {build};
        PixaVertexBufferHandle handle = nullptr;
        {
            std::lock_guard<std::recursive_mutex> lock(r->mutex_);
            if (r->vb_active_) {
                handle = pop_or<PixaVertexBufferHandle>(r->vertex_buffer_handles, r->next_vertex_buffer_handle());
                // The id is separate from the handle and goes back through the build record. The
                // counter moves on even when a scripted id is used, so generated ids can have
                // gaps.
                uint32_t id = pop_or<uint32_t>(r->vertex_buffer_ids, r->next_vb_id_++);
                if (build) build->buffer_id = id;
                r->vb_building_.handle = handle;
                r->vb_building_.id = id;
                r->vb_building_.finished = true;
                r->vb_active_ = false;
                // A scripted null handle drops the buffer's contents, though the id has already
                // been given out and logged.
                if (handle) r->vertex_buffers_[handle] = std::move(r->vb_building_);
                r->vb_building_ = RecordedVertexBuffer();
                call.ints = {id};
            }
        }
        call.result = (int64_t)(uintptr_t)handle;
        stats(r, call, PIXA_SLOT_MAKE_VERTEX_BUFFER_END, s);
        r->record(std::move(call));
        return handle;
    }

    // Answers 1 for any handle that is not marked as dropped, known to the recorder or not. A
    // scripted result takes precedence over the mark.
    static int32_t TryToLockTexture(PixaTextureHandle handle, PixaTextureHandle *slot, PixaStats *s) {
        RecordingBackend *r = rec();
        if (!r) return 0;
        RecordedCall call = make_call(PIXA_SLOT_TRY_TO_LOCK_TEXTURE);
        call.pointers = {handle, slot};
        int32_t result;
        {
            std::lock_guard<std::recursive_mutex> lock(r->mutex_);
            result = pop_or(r->lock_texture_results, r->dropped_textures_.count(handle) ? 0 : 1);
        }
        call.result = result;
        stats(r, call, PIXA_SLOT_TRY_TO_LOCK_TEXTURE, s);
        r->record(std::move(call));
        return result;
    }

    static int32_t TryToLockVertexBuffer(PixaVertexBufferHandle handle, PixaVertexBufferHandle *slot,
                                         PixaStats *s) {
        RecordingBackend *r = rec();
        if (!r) return 0;
        RecordedCall call = make_call(PIXA_SLOT_TRY_TO_LOCK_VERTEX_BUFFER);
        call.pointers = {handle, slot};
        int32_t result;
        {
            std::lock_guard<std::recursive_mutex> lock(r->mutex_);
            // lose_vertex_buffers makes every lock fail by default, whatever the handle. It is
            // read on each call, so it can be switched in the middle of a sequence.
            int32_t otherwise = r->lose_vertex_buffers || r->dropped_vertex_buffers_.count(handle) ? 0 : 1;
            result = pop_or(r->lock_vertex_buffer_results, otherwise);
            // A failed lock is remembered, whether scripted or not: later locks of this buffer
            // fail by default and draws no longer copy from it. TryToLockTexture keeps no such
            // memory of a failure.
            if (result == 0) r->dropped_vertex_buffers_[handle] = true;
        }
        call.result = result;
        stats(r, call, PIXA_SLOT_TRY_TO_LOCK_VERTEX_BUFFER, s);
        r->record(std::move(call));
        return result;
    }

    static void UnlockHandles(PixaStats *s) {
        RecordingBackend *r = rec();
        if (!r) return;
        RecordedCall call = make_call(PIXA_SLOT_UNLOCK_HANDLES);
        stats(r, call, PIXA_SLOT_UNLOCK_HANDLES, s);
        r->record(std::move(call));
    }

    static void FreeTexture(PixaTextureHandle handle, PixaTextureHandle *slot, PixaStats *s) {
        RecordingBackend *r = rec();
        if (!r) return;
        RecordedCall call = make_call(PIXA_SLOT_FREE_TEXTURE);
        // The third pointer is what the caller's slot held at the time of the call, so a test can
        // tell whether the slot was cleared before or after freeing.
        call.pointers = {handle, slot, slot != nullptr ? *slot : nullptr};
        {
            std::lock_guard<std::recursive_mutex> lock(r->mutex_);
            auto it = r->textures_.find(handle);
            // Only marked, not erased, so the contents can still be examined afterwards. An
            // unknown handle is logged and otherwise ignored.
            if (it != r->textures_.end()) it->second.freed = true;
        }
        stats(r, call, PIXA_SLOT_FREE_TEXTURE, s);
        r->record(std::move(call));
    }

    // Works as FreeTexture does: the buffer stays in the map with its freed flag set, and the
    // value in the caller's slot is logged.
    static void FreeVertexBuffer(PixaVertexBufferHandle handle, PixaVertexBufferHandle *slot, PixaStats *s) {
        RecordingBackend *r = rec();
        if (!r) return;
        RecordedCall call = make_call(PIXA_SLOT_FREE_VERTEX_BUFFER);
        call.pointers = {handle, slot, slot != nullptr ? *slot : nullptr};
        {
            std::lock_guard<std::recursive_mutex> lock(r->mutex_);
            auto it = r->vertex_buffers_.find(handle);
            if (it != r->vertex_buffers_.end()) it->second.freed = true;
        }
        stats(r, call, PIXA_SLOT_FREE_VERTEX_BUFFER, s);
        r->record(std::move(call));
    }

    // Only logged. The pixels change in UpdateTexture_Region, which does not check that Begin was
    // called first.
    static void UpdateTexture_Begin(PixaTextureHandle handle, PixaTextureHandle *slot, PixaStats *s) {
        RecordingBackend *r = rec();
        if (!r) return;
        RecordedCall call = make_call(PIXA_SLOT_UPDATE_TEXTURE_BEGIN);
        call.pointers = {handle, slot};
        stats(r, call, PIXA_SLOT_UPDATE_TEXTURE_BEGIN, s);
        r->record(std::move(call));
    }

    static void UpdateTexture_Region(PixaTextureHandle handle, PixaTextureHandle *slot, int32_t x, int32_t y,
                                     int32_t stride, int32_t width, int32_t height, const void *pixels,
                                     int32_t format) {
        RecordingBackend *r = rec();
        if (!r) return;
        RecordedCall call = make_call(PIXA_SLOT_UPDATE_TEXTURE_REGION);
        call.ints = {x, y, stride, width, height, format};
        call.pointers = {handle, slot, pixels};
        // The same rule as in MakeTexture_Begin: one byte per texel for format 1, four for the
        // others.
        size_t texel = format == 1 ? 1 : 4;
        if (pixels && width > 0 && height > 0) {
            const uint8_t *p = static_cast<const uint8_t *>(pixels);
            size_t row = (size_t)width * texel;
            // Gathers the rows without the gaps between them. With width 3 at 4 bytes and a stride
            // of 16, the second row is read at byte 16 and stored at byte 12. The signed offset
            // also allows a negative stride, where pixels points at the row highest in memory.
            for (int32_t yy = 0; yy < height; yy++)
                call.bytes.insert(call.bytes.end(), p + (ptrdiff_t)yy * stride, p + (ptrdiff_t)yy * stride + row);
            // Apply the region to the recorded texture when it fits.
            std::lock_guard<std::recursive_mutex> lock(r->mutex_);
            auto it = r->textures_.find(handle);
            // A region that sticks out, or whose texel size differs from the texture's, is logged
            // but not applied; it is never clipped. Textures still being built are not in the map
            // and so are not touched either.
            if (it != r->textures_.end() && (size_t)it->second.bytes_per_texel == texel && x >= 0 && y >= 0 &&
                x + width <= it->second.width && y + height <= it->second.height) {
                RecordedTexture &t = it->second;
                for (int32_t yy = 0; yy < height; yy++)
                    std::memcpy(t.pixels.data() + ((size_t)(y + yy) * (size_t)t.width + (size_t)x) * texel,
                                call.bytes.data() + (size_t)yy * row, row);
            }
        }
        r->record(std::move(call));
    }

    static void UpdateTexture_End(PixaTextureHandle handle, PixaTextureHandle *slot, PixaStats *s) {
        RecordingBackend *r = rec();
        if (!r) return;
        RecordedCall call = make_call(PIXA_SLOT_UPDATE_TEXTURE_END);
        call.pointers = {handle, slot};
        stats(r, call, PIXA_SLOT_UPDATE_TEXTURE_END, s);
        r->record(std::move(call));
    }

    static int32_t StartTextureDrawBuffer(const int32_t *rect, int32_t zero, uint32_t flags, int32_t zero2,
                                          PixaStats *s) {
        RecordingBackend *r = rec();
        if (!r) return 0;
        RecordedCall call = make_call(PIXA_SLOT_START_TEXTURE_DRAW_BUFFER);
        // Without a rectangle the three other values move to the front: flags is integer 5 with a
        // rectangle and integer 1 without. Check pointers[0] before relying on positions.
        if (rect) call.ints = {rect[0], rect[1], rect[2], rect[3]};
        call.ints.push_back(zero);
        call.ints.push_back(flags);
        call.ints.push_back(zero2);
        call.pointers = {rect};
        int32_t result;
        {
            std::lock_guard<std::recursive_mutex> lock(r->mutex_);
            result = pop_or(r->start_texture_draw_buffer_results, r->start_texture_draw_buffer_default);
        }
        call.result = result;
        stats(r, call, PIXA_SLOT_START_TEXTURE_DRAW_BUFFER, s);
        r->record(std::move(call));
        return result;
    }

    // Returns a handle but files no texture under it, as the recorder draws nothing. Looking up a
    // newly generated handle from here with texture() gives null.
    static PixaTextureHandle EndTextureDrawBuffer(PixaStats *s) {
        RecordingBackend *r = rec();
        if (!r) return nullptr;
        RecordedCall call = make_call(PIXA_SLOT_END_TEXTURE_DRAW_BUFFER);
        PixaTextureHandle handle;
        {
            std::lock_guard<std::recursive_mutex> lock(r->mutex_);
            handle = pop_or<PixaTextureHandle>(r->texture_handles, r->next_texture_handle());
        }
        call.result = (int64_t)(uintptr_t)handle;
        stats(r, call, PIXA_SLOT_END_TEXTURE_DRAW_BUFFER, s);
        r->record(std::move(call));
        return handle;
    }

    static void DescribeTexture(PixaTextureHandle handle, uint32_t *description) {
        RecordingBackend *r = rec();
        if (!r) return;
        RecordedCall call = make_call(PIXA_SLOT_DESCRIBE_TEXTURE);
        call.pointers = {handle, description};
        // Fills three words: width, height and size in bytes. A texture of 8 by 4 with 4 bytes per
        // texel gives 8, 4 and 128, and an unknown handle gives zeros. The caller's array must
        // have room for all three.
        if (description) {
            std::lock_guard<std::recursive_mutex> lock(r->mutex_);
            const RecordedTexture *t = r->texture(handle);
            description[0] = t ? (uint32_t)t->width : 0;
            description[1] = t ? (uint32_t)t->height : 0;
            description[2] = t ? (uint32_t)t->pixels.size() : 0;
        }
        r->record(std::move(call));
    }

    static void DescribeVertexBuffer(PixaVertexBufferHandle handle, uint32_t *description) {
        RecordingBackend *r = rec();
        if (!r) return;
        RecordedCall call = make_call(PIXA_SLOT_DESCRIBE_VERTEX_BUFFER);
        call.pointers = {handle, description};
        if (description) {
            std::lock_guard<std::recursive_mutex> lock(r->mutex_);
            const RecordedVertexBuffer *vb = r->vertex_buffer(handle);
            // Writes a single word, the vertex and index bytes together, or 0 for an unknown
            // handle.
            description[0] = vb ? (uint32_t)(vb->vertices.size() + vb->indices.size()) : 0;
        }
        r->record(std::move(call));
    }

    // Only the three pointers are logged. Nothing is written through slot, so the caller's handle
    // stays as it was.
    static void WrapHostTexture(void *host_texture, void *zero, PixaTextureHandle *slot) {
        RecordingBackend *r = rec();
        if (!r) return;
        RecordedCall call = make_call(PIXA_SLOT_WRAP_HOST_TEXTURE);
        call.pointers = {host_texture, zero, slot};
        r->record(std::move(call));
    }

    static void StartMasking(const int32_t *rect, int32_t mask_slot, PixaStats *s) {
        RecordingBackend *r = rec();
        if (!r) return;
        RecordedCall call = make_call(PIXA_SLOT_START_MASKING);
        if (rect) call.ints = {rect[0], rect[1], rect[2], rect[3]};
        // The last integer in either case: at index 4 after a rectangle, at index 0 without one.
        call.ints.push_back(mask_slot);
        call.pointers = {rect};
        stats(r, call, PIXA_SLOT_START_MASKING, s);
        r->record(std::move(call));
    }

    static void EndMasking(const int32_t *rect, int32_t mask_slot, PixaStats *s) {
        RecordingBackend *r = rec();
        if (!r) return;
        RecordedCall call = make_call(PIXA_SLOT_END_MASKING);
        if (rect) call.ints = {rect[0], rect[1], rect[2], rect[3]};
        call.ints.push_back(mask_slot);
        call.pointers = {rect};
        stats(r, call, PIXA_SLOT_END_MASKING, s);
        r->record(std::move(call));
    }

    static void BeginRendering(void) {
        RecordingBackend *r = rec();
        if (!r) return;
        {
            std::lock_guard<std::recursive_mutex> lock(r->mutex_);
            // Changed before the call is logged, so an on_call hook that asks for
            // rendering_depth() already sees the new depth.
            r->rendering_depth_++;
        }
        r->record(make_call(PIXA_SLOT_BEGIN_RENDERING));
    }

    static void EndRendering(void) {
        RecordingBackend *r = rec();
        if (!r) return;
        {
            std::lock_guard<std::recursive_mutex> lock(r->mutex_);
            // There is no lower bound, so an EndRendering without its Begin shows as a negative
            // depth.
            r->rendering_depth_--;
        }
        r->record(make_call(PIXA_SLOT_END_RENDERING));
    }

    static PixaTextureHandle MakeTextureFromResource(const void *resource, uint32_t argument, const void *entry) {
        RecordingBackend *r = rec();
        if (!r) return nullptr;
        RecordedCall call = make_call(PIXA_SLOT_MAKE_TEXTURE_FROM_RESOURCE);
        call.ints = {argument};
        call.pointers = {resource, entry};
        if (entry) {
            const uint8_t *e = static_cast<const uint8_t *>(entry);
            // Copies 12 bytes, so a non-null entry must point to at least that many. The resource
            // pointer is logged without being read.
            call.bytes.assign(e, e + 12);
        }
        PixaTextureHandle handle;
        {
            std::lock_guard<std::recursive_mutex> lock(r->mutex_);
            // As with EndTextureDrawBuffer, only a handle is produced and no RecordedTexture is
            // filed for it.
            handle = pop_or<PixaTextureHandle>(r->texture_handles, r->next_texture_handle());
        }
        call.result = (int64_t)(uintptr_t)handle;
        r->record(std::move(call));
        return handle;
    }

    // Logs the handle and nothing else; unlike FreeTexture it sets no freed flag, even if a
    // recorded texture has the same handle.
    static void FreeTextureFromResource(PixaTextureHandle handle) {
        RecordingBackend *r = rec();
        if (!r) return;
        RecordedCall call = make_call(PIXA_SLOT_FREE_TEXTURE_FROM_RESOURCE);
        call.pointers = {handle};
        r->record(std::move(call));
    }

    static void Set3DTransform(const float *matrix) {
        RecordingBackend *r = rec();
        if (!r) return;
        RecordedCall call = make_call(PIXA_SLOT_SET_3D_TRANSFORM);
        call.pointers = {matrix};
        // Takes 16 floats, a full 4 by 4 matrix. Null leaves the matrix empty, which keeps it
        // distinct from an identity matrix.
        if (matrix) call.matrix.assign(matrix, matrix + 16);
        r->record(std::move(call));
    }
};

namespace {

// Builds a table whose entries do not depend on any particular recorder, as the slot functions
// look up the current one on each call.
PixaFunctions make_table(bool optional_slots) {
    using S = RecordingBackend::Slots;
    // Has no initializer, so every member must be assigned below. A slot added to PixaFunctions
    // needs its own line here.
    PixaFunctions t;
    t.GetRendererInfo = S::GetRendererInfo;
    t.SetViewSize = S::SetViewSize;
    t.StartTile = S::StartTile;
    t.EndTile = S::EndTile;
    t.SetAntialiasTexture = S::SetAntialiasTexture;
    t.ClearMaskBits = S::ClearMaskBits;
    t.ClearAntialiasIds = S::ClearAntialiasIds;
    t.FilterQuad = S::FilterQuad;
    t.DrawIndexedTriangles = S::DrawIndexedTriangles;
    t.MakeTexture_Begin = S::MakeTexture_Begin;
    t.MakeTexture_More = S::MakeTexture_More;
    t.MakeTexture_End = S::MakeTexture_End;
    t.MakeVertexBuffer_Begin = S::MakeVertexBuffer_Begin;
    t.Unused13 = S::Unused13;
    t.MakeVertexBuffer_End = S::MakeVertexBuffer_End;
    t.TryToLockTexture = S::TryToLockTexture;
    t.TryToLockVertexBuffer = S::TryToLockVertexBuffer;
    t.UnlockHandles = S::UnlockHandles;
    t.FreeTexture = S::FreeTexture;
    t.FreeVertexBuffer = S::FreeVertexBuffer;
    t.UpdateTexture_Begin = S::UpdateTexture_Begin;
    t.UpdateTexture_Region = S::UpdateTexture_Region;
    t.UpdateTexture_End = S::UpdateTexture_End;
    t.StartTextureDrawBuffer = S::StartTextureDrawBuffer;
    t.EndTextureDrawBuffer = S::EndTextureDrawBuffer;
    t.DescribeTexture = S::DescribeTexture;
    t.DescribeVertexBuffer = S::DescribeVertexBuffer;
    t.WrapHostTexture = S::WrapHostTexture;
    // This entry, EndMasking and Set3DTransform are the ones that can be null, so that a caller's
    // handling of a table without them can be tested.
    t.StartMasking = optional_slots ? S::StartMasking : nullptr;
    t.EndMasking = optional_slots ? S::EndMasking : nullptr;
    t.BeginRendering = S::BeginRendering;
    t.EndRendering = S::EndRendering;
    t.MakeTextureFromResource = S::MakeTextureFromResource;
    t.FreeTextureFromResource = S::FreeTextureFromResource;
    t.Set3DTransform = optional_slots ? S::Set3DTransform : nullptr;
    return t;
}

}  // namespace

// Built on the first call and kept for the life of the program, so the pointer can be held while
// recorders come and go. Initialization of a local static is thread-safe in C++.
const PixaFunctions *RecordingBackend::table() {
    static const PixaFunctions full = make_table(true);
    return &full;
}

// The same functions as table(), with the three optional slots null. Calls made through either
// table end up in the same current recorder.
const PixaFunctions *RecordingBackend::minimal_table() {
    static const PixaFunctions minimal = make_table(false);
    return &minimal;
}
