// The drop zone's decisions without a window: the close mark, the click action, where the zone goes on
// the screens, and which dropped names are taken.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QUrl>

namespace pxh {

inline constexpr int DropZoneSize = 54;

// The close mark: x 44 to 50 and y 3 to 9 in form coordinates, bounds included.
bool InDropZoneCloseMark(const QPoint& APoint);

enum class TTrayCall { tcNone, tcMenu, tcScreen, tcWindow, tcFiles, tcClipboard, tcVideo };
// What a left click (or the tray's click) runs for the configured action 0 to 5; others do nothing.
TTrayCall TrayCallFor(int ATrayAction);

// Where a zone of ASize stored at AStored shows: where it was left when any of it meets a screen's
// available area; otherwise fully inside the nearest one. No screens: as stored.
QPoint PlaceOnScreens(const QPoint& AStored, const QSize& ASize, const QList<QRect>& AScreens);
// Where a zone that was never placed first shows: at the right edge of the work area, a third of the way
// down, clear of the centre where the capture and edit windows open.
QPoint FirstPlace(const QRect& AWorkArea, const QSize& ASize);

struct TDroppedFiles {
    QStringList Paths;   // local files, full length, in the order given
    QStringList Refused; // local names holding a line break, which a CR-joined list would split
    int Ignored = 0;     // remote or non-file links
};
TDroppedFiles DroppedFiles(const QList<QUrl>& AUrls);
// A drag is taken when it offers at least one local file.
bool OffersLocalFile(const QList<QUrl>& AUrls);

} // namespace pxh

namespace pxh {

// The first show's steps: whether the older installation's settings are read (the account of a user
// still signed out, or everything on a first run), and whether this is the first run.
struct TFirstShowPlan {
    bool ImportOldSettings = false;
    bool FirstRun = false;
};
TFirstShowPlan PlanFirstShow(bool AConfigExists, bool AUserActive, bool AShowTutorial);

} // namespace pxh
