// The recording form: its controls, the frame drawn around the area, and the recording's course.
#include "ui/record_video_form.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/system_utils.h"
#include "base/text_ids.h"
#include "ops/ui_bridge.h"
#include "platform/raw_input_watch.h"
#include "ui/record_video_logic.h"
#include "video/desktop_recording.h"
#include "video/input_hooks.h"
#include "video/video_format.h"
#include "widgets/dialog_forms.h"

#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace pxh {

namespace {

// Logical size of the control bar. PlaceRecordForm positions the bar against the area and the
// screen's work area, and every control below is laid out inside this 361x56 box.
constexpr QSize BarSize(361, 56);
// Tick period. lblRec is shown on even ticks, so it blinks on and off every 500 ms while
// recording.
constexpr int TimerMs = 500;

enum class TGlyph { glRecord, glPause, glStop, glClose, glKeys, glKeysHidden };

// The bar's glyphs are plain shapes, drawn at the screen's scale.
QIcon GlyphIcon(TGlyph AGlyph, qreal AScale) {
    // The pixmap holds 24 * AScale device pixels with the matching device pixel ratio, so the
    // shapes below are drawn in 24x24 logical units; at scale 2 it is a 48x48 pixmap.
    QPixmap pixmap(QSize(24, 24) * AScale);
    pixmap.setDevicePixelRatio(AScale);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (AGlyph) {
    case TGlyph::glRecord:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE0, 0x20, 0x20));
        p.drawEllipse(QRectF(4, 4, 16, 16));
        break;
    case TGlyph::glPause:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x33, 0x33, 0x33));
        p.drawRect(QRectF(6, 5, 4, 14));
        p.drawRect(QRectF(14, 5, 4, 14));
        break;
    case TGlyph::glStop:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x33, 0x33, 0x33));
        p.drawRoundedRect(QRectF(5, 5, 14, 14), 2, 2);
        break;
    case TGlyph::glKeys:
    case TGlyph::glKeysHidden:
        // A key cap; crossed out while typing is left out.
        p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.5));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(4, 6, 16, 12), 2, 2);
        p.drawLine(QPointF(8, 14), QPointF(16, 14));
        if (AGlyph == TGlyph::glKeysHidden) {
            p.setPen(QPen(QColor(0xE0, 0x20, 0x20), 2));
            p.drawLine(QPointF(4, 20), QPointF(20, 4));
        }
        break;
    case TGlyph::glClose:
        p.setPen(QPen(QColor(0x66, 0x66, 0x66), 2));
        p.drawLine(QPointF(7, 7), QPointF(17, 17));
        p.drawLine(QPointF(17, 7), QPointF(7, 17));
        break;
    }
    return QIcon(pixmap);
}

