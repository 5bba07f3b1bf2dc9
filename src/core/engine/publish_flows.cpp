// The publish flows: where a capture, the clipboard, a picture file or a list of files goes next.
#include "base/localizer.h"
#include "base/logger.h"
#include "core/engine/pixhoard_engine.h"
#include "core/ops/platform_services.h"
#include "model/upload_server.h"
#include "net/download_operations.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

namespace pxh {

namespace {

// Both helpers do nothing when no notification service is registered.
void Notify(const QString& AText) {
    if (const auto Notifications = TPlatformServices::Get<IPXHNotificationService>())
        Notifications->Notify(AText, QString(), QString(), QString());
}

void NotifyError(const QString& AText) {
    if (const auto Notifications = TPlatformServices::Get<IPXHNotificationService>())
        Notifications->NotifyError(AText);
}

// Ends a capturing flow however it ends, also when a step raised.
class TCaptureScope {
public:
    explicit TCaptureScope(std::function<void()> AEnd)
        : FEnd(std::move(AEnd)) {}
    // Copying is deleted so that FEnd runs exactly once, from the one destructor, also during
    // stack unwinding.
    TCaptureScope(const TCaptureScope&) = delete;
    TCaptureScope& operator=(const TCaptureScope&) = delete;
    ~TCaptureScope() { FEnd(); }

private:
    std::function<void()> FEnd;
};

bool IsWebAddress(const QString& AUrl) {
    // Trimming comes first, so surrounding spaces are accepted. Malformed input fails StrictMode,
    // a file URL fails for lack of a host, and an ftp one fails on its scheme.
    const QUrl Url(AUrl.trimmed(), QUrl::StrictMode);
    const QString Scheme = Url.scheme().toLower();
    return Url.isValid() && !Url.host().isEmpty() &&
           (Scheme == QLatin1String("http") || Scheme == QLatin1String("https"));
}

} // namespace

// Takes the server, expiry days and folder last used from the configuration; the two trailing
// fields stay empty.
IUploadFilePtr TPixhoardEngine::NewJob(const QString& ACaption, const QString& APath, const QString& AType,
                                       const QString& AOrigName) const {
    const IConfigPtr& C = FSetup.Config;
    return MakeInterfaced<TUploadFile>(C->GetLastServer(), ACaption, APath, AType, AOrigName,
                                       C->GetLastExpireDays(), C->GetLastFolder(), QString(), QString());
}

void TPixhoardEngine::PublishPictureAtOnce(const QImage& APicture, const QString& ACaption) {
    // Written to a temporary file in the configured upload format, then sent through UploadImage,
    // which keeps the picture when the upload fails.
    const QString Path = SaveBitmap(APicture, FSetup.Config->GetUploadFormat());
    // The shown name never carries the temporary path, only the kind of file.
    const QString ClipName = QStringLiteral("clip.") + QFileInfo(Path).suffix();
    UploadImage(NewJob(ACaption, Path, QStringLiteral("image/jpeg"), ClipName));
}

void TPixhoardEngine::RunCaptureFlow(const TCaptureStep& AThen) {
    // A capture requested while one runs is ignored. The foreground title is read before the drop
    // zone is hidden.
    if (FLockCapture)
        return;
    const QString Title = FSetup.Desktop->ForegroundTitle();
    FSetup.Desktop->HideDropZone();
    FLockCapture = true;
    // However the flow ends, also when a step raised: unlocked, and the drop zone as configured.
    TCaptureScope Scope([this] {
        FLockCapture = false;
        FSetup.Desktop->SetDropZoneVisible(FSetup.Config->GetShowDropBox());
    });
    // Only a capture with Ok set reaches AThen.
    const IPublishDesktop::TCapture Capture = FSetup.Desktop->CaptureArea();
    if (Capture.Ok)
        AThen(Capture, Title);
}

void TPixhoardEngine::PublishScreen() {
    RunCaptureFlow([this](const IPublishDesktop::TCapture& ACapture, const QString& ATitle) {
        // Alt copies to the clipboard; otherwise instant upload or Ctrl uploads at once; otherwise
        // a non-empty picture opens the editor. Alt wins when both keys are held.
        if (ACapture.Alt) {
            FSetup.Desktop->PutPictureOnClipboard(ACapture.Picture);
            Notify(LocalizedText(369));
        } else if (FSetup.Config->GetInstantUpload() || ACapture.Ctrl) {
            PublishPictureAtOnce(ACapture.Picture, ATitle);
        } else if (!ACapture.Picture.isNull()) {
            ZRLog(QStringLiteral("Before TEditImageForm.Create"));
            FSetup.Forms->OpenImageEditor(ACapture.Picture, ATitle);
        }
    });
}

void TPixhoardEngine::PublishScreenImmediately() {
    RunCaptureFlow([this](const IPublishDesktop::TCapture& ACapture, const QString& ATitle) {
        // Uploads whatever was captured, ignoring the modifier choices of PublishScreen.
        PublishPictureAtOnce(ACapture.Picture, ATitle);
    });
}

void TPixhoardEngine::PublishEmptyScreen() {
    RunCaptureFlow([this](const IPublishDesktop::TCapture& ACapture, const QString& ATitle) {
        if (ACapture.Picture.isNull())
            return;
        // The editor gets a blank canvas of the captured size, transparent with Ctrl and white
        // otherwise; the captured pixels are not used.
        QImage Canvas(ACapture.Picture.size(), QImage::Format_ARGB32);
        Canvas.fill(ACapture.Ctrl ? QColor(0, 0, 0, 0) : QColor(Qt::white));
        FSetup.Forms->OpenImageEditor(Canvas, ATitle);
    });
}

void TPixhoardEngine::PublishVideo() {
    // Only one record form exists at a time, so a second request returns before any capture.
    if (FSetup.Forms->RecordFormExists())
        return;
    RunCaptureFlow([this](const IPublishDesktop::TCapture& ACapture, const QString& ATitle) {
        // Only the area's rectangle and the title are passed on.
        FSetup.Forms->OpenRecordForm(ACapture.Rect, ATitle);
    });
}

void TPixhoardEngine::PublishWindow() {
    Notify(LocalizedText(81));
    // A pick already pending keeps its one subscription: a click never captures twice.
    const TIntrusivePtr<TPixhoardEngine> Self(this);
    // The callback holds an intrusive reference so the engine outlives the pick. Any exception
    // from the capture is logged and notified instead of propagating into the desktop's callback.
    FSetup.Desktop->StartWindowPick([Self](std::uint32_t AWindow) {
        try {
            Self->PublishWindow(AWindow);
        } catch (...) {
            ZRLogException(std::current_exception(), " TPixhoardEngine.PublishWindow ");
            NotifyError(LocalizedText(1027));
        }
    });
}

void TPixhoardEngine::PublishWindow(std::uint32_t AWindow) {
    QImage Picture;
    QString Title;
    // A failed snapshot or an empty picture ends without notice.
    if (!FSetup.Desktop->SnapShotWindow(AWindow, Picture, Title) || Picture.isNull())
        return;
    // With instant upload the window title is not used as the caption, unlike the editor path.
    if (FSetup.Config->GetInstantUpload())
        PublishPictureAtOnce(Picture, QString());
    else
        FSetup.Forms->OpenImageEditor(Picture, Title);
}

void TPixhoardEngine::PublishClipboardValue(bool AAlwaysAtOnce) {
    const IPublishDesktop::TClipboard Value = FSetup.Desktop->ReadClipboard();
    // Instant upload in the configuration acts like AAlwaysAtOnce. A picture on the clipboard wins
    // over text.
    const bool AtOnce = AAlwaysAtOnce || FSetup.Config->GetInstantUpload();
    if (!Value.Picture.isNull()) {
        if (AtOnce)
            PublishPictureAtOnce(Value.Picture, QString());
        else
            FSetup.Forms->OpenImageEditor(Value.Picture, QString());
        return;
    }
    // With neither a picture nor text there is nothing to publish.
    if (Value.Text.isEmpty())
        return;
    if (!AtOnce) {
        FSetup.Forms->OpenTextForm(Value.Text);
        return;
    }
    const QString Path = GetTempFileName(QStringLiteral("txt"), QString());
    QSaveFile File(Path);
    const QByteArray Bytes = Value.Text.toUtf8();
    // QSaveFile writes to a temporary file and commit() moves it into place, so the upload never
    // reads a half-written file. A failed open, a short write or a failed commit raises EPixhoard
    // naming the path.
    if (!File.open(QIODevice::WriteOnly) || File.write(Bytes) != Bytes.size() || !File.commit())
        throw EPixhoard(QStringLiteral("Cannot write ") + Path + QStringLiteral(": ") + File.errorString());
    // Sent through UploadFile as text/plain under a fixed shown name.
    UploadFile(NewJob(QString(), Path, QStringLiteral("text/plain"), QStringLiteral("htmlclip.txt")));
}

void TPixhoardEngine::PublishClipboard() {
    PublishClipboardValue(false);
}

void TPixhoardEngine::PublishClipboardImmediately() {
    PublishClipboardValue(true);
}

// Without an address, only a log line is written.
void TPixhoardEngine::PublishURL() {
    ZRLog(QStringLiteral("PublishURL: no address was given"));
}

void TPixhoardEngine::PublishURL(const QString& AUrl) {
    // A web page has no picture of its own to take; nothing is fetched.
    ZRLog(QStringLiteral("PublishURL: publishing a web page is not available: ") + AUrl);
}

void TPixhoardEngine::PublishText() {
    FSetup.Forms->OpenTextForm(QString());
}

void TPixhoardEngine::PublishImageFile() {
    // Only the first chosen file is used.
    const QStringList Chosen = FSetup.Desktop->ChooseFiles(IPublishDesktop::TFileChoice::fcOnePicture);
    if (!Chosen.isEmpty())
        PublishImageFile(Chosen.front());
}

void TPixhoardEngine::PublishImageFile(const QString& AFileName) {
    // Folders, missing files and files that do not decode as pictures return without notice.
    if (!QFileInfo(AFileName).isFile())
        return;
    const QImage Picture(AFileName);
    if (Picture.isNull())
        return;
    FSetup.Forms->OpenImageEditor(Picture, QString());
}

void TPixhoardEngine::PublishImageFromWeb(const QString& AUrl) {
    // Anything but an http or https address with a host is refused and notified before any
    // download starts.
    if (!IsWebAddress(AUrl)) {
        ZRLog(QStringLiteral("PublishImageFromWeb: refused ") + AUrl);
        NotifyError(LocalizedFormat(2357, {AUrl}));
        return;
    }
    // The empty extension and folder put the download in the temporary path. CompleteOnUi later
    // opens it in the editor and deletes it.
    const QString Path = GetTempFileName(QString(), QString());
    // The trimmed address is passed on, matching what IsWebAddress checked.
    Send(FSetup.SendUpload, std::make_unique<TDownloadImageOperation>(AUrl.trimmed(), Path, -1));
}

void TPixhoardEngine::PublishFiles() {
    const QStringList Chosen = FSetup.Desktop->ChooseFiles(IPublishDesktop::TFileChoice::fcFiles);
    if (!Chosen.isEmpty())
        PublishFiles(JoinFilePaths(Chosen));
}

void TPixhoardEngine::PublishFiles(const QString& APaths) {
    // Paths arrive joined by CR, and empty parts are dropped. A path holding LF refuses the whole
    // list: "a.png\rb\nc.png" notifies for "b\nc.png" and nothing opens.
    const QStringList Paths = APaths.split('\r', Qt::SkipEmptyParts);
    for (const QString& Path : Paths)
        if (Path.contains('\n')) {
            NotifyError(LocalizedFormat(2359, {Path}));
            return;
        }
    // Input made only of CRs, or empty input, ends here.
    if (Paths.isEmpty())
        return;
    if (!FSetup.Config->GetInstantUpload()) {
        FSetup.Forms->OpenFilesForm(Paths);
        return;
    }
    const IConfigPtr& C = FSetup.Config;
    // Several files uploaded at once go to PixhoardHTTPServer from the upload server list rather
    // than the last-used server, with the paths rejoined by CR.
    auto Job = MakeInterfaced<TUploadFile>(C->GetUploadServers()->PixhoardHTTPServer(), QString(),
                                           Paths.join('\r'), QStringLiteral("image/jpeg"), QString(),
                                           C->GetLastExpireDays(), C->GetLastFolder(), QString(), QString());
    // NeedExtract is the inverse of the last pack-files setting.
    Job->SetNeedExtract(!C->GetLastPackFiles());
    UploadFiles(Job);
}

} // namespace pxh
