// The send panel's frame, choices, countdown, share menu and keys.
#include "ui/custom_edit_form.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/system_utils.h"
#include "base/text_ids.h"
#include "widgets/svg_glyph.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindow>

namespace pxh {

// Shades the form while a derived form works; when busy, a spinner turns in the middle.
class TBusyOverlay : public QWidget {
public:
    // The overlay starts hidden, and SetDarkened shows it. Each 80 ms tick turns the spinner 30
    // degrees, so a full turn of the twelve spokes takes 12 ticks, 960 ms.
    explicit TBusyOverlay(QWidget* AParent)
        : QWidget(AParent) {
        // Qt does not clear the background before painting; paintEvent fills the whole rectangle
        // with a translucent shade itself, so the form below stays faintly visible.
        setAttribute(Qt::WA_NoSystemBackground);
        FTimer.setInterval(80);
        QObject::connect(&FTimer, &QTimer::timeout, this, [this] {
            // The step equals the spacing of the spokes, so each tick moves the bright spoke one
            // place on, and the angle wraps from 330 back to 0.
            FAngle = (FAngle + 30) % 360;
            update();
        });
        hide();
    }
    // Stopping also clears the text line, so the next busy spell does not open with the last
    // upload step.
    void SetSpinning(bool AOn) {
        FSpinning = AOn;
        AOn ? FTimer.start() : FTimer.stop();
        if (!AOn)
            FText.clear();
        update();
    }
    // A line under the spinner: what the form waits for.
    void SetText(const QString& AText) {
        FText = AText;
        update();
    }
    const QString& Text() const { return FText; }

protected:
    // The shade is painted even without the spinner, so SetDarkened alone only dims the form and
    // SetBusy adds the spokes.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor shade(0x33, 0x33, 0x33);
        shade.setAlphaF(0.9);
        painter.fillRect(rect(), shade);
        if (!FSpinning)
            return;
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        for (int i = 0; i < 12; ++i) {
            QColor dot(Qt::white);
            // Spoke i gets alpha 0.15 + 0.85 * ((12 - i) % 12) / 12. For example, i = 1 gives
            // about 0.93 (the brightest), i = 11 gives about 0.22, and i = 0 gives 0.15. The
            // faintest spoke sits just ahead of the brightest one, and the tail fades behind it as
            // the angle grows.
            dot.setAlphaF(0.15 + 0.85 * ((12 - i) % 12) / 12.0);
            painter.save();
            painter.translate(centre);
            painter.rotate(FAngle - i * 30);
            painter.setPen(Qt::NoPen);
            painter.setBrush(dot);
            // Before rotation each spoke is a 4 by 10 bar lying 12 to 22 pixels above the centre.
            painter.drawRoundedRect(QRectF(-2, -22, 4, 10), 2, 2);
            painter.restore();
        }
        if (!FText.isEmpty()) {
            painter.setPen(Qt::white);
            // The text starts 34 pixels below the centre, clear of the spokes' 22-pixel reach, and
            // is centred across the full width of the overlay.
            painter.drawText(QRectF(0, centre.y() + 34, width(), 24), Qt::AlignHCenter | Qt::AlignTop, FText);
        }
    }

private:
    QTimer FTimer;
    int FAngle = 0;
    bool FSpinning = false;
    QString FText;
};

