// The image edit form: sending, copying, saving, printing, resizing, the tools' state and the close query.
#include "ui/edit_image_form.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/system_utils.h"
#include "base/text_ids.h"
#include "editors/picture_resize.h"
#include "model/upload_file.h"
#include "ops/ui_bridge.h"
#include "ui/edit_image_output.h"
#include "ui/picture_output.h"
#include "widgets/editor_dialogs.h"

#include <QAction>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

namespace pxh {

namespace {

// 600,000 ms is ten minutes. Once they pass after construction or Present, FCanClose turns false.
constexpr int CanCloseMs = 600'000;

// "WxH px" and the encoded size, each after a dot only when something stands before it: until the first
// measurement no format is shown, and a lone dot would lead the line.
QString ImageInfoText(bool AAfterFormat, QSize APicture, const QString& AFileSize) {
    const QString dot = QStringLiteral("  \u00B7  ");
    // With a format in front and a size known, 800 by 600 with "120 KB" gives "  ·  800x600 px  ·
    // 120 KB". Without either, it gives just "800x600 px".
    QString text = QStringLiteral("%1x%2 px").arg(APicture.width()).arg(APicture.height());
    if (AAfterFormat)
        text.prepend(dot);
    if (!AFileSize.isEmpty())
        text += dot + AFileSize;
    return text;
}

} // namespace

// Ties each service to its desktop routine; this factory leaves MeasureSize unset. Notify holds
// ANotifications by reference, so that object must outlive the services returned.
TEditImageServices TEditImageServices::Desktop(IPixhoardPtr AEngine,
                                               IPXHNotificationService& ANotifications) {
    TEditImageServices services;
    services.Engine = std::move(AEngine);
    services.Copy = [](const QImage& APicture) { return CopyPicture(APicture); };
    services.Save = [](const QImage& APicture, const QString& APath, int AFormat) {
        return SavePicture(APicture, APath, AFormat);
    };
    services.Print = [](const QImage& APicture) { return PrintPicture(APicture); };
    services.ChooseSaveFile = [](QWidget* AOwner, const QString& AProposed, int& AFormat) {
        return ChooseSavePictureFile(AOwner, AProposed, AFormat);
    };
    services.ChooseOpenFile = [](QWidget* AOwner) {
        return QFileDialog::getOpenFileName(AOwner, QString(), QString(), PictureOpenFilter());
    };
    services.Confirm = [](QWidget* AOwner, const QString& AQuestion) {
        return ShowConfirmDialog(AQuestion, LocalizedText(txtYes), LocalizedText(txtNo), AOwner);
    };
    services.Message = [](QWidget* AOwner, const QString& AText) { ShowMessageDialog(AText, AOwner); };
    services.Notify = [&ANotifications](const QString& AText) {
        ANotifications.Notify(AText, QString(), QString(), QString());
    };
    return services;
}

TEditImageForm::TEditImageForm(TEnvironment AEnvironment, TEditImageServices AServices, QWidget* AParent)
    : TCustomEditForm(std::move(AEnvironment), AParent)
    , FServices(std::move(AServices)) {
    setObjectName(QStringLiteral("TEditImageForm"));
    // The form deletes itself once it is closed.
    setAttribute(Qt::WA_DeleteOnClose);
    FEditor = new TImageEditor(ClientArea());
    ConnectEditorDialogs(*FEditor, this);
    FEditor->setObjectName(QStringLiteral("Editor"));
    FEditor->setFocusPolicy(Qt::StrongFocus);
    auto* middle = new QVBoxLayout(ClientArea());
    middle->setContentsMargins(0, 0, 0, 0);
    middle->addWidget(FEditor);
    // The editor draws straight into FEditImage through this pointer, so the destructor clears it
    // before the member goes.
    FEditor->SetBitmapPointer(&FEditImage);
    FEditor->installEventFilter(this);
    // Keeps the zoom button's text in step with the editor: a zoom of 1.5 shows "150%".
    FEditor->OnScale = [this] {
        btnScale->setText(QString::number(std::lround(FEditor->Zoom() * 100)) + '%');
    };
    // Any change to the object list updates the buttons and restarts the size measurement.
    FEditor->OnObjectListChange = [this] {
        UpdateTools();
        UpdateImageInfo();
    };
    // BuildTools runs first, because the callouts and hints refer to its buttons.
    BuildTools();
    BuildColorPicker();
    BuildResize();
    BuildOutputButtons();
    // The top panel is watched for resizing and the bottom panel for clicks; both are handled in
    // eventFilter.
    pnlTop->installEventFilter(this);
    pnlBottom->installEventFilter(this);

    // The information line follows edits a little later, so a burst of edits measures once.
    FInfoTimer.setSingleShot(true);
    // Each restart pushes the measurement back 150 ms, so only the last of a burst of edits
    // measures.
    FInfoTimer.setInterval(150);
    connect(&FInfoTimer, &QTimer::timeout, this, [this] { UpdateImageInfo(); });
    FCanCloseTimer.setSingleShot(true);
    FCanCloseTimer.setInterval(CanCloseMs);
    // After the timer fires, FCanClose stays false; CloseNeedsConfirmation weighs it when the
    // window is closed.
    connect(&FCanCloseTimer, &QTimer::timeout, this, [this] { FCanClose = false; });
    FCanCloseTimer.start();

    const struct {
        QKeySequence Keys;
        void (TEditImageForm::*Action)();
    } keys[] = {{QKeySequence(Qt::CTRL | Qt::Key_C), &TEditImageForm::Copy},
                {QKeySequence(Qt::CTRL | Qt::Key_O), &TEditImageForm::OpenPicture},
                {QKeySequence(Qt::CTRL | Qt::Key_P), &TEditImageForm::Print},
                {QKeySequence(Qt::CTRL | Qt::Key_S), &TEditImageForm::Save},
                {QKeySequence(Qt::CTRL | Qt::Key_Z), &TEditImageForm::Undo},
                {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &TEditImageForm::Redo}};
    // Window-wide actions: a focused text box still keeps its own copy and undo through Qt's shortcut
    // override, so Ctrl+C in the caption copies the caption's text.
    for (const auto& key : keys) {
        // Each action is owned by the form and added to it, so the shortcut works anywhere in the
        // window.
        auto* action = new QAction(this);
        action->setShortcut(key.Keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, key.Action);
        addAction(action);
    }
    auto* duplicate = new QAction(this);
    duplicate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    duplicate->setShortcutContext(Qt::WindowShortcut);
    connect(duplicate, &QAction::triggered, this, [this] {
        // Tools update only when a copy was made.
        if (TGraphicObj* copy = FEditor->DuplicateSelectedObject(true)) {
            (void)copy;
            UpdateTools();
        }
    });
    addAction(duplicate);

    // The measuring thread exists only when the services offer MeasureSize. Without it, the info
    // line shows the dimensions alone.
    if (FServices.MeasureSize)
        FSaveThread = std::make_unique<TOperationThread<TSaveImageOperation>>();
    // Tool settings load before Localize, which sets the hints on the buttons that this step
    // checks.
    LoadToolSettings();
    Localize();
}

TEditImageForm::~TEditImageForm() {
    // Settings are stored first, while every control still exists.
    StoreSettingsAtFree();
    // The measurement stops before the picture and the labels it reports to go.
    FSaveThread.reset();
    // The editor is a child widget that outlives this destructor's body, and these callbacks
    // capture this, so they are cleared here.
    FEditor->OnScale = nullptr;
    FEditor->OnObjectListChange = nullptr;
    FEditor->SetBitmapPointer(nullptr);
}

void TEditImageForm::SetEditImage(const QImage& APicture) {
    try {
        // A capture is already 32-bit: taken as it is, shared rather than copied.
        const QImage::Format format = APicture.format();
        // Pictures already in one of the three 32-bit formats are taken as they are. Any other
        // format, such as 24-bit RGB888, is converted to premultiplied ARGB.
        FEditImage = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                             format == QImage::Format_ARGB32_Premultiplied
                         ? APicture
                         : APicture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        FEditor->SetBitmapPointer(&FEditImage);
        FEditor->update();
        // The format label starts empty, so the first info line has no leading dot.
        lblImageFormat->clear();
        lblImageInfo->setText(ImageInfoText(false, FEditImage.size(), QString()));
        // Measured once the form is on the screen: the encoding never delays the first frame.
        FInfoTimer.start();
    } catch (...) {
        // A failure here, such as during the conversion, is logged and not passed on.
        ZRLogException(std::current_exception(), " TEditImageForm.SetEditImage ");
    }
}

void TEditImageForm::SetServices(TEditImageServices AServices) {
    FServices = std::move(AServices);
    // The thread is created only when MeasureSize has just become available; it is never destroyed
    // here.
    if (FServices.MeasureSize && !FSaveThread)
        FSaveThread = std::make_unique<TOperationThread<TSaveImageOperation>>();
    btnPrint->setVisible(bool(FServices.Print));
}

void TEditImageForm::Present(const QImage& APicture, const QString& ACaption) {
    // A form made ahead of time: the destinations, the folders and the choices are read again, as the
    // settings or another form may have changed them meanwhile.
    RefillDestinations();
    if (Environment().Config)
        SetFolders(Environment().Config->GetUploadFolders());
    LoadSettings();
    // A fresh Present restarts the ten-minute window in which FCanClose holds.
    FCanClose = true;
    FCanCloseTimer.start();
    edtCaption->setText(ACaption);
    // The picture is set before show(), because DoFirstShow sizes the window from FEditImage.
    SetEditImage(APicture);
    show();
}

TSpeedBtn* TEditImageForm::ToolButton(TGraphic ATool) const {
    // gtNone gives null, so callers never get the move button back as a kind's button.
    return ATool == gtNone ? nullptr : FToolButtons[ATool];
}

void TEditImageForm::ClickTool(TGraphic ATool) {
    // Picking a tool ends any hold from output or resizing, and closes the resize callout.
    FToolHeld = false;
    btnResize->setChecked(false);
    pnlResize->hide();
    // For gtNone this is the move button.
    TSpeedBtn* button = FToolButtons[ATool];
    if (ATool == gtNone) {
        FEditor->SetGraphic(gtNone);
    } else if (button->isChecked()) {
        for (TSpeedBtn* other : FToolButtons)
            if (other && other != button)
                other->setChecked(false);
        FEditor->SetGraphic(ATool);
        // Only the arrow takes back its own stored size and colour. If the configuration leaves
        // them as they are, width 1 and colour 0 apply.
        if (ATool == gtArrow && Environment().Config) {
            std::int32_t width = 1, colour = 0;
            Environment().Config->GetToolState(ATool, width, colour);
            FEditor->SetToolSize(RestoredToolSize(width));
            FEditor->SetToolColor(QRgb(colour));
        }
    } else if (FEditor->Graphic() == ATool) {
        FEditor->SetGraphic(gtNone);
    }
    UpdateTools();
}

void TEditImageForm::SetToolColor(QRgb AColor) {
    FEditor->SetToolColor(AColor);
    UpdateColorButton();
    StoreToolState();
}

void TEditImageForm::SetToolSize(int ASize) {
    // Sizes pass through RestoredToolSize before they reach the editor.
    FEditor->SetToolSize(RestoredToolSize(ASize));
    UpdateColorButton();
    StoreToolState();
}

void TEditImageForm::StoreToolState() {
    const IConfigPtr& config = Environment().Config;
    if (!config)
        return;
    // The last colour and size are kept for all tools. Per-tool state is kept only for drawing
    // tools, not for crop or selection.
    config->SetLastColor(std::int32_t(FEditor->ToolColor()));
    config->SetLastSize(FEditor->ToolSize());
    const TGraphic tool = FEditor->Graphic();
    if (tool != gtCrop && tool != gtNone)
        config->SetToolState(tool, FEditor->ToolSize(), std::int32_t(FEditor->ToolColor()));
}

void TEditImageForm::LoadToolSettings() {
    const IConfigPtr& config = Environment().Config;
    if (!config)
        return;
    const QRgb colour = QRgb(config->GetLastColor());
    FEditor->SetToolColor(colour);
    FEditor->SetToolSize(RestoredToolSize(config->GetLastSize()));
    FKeepAspectRatio = true;
    const TGraphic tool = RestoredTool(config->GetLastTool());
    // The restored tool's button is checked first, because ClickTool reads an unchecked button as
    // the user turning that tool off.
    if (tool != gtNone)
        FToolButtons[tool]->setChecked(true);
    ClickTool(tool);
}

void TEditImageForm::LoadSettings() {
    TCustomEditForm::LoadSettings();
    if (cmbFormat && Environment().Config)
        cmbFormat->setCurrentIndex(FormatPositionOf(Environment().Config->GetUploadFormat()));
    LoadToolSettings();
}

void TEditImageForm::SaveSettings() {
    TCustomEditForm::SaveSettings();
    if (Environment().Config)
        Environment().Config->SetUploadFormat(FormatNumber());
}

TGraphic TEditImageForm::ShownKind() const {
    if (FEditor->Graphic() != gtNone)
        return FEditor->Graphic();
    const TGraphicObj* selected = FEditor->SelectedObject();
    // Gives gtNone when there is neither an active tool nor a selection.
    return selected ? selected->GraphicType() : gtNone;
}

void TEditImageForm::UpdateTools() {
    const bool resizing = btnResize->isChecked();
    // While the resize callout is open, no tool button is pressed, not even the move button.
    btnMove->setChecked(FEditor->Graphic() == gtNone && !resizing);
    for (std::size_t tool = 0; tool < FToolButtons.size(); ++tool)
        if (FToolButtons[tool] && tool != gtNone)
            FToolButtons[tool]->setChecked(!resizing && FEditor->Graphic() == TGraphic(tool));
    // The colour callout and the resize callout exclude each other, and the colour callout wins
    // here.
    if (btnColorPicker->isChecked())
        btnResize->setChecked(false);
    // Kinds without colour and size hide the colour button, which in turn keeps its callout
    // hidden.
    btnColorPicker->setVisible(HasColorAndSize(ShownKind()));
    pnlResize->setVisible(btnResize->isChecked());
    pnlColorPicker->setVisible(btnColorPicker->isChecked() && btnColorPicker->isVisible());
    // The callouts are placed after their visibility is set, so they point at the buttons' current
    // positions.
    PlaceCallouts();
    btnUndo->setEnabled(FEditor->CanUndo());
    btnRedo->setEnabled(FEditor->CanRedo());
    // The resize callout, copying and sending switch to selection mode on their own; until the user picks
    // a tool again, the next form starts with the tool the user had, not with theirs.
    if (Environment().Config && !resizing && !FToolHeld)
        Environment().Config->SetLastTool(FEditor->Graphic());
    UpdateColorButton();
}

void TEditImageForm::LeaveToolForOutput() {
    // Marks the switch to selection as the form's own doing, so UpdateTools does not store gtNone
    // as the last tool.
    FToolHeld = true;
    FEditor->SetGraphic(gtNone);
    UpdateTools();
}

void TEditImageForm::ShowColorPicker(bool AShow) {
    // Opening the colour callout closes the resize callout first.
    btnResize->setChecked(false);
    btnColorPicker->setChecked(AShow);
    UpdateTools();
    if (AShow)
        pnlColorPicker->raise();
}

void TEditImageForm::ShowResize(bool AShow) {
    btnColorPicker->setChecked(false);
    btnResize->setChecked(AShow);
    if (AShow) {
        // Selection mode too: closing the callout goes back to what was chosen now, never to a tool of an
        // earlier opening.
        FToolBeforeResize = FEditor->Graphic();
        FToolHeld = true;
        FEditor->SetGraphic(gtNone);
        // FSliderDetached makes SliderMoved ignore this setValue, so the edits get the exact size
        // instead of a computed one. A value of 100 is the "100%" label's position.
        FSliderDetached = true;
        tbResize->setValue(100);
        FSliderDetached = false;
        edtWidth->setText(QString::number(FEditImage.width()));
        edtHeight->setText(QString::number(FEditImage.height()));
        btnResizeOk->setEnabled(true);
    }
    UpdateTools();
    if (AShow) {
        pnlResize->raise();
        UpdateSizeLabels();
        edtWidth->setFocus();
        edtWidth->selectAll();
    } else {
        // The earlier tool's button is checked first so ClickTool selects it, as in
        // LoadToolSettings. gtNone goes straight to selection mode.
        if (FToolBeforeResize != gtNone)
            ToolButton(FToolBeforeResize)->setChecked(true);
        ClickTool(FToolBeforeResize);
    }
}

void TEditImageForm::SliderMoved(int AValue) {
    // Ignores values set by this form, which fill the edits in their own way.
    if (FSliderDetached)
        return;
    int position = AValue;
    // Under the user's hand the value snaps to the nearest multiple of 25: 62 gives 50 and 63
    // gives 75.
    if (tbResize->hasFocus() || tbResize->isSliderDown())
        position = (position + 12) / 25 * 25;
    // 0 becomes 25, so the scale never reaches zero.
    if (position == 0)
        position = 25;
    if (position != AValue) {
        FSliderDetached = true;
        tbResize->setValue(position);
        FSliderDetached = false;
    }
    const int percent = SliderToPercent(position);
    UpdateSizeLabels();
    // Computed in 64 bits so a large side times the percent cannot overflow. At 200 percent, a
    // height of 600 gives 1200.
    edtHeight->setText(QString::number(std::int64_t(percent) * FEditImage.height() / 100));
    edtWidth->setText(QString::number(std::int64_t(percent) * FEditImage.width() / 100));
    btnResizeOk->setEnabled(true);
}

void TEditImageForm::ResizeTyped(bool AWidth) {
    QLineEdit* typed = AWidth ? edtWidth : edtHeight;
    QLineEdit* other = AWidth ? edtHeight : edtWidth;
    const QSize picture = FEditImage.size();
    // ParseSideText is given the picture's side as well as the text. It gives no value for text it
    // cannot read, and then the other side stays untouched.
    const auto value = ParseSideText(typed->text(), AWidth ? picture.width() : picture.height());
    if (FKeepAspectRatio && value) {
        // While locked, the typed side sets the percent: typing 400 for an 800-wide picture gives
        // 50. The slider and the other side follow from it.
        const double percent = 100.0 * *value / (AWidth ? picture.width() : picture.height());
        FSliderDetached = true;
        tbResize->setValue(PercentToSlider(percent));
        FSliderDetached = false;
        UpdateSizeLabels();
        other->setText(QString::number(AWidth ? ProportionalSide(*value, picture.width(), picture.height())
                                              : ProportionalSide(*value, picture.height(), picture.width())));
    }
    // The OK button is enabled only while both sides can be read.
    const bool ok = ParseSideText(edtWidth->text(), picture.width()) &&
                    ParseSideText(edtHeight->text(), picture.height());
    btnResizeOk->setEnabled(ok);
}

bool TEditImageForm::ApplyResize() {
    const QSize picture = FEditImage.size();
    const auto width = ParseSideText(edtWidth->text(), picture.width());
    const auto height = ParseSideText(edtHeight->text(), picture.height());
    // Nothing happens unless both sides can be read and OK is enabled, which also covers Return
    // pressed in an edit.
    if (!width || !height || !btnResizeOk->isEnabled())
        return false;
    const QSize target = ResizeTarget(picture, width, height, FKeepAspectRatio).value_or(QSize());
    // The edits show the target that ResizeTarget settled on, before the resize is tried.
    edtWidth->setText(QString::number(target.width()));
    edtHeight->setText(QString::number(target.height()));
    if (!target.isValid())
        return false;
    bool resized = false;
    try {
        resized = FEditor->ResizeImage(target);
    } catch (const std::bad_alloc&) {
        resized = false;
    }
    if (!resized) {
        ShowFailure(QString());
        return false;
    }
    // A resize clears FCanClose, one of the inputs to the close question.
    FCanClose = false;
    btnResize->setChecked(false);
    UpdateTools();
    UpdateImageInfo();
    return true;
}

void TEditImageForm::Undo() {
    // Undo and redo close both callouts, then restart the delayed measurement.
    btnColorPicker->setChecked(false);
    btnResize->setChecked(false);
    FEditor->Undo();
    UpdateTools();
    FInfoTimer.start();
}

void TEditImageForm::Redo() {
    btnColorPicker->setChecked(false);
    btnResize->setChecked(false);
    FEditor->Redo();
    UpdateTools();
    FInfoTimer.start();
}

std::optional<QImage> TEditImageForm::RenderedPicture() {
    std::optional<QImage> picture = FEditor->PictureToPublish();
    // An object that fails to paint stops every output: the caller gets nothing and the user is
    // told.
    if (!picture) {
        ZRLog(QStringLiteral("TEditImageForm: an object could not be painted; the picture is not published"));
        if (FServices.Message)
            FServices.Message(this, LocalizedText(txtABlurredAreaCouldNotBeDrawnThere));
    }
    return picture;
}

void TEditImageForm::ShowOutcome(const TPictureOutcome& AOutcome) {
    // Nothing is shown on success or when the services have no Message.
    if (AOutcome.Ok || !FServices.Message)
        return;
    // The outcome's text carries its title already; without one, the title alone.
    FServices.Message(this, AOutcome.Error.isEmpty() ? LocalizedText(txtError) : AOutcome.Error);
}

void TEditImageForm::ShowFailure(const QString& AReason) {
    // An empty reason becomes a failed outcome with no text, which shows only the error title.
    ShowOutcome(AReason.isEmpty() ? TPictureOutcome{false, {}} : OutputFailure(AReason));
}

void TEditImageForm::Copy() {
    // Copying first switches to selection mode without recording it as the user's tool.
    LeaveToolForOutput();
    const std::optional<QImage> picture = RenderedPicture();
    if (!picture) {
        UpdateTools();
        return;
    }
    const TPictureOutcome outcome = FServices.Copy ? FServices.Copy(*picture) : TPictureOutcome{};
    if (outcome.Ok) {
        if (FServices.Notify)
            FServices.Notify(LocalizedText(txtImageCopiedToTheClipboard));
        // A successful copy, save or print sets FWasSend, which CanCloseNow passes on as WorkKept.
        FWasSend = true;
    }
    ShowOutcome(outcome);
    UpdateTools();
}

void TEditImageForm::Save() {
    if (!FServices.ChooseSaveFile)
        return;
    // The form is darkened while the save dialog is open.
    SetDarkened(true);
    const IConfigPtr& config = Environment().Config;
    const QString folder = SaveFolder(config ? config->GetLastSavePath() : QString());
    const QString proposed = folder + DefaultSaveName(edtCaption->text());
    // Position 0 is "auto", so auto proposes the format at position 1. The dialog may change the
    // format.
    int format = FormatNumberAt(std::max(1, cmbFormat->currentIndex()));
    const QString path = FServices.ChooseSaveFile(this, proposed, format);
    SetDarkened(false);
    if (path.isEmpty()) {
        UpdateTools();
        return;
    }
    const std::optional<QImage> rendered = RenderedPicture();
    if (!rendered) {
        UpdateTools();
        return;
    }
    // PictureForSave receives the rendered picture and whether the configuration's user is active.
    const QImage picture = PictureForSave(*rendered, config && config->GetPXHUserActive());
    const TPictureOutcome outcome =
        FServices.Save ? FServices.Save(picture, path, format) : TPictureOutcome{};
    if (outcome.Ok) {
        if (config)
            config->SetLastSavePath(QFileInfo(path).absolutePath() + '/');
        FWasSend = true;
    }
    ShowOutcome(outcome);
    UpdateTools();
}

void TEditImageForm::OpenPicture() {
    if (!FServices.ChooseOpenFile)
        return;
    SetDarkened(true);
    const QString path = FServices.ChooseOpenFile(this);
    SetDarkened(false);
    // A cancelled dialog or a path that no longer exists ends the action quietly.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    QImage picture;
    if (!picture.load(path)) {
        if (FServices.Message)
            FServices.Message(this, LocalizedText(txtCantPasteImage));
        return;
    }
    // A readable file goes to the editor's PasteImage; a file that cannot be read shows a message.
    FEditor->PasteImage(picture);
    FEditor->update();
    UpdateTools();
}

void TEditImageForm::Print() {
    if (!FServices.Print)
        return;
    const std::optional<QImage> picture = RenderedPicture();
    if (!picture) {
        UpdateTools();
        return;
    }
    SetBusy(true);
    // repaint runs the paint at once, so the busy state shows before the blocking print call.
    repaint();
    const TPictureOutcome outcome = FServices.Print ? FServices.Print(*picture) : TPictureOutcome{};
    SetBusy(false);
    if (outcome.Ok)
        FWasSend = true;
    ShowOutcome(outcome);
    UpdateTools();
}

void TEditImageForm::Send(TSendDone ADone) {
    LeaveToolForOutput();
    // Every failure before the upload logs, shows the reason and calls ADone(false).
    const auto fail = [this, &ADone](const QString& AReason) {
        ZRLog(QStringLiteral("TEditImageForm.Send: ") + AReason);
        ShowFailure(AReason);
        ADone(false);
    };
    const IUploadServerPtr server = GetServer();
    if (!server)
        return fail(LocalizedText(txtTheDestinationShownIsNoLongerInThe));
    if (!FServices.Engine)
        return fail(QString());
    const std::optional<QImage> picture = RenderedPicture();
    if (!picture) {
        ADone(false);
        return;
    }
    QString path;
    try {
        // The engine writes the picture to a file in the chosen format. Its exception text becomes
        // the shown reason.
        path = FServices.Engine->SaveBitmap(*picture, FormatNumber());
    } catch (const std::exception& e) {
        ZRLogException(std::current_exception(), "TEditImageForm.Send");
        return fail(QString::fromUtf8(e.what()));
    }
    // The upload's name is "clip." plus the saved file's suffix, such as "clip.png".
    auto job = MakeInterfaced<TUploadFile>(server, edtCaption->text(), path, QStringLiteral("image/jpeg"),
                                           QStringLiteral("clip.") + QFileInfo(path).suffix(), GetKeepDays(),
                                           GetFolder(), GetPassword(), PublishURL());
    SetBusy(true);
    FServices.Engine->UploadImage(
        IUploadFilePtr(job.get()),
        [self = QPointer<TEditImageForm>(this), ADone](IPixhoard::TUploadEnd AEnd, const QString& AReason) {
            if (!self)
                return;
            self->SetBusy(false);
            switch (AEnd) {
            case IPixhoard::TUploadEnd::ueSent:
                if (self->Environment().Config)
                    self->Environment().Config->SetLastFolderTimeLeft(self->KeepAliveMinutes());
                break;
            case IPixhoard::TUploadEnd::ueCancelled:
                // The user stopped it: the form and its picture stay, with nothing to report.
                ZRLog(QStringLiteral("TEditImageForm.Send: the upload was cancelled"));
                break;
            case IPixhoard::TUploadEnd::ueFailed:
                ZRLog(QStringLiteral("TEditImageForm.Send: ") + AReason);
                self->ShowFailure(AReason);
                break;
            }
            // Only a sent upload counts as done; a cancelled or failed one reports false.
            ADone(AEnd == IPixhoard::TUploadEnd::ueSent);
        });
}

bool TEditImageForm::CanCloseNow() {
    // The upload reports to this form, which keeps the picture if it fails: it stays until then.
    if (Sending() && UserClose()) {
        FUserClose = false;
        if (FServices.Message)
            FServices.Message(this, LocalizedText(txtThePictureIsBeingSentTheWindowCan));
        return false;
    }
    TCloseState state;
    state.WorkKept = FWasSend;
    state.UserClose = FUserClose;
    state.CanClose = FCanClose;
    state.HasHistory = FEditor->CanUndo();
    // CloseNeedsConfirmation decides from the four facts gathered above whether to ask.
    if (!CloseNeedsConfirmation(state))
        return true;
    SetDarkened(true);
    // Without a Confirm service the answer is no, and the form stays open.
    const bool yes = FServices.Confirm && FServices.Confirm(this, LocalizedText(txtCloseWithoutSaving));
    SetDarkened(false);
    FUserClose = false;
    return yes;
}

void TEditImageForm::UpdateImageInfo() {
    // A direct call counts as the delayed one, so the pending timer is stopped.
    FInfoTimer.stop();
    if (FEditImage.isNull())
        return;
    // The dimensions show at once. A dot comes first only if a format from an earlier measurement
    // is already shown.
    lblImageInfo->setText(ImageInfoText(!lblImageFormat->text().isEmpty(), FEditImage.size(), QString()));
    if (!FSaveThread)
        return;
    auto operation = std::make_unique<TSaveImageOperation>(FEditor->GetAsBitmap(), FormatNumber());
    // Each request gets a new number, and MeasurementDone drops any result whose number is not the
    // newest.
    const unsigned sequence = ++FMeasureSequence;
    operation->OnComplete = [self = QPointer<TEditImageForm>(this), sequence](TOperation& AOperation,
                                                                              int ACode) {
        // A failed measurement leaves the line as it is.
        if (ACode != 0)
            return;
        const auto& measured = static_cast<TSaveImageOperation&>(AOperation);
        // The result reaches the form through PostToUi, and the QPointer drops it if the form has
        // been destroyed.
        PostToUi([self, sequence, extension = measured.Extension(), size = measured.FileSize()] {
            if (self)
                self->MeasurementDone(sequence, extension, size);
        });
    };
    // A measurement not yet running is replaced: after a burst of edits only the newest is encoded.
    FSaveThread->SendExclusiveCommand(std::move(operation));
}

void TEditImageForm::MeasurementDone(unsigned ASequence, const QString& AExtension, const QString& ASize) {
    // Drops stale results, from before the latest edit or format change.
    if (ASequence != FMeasureSequence)
        return;
    lblImageFormat->setText(AExtension);
    lblImageInfo->setText(ImageInfoText(!AExtension.isEmpty(), FEditImage.size(), ASize));
}

void TEditImageForm::DestinationChanged() {
    TCustomEditForm::DestinationChanged();
    // After the base class reacts, the password field shows only for the service that uses it.
    ShowPasswordOnlyForTheService();
}

void TEditImageForm::PlaceCallouts() {
    TCustomEditForm::PlaceCallouts();
    // Returns early until BuildResize has made the callout.
    if (!pnlResize)
        return;
    // The tool bar is centred in the top panel.
    loTools->move((pnlTop->width() - loTools->width()) / 2, 0);
    const auto under = [this](QWidget* AButton) {
        // Each button's rectangle in the form's coordinates, at which its callout's pointer aims.
        return QRect(AButton->mapTo(this, QPoint()), AButton->size());
    };
    pnlColorPicker->PointAt(under(btnColorPicker));
    pnlResize->PointAt(under(btnResize));
}

void TEditImageForm::DoFirstShow() {
    // The window opens on the screen under the cursor, or on the primary screen when there is none
    // there.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect work = screen->availableGeometry();
        const int chrome = TopBarHeight + BottomBarHeight + 2 * NormalPadding;
        // The window fits the picture with 60 spare each way, plus the bars and padding, and is
        // capped by the work area. For an 800 by 600 picture on a 1920 by 1040 area, the width is
        // 860.
        resize(std::min(work.width(), FEditImage.width() + 60),
               std::min(work.height(), chrome + FEditImage.height() + 60));
    }
    TCustomEditForm::DoFirstShow();
    // The zoom is set after the base class's first show, at the final size.
    FEditor->SetZoom(1);
    UpdateTools();
    FEditor->setFocus();
}

