// The forms the engine asks for. Those not built yet tell the user so, in the language's words.
#pragma once

#include "engine/form_launcher.h"
#include "engine/pixhoard.h"
#include "model/desktop_actions.h"
#include "net/net_context.h"
#include "ops/operation.h"
#include "ops/platform_services.h"
#include "ui/record_video_form.h"

#include <QPointer>
#include <functional>
#include <memory>

namespace pxh {

class TEditImageForm;
class TUploadFilesForm;

class TFormLauncher : public IFormLauncher {
public:
    // AApp opens the edit forms' links; ANotifications tells the user of forms not built yet. Both
    // outlive the launcher.
    TFormLauncher(IPXHAppService& AApp, IPXHNotificationService& ANotifications);

    void OpenImageEditor(const QImage& APicture, const QString& ACaption) override;
    void OpenTextForm(const QString& AText) override;
    void OpenFilesForm(const QStringList& APaths) override;
    bool CanRecord() override { return DesktopRecordingAvailable; }
    bool RecordFormExists() override { return bool(FRecordForm); }
    void OpenRecordForm(const QRect& ARect, const QString& ATitle) override;
    void ShowUpdate(const QString& AVersion, const QString& AUrl) override;
    void ShowSettings() override;
    void ShowTutorial() override;
    void ShowLinksWindow() override;
    void ShowTrayMenu() override;

    // Where the tray menu lives; until it is set the request is only logged.
    std::function<void()> OnShowTrayMenu;
    // Where the settings window lives; until it is set the user is told it is not there.
    std::function<void()> OnShowSettings;

    // What the edit forms send through: the configuration, the engine, the service-query thread and the
    // network context its queries run with.
    struct TEditEnvironment {
        std::function<IConfigPtr()> Config;
        std::function<IPixhoardPtr()> Engine;
        std::function<void(std::unique_ptr<TOperation>)> SendOp;
        std::function<TNetContextPtr()> NetContext;
        // The recording thread, where the recording form's recording and its video are made.
        std::function<void(std::unique_ptr<TOperation>)> SendRecord;
    };
    void SetEditEnvironment(TEditEnvironment AEnvironment) { FEdit = std::move(AEnvironment); }
    // Makes the next edit form ahead of time, hidden, with its style and native window ready, so that a
    // capture only hands it the picture.
    void PrepareImageEditor();
    // Opens an edit form on the picture (the prepared one when there is one) and answers it.
    TEditImageForm* ShowImageEditor(const QImage& APicture, const QString& ACaption);
    // The open file-list form; none when it is closed.
    TUploadFilesForm* FilesForm() const;

private:
    TEditImageForm* NewImageEditor();
    void Notify(const QString& AText, const QString& ALink = QString());

    IPXHAppService& FApp;
    IPXHNotificationService& FNotifications;
    TEditEnvironment FEdit;
    QPointer<TEditImageForm> FSpare;
    // At most one file-list form: a second hand-over adds to it.
    QPointer<TUploadFilesForm> FFiles;
    // At most one recording form at a time.
    QPointer<TRecordVideoForm> FRecordForm;
};

} // namespace pxh
