// The engine object: support files, temporary names, upload entry points and the operations' events.
#include "engine/pixhoard_engine.h"

#include "base/app_paths.h"
#include "base/localizer.h"
#include "base/logger.h"
#include "base/support_files.h"
#include "base/system_utils.h"
#include "base/text_ids.h"
#include "engine/net_setup.h"
#include "engine/temp_files.h"
#include "model/upload_history.h"
#include "net/curl_transfer.h"
#include "net/download_operations.h"
#include "net/service_queries.h"
#include "net/upload_operations.h"
#include "ops/ui_bridge.h"

#include <QFile>

namespace pxh {

namespace {

// Where a picture that did not go up was kept, for the end of its failure notice; empty when none was.
QString KeptNote(const TOperation& AOperation) {
    // dynamic_cast picks the kind: a picture upload or a video upload reports its own kept path,
    // any other operation none; the note opens with a blank line so it stands apart from the
    // failure text.
    const auto* image = dynamic_cast<const TUploadImageOperation*>(&AOperation);
    const auto* video = dynamic_cast<const TUploadVideoOperation*>(&AOperation);
    const QString kept = image ? image->KeptPath() : video ? video->KeptPath() : QString();
    return kept.isEmpty() ? QString()
                          : QStringLiteral("\r\n\r\n") +
                                LocalizedFormat(video ? txtTheVideoIsKeptIn : txtThePictureWasKeptIn, {kept});
}

// The transfers whose percentage the drop zone shows.
bool ShowsTransferProgress(const TOperation& AOperation) {
    // Every upload kind plus the two file downloads; the update check, for one, does not drive the
    // drop zone's percentage.
    return IsUploadOperation(AOperation) || dynamic_cast<const TDownloadFileOperation*>(&AOperation) ||
           dynamic_cast<const TDownloadZipFileOperation*>(&AOperation);
}

// An upload that ends within this many milliseconds of reserving its link gets no completion
// notice: reserved at 10000 and done at 14000 gives 4000, quiet; done at 16000 gives 6000, so a
// notice follows.
constexpr std::int64_t QuietCompletionMs = 5000;

// Tells a form that waits for an upload, once, how it ended. A quiet one shows a failure itself, so no notice
// repeats it; otherwise the notice tells and the form only stops waiting.
class TFormOutcome {
public:
    TFormOutcome(IPixhoard::TUploadOutcome AOutcome, IPixhoard::TUploadProgress AProgress, bool AQuiet)
        : FOutcome(std::move(AOutcome))
        , FProgress(std::move(AProgress))
        , FQuiet(AQuiet) {}
    // An upload that ended with neither a success nor a reported failure still ends the form's wait.
    virtual ~TFormOutcome() { Report(IPixhoard::TUploadEnd::ueFailed, FReason); }
    TFormOutcome(const TFormOutcome&) = delete;
    TFormOutcome& operator=(const TFormOutcome&) = delete;

