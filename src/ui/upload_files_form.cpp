// The file-list send form: its list with sizes and delete icons, drops, the publish choice and the send.
#include "ui/upload_files_form.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/system_utils.h"
#include "base/text_ids.h"
#include "model/upload_file.h"
#include "ops/ui_bridge.h"
#include "ui/drop_zone_logic.h"
#include "widgets/dialog_forms.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QThreadPool>
#include <QVBoxLayout>
#include <atomic>

namespace pxh {

namespace {

// sizeHint gives every row this fixed height whatever the font.
constexpr int RowHeight = 30;
constexpr int IconSize = 16;
// The fixed height of the drop label under the list.
constexpr int DropAreaHeight = 64;
// The list's gaps from the client's top and bottom, used by PlaceList.
constexpr int ListTop = 20;
constexpr int ListBottomGap = 16;

// Where an item's delete icon sits, for the painter and the press alike.
QRect DeleteIconRect(const QRect& AItem) {
    // The icon's right edge sits 10 px inside the row, and the icon is centred vertically. For
    // example, a row (0, 0, 500, 30) has right() 499, so the icon is at x 473, y 7. The painter
    // and the press handler share this rect, so the clickable spot matches the drawn one.
    return QRect(AItem.right() - 10 - IconSize, AItem.top() + (AItem.height() - IconSize) / 2, IconSize,
                 IconSize);
}

// A row: the path (shortened in the middle when long), its size in grey, and the delete icon.
class TFileItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override {
        return {QStyledItemDelegate::sizeHint(AOption, AIndex).width(), RowHeight};
    }

    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption,
               const QModelIndex& AIndex) const override {
        // Pen, brush, font and hints change below, so save and restore keep them from leaking into
        // other rows.
        APainter->save();
        const QRect row = AOption.rect;
        const bool selected = AOption.state.testFlag(QStyle::State_Selected);
        // The selected row is the one under the pointer, as set in eventFilter, so the tint marks
        // hover.
        APainter->fillRect(row, selected ? QColor(0xE8, 0xF1, 0xFC) : QColor(Qt::white));
        APainter->setPen(QColor(0xEE, 0xF0, 0xF3));
        APainter->drawLine(row.bottomLeft(), row.bottomRight());
        const QRect icon = DeleteIconRect(row);
        const QString size = AIndex.data(TUploadFilesForm::SizeTextRole).toString();
        const QFontMetrics metrics(AOption.font);
        // Until MeasureSizes fills SizeTextRole the size column is 0 wide and the path gets the
        // room. Otherwise it is the text's width plus 16.
        const int sizeWidth = size.isEmpty() ? 0 : metrics.horizontalAdvance(size) + 16;
        // Laid out right to left: icon, a 12 px gap, size column, then the path from 12 px inside
        // the row up to the size column.
        const QRect sizeRect(icon.left() - 12 - sizeWidth, row.top(), sizeWidth, row.height());
        const QRect pathRect(row.left() + 12, row.top(), sizeRect.left() - row.left() - 12, row.height());
        APainter->setFont(AOption.font);
        APainter->setPen(QColor(0x1F, 0x23, 0x28));
        // Middle elision keeps both the start of the path and the file name visible.
        APainter->drawText(
            pathRect, Qt::AlignVCenter | Qt::AlignLeft,
            metrics.elidedText(AIndex.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, pathRect.width()));
        APainter->setPen(QColor(0x8A, 0x93, 0x9E));
        APainter->drawText(sizeRect, Qt::AlignVCenter | Qt::AlignRight, size);
        APainter->setRenderHint(QPainter::Antialiasing);
        APainter->setPen(Qt::NoPen);
        // Only the selected row's icon turns red.
        APainter->setBrush(selected ? QColor(0xD9, 0x4B, 0x4B) : QColor(0xC3, 0xCA, 0xD4));
        APainter->drawEllipse(icon);
        APainter->setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        // The cross is inset 5 px inside the 16 px circle, so it spans 6 px.
        const QRectF cross = QRectF(icon).adjusted(5, 5, -5, -5);
        APainter->drawLine(cross.topLeft(), cross.bottomRight());
        APainter->drawLine(cross.topRight(), cross.bottomLeft());
        APainter->restore();
    }
};

