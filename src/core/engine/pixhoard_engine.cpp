// The engine object: support files, temporary names, upload entry points and the operations' events.
#include "core/engine/pixhoard_engine.h"

#include "base/app_paths.h"
#include "base/localizer.h"
#include "base/logger.h"
#include "base/system_utils.h"
#include "core/engine/net_setup.h"
#include "core/engine/support_files.h"
#include "core/engine/temp_files.h"
#include "core/ops/platform_services.h"
#include "core/ops/ui_bridge.h"
#include "model/upload_history.h"
#include "net/curl_transfer.h"
#include "net/download_operations.h"
#include "net/service_queries.h"
#include "net/upload_operations.h"

#include <QFile>

namespace pxh {

namespace {

// Looks a platform service up; every caller here checks the pointer and skips its step when no
// such service is registered.
template <class I> std::shared_ptr<I> Service() {
    return TPlatformServices::Get<I>();
}

// The transfers whose percentage the drop zone shows.
bool ShowsTransferProgress(const TOperation& AOperation) {
    return IsUploadOperation(AOperation) || dynamic_cast<const TDownloadFileOperation*>(&AOperation) ||
           dynamic_cast<const TDownloadZipFileOperation*>(&AOperation);
}

// Milliseconds after a link's reservation within which a finished upload gets no second notice. A
// completion 4000 ms after reservation stays quiet, one at 6000 ms is notified, and exactly 5000
// ms is still quiet.
constexpr std::int64_t QuietCompletionMs = 5000;

// A picture upload a form waits for: the form hears once how it ended, and no notice repeats it.
class TFormImageUpload final : public TUploadImageOperation {
public:
    TFormImageUpload(IUploadFilePtr AJob, IPixhoard::TUploadOutcome AOutcome)
        : TUploadImageOperation(std::move(AJob))
        , FOutcome(std::move(AOutcome)) {}
    // An upload that ended with neither a success nor a reported failure still ends the form's wait.
    ~TFormImageUpload() override { Report(false, FReason); }

