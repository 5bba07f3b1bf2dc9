// A desktop whose services do nothing: a script's, which has no desktop, and the one tests hand in where a
// constructor asks for services they do not watch (a test overrides what it records).
#pragma once

#include "net/upload_notice.h"
#include "ops/platform_services.h"

#include <memory>

namespace pxh {

class TQuietDesktop : public IPXHAppService,
                      public IPXHHotKeysService,
                      public IPXHNotificationService,
                      public IPXHTrayService,
                      public IPXHSendToService,
                      public IPXHClipboardService,
                      public IPXHLinksWindowService {
public:
    bool IsFirstInstance() override { return true; }
    void HideAppWindow() override {}
    void ExitApplication() override {}
    void RestartApplication() override {}
    void OpenURL(const QString&) override {}
    void ShowMenu() override {}
    void ReleaseInstance() override {}

    bool RegisterHotKeys(bool, bool) override { return true; }
    bool RegisterHotKeyById(int, bool, bool, bool) override { return true; }
    bool RegisterHotKeyValue(int, int) override { return true; }
    void UnregisterHotKeys() override {}
    void UnregisterHotKey(int) override {}

    void NotificationInit() override {}
    void Notify(const QString&, const QString&, const QString&, const QString&) override {}
    void NotifyError(const QString&) override {}
    void NotifyWarning(const QString&) override {}

    void CreateTrayIcon() override {}
    void RemoveTrayIcon() override {}
    void StartTrayAnimation() override {}
    void StopTrayAnimation() override {}

    void RegisterSendTo() override {}
    void CreateSendTo(const QStringList&) override {}

    void SetClipboardText(const QString&) override {}

    void ShowLinks(const IUploadResponsePtr&) override {}

    // Every service this desktop offers, as the start-up hands them to the application.
    TDesktopServices Services() { return {*this, *this, *this, *this, *this}; }
    // The services a finished upload is shown through, as the network context carries them.
    std::shared_ptr<const TNoticeServices> UploadNotices() {
        return std::make_shared<TNoticeServices>(TNoticeServices{*this, *this, *this, *this});
    }
};

} // namespace pxh
