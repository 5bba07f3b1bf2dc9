/*
 * Builds the pattern image for a screen rectangle, each pixel encoding its absolute screen
 * coordinates, not its offset inside the rectangle.
 */
#include "support/position_pattern.h"

namespace pxh::test {

QImage PatternImage(const QRect& AArea) {
    QImage image(AArea.size(), QImage::Format_RGB32);
    for (int y = 0; y < AArea.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < AArea.width(); ++x)
            row[x] = PatternPixel(AArea.x() + x, AArea.y() + y);
    }
    return image;
}

} // namespace pxh::test
