// Frame picture codecs: our 32-bit BMP, the encoder's 24-bit BMP, a fast PNG, and decoding them.
#include "video/frame_codec.h"

#include "base/png_writer.h"
#include "video/frame_png_encoder.h"

#include <QtEndian>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <vector>

namespace pxh {

namespace {

void Put32(char* AAt, std::uint32_t AValue) {
    qToLittleEndian<std::uint32_t>(AValue, AAt);
}
void Put16(char* AAt, std::uint16_t AValue) {
    qToLittleEndian<std::uint16_t>(AValue, AAt);
}

} // namespace

QByteArray EncodeBmp32(const QImage& AImage) {
    const QImage image = AImage.format() == QImage::Format_RGB32 || AImage.format() == QImage::Format_ARGB32
                             ? AImage
                             : AImage.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    const std::uint32_t pixelBytes = std::uint32_t(w) * std::uint32_t(h) * 4;
    QByteArray out(int(54 + pixelBytes), Qt::Uninitialized);
    char* d = out.data();
    std::memset(d, 0, 54);
    d[0] = 'B';
    d[1] = 'M';
    Put32(d + 2, 54 + pixelBytes);
    Put32(d + 10, 54);
    Put32(d + 14, 40);
    Put32(d + 18, std::uint32_t(w));
    Put32(d + 22, std::uint32_t(h)); // positive: bottom-up rows
    Put16(d + 26, 1);
    Put16(d + 28, 32);
    Put32(d + 34, pixelBytes);
    Put32(d + 38, 3780);
    Put32(d + 42, 3780);
    // Alpha is set whatever the picture holds: a frame grabbed into shared memory carries the server's pad
    // byte there.
    for (int y = 0; y < h; ++y) {
        char* row = d + 54 + std::size_t(h - 1 - y) * std::size_t(w) * 4;
        // The 54-byte header leaves the rows unaligned: stores go through byte copies.
        const auto* source = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            qToLittleEndian<std::uint32_t>(source[x] | 0xFF000000u, row + std::size_t(x) * 4);
    }
    return out;
}

QByteArray EncodeFramePng(const QImage& AImage, int ALevel) {
    const QImage image = AImage.format() == QImage::Format_RGB32 || AImage.format() == QImage::Format_ARGB32
                             ? AImage
                             : AImage.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    const std::size_t rowBytes = std::size_t(w) * 3 + 1;
    std::vector<std::uint8_t> raw(rowBytes * std::size_t(h));
    FilterRowsUp(image, raw.data());
    std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(ALevel), libdeflate_free_compressor);
    if (!compressor)
        return {};
    std::vector<char> compressed(libdeflate_zlib_compress_bound(compressor.get(), raw.size()));
    const std::size_t size = libdeflate_zlib_compress(compressor.get(), raw.data(), raw.size(),
                                                      compressed.data(), compressed.size());
    if (size == 0)
        return {};
    QByteArray out;
    out.reserve(qsizetype(8 + 25 + 12 + size + 12));
    out.append("\x89PNG\r\n\x1a\n", 8);
    QByteArray header(13, '\0');
    qToBigEndian<std::uint32_t>(std::uint32_t(w), header.data());
    qToBigEndian<std::uint32_t>(std::uint32_t(h), header.data() + 4);
    header[8] = 8; // bits per sample
    header[9] = 2; // RGB
    AppendPngChunk(out, "IHDR", header.constData(), std::size_t(header.size()));
    AppendPngChunk(out, "IDAT", compressed.data(), size);
    AppendPngChunk(out, "IEND", nullptr, 0);
    return out;
}

