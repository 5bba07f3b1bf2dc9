// Separable Gaussian blur on a rectangle of a picture, with edges clamped to that rectangle.
#pragma once

#include <QImage>
#include <QRect>
#include <cstddef>

namespace pxh {

// Sigma in pixels for one of the blur object's amounts, at display scale AScale.
double BlurSigma(double AAmount, double AScale);
// Kernel half width for a sigma: three sigmas, at least one pixel.
int BlurRadius(double ASigma);

// The largest working buffer a blur takes (16 bytes a pixel); a larger area fails with std::bad_alloc
// before anything is allocated, rather than counting on an allocation the system may grant and not keep.
std::size_t BlurBufferLimit();
void SetBlurBufferLimit(std::size_t ABytes);

// Blurs the part of AImage inside ARect (clipped to the image) in place; pixels outside stay untouched and
// are never read. The result is opaque. A 32-bit picture keeps its format, any other is converted to
// ARGB32 premultiplied first.
void GaussianBlur(QImage& AImage, const QRect& ARect, double ASigma, int ARadius);

} // namespace pxh
