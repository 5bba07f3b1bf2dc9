// Fuzz target: a recorded frame's picture as read back from a data file a crash may have torn.
#include "video/frame_codec.h"

#include <QImageReader>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    const QByteArray data(reinterpret_cast<const char*>(AData), static_cast<qsizetype>(ASize));
    // Qt's own decoders are held to a lower ceiling than their 128 MB so each run stays fast.
    QImageReader::setAllocationLimit(16);
    (void)pxh::DecodeFramePicture(data);
    return 0;
}