namespace {

// Reads an SVG glyph from the program's resources. A glyph that cannot be opened gives an empty
// string rather than an error.
QString GlyphText(const QString& AName) {
    QFile file(QStringLiteral(":/forms/glyphs/") + AName + QStringLiteral(".svg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Builds the hot-key value (modifiers shifted up by 8, key code below) for the Ctrl+Enter send
// shortcut, and names it with HotKeyToText for the send button's hint.
QString CtrlEnterText() {
    return HotKeyToText((2 << 8) | 0x0D);
}

// The Alt+Enter counterpart: it sends and keeps the form open, and its name fills the hint's
// second format mark.
QString AltEnterText() {
    return HotKeyToText((1 << 8) | 0x0D);
}

} // namespace

// The countdown ticks at the environment's interval. The overlay is made after the bottom bar, and
// the lists are filled before LoadSettings, which picks indexes within them.
TCustomEditForm::TCustomEditForm(TEnvironment AEnvironment, QWidget* AParent)
    : TDlgFormBase(AParent, Qt::Window)
    , FEnv(std::move(AEnvironment))
    , FCountdown(FEnv.CountdownTickMs) {
    setObjectName(QStringLiteral("TCustomEditForm"));
    setMouseTracking(true);
    setMinimumSize(MinEditFormWidth, MinEditFormHeight);
    SetPadding(QMargins(NormalPadding, NormalPadding, NormalPadding, NormalPadding));
    BuildFrame();
    BuildBottomBar();
    BuildSettings();
    BuildShareMenu();
    FOverlay = std::make_unique<TBusyOverlay>(pnlBG);
    // When the folder's time runs out, the choice falls back to the first folder entry. The time
    // field is refreshed on every change.
    FCountdown.OnChange = [this](int, bool AExpired) {
        if (AExpired)
            cmbFolder->setCurrentIndex(0);
        UpdateKeepAliveField();
    };
    if (FEnv.Config) {
        RefillDestinations();
        SetFolders(FEnv.Config->GetUploadFolders());
    }
    // The keep-days box gets one empty item per text here; Localize fills in the texts, so the two
    // counts match.
    for (int i = 0; i < int(KeepDaysTexts.size()); ++i)
        cmbKeepOnServer->addItem(QString());
    // Called by its qualified name: while the base is being constructed no derived override can
    // run, so only this form's choices are loaded.
    TCustomEditForm::LoadSettings();

    // Window-wide, so the keys work also with the focus in a derived form's editor or text box.
    for (const auto& [keys, keepOpen] : {std::pair{QKeySequence(Qt::CTRL | Qt::Key_Return), false},
                                         std::pair{QKeySequence(Qt::CTRL | Qt::Key_Enter), false},
                                         std::pair{QKeySequence(Qt::ALT | Qt::Key_Return), true},
                                         std::pair{QKeySequence(Qt::ALT | Qt::Key_Enter), true}}) {
        // Return and keypad Enter are both covered. With Ctrl they send and close the form; with
        // Alt they send and keep it open.
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, keepOpen = keepOpen] { RunSend(keepOpen); });
    }
}

// The countdown callback is cleared first, so a tick during teardown cannot reach widgets that are
// being destroyed.
TCustomEditForm::~TCustomEditForm() {
    FCountdown.OnChange = nullptr;
    // Only the base's part is left here; a derived form stores its own from its destructor.
    if (!FSettingsSaved && !IsFirstShow()) {
        try {
            TCustomEditForm::SaveSettings();
        } catch (...) {
        }
    }
}

// For a derived form to call while it is still whole, so its own SaveSettings override stores its
// choices too. SaveSettings sets FSettingsSaved, so the later calls in closeEvent and the
// destructor skip.
void TCustomEditForm::StoreSettingsAtFree() {
    // A form never shown (one made ahead of time) changed nothing, and must not store stale choices.
    if (FSettingsSaved || IsFirstShow())
        return;
    try {
        SaveSettings();
    } catch (...) {
        ZRLogException(std::current_exception(), " TCustomEditForm.SaveSettings ");
    }
}

// The title bar holds the logo and then a stretch at index 1, which pushes the system buttons to
// the right. AddTitleLabel inserts after that stretch.
void TCustomEditForm::BuildFrame() {
    pnlTop->setFixedHeight(TopBarHeight);
    if (auto* top = qobject_cast<QHBoxLayout*>(pnlTop->layout())) {
        top->setStretchFactor(imgLogo, 0);
        top->setContentsMargins(14, 0, 0, 0);
        top->insertStretch(1, 1);
    }
    imgLogo->setCursor(Qt::PointingHandCursor);
    imgLogo->installEventFilter(this);
    btnMinimize->show();
    btnRestore->show();
    for (auto* button : {btnMinimize, btnRestore, btnClose})
        button->setFixedHeight(TopBarHeight - 15);
    loSystem->setContentsMargins(0, 0, 0, 15);
    connect(btnMinimize, &QToolButton::clicked, this, &QWidget::showMinimized);
    // The close button asks about unsent work as Escape does: drawings are never dropped unasked.
    disconnect(btnClose, &QToolButton::clicked, this, &QWidget::close);
    connect(btnClose, &QToolButton::clicked, this, [this] {
        FUserClose = true;
        close();
    });
    connect(btnRestore, &QToolButton::clicked, this, [this] { ToggleMaximized(); });
    pnlTop->installEventFilter(this);
    if (auto* outer = layout())
        outer->setContentsMargins(Padding());
    ClientLayout()->setContentsMargins(0, 0, 0, 0);
    ClientLayout()->setSpacing(0);
    // The area a derived form fills. Stretch 1 gives it all the height the bottom bar leaves free.
    FClientArea = new QWidget(pnlBG);
    FClientArea->setObjectName(QStringLiteral("pnlEditClient"));
    ClientLayout()->addWidget(FClientArea, 1);
}

// One row holds settings, caption, folder, time left, the derived form's actions, Send and the
// share arrow. FBottomActions and FBottomInfo start empty for derived forms to fill.
void TCustomEditForm::BuildBottomBar() {
    pnlBottom = new QFrame(pnlBG);
    pnlBottom->setObjectName(QStringLiteral("pnlEditBottom"));
    pnlBottom->setFixedHeight(BottomBarHeight);
    pnlBottom->installEventFilter(this);
    auto* rows = new QVBoxLayout(pnlBottom);
    rows->setContentsMargins(8, 12, 12, 4);
    rows->setSpacing(4);
    auto* main = new QHBoxLayout;
    main->setSpacing(8);
    btnSettings = new TSpeedBtn(pnlBottom);
    btnSettings->setObjectName(QStringLiteral("btnSettings"));
    btnSettings->SetGlyphStyle(QStringLiteral("btnSettings"));
    btnSettings->setCheckable(true);
    btnSettings->setFixedSize(40, 40);
    connect(btnSettings, &QToolButton::clicked, this, [this](bool AOn) { ShowSettings(AOn); });
    edtCaption = new QLineEdit(pnlBottom);
    edtCaption->setObjectName(QStringLiteral("edtCaption"));
    edtCaption->setMinimumWidth(160);
    edtCaption->setFixedHeight(32);
    cmbFolder = new QComboBox(pnlBottom);
    cmbFolder->setObjectName(QStringLiteral("cmbFolder"));
    cmbFolder->setEditable(true);
    cmbFolder->setInsertPolicy(QComboBox::NoInsert);
    cmbFolder->setFixedSize(170, 32);
    // A pick from the list restarts the countdown when needed; typed text only updates the time
    // field.
    connect(cmbFolder, &QComboBox::textActivated, this,
            [this](const QString& AText) { FolderChosen(AText); });
    connect(cmbFolder, &QComboBox::editTextChanged, this,
            [this](const QString& AText) { FolderEdited(AText); });
    edtLastFolderTimeLeft = new TStyledTimeComboEdit(pnlBottom);
    edtLastFolderTimeLeft->setObjectName(QStringLiteral("edtLastFolderTimeLeft"));
    edtLastFolderTimeLeft->setFixedSize(66, 32);
    edtLastFolderTimeLeft->setMaxLength(5);
    // For example, while typing, a partial time parses to nothing: the countdown stays stopped and
    // keeps its old minutes. A complete time is set but held stopped until editing finishes.
    connect(edtLastFolderTimeLeft, &QLineEdit::textEdited, this, [this](const QString& AText) {
        // Typing takes over from the countdown; a complete time counts from there.
        FCountdown.Stop();
        if (const auto minutes = ParseKeepAlive(AText)) {
            FCountdown.Set(*minutes);
            FCountdown.Stop();
        }
    });
    // On leaving the field, a valid time becomes the countdown. An invalid one is replaced by the
    // countdown's current minutes.
    connect(edtLastFolderTimeLeft, &QLineEdit::editingFinished, this, [this] {
        if (const auto minutes = ParseKeepAlive(edtLastFolderTimeLeft->text()))
            SetKeepAliveMinutes(*minutes);
        else
            edtLastFolderTimeLeft->setText(FormatKeepAlive(FCountdown.Minutes()));
    });
    FBottomActions = new QHBoxLayout;
    FBottomActions->setSpacing(10);
    btnSend = new TBitBtn(pnlBottom);
    btnSend->setObjectName(QStringLiteral("btnSend"));
    // Styled as the form's main action; never a dialog default, which plain Enter would press.
    btnSend->setProperty("primary", true);
    btnSend->setAutoDefault(false);
    btnSend->setFixedHeight(40);
    btnSend->setMinimumWidth(140);
    connect(btnSend, &QPushButton::clicked, this, [this] { RunSend(false); });
    btnSendSocial = new TSpeedBtn(pnlBottom);
    btnSendSocial->setObjectName(QStringLiteral("btnSendSocial"));
    btnSendSocial->setFixedSize(24, 40);
    // Hidden until a derived form shows it. Hovering over it opens the share menu through
    // eventFilter.
    btnSendSocial->hide();
    btnSendSocial->installEventFilter(this);
    main->addWidget(btnSettings);
    main->addWidget(edtCaption, 1);
    main->addWidget(cmbFolder);
    main->addWidget(edtLastFolderTimeLeft);
    main->addSpacing(6);
    main->addLayout(FBottomActions);
    main->addSpacing(6);
    main->addWidget(btnSend);
    main->addWidget(btnSendSocial);
    rows->addLayout(main);
    FBottomInfo = new QHBoxLayout;
    FBottomInfo->setSpacing(6);
    rows->addLayout(FBottomInfo);
    rows->addStretch(1);
    ClientLayout()->addWidget(pnlBottom);
    // Dragging the bottom bar moves the window.
    WindowMove().AddControl(pnlBottom);
}

void TCustomEditForm::BuildSettings() {
    // The callout is a child of the form, outside any layout, so it floats over the content;
    // PlaceCallouts points it at the settings button. The bottom margin makes room for the
    // callout's pointer.
    pnlSettings = new TCalloutPanel(TCalloutPointer::cpDown, this);
    pnlSettings->setObjectName(QStringLiteral("pnlSettings"));
    pnlSettings->setFixedWidth(280);
    FSettingsLayout = new QVBoxLayout(pnlSettings);
    FSettingsLayout->setContentsMargins(18, 14, 18, 16 + TCalloutPanel::PointerSize);
    FSettingsLayout->setSpacing(6);
    lblServer = new QLabel(pnlSettings);
    lblServer->setObjectName(QStringLiteral("lblServer"));
    cmbServer = new QComboBox(pnlSettings);
    cmbServer->setObjectName(QStringLiteral("cmbServer"));
    cmbServer->setFixedHeight(30);
    lblKeepOnServer = new QLabel(pnlSettings);
    lblKeepOnServer->setObjectName(QStringLiteral("lblKeepOnServer"));
    cmbKeepOnServer = new QComboBox(pnlSettings);
    cmbKeepOnServer->setObjectName(QStringLiteral("cmbKeepOnServer"));
    cmbKeepOnServer->setFixedHeight(30);
    chkPasswordProtection = new QCheckBox(pnlSettings);
    chkPasswordProtection->setObjectName(QStringLiteral("chkPasswordProtection"));
    edtPassword = new QLineEdit(pnlSettings);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setFixedHeight(30);
    edtPassword->setEnabled(false);
    // Typed out of sight, as passwords are; the eye shows it for a check before sending.
    edtPassword->setEchoMode(QLineEdit::Password);
    actShowPassword = edtPassword->addAction(
        QIcon(QPixmap::fromImage(
            RenderSvgGlyph(GlyphText(QStringLiteral("eye")), TSvgSizeRule::srRequired, devicePixelRatioF()))),
        QLineEdit::TrailingPosition);
    actShowPassword->setObjectName(QStringLiteral("actShowPassword"));
    actShowPassword->setCheckable(true);
    connect(actShowPassword, &QAction::toggled, edtPassword, [this](bool AShown) {
        edtPassword->setEchoMode(AShown ? QLineEdit::Normal : QLineEdit::Password);
    });
    // The password box is usable only while protection is checked, and GetPassword ignores its
    // text otherwise.
    connect(chkPasswordProtection, &QCheckBox::toggled, edtPassword, &QWidget::setEnabled);
    for (QWidget* control :
         std::initializer_list<QWidget*>{lblServer, cmbServer, lblKeepOnServer, cmbKeepOnServer})
        FSettingsLayout->addWidget(control);
    FSettingsLayout->addSpacing(6);
    FSettingsLayout->addWidget(chkPasswordProtection);
    FSettingsLayout->addWidget(edtPassword);
    // The destination's own controls follow at once; the lifetime waits for the event loop, so a list
    // refilled while the choice changes never shows a half state.
    connect(cmbServer, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
        // The folder box shows only for the first two destinations: the service at 0 and the entry
        // Localize names as the cloud disk at 1.
        cmbFolder->setVisible(AIndex == 0 || AIndex == 1);
        UpdateKeepAliveField();
        // Queued, so DestinationChanged runs after RefillDestinations has finished and sees the
        // final index.
        QMetaObject::invokeMethod(
            this, [this] { DestinationChanged(); }, Qt::QueuedConnection);
    });
}