// The width a path takes in the list's measuring font.
QFontMetricsF MeasuringMetrics() {
    // A fixed 13-px Arial measures widths whatever font the list uses; these widths feed
    // FileListWidthAfterAdding.
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    return QFontMetricsF(font);
}

} // namespace

TSendFormServices TSendFormServices::Desktop(IPixhoardPtr AEngine) {
    TSendFormServices services;
    services.Engine = std::move(AEngine);
    // The dialog gets the form as its owner.
    services.Message = [](QWidget* AOwner, const QString& AText) { ShowMessageDialog(AText, AOwner); };
    return services;
}

TUploadFilesForm::TUploadFilesForm(TEnvironment AEnvironment, TSendFormServices AServices, QWidget* AParent)
    : TCustomEditForm(std::move(AEnvironment), AParent)
    , FServices(std::move(AServices)) {
    setObjectName(QStringLiteral("TUploadFilesForm"));
    // The form is freed on close; the QPointer captures in the async callbacks below rely on that
    // to notice it is gone.
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
    lblCaption = AddTitleLabel();
    // The list and the publish buttons are built before LoadSettings and Localize, which both
    // return early while rbZipArchive is null. LoadSettings picks the remembered button, and
    // UpdatePublishChoice then reads that choice.
    BuildList();
    BuildPublishAs();
    resize(MinEditFormWidth, MinEditFormHeight);
    LoadSettings();
    Localize();
    UpdatePublishChoice();
}

TUploadFilesForm::~TUploadFilesForm() = default;

void TUploadFilesForm::BuildList() {
    // The client area is watched so a resize re-places the list. This filter exists before loFiles
    // does, hence the loFiles check in eventFilter.
    ClientArea()->installEventFilter(this);
    loFiles = new QWidget(ClientArea());
    loFiles->setObjectName(QStringLiteral("loFiles"));
    loFiles->setMouseTracking(true);
    // Mouse moves over the list area hide pnlSend (see eventFilter).
    loFiles->installEventFilter(this);
    auto* column = new QVBoxLayout(loFiles);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    lbFiles = new QListWidget(loFiles);
    lbFiles->setObjectName(QStringLiteral("lbFiles"));
    lbFiles->setItemDelegate(new TFileItemDelegate(lbFiles));
    lbFiles->setUniformItemSizes(true);
    // Single selection serves only as the hover marker, moved by the viewport filter.
    lbFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    lbFiles->setMouseTracking(true);
    lbFiles->setFocusPolicy(Qt::NoFocus);
    // Long paths are elided instead of scrolled sideways.
    lbFiles->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport filter drives hover and the delete-icon presses.
    lbFiles->viewport()->installEventFilter(this);
    dtFiles = new QLabel(loFiles);
    dtFiles->setObjectName(QStringLiteral("dtFiles"));
    dtFiles->setAlignment(Qt::AlignCenter);
    dtFiles->setFixedHeight(DropAreaHeight);
    column->addWidget(lbFiles, 1);
    column->addWidget(dtFiles);
}

void TUploadFilesForm::BuildPublishAs() {
    loPublishAs = new QWidget(pnlBottom);
    loPublishAs->setObjectName(QStringLiteral("loPublishAs"));
    // The container holds two slots of PublishChoiceSecondX. UpdatePublishChoice moves the buttons
    // between them, depending on which shows.
    loPublishAs->setFixedSize(2 * PublishChoiceSecondX, 32);
    lblPublishAs = new QLabel(loPublishAs);
    lblPublishAs->setObjectName(QStringLiteral("lblPublishAs"));
    // The label stays hidden, though Localize still sets its text.
    lblPublishAs->hide();
    rbZipArchive = new QRadioButton(loPublishAs);
    rbZipArchive->setObjectName(QStringLiteral("rbZipArchive"));
    rbLinksGroup = new QRadioButton(loPublishAs);
    rbLinksGroup->setObjectName(QStringLiteral("rbLinksGroup"));
    for (auto* button : {rbZipArchive, rbLinksGroup}) {
        button->setFixedSize(PublishChoiceSecondX, 32);
        button->setFocusPolicy(Qt::NoFocus);
    }
    // Siblings with auto-exclusivity: one of the two is always checked.
    rbZipArchive->setChecked(true);
    BottomActions()->addWidget(loPublishAs);
}