    bool Quiet() const { return FQuiet; }
    // On the UI thread, as the operation's state changes are.
    void Progress(const QString& AStep, int APercent) const {
        if (FProgress)
            FProgress(AStep, APercent);
    }
    // Report can come from the completion, the exception handler and the destructor; under the
    // lock std::exchange empties FOutcome, so only the first call is passed on, posted to the UI
    // thread, and later ones do nothing.
    void Report(IPixhoard::TUploadEnd AEnd, const QString& AReason) {
        std::lock_guard lock(FLock);
        if (!FOutcome)
            return;
        PostToUi([outcome = std::exchange(FOutcome, nullptr), AEnd, AReason] { outcome(AEnd, AReason); });
    }
    // What the failure said so far; a raised failure's own reason follows.
    void SetReason(const QString& AReason) {
        // Read by the destructor: a form that is not quiet gets no report from the exception
        // handler, so its wait ends when the operation is destroyed, as ueFailed with this reason.
        std::lock_guard lock(FLock);
        FReason = AReason;
    }

private:
    std::mutex FLock;
    IPixhoard::TUploadOutcome FOutcome;
    const IPixhoard::TUploadProgress FProgress;
    QString FReason;
    const bool FQuiet;
};

// One object is both the upload and its TFormOutcome, so the engine's handlers find the form side
// by dynamic_cast on the TOperation they receive.
template <class TUpload> class TFormUpload final : public TUpload, public TFormOutcome {
public:
    TFormUpload(TNetContextPtr AContext, IUploadFilePtr AJob, IPixhoard::TUploadOutcome AOutcome,
                IPixhoard::TUploadProgress AProgress, bool AQuiet)
        : TUpload(std::move(AContext), std::move(AJob))
        , TFormOutcome(std::move(AOutcome), std::move(AProgress), AQuiet) {}
};

} // namespace

// dynamic_cast also matches subclasses, so the TFormUpload variants count as uploads too.
bool IsUploadOperation(const TOperation& AOperation) {
    return dynamic_cast<const TUploadFileOperation*>(&AOperation) ||
           dynamic_cast<const TUploadFilesOperation*>(&AOperation) ||
           dynamic_cast<const TUploadImageOperation*>(&AOperation) ||
           dynamic_cast<const TUploadVideoOperation*>(&AOperation);
}

TPixhoardEngine::TPixhoardEngine(TSetup ASetup)
    : FSetup(std::move(ASetup)) {
    // The tray and notices are used later without checks, so their absence fails here; a missing
    // Clock defaults to milliseconds of the steady clock, and a missing Today to the local date.
    if (!FSetup.Tray || !FSetup.Notices)
        throw EAssertionFailed(QStringLiteral("The engine needs the tray and the notice services"));
    if (!FSetup.Clock)
        FSetup.Clock = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    if (!FSetup.Today)
        FSetup.Today = [] { return QDate::currentDate(); };
    // The history is loaded before the network context is built, since the context holds it.
    auto history = MakeInterfaced<TUploadHistory>();
    history->Load();
    FHistory = history;
    FNetContext = MakeNetContext(FSetup.Config, FHistory, FSetup.Notices, FSetup.GuardLocalService);
    ExtractResources();
}

TPixhoardEngine::~TPixhoardEngine() = default;

QString TPixhoardEngine::KeptCapturesFolder() {
    return PathAppData() + QStringLiteral("Captures/");
}

QString TPixhoardEngine::SaveBitmap(const QImage& APicture, int AFormat) {
    return SavePictureToTemp(APicture, AFormat, FSetup.Config->GetPathTemp());
}

QString TPixhoardEngine::GetTempFileName(const QString& AExtension, const QString& AFolder) {
    return NewTempFileName(AExtension, AFolder, FSetup.Config->GetPathTemp());
}

void TPixhoardEngine::ExtractResources() {
    WriteSupportFiles(FSetup.Config->GetPathAppData());
}

void TPixhoardEngine::DownloadFFMpeg() {
    // Debian's ffmpeg is used; nothing downloaded is ever run.
}

// Events are attached before the operation is handed on; with no sender the unique_ptr destroys it
// here unrun, and a form variant then ends its wait as ueFailed through TFormOutcome's destructor.
void TPixhoardEngine::Send(const TSend& ASend, std::unique_ptr<TOperation> AOperation) {
    AssignOperationEvents(AOperation.get());
    if (ASend)
        ASend(std::move(AOperation));
}

void TPixhoardEngine::UploadFiles(const IUploadFilePtr& AJob) {
    Send(FSetup.SendUpload, std::make_unique<TUploadFilesOperation>(FNetContext, AJob));
}

void TPixhoardEngine::UploadFiles(const IUploadFilePtr& AJob, TUploadOutcome AOutcome,
                                  TUploadProgress AProgress) {
    // The files stay where they are whatever happens, so a failure is told by the usual notice.
    Send(FSetup.SendUpload, std::make_unique<TFormUpload<TUploadFilesOperation>>(
                                FNetContext, AJob, std::move(AOutcome), std::move(AProgress), false));
}

void TPixhoardEngine::UploadFile(const IUploadFilePtr& AJob, TUploadOutcome AOutcome,
                                 TUploadProgress AProgress) {
    // Not quiet: a failure still gets the usual notice, and AOutcome only ends the form's wait.
    Send(FSetup.SendUpload, std::make_unique<TFormUpload<TUploadFileOperation>>(
                                FNetContext, AJob, std::move(AOutcome), std::move(AProgress), false));
}

void TPixhoardEngine::UploadFile(const IUploadFilePtr& AJob) {
    Send(FSetup.SendUpload, std::make_unique<TUploadFileOperation>(FNetContext, AJob));
}

void TPixhoardEngine::UploadImage(const IUploadFilePtr& AJob) {
    auto operation = std::make_unique<TUploadImageOperation>(FNetContext, AJob);
    operation->KeepOnFailure(KeptCapturesFolder());
    Send(FSetup.SendUpload, std::move(operation));
}

// Quiet, with no progress handler: a failure goes to AOutcome and no notice is shown.
void TPixhoardEngine::UploadImage(const IUploadFilePtr& AJob, TUploadOutcome AOutcome) {
    // The form keeps the picture when the upload fails, so nothing is kept aside.
    Send(FSetup.SendUpload, std::make_unique<TFormUpload<TUploadImageOperation>>(
                                FNetContext, AJob, std::move(AOutcome), nullptr, true));
}

void TPixhoardEngine::UploadVideo(const IUploadFilePtr& AJob, int AWidth, int AHeight) {
    auto operation = std::make_unique<TUploadVideoOperation>(FNetContext, AJob, AWidth, AHeight);
    operation->KeepOnFailure(KeptCapturesFolder());
    Send(FSetup.SendUpload, std::move(operation));
}

void TPixhoardEngine::CheckUpdates(bool AShowTip, bool ACheckTime) {
    // A timed check runs only with automatic checks on and at most once per calendar day: a last
    // check yesterday gives daysTo 1 and goes on, one today gives 0 and stops; an explicit check
    // skips both tests.
    if (ACheckTime) {
        if (!FSetup.Config->GetAutoCheckUpdates())
            return;
        const QDateTime last = FSetup.Config->GetLastCheckUpdate();
        if (last.isValid() && last.date().daysTo(FSetup.Today()) == 0)
            return;
    }
    Send(FSetup.SendOp, std::make_unique<TCheckUpdateOperation>(FNetContext, AShowTip));
}

void TPixhoardEngine::CheckVersion(const QString& AVersion, const QString& AUrl, bool AShowTip) {
    // The time is stored before comparing, so a check that finds no update still counts for the
    // day.
    FSetup.Config->SetLastCheckUpdate(QDateTime::currentDateTime());
    const TVersion own = AppVersion();
    ZRLog(VersionToText(own, 4));
    const TVersion offered = TextToVersion(AVersion);
    // The update form appears only when VersionAtLeast finds this build below the offered major,
    // minor, release and build.
    if (!VersionAtLeast(own, offered.Major, offered.Minor, offered.Release, offered.Build)) {
        if (FSetup.Forms)
            FSetup.Forms->ShowUpdate(AVersion, AUrl);
    } else if (AShowTip) {
        Notify(LocalizedText(txtThereIsNoUpdateAvailable));
    }
}

void TPixhoardEngine::AssignOperationEvents(TOperation* AOperation) {
    if (!AOperation)
        throw EAssertionFailed(QStringLiteral("AOperation is nil"));
    // Each handler keeps the engine alive while the operation can still raise it.
    const TIntrusivePtr<TPixhoardEngine> self(this);
    AOperation->OnExecute = [self](TOperation& AOp) { self->OperationExecute(AOp); };
    // The state text and percentage passed here are dropped; OperationStateChange reads Info and
    // Progress from the operation itself.
    AOperation->OnStateChange = [self](TOperation& AOp, const QString&, const QString&, int) {
        self->OperationStateChange(AOp);
    };
    AOperation->OnComplete = [self](TOperation& AOp, int ACode) { self->OperationComplete(AOp, ACode); };
    AOperation->OnException = [self](TOperation& AOp, const std::exception_ptr& AError) {
        self->OperationException(AOp, AError);
    };
}

void TPixhoardEngine::OperationExecute(TOperation& AOperation) {
    // The operation's thread waits on RunOnUi, which keeps the reference to AOperation valid
    // inside the lambda.
    RunOnUi([&] {
        FSetup.Tray->StartTrayAnimation();
        if (FSetup.Desktop)
            FSetup.Desktop->ShowTransferProgress(ShowsTransferProgress(AOperation), QString());
        if (FSetup.OperationView)
            FSetup.OperationView->OperationExecute(AOperation);
    });
}

void TPixhoardEngine::OperationStateChange(TOperation& AOperation) {
    // A form waiting for this upload hears the same step text and percentage the tray and the drop
    // zone get.
    if (const auto* form = dynamic_cast<const TFormOutcome*>(&AOperation))
        form->Progress(AOperation.Info(), AOperation.Progress());
    if (FSetup.OperationView)
        FSetup.OperationView->OperationStateChange(AOperation);
    if (FSetup.Desktop && ShowsTransferProgress(AOperation))
        FSetup.Desktop->ShowTransferProgress(true, QString::number(AOperation.Progress()) + '%');
}

void TPixhoardEngine::OperationComplete(TOperation& AOperation, int AExitCode) {
    // FEngineLock keeps a completion and the exception handler's notice from running at the same
    // time.
    std::lock_guard lock(FEngineLock);
    RunOnUi([&] { CompleteOnUi(AOperation, AExitCode); });
}

void TPixhoardEngine::CompleteOnUi(TOperation& AOperation, int AExitCode) {
    FSetup.Tray->StopTrayAnimation();
    if (FSetup.Desktop)
        FSetup.Desktop->ShowTransferProgress(false, QString());
    // The link is empty for any operation that is not a web operation.
    const auto* web = dynamic_cast<const TWebOperation*>(&AOperation);
    const QString link = web ? web->ResultURL() : QString();
    if (FSetup.OperationView)
        FSetup.OperationView->OperationComplete(AOperation, AExitCode);
    IPXHNotificationService& notifications = FSetup.Notices->Notifications;
    const QString persistClass = ClassNameOf(typeid(AOperation));

    if (auto* form = dynamic_cast<TFormOutcome*>(&AOperation)) {
        // Exit code -1 marks a raised failure: the form is not told yet, only given the Info text,
        // as the exception handler reports to a quiet form and the destructor to any other; any
        // other nonzero code reports ueFailed now with Info.
        if (AExitCode == 0)
            form->Report(TUploadEnd::ueSent, QString());
        else if (AOperation.WasCancelled())
            form->Report(TUploadEnd::ueCancelled, QString());
        else if (AExitCode != -1)
            form->Report(TUploadEnd::ueFailed, AOperation.Info());
        else
            form->SetReason(AOperation.Info());
        // A quiet form shows failures itself, so no notice or cancel log follows.
        if (AExitCode != 0 && form->Quiet())
            return;
    }
    if (AExitCode != 0) {
        if (AOperation.WasCancelled()) {
            ZRLogFormat("%s (%s: %s) was cancelled", {persistClass, AOperation.Name(), AOperation.Info()});
            return;
        }
        QString text = AOperation.Info();
        // A raised failure (-1) without a text of its own is told by the exception handler right after,
        // kept picture and all: one failure, one notice. Anything else must not pass silently.
        if (text.isEmpty() && AExitCode == -1)
            return;
        if (text.isEmpty())
            text = LocalizedText(txtError);
        notifications.NotifyError(text + KeptNote(AOperation));
        return;
    }

    // A finished update check ends here: its result goes to CheckVersion and no completion notice
    // follows.
    if (const auto* update = dynamic_cast<const TCheckUpdateOperation*>(&AOperation)) {
        const auto version = update->Version();
        CheckVersion(version.Version, version.URL, update->ShowTip());
        return;
    }
    if (const auto* picture = dynamic_cast<const TDownloadImageOperation*>(&AOperation)) {
        // The temporary file is removed as soon as PublishImageFile returns, so publishing must
        // have read it by then.
        const QString path = picture->Path();
        PublishImageFile(path);
        QFile::remove(path);
        return;
    }
    if (IsUploadOperation(AOperation)) {
        // The link was shown when it was reserved; a second notice only for a long transfer after it.
        const std::int64_t reserved = web ? web->ReservedTime() : 0;
        // A zero ReservedTime, which is also what an operation that is not a web one gets, stays
        // quiet as well.
        if (reserved == 0 || FSetup.Clock() - reserved <= QuietCompletionMs)
            return;
    }
    // Every other success, a slow upload included, ends with a notice of Info and the link.
    notifications.Notify(AOperation.Info(), link, QString(), QString());
}

void TPixhoardEngine::OperationException(TOperation& AOperation, const std::exception_ptr& AException) {
    // Every exception is logged with the operation's class before deciding whether the user hears
    // of it.
    ZRLogExceptionFormat(AException,
                         " TPixhoardEngine.OperationException  %s: ", {ClassNameOf(typeid(AOperation))});
    auto* form = dynamic_cast<TFormOutcome*>(&AOperation);
    // A cancel ends a waiting form as ueCancelled and tells nobody else.
    if (AOperation.WasCancelled()) {
        if (form)
            form->Report(TUploadEnd::ueCancelled, QString());
        return;
    }
    if (form && form->Quiet()) {
        // The waiting form shows the reason beside the picture it still holds.
        QString reason;
        try {
            std::rethrow_exception(AException);
        } catch (const ETransfer& e) {
            reason = QString::fromUtf8(e.what()) + QStringLiteral("\n") +
                     LocalizedText(txtServerIsNotAvailablePleaseCheckYourInternet);
        } catch (const std::exception& e) {
            reason = QString::fromUtf8(e.what());
        } catch (...) {
        }
        form->Report(TUploadEnd::ueFailed, reason);
        return;
    }
    QString text;
    try {
        // Handlers are tried in order, so ETransferCancelled is tested before ETransfer, and a
        // cancelled transfer brings no notice.
        std::rethrow_exception(AException);
    } catch (const ETransferCancelled&) {
        return;
    } catch (const ETransfer&) {
        // The connection itself failed: the user is told to check it.
        text = LocalizedText(txtError) + QStringLiteral("\r\n\r\n") +
               LocalizedText(txtServerIsNotAvailablePleaseCheckYourInternet);
    } catch (const EWebOperation&) {
        // The server's own refusal: its text is already in Info, which the completion showed.
        return;
    } catch (const std::exception& e) {
        text = LocalizedText(txtError) + QStringLiteral("\r\n\r\n") + QString::fromUtf8(e.what());
    } catch (...) {
        text = LocalizedText(txtError);
    }
    // The kept-file note follows every error text, so a picture or video kept aside is named in
    // the one notice.
    text += KeptNote(AOperation);
    // The notice is shown under FEngineLock, like a completion, and a failure while showing it is
    // only logged, never thrown back to the operation.
    std::lock_guard lock(FEngineLock);
    try {
        RunOnUi([&] {
            FSetup.Tray->StopTrayAnimation();
            NotifyError(text);
        });
    } catch (...) {
        ZRLogException(std::current_exception(), " TPixhoardEngine.OperationException ");
    }
}

} // namespace pxh
