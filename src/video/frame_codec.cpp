// Frame picture codecs (our 32-bit BMP, a fast PNG) and the encoder script.
#include "base/atomic_file.h"
#include "video/frame_png_encoder.h"
#include "video/video.h"

#include <QDir>
#include <QFile>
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

void AppendChunk(QByteArray& AOut, const char* AType, const char* AData, std::size_t ASize) {
    char Length[4];
    qToBigEndian<std::uint32_t>(std::uint32_t(ASize), Length);
    AOut.append(Length, 4);
    const qsizetype TypeAt = AOut.size();
    AOut.append(AType, 4);
    if (ASize > 0)
        AOut.append(AData, qsizetype(ASize));
    const std::uint32_t Crc = libdeflate_crc32(0, AOut.constData() + TypeAt, ASize + 4);
    char CrcBytes[4];
    qToBigEndian<std::uint32_t>(Crc, CrcBytes);
    AOut.append(CrcBytes, 4);
}

} // namespace

QByteArray EncodeBmp32(const QImage& AImage) {
    const QImage Image = AImage.format() == QImage::Format_RGB32 || AImage.format() == QImage::Format_ARGB32
                             ? AImage
                             : AImage.convertToFormat(QImage::Format_RGB32);
    const int W = Image.width(), H = Image.height();
    const std::uint32_t PixelBytes = std::uint32_t(W) * std::uint32_t(H) * 4;
    QByteArray Out(int(54 + PixelBytes), Qt::Uninitialized);
    char* D = Out.data();
    std::memset(D, 0, 54);
    D[0] = 'B';
    D[1] = 'M';
    Put32(D + 2, 54 + PixelBytes);
    Put32(D + 10, 54);
    Put32(D + 14, 40);
    Put32(D + 18, std::uint32_t(W));
    Put32(D + 22, std::uint32_t(H)); // positive: bottom-up rows
    Put16(D + 26, 1);
    Put16(D + 28, 32);
    Put32(D + 34, PixelBytes);
    Put32(D + 38, 3780);
    Put32(D + 42, 3780);
    // Alpha is set whatever the picture holds: a frame grabbed into shared memory carries the server's pad
    // byte there.
    for (int Y = 0; Y < H; ++Y) {
        char* Row = D + 54 + std::size_t(H - 1 - Y) * std::size_t(W) * 4;
        // The 54-byte header leaves the rows unaligned: stores go through byte copies.
        const auto* Source = reinterpret_cast<const std::uint32_t*>(Image.constScanLine(Y));
        for (int X = 0; X < W; ++X)
            qToLittleEndian<std::uint32_t>(Source[X] | 0xFF000000u, Row + std::size_t(X) * 4);
    }
    return Out;
}

QByteArray EncodeFramePng(const QImage& AImage, int ALevel) {
    const QImage Image = AImage.format() == QImage::Format_RGB32 || AImage.format() == QImage::Format_ARGB32
                             ? AImage
                             : AImage.convertToFormat(QImage::Format_RGB32);
    const int W = Image.width(), H = Image.height();
    const std::size_t RowBytes = std::size_t(W) * 3 + 1;
    std::vector<std::uint8_t> Raw(RowBytes * std::size_t(H));
    FilterRowsUp(Image, Raw.data());
    std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> Compressor(
        libdeflate_alloc_compressor(ALevel), libdeflate_free_compressor);
    if (!Compressor)
        return {};
    std::vector<char> Compressed(libdeflate_zlib_compress_bound(Compressor.get(), Raw.size()));
    const std::size_t Size = libdeflate_zlib_compress(Compressor.get(), Raw.data(), Raw.size(),
                                                      Compressed.data(), Compressed.size());
    if (Size == 0)
        return {};
    QByteArray Out;
    Out.reserve(qsizetype(8 + 25 + 12 + Size + 12));
    Out.append("\x89PNG\r\n\x1a\n", 8);
    QByteArray Header(13, '\0');
    qToBigEndian<std::uint32_t>(std::uint32_t(W), Header.data());
    qToBigEndian<std::uint32_t>(std::uint32_t(H), Header.data() + 4);
    Header[8] = 8; // bits per sample
    Header[9] = 2; // RGB
    AppendChunk(Out, "IHDR", Header.constData(), std::size_t(Header.size()));
    AppendChunk(Out, "IDAT", Compressed.data(), Size);
    AppendChunk(Out, "IEND", nullptr, 0);
    return Out;
}

