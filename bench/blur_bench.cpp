// Times the annotation blur on a 1920 x 1080 picture against ImageMagick's -gaussian-blur on the same file.
#include "bench_timing.h"
#include "editors/gaussian_blur.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

using pxh::bench::MedianMs;

namespace {

QImage Screenshot() {
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator random(5);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            row[x] = 0xFF000000u | (random.generate() & 0x3F3F3Fu) | 0x808080u;
        }
    }
    QPainter painter(&image);
    painter.setPen(Qt::black);
    for (int y = 20; y < 1080; y += 40) {
        painter.drawText(20, y, QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789"));
    }
    return image;
}

// Milliseconds of one convert run with AArgs between input and output.
double ConvertMs(const QString& AConvert, const QStringList& AArgs, int ARuns = 3) {
    return MedianMs(ARuns, [&] {
        QProcess process;
        process.start(AConvert, AArgs);
        process.waitForFinished(-1);
    });
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QImage source = Screenshot();
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.png"));
    source.save(in);
    const double sigma = pxh::BlurSigma(1.5, 1.0);
    const int radius = pxh::BlurRadius(sigma);

    const double ours = MedianMs(5, [&] {
        QImage image = source;
        pxh::GaussianBlur(image, image.rect(), sigma, radius);
    });
    std::printf("ours: %dx%d blur radius %d sigma %.1f: %.1f ms\n", source.width(), source.height(), radius,
                sigma, ours);

    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty()) {
        std::printf("ImageMagick's convert is not installed: no comparison\n");
        return 0;
    }
    // Reading the file costs ImageMagick too; it is measured alone and taken off.
    const double read = ConvertMs(convert, {in, QStringLiteral("null:")});
    const QString geometry = QStringLiteral("%1x%2").arg(radius).arg(sigma);
    // The two-dimensional kernel takes ImageMagick a minute or more: one run.
    const double blurred =
        ConvertMs(convert, {in, QStringLiteral("-gaussian-blur"), geometry, QStringLiteral("null:")}, 1);
    const double theirs = std::max(0.1, blurred - read);
    std::printf("ImageMagick -gaussian-blur %s: %.1f ms (%.1f ms with reading the file)\n",
                qPrintable(geometry), theirs, blurred);
    std::printf("ratio ImageMagick / ours: %.2f\n", theirs / ours);
    // -blur is ImageMagick's separable form of the same Gaussian, the fairer peer for speed.
    const double separable = std::max(
        0.1, ConvertMs(convert, {in, QStringLiteral("-blur"), geometry, QStringLiteral("null:")}) - read);
    std::printf("ImageMagick -blur %s: %.1f ms, ratio ImageMagick / ours: %.2f\n", qPrintable(geometry),
                separable, separable / ours);
    return 0;
}
