// The upload modes of the command line: their own Qt application, upload, links on standard output.
#include "engine/script_upload.h"

#include "base/app_paths.h"
#include "base/exception.h"
#include "base/localizer.h"
#include "base/text_ids.h"
#include "engine/local_service.h"
#include "engine/net_setup.h"
#include "engine/pixhoard_engine.h"
#include "engine/temp_files.h"
#include "model/deployment.h"
#include "model/pixhoard_config.h"
#include "net/quiet_desktop.h"
#include "net/upload_operations.h"
#include "ops/ui_bridge.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace pxh {

namespace {

// The local service is started on demand; its first answer may take a moment.
constexpr std::chrono::seconds ServiceProbeWait{2};

std::atomic<bool> GInterrupted{false};

extern "C" void OnInterrupt(int) {
    GInterrupted = true;
}

// Every line marked, so that a script's log shows where each came from; the service's CR LF become lines.
void PrintError(const QString& AText) {
    QString text = AText;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty())
            std::fprintf(stderr, "pixhoard: %s\n", line.trimmed().toLocal8Bit().constData());
    std::fflush(stderr);
}

void PrintLink(const QString& ALink) {
    std::fprintf(stdout, "%s\n", ALink.toLocal8Bit().constData());
    std::fflush(stdout);
}

// Why APath cannot be uploaded as it stands; empty when it can.
QString PathProblem(const QString& APath) {
    // The upload protocol joins several paths with CR: such a name would be split into others.
    if (APath.contains(QLatin1Char('\r')) || APath.contains(QLatin1Char('\n')))
        return QStringLiteral("%1: a path holding a line break cannot be uploaded")
            .arg(QString(APath).replace('\r', QLatin1String("\\r")).replace('\n', QLatin1String("\\n")));
    const QFileInfo info(APath);
    if (!info.exists())
        return QStringLiteral("%1: no such file").arg(APath);
    if (info.isDir())
        return QStringLiteral("%1: is a folder; only files can be uploaded").arg(APath);
    // Devices and pipes have no size to announce and may never end.
    if (!info.isFile())
        return QStringLiteral("%1: is not a regular file").arg(APath);
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1: cannot be read (%2)").arg(APath, file.errorString());
    return {};
}

// What the upload modes share: the configuration, the texts and the network context of this process.
class TScriptSession {
public:
    TScriptSession()
        : FLocalizer(std::make_shared<TLocalizer>())
        , FConfig(MakeInterfaced<TPixhoardConfig>()) {
        RecordUiThread();
        SetGlobalLocalizer(FLocalizer);
        FConfig->Load();
        FLocalizer->SetLocaleID(FConfig->GetLanguage());
        // No history: the tray program owns that file and would overwrite it with its own copy.
        FNetContext = MakeNetContext(IConfigPtr(FConfig.get()), {},
                                     std::make_shared<TNoticeServices>(
                                         TNoticeServices{FNoDesktop, FNoDesktop, FNoDesktop, FNoDesktop}),
                                     true);
        std::signal(SIGINT, OnInterrupt);
        std::signal(SIGTERM, OnInterrupt);
    }
    ~TScriptSession() {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        SetGlobalLocalizer(nullptr);
    }
    TScriptSession(const TScriptSession&) = delete;
    TScriptSession& operator=(const TScriptSession&) = delete;

    IConfig& Config() const { return *FConfig; }
    const TNetContextPtr& NetContext() const { return FNetContext; }

    IUploadFilePtr Job(const QString& APath, const QString& ACaption, const QString& AType,
                       const QString& AShownName) const {
        return IUploadFilePtr(MakeInterfaced<TUploadFile>(FConfig->GetLastServer(), ACaption, APath, AType,
                                                          AShownName, FConfig->GetLastExpireDays(),
                                                          FConfig->GetLastFolder(), QString())
                                  .get());
    }

    // Empty when the destination's service answers, starting the local one when it is the destination.
    QString ServiceProblem() const {
        if (FConfig->GetLastServer()->GetKind() != ustHTTP)
            return {};
        const QUrl root = TDeployment::Current().ServiceRoot;
        if (const QString problem = LocalServiceProblem(root, LocalServiceStartWait); !problem.isEmpty())
            return problem;
        if (!ServiceAnswers(root, ServiceProbeWait))
            return QStringLiteral("the service at %1 does not answer").arg(root.toString());
        return {};
    }

private:
    std::shared_ptr<TLocalizer> FLocalizer;
    TIntrusivePtr<TPixhoardConfig> FConfig;
    // A script has no desktop: its links go to standard output, and a finished upload shows nothing else.
    TQuietDesktop FNoDesktop;
    TNetContextPtr FNetContext;
};

struct TUploadResult {
    QString Link;  // set on success only
    QString Error; // set on failure only
};

