// Saving, printing and copying the rendered picture.
#include "ui/picture_output.h"

#include "base/image_codec.h"
#include "base/localizer.h"
#include "base/text_ids.h"
#include "base/watermark.h"
#include "screen/bitmap_helper.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>

namespace pxh {
namespace {

// Text 1027 is the error title; 2008 says no printer is installed.
constexpr int ErrorTitleText = txtError;
constexpr int NoPrinterText = txtNoPrinterIsInstalled;

} // namespace

TOutputResult OutputFailure(const QString& AReason) {
    // Example: the reason "disk full" becomes the localized error title, two line breaks and "disk
    // full".
    return {false, LocalizedText(ErrorTitleText) + QStringLiteral("\n\n") + AReason};
}

namespace {

TOutputResult AbortPrint(QPrinter& APrinter, const QString& AReason) {
    // The printer is told to abort before the failure text is built, so a failed job ends as
    // aborted rather than printed.
    APrinter.abort();
    return OutputFailure(AReason);
}

} // namespace

QImage PictureForSave(const QImage& APicture, bool AUserActive) {
    // A copy is returned, so the caller's picture never carries the watermark; an account's
    // picture and a null one come back unchanged.
    QImage picture = APicture;
    // An indexed or mono picture becomes ARGB32 when it has an alpha channel and RGB32 otherwise,
    // before the watermark is painted.
    if (!AUserActive && !picture.isNull()) {
        // Painting needs a format QPainter draws on; an indexed picture would be refused.
        if (picture.format() == QImage::Format_Indexed8 || picture.format() == QImage::Format_Mono ||
            picture.format() == QImage::Format_MonoLSB)
            picture = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                        : QImage::Format_RGB32);
        DrawWatermark(picture);
    }
    return picture;
}

TOutputResult SavePicture(const QImage& APicture, const QString& APath, int AFormat) {
    // An out-of-range format, including the default -1, falls back to the extension; a negative
    // answer from that means no encoder names it.
    const int format = (AFormat >= pfPNG && AFormat <= pfTIFF) ? AFormat : PictureFormatForPath(APath);
    if (format < 0)
        return OutputFailure(
            QStringLiteral("Pictures cannot be saved as \"%1\": use .png, .jpg, .jpeg, .bmp, .gif, "
                           ".tif or .tiff.")
                .arg(APath));
    try {
        SaveImageFile(APath, APicture, format, 100);
    } catch (const std::exception& e) {
        // Encoder errors arrive as exceptions and become failures carrying their own text.
        return OutputFailure(QString::fromUtf8(e.what()));
    }
    return {true, {}};
}

std::unique_ptr<QPrinter> TDefaultPrinterSeam::OpenPrinter(QString& AError) {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        AError = LocalizedText(NoPrinterText);
        return nullptr;
    }
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    // Without a print system Qt falls back to writing a PDF file, which nobody asked for.
    if (!printer->isValid() || printer->outputFormat() != QPrinter::NativeFormat) {
        // Reached both for a printer Qt cannot use and for one that would only write a file:
        // either counts as no printer installed.
        AError = LocalizedText(NoPrinterText);
        return nullptr;
    }
    return printer;
}

QPointF TDefaultPrinterSeam::ScreenDpi() const {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return {screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY()};
    // 96 per axis when there is no primary screen.
    return {96, 96};
}

TPdfPrinterSeam::TPdfPrinterSeam(QString APath, QPointF AScreenDpi)
    : FPath(std::move(APath))
    , FScreenDpi(AScreenDpi) {}

std::unique_ptr<QPrinter> TPdfPrinterSeam::OpenPrinter(QString& AError) {
    // An empty path is reported with the same no-printer text the default seam uses.
    if (FPath.isEmpty()) {
        AError = LocalizedText(NoPrinterText);
        return nullptr;
    }
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(FPath);
    return printer;
}

TOutputResult PrintPicture(const QImage& APicture, IPrinterSeam* ASeam) {
    // Checked before any printer is opened, so an empty picture never starts a job.
    if (APicture.isNull() || APicture.width() <= 0 || APicture.height() <= 0)
        return OutputFailure(QStringLiteral("There is no picture to print."));
    TDefaultPrinterSeam defaultSeam;
    IPrinterSeam& seam = ASeam ? *ASeam : static_cast<IPrinterSeam&>(defaultSeam);
    QString error;
    std::unique_ptr<QPrinter> printer = seam.OpenPrinter(error);
    if (!printer)
        return OutputFailure(error);

    // The resolution is set first because the logical dpi read below follow it. Example: a 1200
    // dpi printer and a 96 dpi screen give 12.5 device pixels for each screen pixel on each axis.
    printer->setResolution(NearestResolution(printer->supportedResolutions()));
    const QPointF screenDpi = seam.ScreenDpi();
    // A zero or negative screen dpi would make the scale divide by zero, so the job is aborted
    // instead.
    if (screenDpi.x() <= 0 || screenDpi.y() <= 0)
        return AbortPrint(*printer, QStringLiteral("The screen resolution is unknown."));
    printer->setDocName(QStringLiteral("Pixhoard"));
    const QSizeF source = PrintSourceSize(
        APicture.size(), {printer->logicalDpiX() / screenDpi.x(), printer->logicalDpiY() / screenDpi.y()});
    // The orientation must be set before the job begins: the page size is fixed from then on.
    const bool landscape = PrintLandscape(source, printer->pageRect(QPrinter::DevicePixel).size());
    printer->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // The page rect is read again after the orientation is set, since turning the page changes the
    // printable area.
    const QRectF target = PrintDestination(source, printer->pageRect(QPrinter::DevicePixel).size());
    if (target.isEmpty())
        return AbortPrint(*printer, QStringLiteral("The printer reports no printable area."));

    QPainter painter;
    // Once begin has run, each failure path still goes through AbortPrint.
    if (!painter.begin(printer.get()))
        return AbortPrint(*printer, QStringLiteral("The printer did not accept the job."));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Qt's PDF output, which CUPS printing goes through, would store the picture as JPEG and smear the
    // one-pixel colour edges of screenshots (text, lines).
    painter.setRenderHint(QPainter::LosslessImageRendering);
    painter.drawImage(target, APicture, QRectF(0, 0, APicture.width(), APicture.height()));
    // Both a failed end and a printer left in its error state count as a failed job.
    if (!painter.end() || printer->printerState() == QPrinter::Error)
        return AbortPrint(*printer, QStringLiteral("The print job failed."));
    return {true, {}};
}

TOutputResult CopyPicture(const QImage& APicture) {
    if (APicture.isNull())
        return OutputFailure(QStringLiteral("There is no picture to copy."));
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A null clipboard is reported as a failure rather than dereferenced.
    if (!clipboard)
        return OutputFailure(QStringLiteral("The clipboard is not available."));
    clipboard->setImage(APicture);
    return {true, {}};
}

} // namespace pxh
