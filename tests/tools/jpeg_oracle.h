// libjpeg-turbo as the JPEG oracle of the tests and the anchor of the benchmark: encodes synthetic images
// with chosen sampling, restarts and table layouts, and decodes JPEG data the reference way. Header-only so
// that only the programs that link libjpeg include it.
#ifndef LUMO_TEST_JPEG_ORACLE_H
#define LUMO_TEST_JPEG_ORACLE_H

#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace jpeg_oracle {

// An interleaved image of 1, 3 or 4 channels.
struct Image {
    int width = 0, height = 0, channels = 3;
    std::vector<uint8_t> pixels;
};

// Photograph-like content: smooth gradients, waves, hard-edged shapes and noise of the given amplitude.
inline Image make_pattern(int width, int height, int channels = 3, uint32_t seed = 1, int noise_range = 32) {
    Image img;
    img.width = width;
    img.height = height;
    img.channels = channels;
    img.pixels.resize((size_t)width * height * channels);
    uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            int noise = noise_range > 0 ? (int)((state >> 8) % (uint32_t)noise_range) - noise_range / 2 : 0;
            double fx = (double)x / (width > 1 ? width - 1 : 1), fy = (double)y / (height > 1 ? height - 1 : 1);
            double wave = 60.0 * std::sin(x * 0.11 + y * 0.05) * std::cos(y * 0.07 - x * 0.02);
            bool box = ((x / 23) + (y / 17)) % 5 == 0;
            int v[4] = {(int)(40 + 170 * fx + wave), (int)(200 - 150 * fy + wave * 0.5),
                        (int)(90 + 120 * fx * fy - wave), (int)(128 + wave)};
            if (box) {
                v[0] = 240 - v[0] / 4;
                v[1] = 20 + v[1] / 5;
                v[2] = 230;
            }
            for (int c = 0; c < channels; ++c) {
                int s = v[c % 4] + noise;
                img.pixels[((size_t)y * width + x) * channels + c] = (uint8_t)(s < 0 ? 0 : (s > 255 ? 255 : s));
            }
        }
    }
    return img;
}

struct EncodeOptions {
    int quality = 90;
    int h0 = 1, v0 = 1;        // sampling factors of the first component
    int hc = 1, vc = 1;        // sampling factors of the others
    int restart = 0;           // restart interval in MCUs
    int restart_rows = 0;      // restart interval in MCU rows
    bool progressive = false;
    bool arithmetic = false;
    bool optimize = false;
    bool separate_scans = false;  // one sequential scan per component
    bool abbreviated = false;     // image data without tables
    bool jfif = true;
};

// Errors jump back to the caller's setjmp; messages are dropped. install() gives the manager for cinfo.err.
struct ErrorTrap {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    static void on_error(j_common_ptr cinfo) { longjmp(((ErrorTrap *)cinfo->err)->jump, 1); }
    static void on_message(j_common_ptr, int) {}
    jpeg_error_mgr *install() {
        jpeg_std_error(&mgr);
        mgr.error_exit = on_error;
        mgr.emit_message = on_message;
        return &mgr;
    }
};

// Encodes img; empty on failure. Channel count 1 gives greyscale, 3 YCbCr, 2 and 4 their raw forms.
inline std::vector<uint8_t> encode(const Image &img, const EncodeOptions &o = EncodeOptions()) {
    jpeg_compress_struct cinfo;
    ErrorTrap trap;
    cinfo.err = trap.install();
    unsigned char *out = nullptr;
    unsigned long out_size = 0;
    std::vector<uint8_t> result;
    jpeg_scan_info scans[4];
    if (setjmp(trap.jump)) {
        jpeg_destroy_compress(&cinfo);
        free(out);
        return std::vector<uint8_t>();
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out, &out_size);
    cinfo.image_width = (JDIMENSION)img.width;
    cinfo.image_height = (JDIMENSION)img.height;
    cinfo.input_components = img.channels;
    cinfo.in_color_space = img.channels == 1 ? JCS_GRAYSCALE
                           : img.channels == 3 ? JCS_RGB
                           : img.channels == 4 ? JCS_CMYK
                                               : JCS_UNKNOWN;
    jpeg_set_defaults(&cinfo);
    if (img.channels == 2) jpeg_set_colorspace(&cinfo, JCS_UNKNOWN);
    jpeg_set_quality(&cinfo, o.quality, TRUE);
    cinfo.write_JFIF_header = o.jfif ? TRUE : FALSE;
    cinfo.comp_info[0].h_samp_factor = o.h0;
    cinfo.comp_info[0].v_samp_factor = o.v0;
    for (int c = 1; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = o.hc;
        cinfo.comp_info[c].v_samp_factor = o.vc;
    }
    cinfo.restart_interval = (unsigned)o.restart;
    cinfo.restart_in_rows = o.restart_rows;
    cinfo.optimize_coding = o.optimize ? TRUE : FALSE;
    cinfo.arith_code = o.arithmetic ? TRUE : FALSE;
    if (o.progressive) jpeg_simple_progression(&cinfo);
    if (o.separate_scans) {
        for (int c = 0; c < cinfo.num_components; ++c) {
            scans[c].comps_in_scan = 1;
            scans[c].component_index[0] = c;
            scans[c].Ss = 0;
            scans[c].Se = 63;
            scans[c].Ah = 0;
            scans[c].Al = 0;
        }
        cinfo.scan_info = scans;
        cinfo.num_scans = cinfo.num_components;
    }
    if (o.abbreviated) jpeg_suppress_tables(&cinfo, TRUE);
    jpeg_start_compress(&cinfo, o.abbreviated ? FALSE : TRUE);
    std::vector<JSAMPROW> rows((size_t)img.height);
    for (int y = 0; y < img.height; ++y)
        rows[(size_t)y] = (JSAMPROW)(img.pixels.data() + (size_t)y * img.width * img.channels);
    while (cinfo.next_scanline < cinfo.image_height)
        jpeg_write_scanlines(&cinfo, rows.data() + cinfo.next_scanline, cinfo.image_height - cinfo.next_scanline);
    jpeg_finish_compress(&cinfo);
    result.assign(out, out + out_size);
    jpeg_destroy_compress(&cinfo);
    free(out);
    return result;
}