// Runs AOperation on a worker while this thread serves its calls to the UI; an interrupt cancels it, so a
// reservation is discarded instead of left behind.
TUploadResult RunUpload(TWebOperation& AOperation, const QString& AShownName) {
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    int shown = -1;
    AOperation.OnStateChange = [&](TOperation&, const QString&, const QString&, int AProgress) {
        if (!terminal || AProgress <= 0 || AProgress == shown)
            return;
        shown = AProgress;
        std::fprintf(stderr, "\r%s: %d%%", AShownName.toLocal8Bit().constData(), AProgress);
        std::fflush(stderr);
    };
    bool cancelled = false;
    const auto cancelOnInterrupt = [&] {
        if (GInterrupted && !cancelled) {
            cancelled = true;
            AOperation.Cancel();
        }
    };
    const std::exception_ptr raised = RunServed([&] { AOperation.Execute(); }, cancelOnInterrupt);
    AOperation.OnStateChange = nullptr;
    if (shown >= 0)
        std::fputs("\r\033[K", stderr);

    TUploadResult result;
    const int code = AOperation.ExitCode();
    if (raised)
        result.Error = ExceptionMessage(raised);
    else if (cancelled || code == TOperation::ExitCodeCancelled)
        result.Error = LocalizedText(txtUploadingAborted);
    else if (code != 0)
        result.Error = AOperation.Info().isEmpty() ? QStringLiteral("the upload failed (code %1)").arg(code)
                                                   : AOperation.Info();
    else if (const QString link = AOperation.ResultURL().trimmed(); link.isEmpty())
        result.Error = QStringLiteral("the destination answered without a link");
    else
        result.Link = link;
    return result;
}

int UploadPaths(const QStringList& APaths) {
    QStringList paths;
    for (const QString& path : APaths) {
        if (const QString problem = PathProblem(path); !problem.isEmpty()) {
            PrintError(problem);
            return seRefused;
        }
        paths << QFileInfo(path).absoluteFilePath();
    }
    TScriptSession session;
    if (!session.Config().GetPXHUserActive())
        for (const QString& path : paths)
            if (QFileInfo(path).size() > TWebOperation::GuestSizeLimit) {
                PrintError(path + QStringLiteral(": ") + LocalizedText(txtUploadOfFilesBiggerThan3MBIs));
                return seRefused;
            }
    if (const QString problem = session.ServiceProblem(); !problem.isEmpty()) {
        PrintError(problem);
        return seFailed;
    }
    for (const QString& path : paths) {
        const QString name = QFileInfo(path).fileName();
        // The user's own file: sent as it is, never deleted afterwards.
        TUploadFileOperation operation(
            session.NetContext(),
            session.Job(path, QString(), QStringLiteral("application/octet-stream"), name), true);
        const TUploadResult result = RunUpload(operation, name);
        if (!result.Error.isEmpty()) {
            PrintError(path + QStringLiteral(": ") + result.Error);
            return seFailed;
        }
        PrintLink(result.Link);
    }
    return seUploaded;
}

// The failure text of a capture that did not go up, with where the capture stays.
QString KeptCaptureError(const QString& AError, const QString& AKept, const QString& AFolder) {
    return AError + (AKept.isEmpty() ? QStringLiteral("\nthe capture could not be kept in ") + AFolder
                                     : QStringLiteral("\nthe capture is kept in ") + AKept);
}

} // namespace

int UploadPicture(const QImage& APicture) {
    TScriptSession session;
    const IConfig& config = session.Config();
    QString picture;
    try {
        picture = SavePictureToTemp(APicture, config.GetUploadFormat(), config.GetPathTemp());
    } catch (const std::exception& error) {
        PrintError(QStringLiteral("the capture could not be written: ") + ExceptionMessage(error));
        return seFailed;
    }
    // Kept before the upload starts, so that neither a failure nor an interrupt loses the capture.
    const QString folder = TPixhoardEngine::KeptCapturesFolder();
    const QString kept = KeepCapture(picture, folder, QDateTime::currentDateTime());
    QString error = session.ServiceProblem();
    QString link;
    if (error.isEmpty()) {
        const QString shownName = QStringLiteral("clip.") + QFileInfo(picture).suffix();
        TUploadImageOperation operation(
            session.NetContext(), session.Job(picture, QString(), QStringLiteral("image/jpeg"), shownName));
        const TUploadResult result = RunUpload(operation, shownName);
        error = result.Error;
        link = result.Link;
    }
    if (!error.isEmpty()) {
        QFile::remove(picture);
        PrintError(KeptCaptureError(error, kept, folder));
        return seFailed;
    }
    if (!kept.isEmpty())
        QFile::remove(kept);
    PrintLink(link);
    return seUploaded;
}

int RunScriptCommand(int& AArgc, char** AArgv, const TCommandLine& ACommandLine) {
    switch (ACommandLine.Action) {
    case TCommandLine::TAction::caUpload: {
        QCoreApplication application(AArgc, AArgv);
        return UploadPaths(ACommandLine.UploadPaths);
    }
    default:
        return seFailed;
    }
}

} // namespace pxh
