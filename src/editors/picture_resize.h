// Sizes for resizing the edited picture and for making room for a pasted one: the typed sizes, the scale
// slider, kept proportions and the limits that keep a picture allocatable.
#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <cstdint>
#include <optional>

namespace pxh {

// The largest side the drawing system supports.
inline constexpr int PictureSideMax = 32767;
// The most pixels an edited picture may have (256 Mi): at four bytes a pixel, with an undo copy, 2 GiB.
inline constexpr std::int64_t PicturePixelCap = 256LL * 1024 * 1024;

// A typed side: one to four digits, optionally followed by "%", which takes that percentage of APictureSide
// (rounded). Anything else, or a result below 1, is none.
std::optional<int> ParseSideText(const QString& AText, int APictureSide);

// The scale slider runs 0..175 with ticks at 25 % steps up to 100 % and then at 150 %, 200 % and 400 %
// (positions 125, 150, 175), linear between ticks. Position 0 stands for 25 %.
int SliderToPercent(int APosition);
// The inverse, for a typed size, at least 15 and at most 175.
int PercentToSlider(double APercent);

// The other side when proportions are kept: APictureOther × ASide div APictureSide, at least 1.
int ProportionalSide(int ASide, int APictureSide, int APictureOther);

struct TResizeLimits {
    int MaxSide = PictureSideMax;
    std::int64_t MaxPixels = PicturePixelCap;
};

// The size a resize goes to, from the two typed sides; none when either side is missing. Each side is held
// to MaxSide (with kept proportions the longer side is, and the other follows); then a size above MaxPixels
// shrinks, both sides in proportion.
std::optional<QSize> ResizeTarget(QSize APicture, std::optional<int> AWidth, std::optional<int> AHeight,
                                  bool AKeepRatio, const TResizeLimits& ALimits = {});

// Whether a picture of ASize can be made at all under the limits.
bool AllowedPictureSize(QSize ASize, const TResizeLimits& ALimits = {});

// The canvas that holds both the image and a larger pasted picture, and where the old image goes in it:
// centred by integer halves in each dimension that grew.
struct TEnlargement {
    QSize Size;
    QPoint Offset;
};
TEnlargement EnlargedCanvas(QSize AImage, QSize APicture);

} // namespace pxh
