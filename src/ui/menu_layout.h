// The tray menu's decisions without a window: where it opens, how tall it is, the zones of a history
// item, the age text and which thumbnail names may be read.
#pragma once

#include <QDateTime>
#include <QRect>
#include <QString>

namespace pxh {

namespace menu {

constexpr int Width = 415;
// The configuration keeps the height less this margin.
constexpr int HeightMargin = 40;
constexpr int GuestHeight = 570;
// At most this many history entries are listed.
constexpr int MaxItems = 51;
// Bands at the top and bottom edges that resize the menu.
constexpr int ResizeBand = 20;

// The zones of a history item, in the list's own x coordinates.
enum class TZone { zNone, zPicture, zOpenImage, zCopyLink };
TZone ZoneAt(int AX);

// Height for a show: the work area caps it, guests get a fixed one, accounts the stored one.
int ShowHeight(const QRect& AWorkArea, bool AUserActive, int AStoredMenuHeight);

// The top-left corner at the pointer, pushed back inside the work area (its left/top edges win when the
// menu is bigger than the area).
QPoint ShowPosition(const QPoint& APointer, const QSize& AMenuSize, const QRect& AWorkArea);

// The smallest height that still shows the bars, the actions and (when visible) the upload strip.
int MinimumHeight(int ATopBar, int ABottomBar, int AActions, int AUploadStrip);

// The item text for an entry uploaded at AUploaded, seen at ANow. A date in the future reads as now.
QString AgeText(const QDateTime& AUploaded, const QDateTime& ANow);

// The thumbnail file inside AHistoryFolder, or empty when the name is not a bare file name or does not
// name a regular file there (a link, a FIFO or a folder is never opened).
QString ThumbnailPath(const QString& AHistoryFolder, const QString& AThumb);

// Type icons carry "_" in their names; only entries with a real picture offer the open-image zone.
inline bool HasOwnPicture(const QString& AThumb) {
    return !AThumb.contains(QLatin1Char('_'));
}

// APage on the service root, followed by ASeparator and the partner query when there is one.
QString ServicePage(const QString& ARoot, const QString& APage, const QString& APartnerQuery,
                    QChar ASeparator);

} // namespace menu

} // namespace pxh
