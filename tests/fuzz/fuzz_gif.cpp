// Fuzz target: a GIF read frame by frame, as a GIF becomes a recording's frames.
#include <QBuffer>
#include <QImageReader>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(AData), static_cast<qsizetype>(ASize));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Qt's own ceiling (128 MB) is exercised the same at a lower one, and a lower one keeps each run fast.
    QImageReader::setAllocationLimit(16);
    QImageReader reader(&buffer, "gif");
    // A bound on frames keeps a looping or endless stream from turning into a hang of the fuzzer.
    for (int frame = 0; frame < 1000; ++frame) {
        const QImage image = reader.read();
        if (image.isNull())
            break;
        (void)reader.nextImageDelay();
    }
    return 0;
}