bool TEditImageForm::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched == FEditor) {
        switch (AEvent->type()) {
        case QEvent::MouseButtonPress:
            // A press in the editor while the resize callout is open closes it and stays in
            // selection mode.
            if (btnResize->isChecked()) {
                btnResize->setChecked(false);
                FEditor->SetGraphic(gtNone);
            }
            pnlSend->hide();
            // The object count is noted so the release can tell whether a new object was drawn.
            FObjectsCount = FEditor->GraphicObjectList().Count();
            if (!FEditor->SelectedObject())
                btnColorPicker->setChecked(false);
            UpdateTools();
            break;
        case QEvent::MouseMove:
            // Dragging with the left button closes the colour callout.
            if (static_cast<QMouseEvent*>(AEvent)->buttons() == Qt::LeftButton &&
                btnColorPicker->isChecked()) {
                btnColorPicker->setChecked(false);
                pnlColorPicker->hide();
            }
            break;
        case QEvent::MouseButtonRelease:
            // After the editor's own handling: the object just drawn is in the list then.
            QTimer::singleShot(0, this, [this] {
                // Exactly one new object closes the colour callout.
                if (FEditor->GraphicObjectList().Count() == FObjectsCount + 1)
                    btnColorPicker->setChecked(false);
                UpdateTools();
                FInfoTimer.start();
            });
            break;
        case QEvent::KeyRelease:
            // A key release may have changed objects, so measurement restarts and the tools update
            // once the editor has finished.
            FInfoTimer.start();
            QTimer::singleShot(0, this, [this] { UpdateTools(); });
            break;
        default:
            break;
        }
    } else if (AWatched == pnlBottom && AEvent->type() == QEvent::MouseButtonPress) {
        // A click on the bottom bar closes both callouts.
        btnColorPicker->setChecked(false);
        if (btnResize->isChecked()) {
            btnResize->setChecked(false);
            FEditor->SetGraphic(gtNone);
        }
        UpdateTools();
    } else if (AWatched == lblImageInfo && AEvent->type() == QEvent::MouseButtonRelease) {
        UpdateImageInfo();
    } else if (AWatched == pnlTop && AEvent->type() == QEvent::Resize) {
        PlaceCallouts();
    }
    // Every event then goes on to the base class, so watching here never swallows an event.
    return TCustomEditForm::eventFilter(AWatched, AEvent);
}

} // namespace pxh