QByteArray EncodeBmp24(const QImage& AImage) {
    const QImage Image = AImage.format() == QImage::Format_RGB32 || AImage.format() == QImage::Format_ARGB32
                             ? AImage
                             : AImage.convertToFormat(QImage::Format_RGB32);
    const int W = Image.width(), H = Image.height();
    const std::size_t RowBytes = (std::size_t(W) * 3 + 3) & ~std::size_t(3);
    const std::size_t PixelBytes = RowBytes * std::size_t(H);
    QByteArray Out(int(54 + PixelBytes), Qt::Uninitialized);
    char* D = Out.data();
    std::memset(D, 0, 54);
    D[0] = 'B';
    D[1] = 'M';
    Put32(D + 2, std::uint32_t(54 + PixelBytes));
    Put32(D + 10, 54);
    Put32(D + 14, 40);
    Put32(D + 18, std::uint32_t(W));
    Put32(D + 22, std::uint32_t(H)); // positive: bottom-up rows
    Put16(D + 26, 1);
    Put16(D + 28, 24);
    Put32(D + 34, std::uint32_t(PixelBytes));
    Put32(D + 38, 3780);
    Put32(D + 42, 3780);
    for (int Y = 0; Y < H; ++Y) {
        auto* Row = reinterpret_cast<std::uint8_t*>(D + 54 + std::size_t(H - 1 - Y) * RowBytes);
        const auto* Source = reinterpret_cast<const std::uint32_t*>(Image.constScanLine(Y));
        for (int X = 0; X < W; ++X) {
            const std::uint32_t P = Source[X];
            Row[0] = std::uint8_t(P);
            Row[1] = std::uint8_t(P >> 8);
            Row[2] = std::uint8_t(P >> 16);
            Row += 3;
        }
        std::memset(Row, 0, RowBytes - std::size_t(W) * 3);
    }
    return Out;
}