void TCustomEditForm::BuildShareMenu() {
    pnlSend = new TCalloutPanel(TCalloutPointer::cpDown, this);
    pnlSend->setObjectName(QStringLiteral("pnlSend"));
    auto* list = new QVBoxLayout(pnlSend);
    list->setContentsMargins(6, 6, 6, 6 + TCalloutPanel::PointerSize);
    list->setSpacing(0);
    // Indexed in step with ShareTargets, so ShareTargets may have no more entries than these seven
    // names.
    static const char* const names[] = {"btnSendPixhoard", "btnSendFB",     "btnSendVK",         "btnSendOk",
                                        "btnSendTwitter",  "btnSendGoogle", "btnSendSurfingbird"};
    for (std::size_t i = 0; i < ShareTargets.size(); ++i) {
        auto* entry = new TSpeedBtn(pnlSend);
        entry->setObjectName(QLatin1String(names[i]));
        entry->setText(ShareCaption(ShareTargets[i]));
        entry->SetTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        entry->setFixedHeight(28);
        entry->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Each entry captures its own target by value.
        connect(entry, &QToolButton::clicked, this,
                [this, target = ShareTargets[i]] { ChooseShare(target); });
        list->addWidget(entry);
    }
    pnlSend->adjustSize();
}

void TCustomEditForm::Localize() {
    TDlgFormBase::Localize();
    // Skips this form's part while its widgets do not exist yet; lblServer is made in
    // BuildSettings.
    if (!lblServer)
        return;
    lblServer->setText(LocalizedText(txtUploadTo));
    lblKeepOnServer->setText(LocalizedText(txtKeepOnServer));
    chkPasswordProtection->setText(LocalizedText(txtPasswordProtection));
    btnSend->setText(LocalizedText(txtUPLOAD));
    // Bounded by both counts, so a box with fewer items is never indexed past its end.
    for (int i = 0; i < int(KeepDaysTexts.size()) && i < cmbKeepOnServer->count(); ++i)
        cmbKeepOnServer->setItemText(i, LocalizedText(KeepDaysTexts[std::size_t(i)]));
    if (cmbServer->count() > 1)
        cmbServer->setItemText(1, LocalizedText(txtYandexDisk));
    if (cmbFolder->count() > 0)
        cmbFolder->setItemText(0, LocalizedText(txtPixhoard));
    pnlSettings->adjustSize();
    SetupHints();
}

