// The software back end's frames saved as PNG, through libpng (a Linux-only dependency: the Windows build
// has none, and leaves this file out).
#include "backend_software.h"

#include <png.h>

#include <cstdio>

// Returns true only when libpng raised no error and the file also closed without one; an empty
// frame is refused before the file is opened, so an existing file stays untouched.
bool SoftwareBackend::write_png(const std::string &path) const {
    int32_t w = width(), h = height();
    if (w <= 0 || h <= 0) {
        std::fprintf(stderr, "cannot write %s: nothing was drawn\n", path.c_str());
        return false;
    }
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop png_info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // With no error handlers given, libpng reports a failure by jumping back to this setjmp, which
    // then returns non-zero and takes this branch.
    if (png == nullptr || png_info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, png_info != nullptr ? &png_info : nullptr);
        std::fclose(file);
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    // PNG stores colour not multiplied by alpha, so the premultiplied pixels() would come out too
    // dark where translucent.
    std::vector<uint8_t> rows = straight_pixels();
    std::vector<png_bytep> row_pointers((size_t)h);
    // The cast makes the offset a size_t product; at width 640, row 2 starts at byte 5120.
    for (int32_t y = 0; y < h; y++) row_pointers[(size_t)y] = rows.data() + (size_t)y * w * 4;
    png_init_io(png, file);
    png_set_IHDR(png, png_info, (png_uint_32)w, (png_uint_32)h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, png_info);
    png_write_image(png, row_pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &png_info);
    // Closing flushes buffered bytes, so a full disk may show only here.
    bool ok = std::fclose(file) == 0;
    if (!ok) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return ok;
}