// StrongFocus lets the buttons take keyboard focus, which DoFirstShow gives to btnRec.
QToolButton* BarButton(QWidget* AParent, const QRect& AGeometry, const QString& AName) {
    auto* button = new QToolButton(AParent);
    button->setObjectName(AName);
    button->setGeometry(AGeometry);
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

QLabel* BarLabel(QWidget* AParent, const QRect& AGeometry, int APixelSize, const QString& AName,
                 Qt::Alignment AAlign = Qt::AlignRight | Qt::AlignVCenter) {
    auto* label = new QLabel(AParent);
    label->setObjectName(AName);
    label->setGeometry(AGeometry);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(APixelSize);
    label->setFont(font);
    label->setAlignment(AAlign);
    return label;
}

// Names the output file in the configured temp folder, or in the system temp folder when none is
// set, and creates the folder if needed.
QString VideoOutputFile(const IConfig& AConfig, int AFormat) {
    const QString folder = AConfig.GetPathTemp().isEmpty() ? QDir::tempPath() : AConfig.GetPathTemp();
    QDir().mkpath(folder);
    const QString stem =
        QDir(folder).filePath(QStringLiteral("Pixhoard_") +
                              QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh_mm_ss")));
    const QString extension = QLatin1Char('.') + VideoFormatWord(AFormat);
    QString name = stem + extension;
    // Counts up from 2 until the name is free: if stem.ext exists the next try is stem_2.ext, then
    // stem_3.ext.
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = stem + QStringLiteral("_%1").arg(n) + extension;
    return name;
}

} // namespace

// The window is frameless, always on top and a tool window. WA_DeleteOnClose makes every close()
// destroy the form, including the close at the end of Finished.
TRecordVideoForm::TRecordVideoForm(TEnvironment AEnvironment)
    : TCustomPXHForm(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
    , FEnv(std::move(AEnvironment)) {
    setObjectName(QStringLiteral("RecordVideoForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    SetPadding(QMargins());
    // FZoom is the primary screen's device pixel ratio; it converts between Qt's logical
    // coordinates and the device pixels that FRect holds.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        FZoom = screen->devicePixelRatio();
    BuildControls();
    // The stored value is a slider position, snapped to the grid, with 15 used when there is no
    // config. The controls must already exist because the slider and labels are touched from here
    // on.
    const int stored = FEnv.Config ? SnapFpsSlider(FEnv.Config->GetLastFPS()) : 15;
    SetSliderPosition(stored);
    // Called directly because setValue emits valueChanged only when the value changes. If the
    // stored position equals the slider's starting value, the labels would otherwise stay empty.
    SliderChanged();
    // Sound is recorded only when a HaveSound callback was given and it answers true.
    FRecAudio = FEnv.HaveSound && FEnv.HaveSound();
    ZRLog(QStringLiteral("OnPermissionAudioRequest: %1")
              .arg(FRecAudio ? QStringLiteral("True") : QStringLiteral("False")));
    UpdateButtons();
    Localize();
}

TRecordVideoForm::~TRecordVideoForm() {
    // The hooks and the recording (cancelled, its handlers disconnected) go before the controls.
    FHooks.reset();
    FRecording.reset();
}

// Idempotent: turning the watch on when one exists, or off when none exists, changes nothing.
void TRecordVideoForm::SetHooks(bool AOn) {
    if (!AOn) {
        FHooks.reset();
        return;
    }
    if (FHooks)
        return;
    try {
        const QPointer<TRecordVideoForm> self(this);
        FHooks = std::make_unique<TRawInputWatch>(
            TRawInputWatch::TSelect{.Keys = true, .ButtonPresses = true}, [self](const TRawInput& AInput) {
                // HookEventFor returns nothing for input the recording does not use, and that
                // input is dropped here.
                const std::optional<THookEvent> event = HookEventFor(AInput);
                if (!event)
                    return;
                // The QPointer lets the posted call act only if the form still exists. The cursor
                // position is read when that call runs, then scaled by FZoom into the device
                // pixels FRect uses.
                PostToUi([self, event = *event] {
                    if (self)
                        self->RegisterHook(event.Message, event.Code,
                                           (QPointF(QCursor::pos()) * self->FZoom).toPoint());
                });
            });
    } catch (const std::exception& error) {
        // Without the hooks the video shows no clicks or keys; the recording itself goes on.
        ZRLogException(error, " TRecordVideoForm.SetHooks ");
    }
}

// All geometry here is in logical pixels inside the 361x56 bar.
void TRecordVideoForm::BuildControls() {
    pnlRec = new QWidget(this);
    pnlRec->setObjectName(QStringLiteral("pnlRec"));
    pnlRec->resize(BarSize);
    const qreal scale = ScreenScale();
    btnRec = BarButton(pnlRec, QRect(11, 11, 34, 34), QStringLiteral("btnRec"));
    connect(btnRec, &QToolButton::clicked, this, [this] { RecordOrPause(); });
    btnStop = BarButton(pnlRec, QRect(50, 11, 34, 34), QStringLiteral("btnStop"));
    btnStop->setIcon(GlyphIcon(TGlyph::glStop, scale));
    connect(btnStop, &QToolButton::clicked, this, [this] { StopRecording(); });
    lblTime = BarLabel(pnlRec, QRect(84, 0, 87, 56), 30, QStringLiteral("lblTime"), Qt::AlignCenter);

    // loFPS shares the stretch from x 48 to 193 with btnStop and lblTime. UpdateButtons shows
    // loFPS only before recording starts and those two only after, so they never appear together.
    loFPS = new QWidget(pnlRec);
    loFPS->setGeometry(48, 10, 145, 39);
    tbFPS = new QSlider(Qt::Horizontal, loFPS);
    tbFPS->setObjectName(QStringLiteral("tbFPS"));
    tbFPS->setRange(FpsSliderMin, FpsSliderMax);
    tbFPS->setSingleStep(FpsSliderStep);
    tbFPS->setPageStep(FpsSliderStep);
    tbFPS->setTickInterval(FpsSliderStep);
    tbFPS->setTickPosition(QSlider::TicksBelow);
    tbFPS->setGeometry(4, 0, 137, 22);
    connect(tbFPS, &QSlider::valueChanged, this, [this](int AValue) {
        // The slider stops only on its grid.
        const int snapped = SnapFpsSlider(AValue);
        // Setting the snapped value emits valueChanged again with a grid value, and that call
        // reaches SliderChanged; the off-grid value itself never does.
        if (snapped != AValue)
            return tbFPS->setValue(snapped);
        SliderChanged();
    });
    static const char* const scaleTexts[4] = {"1", "5", "10", "MAX"};
    for (int i = 0; i < 4; ++i) {
        // Under the slider's four stops, which lie 4 + 6 + i * (137 - 12) / 3 from the left.
        const int centre = 4 + 6 + i * 125 / 3;
        // The integer division gives centres 10, 51, 93 and 135, and each 30-wide label starts 15
        // pixels left of its centre.
        lblScale[i] = BarLabel(loFPS, QRect(centre - 15, 24, 30, 14), 10, QStringLiteral("lblScale%1").arg(i),
                               Qt::AlignCenter);
        lblScale[i]->setText(QLatin1String(scaleTexts[i]));
    }

    lblRec = BarLabel(pnlRec, QRect(167, 0, 25, 56), 10, QStringLiteral("lblRec"), Qt::AlignCenter);
    lblRec->setStyleSheet(QStringLiteral("color: #E02020; font-weight: bold;"));
    lblSize = BarLabel(pnlRec, QRect(192, 6, 123, 14), 11, QStringLiteral("lblSize"));
    lblFPS = BarLabel(pnlRec, QRect(192, 21, 123, 14), 11, QStringLiteral("lblFPS"));
    lblSizePerMin = BarLabel(pnlRec, QRect(192, 36, 123, 14), 11, QStringLiteral("lblSizePerMin"));
    for (QLabel* label : {lblSize, lblFPS, lblSizePerMin})
        label->setStyleSheet(QStringLiteral("color: #555555;"));

    btnKeys = BarButton(pnlRec, QRect(194, 14, 28, 28), QStringLiteral("btnKeys"));
    btnKeys->setCheckable(true);
    btnKeys->setChecked(FTyping.HideTyping);
    connect(btnKeys, &QToolButton::toggled, this, [this](bool AChecked) { SetHideTyping(AChecked); });
    btnClose = BarButton(pnlRec, QRect(319, 14, 28, 28), QStringLiteral("btnClose"));
    btnClose->setIcon(GlyphIcon(TGlyph::glClose, scale));
    connect(btnClose, &QToolButton::clicked, this, [this] { close(); });
    imgMove = new QLabel(pnlRec);
    imgMove->setObjectName(QStringLiteral("imgMove"));
    imgMove->setGeometry(346, 0, 15, 56);
    imgMove->setCursor(Qt::PointingHandCursor);
    imgMove->setStyleSheet(QStringLiteral("background: transparent;"));

    // A child of the form rather than of pnlRec, so it can show while the bar is hidden during
    // stopping; Layout sizes it to the inside of the frame.
    lblWorking = BarLabel(this, QRect(0, 0, 10, 10), 14, QStringLiteral("lblWorking"), Qt::AlignCenter);
    lblWorking->setStyleSheet(QStringLiteral("color: white;"));
    lblWorking->hide();

    // Drives Tick every TimerMs while recording; the timer is stopped on pause and on stop.
    tmrRec = new QTimer(this);
    tmrRec->setInterval(TimerMs);
    connect(tmrRec, &QTimer::timeout, this, [this] { Tick(); });
}

void TRecordVideoForm::Localize() {
    TCustomPXHForm::Localize();
    // Returns early when this runs before BuildControls has created the controls.
    if (!lblRec)
        return;
    lblRec->setText(LocalizedText(txtREC));
    btnClose->setToolTip(LocalizedText(txtClose));
    btnStop->setToolTip(LocalizedText(txtStopAndSendTheVideo));
    imgMove->setToolTip(LocalizedText(txtDragToMoveTheRecordedArea));
    lblWorking->setText(LocalizedText(txtTheVideoIsBeingMade));
    // Re-applied so the keys button's tooltip follows the new language.
    SetHideTyping(FTyping.HideTyping);
    UpdateButtons();
    UpdateEstimate();
}

void TRecordVideoForm::SetHideTyping(bool AValue) {
    FTyping.HideTyping = AValue;
    // The button is changed only when it differs, so a call from its own toggled signal does not
    // set it again. A call from elsewhere updates the button, whose toggled signal then runs this
    // once more with the same value.
    if (btnKeys->isChecked() != AValue)
        btnKeys->setChecked(AValue);
    btnKeys->setIcon(GlyphIcon(AValue ? TGlyph::glKeysHidden : TGlyph::glKeys, ScreenScale()));
    btnKeys->setToolTip(
        LocalizedText(AValue ? txtTypedLettersAreLeftOutOfTheVideo : txtAllTypingIsRecordedClickToLeaveOut));
}

int TRecordVideoForm::FrameRate() const {
    return FrameRateForSlider(tbFPS->value());
}

void TRecordVideoForm::SetSliderPosition(int APosition) {
    tbFPS->setValue(SnapFpsSlider(APosition));
}

void TRecordVideoForm::SliderChanged() {
    const int position = tbFPS->value();
    // Stop i sits at FpsSliderMin + i * FpsSliderStep; its label is drawn dark when the slider is
    // on it and grey otherwise.
    for (int i = 0; i < 4; ++i)
        lblScale[i]->setStyleSheet(
            QStringLiteral("color: %1;")
                .arg(FpsSliderMin + i * FpsSliderStep == position ? "#333333" : "#999999"));
    lblFPS->setText(FrameRateText(FrameRate()));
    UpdateEstimate();
}

void TRecordVideoForm::UpdateEstimate() {
    // Nothing is shown until SetRect has given a non-empty area, as when the constructor runs
    // SliderChanged.
    if (FRect.width() <= 0 || FRect.height() <= 0)
        return;
    // These sizes are in device pixels, the pixels actually recorded.
    lblSize->setText(QStringLiteral("%1x%2").arg(FRect.width()).arg(FRect.height()));
    lblSizePerMin->setText(
        LocalizedFormat(txtMin, {SizeToText(RawBytesPerMinute(FRect.size(), FrameRate()))}));
}

void TRecordVideoForm::SetRect(const QRect& ARect) {
    const bool dpiScale = FEnv.Config && FEnv.Config->GetDPIScale();
    // Only the size is adjusted, by EvenRecordSize with the DPI setting and FZoom; the top-left
    // corner stays as given.
    FRect = QRect(ARect.topLeft(), EvenRecordSize(ARect.size(), dpiScale, FZoom));
    UpdateEstimate();
    Layout();
}

QRect TRecordVideoForm::LogicalRect() const {
    // FRect is in device pixels, and dividing by FZoom gives Qt's logical coordinates. Example:
    // FZoom 2 turns (200, 100, 800x600) into (100, 50, 400x300).
    if (FZoom == 1)
        return FRect;
    return QRect(QPointF(FRect.topLeft()).toPoint() / FZoom, FRect.size() / FZoom);
}

void TRecordVideoForm::Layout() {
    const QRect area = LogicalRect();
    // The screen holding the area's centre decides the work area, with the primary screen as
    // fallback; with no screen at all, the area itself is used.
    const QScreen* screen = QGuiApplication::screenAt(area.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : area;
    const TRecordLayout layout = PlaceRecordForm(area, BarSize, work);
    FFrameLoc = layout.Frame;
    pnlRec->setGeometry(layout.Bar);
    lblWorking->setGeometry(FFrameLoc.adjusted(FrameMargin, FrameMargin, -FrameMargin, -FrameMargin));
    setGeometry(layout.Window);
    // Only the frame's strips and the bar belong to the window: the area stays visible and clickable.
    QRegion shape = QRegion(FFrameLoc) -
                    QRegion(FFrameLoc.adjusted(FrameMargin, FrameMargin, -FrameMargin, -FrameMargin));
    // While stopping, the whole frame, inside included, belongs to the window so the dimming and
    // lblWorking cover the area; the hidden bar is left out.
    if (FState == TState::stStopping)
        shape = QRegion(FFrameLoc);
    else
        shape += QRegion(layout.Bar);
    setMask(shape);
    update();
}

void TRecordVideoForm::DoFirstShow() {
    TCustomPXHForm::DoFirstShow();
    // The drag handle is registered with the window mover only once the form is shown.
    WindowMove().AddControl(imgMove);
    Layout();
    btnRec->setFocus();
}

void TRecordVideoForm::UpdateButtons() {
    const qreal scale = ScreenScale();
    // Visibility by state: idle shows the frame rate slider; recording and paused show stop and
    // the elapsed time instead; stopping hides the bar and shows lblWorking.
    const bool recording = FState == TState::stRecording;
    btnRec->setIcon(GlyphIcon(recording ? TGlyph::glPause : TGlyph::glRecord, scale));
    btnRec->setToolTip(LocalizedText(recording ? txtPauseRecording : txtStartRecording));
    const bool started = FState != TState::stIdle;
    btnStop->setVisible(started && FState != TState::stStopping);
    lblTime->setVisible(started && FState != TState::stStopping);
    loFPS->setVisible(!started);
    // Follows the same even-tick rule as Tick, so the REC label stays in step with the blink.
    lblRec->setVisible(recording && FTicks % 2 == 0);
    pnlRec->setVisible(FState != TState::stStopping);
    lblWorking->setVisible(FState == TState::stStopping);
}

void TRecordVideoForm::RecordOrPause() {
    switch (FState) {
    // Pausing turns off the input watch and the timer, so the elapsed time freezes until resume;
    // FTicks is not reset.
    case TState::stRecording:
        ZRLog(QStringLiteral("TRecordVideoForm: paused"));
        SetHooks(false);
        FRecording->Pause();
        FState = TState::stPaused;
        tmrRec->stop();
        break;
    case TState::stPaused:
        ZRLog(QStringLiteral("TRecordVideoForm: resumed"));
        SetHooks(true);
        FRecording->Resume();
        FState = TState::stRecording;
        tmrRec->start();
        break;
    case TState::stIdle: {
        // Starting needs a config and a send callback; without them the click does nothing.
        if (!FEnv.Config || !FEnv.SendRecord)
            return;
        // A screen taken away since the area was chosen would leave nothing but black to record.
        const QScreen* primary = QGuiApplication::primaryScreen();
        // virtualGeometry spans the primary screen's whole virtual desktop, compared here in
        // logical coordinates.
        if (primary && !LogicalRect().intersects(primary->virtualGeometry())) {
            if (FEnv.ShowMessage)
                FEnv.ShowMessage(LocalizedText(txtTheAreaLiesOutsideEveryScreen));
            return;
        }
        const IConfig& config = *FEnv.Config;
        TDesktopRecordingSetup setup;
        setup.Settings.Rect = FRect;
        setup.Settings.FPS = FrameRate();
        setup.Settings.Audio = FRecAudio;
        setup.Settings.TempFolder = config.GetPathTemp();
        setup.Settings.Places = {config.GetPathAppData(), config.GetPathTemp()};
        const QPointer<TRecordVideoForm> self(this);
        // The text is only stored through PostToUi; Finished later shows it in place of the
        // outcome's own problem.
        setup.Settings.OnDiskFull = [self](const QString& AMount) {
            const QString text = LocalizedFormat(txtVideoRecordingStoppedDueToLackOfFree, {AMount});
            // Told with the outcome, which follows: the recording has stopped by itself.
            PostToUi([self, text] {
                if (self)
                    self->FDiskFull = text;
            });
        };
        // The stored format is clamped to the range from vfMP4 to vfFLV before it picks the file
        // extension.
        setup.Format = std::clamp(config.GetLastVideoFormat(), int(vfMP4), int(vfFLV));
        setup.OutputFile = VideoOutputFile(config, setup.Format);
        setup.Send = FEnv.SendRecord;
        // Finished is called with the outcome when the recording ends, whether it was stopped here
        // or stopped by itself.
        FRecording = std::make_unique<TDesktopRecording>(
            std::move(setup), [this](const TRecordingOutcome& AOutcome) { Finished(AOutcome); });
        try {
            FRecording->Start();
        } catch (...) {
            // On failure the recording is discarded, the error is shown and the state stays idle,
            // so the button can be tried again.
            ZRLogException(std::current_exception(), " TRecordVideoForm.btnRecClick ");
            FRecording.reset();
            if (FEnv.ShowMessage)
                FEnv.ShowMessage(LocalizedText(txtError) + QStringLiteral("\n\n") +
                                 ExceptionMessage(std::current_exception()));
            return;
        }
        SetHooks(true);
        // The slider position, not the frame rate, is stored; the constructor reads it back
        // through SnapFpsSlider.
        FEnv.Config->SetLastFPS(float(tbFPS->value()));
        FState = TState::stRecording;
        FTicks = 0;
        lblTime->setText(ElapsedText(0));
        tmrRec->start();
        break;
    }
    case TState::stStopping:
        // Clicks while the video is being made are ignored, and the buttons are left as they are.
        return;
    }
    UpdateButtons();
}

void TRecordVideoForm::Tick() {
    if (FState != TState::stRecording)
        return;
    // lblRec is shown on even ticks. FTicks counts only ticks spent recording and keeps its value
    // across pauses, and ElapsedText receives that count.
    lblRec->setVisible(FTicks % 2 == 0);
    ++FTicks;
    lblTime->setText(ElapsedText(FTicks));
}

void TRecordVideoForm::StopRecording() {
    // Only a recording or paused session can stop; a second click during stopping returns here.
    if (!FRecording || (FState != TState::stRecording && FState != TState::stPaused))
        return;
    ZRLog(QStringLiteral("TRecordVideoForm: stopped"));
    SetHooks(false);
    tmrRec->stop();
    // Set before Stop, so RegisterHook and the record button ignore everything from this point on.
    FState = TState::stStopping;
    try {
        // A paused recording resumes for no time: its sound and frames end where the pause began.
        FRecording->Stop();
    } catch (...) {
        // A failing Stop is only logged; the form still switches to its stopping look.
        ZRLogException(std::current_exception(), " TRecordVideoForm.btnStopClick ");
    }
    UpdateButtons();
    // Layout makes the mask cover the whole frame for the stopping state.
    Layout();
}

void TRecordVideoForm::RegisterHook(std::uint32_t AMessage, std::uint32_t ACode, QPoint APos) {
    // Input counts only while recording, and FTyping.Pass decides, according to HideTyping, which
    // events go through.
    if (FState == TState::stRecording && FRecording && FTyping.Pass({AMessage, ACode}))
        FRecording->RegisterHook(AMessage, ACode, APos);
}

void TRecordVideoForm::Finished(const TRecordingOutcome& AOutcome) {
    SetHooks(false);
    // The recording is dropped and the form hidden before the publish and message callbacks run.
    FRecording.reset();
    hide();
    // A disk-full notice replaces the outcome's own problem text.
    QString problem = FDiskFull.isEmpty() ? AOutcome.Problem : FDiskFull;
    if (!AOutcome.File.isEmpty() && FEnv.Publish)
        FEnv.Publish(AOutcome.File, FTitle, AOutcome.Size);
    QString text;
    // The message joins the error, the folder where the recording was kept and the problem,
    // separated by blank lines; it is shown only when it has any text.
    if (!AOutcome.Error.isEmpty())
        text = LocalizedText(txtError) + QStringLiteral("\n\n") + AOutcome.Error;
    if (!AOutcome.KeptFolder.isEmpty())
        text += QStringLiteral("\n\n") + LocalizedFormat(txtTheRecordingIsKeptIn, {AOutcome.KeptFolder});
    if (!problem.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) + problem;
    if (!text.isEmpty() && FEnv.ShowMessage)
        FEnv.ShowMessage(text);
    // With WA_DeleteOnClose this destroys the form.
    close();
}

bool TRecordVideoForm::CanMove(const QPoint& AOffset) {
    // Moving is refused while the video is being made.
    if (FState == TState::stStopping)
        return false;
    QRect allowed;
    const bool perMonitor = FEnv.Config && FEnv.Config->GetPerMonitor();
    // With per-monitor capture the window must stay in the work area of the screen under the
    // cursor; otherwise it may go anywhere on the primary screen's virtual desktop.
    if (const QScreen* screen = QGuiApplication::screenAt(QCursor::pos()); perMonitor && screen)
        allowed = screen->availableGeometry();
    else if (const QScreen* primary = QGuiApplication::primaryScreen())
        allowed = primary->virtualGeometry();
    if (!RecordMoveAllowed(geometry(), AOffset, allowed))
        return false;
    // The offset is in logical pixels and FRect in device pixels, so at FZoom 1.5 an offset of
    // (10, 5) moves the area by (15, 8). A running recording follows the new rectangle.
    FRect.translate(QPointF(AOffset * FZoom).toPoint());
    if (FRecording)
        FRecording->SetRect(FRect);
    return true;
}

void TRecordVideoForm::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Inset by 1 so the 2-pixel pen, centred on the line, stays within FFrameLoc and inside the
    // window mask.
    const QRectF frame = QRectF(FFrameLoc).adjusted(1, 1, -1, -1);
    // While stopping, the frame's whole inside is part of the window, so this half-transparent
    // black dims the area under lblWorking.
    if (FState == TState::stStopping)
        p.fillRect(FFrameLoc, QColor(0, 0, 0, 128));
    // White under a dotted dark line: the frame shows on light and dark screens alike.
    p.setPen(QPen(Qt::white, 2));
    p.drawRect(frame);
    QPen dotted(QColor(0x20, 0x20, 0x20), 2, Qt::DotLine);
    dotted.setJoinStyle(Qt::BevelJoin);
    p.setPen(dotted);
    p.drawRect(frame);
    // The bar has no background of its own on the translucent window, so its rounded panel is
    // painted here.
    if (pnlRec->isVisible()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xC8, 0xC8, 0xC8), 1));
        p.setBrush(QColor(0xF7, 0xF7, 0xF7));
        p.drawRoundedRect(QRectF(pnlRec->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // The drag handle's grip.
        const QRect handle = imgMove->geometry().translated(pnlRec->pos());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x99, 0x99, 0x99));
        // The dots form two columns, with rows 5 pixels apart down the handle; for the 56-high
        // handle at top 0 the rows fall at y 18, 23, 28, 33 and 38.
        for (int y = handle.top() + 18; y < handle.bottom() - 16; y += 5)
            for (int x : {handle.left() + 4, handle.left() + 9})
                p.drawEllipse(QPointF(x, y), 1.2, 1.2);
    }
}

void TRecordVideoForm::keyPressEvent(QKeyEvent* AEvent) {
    // Escape closes on its release; the dialog's own press handling would only hide the form.
    if (AEvent->key() == Qt::Key_Escape)
        return AEvent->accept();
    TCustomPXHForm::keyPressEvent(AEvent);
}

void TRecordVideoForm::keyReleaseEvent(QKeyEvent* AEvent) {
    if (AEvent->key() == Qt::Key_Escape) {
        // This destroys the form; if a recording is running, the destructor then cancels it.
        close();
        return;
    }
    TCustomPXHForm::keyReleaseEvent(AEvent);
}

} // namespace pxh