// Each pass replaces the first remaining "%s", the Ctrl key first and then the Alt key. So "Send
// (%s, %s)" becomes "Send (<Ctrl+Enter name>, <Alt+Enter name>)". A text with one mark gets only
// the Ctrl key; a text with none is left as it is.
void TCustomEditForm::SetupHints() {
    TDlgFormBase::SetupHints();
    if (!btnSettings)
        return;
    HintManager().Add(btnSettings, LocalizedText(txtPublishingSettings));
    QString send = LocalizedText(txtSendToTheServer);
    for (const QString& key : {CtrlEnterText(), AltEnterText()}) {
        const int at = send.indexOf(QStringLiteral("%s"));
        if (at >= 0)
            send.replace(at, 2, key);
    }
    HintManager().Add(btnSend, send);
    HintManager().Add(cmbFolder, LocalizedText(txtPublishingFolder));
    HintManager().Add(edtLastFolderTimeLeft, LocalizedText(txtWorkTimeWithTheSelectedFolder));
}

// The chosen destination is matched by pointer after the refill and chosen again; if it is gone,
// index 0 is chosen. The blocker keeps the refill from firing the index-change handler.
void TCustomEditForm::RefillDestinations() {
    if (!FEnv.Config)
        return;
    const IUploadServerPtr chosen = FDestinations.empty() ? nullptr : GetServer();
    FDestinations = DestinationEntries(FEnv.Config->GetUploadServers(), LocalizedText(txtYandexDisk));
    const QSignalBlocker blocker(cmbServer);
    cmbServer->clear();
    int index = 0;
    for (std::size_t i = 0; i < FDestinations.size(); ++i) {
        cmbServer->addItem(FDestinations[i].Name);
        if (chosen && FDestinations[i].Server.get() == chosen.get())
            index = int(i);
    }
    cmbServer->setCurrentIndex(index);
}

