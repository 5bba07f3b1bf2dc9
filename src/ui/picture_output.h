// The rendered picture leaving the edit form: saved to a file, printed, or copied to the clipboard. Each
// answers whether it worked and, when not, the text to show (the error title, a blank line, the reason),
// so a failure never passes for success.
#pragma once

#include "ui/print_layout.h"

#include <QImage>
#include <QPointF>
#include <QString>
#include <memory>

class QPrinter;

namespace pxh {

struct TOutputResult {
    bool Ok = false;
    QString Error;
};

// A failure as shown to the user: the error title, a blank line and the reason.
TOutputResult OutputFailure(const QString& AReason);

// The picture as saved: without an active account the program's watermark sits in the bottom-right
// corner.
QImage PictureForSave(const QImage& APicture, bool AUserActive);

// Writes APicture to APath in picture format AFormat (1 to 5) through the program's one encoder, JPEG at
// quality 100, replacing the file atomically. A format that is not 1 to 5 takes the one APath's extension
// names; a path whose extension no encoder has is refused. A failure leaves any earlier file unchanged.
TOutputResult SavePicture(const QImage& APicture, const QString& APath, int AFormat = -1);

// Where a print goes. The default one is the system's default printer; tests print into a PDF.
class IPrinterSeam {
public:
    virtual ~IPrinterSeam() = default;
    // The printer for one job, or null with AError set when there is none to print on.
    virtual std::unique_ptr<QPrinter> OpenPrinter(QString& AError) = 0;
    // Dots per inch of the screen the picture was taken on, horizontally and vertically.
    virtual QPointF ScreenDpi() const = 0;
};

// The system's default printer (never a file when none is installed) and the primary screen's logical dpi.
class TDefaultPrinterSeam : public IPrinterSeam {
public:
    std::unique_ptr<QPrinter> OpenPrinter(QString& AError) override;
    QPointF ScreenDpi() const override;
};

// A PDF file at APath: for tests and previews, never chosen by the program on its own.
class TPdfPrinterSeam : public IPrinterSeam {
public:
    explicit TPdfPrinterSeam(QString APath, QPointF AScreenDpi = {96, 96});
    std::unique_ptr<QPrinter> OpenPrinter(QString& AError) override;
    QPointF ScreenDpi() const override { return FScreenDpi; }

private:
    QString FPath;
    QPointF FScreenDpi;
};

// Prints APicture on one page at its size on screen (shrunk to the printable area when larger), turned
// to landscape when that suits it better, at the printer's resolution nearest 1200 dpi. ASeam null means
// TDefaultPrinterSeam. A failed job is aborted.
TOutputResult PrintPicture(const QImage& APicture, IPrinterSeam* ASeam = nullptr);

// Puts APicture on the clipboard (other programs read it as image/png). UI thread only.
TOutputResult CopyPicture(const QImage& APicture);

} // namespace pxh
