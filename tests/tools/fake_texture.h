// A fake texture under construction for the image decoders: hands out small blocks of rows in one of the
// three PIXA layouts through MakeTexture_More, each block its own exact-size allocation with padding after
// every row, and assembles what was written into one image. While a FakeTexture lives it is the installed
// rendering table's MakeTexture_More (only one may live at a time).
#ifndef LUMO_TEST_FAKE_TEXTURE_H
#define LUMO_TEST_FAKE_TEXTURE_H

#include <cstdint>
#include <vector>

#include "lumo.h"
#include "swf_draw.h"

class FakeTexture {
public:
    // block_rows rows per block; stride_padding extra bytes after each row (filled with a guard byte).
    FakeTexture(int32_t width, int32_t height, uint32_t layout, int32_t block_rows = 3,
                int32_t stride_padding = 4);
    ~FakeTexture();
    FakeTexture(const FakeTexture &) = delete;
    FakeTexture &operator=(const FakeTexture &) = delete;

    TextureWriter *writer() { return &writer_; }
    PixaTextureBuild *build() { return &build_; }

    // Collects the current block; call once the decoder has returned.
    void finish();

    int32_t more_calls() const { return more_calls_; }
    // Requests for rows beyond the texture's height.
    int32_t overruns() const { return overruns_; }
    // Rows that were handed out (written or not) and rows never handed out keep the fill byte.
    int32_t rows_handed_out() const { return rows_handed_out_; }
    // True when some byte of the row padding was changed.
    bool padding_touched() const { return padding_touched_; }
    // The image in the texture's own layout, width x height x 4 bytes (unwritten bytes hold fill).
    const std::vector<uint8_t> &pixels() const { return image_; }
    // The image rearranged to R, G, B, A.
    std::vector<uint8_t> rgba() const;

    // From now on MakeTexture_More hands out blocks without rows.
    void starve() { starve_ = true; }

    static constexpr uint8_t fill = 0xCD;
    static constexpr uint8_t guard = 0xA5;

private:
    static void more_entry(PixaTextureBuild *build);
    void next_block();
    void collect();

    int32_t width_, height_;
    uint32_t layout_;
    int32_t block_rows_, stride_;
    int32_t first_row_ = 0;  // image row of the current block
    int32_t rows_handed_out_ = 0;
    int32_t more_calls_ = 0;
    int32_t overruns_ = 0;
    bool padding_touched_ = false;
    bool starve_ = false;
    bool finished_ = false;
    std::vector<uint8_t> image_;
    std::vector<uint8_t> *block_ = nullptr;
    PixaTextureBuild build_;
    TextureWriter writer_;
    PixaFunctions table_;
    const PixaFunctions *saved_table_;
    static FakeTexture *current_;
};

#endif