// Null for an out-of-range index, or for a destination the configuration no longer lists, such as
// one deleted since the box was filled.
IUploadServerPtr TCustomEditForm::GetServer() const {
    const int index = cmbServer->currentIndex();
    if (index < 0 || index >= int(FDestinations.size()))
        return nullptr;
    const IUploadServerPtr& server = FDestinations[std::size_t(index)].Server;
    if (!FEnv.Config || !DestinationStillOffered(FEnv.Config->GetUploadServers(), server.get()))
        return nullptr;
    return server;
}

QString TCustomEditForm::GetFolder() const {
    // The box is editable: a typed folder keeps the list's index, so only the text tells.
    if (!FEnv.Config || !FEnv.Config->GetPXHUserActive())
        return {};
    // FolderIsNamed compares the text with item 0, the service's own root entry, so choosing that
    // entry stores an empty folder.
    const QString text = cmbFolder->currentText().trimmed();
    return FolderIsNamed(text, cmbFolder->itemText(0)) ? text : QString();
}

QString TCustomEditForm::GetPassword() const {
    return chkPasswordProtection->isChecked() ? edtPassword->text() : QString();
}

int TCustomEditForm::GetKeepDays() const {
    return KeepDaysOf(cmbKeepOnServer->currentIndex());
}

void TCustomEditForm::SetKeepAliveMinutes(int AMinutes) {
    FCountdown.Set(AMinutes);
    UpdateKeepAliveField();
}