namespace {

std::uint8_t Paeth(std::uint8_t A, std::uint8_t B, std::uint8_t C) {
    const int P = int(A) + int(B) - int(C);
    const int PA = std::abs(P - int(A)), PB = std::abs(P - int(B)), PC = std::abs(P - int(C));
    return PA <= PB && PA <= PC ? A : (PB <= PC ? B : C);
}

// An 8-bit RGB PNG without interlace (what EncodeFramePng writes) straight into an image, through one
// inflate; a null image for anything else, which then goes to Qt's decoder.
QImage DecodeRgbPng(const QByteArray& AData) {
    const auto* Bytes = reinterpret_cast<const std::uint8_t*>(AData.constData());
    const std::size_t Size = std::size_t(AData.size());
    if (Size < 8 + 25 || std::memcmp(Bytes, "\x89PNG\r\n\x1a\n", 8) != 0)
        return {};
    std::size_t At = 8;
    std::uint32_t W = 0, H = 0;
    std::vector<std::uint8_t> Compressed;
    bool Header = false, End = false;
    while (!End && At + 12 <= Size) {
        const std::uint32_t Length = qFromBigEndian<std::uint32_t>(Bytes + At);
        const char* Type = reinterpret_cast<const char*>(Bytes + At + 4);
        if (Length > Size - At - 12)
            return {};
        const std::uint8_t* Data = Bytes + At + 8;
        if (std::memcmp(Type, "IHDR", 4) == 0) {
            // 8 bits, RGB, deflate, standard filters, no interlace.
            if (Length != 13 || Data[8] != 8 || Data[9] != 2 || Data[10] != 0 || Data[11] != 0 ||
                Data[12] != 0)
                return {};
            W = qFromBigEndian<std::uint32_t>(Data);
            H = qFromBigEndian<std::uint32_t>(Data + 4);
            Header = true;
        } else if (std::memcmp(Type, "IDAT", 4) == 0) {
            Compressed.insert(Compressed.end(), Data, Data + Length);
        } else if (std::memcmp(Type, "IEND", 4) == 0) {
            End = true;
        }
        At += 12 + Length;
    }
    if (!Header || !End || W == 0 || H == 0 || W > 32768 || H > 32768)
        return {};
    const std::size_t Stride = std::size_t(W) * 3;
    std::vector<std::uint8_t> Raw((Stride + 1) * H);
    std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> Decompressor(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!Decompressor || libdeflate_zlib_decompress(Decompressor.get(), Compressed.data(), Compressed.size(),
                                                    Raw.data(), Raw.size(), nullptr) != LIBDEFLATE_SUCCESS)
        return {};
    QImage Image(int(W), int(H), QImage::Format_RGB32);
    if (Image.isNull())
        return {};
    std::vector<std::uint8_t> Previous(Stride, 0);
    for (std::uint32_t Y = 0; Y < H; ++Y) {
        std::uint8_t* Row = Raw.data() + std::size_t(Y) * (Stride + 1);
        const std::uint8_t Filter = Row[0];
        std::uint8_t* Line = Row + 1;
        const std::uint8_t* Up = Y > 0 ? Line - (Stride + 1) : Previous.data();
        switch (Filter) {
        case 0:
            break;
        case 1:
            for (std::size_t I = 3; I < Stride; ++I)
                Line[I] = std::uint8_t(Line[I] + Line[I - 3]);
            break;
        case 2:
            for (std::size_t I = 0; I < Stride; ++I)
                Line[I] = std::uint8_t(Line[I] + Up[I]);
            break;
        case 3:
            for (std::size_t I = 0; I < Stride; ++I)
                Line[I] = std::uint8_t(Line[I] + ((I >= 3 ? Line[I - 3] : 0) + Up[I]) / 2);
            break;
        case 4:
            for (std::size_t I = 0; I < Stride; ++I)
                Line[I] =
                    std::uint8_t(Line[I] + Paeth(I >= 3 ? Line[I - 3] : 0, Up[I], I >= 3 ? Up[I - 3] : 0));
            break;
        default:
            return {};
        }
        auto* Out = reinterpret_cast<std::uint32_t*>(Image.scanLine(int(Y)));
        for (std::uint32_t X = 0; X < W; ++X)
            Out[X] = 0xFF000000u | (std::uint32_t(Line[X * 3]) << 16) |
                     (std::uint32_t(Line[X * 3 + 1]) << 8) | Line[X * 3 + 2];
    }
    return Image;
}

} // namespace

QImage DecodeFramePicture(const QByteArray& AData) {
    // The recording's own PNG: one inflate straight into the image instead of Qt's general decoder.
    if (AData.startsWith("\x89PNG"))
        if (QImage Image = DecodeRgbPng(AData); !Image.isNull())
            return Image;
    // Our own BMP goes straight into the image; anything else takes Qt's decoder.
    if (AData.size() >= 54 && AData.startsWith("BM") &&
        qFromLittleEndian<std::uint16_t>(AData.constData() + 28) == 32 &&
        qFromLittleEndian<std::uint32_t>(AData.constData() + 30) == 0 &&
        qFromLittleEndian<std::uint32_t>(AData.constData() + 10) == 54) {
        const auto W = qFromLittleEndian<std::int32_t>(AData.constData() + 18);
        const auto RawH = qFromLittleEndian<std::int32_t>(AData.constData() + 22);
        const std::int64_t H = RawH < 0 ? -std::int64_t(RawH) : RawH;
        if (W > 0 && H > 0 && 54 + std::int64_t(W) * H * 4 <= AData.size()) {
            QImage Image(W, int(H), QImage::Format_RGB32);
            for (int Y = 0; Y < H; ++Y) {
                const int SourceRow = RawH > 0 ? int(H) - 1 - Y : Y;
                std::memcpy(Image.scanLine(Y),
                            AData.constData() + 54 + std::size_t(SourceRow) * std::size_t(W) * 4,
                            std::size_t(W) * 4);
            }
            return Image;
        }
    }
    QImage Image;
    Image.loadFromData(AData);
    return Image;
}

