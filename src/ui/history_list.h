// The tray menu's list of the latest uploads: one painted row per entry with its picture, age, size and
// the open-image and copy-link zones.
#pragma once

#include "model/upload_history.h"
#include "ui/menu_layout.h"

#include <QDateTime>
#include <QListWidget>
#include <QPixmap>
#include <functional>
#include <optional>

namespace pxh {

// One listed entry, read from the history once per fill.
struct THistoryRow {
    QString Age;
    QString Size;
    QString URL;
    QString CodeIM;
    QString Thumb;
    QPixmap Picture; // null: no picture is drawn
};

class THistoryList : public QListWidget {
    Q_OBJECT
public:
    static constexpr int RowHeight = 64;
    static constexpr int DataRole = Qt::UserRole + 1;

    explicit THistoryList(QWidget* AParent = nullptr);

    // Lists entries 0 to 50 of AHistory, newest first, and scrolls to the top. AHistoryFolder holds the
    // thumbnails; ANow dates the age texts.
    void Fill(const IUploadHistoryPtr& AHistory, const QString& AHistoryFolder, const QDateTime& ANow);
    const THistoryRow* Row(int AIndex) const;

    // The hovered row and its zone; -1 and zNone when the pointer is elsewhere.
    int HoverRow() const { return FHoverRow; }
    menu::TZone HoverZone() const { return FHoverZone; }
    // What a mouse move at APos (viewport coordinates) does.
    void HoverAt(const QPoint& APos);
    void ClearHover();

    // A row was clicked in a zone; the menu decides what that does.
    std::function<void(int ARow, menu::TZone AZone)> OnZoneClick;

protected:
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;
    void scrollContentsBy(int ADx, int ADy) override;

private:
    void RepaintRow(int ARow);
    // The zone shown as hovered for this row: the open-image zone exists only for entries with a picture
    // of their own.
    menu::TZone EffectiveZone(int ARow, menu::TZone AZone) const;

    std::vector<THistoryRow> FRows;
    int FHoverRow = -1;
    menu::TZone FHoverZone = menu::TZone::zNone;
    // Where the pointer last moved over the viewport; a scroll brings another row under it.
    std::optional<QPoint> FPointer;
    // A click needs its press inside the list, so the release of the click that opened the menu is ignored.
    bool FPressed = false;
};

// A decoded thumbnail, kept per path and modification time so a refill decodes only new pictures;
// null when the file cannot be read as a picture.
QPixmap CachedThumbnail(const QString& APath, const QSize& ABox);

} // namespace pxh
