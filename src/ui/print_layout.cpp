// Save dialog filters, proposed names, formats from file names and the print placement.
#include "ui/print_layout.h"

#include "base/image_codec.h"
#include "net/upload_operations.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cstdlib>

namespace pxh {
namespace {

// One dialog filter entry; Patterns holds the blank-separated globs that QtFilter puts inside the
// parentheses.
struct TFilterEntry {
    const char* Description;
    const char* Patterns; // blank-separated
};

// The save list's order is what the format list's positions 1 to 5 point at, less one.
constexpr TFilterEntry SaveEntries[] = {{"Png", "*.png"},
                                        {"Jpeg", "*.jpg *.jpeg"},
                                        {"Bitmap", "*.bmp"},
                                        {"GIF", "*.gif"},
                                        {"Tiff", "*.tif *.tiff"}};

// The first entry covers every kind at once, and the entries after it cover one kind each.
constexpr TFilterEntry OpenEntries[] = {
    {"Png, Jpeg, Bmp, Gif, Tiff, Ico", "*.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff *.ico"},
    {"Png", "*.png"},
    {"Jpeg", "*.jpg *.jpeg"},
    {"Bitmap", "*.bmp"},
    {"Gif", "*.gif"},
    {"Tiff", "*.tif *.tiff"},
    {"Ico", "*.ico"}};

// Builds Qt's "Description (patterns)" form. For example, {"Jpeg", "*.jpg *.jpeg"} gives "Jpeg
// (*.jpg *.jpeg)".
QString QtFilter(const TFilterEntry& AEntry) {
    return QStringLiteral("%1 (%2)").arg(QLatin1String(AEntry.Description), QLatin1String(AEntry.Patterns));
}

// Keeps the table's order, which is the order the dialogs show and the order SaveDialogStart's
// indexes rely on.
template <size_t N> QStringList QtFilters(const TFilterEntry (&AEntries)[N]) {
    QStringList filters;
    for (const TFilterEntry& entry : AEntries)
        filters << QtFilter(entry);
    return filters;
}

// Cuts ACaption to at most AMaxBytes of UTF-8 between whole characters (a letter with its accents stays
// whole), then drops the blanks and dots the cut left at its end.
QString FitCaption(const QString& ACaption, int AMaxBytes) {
    // A caption that already fits comes back untouched, trailing dots and blanks included; only a
    // cut caption is trimmed.
    if (ACaption.toUtf8().size() <= AMaxBytes)
        return ACaption;
    // Walks grapheme clusters so a cut never splits a surrogate pair or separates a letter from
    // its combining marks; each cluster's UTF-8 size is added in turn.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, ACaption);
    qsizetype cut = 0;
    int bytes = 0;
    // toNextBoundary returns -1 after the end of the text, which ends the loop. Example: "Ab. cd"
    // with AMaxBytes 4 stops at cut 4 ("Ab. "), and the trim below leaves "Ab". If the first
    // cluster alone is too big, cut stays 0 and the result is empty.
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        bytes += static_cast<int>(ACaption.mid(cut, next - cut).toUtf8().size());
        if (bytes > AMaxBytes)
            break;
        cut = next;
    }
    QString fitted = ACaption.left(cut);
    while (!fitted.isEmpty() && (fitted.back().isSpace() || fitted.back() == QLatin1Char('.')))
        fitted.chop(1);
    return fitted;
}

} // namespace

QList<QString> PictureSaveFilters() {
    return QtFilters(SaveEntries);
}

QString PictureSaveFilter() {
    return PictureSaveFilters().join(QStringLiteral(";;"));
}

QString PictureOpenFilter() {
    return QtFilters(OpenEntries).join(QStringLiteral(";;"));
}

TSaveDialogStart SaveDialogStart(int AFormat) {
    // Picks the entry by its position in SaveEntries, so reordering that table changes which
    // filter each format opens on.
    switch (AFormat) {
    case pfJPEG:
        return {QtFilter(SaveEntries[1]), QStringLiteral("jpeg")};
    case pfBMP:
        return {QtFilter(SaveEntries[2]), QStringLiteral("bmp")};
    case pfGIF:
        return {QtFilter(SaveEntries[3]), QStringLiteral("gif")};
    case pfTIFF:
        return {QtFilter(SaveEntries[4]), QStringLiteral("tiff")};
    default:
        return {QtFilter(SaveEntries[0]), QStringLiteral("png")};
    }
}