// isVisibleTo works before the form is shown. The field shows only with an active account, a
// visible folder box and a named folder. Its text is not overwritten while the user is typing in
// it.
void TCustomEditForm::UpdateKeepAliveField() {
    const bool named = FEnv.Config && FEnv.Config->GetPXHUserActive() && cmbFolder->isVisibleTo(this) &&
                       FolderIsNamed(cmbFolder->currentText(), cmbFolder->itemText(0));
    edtLastFolderTimeLeft->setVisible(named);
    if (!edtLastFolderTimeLeft->hasFocus())
        edtLastFolderTimeLeft->setText(FormatKeepAlive(FCountdown.Minutes()));
}

// Picking a named folder other than the stored last one restarts the countdown at the default;
// picking the stored one again keeps the time left.
void TCustomEditForm::FolderChosen(const QString& AText) {
    if (FEnv.Config && AText != FEnv.Config->GetLastFolder() && FolderIsNamed(AText, cmbFolder->itemText(0)))
        FCountdown.Set(DefaultKeepAliveMinutes);
    UpdateKeepAliveField();
}

void TCustomEditForm::FolderEdited(const QString&) {
    UpdateKeepAliveField();
}

// The current text survives the refill: if it is in the new list it is selected, otherwise
// non-empty text stays as edit text. Signals are blocked, so FolderEdited does not run.
void TCustomEditForm::SetFolders(const QString& AUploadFolders) {
    const QString current = cmbFolder->currentText();
    const QSignalBlocker blocker(cmbFolder);
    cmbFolder->clear();
    cmbFolder->addItems(FolderEntries(AUploadFolders, LocalizedText(txtPixhoard)));
    const int index = cmbFolder->findText(current);
    if (index >= 0)
        cmbFolder->setCurrentIndex(index);
    else if (!current.isEmpty())
        cmbFolder->setEditText(current);
}

// An empty reply is ignored, so the old list stays. A good one is also written to the
// configuration, so the next form starts with it.
void TCustomEditForm::RefreshFolders() {
    if (!FEnv.QueryFolders || !FEnv.Config || !FEnv.Config->GetPXHUserActive())
        return;
    // The reply may come after the form is gone: it then changes nothing.
    FEnv.QueryFolders([self = QPointer<TCustomEditForm>(this)](const QString& AFolders) {
        if (!self || AFolders.isEmpty())
            return;
        try {
            if (self->FEnv.Config)
                self->FEnv.Config->SetUploadFolders(AFolders);
            self->SetFolders(AFolders);
        } catch (...) {
            ZRLogException(std::current_exception(), " TCustomEditForm.OperationComplete.GetFolders ");
        }
    });
}

// An empty stored folder, or item 0, selects the root entry. A listed folder is selected. An
// unlisted one becomes edit text. A stored time of zero or less falls back to the default.
void TCustomEditForm::LoadSettings() {
    if (!FEnv.Config)
        return;
    const IConfigPtr& config = FEnv.Config;
    cmbServer->setCurrentIndex(ValidDestinationIndex(config->GetLastServerIndex(), cmbServer->count()));
    if (config->GetPXHUserActive()) {
        cmbFolder->setEnabled(true);
        const QString folder = config->GetLastFolder();
        const int index = cmbFolder->findText(folder);
        if (folder.isEmpty() || index == 0)
            cmbFolder->setCurrentIndex(0);
        else if (index > 0)
            cmbFolder->setCurrentIndex(index);
        else
            cmbFolder->setEditText(folder);
        const int stored = config->GetLastFolderTimeLeft();
        FCountdown.Set(stored > 0 ? stored : DefaultKeepAliveMinutes);
    } else {
        cmbFolder->setCurrentIndex(0);
        cmbFolder->setEnabled(false);
    }
    UpdateKeepAliveField();
    cmbKeepOnServer->setCurrentIndex(ValidExpireIndex(config->GetLastExpire()));
}

// FSettingsSaved is set before the writes, so a setter that throws is not retried on close or
// destruction. std::max turns the index -1 of an empty box into 0.
void TCustomEditForm::SaveSettings() {
    if (!FEnv.Config)
        return;
    FSettingsSaved = true;
    FEnv.Config->SetLastServerIndex(std::max(0, cmbServer->currentIndex()));
    FEnv.Config->SetLastFolder(GetFolder());
    FEnv.Config->SetLastExpire(std::max(0, cmbKeepOnServer->currentIndex()));
}

// The keep-days choice only shows for the service, index 0.
void TCustomEditForm::DestinationChanged() {
    const bool service = cmbServer->currentIndex() == 0;
    lblKeepOnServer->setVisible(service);
    cmbKeepOnServer->setVisible(service);
    pnlSettings->adjustSize();
    PlaceCallouts();
}

