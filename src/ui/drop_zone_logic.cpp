// The drop zone's hit test, click table, placement and drop filter.
#include "ui/drop_zone_logic.h"

#include <limits>

namespace pxh {

// Inclusive on all four sides, so both corners (44, 3) and (50, 9) count as hits on the close
// mark.
bool InDropZoneCloseMark(const QPoint& APoint) {
    return APoint.x() >= 44 && APoint.x() <= 50 && APoint.y() >= 3 && APoint.y() <= 9;
}

// Any stored action outside 0 to 5 gives tcNone, which the click handler then ignores.
TTrayCall TrayCallFor(int ATrayAction) {
    switch (ATrayAction) {
    case 0:
        return TTrayCall::tcMenu;
    case 1:
        return TTrayCall::tcScreen;
    case 2:
        return TTrayCall::tcWindow;
    case 3:
        return TTrayCall::tcFiles;
    case 4:
        return TTrayCall::tcClipboard;
    case 5:
        return TTrayCall::tcVideo;
    default:
        return TTrayCall::tcNone;
    }
}

namespace {

// Squared distance between two rectangles (0 when they meet).
qint64 Distance2(const QRect& A_, const QRect& AB) {
    // The gap on each axis is the larger one-sided gap, never below 0; with right() inclusive, A
    // spanning x 0..9 and B starting at 15 gives dx = 15 - 9 = 6.
    const qint64 dx = std::max<qint64>({0, qint64(AB.left()) - A_.right(), qint64(A_.left()) - AB.right()});
    const qint64 dy = std::max<qint64>({0, qint64(AB.top()) - A_.bottom(), qint64(A_.top()) - AB.bottom()});
    return dx * dx + dy * dy;
}

// Clamps AValue so the inner length fits inside the range: low 0, length 1920, inner 54 and value
// 1900 give 1866; an inner longer than the range ends at ALow.
int Fit(int AValue, int ALow, int ALength, int AInner) {
    return std::max(ALow, std::min(AValue, ALow + ALength - AInner));
}

} // namespace

QPoint PlaceOnScreens(const QPoint& AStored, const QSize& ASize, const QList<QRect>& AScreens) {
    const QRect zone(AStored, ASize);
    const qint64 area = qint64(ASize.width()) * ASize.height();
    // A zone half on a screen stays where the user left it; a sliver at an edge (a screen that shrank
    // under the stored position, which the configuration clamps to the desktop) comes fully back.
    const QRect* nearest = nullptr;
    qint64 best = std::numeric_limits<qint64>::max();
    qint64 mostShown = 0;
    for (const QRect& screen : AScreens) {
        const QRect shown = screen.intersected(zone);
        const qint64 shownArea = qint64(shown.width()) * shown.height();
        // A 54 by 54 zone (area 2916) showing 27 by 54 (1458) on one screen stays, as 2 * 1458
        // reaches 2916.
        if (2 * shownArea >= area && shownArea > 0)
            return AStored;
        if (shownArea > mostShown) {
            mostShown = shownArea;
            nearest = &screen;
            best = 0;
        }
        const qint64 d = Distance2(zone, screen);
        // Distance decides only while no screen shows any part of the zone; after that, the screen
        // showing most wins.
        if (mostShown == 0 && d < best) {
            best = d;
            nearest = &screen;
        }
    }
    // With no screens at all, the stored position is kept as it is.
    if (!nearest)
        return AStored;
    return {Fit(AStored.x(), nearest->left(), nearest->width(), ASize.width()),
            Fit(AStored.y(), nearest->top(), nearest->height(), ASize.height())};
}

TDroppedFiles DroppedFiles(const QList<QUrl>& AUrls) {
    TDroppedFiles result;
    for (const QUrl& url : AUrls) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
        // Order is kept in Paths, and every URL lands in exactly one of the three results.
        if (path.isEmpty())
            ++result.Ignored;
        else if (path.contains(QLatin1Char('\r')) || path.contains(QLatin1Char('\n')))
            result.Refused << path;
        else
            result.Paths << path;
    }
    return result;
}

bool OffersLocalFile(const QList<QUrl>& AUrls) {
    // One usable local file is enough, so a mixed drag is accepted and sorted out at the drop.
    return std::any_of(AUrls.begin(), AUrls.end(),
                       [](const QUrl& AUrl) { return AUrl.isLocalFile() && !AUrl.toLocalFile().isEmpty(); });
}

} // namespace pxh

namespace pxh {

TFirstShowPlan PlanFirstShow(bool AConfigExists, bool AUserActive, bool AShowTutorial) {
    if (!AConfigExists)
        return {true, true};
    return {!AUserActive || AShowTutorial, false};
}

QPoint FirstPlace(const QRect& AWorkArea, const QSize& ASize) {
    constexpr int margin = 24;
    // right() + 1 is the outer edge: a work area 1920 wide from 0, 1080 high, and a 54 wide zone
    // give (1842, 360).
    return {AWorkArea.right() + 1 - ASize.width() - margin, AWorkArea.top() + AWorkArea.height() / 3};
}

} // namespace pxh