void TUploadFilesForm::Localize() {
    TCustomEditForm::Localize();
    // Returns while the publish controls are not built yet, so nothing below touches null widgets.
    if (!rbZipArchive)
        return;
    lblCaption->setText(LocalizedText(txtFilesUploading));
    lblPublishAs->setText(LocalizedText(txtPublishAs));
    rbZipArchive->setText(LocalizedText(txtZipArchive));
    dtFiles->setText(LocalizedText(txtDragDropFilesHere));
    edtCaption->setPlaceholderText(LocalizedText(txtEnterTitle));
    // The gallery button's text depends on the current choice, so UpdatePublishChoice sets it.
    UpdatePublishChoice();
}

QRect TUploadFilesForm::ListFrame() const {
    return loFiles->geometry();
}

void TUploadFilesForm::PlaceList() {
    const QWidget* client = ClientArea();
    // The width is adapted to the new client width and then centred, so PlaceList must run after
    // any change to FListWidth.
    FListWidth = FileListWidthAfterResize(FListWidth, client->width(), 0);
    FPosX = FileListCentredX(client->width(), 0, FListWidth);
    // The height is the client height minus 20 at the top and 16 at the bottom, never negative.
    // For example, a client 400 high gives 364.
    loFiles->setGeometry(FPosX, ListTop, FListWidth, std::max(0, client->height() - ListTop - ListBottomGap));
}

void TUploadFilesForm::SetFiles(const QString& APaths) {
    // FList, the path-to-item map FItems and the widget are cleared together, since they must stay
    // in step.
    FList.Clear();
    FItems.clear();
    lbFiles->clear();
    AddFiles(APaths);
}

void TUploadFilesForm::AddFiles(const QString& APaths) {
    // Updates are paused so that adding many items does not repaint once per item.
    lbFiles->setUpdatesEnabled(false);
    // Only the paths that FList.Add returns get widget items and widths, so FItems holds one item
    // per added path.
    const QStringList added = FList.Add(APaths);
    const QFontMetricsF metrics = MeasuringMetrics();
    QList<double> widths;
    widths.reserve(added.size());
    for (const QString& path : added) {
        widths << metrics.horizontalAdvance(path);
        auto* item = new QListWidgetItem(path, lbFiles);
        FItems.insert(path, item);
    }
    lbFiles->setUpdatesEnabled(true);
    // The list width is grown to fit the new widths, then re-placed.
    FListWidth = FileListWidthAfterAdding(FListWidth, widths, ClientArea()->width(), 0);
    PlaceList();
    if (!added.isEmpty())
        MeasureSizes(added);
    // A hidden form is not raised; a visible one is brought to the front for the added files.
    if (isVisible()) {
        raise();
        activateWindow();
    }
    UpdatePublishChoice();
}

void TUploadFilesForm::MeasureSizes(const QStringList& APaths) {
    // A folder of many thousand files takes a while to walk: the list shows at once, the sizes follow.
    ++FMeasuring;
    // Runs on the global thread pool with the paths copied in; the QPointer tells the posted
    // result whether the form still exists.
    QThreadPool::globalInstance()->start([self = QPointer<TUploadFilesForm>(this), APaths] {
        QList<qint64> sizes;
        sizes.reserve(APaths.size());
        for (const QString& path : APaths)
            sizes << (QFileInfo(path).isDir() ? GetFolderSize(path) : GetFileSize(path));
        // The sizes go back to the UI thread. If the form is gone, the result is dropped.
        PostToUi([self, APaths, sizes] {
            if (!self)
                return;
            --self->FMeasuring;
            // Items are looked up by path, so a row removed meanwhile is skipped because
            // RemoveFile erased it from FItems.
            for (qsizetype i = 0; i < APaths.size(); ++i)
                if (QListWidgetItem* item = self->FItems.value(APaths[i]))
                    item->setData(SizeTextRole, SizeToText(sizes[i]));
        });
    });
}