int PictureFormatForPath(const QString& APath) {
    // QFileInfo::suffix takes the text after the last dot, so "shot.old.PNG" gives png; a name
    // without a dot gives an empty suffix and -1.
    const QString suffix = QFileInfo(APath).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return pfPNG;
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return pfJPEG;
    if (suffix == QLatin1String("gif"))
        return pfGIF;
    if (suffix == QLatin1String("bmp"))
        return pfBMP;
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        return pfTIFF;
    return -1;
}

QString DefaultSaveName(const QString& ACaption, const QDateTime& ATime) {
    // Only an empty caption gets the fixed prefix; every other caption goes through CopyName.
    if (ACaption.isEmpty())
        return QStringLiteral("Pixhoard_") + ATime.toString(QStringLiteral("yyyy-MM-dd_hh_mm_ss"));
    // "_" and the 19 characters of the time follow the caption.
    const int captionBytes = MaxFileNameBytes - MaxPictureExtensionBytes - 20;
    return TUploadImageOperation::CopyName(FitCaption(ACaption, captionBytes), ATime, QString());
}

QString SaveFolder(const QString& ALastSavePath) {
    // A stored path is returned exactly as given.
    if (!ALastSavePath.isEmpty())
        return ALastSavePath;
    // Never the working folder: the tray program's is wherever the session started it.
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Falls back to the home folder when the platform reports no pictures location or that
    // location is not an existing folder.
    if (pictures.isEmpty() || !QFileInfo(pictures).isDir())
        pictures = QDir::homePath();
    return pictures + QLatin1Char('/');
}

QSizeF PrintSourceSize(const QSize& APicture, const QSizeF& AScale) {
    // Example: an 800x600 picture at scale 6.25 on both axes (600 dpi printer, 96 dpi screen)
    // gives 5000x3750 dots.
    return {APicture.width() * AScale.width(), APicture.height() * AScale.height()};
}

bool PrintLandscape(const QSizeF& ASource, const QSizeF& APage) {
    // Degenerate sizes answer portrait instead of dividing by zero.
    if (ASource.width() <= 0 || ASource.height() <= 0 || APage.width() <= 0 || APage.height() <= 0)
        return false;
    // Taking min and max makes the answer independent of the orientation APage was measured in.
    // Example: a source of 800x600 (ratio 1.33) on a 595x842 page (across/down 0.71) gives
    // landscape.
    const qreal across = std::min(APage.width(), APage.height());
    const qreal down = std::max(APage.width(), APage.height());
    return ASource.width() / ASource.height() > across / down;
}

QRectF PrintDestination(const QSizeF& ASource, const QSizeF& APage) {
    if (ASource.width() <= 0 || ASource.height() <= 0 || APage.width() <= 0 || APage.height() <= 0)
        return {};
    QSizeF size = ASource;
    // A source that fits keeps its size and is never enlarged. Example: a 2000x1000 source on a
    // 1000x1500 page scales to 1000x500 and lands at (0, 500).
    if (size.width() > APage.width() || size.height() > APage.height())
        size = ASource.scaled(APage, Qt::KeepAspectRatio);
    return {(APage.width() - size.width()) / 2, (APage.height() - size.height()) / 2, size.width(),
            size.height()};
}

int NearestResolution(const QList<int>& ASupported, int AWanted) {
    // best starts at AWanted, so an empty list or one with only non-positive entries returns it;
    // bestDistance -1 means no candidate yet, so the first positive entry is always taken.
    int best = AWanted;
    int bestDistance = -1;
    for (int dpi : ASupported) {
        if (dpi <= 0)
            continue;
        const int distance = std::abs(dpi - AWanted);
        // The dpi < best rule makes ties independent of list order: {600, 1200} wanting 900 gives
        // 600 either way. Likewise {300, 600, 1200} wanting 1000 gives 1200.
        if (bestDistance < 0 || distance < bestDistance || (distance == bestDistance && dpi < best)) {
            best = dpi;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace pxh