    // Hands the outcome to the form at most once. std::exchange empties FOutcome under the lock,
    // so any later Report finds it empty and returns, whether it comes from CompleteOnUi,
    // OperationException or the destructor.
    void Report(bool AOk, const QString& AReason) {
        std::lock_guard Lock(FLock);
        if (!FOutcome)
            return;
        // The lambda owns the moved-out callback and copies of AOk and AReason, so the form's
        // callback does not depend on this operation still existing.
        PostToUi([Outcome = std::exchange(FOutcome, nullptr), AOk, AReason] { Outcome(AOk, AReason); });
    }
    // What the failure said so far; a raised failure's own reason follows.
    void SetReason(const QString& AReason) {
        std::lock_guard Lock(FLock);
        FReason = AReason;
    }

private:
    // Guards FOutcome and FReason between Report, SetReason and the destructor.
    std::mutex FLock;
    IPixhoard::TUploadOutcome FOutcome;
    // Set by a -1 completion and read by the destructor when no exception report followed.
    QString FReason;
};

} // namespace

// The dynamic_cast tests also accept subclasses, so TFormImageUpload counts as an upload through
// TUploadImageOperation.
bool IsUploadOperation(const TOperation& AOperation) {
    return dynamic_cast<const TUploadFileOperation*>(&AOperation) ||
           dynamic_cast<const TUploadFilesOperation*>(&AOperation) ||
           dynamic_cast<const TUploadImageOperation*>(&AOperation) ||
           dynamic_cast<const TUploadVideoOperation*>(&AOperation);
}

TPixhoardEngine::TPixhoardEngine(TSetup ASetup)
    : FSetup(std::move(ASetup)) {
    // These are defaults for the injectable clock and date. Clock counts steady_clock
    // milliseconds, which only matter as differences, as in the quiet window of CompleteOnUi.
    // Today is the local date that CheckUpdates compares against.
    if (!FSetup.Clock)
        FSetup.Clock = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    if (!FSetup.Today)
        FSetup.Today = [] { return QDate::currentDate(); };
    // The history is loaded before it goes into the network context. Support files are written
    // into the configured app-data folder last.
    auto History = MakeInterfaced<TUploadHistory>();
    History->Load();
    FHistory = History;
    SetNetContext(MakeNetContext(FSetup.Config, FHistory));
    ExtractResources();
}

TPixhoardEngine::~TPixhoardEngine() = default;

// Static, so the command-line modes use the same folder without an engine.
QString TPixhoardEngine::KeptCapturesFolder() {
    return PathAppData() + QStringLiteral("Captures/");
}

// Both temporary-file helpers place their files in the configured temporary path.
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

// Events are attached before the operation is handed on, and also when ASend is empty. In that
// case the unique_ptr dies here and the operation never runs; for a TFormImageUpload that
// destruction still reports a failure to the form.
void TPixhoardEngine::Send(const TSend& ASend, std::unique_ptr<TOperation> AOperation) {
    AssignOperationEvents(AOperation.get());
    if (ASend)
        ASend(std::move(AOperation));
}

void TPixhoardEngine::UploadFiles(const IUploadFilePtr& AJob) {
    Send(FSetup.SendUpload, std::make_unique<TUploadFilesOperation>(AJob));
}

void TPixhoardEngine::UploadFile(const IUploadFilePtr& AJob) {
    Send(FSetup.SendUpload, std::make_unique<TUploadFileOperation>(AJob));
}

void TPixhoardEngine::UploadImage(const IUploadFilePtr& AJob) {
    auto Operation = std::make_unique<TUploadImageOperation>(AJob);
    // A failed capture upload keeps its picture in this folder, and CompleteOnUi then names the
    // kept path in its error notice.
    Operation->KeepOnFailure(KeptCapturesFolder());
    Send(FSetup.SendUpload, std::move(Operation));
}

void TPixhoardEngine::UploadImage(const IUploadFilePtr& AJob, TUploadOutcome AOutcome) {
    // The form keeps the picture when the upload fails, so nothing is kept aside.
    Send(FSetup.SendUpload, std::make_unique<TFormImageUpload>(AJob, std::move(AOutcome)));
}

void TPixhoardEngine::UploadVideo(const IUploadFilePtr& AJob, int AWidth, int AHeight) {
    Send(FSetup.SendUpload, std::make_unique<TUploadVideoOperation>(AJob, AWidth, AHeight));
}

void TPixhoardEngine::CheckUpdates(bool AShowTip, bool ACheckTime) {
    // With ACheckTime, the automatic check runs only when enabled and at most once per calendar
    // day. A last check dated today returns, one dated yesterday (daysTo 1) goes ahead, and an
    // invalid time counts as never checked.
    if (ACheckTime) {
        if (!FSetup.Config->GetAutoCheckUpdates())
            return;
        const QDateTime Last = FSetup.Config->GetLastCheckUpdate();
        if (Last.isValid() && Last.date().daysTo(FSetup.Today()) == 0)
            return;
    }
    Send(FSetup.SendOp, std::make_unique<TCheckUpdateOperation>(AShowTip));
}

void TPixhoardEngine::CheckVersion(const QString& AVersion, const QString& AUrl, bool AShowTip) {
    // The time is recorded before comparing, so any completed check counts for today whatever it
    // found.
    FSetup.Config->SetLastCheckUpdate(QDateTime::currentDateTime());
    const TVersion Own = AppVersion();
    ZRLog(VersionToText(Own, 4));
    const TVersion Offered = TextToVersion(AVersion);
    // VersionAtLeast false means the offered version is newer, which opens the update form. An
    // equal or older version shows the up-to-date tip only when AShowTip asked for it.
    if (!VersionAtLeast(Own, Offered.Major, Offered.Minor, Offered.Release, Offered.Build)) {
        if (FSetup.Forms)
            FSetup.Forms->ShowUpdate(AVersion, AUrl);
    } else if (AShowTip) {
        if (const auto Notifications = Service<IPXHNotificationService>())
            Notifications->Notify(LocalizedText(657), QString(), QString(), QString());
    }
}

void TPixhoardEngine::AssignOperationEvents(TOperation* AOperation) {
    // A null operation raises EAssertionFailed rather than being ignored.
    if (!AOperation)
        throw EAssertionFailed(QStringLiteral("AOperation is nil"));
    // Each handler keeps the engine alive while the operation can still raise it.
    const TIntrusivePtr<TPixhoardEngine> Self(this);
    AOperation->OnExecute = [Self](TOperation& AOp) { Self->OperationExecute(AOp); };
    // The handler's text and progress arguments are dropped; OperationStateChange reads Progress()
    // from the operation itself.
    AOperation->OnStateChange = [Self](TOperation& AOp, const QString&, const QString&, int) {
        Self->OperationStateChange(AOp);
    };
    AOperation->OnComplete = [Self](TOperation& AOp, int ACode) { Self->OperationComplete(AOp, ACode); };
    AOperation->OnException = [Self](TOperation& AOp, const std::exception_ptr& AError) {
        Self->OperationException(AOp, AError);
    };
}

void TPixhoardEngine::OperationExecute(TOperation& AOperation) {
    // The tray animation starts, and the drop zone switches to a percentage only for the transfers
    // that ShowsTransferProgress picks.
    RunOnUi([&] {
        if (const auto Tray = Service<IPXHTrayService>())
            Tray->StartTrayAnimation();
        if (FSetup.Desktop)
            FSetup.Desktop->ShowTransferProgress(ShowsTransferProgress(AOperation), QString());
        if (FSetup.OperationView)
            FSetup.OperationView->OperationExecute(AOperation);
    });
}

// Unlike execute and complete, this is not wrapped in RunOnUi: the view and desktop are called on
// whatever thread raised the event. A progress of 42 shows as "42%".
void TPixhoardEngine::OperationStateChange(TOperation& AOperation) {
    if (FSetup.OperationView)
        FSetup.OperationView->OperationStateChange(AOperation);
    if (FSetup.Desktop && ShowsTransferProgress(AOperation))
        FSetup.Desktop->ShowTransferProgress(true, QString::number(AOperation.Progress()) + '%');
}

void TPixhoardEngine::OperationComplete(TOperation& AOperation, int AExitCode) {
    // FEngineLock serialises completions with each other and with the UI work of
    // OperationException.
    std::lock_guard Lock(FEngineLock);
    RunOnUi([&] { CompleteOnUi(AOperation, AExitCode); });
}

void TPixhoardEngine::CompleteOnUi(TOperation& AOperation, int AExitCode) {
    if (const auto Tray = Service<IPXHTrayService>())
        Tray->StopTrayAnimation();
    if (FSetup.Desktop)
        FSetup.Desktop->ShowTransferProgress(false, QString());
    // The link is read up front, so the closing notice can offer ResultURL for any web operation.
    const auto* Web = dynamic_cast<const TWebOperation*>(&AOperation);
    const QString Link = Web ? Web->ResultURL() : QString();
    if (FSetup.OperationView)
        FSetup.OperationView->OperationComplete(AOperation, AExitCode);
    const auto Notifications = Service<IPXHNotificationService>();
    // Used only in the cancellation log line.
    const QString Class = ClassNameOf(typeid(AOperation));

    // In a form upload, exit 0 reports success, and a cancel or any nonzero code but -1 reports
    // failure with Info. A plain -1 only stores Info, because OperationException reports the
    // raised reason next. Every nonzero code stops here, so no notice repeats what the form shows.
    if (auto* Form = dynamic_cast<TFormImageUpload*>(&AOperation)) {
        if (AExitCode == 0)
            Form->Report(true, QString());
        else if (AExitCode != -1 || AOperation.WasCancelled())
            Form->Report(false, AOperation.Info());
        else
            Form->SetReason(AOperation.Info());
        if (AExitCode != 0)
            return;
    }
    if (AExitCode != 0) {
        // Cancelled operations are only logged, never notified.
        if (AOperation.WasCancelled()) {
            ZRLogFormat("%s (%s: %s) was cancelled", {Class, AOperation.Name(), AOperation.Info()});
            return;
        }
        // Only picture uploads can have a kept path; form uploads never reach this branch.
        const auto* Image = dynamic_cast<const TUploadImageOperation*>(&AOperation);
        const QString Kept = Image ? Image->KeptPath() : QString();
        QString Text = AOperation.Info();
        // A raised failure (-1) is told by the exception handler right after; anything else, and a kept
        // picture, must not pass silently.
        if (Text.isEmpty() && Kept.isEmpty() && AExitCode == -1)
            return;
        // Empty Info falls back to localized text 1027. For example, exit 2 with empty Info and a
        // kept picture notifies text 1027 followed by text 2352 naming the kept path.
        if (Text.isEmpty())
            Text = LocalizedText(1027);
        if (!Kept.isEmpty())
            Text += QStringLiteral("\r\n\r\n") + LocalizedFormat(2352, {Kept});
        if (Notifications)
            Notifications->NotifyError(Text);
        return;
    }

    // A finished update check goes on to CheckVersion, which chooses between the update form and
    // the tip; no generic notice follows.
    if (const auto* Update = dynamic_cast<const TCheckUpdateOperation*>(&AOperation)) {
        const auto Version = Update->Version();
        CheckVersion(Version.Version, Version.URL, Update->ShowTip());
        return;
    }
    // PublishImageFile decodes the downloaded file into the editor, after which the temporary
    // download is removed.
    if (const auto* Picture = dynamic_cast<const TDownloadImageOperation*>(&AOperation)) {
        const QString Path = Picture->Path();
        PublishImageFile(Path);
        QFile::remove(Path);
        return;
    }
    if (IsUploadOperation(AOperation)) {
        // The link was shown when it was reserved; a second notice only for a long transfer after it.
        const std::int64_t Reserved = Web ? Web->ReservedTime() : 0;
        // For example, a link reserved at 10000 ms and completed at 14000 ms stays quiet, while
        // one completed at 16000 ms is notified with the link. A zero ReservedTime, as for a
        // non-web upload, never notifies.
        if (Reserved == 0 || FSetup.Clock() - Reserved <= QuietCompletionMs)
            return;
    }
    if (Notifications)
        Notifications->Notify(AOperation.Info(), Link, QString(), QString());
}

// Logs first, then decides who hears of the failure: a waiting form, the notification service or
// nobody.
void TPixhoardEngine::OperationException(TOperation& AOperation, const std::exception_ptr& AException) {
    ZRLogExceptionFormat(AException,
                         " TPixhoardEngine.OperationException  %s: ", {ClassNameOf(typeid(AOperation))});
    auto* Form = dynamic_cast<TFormImageUpload*>(&AOperation);
    // A cancelled form upload still ends the form's wait, with an empty reason.
    if (AOperation.WasCancelled()) {
        if (Form)
            Form->Report(false, QString());
        return;
    }
    if (Form) {
        // The waiting form shows the reason beside the picture it still holds.
        QString Reason;
        // Rethrowing is how the exception's type and text are read. A transfer failure appends
        // localized text 98, and an unknown exception leaves the reason empty.
        try {
            std::rethrow_exception(AException);
        } catch (const ETransfer& E) {
            Reason = QString::fromUtf8(E.what()) + QStringLiteral("\n") + LocalizedText(98);
        } catch (const std::exception& E) {
            Reason = QString::fromUtf8(E.what());
        } catch (...) {
        }
        Form->Report(false, Reason);
        return;
    }
    QString Text;
    try {
        // Rethrown again to sort by type; a cancelled transfer returns without any notice.
        std::rethrow_exception(AException);
    } catch (const ETransferCancelled&) {
        return;
    } catch (const ETransfer&) {
        // The connection itself failed: the user is told to check it.
        Text = LocalizedText(1027) + QStringLiteral("\r\n\r\n") + LocalizedText(98);
    } catch (const EWebOperation&) {
        // The server's own refusal: its text is already in Info, which the completion showed.
        return;
    } catch (const std::exception& E) {
        Text = LocalizedText(1027) + QStringLiteral("\r\n\r\n") + QString::fromUtf8(E.what());
    } catch (...) {
        Text = LocalizedText(1027);
    }
    // The lock is taken only once the text is known, around the UI work, as in OperationComplete.
    std::lock_guard Lock(FEngineLock);
    try {
        // Failures while showing the notice are caught below and logged, not thrown back into the
        // operation that raised the event.
        RunOnUi([&] {
            if (const auto Tray = Service<IPXHTrayService>())
                Tray->StopTrayAnimation();
            if (const auto Notifications = Service<IPXHNotificationService>())
                Notifications->NotifyError(Text);
        });
    } catch (...) {
        ZRLogException(std::current_exception(), " TPixhoardEngine.OperationException ");
    }
}

} // namespace pxh
