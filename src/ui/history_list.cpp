// The tray menu's history list: rows from the upload history, their painting and the zone hover.
#include "ui/history_list.h"

#include "base/localizer.h"
#include "base/system_utils.h"
#include "base/text_ids.h"

#include <QCache>
#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace pxh {

namespace {

// Every thumbnail is scaled to fit inside this box, and paint centres it horizontally within it.
constexpr QSize PictureBox{56, 56};
// Alpha 60 of 255 leaves the row's own painting visible under a hovered zone.
const QColor ZoneHighlight(0x3D, 0xAA, 0xE3, 60);
const QColor LinkColour(0x3D, 0xAA, 0xE3);
const QColor DimText(0x88, 0x88, 0x88);

// The type icon of an entry without a readable picture of its own.
QString TypeIconName(const QString& AOrigName) {
    // The suffix is lowercased before these lists are checked, so "Backup.ZIP" gets the archive
    // icon; a name with no suffix, or with one in none of the lists, gets the generic icon.
    static const QStringList archives{"zip", "rar", "7z", "gz", "bz2", "xz", "tar"};
    static const QStringList videos{"mp4", "mov", "avi", "mkv", "flv", "webm", "gif"};
    static const QStringList texts{"txt", "log", "md", "csv"};
    const QString suffix = QFileInfo(AOrigName).suffix().toLower();
    if (archives.contains(suffix))
        return QStringLiteral("_Arch.png");
    if (videos.contains(suffix))
        return QStringLiteral("_Video.png");
    if (texts.contains(suffix))
        return QStringLiteral("_Text.png");
    return QStringLiteral("_Other.png");
}

class THistoryDelegate : public QStyledItemDelegate {
public:
    explicit THistoryDelegate(THistoryList* AList)
        : QStyledItemDelegate(AList)
        , FList(AList) {}

    // Each row has the same fixed size, which matches setUniformItemSizes in the list's
    // constructor.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {menu::Width, THistoryList::RowHeight};
    }

    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption,
               const QModelIndex& AIndex) const override {
        // The item's row number indexes FRows directly, because Fill adds one item for each kept
        // row, in the same order.
        const THistoryRow* row = FList->Row(AIndex.row());
        if (!row)
            return;
        const QRect r = AOption.rect;
        // Only the hovered row paints a zone highlight; every other row paints with zNone.
        const bool hovered = FList->HoverRow() == AIndex.row();
        const menu::TZone zone = hovered ? FList->HoverZone() : menu::TZone::zNone;
        APainter->save();
        if (hovered)
            APainter->fillRect(r, QColor(0, 0, 0, 12));
        // "icon"
        if (!row->Picture.isNull()) {
            // deviceIndependentSize keeps a high-DPI pixmap at its logical size. Example: a 40x30
            // picture in a 64-high row at x=0 lands at (10, 17), that is 2 + (56 - 40) / 2 and (64
            // - 30) / 2.
            const QSize size = row->Picture.deviceIndependentSize().toSize();
            const QPoint at(r.x() + 2 + (PictureBox.width() - size.width()) / 2,
                            r.y() + (r.height() - size.height()) / 2);
            APainter->drawPixmap(at, row->Picture);
        }
        const QFontMetrics metrics(AOption.font);
        // The text column starts at x+175, to the right of the picture box and of the Edit zone,
        // which runs from x+65 to x+166.
        const int textTop = r.y() + 8;
        // The age, and "size" below it.
        APainter->setPen(AOption.palette.color(QPalette::WindowText));
        APainter->drawText(QRect(r.x() + 175, textTop, 225, metrics.height()), Qt::AlignLeft, row->Age);
        APainter->setPen(DimText);
        APainter->drawText(QRect(r.x() + 175, textTop + metrics.height() + 4, 225, metrics.height()),
                           Qt::AlignLeft, row->Size);
        // "openrect" and "openimage": only entries with a picture of their own can be edited.
        if (menu::HasOwnPicture(row->Thumb)) {
            const QRect open(r.x() + 65, r.y() + 6, 101, r.height() - 12);
            if (zone == menu::TZone::zOpenImage)
                APainter->fillRect(open, ZoneHighlight);
            APainter->setPen(LinkColour);
            APainter->drawText(open, Qt::AlignCenter, LocalizedText(txtEdit));
        }
        // "selectedrect" with "copylink", else "link".
        const QRect copy(r.x() + 175, r.y() + r.height() - metrics.height() - 8, 226, metrics.height() + 4);
        // Hovering the copy-link zone highlights the whole text column and puts the copy-link
        // label in place of the address.
        if (zone == menu::TZone::zCopyLink) {
            APainter->fillRect(QRect(r.x() + 175, r.y() + 2, 226, r.height() - 4), ZoneHighlight);
            APainter->setPen(LinkColour);
            APainter->drawText(copy, Qt::AlignLeft | Qt::AlignVCenter, LocalizedText(txtCopyLink));
        } else {
            APainter->setPen(LinkColour);
            // A long address is cut in the middle to fit the 226-pixel column, so its start and
            // its end stay visible.
            APainter->drawText(copy, Qt::AlignLeft | Qt::AlignVCenter,
                               metrics.elidedText(row->URL, Qt::ElideMiddle, 226));
        }
        APainter->setPen(QColor(0, 0, 0, 25));
        APainter->drawLine(r.bottomLeft(), r.bottomRight());
        // Restoring the state saved above undoes the pen changes, so the next row starts from the
        // view's own painter state.
        APainter->restore();
    }