// Not called here; a derived form calls it to offer password protection only for the service.
void TCustomEditForm::ShowPasswordOnlyForTheService() {
    const bool service = cmbServer->currentIndex() == 0;
    chkPasswordProtection->setVisible(service);
    edtPassword->setVisible(service);
    pnlSettings->adjustSize();
    PlaceCallouts();
}

// Inserted after the logo's stretch and followed by a second one, so the title sits centred
// between the logo and the system buttons.
QLabel* TCustomEditForm::AddTitleLabel() {
    auto* title = new QLabel(pnlTop);
    title->setObjectName(QStringLiteral("lblCaption"));
    if (auto* top = qobject_cast<QHBoxLayout*>(pnlTop->layout())) {
        top->insertWidget(2, title);
        top->insertStretch(3, 1);
    }
    return title;
}

// Keeps the toggle button in step when Escape closes the panel. The panel is placed before it is
// shown.
void TCustomEditForm::ShowSettings(bool AShow) {
    btnSettings->setChecked(AShow);
    if (AShow) {
        pnlSettings->adjustSize();
        PlaceCallouts();
        pnlSettings->raise();
    }
    pnlSettings->setVisible(AShow);
}

// The share menu's right edge lines up with the arrow button, above it, and its pointer sits at
// the button's middle: a 200-pixel menu over a 24-pixel button puts the pointer at x = 188.
void TCustomEditForm::PlaceCallouts() {
    if (!btnSettings)
        return;
    const QRect settings(btnSettings->mapTo(this, QPoint()), btnSettings->size());
    pnlSettings->PointAt(settings);
    const QRect social(btnSendSocial->mapTo(this, QPoint()), btnSendSocial->size());
    pnlSend->move(social.right() - pnlSend->width() + 1, social.top() - pnlSend->height());
    pnlSend->SetPointerX(pnlSend->width() - social.width() / 2);
    // In the background's coordinates: the client and the bottom bar sit below the title bar, which stays
    // free.
    FOverlay->setGeometry(QRect(FClientArea->mapTo(pnlBG, QPoint()), FClientArea->size())
                              .united(QRect(pnlBottom->mapTo(pnlBG, QPoint()), pnlBottom->size())));
}

// The prefix is kept in FPublishURL before the send starts.
void TCustomEditForm::ChooseShare(TShareTarget ATarget) {
    FPublishURL = SharePrefix(FEnv.ServiceRoot, ATarget);
    pnlSend->hide();
    RunSend(false);
}

// FSending and FBusy refuse a second send while one runs. The QPointer drops a result that arrives
// after the form is gone. FSending is reset before AOk is checked, so a failed send can be tried
// again.
void TCustomEditForm::RunSend(bool AKeepOpen) {
    if (FSending || FBusy)
        return;
    // Alt held when the send starts keeps the form open, however the send was asked for.
    const bool keepOpen = AKeepOpen || (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier);
    FSending = true;
    Send([self = QPointer<TCustomEditForm>(this), keepOpen](bool AOk) {
        if (!self)
            return;
        self->FSending = false;
        if (!AOk)
            return;
        self->FWasSend = true;
        if (!keepOpen)
            self->close();
    });
}

// The overlay covers the client area and the bottom bar. Every direct child of the bottom bar is
// disabled except the settings button.
void TCustomEditForm::SetDarkened(bool AOn) {
    PlaceCallouts();
    FOverlay->setVisible(AOn);
    if (AOn)
        FOverlay->raise();
    bool first = true;
    for (QWidget* control : pnlBottom->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (first && control == btnSettings) {
            first = false;
            continue;
        }
        control->setEnabled(!AOn);
    }
}

// Busy also blocks RunSend and lets ShowUploadStep write under the spinner.
void TCustomEditForm::SetBusy(bool AOn) {
    FBusy = AOn;
    SetDarkened(AOn);
    FOverlay->SetSpinning(AOn);
}

// Ignored unless busy. For example, "Uploading %s" at 40 loses its mark, is trimmed, and becomes
// "Uploading  40%". A percent of 0 adds nothing.
void TCustomEditForm::ShowUploadStep(const QString& AStep, int APercent) {
    if (!FBusy)
        return;
    // The step's text ends in a format mark where the file name would go; the form shows the step only.
    QString text = AStep;
    text.remove(QStringLiteral("%s"));
    text = text.trimmed();
    if (APercent > 0)
        text += QStringLiteral("  %1%").arg(APercent);
    FOverlay->SetText(text);
}

QString TCustomEditForm::UploadStepText() const {
    return FOverlay->Text();
}

