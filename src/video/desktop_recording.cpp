// A recording made from the desktop: the recording, then the make step, and the outcome told once.
#include "video/desktop_recording.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/text_ids.h"
#include "ops/ui_bridge.h"
#include "video/make_operation.h"
#include "video/video_error.h"

#include <mutex>

namespace pxh {

// Callbacks and posted calls hold only weak references, so this state dies with the owning
// TDesktopRecording unless a callback is running at that moment.
struct TDesktopRecording::TShared : std::enable_shared_from_this<TShared> {
    // Guards Recording, Make, Cancelled, Video and OnDone; Setup is read without it.
    std::mutex Lock;
    // Valid while its run lasts: the recording thread owns both and clears them before they go.
    TRecordVideoOperation* Recording = nullptr;
    TMakeVideoOperation* Make = nullptr;
    bool Cancelled = false;
    TVideoPtr Video; // held between a failed run's completion and its exception
    TDesktopRecordingSetup Setup;
    TDone OnDone;

    // The form may close before the posted call runs; both happen on the UI thread, so the test there holds.
    void Tell(TRecordingOutcome AOutcome) {
        PostToUi([weak = weak_from_this(), outcome = std::move(AOutcome)] {
            const auto self = weak.lock();
            if (!self)
                return;
            TDone done;
            {
                std::lock_guard guard(self->Lock);
                if (self->Cancelled)
                    return;
                // OnDone is copied under the lock and called outside it, because the forwarders
                // such as Rect or Stop take the same non-recursive mutex.
                done = self->OnDone;
            }
            if (done)
                done(outcome);
        });
    }

