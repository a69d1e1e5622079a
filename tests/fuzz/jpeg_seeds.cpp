// Writes the JPEG seed corpus into the directory given on the command line: small baseline images in every
// sampling layout, restarts, separate scans, the SWF forms (EOI/SOI prefix, tables then image), a tables
// stream, hand-made entropy data and a few refused kinds. Encoded with libjpeg-turbo.
#include <cstdio>
#include <string>
#include <vector>

#include "jpeg_oracle.h"

using jpeg_oracle::EncodeOptions;
using Bytes = std::vector<uint8_t>;

static void save(const std::string &dir, const char *name, const Bytes &data) {
    std::string path = dir + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return;
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

static EncodeOptions opts(int h0, int v0, int quality = 50) {
    EncodeOptions o;
    o.h0 = h0;
    o.v0 = v0;
    o.quality = quality;
    o.optimize = true;  // small tables keep the seeds small
    return o;
}

int main(int argc, char **argv) {
    if (argc < 2) return 1;
    std::string dir = argv[1];
    auto colour = [](int w, int h) { return jpeg_oracle::make_pattern(w, h, 3); };
    save(dir, "444_8x8.jpg", jpeg_oracle::encode(colour(8, 8), opts(1, 1)));
    save(dir, "420_16x16.jpg", jpeg_oracle::encode(colour(16, 16), opts(2, 2)));
    save(dir, "422_13x7.jpg", jpeg_oracle::encode(colour(13, 7), opts(2, 1)));
    save(dir, "440_9x17.jpg", jpeg_oracle::encode(colour(9, 17), opts(1, 2)));
    save(dir, "grey_9x5.jpg", jpeg_oracle::encode(jpeg_oracle::make_pattern(9, 5, 1), opts(1, 1)));
    save(dir, "factor3_24x8.jpg", jpeg_oracle::encode(colour(24, 8), opts(3, 1)));
    EncodeOptions restart = opts(2, 2);
    restart.restart = 1;
    save(dir, "420_restart_32x16.jpg", jpeg_oracle::encode(colour(32, 16), restart));
    EncodeOptions scans = opts(2, 2);
    scans.separate_scans = true;
    save(dir, "420_scans_16x16.jpg", jpeg_oracle::encode(colour(16, 16), scans));
    EncodeOptions progressive = opts(1, 1);
    progressive.progressive = true;
    save(dir, "progressive_8x8.jpg", jpeg_oracle::encode(colour(8, 8), progressive));

    Bytes plain = jpeg_oracle::encode(colour(11, 6), opts(2, 2));
    Bytes prefixed = {0xFF, 0xD9};
    prefixed.insert(prefixed.end(), plain.begin(), plain.end());
    save(dir, "swf_prefix_11x6.jpg", prefixed);

    Bytes tables = jpeg_oracle::encode_tables(3, 50);
    save(dir, "tables_only.jpg", tables);
    EncodeOptions abbreviated = opts(2, 2);
    abbreviated.optimize = false;
    abbreviated.abbreviated = true;
    Bytes joined = tables;
    Bytes image = jpeg_oracle::encode(colour(10, 10), abbreviated);
    joined.insert(joined.end(), image.begin(), image.end());
    save(dir, "tables_then_image_10x10.jpg", joined);

    // One 8 x 8 block with small hand-made tables: runs of zeros and a restart marker.
    Bytes small = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    small.insert(small.end(), 64, 2);
    Bytes rest = {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x10, 0x01, 0x01, 0x11, 0x00,
                  0xFF, 0xDD, 0x00, 0x04, 0x00, 0x01,
                  0xFF, 0xC4, 0x00, 0x16, 0x00, 0x00, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0x02,
                  0xFF, 0xC4, 0x00, 0x17, 0x10, 0x00, 0x03, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                  0x00, 0xF1, 0xF0, 0x01,
                  0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00,
                  0x1B, 0x67, 0xFF, 0xD0, 0x46, 0x7F, 0xFF, 0xD9};
    small.insert(small.end(), rest.begin(), rest.end());
    save(dir, "handmade_16x8.jpg", small);
    return 0;
}
