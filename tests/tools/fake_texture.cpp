/*
 * Hands a decoder one block of rows at a time and copies each block back into a full image. The
 * constructor installs the table and gives out the first block; each request for more collects the
 * current block and allocates the next, and finish collects the last one. The static current_
 * leads the plain function pointer back to the object.
 */
#include "fake_texture.h"

#include <cstring>

#include "lumo_host.h"

FakeTexture *FakeTexture::current_ = nullptr;

FakeTexture::FakeTexture(int32_t width, int32_t height, uint32_t layout, int32_t block_rows,
                         int32_t stride_padding)
    : width_(width), height_(height), layout_(layout), block_rows_(block_rows < 1 ? 1 : block_rows),
      stride_(width * 4 + stride_padding), image_((size_t)width * height * 4, fill) {
    memset(&build_, 0, sizeof(build_));
    memset(&table_, 0, sizeof(table_));
    table_.MakeTexture_More = &FakeTexture::more_entry;
    writer_.player = nullptr;
    writer_.build = &build_;
    saved_table_ = lumo_pixa;
    lumo_pixa = &table_;
    current_ = this;
    build_.layout = layout;
    build_.stride = stride_;
    next_block();  // MakeTexture_Begin hands out the first block
}

FakeTexture::~FakeTexture() {
    finish();
    lumo_pixa = saved_table_;
    if (current_ == this) current_ = nullptr;
}

void FakeTexture::more_entry(PixaTextureBuild *build) {
    FakeTexture *self = current_;
    if (!self || build != &self->build_) return;
    ++self->more_calls_;
    // collect must come first: it moves first_row_ on, from which next_block works out how many
    // rows remain.
    self->collect();
    self->next_block();
}

void FakeTexture::next_block() {
    int32_t rows = height_ - first_row_;
    if (rows > block_rows_) rows = block_rows_;
    // With height 7 and 3 rows per block the blocks have 3, 3 and 1 rows, and a further request
    // counts as an overrun. Starving alone does not count as one.
    if (starve_ || rows <= 0) {
        if (rows <= 0) ++overruns_;
        build_.destination = nullptr;
        build_.rows = 0;
        return;
    }
    block_ = new std::vector<uint8_t>((size_t)rows * stride_, fill);
    for (int32_t r = 0; r < rows; ++r)
        memset(block_->data() + (size_t)r * stride_ + width_ * 4, guard, stride_ - width_ * 4);
    build_.destination = block_->data();
    build_.rows = rows;
    rows_handed_out_ += rows;
}

void FakeTexture::collect() {
    if (!block_) return;
    int32_t rows = (int32_t)(block_->size() / stride_);
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t *row = block_->data() + (size_t)r * stride_;
        memcpy(image_.data() + (size_t)(first_row_ + r) * width_ * 4, row, (size_t)width_ * 4);
        for (int32_t i = width_ * 4; i < stride_; ++i)
            if (row[i] != guard) padding_touched_ = true;
    }
    first_row_ += rows;
    delete block_;
    block_ = nullptr;
}

void FakeTexture::finish() {
    // The destructor calls this again, so a second call must do nothing.
    if (finished_) return;
    finished_ = true;
    collect();
}

std::vector<uint8_t> FakeTexture::rgba() const {
    std::vector<uint8_t> out(image_.size());
    for (size_t i = 0; i < image_.size(); i += 4) {
        const uint8_t *p = &image_[i];
        uint8_t *o = &out[i];
        switch (layout_) {
        case PIXA_LAYOUT_BGRA: o[0] = p[2]; o[1] = p[1]; o[2] = p[0]; o[3] = p[3]; break;
        case PIXA_LAYOUT_ARGB: o[0] = p[1]; o[1] = p[2]; o[2] = p[3]; o[3] = p[0]; break;
        default: memcpy(o, p, 4); break;
        }
    }
    return out;
}
