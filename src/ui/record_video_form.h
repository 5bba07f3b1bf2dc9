// TRecordVideoForm: the frame around the area being recorded, with its control bar.
#pragma once

#include "model/pixhoard_config.h"
#include "ops/operation.h"
#include "ui/record_video_logic.h"
#include "widgets/pxh_form.h"

#include <QRect>
#include <functional>
#include <memory>

class QLabel;
class QSlider;
class QTimer;
class QToolButton;

namespace pxh {

class TDesktopRecording;
class TRawInputWatch;
struct TRecordingOutcome;

class TRecordVideoForm : public TCustomPXHForm {
    Q_OBJECT
public:
    struct TEnvironment {
        IConfigPtr Config;
        // Queues an operation on the recording thread.
        std::function<void(std::unique_ptr<TOperation>)> SendRecord;
        // Sends the finished video to the default destination.
        std::function<void(const QString& APath, const QString& ACaption, QSize ASize)> Publish;
        // Tells the user of a failure; a message dialog unless a test replaces it.
        std::function<void(const QString& AText)> ShowMessage;
        // Whether a sound input exists to record from; asked once, when the form is made.
        std::function<bool()> HaveSound;
    };

    explicit TRecordVideoForm(TEnvironment AEnvironment);
    ~TRecordVideoForm() override;

    // The area in root pixels; its size grows to even numbers and the form moves around it.
    void SetRect(const QRect& ARect);
    QRect Rect() const { return FRect; }
    void SetTitle(const QString& AValue) { FTitle = AValue; }
    QString Title() const { return FTitle; }
    int FrameRate() const;
    void SetSliderPosition(int APosition);

    // The record / pause button, the stop button.
    void RecordOrPause();
    void StopRecording();
    bool Recording() const { return FState == TState::stRecording; }
    bool Paused() const { return FState == TState::stPaused; }
    // Whether typing without Ctrl, Alt or Win is left out of the recording (on at first).
    bool HideTyping() const { return FTyping.HideTyping; }
    void SetHideTyping(bool AValue);
    // An input event at APos (root pixels) while the recording runs; ignored while paused.
    void RegisterHook(std::uint32_t AMessage, std::uint32_t ACode, QPoint APos);
    // Ticks of the elapsed time; public for tests.
    void Tick();

    void Localize() override;
    // Whether the window may move by AOffset; when it may, the recorded area moves with it.
    bool CanMove(const QPoint& AOffset) override;

protected:
    void DoFirstShow() override;
    void paintEvent(QPaintEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void keyReleaseEvent(QKeyEvent* AEvent) override;

private:
    enum class TState { stIdle, stRecording, stPaused, stStopping };

    void BuildControls();
    void Layout();
    void UpdateEstimate();
    void UpdateButtons();
    void SliderChanged();
    void Finished(const TRecordingOutcome& AOutcome);
    // The input hooks exist only while the recording runs unpaused.
    void SetHooks(bool AOn);
    QRect LogicalRect() const;

    TEnvironment FEnv;
    QRect FRect;
    QString FTitle;
    double FZoom = 1;
    bool FRecAudio = false;
    TState FState = TState::stIdle;
    int FTicks = 0;
    QString FDiskFull;
    std::unique_ptr<TDesktopRecording> FRecording;
    std::unique_ptr<TRawInputWatch> FHooks;
    QRect FFrameLoc; // the frame in window coordinates
    TTypingFilter FTyping;

    QWidget* pnlRec = nullptr;
    QToolButton* btnRec = nullptr;
    QToolButton* btnStop = nullptr;
    QLabel* lblTime = nullptr;
    QWidget* loFPS = nullptr;
    QSlider* tbFPS = nullptr;
    QLabel* lblScale[4] = {};
    QLabel* lblRec = nullptr;
    QLabel* lblSize = nullptr;
    QLabel* lblFPS = nullptr;
    QLabel* lblSizePerMin = nullptr;
    QToolButton* btnKeys = nullptr;
    QToolButton* btnClose = nullptr;
    QLabel* imgMove = nullptr;
    QLabel* lblWorking = nullptr;
    QTimer* tmrRec = nullptr;
};

} // namespace pxh