// A tables-only stream (SOI, DQT, DHT, EOI) of the encoder set up for the given channels and quality.
inline std::vector<uint8_t> encode_tables(int channels, int quality) {
    jpeg_compress_struct cinfo;
    ErrorTrap trap;
    cinfo.err = trap.install();
    unsigned char *out = nullptr;
    unsigned long out_size = 0;
    if (setjmp(trap.jump)) {
        jpeg_destroy_compress(&cinfo);
        free(out);
        return std::vector<uint8_t>();
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out, &out_size);
    cinfo.image_width = 8;
    cinfo.image_height = 8;
    cinfo.input_components = channels;
    cinfo.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_write_tables(&cinfo);
    std::vector<uint8_t> result(out, out + out_size);
    jpeg_destroy_compress(&cinfo);
    free(out);
    return result;
}

// Decodes to RGB (JCS_RGB), grey (JCS_GRAYSCALE), RGBA (JCS_EXT_RGBA) or the stream's own space; with tables, that
// stream is read first (abbreviated images). Empty image on failure.
inline Image decode(const std::vector<uint8_t> &data, J_COLOR_SPACE space = JCS_RGB,
                    const std::vector<uint8_t> *tables = nullptr) {
    jpeg_decompress_struct cinfo;
    ErrorTrap trap;
    cinfo.err = trap.install();
    Image img;
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return Image();
    }
    jpeg_create_decompress(&cinfo);
    if (tables) {
        jpeg_mem_src(&cinfo, tables->data(), (unsigned long)tables->size());
        jpeg_read_header(&cinfo, FALSE);
    }
    jpeg_mem_src(&cinfo, data.data(), (unsigned long)data.size());
    jpeg_read_header(&cinfo, TRUE);
    if (space != JCS_UNKNOWN) cinfo.out_color_space = space;  // JCS_UNKNOWN: the stream's own
    jpeg_start_decompress(&cinfo);
    img.width = (int)cinfo.output_width;
    img.height = (int)cinfo.output_height;
    img.channels = cinfo.output_components;
    img.pixels.resize((size_t)img.width * img.height * img.channels);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = img.pixels.data() + (size_t)cinfo.output_scanline * img.width * img.channels;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return img;
}

// A reusable decoder for the benchmark: decodes into a caller's RGBA buffer; false on failure.
class Decoder {
public:
    Decoder() {
        cinfo_.err = trap_.install();
        jpeg_create_decompress(&cinfo_);
    }
    ~Decoder() { jpeg_destroy_decompress(&cinfo_); }
    bool decode_rgba(const uint8_t *data, size_t size, uint8_t *out, size_t capacity) {
        if (setjmp(trap_.jump)) {
            jpeg_abort_decompress(&cinfo_);
            return false;
        }
        jpeg_mem_src(&cinfo_, data, (unsigned long)size);
        jpeg_read_header(&cinfo_, TRUE);
        cinfo_.out_color_space = JCS_EXT_RGBA;
        jpeg_start_decompress(&cinfo_);
        size_t stride = (size_t)cinfo_.output_width * 4;
        if (stride * cinfo_.output_height > capacity) {
            jpeg_abort_decompress(&cinfo_);
            return false;
        }
        while (cinfo_.output_scanline < cinfo_.output_height) {
            JSAMPROW rows[16];
            JDIMENSION n = 0;
            for (; n < 16 && cinfo_.output_scanline + n < cinfo_.output_height; ++n)
                rows[n] = out + (cinfo_.output_scanline + n) * stride;
            jpeg_read_scanlines(&cinfo_, rows, n);
        }
        jpeg_finish_decompress(&cinfo_);
        return true;
    }

private:
    jpeg_decompress_struct cinfo_;
    ErrorTrap trap_;
};

}  // namespace jpeg_oracle

#endif