private:
    THistoryList* FList;
};

} // namespace

// The key joins path, modification time and box size, as in "<path>|<mtime ms>|56x56", so a
// rewritten file or a different box misses the cache.
QPixmap CachedThumbnail(const QString& APath, const QSize& ABox) {
    // Holds up to 200 pixmaps at the default cost of 1 each; the least recently used ones are
    // dropped first.
    static QCache<QString, QPixmap> cache(200);
    const QFileInfo info(APath);
    const QString key = APath + QLatin1Char('|') + QString::number(info.lastModified().toMSecsSinceEpoch()) +
                        QLatin1Char('|') + QString::number(ABox.width()) + QLatin1Char('x') +
                        QString::number(ABox.height());
    if (const QPixmap* hit = cache.object(key))
        return *hit;
    QImageReader reader(APath);
    // A picture too big to be a thumbnail is not decoded at full size.
    const QSize size = reader.size();
    // Decoding at the scaled size saves memory. Example: a 1920x1080 picture in a 56x56 box is
    // decoded at 56x31.
    if (size.isValid() && (size.width() > ABox.width() || size.height() > ABox.height()))
        reader.setScaledSize(size.scaled(ABox, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    QPixmap pixmap;
    // This second scaling covers a reader that ignored the scaled size or reported no size; a
    // picture that already fits is kept as it is.
    if (!image.isNull())
        pixmap = QPixmap::fromImage(image.size().width() > ABox.width() || image.height() > ABox.height()
                                        ? image.scaled(ABox, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                        : image);
    // A failed read caches a null pixmap as well, so an unreadable file is not decoded again until
    // its modification time changes.
    cache.insert(key, new QPixmap(pixmap));
    return pixmap;
}

THistoryList::THistoryList(QWidget* AParent)
    : QListWidget(AParent) {
    setObjectName(QStringLiteral("lbHistory"));
    setItemDelegate(new THistoryDelegate(this));
    // Mouse tracking delivers moves with no button pressed, which the hover zones need.
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    // Rows are not selectable; FHoverRow and FHoverZone take the place of a selection highlight.
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void THistoryList::Fill(const IUploadHistoryPtr& AHistory, const QString& AHistoryFolder,
                        const QDateTime& ANow) {
    // Painting is off while the rows are rebuilt, so the emptied list is not drawn in between.
    setUpdatesEnabled(false);
    clear();
    FRows.clear();
    // The hover state and the pointer are reset because the row numbers they held would now point
    // at new rows.
    FHoverRow = -1;
    FHoverZone = menu::TZone::zNone;
    FPointer.reset();
    // A null history gives an empty list, and the count is capped at menu::MaxItems.
    const int count = AHistory ? std::min(AHistory->GetCount(), menu::MaxItems) : 0;
    const TSizeTexts sizeTexts = LocalizedSizeTexts();
    for (int i = 0; i < count; ++i) {
        const IUploadHistoryRecPtr rec = AHistory->GetItem(i);
        // A missing record gets neither a row nor an item, so FRows and the item rows stay
        // aligned.
        if (!rec)
            continue;
        THistoryRow row;
        row.Age = menu::AgeText(rec->GetDateTime(), ANow);
        const QString suffix = QFileInfo(rec->GetOrigName()).suffix();
        // Gives the size text, three spaces and the upper-case suffix with its dot, such as
        // ".PNG"; a name with no suffix leaves the size followed by the spaces.
        row.Size = QStringLiteral("%1   %2").arg(SizeToText(rec->GetSize(), sizeTexts),
                                                 suffix.isEmpty() ? QString() : '.' + suffix.toUpper());
        row.URL = rec->GetURL();
        row.CodeIM = rec->GetCodeIM();
        row.Thumb = rec->GetThumb();
        // An empty path from ThumbnailPath means no picture is read for this step.
        if (const QString path = menu::ThumbnailPath(AHistoryFolder, row.Thumb); !path.isEmpty())
            row.Picture = CachedThumbnail(path, PictureBox);
        if (row.Picture.isNull()) {
            // A lost or damaged picture: the entry keeps its type icon, and with it no open-image zone.
            row.Thumb = TypeIconName(rec->GetOrigName());
            if (const QString icon = menu::ThumbnailPath(AHistoryFolder, row.Thumb); !icon.isEmpty())
                row.Picture = CachedThumbnail(icon, PictureBox);
        }
        // The item's DataRole value is the index in FRows; the delegate itself goes by the item's
        // row number.
        FRows.push_back(std::move(row));
        auto* item = new QListWidgetItem(this);
        item->setData(DataRole, int(FRows.size() - 1));
        item->setSizeHint({menu::Width, RowHeight});
    }
    scrollToTop();
    setUpdatesEnabled(true);
}

const THistoryRow* THistoryList::Row(int AIndex) const {
    // Any index out of range, including the -1 of an unhovered list, gives null.
    return AIndex >= 0 && AIndex < int(FRows.size()) ? &FRows[std::size_t(AIndex)] : nullptr;
}

menu::TZone THistoryList::EffectiveZone(int ARow, menu::TZone AZone) const {
    const THistoryRow* row = Row(ARow);
    if (!row)
        return menu::TZone::zNone;
    if (AZone == menu::TZone::zOpenImage && !menu::HasOwnPicture(row->Thumb))
        return menu::TZone::zNone;
    return AZone;
}

void THistoryList::RepaintRow(int ARow) {
    if (QListWidgetItem* it = item(ARow))
        viewport()->update(visualItemRect(it));
}

void THistoryList::HoverAt(const QPoint& APos) {
    const QModelIndex index = indexAt(APos);
    const int row = index.isValid() ? index.row() : -1;
    // ZoneAt looks only at x; EffectiveZone then drops the zones this row cannot have.
    const menu::TZone zone = EffectiveZone(row, menu::ZoneAt(APos.x()));
    // An unchanged row and zone return early, so moves within one zone cause no repaint.
    if (row == FHoverRow && zone == FHoverZone)
        return;
    // Only the row left and the row entered are repainted.
    const int old = FHoverRow;
    FHoverRow = row;
    FHoverZone = zone;
    // A zone change within one row repaints that row once; RepaintRow ignores -1 because item(-1)
    // is null.
    if (old != row)
        RepaintRow(old);
    RepaintRow(row);
}

void THistoryList::ClearHover() {
    const int old = FHoverRow;
    FHoverRow = -1;
    FHoverZone = menu::TZone::zNone;
    RepaintRow(old);
}

void THistoryList::mouseMoveEvent(QMouseEvent* AEvent) {
    // Kept so a scroll without a mouse move can run the hover again.
    FPointer = AEvent->position().toPoint();
    HoverAt(*FPointer);
}

void THistoryList::scrollContentsBy(int ADx, int ADy) {
    QListWidget::scrollContentsBy(ADx, ADy);
    // A scroll moves rows under a pointer that stayed still; running HoverAt on the last pointer
    // moves the highlight to the row that is under it now.
    if (FPointer)
        HoverAt(*FPointer);
}

void THistoryList::mousePressEvent(QMouseEvent* AEvent) {
    // Only a left press inside the list arms the release handler.
    FPressed = AEvent->button() == Qt::LeftButton;
    QListWidget::mousePressEvent(AEvent);
}

void THistoryList::mouseReleaseEvent(QMouseEvent* AEvent) {
    QListWidget::mouseReleaseEvent(AEvent);
    if (AEvent->button() != Qt::LeftButton || !FPressed)
        return;
    FPressed = false;
    const QPoint pos = AEvent->position().toPoint();
    // A pointer that hovered the list acts on the row under it now, whatever scrolled since.
    if (FHoverRow >= 0)
        HoverAt(pos);
    int row = FHoverRow;
    if (row < 0) {
        // Without a hovered row, a click picks the row under it only clear of the list's top and bottom.
        const QModelIndex index = indexAt(pos);
        // Example: with a viewport 300 high, a click at y=250 is ignored because 250 + 64 is not
        // less than 300, and a click at y=5 is ignored as inside the top 10 pixels.
        if (index.isValid() && pos.y() > 10 && viewport()->height() > pos.y() + RowHeight)
            row = index.row();
    }
    if (row < 0)
        return;
    // The zone comes from the release point, so a click acts where the button went up.
    const menu::TZone zone = EffectiveZone(row, menu::ZoneAt(pos.x()));
    if (zone != menu::TZone::zNone && OnZoneClick)
        OnZoneClick(row, zone);
}

void THistoryList::leaveEvent(QEvent* AEvent) {
    // Dropping the pointer stops a later scroll from bringing the hover back after the pointer has
    // left.
    FPointer.reset();
    ClearHover();
    QListWidget::leaveEvent(AEvent);
}

} // namespace pxh