    // On the recording thread: the recorded frames into the video file, or kept where they are.
    void Finish(const TVideoPtr& AVideo, const QString& AError, const QString& AProblem) {
        TRecordingOutcome outcome;
        outcome.Error = AError;
        outcome.Problem = AProblem;
        outcome.Size = QSize(AVideo->GetWidth(), AVideo->GetHeight());
        // A failed recording is still made into a video when it holds more than its first frame.
        if (AVideo->Count() == 0 || (!AError.isEmpty() && AVideo->Count() < 2)) {
            if (outcome.Error.isEmpty())
                outcome.Error = LocalizedText(txtNothingWasRecorded);
            return Tell(std::move(outcome));
        }
        QString makeError;
        try {
            AVideo->Normalize();
            AVideo->SetPosStart(0);
            AVideo->SetPosEnd(AVideo->Count() - 1);
            AVideo->SetShowCursor(Setup.ShowCursor);
            AVideo->SetShowMouse(Setup.ShowMouse);
            AVideo->SetShowKeys(Setup.ShowKeys);
            AVideo->SetWithAudio(!AVideo->AudioFiles().isEmpty());
            TMakeVideoOperation make(IVideoPtr(AVideo.get()), QString(), Setup.OutputFile, Setup.Format);
            {
                std::lock_guard guard(Lock);
                // Checking Cancelled before publishing Make means the destructor either finds Make
                // and cancels it or this run sees Cancelled and stops.
                if (Cancelled)
                    return;
                Make = &make;
            }
            std::exception_ptr failure;
            try {
                // Execute runs outside the lock so the destructor can reach Make->Cancel while it
                // runs.
                make.Execute();
            } catch (...) {
                failure = std::current_exception();
            }
            {
                std::lock_guard guard(Lock);
                // Make is cleared before the local make goes out of scope, so Cancel is never
                // called on a destroyed operation.
                Make = nullptr;
                if (Cancelled)
                    return;
            }
            if (failure)
                makeError = ExceptionMessage(failure);
            else if (make.ExitCode() != 0)
                makeError = make.Problem().isEmpty() ? LocalizedText(txtError) : make.Problem();
            else
                outcome.File = make.FileName();
        } catch (...) {
            // Catches failures of the set-up steps and of building the make operation, which
            // happen before Make is published.
            makeError = ExceptionMessage(std::current_exception());
        }
        if (!makeError.isEmpty()) {
            // Keeping the folder leaves the recorded frames on disk; the outcome names where.
            AVideo->SetKeepFolder(true);
            outcome.KeptFolder = AVideo->GetFolder();
            outcome.Error =
                outcome.Error.isEmpty() ? makeError : outcome.Error + QStringLiteral("\n") + makeError;
            ZRLog(QStringLiteral("TDesktopRecording: the video was not made: %1; the recording is kept in %2")
                      .arg(makeError, outcome.KeptFolder));
        } else if (const QString warning = AVideo->LastWarning(); !warning.isEmpty()) {
            // The video's warning is added only when the video was made.
            outcome.Problem =
                outcome.Problem.isEmpty() ? warning : outcome.Problem + QStringLiteral("\n") + warning;
        }
        Tell(std::move(outcome));
    }
};

TDesktopRecording::TDesktopRecording(TDesktopRecordingSetup ASetup, TDone AOnDone)
    : FShared(std::make_shared<TShared>()) {
    FShared->Setup = std::move(ASetup);
    FShared->OnDone = std::move(AOnDone);
}

TDesktopRecording::~TDesktopRecording() {
    std::lock_guard guard(FShared->Lock);
    // With Cancelled set, a posted Tell that still finds the state alive returns without calling
    // anything.
    FShared->Cancelled = true;
    FShared->OnDone = nullptr;
    // Cancelling ends the run; the operation takes its video, and with it the recording's folder, along.
    if (FShared->Recording)
        FShared->Recording->Cancel();
    if (FShared->Make)
        FShared->Make->Cancel();
}

void TDesktopRecording::Start() {
    // A second Start does nothing; a throw while building the operation leaves FStarted false.
    if (FStarted)
        return;
    auto recording = std::make_unique<TRecordVideoOperation>(FShared->Setup.Settings);
    const std::weak_ptr<TShared> weak = FShared;
    recording->OnComplete = [weak](TOperation& AOperation, int AExitCode) {
        const auto shared = weak.lock();
        if (!shared)
            return;
        auto& operation = static_cast<TRecordVideoOperation&>(AOperation);
        {
            std::lock_guard guard(shared->Lock);
            shared->Recording = nullptr;
            // A cancelled run tells no outcome at all.
            if (shared->Cancelled || AExitCode == TOperation::ExitCodeCancelled)
                return;
            // A raised failure follows with its reason.
            if (AExitCode != 0) {
                // The video is stashed for OnException, which takes it instead of asking the
                // operation again.
                shared->Video = operation.ImageList();
                return;
            }
        }
        // Finish is called outside the lock because it takes Lock itself.
        shared->Finish(operation.ImageList(), QString(), operation.Problem());
    };
    recording->OnException = [weak](TOperation& AOperation, const std::exception_ptr& AError) {
        const auto shared = weak.lock();
        if (!shared)
            return;
        ZRLogException(AError, " TRecordVideoForm.OperationException ");
        TVideoPtr video;
        {
            std::lock_guard guard(shared->Lock);
            // Exchange clears the stash, so the video is not held past this failure.
            video = std::exchange(shared->Video, nullptr);
        }
        // When the completion stashed nothing, the operation's own image list is used.
        if (!video)
            video = static_cast<TRecordVideoOperation&>(AOperation).ImageList();
        shared->Finish(video, ExceptionMessage(AError),
                       static_cast<TRecordVideoOperation&>(AOperation).Problem());
    };
    {
        std::lock_guard guard(FShared->Lock);
        // Recording is published before Send hands ownership to the recording thread, so Pause,
        // Stop or SetRect issued right after Start still reach the operation.
        FShared->Recording = recording.get();
    }
    FStarted = true;
    FShared->Setup.Send(std::move(recording));
}

void TDesktopRecording::Pause() {
    std::lock_guard guard(FShared->Lock);
    // Holding the lock keeps the completion from clearing Recording during the call; once it has
    // cleared it, each forwarder does nothing.
    if (FShared->Recording)
        FShared->Recording->Pause();
}

void TDesktopRecording::Resume() {
    std::lock_guard guard(FShared->Lock);
    if (FShared->Recording)
        FShared->Recording->Resume();
}

void TDesktopRecording::Stop() {
    std::lock_guard guard(FShared->Lock);
    if (FShared->Recording)
        FShared->Recording->Stop();
}

void TDesktopRecording::SetRect(const QRect& ARect) {
    std::lock_guard guard(FShared->Lock);
    if (FShared->Recording)
        FShared->Recording->SetRect(ARect);
}

void TDesktopRecording::RegisterHook(std::uint32_t AMessage, std::uint32_t ACode, QPoint APos) {
    std::lock_guard guard(FShared->Lock);
    if (FShared->Recording)
        FShared->Recording->RegisterHook(AMessage, ACode, APos);
}

QRect TDesktopRecording::Rect() const {
    std::lock_guard guard(FShared->Lock);
    // Completion sets Recording to null, which is what makes the answer empty after the run.
    return FShared->Recording ? FShared->Recording->Rect() : QRect();
}

} // namespace pxh