void TCustomEditForm::ToggleMaximized() {
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

// A maximised window gets zero padding, so there is no resize border; BorderEdges is also given
// the maximised state.
void TCustomEditForm::UpdateRestoreGlyph() {
    btnRestore->SetGlyphSVG(
        GlyphText(isMaximized() ? QStringLiteral("unmaximize") : QStringLiteral("restore")));
    const int pad = isMaximized() ? 0 : NormalPadding;
    SetPadding(QMargins(pad, pad, pad, pad));
    if (auto* outer = layout())
        outer->setContentsMargins(Padding());
}

void TCustomEditForm::changeEvent(QEvent* AEvent) {
    TDlgFormBase::changeEvent(AEvent);
    if (AEvent->type() == QEvent::WindowStateChange)
        UpdateRestoreGlyph();
}

// The form opens on the screen under the mouse pointer, or on the primary screen if none is found,
// fitted to that screen's free area.
void TCustomEditForm::DoFirstShow() {
    TDlgFormBase::DoFirstShow();
    // Asked when the form is shown, not when it is made: a form made ahead of time shows today's list.
    RefreshFolders();
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        setGeometry(FitToScreen(size(), screen->availableGeometry()));
    raise();
    activateWindow();
    // Some window managers hand the focus over late: once more when the window has settled.
    QTimer::singleShot(500, this, [this] {
        raise();
        activateWindow();
    });
}

// The first Escape closes an open settings panel; the next one closes the form as the user's
// close.
void TCustomEditForm::keyPressEvent(QKeyEvent* AEvent) {
    if (AEvent->key() == Qt::Key_Escape && AEvent->modifiers() == Qt::NoModifier) {
        if (pnlSettings->isVisible()) {
            ShowSettings(false);
        } else {
            FUserClose = true;
            close();
        }
        AEvent->accept();
        return;
    }
    // Only Ctrl or Alt with Enter sends: a plain Enter in a text box must not press the Send button.
    if ((AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) &&
        AEvent->modifiers() == Qt::NoModifier) {
        AEvent->accept();
        return;
    }
    TCustomPXHForm::keyPressEvent(AEvent);
}

void TCustomEditForm::resizeEvent(QResizeEvent* AEvent) {
    TDlgFormBase::resizeEvent(AEvent);
    PlaceCallouts();
}

// Only the title bar's double-click is consumed. A click on the logo opens the service root,
// unless that press dragged the window.
bool TCustomEditForm::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched == pnlTop && AEvent->type() == QEvent::MouseButtonDblClick) {
        ToggleMaximized();
        return true;
    }
    if (AWatched == imgLogo && AEvent->type() == QEvent::MouseButtonRelease && !WindowMove().WasMoved() &&
        FEnv.OpenURL && !FEnv.ServiceRoot.isEmpty()) {
        FEnv.OpenURL(FEnv.ServiceRoot);
    }
    if (AWatched == btnSendSocial && AEvent->type() == QEvent::Enter) {
        PlaceCallouts();
        pnlSend->show();
        pnlSend->raise();
    }
    if (AWatched == pnlBottom && AEvent->type() == QEvent::MouseMove)
        pnlSend->hide();
    return TDlgFormBase::eventFilter(AWatched, AEvent);
}

// The cursor shows which border a press would resize. Any move over the form closes the share
// menu.
void TCustomEditForm::mouseMoveEvent(QMouseEvent* AEvent) {
    const Qt::Edges edges = BorderEdges(AEvent->position().toPoint(), size(), Padding(), isMaximized());
    setCursor(EdgeCursor(edges));
    pnlSend->hide();
    TDlgFormBase::mouseMoveEvent(AEvent);
}

// A left press on a border hands the resize to the system. windowHandle is null until the window
// is native, and then the press goes to the base.
void TCustomEditForm::mousePressEvent(QMouseEvent* AEvent) {
    const Qt::Edges edges = BorderEdges(AEvent->position().toPoint(), size(), Padding(), isMaximized());
    if (AEvent->button() == Qt::LeftButton && edges && windowHandle()) {
        windowHandle()->startSystemResize(edges);
        AEvent->accept();
        return;
    }
    TDlgFormBase::mousePressEvent(AEvent);
}

void TCustomEditForm::closeEvent(QCloseEvent* AEvent) {
    // The window manager's close is the user's as much as Escape is.
    if (AEvent->spontaneous())
        FUserClose = true;
    // After a successful send the form closes without asking. A refused close resets FUserClose,
    // so a later close by the program is not taken as the user's.
    if (!FWasSend && !CanCloseNow()) {
        FUserClose = false;
        AEvent->ignore();
        return;
    }
    FCountdown.Stop();
    // Stored while the derived form is still whole, so its own choices go along.
    if (!FSettingsSaved) {
        try {
            SaveSettings();
        } catch (...) {
        }
    }
    TDlgFormBase::closeEvent(AEvent);
}

} // namespace pxh
