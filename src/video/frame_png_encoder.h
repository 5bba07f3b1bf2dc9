// TFramePngEncoder: the PNG writer of a recording's frames.
#pragma once

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <vector>

namespace pxh {

// Codes a frame's rows in bands of their own, each ending on a byte, so that a band whose bytes are the
// same as in this encoder's previous frame is copied instead of coded again: a screen mostly at rest costs
// little. A band is Huffman-coded with repeats at a distance of one pixel, which screens are made of, at a
// fraction of a general compressor's cost. One encoder per thread: it keeps the previous frame.
class TFramePngEncoder {
public:
    static constexpr int BandRows = 16;

    // A complete 8-bit RGB PNG of AImage (RGB32 or ARGB32; the alpha byte is never read). AQuick stores the
    // bands that changed uncompressed, for a writer that has fallen behind: no coding, a larger file. Such a
    // band is coded at the next frame that is not quick, even unchanged.
    QByteArray Encode(const QImage& AImage, bool AQuick = false);
    // Of the last Encode: the bands copied from the frame before, and all bands.
    int ReusedBands() const { return FReusedBands; }
    int Bands() const { return int(FBandCode.size()); }

private:
    void CodeBand(const std::uint8_t* AData, std::size_t ASize, std::vector<std::uint8_t>& AOut);

    QSize FSize;
    std::vector<std::uint8_t> FRaw, FPreviousRaw;
    std::vector<std::vector<std::uint8_t>> FBandCode;
    std::vector<bool> FBandStored;
    std::vector<std::uint16_t> FSymbols;
    int FReusedBands = 0;
};

// PNG's "up" filter on every row of an RGB32 picture, as RGB: height × (3 × width + 1) bytes into AOut.
void FilterRowsUp(const QImage& AImage, std::uint8_t* AOut);

} // namespace pxh