QByteArray EncodeBmp24(const QImage& AImage) {
    const QImage image = AImage.format() == QImage::Format_RGB32 || AImage.format() == QImage::Format_ARGB32
                             ? AImage
                             : AImage.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    const std::size_t rowBytes = (std::size_t(w) * 3 + 3) & ~std::size_t(3);
    const std::size_t pixelBytes = rowBytes * std::size_t(h);
    QByteArray out(int(54 + pixelBytes), Qt::Uninitialized);
    char* d = out.data();
    std::memset(d, 0, 54);
    d[0] = 'B';
    d[1] = 'M';
    Put32(d + 2, std::uint32_t(54 + pixelBytes));
    Put32(d + 10, 54);
    Put32(d + 14, 40);
    Put32(d + 18, std::uint32_t(w));
    Put32(d + 22, std::uint32_t(h)); // positive: bottom-up rows
    Put16(d + 26, 1);
    Put16(d + 28, 24);
    Put32(d + 34, std::uint32_t(pixelBytes));
    Put32(d + 38, 3780);
    Put32(d + 42, 3780);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint8_t*>(d + 54 + std::size_t(h - 1 - y) * rowBytes);
        const auto* source = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = source[x];
            row[0] = std::uint8_t(p);
            row[1] = std::uint8_t(p >> 8);
            row[2] = std::uint8_t(p >> 16);
            row += 3;
        }
        std::memset(row, 0, rowBytes - std::size_t(w) * 3);
    }
    return out;
}

namespace {

std::uint8_t Paeth(std::uint8_t A_, std::uint8_t AB, std::uint8_t AC) {
    const int p = int(A_) + int(AB) - int(AC);
    const int pa = std::abs(p - int(A_)), pb = std::abs(p - int(AB)), pc = std::abs(p - int(AC));
    return pa <= pb && pa <= pc ? A_ : (pb <= pc ? AB : AC);
}

// An 8-bit RGB PNG without interlace (what EncodeFramePng writes) straight into an image, through one
// inflate; a null image for anything else, which then goes to Qt's decoder.
QImage DecodeRgbPng(const QByteArray& AData) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(AData.constData());
    const std::size_t size = std::size_t(AData.size());
    if (size < 8 + 25 || std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) != 0)
        return {};
    std::size_t at = 8;
    std::uint32_t w = 0, h = 0;
    std::vector<std::uint8_t> compressed;
    bool header = false, end = false;
    while (!end && at + 12 <= size) {
        const std::uint32_t length = qFromBigEndian<std::uint32_t>(bytes + at);
        const char* type = reinterpret_cast<const char*>(bytes + at + 4);
        if (length > size - at - 12)
            return {};
        const std::uint8_t* data = bytes + at + 8;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            // 8 bits, RGB, deflate, standard filters, no interlace.
            if (length != 13 || data[8] != 8 || data[9] != 2 || data[10] != 0 || data[11] != 0 ||
                data[12] != 0)
                return {};
            w = qFromBigEndian<std::uint32_t>(data);
            h = qFromBigEndian<std::uint32_t>(data + 4);
            header = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            compressed.insert(compressed.end(), data, data + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            end = true;
        }
        at += 12 + length;
    }
    if (!header || !end || w == 0 || h == 0 || w > 32768 || h > 32768)
        return {};
    const std::size_t stride = std::size_t(w) * 3;
    // Deflate expands at most 1032 to 1: a header claiming more than its data can hold is damaged, and
    // believing it would allocate gigabytes for a few bytes of a torn frame.
    constexpr std::size_t maxInflateRatio = 1032;
    if ((stride + 1) * h > (compressed.size() + 1) * maxInflateRatio)
        return {};
    std::vector<std::uint8_t> raw((stride + 1) * h);
    std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> decompressor(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!decompressor || libdeflate_zlib_decompress(decompressor.get(), compressed.data(), compressed.size(),
                                                    raw.data(), raw.size(), nullptr) != LIBDEFLATE_SUCCESS)
        return {};
    QImage image(int(w), int(h), QImage::Format_RGB32);
    if (image.isNull())
        return {};
    std::vector<std::uint8_t> previous(stride, 0);
    for (std::uint32_t y = 0; y < h; ++y) {
        std::uint8_t* row = raw.data() + std::size_t(y) * (stride + 1);
        const std::uint8_t filter = row[0];
        std::uint8_t* line = row + 1;
        const std::uint8_t* up = y > 0 ? line - (stride + 1) : previous.data();
        switch (filter) {
        case 0:
            break;
        case 1:
            for (std::size_t i = 3; i < stride; ++i)
                line[i] = std::uint8_t(line[i] + line[i - 3]);
            break;
        case 2:
            for (std::size_t i = 0; i < stride; ++i)
                line[i] = std::uint8_t(line[i] + up[i]);
            break;
        case 3:
            for (std::size_t i = 0; i < stride; ++i)
                line[i] = std::uint8_t(line[i] + ((i >= 3 ? line[i - 3] : 0) + up[i]) / 2);
            break;
        case 4:
            for (std::size_t i = 0; i < stride; ++i)
                line[i] =
                    std::uint8_t(line[i] + Paeth(i >= 3 ? line[i - 3] : 0, up[i], i >= 3 ? up[i - 3] : 0));
            break;
        default:
            return {};
        }
        auto* out = reinterpret_cast<std::uint32_t*>(image.scanLine(int(y)));
        for (std::uint32_t x = 0; x < w; ++x)
            out[x] = 0xFF000000u | (std::uint32_t(line[x * 3]) << 16) |
                     (std::uint32_t(line[x * 3 + 1]) << 8) | line[x * 3 + 2];
    }
    return image;
}

