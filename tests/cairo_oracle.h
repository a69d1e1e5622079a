// Cairo as the independent oracle of the software rasteriser: an image surface of the same size, and
// the per-pixel comparison of the two frames (premultiplied R, G, B, A against cairo's native ARGB words).
#ifndef LUMO_TEST_CAIRO_ORACLE_H
#define LUMO_TEST_CAIRO_ORACLE_H

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "backend_software.h"

struct CairoCanvas {
    cairo_surface_t *surface = nullptr;
    cairo_t *cr = nullptr;
    int width = 0, height = 0;
    CairoCanvas(int w, int h) : width(w), height(h) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cr = cairo_create(surface);
    }
    ~CairoCanvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    CairoCanvas(const CairoCanvas &) = delete;
    CairoCanvas &operator=(const CairoCanvas &) = delete;
    void clear(double r, double g, double b, double a = 1.0) {
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, r, g, b, a);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    // Premultiplied R, G, B, A bytes of a pixel.
    void rgba(int x, int y, uint8_t out[4]) {
        cairo_surface_flush(surface);
        const uint8_t *row = cairo_image_surface_get_data(surface) + (size_t)y * cairo_image_surface_get_stride(surface);
        uint32_t word;
        std::memcpy(&word, row + 4 * x, 4);
        out[0] = (uint8_t)(word >> 16);
        out[1] = (uint8_t)(word >> 8);
        out[2] = (uint8_t)word;
        out[3] = (uint8_t)(word >> 24);
    }
};

// How far two frames are apart: the largest channel difference, how many pixels differ by more than a
// tolerance, and the mean difference per channel.
struct FrameDifference {
    int largest = 0;
    long over = 0;
    double mean = 0.0;
    std::string first;  // where the first pixel over the tolerance is, and both values
};

inline FrameDifference compare_frames(const SoftwareBackend &sw, CairoCanvas &cairo, int tolerance) {
    FrameDifference d;
    double sum = 0.0;
    for (int y = 0; y < cairo.height; y++)
        for (int x = 0; x < cairo.width; x++) {
            uint8_t want[4];
            cairo.rgba(x, y, want);
            uint32_t got = sw.pixel(x, y);
            int worst = 0;
            for (int c = 0; c < 4; c++) {
                int diff = std::abs((int)((got >> (8 * c)) & 255) - (int)want[c]);
                worst = std::max(worst, diff);
                sum += diff;
            }
            d.largest = std::max(d.largest, worst);
            if (worst > tolerance) {
                if (d.over == 0) {
                    std::ostringstream text;
                    text << "(" << x << ", " << y << ") drawn " << std::hex << got << " cairo " << (int)want[0] << ","
                         << (int)want[1] << "," << (int)want[2] << "," << (int)want[3];
                    d.first = text.str();
                }
                d.over++;
            }
        }
    d.mean = sum / (4.0 * cairo.width * cairo.height);
    return d;
}

#endif
