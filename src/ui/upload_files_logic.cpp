// The file list, its width rules, the publish choice, and the text form's title and file bytes.
#include "ui/upload_files_logic.h"

#include <QFileInfo>
#include <algorithm>

namespace pxh {

// An empty AExists makes Add and Vanished ask the file system through QFileInfo instead.
TFileList::TFileList(TExists AExists)
    : FExists(std::move(AExists)) {}

QStringList TFileList::Add(const QString& APaths) {
    QStringList added;
    for (const QString& piece : APaths.split(QLatin1Char('\r'))) {
        // The piece is stored untrimmed, so duplicates are matched on exact text: "a" and "a "
        // both go in. Because the split is on CR only, "a\r\nb" gives "a" and "\nb", and the
        // second is dropped for its line feed.
        if (piece.trimmed().isEmpty() || piece.contains(QLatin1Char('\n')) || FKnown.contains(piece))
            continue;
        const QFileInfo info(piece);
        // An injected test decides existence, but isDir below still asks the real file system, so
        // a path absent from disk is listed as a file.
        if (FExists ? !FExists(piece) : !info.exists())
            continue;
        const bool folder = info.isDir();
        FPaths << piece;
        FIsFolder << folder;
        FKnown.insert(piece);
        // Keeping a folder count lets HasFolder answer without a scan; RemoveAt and Clear keep it
        // in step with FIsFolder.
        FFolders += folder ? 1 : 0;
        added << piece;
    }
    return added;
}

bool TFileList::RemoveAt(int AIndex) {
    if (AIndex < 0 || AIndex >= Count())
        return false;
    // FPaths, FIsFolder and FKnown must change together; the index is checked first, so removal
    // cannot go out of range.
    FKnown.remove(FPaths[AIndex]);
    FFolders -= FIsFolder[AIndex] ? 1 : 0;
    FPaths.removeAt(AIndex);
    FIsFolder.removeAt(AIndex);
    return true;
}

void TFileList::Clear() {
    FPaths.clear();
    FIsFolder.clear();
    FKnown.clear();
    FFolders = 0;
}

bool TFileList::IsFolder(int AIndex) const {
    return AIndex >= 0 && AIndex < Count() && FIsFolder[AIndex];
}

QString TFileList::JoinedText() const {
    return FPaths.join(QLatin1Char('\r'));
}

QStringList TFileList::Vanished() const {
    QStringList gone;
    for (const QString& path : FPaths)
        if (FExists ? !FExists(path) : !QFileInfo::exists(path))
            gone << path;
    return gone;
}

namespace {

int WidestAllowed(int AFormWidth, int AHorizontalPadding) {
    // Example: a form 800 wide with padding 40 allows 800 − 40 − 20 = 740; a form 600 wide would
    // allow 540, so the 590 minimum wins even past the form's edge.
    return std::max(FileListMinWidth, AFormWidth - AHorizontalPadding - 20);
}

} // namespace

int FileListWidthAfterAdding(int ACurrent, const QList<double>& AWidths, int AFormWidth,
                             int AHorizontalPadding) {
    // Worked trace from 590 with widths 500 and 700: 500 > 470 gives extra 30; then 700 > 500
    // gives extra 230, so the widest path ends up 120 short of the right edge.
    double extra = 0;
    for (const double width : AWidths)
        if (width > ACurrent + extra - FileListWidthSlack)
            extra = width - ACurrent + FileListWidthSlack;
    if (extra <= 0)
        return ACurrent;
    // Adding 0.999 before truncating rounds a fractional width up, so 820.4 becomes 821.
    return std::min(int(ACurrent + extra + 0.999), WidestAllowed(AFormWidth, AHorizontalPadding));
}

int FileListWidthAfterResize(int ACurrent, int AFormWidth, int AHorizontalPadding) {
    return std::clamp(ACurrent, FileListMinWidth, WidestAllowed(AFormWidth, AHorizontalPadding));
}

int FileListCentredX(int AFormWidth, int AHorizontalPadding, int AListWidth) {
    // Example: form 800, padding 40, list 590 gives (800 − 40 − 590) / 2 = 85; a list wider than
    // the room gives 0.
    return std::max(0, (AFormWidth - AHorizontalPadding - AListWidth) / 2);
}

TPublishChoice PublishChoiceFor(int ADestination, int AItems, bool AHasFolder, bool AGalleryChecked) {
    TPublishChoice choice;
    choice.SendEnabled = AItems > 0;
    // Any entry at or below 0 counts as the service.
    const bool service = ADestination <= 0;
    // Only the service unpacks several files into a gallery; elsewhere a single file may go as it is.
    if (AHasFolder || (!service && AItems != 1)) {
        choice.GalleryShown = false;
        choice.GalleryChecked = false;
        // With the gallery hidden the zip button moves to 95 / 2 = 47.
        choice.ZipX = PublishChoiceSecondX / 2;
        return choice;
    }
    choice.GalleryShown = true;
    choice.GalleryIsOriginal = AItems == 1;
    choice.GalleryX = 0;
    choice.ZipX = PublishChoiceSecondX;
    // Outside the service only a single item reaches here, and its original is then always
    // checked.
    choice.GalleryChecked = service ? AGalleryChecked : true;
    return choice;
}

bool TextIsSingleWebLink(const QString& AText) {
    const QString text = AText.trimmed();
    // The test runs after trimming, so a trailing line break still passes.
    if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')))
        return false;
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QByteArray TextFileBytes(const QString& AText) {
    // QString::toUtf8 never writes a byte-order mark; a leading U+FEFF the text itself held is dropped too.
    QString text = AText;
    // Only one leading U+FEFF is removed.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text.toUtf8();
}

} // namespace pxh
