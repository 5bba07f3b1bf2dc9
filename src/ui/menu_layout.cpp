// The tray menu's geometry, zones, age text and thumbnail checks.
#include "ui/menu_layout.h"

#include "base/localizer.h"
#include "base/text_ids.h"

#include <QFileInfo>
#include <algorithm>

namespace pxh::menu {

// Ranges are inclusive and leave gaps: x 61 to 64, 166 to 174, past 400 or below 0 hit no zone,
// while 60 is still the picture and 65 already opens the image.
TZone ZoneAt(int AX) {
    if (AX >= 0 && AX <= 60)
        return TZone::zPicture;
    if (AX >= 65 && AX <= 165)
        return TZone::zOpenImage;
    if (AX >= 175 && AX <= 400)
        return TZone::zCopyLink;
    return TZone::zNone;
}

int ShowHeight(const QRect& AWorkArea, bool AUserActive, int AStoredMenuHeight) {
    // Example: an account with a stored 600 wants 640 and a guest 570; on a work area 500 tall
    // both get 500.
    const int wanted = AUserActive ? AStoredMenuHeight + HeightMargin : GuestHeight;
    return std::min(AWorkArea.height(), wanted);
}

QPoint ShowPosition(const QPoint& APointer, const QSize& AMenuSize, const QRect& AWorkArea) {
    const int right = AWorkArea.x() + AWorkArea.width();
    const int bottom = AWorkArea.y() + AWorkArea.height();
    // Example: work area 0,0 1920x1080, menu 415x570, pointer at 1800,1000: left is min(1505,
    // 1800) = 1505 and top min(510, 1000) = 510. The outer max lets the area's edge win over its
    // far side.
    const int left = std::max(AWorkArea.x(), std::min(right - AMenuSize.width(), APointer.x()));
    const int top = std::max(AWorkArea.y(), std::min(bottom - AMenuSize.height(), APointer.y()));
    return {left, top};
}

int MinimumHeight(int ATopBar, int ABottomBar, int AActions, int AUploadStrip) {
    return ATopBar + ABottomBar + AActions + 42 + AUploadStrip;
}

QString AgeText(const QDateTime& AUploaded, const QDateTime& ANow) {
    // Whole minutes, rounded down: up to 60 they are counted as minutes, up to 24 hours as hours,
    // then as days, so 90 minutes reads as 1 hour and 25 hours as 1 day.
    const qint64 minutes = std::max<qint64>(0, AUploaded.secsTo(ANow) / 60);
    const qint64 hours = minutes / 60;
    QString text;
    if (minutes <= 60)
        text = LocalizedFormat(txtMinAgo, {int(minutes)});
    else if (hours <= 24)
        text = LocalizedFormat(txtHoursAgo, {int(hours)});
    else
        text = LocalizedFormat(txtDaysAgo, {int(hours / 24)});
    // A localized text without a slash is kept whole.
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? text : text.mid(slash + 1);
}

QString ThumbnailPath(const QString& AHistoryFolder, const QString& AThumb) {
    // A slash, "." or ".." could lead out of the history folder, so only a bare name is looked up.
    if (AThumb.isEmpty() || AThumb.contains(QLatin1Char('/')) || AThumb == QLatin1String(".") ||
        AThumb == QLatin1String(".."))
        return {};
    QString folder = AHistoryFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QFileInfo info(folder + AThumb);
    // A link could point anywhere, and only a regular file can be read without waiting.
    if (info.isSymLink() || !info.isFile())
        return {};
    return info.filePath();
}

QString ServicePage(const QString& ARoot, const QString& APage, const QString& APartnerQuery,
                    QChar ASeparator) {
    QString url = ARoot + APage;
    if (!APartnerQuery.isEmpty())
        url += ASeparator + APartnerQuery;
    return url;
}

} // namespace pxh::menu