// False when a chunk's length runs past the end of the data: a torn or damaged file.
bool PngChunksFit(const QByteArray& AData) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(AData.constData());
    const std::size_t size = std::size_t(AData.size());
    for (std::size_t at = 8; at + 8 <= size;) {
        const std::uint32_t length = qFromBigEndian<std::uint32_t>(bytes + at);
        if (length > size - at - 8 || size - at - 8 - length < 4)
            return false;
        if (std::memcmp(bytes + at + 4, "IEND", 4) == 0)
            return true;
        at += 12 + std::size_t(length);
    }
    return true;
}

} // namespace

QImage DecodeFramePicture(const QByteArray& AData) {
    // The recording's own PNG: one inflate straight into the image instead of Qt's general decoder.
    if (AData.startsWith("\x89PNG")) {
        if (QImage image = DecodeRgbPng(AData); !image.isNull())
            return image;
        // Qt's decoder fails on such a file too, but only after allocating gigabytes for a torn chunk.
        if (!PngChunksFit(AData))
            return {};
    }
    // Our own BMP goes straight into the image; anything else takes Qt's decoder.
    if (AData.size() >= 54 && AData.startsWith("BM") &&
        qFromLittleEndian<std::uint16_t>(AData.constData() + 28) == 32 &&
        qFromLittleEndian<std::uint32_t>(AData.constData() + 30) == 0 &&
        qFromLittleEndian<std::uint32_t>(AData.constData() + 10) == 54) {
        const auto w = qFromLittleEndian<std::int32_t>(AData.constData() + 18);
        const auto rawH = qFromLittleEndian<std::int32_t>(AData.constData() + 22);
        const std::int64_t h = rawH < 0 ? -std::int64_t(rawH) : rawH;
        // Each factor below 2^31, so the product fits; times four it might not, and a wrapped product
        // would let the copy read past the data.
        if (w > 0 && h > 0 && std::int64_t(w) * h <= (AData.size() - 54) / 4) {
            QImage image(w, int(h), QImage::Format_RGB32);
            if (image.isNull())
                return {};
            for (int y = 0; y < h; ++y) {
                const int sourceRow = rawH > 0 ? int(h) - 1 - y : y;
                std::memcpy(image.scanLine(y),
                            AData.constData() + 54 + std::size_t(sourceRow) * std::size_t(w) * 4,
                            std::size_t(w) * 4);
            }
            return image;
        }
    }
    QImage image;
    image.loadFromData(AData);
    return image;
}

} // namespace pxh
