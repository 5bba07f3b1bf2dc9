// The publish flows: where a capture, the clipboard, a picture file or a list of files goes next.
#include "base/localizer.h"
#include "base/logger.h"
#include "base/text_ids.h"
#include "engine/pixhoard_engine.h"
#include "model/upload_server.h"
#include "net/download_operations.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

namespace pxh {

namespace {

// Ends a capturing flow however it ends, also when a step raised.
class TCaptureScope {
public:
    // The end action runs exactly once, from the destructor, so it runs both on a normal return
    // and while an exception unwinds out of the flow.
    explicit TCaptureScope(std::function<void()> AEnd)
        : FEnd(std::move(AEnd)) {}
    // Copying is deleted: a copy would run the end action a second time when it is destroyed.
    TCaptureScope(const TCaptureScope&) = delete;
    TCaptureScope& operator=(const TCaptureScope&) = delete;
    ~TCaptureScope() { FEnd(); }

private:
    std::function<void()> FEnd;
};

bool IsWebAddress(const QString& AUrl) {
    const QUrl url(AUrl.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

// Sends only the text; the notice's three other fields stay empty.
void TPixhoardEngine::Notify(const QString& AText) {
    FSetup.Notices->Notifications.Notify(AText, QString(), QString(), QString());
}

void TPixhoardEngine::NotifyError(const QString& AText) {
    FSetup.Notices->Notifications.NotifyError(AText);
}

// The destination server, expiry days and folder are the ones last used in the configuration; the
// two trailing fields stay empty.
IUploadFilePtr TPixhoardEngine::NewJob(const QString& ACaption, const QString& APath, const QString& AType,
                                       const QString& AOrigName) const {
    const IConfigPtr& c = FSetup.Config;
    return MakeInterfaced<TUploadFile>(c->GetLastServer(), ACaption, APath, AType, AOrigName,
                                       c->GetLastExpireDays(), c->GetLastFolder(), QString(), QString());
}

// The picture is saved in the configured upload format before it is queued. A saved "/tmp/x.png"
// is shown as "clip.png", while the type passed on stays "image/jpeg" whatever the format.
void TPixhoardEngine::PublishPictureAtOnce(const QImage& APicture, const QString& ACaption) {
    const QString path = SaveBitmap(APicture, FSetup.Config->GetUploadFormat());
    // The shown name never carries the temporary path, only the kind of file.
    const QString clipName = QStringLiteral("clip.") + QFileInfo(path).suffix();
    UploadImage(NewJob(ACaption, path, QStringLiteral("image/jpeg"), clipName));
}

// A request that comes while a capture runs is dropped without notice. The title is read before
// the drop zone is hidden, and AThen runs while the scope is alive, so a step that raises still
// unlocks and restores the drop zone before the exception leaves.
void TPixhoardEngine::RunCaptureFlow(const TCaptureStep& AThen, bool AForWebPage) {
    if (FLockCapture)
        return;
    // Locked from the start: hiding the program's windows lets events through, and an exit that comes then
    // waits for the flow's end.
    FLockCapture = true;
    // However the flow ends, also when a step raised: unlocked, and the drop zone as configured.
    TCaptureScope scope([this] {
        FLockCapture = false;
        FSetup.Desktop->SetDropZoneVisible(FSetup.Config->GetShowDropBox());
    });
    const QString title = FSetup.Desktop->ForegroundTitle();
    FSetup.Desktop->HideDropZone();
    const IPublishDesktop::TCapture capture = FSetup.Desktop->CaptureArea(AForWebPage);
    if (capture.Ok)
        AThen(capture, title);
}

void TPixhoardEngine::PublishScreen() {
    CaptureAreaFor(false);
}

void TPixhoardEngine::PublishScreenForWebPage() {
    CaptureAreaFor(true);
}

// The first matching rule wins. Alt copies to the clipboard, also for a web page. Ctrl or instant
// upload sends at once, but only when no web page started the capture. Anything else opens the
// editor. So a page's capture with Ctrl held still goes to the editor.
void TPixhoardEngine::CaptureAreaFor(bool AForWebPage) {
    RunCaptureFlow(
        [this, AForWebPage](const IPublishDesktop::TCapture& ACapture, const QString& ATitle) {
            if (ACapture.Alt) {
                FSetup.Desktop->PutPictureOnClipboard(ACapture.Picture);
                Notify(LocalizedText(txtImageCopiedToTheClipboard));
            } else if (!AForWebPage && (FSetup.Config->GetInstantUpload() || ACapture.Ctrl)) {
                PublishPictureAtOnce(ACapture.Picture, ATitle);
            } else if (!ACapture.Picture.isNull()) {
                // A page's capture waits in the editor: the user sends it, or not.
                ZRLog(QStringLiteral("Before TEditImageForm.Create"));
                FSetup.Forms->OpenImageEditor(ACapture.Picture, ATitle);
            }
        },
        AForWebPage);
}

// Sends the chosen area at once whatever the modifiers and the instant-upload setting say.
void TPixhoardEngine::PublishScreenImmediately() {
    RunCaptureFlow([this](const IPublishDesktop::TCapture& ACapture, const QString& ATitle) {
        PublishPictureAtOnce(ACapture.Picture, ATitle);
    });
}

void TPixhoardEngine::PublishEmptyScreen() {
    // Only the capture's size is used: the editor gets a blank canvas that size, transparent when
    // Ctrl was held and white otherwise.
    RunCaptureFlow([this](const IPublishDesktop::TCapture& ACapture, const QString& ATitle) {
        if (ACapture.Picture.isNull())
            return;
        QImage canvas(ACapture.Picture.size(), QImage::Format_ARGB32);
        canvas.fill(ACapture.Ctrl ? QColor(0, 0, 0, 0) : QColor(Qt::white));
        FSetup.Forms->OpenImageEditor(canvas, ATitle);
    });
}

void TPixhoardEngine::PublishVideo() {
    CaptureVideoFor(false);
}

void TPixhoardEngine::PublishVideoForWebPage() {
    CaptureVideoFor(true);
}

// A recording form that is already open makes a second request return silently. Only the capture's
// rectangle reaches the recording form; its picture is not used.
void TPixhoardEngine::CaptureVideoFor(bool AForWebPage) {
    // Said before the area is asked for: a user never drags an area for nothing.
    if (!FSetup.Forms->CanRecord()) {
        Notify(LocalizedText(txtVideoRecordingIsNotAvailableYet));
        return;
    }
    if (FSetup.Forms->RecordFormExists())
        return;
    RunCaptureFlow([this](const IPublishDesktop::TCapture& ACapture,
                          const QString& ATitle) { FSetup.Forms->OpenRecordForm(ACapture.Rect, ATitle); },
                   AForWebPage);
}

// The type follows the suffix in lower case. "a.GIF" is sent as "image/gif" with the shown name
// "video.gif", and "a.mp4" as "video/mp4" with "video.mp4".
void TPixhoardEngine::PublishVideoFile(const QString& APath, const QString& ACaption, int AWidth,
                                       int AHeight) {
    const QString suffix = QFileInfo(APath).suffix().toLower();
    const QString type =
        suffix == QLatin1String("gif") ? QStringLiteral("image/gif") : QStringLiteral("video/") + suffix;
    UploadVideo(NewJob(ACaption, APath, type, QStringLiteral("video.") + suffix), AWidth, AHeight);
}

// The intrusive pointer keeps the engine alive until the click arrives. The callback runs outside
// any caller that could catch, so it logs an exception and shows a generic error instead of
// letting it escape.
void TPixhoardEngine::PublishWindow() {
    Notify(LocalizedText(txtClickWindowToCapture));
    // A pick already pending keeps its one subscription: a click never captures twice.
    const TIntrusivePtr<TPixhoardEngine> self(this);
    FSetup.Desktop->StartWindowPick([self](std::uint32_t AWindow) {
        try {
            self->PublishWindow(AWindow);
        } catch (...) {
            ZRLogException(std::current_exception(), " TPixhoardEngine.PublishWindow ");
            self->NotifyError(LocalizedText(txtError));
        }
    });
}

// A failed snapshot or an empty picture ends the flow with nothing shown. An instant upload goes
// without a caption, while the editor gets the window's title.
void TPixhoardEngine::PublishWindow(std::uint32_t AWindow) {
    QImage picture;
    QString title;
    if (!FSetup.Desktop->SnapShotWindow(AWindow, picture, title) || picture.isNull())
        return;
    if (FSetup.Config->GetInstantUpload())
        PublishPictureAtOnce(picture, QString());
    else
        FSetup.Forms->OpenImageEditor(picture, title);
}

// A picture on the clipboard takes precedence over its text, and an empty clipboard does nothing.
void TPixhoardEngine::PublishClipboardValue(bool AAlwaysAtOnce) {
    const IPublishDesktop::TClipboard value = FSetup.Desktop->ReadClipboard();
    const bool atOnce = AAlwaysAtOnce || FSetup.Config->GetInstantUpload();
    if (!value.Picture.isNull()) {
        if (atOnce)
            PublishPictureAtOnce(value.Picture, QString());
        else
            FSetup.Forms->OpenImageEditor(value.Picture, QString());
        return;
    }
    if (value.Text.isEmpty())
        return;
    if (!atOnce) {
        FSetup.Forms->OpenTextForm(value.Text);
        return;
    }
    // Text sent at once is written as UTF-8 to a temporary .txt file. QSaveFile makes the file
    // appear only after a complete commit, and any failed step raises EPixhoard before anything is
    // queued.
    const QString path = GetTempFileName(QStringLiteral("txt"), QString());
    QSaveFile file(path);
    const QByteArray bytes = value.Text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EPixhoard(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + file.errorString());
    UploadFile(NewJob(QString(), path, QStringLiteral("text/plain"), QStringLiteral("htmlclip.txt")));
}

void TPixhoardEngine::PublishClipboard() {
    PublishClipboardValue(false);
}

void TPixhoardEngine::PublishClipboardImmediately() {
    PublishClipboardValue(true);
}

// Only logs; nothing is published.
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

// Only the first chosen file is used.
void TPixhoardEngine::PublishImageFile() {
    const QStringList chosen = FSetup.Desktop->ChooseFiles(IPublishDesktop::TFileChoice::fcOnePicture);
    if (!chosen.isEmpty())
        PublishImageFile(chosen.front());
}

// A path that is not a regular file, or a file Qt cannot read as a picture, is ignored without
// notice.
void TPixhoardEngine::PublishImageFile(const QString& AFileName) {
    if (!QFileInfo(AFileName).isFile())
        return;
    const QImage picture(AFileName);
    if (picture.isNull())
        return;
    FSetup.Forms->OpenImageEditor(picture, QString());
}

void TPixhoardEngine::PublishImageFromWeb(const QString& AUrl) {
    if (!IsWebAddress(AUrl)) {
        ZRLog(QStringLiteral("PublishImageFromWeb: refused ") + AUrl);
        NotifyError(LocalizedFormat(txtOnlyHttpAndHttpsAddressesCanBeDownloaded, {AUrl}));
        return;
    }
    // The download is queued on the upload thread and saved to a temporary name with no extension;
    // the trimmed address is the one sent.
    const QString path = GetTempFileName(QString(), QString());
    Send(FSetup.SendUpload, std::make_unique<TDownloadImageOperation>(FNetContext, AUrl.trimmed(), path, -1));
}

void TPixhoardEngine::PublishFiles() {
    const QStringList chosen = FSetup.Desktop->ChooseFiles(IPublishDesktop::TFileChoice::fcFiles);
    if (!chosen.isEmpty())
        PublishFiles(JoinFilePaths(chosen));
}

// The paths arrive joined by CR, and empty parts are skipped, so "/a.png\r\r/b.txt" gives two
// paths. One path holding LF rejects the whole list before anything is shown or sent.
void TPixhoardEngine::PublishFiles(const QString& APaths) {
    const QStringList paths = APaths.split('\r', Qt::SkipEmptyParts);
    for (const QString& path : paths)
        if (path.contains('\n')) {
            NotifyError(LocalizedFormat(txtAFileNameHoldsALineBreakAnd, {path}));
            return;
        }
    if (paths.isEmpty())
        return;
    if (!FSetup.Config->GetInstantUpload()) {
        FSetup.Forms->OpenFilesForm(paths);
        return;
    }
    const IConfigPtr& c = FSetup.Config;
    // An instant multi-file upload goes to the HTTP server from the upload servers, not the last
    // used server, and extraction is asked for exactly when packing is off.
    auto job = MakeInterfaced<TUploadFile>(c->GetUploadServers()->PixhoardHTTPServer(), QString(),
                                           paths.join('\r'), QStringLiteral("image/jpeg"), QString(),
                                           c->GetLastExpireDays(), c->GetLastFolder(), QString(), QString());
    job->SetNeedExtract(!c->GetLastPackFiles());
    UploadFiles(job);
}

} // namespace pxh
