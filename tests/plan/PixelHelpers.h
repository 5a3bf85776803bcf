/*
 * Turns the pixels of a bitmap into text or a count, so that a test can compare a whole drawing in
 * one expectation and a failure shows the picture.
 */
#pragma once
#include <string>

#include "platform/Bitmap.h"
#include "platform/Canvas.h"

namespace planpixels {

constexpr uint32_t White = 0xFFFFFFFFu;
constexpr uint32_t Black = 0xFF000000u;

// One character a pixel: '#' black, '.' white, '?' anything else; rows joined by '|'.
inline std::string Picture(const TBitmap& b, int x0, int y0, int x1, int y1) {
    std::string s;
    for (int y = y0; y < y1; ++y) {
        if (y > y0) s += '|';
        for (int x = x0; x < x1; ++x) {
            uint32_t p = b.Pixel(x, y);
            s += p == Black ? '#' : p == White ? '.' : '?';
        }
    }
    return s;
}

// Blended edge pixels count too, since anything but opaque white is ink.
inline int CountNotWhite(const TBitmap& b) {
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            n += b.Pixel(x, y) != White;
    return n;
}

} // namespace planpixels
