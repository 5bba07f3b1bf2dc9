// Opens the forms that exist and answers for the ones still to come.
#include "ui/form_launcher.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/text_ids.h"
#include "model/deployment.h"
#include "net/service_queries.h"
#include "ops/ui_bridge.h"
#include "platform/sound_inputs.h"
#include "ui/edit_image_form.h"
#include "ui/edit_text_form.h"
#include "ui/upload_files_form.h"
#include "ui/record_video_form.h"
#include "widgets/dialog_forms.h"

#include <QApplication>
#include <QTimer>

namespace pxh {

namespace {

constexpr int PrepareDelayMs = 1500;

// A send form still open at exit goes with the application, before the configuration it stores its choices
// in.
void FreeAtExit(QWidget* AForm) {
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, AForm, [AForm] { delete AForm; });
}

// Forms with no user-facing text for their absence leave a line in the log.
void NotAvailableYet(const char* AName) {
    ZRLog(QLatin1String(AName) + QStringLiteral(": not available yet"));
}

TCustomEditForm::TEnvironment EditFormEnvironment(const TFormLauncher::TEditEnvironment& AEdit,
                                                  IPXHAppService& AApp) {
    TCustomEditForm::TEnvironment env;
    env.Config = AEdit.Config ? AEdit.Config() : nullptr;
    env.ServiceRoot = TDeployment::Current().ServiceURL(QString());
    env.OpenURL = [&AApp](const QString& AUrl) { AApp.OpenURL(AUrl); };
    if (AEdit.SendOp && AEdit.NetContext)
        env.QueryFolders = [send = AEdit.SendOp,
                            context = AEdit.NetContext](std::function<void(const QString&)> AReply) {
            auto operation = std::make_unique<TGetFoldersOperation>(context());
            operation->OnComplete = [AReply](TOperation& AOperation, int AExitCode) {
                const QString folders =
                    AExitCode == 0 ? static_cast<TGetFoldersOperation&>(AOperation).Folders() : QString();
                PostToUi([AReply, folders] { AReply(folders); });
            };
            send(std::move(operation));
        };
    return env;
}

} // namespace

TFormLauncher::TFormLauncher(IPXHAppService& AApp, IPXHNotificationService& ANotifications)
    : FApp(AApp)
    , FNotifications(ANotifications) {}

void TFormLauncher::Notify(const QString& AText, const QString& ALink) {
    FNotifications.Notify(AText, ALink, QString(), QString());
}

TEditImageForm* TFormLauncher::NewImageEditor() {
    TEditImageServices services = TEditImageServices::Desktop(nullptr, FNotifications);
    services.MeasureSize = false;
    auto* form = new TEditImageForm(EditFormEnvironment(FEdit, FApp), std::move(services));
    // Polished, given its native window and drawn once off the screen while nobody waits for it: the
    // style, the fonts and the glyphs are then ready for the first frame.
    form->ensurePolished();
    (void)form->winId();
    (void)form->grab();
    FreeAtExit(form);
    return form;
}

void TFormLauncher::PrepareImageEditor() {
    if (!FSpare)
        FSpare = NewImageEditor();
}

TEditImageForm* TFormLauncher::ShowImageEditor(const QImage& APicture, const QString& ACaption) {
    TEditImageForm* form = FSpare ? FSpare.data() : NewImageEditor();
    FSpare = nullptr;
    form->SetServices(TEditImageServices::Desktop(FEdit.Engine ? FEdit.Engine() : nullptr, FNotifications));
    ZRLog(QStringLiteral("Before TEditImageForm.Show"));
    form->Present(APicture, ACaption);
    // The next one once this one is on the screen and settled.
    QTimer::singleShot(PrepareDelayMs, form, [this] { PrepareImageEditor(); });
    return form;
}

void TFormLauncher::OpenImageEditor(const QImage& APicture, const QString& ACaption) {
    ShowImageEditor(APicture, ACaption);
}

void TFormLauncher::OpenTextForm(const QString& AText) {
    auto* form = new TEditTextForm(EditFormEnvironment(FEdit, FApp),
                                   TSendFormServices::Desktop(FEdit.Engine ? FEdit.Engine() : nullptr));
    FreeAtExit(form);
    form->SetText(AText);
    ZRLog(QStringLiteral("Before TEditTextForm.Show"));
    form->show();
}

TUploadFilesForm* TFormLauncher::FilesForm() const {
    return FFiles.data();
}

void TFormLauncher::OpenFilesForm(const QStringList& APaths) {
    const QString paths = APaths.join(QLatin1Char('\r'));
    if (FFiles) {
        FFiles->AddFiles(paths);
        FFiles->showNormal();
        FFiles->raise();
        FFiles->activateWindow();
        return;
    }
    FFiles = new TUploadFilesForm(EditFormEnvironment(FEdit, FApp),
                                  TSendFormServices::Desktop(FEdit.Engine ? FEdit.Engine() : nullptr));
    FreeAtExit(FFiles);
    FFiles->SetFiles(paths);
    ZRLog(QStringLiteral("Before TUploadFilesForm.Show"));
    FFiles->show();
}

void TFormLauncher::OpenRecordForm(const QRect& ARect, const QString& ATitle) {
    if (FRecordForm) {
        FRecordForm->raise();
        return;
    }
    TRecordVideoForm::TEnvironment env;
    env.Config = FEdit.Config ? FEdit.Config() : nullptr;
    env.SendRecord = FEdit.SendRecord;
    // Until videos get an edit form of their own, a finished one goes straight to the default destination.
    env.Publish = [engine = FEdit.Engine](const QString& APath, const QString& ACaption, QSize ASize) {
        if (const IPixhoardPtr pixhoard = engine ? engine() : nullptr)
            pixhoard->PublishVideoFile(APath, ACaption, ASize.width(), ASize.height());
    };
    env.ShowMessage = [](const QString& AText) { ShowMessageDialogOnPointerScreen(AText); };
    env.HaveSound = [] { return !QuerySoundInputs(1000).DefaultName.isEmpty(); };
    auto* form = new TRecordVideoForm(std::move(env));
    FRecordForm = form;
    // A form still open at exit goes with the application, cancelling its recording.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, form, [form] { delete form; });
    form->SetTitle(ATitle);
    form->SetRect(ARect);
    form->show();
    form->activateWindow();
}

void TFormLauncher::ShowUpdate(const QString& AVersion, const QString& AUrl) {
    Notify(LocalizedFormat(txtPixhoardIsAvailable, {AVersion}), AUrl);
}

void TFormLauncher::ShowSettings() {
    if (OnShowSettings)
        return OnShowSettings();
    // The tray menu's settings and sign-in entries lead here, so the user is told.
    Notify(LocalizedText(txtTheSettingsWindowIsNotAvailableYet));
}

void TFormLauncher::ShowTutorial() {
    NotAvailableYet("ShowTutorial");
}

void TFormLauncher::ShowLinksWindow() {
    NotAvailableYet("ShowLinksWindow");
}

void TFormLauncher::ShowTrayMenu() {
    if (OnShowTrayMenu)
        return OnShowTrayMenu();
    NotAvailableYet("ShowMenu");
}

} // namespace pxh