void TUploadFilesForm::RemoveFile(int ARow) {
    QListWidgetItem* item = lbFiles->item(ARow);
    // An invalid row gives a null item. FList must also accept the removal before the widget item
    // goes.
    if (!item || !FList.RemoveAt(ARow))
        return;
    // The map entry is erased before the item is deleted, so a late size result cannot reach a
    // freed item.
    FItems.remove(item->text());
    delete lbFiles->takeItem(ARow);
    UpdatePublishChoice();
}

void TUploadFilesForm::UpdatePublishChoice() {
    // Returns while the publish controls are not built yet.
    if (!rbZipArchive)
        return;
    // The choice depends on the destination index, the file count, whether a folder is listed and
    // the current gallery button.
    const TPublishChoice choice = PublishChoiceFor(cmbServer->currentIndex(), FList.Count(),
                                                   FList.HasFolder(), rbLinksGroup->isChecked());
    // Send stays off while an upload runs, even when the choice allows it.
    btnSend->setEnabled(choice.SendEnabled && !Busy());
    loPublishAs->setEnabled(choice.SendEnabled);
    rbLinksGroup->setVisible(choice.GalleryShown);
    rbLinksGroup->setText(LocalizedText(choice.GalleryIsOriginal ? txtOriginal : txtGallery));
    rbLinksGroup->move(choice.GalleryX, 0);
    rbZipArchive->move(choice.ZipX, 0);
    (choice.GalleryChecked ? rbLinksGroup : rbZipArchive)->setChecked(true);
}

void TUploadFilesForm::LoadSettings() {
    TCustomEditForm::LoadSettings();
    if (!rbZipArchive || !Environment().Config)
        return;
    // The gallery button is picked only when the last send was not packed and the button is not
    // hidden; otherwise the zip button is picked.
    const bool gallery = !Environment().Config->GetLastPackFiles() && rbLinksGroup->isVisibleTo(this);
    (gallery ? rbLinksGroup : rbZipArchive)->setChecked(true);
}

void TUploadFilesForm::DestinationChanged() {
    TCustomEditForm::DestinationChanged();
    // The destination index feeds PublishChoiceFor, so the choice is recomputed after the base has
    // handled the change.
    UpdatePublishChoice();
}

void TUploadFilesForm::Send(TSendDone ADone) {
    // An empty list reports failure at once, with no message.
    if (FList.IsEmpty())
        return ADone(false);
    // The helper logs the reason, shows it when it is not empty and a Message function is set,
    // then reports failure. Taking ADone by reference is enough because it only runs within Send.
    const auto fail = [this, &ADone](const QString& AReason) {
        ZRLog(QStringLiteral("TUploadFilesForm.Send: ") + AReason);
        if (FServices.Message && !AReason.isEmpty())
            FServices.Message(this, AReason);
        ADone(false);
    };
    const IUploadServerPtr server = GetServer();
    // A null server means the destination shown is no longer offered.
    if (!server)
        return fail(LocalizedText(txtTheDestinationShownIsNoLongerInThe));
    // Without an engine the failure is logged with an empty reason, so no message shows.
    if (!FServices.Engine)
        return fail(QString());
    // A file moved or deleted since it was listed would fail the packing half-way: named now, the rest kept.
    const QStringList vanished = FList.Vanished();
    // Vanished items are all named in one message, and the list is kept so the user can fix it.
    if (!vanished.isEmpty())
        return fail(
            LocalizedFormat(txtTheseItemsAreNoLongerThereNothingWas, {vanished.join(QLatin1Char('\n'))}));
    // The caption, the list's joined text, and the keep days, folder and password from the base
    // form go into one upload job.
    auto job = MakeInterfaced<TUploadFile>(server, edtCaption->text(), FList.JoinedText(),
                                           QStringLiteral("image/jpeg"), QString(), GetKeepDays(),
                                           GetFolder(), GetPassword(), QString());
    // Extraction is asked for only when the gallery button both shows and is checked.
    job->SetNeedExtract(rbLinksGroup->isVisibleTo(this) && rbLinksGroup->isChecked());
    // Busy is set before the upload starts and cleared in the end callback. That callback then
    // re-enables Send through UpdatePublishChoice.
    SetBusy(true);
    FServices.Engine->UploadFiles(
        IUploadFilePtr(job.get()),
        [self = QPointer<TUploadFilesForm>(this), ADone](IPixhoard::TUploadEnd AEnd, const QString&) {
            // If the form was closed meanwhile, nothing is touched and ADone is not called.
            if (!self)
                return;
            self->SetBusy(false);
            self->UpdatePublishChoice();
            // Only ueSent counts as success.
            ADone(AEnd == IPixhoard::TUploadEnd::ueSent);
        },
        [self = QPointer<TUploadFilesForm>(this)](const QString& AStep, int APercent) {
            // Progress is shown only while the form lives.
            if (self)
                self->ShowUploadStep(AStep, APercent);
        });
    // Settings are saved after the upload has started. A throwing config is only logged, so it
    // cannot undo a send already under way.
    try {
        if (const IConfigPtr& config = Environment().Config) {
            // The pack choice is remembered only when more than one item is listed.
            if (FList.Count() > 1)
                config->SetLastPackFiles(rbZipArchive->isChecked());
            config->SetLastFolderTimeLeft(KeepAliveMinutes());
        }
    } catch (...) {
        ZRLogException(std::current_exception(), "TUploadFilesForm.Send");
    }
}

