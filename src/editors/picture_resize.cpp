// Sizes for resizing the edited picture and for making room for a pasted one.
#include "editors/picture_resize.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace pxh {

namespace {

// Slider position → percentage at each tick; linear between neighbours.
struct TTick {
    int Position;
    int Percent;
};
// Positions step by 25; percentages match them up to 100, then climb to 150, 200 and 400, so the
// top quarter of the slider covers the widest range.
constexpr std::array<TTick, 8> Ticks{
    {{0, 0}, {25, 25}, {50, 50}, {75, 75}, {100, 100}, {125, 150}, {150, 200}, {175, 400}}};

} // namespace

std::optional<int> ParseSideText(const QString& AText, int APictureSide) {
    const bool percent = AText.endsWith(QLatin1Char('%'));
    const QString digits = percent ? AText.chopped(1) : AText;
    // An empty string, a bare "%", or more than four digits is rejected; four digits hold the
    // value to at most 9999, so the loop cannot overflow.
    if (digits.isEmpty() || digits.size() > 4) {
        return std::nullopt;
    }
    int value = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
        value = value * 10 + (c.unicode() - '0');
    }
    if (percent) {
        // A percentage is taken of the picture's side and rounded: "50%" of 801 gives 400.5, which
        // rounds to 401.
        value = int(std::lround(double(APictureSide) / 100.0 * value));
    }
    // "0", or a percentage too small to reach one pixel, gives no size.
    if (value < 1) {
        return std::nullopt;
    }
    return value;
}

int SliderToPercent(int APosition) {
    if (APosition <= 0) {
        // Position 0 and anything below it report 25 %, so the scale never reaches zero.
        return Ticks[1].Percent;
    }
    const int p = std::min(APosition, Ticks.back().Position);
    for (std::size_t i = 1; i < Ticks.size(); ++i) {
        if (p <= Ticks[i].Position) {
            const TTick& a = Ticks[i - 1];
            const TTick& b = Ticks[i];
            // The interpolation is integer and truncates: position 137 lies between (125, 150) and
            // (150, 200), giving 150 + 50 × 12 / 25 = 174.
            return a.Percent + (b.Percent - a.Percent) * (p - a.Position) / (b.Position - a.Position);
        }
    }
    return Ticks.back().Percent;
}

int PercentToSlider(double APercent) {
    if (!std::isfinite(APercent)) {
        // A non-finite percentage puts the slider at its lowest allowed position.
        return 15;
    }
    // A percentage above 400 matches no segment and stays at the last position, 175.
    double position = Ticks.back().Position;
    for (std::size_t i = 1; i < Ticks.size(); ++i) {
        if (APercent <= Ticks[i].Percent) {
            const TTick& a = Ticks[i - 1];
            const TTick& b = Ticks[i];
            position =
                a.Position + (b.Position - a.Position) * (APercent - a.Percent) / (b.Percent - a.Percent);
            break;
        }
    }
    // 10 % maps to position 10, and the clamp raises it to 15.
    return std::clamp(int(std::lround(position)), 15, Ticks.back().Position);
}

int ProportionalSide(int ASide, int APictureSide, int APictureOther) {
    if (APictureSide <= 0) {
        return std::max(1, ASide);
    }
    // The product is taken in 64 bits: a 4000×3000 picture with side 2000 gives 3000 × 2000 / 4000
    // = 1500.
    return int(std::max<std::int64_t>(1, std::int64_t(APictureOther) * ASide / APictureSide));
}

std::optional<QSize> ResizeTarget(QSize APicture, std::optional<int> AWidth, std::optional<int> AHeight,
                                  bool AKeepRatio, const TResizeLimits& ALimits) {
    if (!AWidth || !AHeight || *AWidth < 1 || *AHeight < 1 || APicture.isEmpty()) {
        return std::nullopt;
    }
    const int m = std::max(1, ALimits.MaxSide);
    int w = *AWidth;
    int h = *AHeight;
    // With kept proportions only the longer typed side is capped, and the other is recomputed from
    // the picture's ratio; equal sides count as width.
    if (AKeepRatio && w >= h && w > m) {
        w = m;
        h = ProportionalSide(w, APicture.width(), APicture.height());
    } else if (AKeepRatio && w < h && h > m) {
        h = m;
        w = ProportionalSide(h, APicture.height(), APicture.width());
    }
    // Otherwise each side is clamped on its own, which can change the ratio.
    w = std::min(w, m);
    h = std::min(h, m);
    const std::int64_t pixels = std::int64_t(w) * h;
    if (ALimits.MaxPixels > 0 && pixels > ALimits.MaxPixels) {
        // Both sides scale by the square root of the excess: 20×10 under a cap of 100 gives k ≈
        // 0.707 and 14×7 = 98.
        const double k = std::sqrt(double(ALimits.MaxPixels) / double(pixels));
        w = std::max(1, int(std::floor(w * k)));
        h = std::max(1, int(std::floor(h * k)));
        // Rounding may still leave a pixel too many.
        while (std::int64_t(w) * h > ALimits.MaxPixels) {
            // The longer side gives up a pixel each time, staying closest to the scaled shape.
            w > h ? --w : --h;
        }
    }
    return QSize(w, h);
}

bool AllowedPictureSize(QSize ASize, const TResizeLimits& ALimits) {
    return ASize.width() >= 1 && ASize.height() >= 1 && ASize.width() <= ALimits.MaxSide &&
           ASize.height() <= ALimits.MaxSide &&
           std::int64_t(ASize.width()) * ASize.height() <= ALimits.MaxPixels;
}

TEnlargement EnlargedCanvas(QSize AImage, QSize APicture) {
    const QSize size(std::max(AImage.width(), APicture.width()),
                     std::max(AImage.height(), APicture.height()));
    // Halves are integer: an image 100 wide on a canvas 151 wide sits at offset 25, with one more
    // pixel to its right.
    return {size, QPoint((size.width() - AImage.width()) / 2, (size.height() - AImage.height()) / 2)};
}

} // namespace pxh
