// A picture whose every pixel tells its place, so a grab shows where on the screen it came from.
#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>

namespace pxh::test {

// Red-green-blue = x (12 bits), then y (12 bits).
inline QRgb PatternPixel(int AX, int AY) {
    return 0xFF000000u | (unsigned(AX & 0xFFF) << 12) | unsigned(AY & 0xFFF);
}

// The pattern of AArea as the screen shows it there.
QImage PatternImage(const QRect& AArea);

} // namespace pxh::test
