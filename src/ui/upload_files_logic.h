// The send forms' rules without a window: the file list, its width and publish choice, the text's title and
// file bytes.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace pxh {

// The paths to send, in the order added; each at most once.
class TFileList {
public:
    // Whether a path is an existing file or folder; the file system's answer by default.
    using TExists = std::function<bool(const QString& APath)>;
    explicit TFileList(TExists AExists = {});

    // Adds the pieces of APaths (separated by CR) that exist and are not listed yet; answers those added,
    // in order. Blank pieces and pieces holding a line feed are skipped.
    QStringList Add(const QString& APaths);
    // Removes the path at AIndex; false when there is none.
    bool RemoveAt(int AIndex);
    void Clear();

    const QStringList& Paths() const { return FPaths; }
    int Count() const { return int(FPaths.size()); }
    bool IsEmpty() const { return FPaths.isEmpty(); }
    bool HasFolder() const { return FFolders > 0; }
    bool IsFolder(int AIndex) const;
    // One path as it is, several joined by CR: the form of an upload job's path text.
    QString JoinedText() const;
    // The listed paths that no longer exist, in order.
    QStringList Vanished() const;

private:
    TExists FExists;
    QStringList FPaths;
    QList<bool> FIsFolder;
    QSet<QString> FKnown;
    int FFolders = 0;
};

// The list frame's width and place, in the form's coordinates.
inline constexpr int FileListMinWidth = 590;
inline constexpr int FileListWidthSlack = 120;
inline constexpr int FileListInitialX = 80;

// The width after adding paths of the measured text widths AWidths to a list ACurrent wide, in a form
// AFormWidth wide with AHorizontalPadding of padding on both sides together: a path wider than the list
// less the slack widens it, never beyond the form less 20, never below the minimum; nothing narrows it.
int FileListWidthAfterAdding(int ACurrent, const QList<double>& AWidths, int AFormWidth,
                             int AHorizontalPadding);
// The width after the form was resized: the current width held to [minimum, form − padding − 20].
int FileListWidthAfterResize(int ACurrent, int AFormWidth, int AHorizontalPadding);
// The x that centres a list AListWidth wide.
int FileListCentredX(int AFormWidth, int AHorizontalPadding, int AListWidth);

// How the files go: one zip archive, or each as it is (a gallery of several, or a single original).
struct TPublishChoice {
    bool SendEnabled = false;
    bool GalleryShown = false;
    // The gallery button's title: "Original" for a single item, else "Gallery".
    bool GalleryIsOriginal = false;
    bool GalleryChecked = false;
    // The buttons' x in the choice's frame; with the gallery hidden the zip button is centred.
    int ZipX = 0;
    int GalleryX = 0;
};
inline constexpr int PublishChoiceSecondX = 95;

// The choice for AItems items (AHasFolder when one is a folder) to destination entry ADestination (0: the
// service); AGalleryChecked is the current check. A folder is always packed, whatever the destination: sent
// as it is, it would arrive as an archive without its ".zip".
TPublishChoice PublishChoiceFor(int ADestination, int AItems, bool AHasFolder, bool AGalleryChecked);

// A single line (CR and LF both break lines) starting with http:// or https:// in any case, after trimming:
// the text form then offers a short link.
bool TextIsSingleWebLink(const QString& AText);
// The bytes of the text file sent: UTF-8 without byte-order mark, the lines as the editor holds them (LF
// between them), so the link serves what the user saw.
QByteArray TextFileBytes(const QString& AText);

} // namespace pxh