QByteArray MakeVideoScript() {
    return QByteArrayLiteral(R"SH(#!/bin/sh
# Encodes numbered frame pictures with ffmpeg.
# Arguments: FORMAT FPS FRAMES OUTPUT AUDIO AUDIO_START SECONDS (empty AUDIO: no sound; empty AUDIO_START:
# from 0; SECONDS: the pictures' length, which the sound is fitted to)
set -eu
format=$1 fps=$2 frames=$3 out=$4 audio=${5:-} start=${6:-} seconds=${7:-}
ffmpeg=${PIXHOARD_FFMPEG:-ffmpeg}
acodec= afit=
if [ -n "$audio" ] && [ "$format" != gif ]; then
    if [ -n "$start" ]; then
        set -- -ss "$start" -i "$audio" -r "$fps" -i "$frames"
    else
        set -- -r "$fps" -i "$frames" -i "$audio"
    fi
    acodec="-c:a libmp3lame -ar 44100"
    # The sound is padded with silence or cut to the pictures' length. Cutting the output at the shorter
    # stream instead would drop the last frames whenever the sound came out a little short.
    afit="-af apad=whole_dur=$seconds,atrim=end=$seconds"
else
    set -- -r "$fps" -i "$frames"
fi
# Odd sizes cannot be 4:2:0; a pad of one pixel changes nothing for even ones.
even="pad=ceil(iw/2)*2:ceil(ih/2)*2"
# x264's default preset takes minutes for a minute of full-screen video on a small computer; veryfast makes
# files about as small in about half the processor time.
h264="-c:v libx264 -preset veryfast -crf 23 -profile:v high -pix_fmt yuv420p"
case $format in
gif)
    palette="$(dirname -- "$frames")/palette.png"
    status=0
    "$ffmpeg" -nostdin -y -v warning -f image2 -i "$frames" -vf palettegen=stats_mode=diff "$palette" || status=$?
    if [ "$status" -eq 0 ]; then
        "$ffmpeg" -nostdin -y -v warning -f image2 -framerate "$fps" -i "$frames" -i "$palette" \
            -lavfi paletteuse=dither=floyd_steinberg -f gif "$out" || status=$?
    fi
    rm -f -- "$palette"
    exit "$status"
    ;;
mov)
    exec "$ffmpeg" -nostdin -y "$@" -f mov $acodec $h264 -vf "$even" $afit "$out"
    ;;
mkv)
    exec "$ffmpeg" -nostdin -y "$@" -f matroska $acodec -c:v libx264 -preset veryslow -qp 0 $afit "$out"
    ;;
flv)
    exec "$ffmpeg" -nostdin -y "$@" -f flv $acodec -c:v flv -b:v 1800k -g 20 $afit "$out"
    ;;
*)
    exec "$ffmpeg" -nostdin -y "$@" -f mp4 $acodec $h264 -vf "$even" $afit "$out"
    ;;
esac
)SH");
}

QString EnsureMakeVideoScript(const QString& AFolder) {
    const QString Folder = AFolder.isEmpty() ? QDir::tempPath() : AFolder;
    const QString Path = QDir(Folder).filePath(QStringLiteral("MakeVideo.sh"));
    QFile Existing(Path);
    if (Existing.open(QIODevice::ReadOnly) && Existing.readAll() == MakeVideoScript())
        return Path;
    Existing.close();
    QDir().mkpath(Folder);
    QString Error;
    if (!WriteFileAtomic(Path, MakeVideoScript(), &Error))
        throw EVideo(QStringLiteral("The encoder script %1 cannot be written: %2").arg(Path, Error));
    return Path;
}

} // namespace pxh
