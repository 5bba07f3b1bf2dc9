// The picture formats of frames: the BMPs the encoder reads, the fast PNG the recording stores, decoding.
#pragma once

#include <QByteArray>
#include <QImage>

namespace pxh {

// The frame picture format Pixhoard writes: a complete 32-bit BMP file, bottom-up, opaque.
QByteArray EncodeBmp32(const QImage& AImage);
// A prepared frame for the encoder: a 24-bit BMP, bottom-up. A quarter smaller than 32 bits, and the
// encoder's conversion to 4:2:0 from 24-bit pixels is the cheaper one.
QByteArray EncodeBmp24(const QImage& AImage);
// The fast PNG of a recorded frame: RGB, "up" filter, one libdeflate stream at a low level.
QByteArray EncodeFramePng(const QImage& AImage, int ALevel = 1);
// BMP, PNG or ICO through the direct path for our own BMP, Qt's decoder for the rest.
QImage DecodeFramePicture(const QByteArray& AData);

} // namespace pxh