void TUploadFilesForm::dragEnterEvent(QDragEnterEvent* AEvent) {
    // Every drag is accepted as a copy; unusable URLs are sorted out only on drop.
    AEvent->setDropAction(Qt::CopyAction);
    AEvent->accept();
}

void TUploadFilesForm::dragMoveEvent(QDragMoveEvent* AEvent) {
    AEvent->setDropAction(Qt::CopyAction);
    AEvent->accept();
}

void TUploadFilesForm::dropEvent(QDropEvent* AEvent) {
    const QMimeData* mime = AEvent->mimeData();
    // Without URLs, an empty list goes to DroppedFiles, so nothing is added.
    const TDroppedFiles dropped = DroppedFiles(mime->hasUrls() ? mime->urls() : QList<QUrl>());
    // A copy: the drag source must never delete what it offered.
    AEvent->setDropAction(Qt::CopyAction);
    AEvent->accept();
    // Refused paths are reported one line each, and only when a Message function is set.
    if (!dropped.Refused.isEmpty() && FServices.Message) {
        QStringList lines;
        for (const QString& path : dropped.Refused)
            lines << LocalizedFormat(txtAFileNameHoldsALineBreakAnd, {path});
        FServices.Message(this, lines.join(QLatin1Char('\n')));
    }
    if (!dropped.Paths.isEmpty())
        AddFiles(dropped.Paths.join(QLatin1Char('\r')));
}

bool TUploadFilesForm::eventFilter(QObject* AWatched, QEvent* AEvent) {
    // The loFiles check covers resizes that arrive before BuildList has created it.
    if (AWatched == ClientArea() && AEvent->type() == QEvent::Resize && loFiles)
        PlaceList();
    // Pointer movement over the list area hides pnlSend.
    if (AWatched == loFiles && AEvent->type() == QEvent::MouseMove)
        pnlSend->hide();
    if (lbFiles && AWatched == lbFiles->viewport()) {
        switch (AEvent->type()) {
        case QEvent::MouseMove: {
            // The row under the pointer is the one whose icon shows red.
            const QModelIndex index =
                lbFiles->indexAt(static_cast<QMouseEvent*>(AEvent)->position().toPoint());
            // Outside any row the hover marker is cleared.
            if (index.isValid())
                lbFiles->setCurrentIndex(index);
            else
                lbFiles->clearSelection();
            break;
        }
        case QEvent::Leave:
            // Leaving the viewport clears the hover marker.
            lbFiles->clearSelection();
            break;
        case QEvent::MouseButtonPress: {
            // The row under the press, not the selected one: after a wheel scroll they differ.
            const QPoint at = static_cast<QMouseEvent*>(AEvent)->position().toPoint();
            const QModelIndex index = lbFiles->indexAt(at);
            // Only a press inside the drawn icon deletes; any other press goes on to the base
            // filter.
            if (index.isValid() && DeleteIconRect(lbFiles->visualRect(index)).contains(at)) {
                RemoveFile(index.row());
                // Returning true consumes the press, so the list does not also act on it.
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    // Every event, consumed or not above, ends here unless a delete returned early.
    return TCustomEditForm::eventFilter(AWatched, AEvent);
}

} // namespace pxh
