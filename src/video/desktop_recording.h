// A recording made from the desktop: the recording on its thread, then its video made into a file.
#pragma once

#include "video/record_operation.h"
#include "video/video_format.h"

#include <QSize>
#include <functional>
#include <memory>

namespace pxh {

struct TDesktopRecordingSetup {
    TRecordSettings Settings;
    int Format = vfMP4;
    QString OutputFile; // where the finished video is written
    bool ShowCursor = true;
    bool ShowMouse = true; // click rings
    bool ShowKeys = true;  // key caps
    // Queues an operation on the recording thread.
    std::function<void(std::unique_ptr<TOperation>)> Send;
};

// How a recording ended, told once on the UI thread.
struct TRecordingOutcome {
    QString File;       // the finished video; empty when none was made
    QSize Size;         // its frame size
    QString Error;      // why the recording or its encoding failed; empty when all went well
    QString Problem;    // what the user should know about a made video (the disk filled, no sound)
    QString KeptFolder; // a recording that could not be made into a video stays here
};

// Drives one recording for a form: start, pause, resume, stop, the area's moves and the input events.
// On a stop the video is made on the recording thread as well; AOnDone hears the outcome. Destroying it
// cancels whatever still runs, and nothing is told afterwards: the recording goes with its operation.
class TDesktopRecording {
public:
    using TDone = std::function<void(const TRecordingOutcome&)>;
    TDesktopRecording(TDesktopRecordingSetup ASetup, TDone AOnDone);
    ~TDesktopRecording();
    TDesktopRecording(const TDesktopRecording&) = delete;
    TDesktopRecording& operator=(const TDesktopRecording&) = delete;

    // Queues the recording; raises EVideo when it cannot be set up (no folder, a rate of 0).
    void Start();
    bool Started() const { return FStarted; }
    void Pause();
    void Resume();
    void Stop();
    void SetRect(const QRect& ARect);
    void RegisterHook(std::uint32_t AMessage, std::uint32_t ACode, QPoint APos);
    // The recording's own area (root pixels), empty once it has ended.
    QRect Rect() const;

private:
    struct TShared;
    std::shared_ptr<TShared> FShared;
    bool FStarted = false;
};

} // namespace pxh
