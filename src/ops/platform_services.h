// The desktop services' interfaces, and the set of them the start-up wires and hands to constructors.
#pragma once

#include "model/upload_response.h"

#include <QString>
#include <QStringList>

namespace pxh {

class IPXHService {
public:
    virtual ~IPXHService() = default;
};

class IPXHAppService : public virtual IPXHService {
public:
    virtual bool IsFirstInstance() = 0;
    virtual void HideAppWindow() = 0;
    virtual void ExitApplication() = 0;
    virtual void RestartApplication() = 0;
    virtual void OpenURL(const QString& AUrl) = 0;
    virtual void ShowMenu() = 0;
    // Closes the hand-over listener and frees the single-instance lock: the exit sequence's last step,
    // and the restart sequence's step before the new instance starts.
    virtual void ReleaseInstance() = 0;
};

class IPXHHotKeysService : public virtual IPXHService {
public:
    virtual bool RegisterHotKeys(bool ATryAlternatives, bool AClearOnFailure) = 0;
    virtual bool RegisterHotKeyById(int AId, bool AShowDialog, bool ATryAlternatives,
                                    bool AClearOnFailure) = 0;
    virtual bool RegisterHotKeyValue(int AId, int AValue) = 0;
    virtual void UnregisterHotKeys() = 0;
    virtual void UnregisterHotKey(int AId) = 0;
};

class IPXHNotificationService : public virtual IPXHService {
public:
    virtual void NotificationInit() = 0;
    virtual void Notify(const QString& AText, const QString& ALink, const QString& ATitle,
                        const QString& AMessage) = 0;
    virtual void NotifyError(const QString& AText) = 0;
    virtual void NotifyWarning(const QString& AText) = 0;
};

class IPXHTrayService : public virtual IPXHService {
public:
    virtual void CreateTrayIcon() = 0;
    virtual void RemoveTrayIcon() = 0;
    virtual void StartTrayAnimation() = 0;
    virtual void StopTrayAnimation() = 0;
};

class IPXHOpenWithService : public virtual IPXHService {
public:
    virtual void RegisterOpenWith() = 0;
};

class IPXHSendToService : public virtual IPXHService {
public:
    virtual void RegisterSendTo() = 0;
    // Delivers the command-line arguments: to the running instance from a second one, or into this
    // instance's own hand-over queue.
    virtual void CreateSendTo(const QStringList& AArguments) = 0;
};

class IPXHClipboardService : public virtual IPXHService {
public:
    virtual void SetClipboardText(const QString& AText) = 0;
};

class IPXHLinksWindowService : public virtual IPXHService {
public:
    virtual void ShowLinks(const IUploadResponsePtr& AResponse) = 0;
};

// The services of the running desktop, as the start-up wires them. A class takes this, or the one
// service it uses, through its constructor; each refers to an object that outlives the receiver, so a
// missing service is a compile error, never a silent skip.
struct TDesktopServices {
    IPXHAppService& App;
    IPXHHotKeysService& HotKeys;
    IPXHNotificationService& Notifications;
    IPXHTrayService& Tray;
    IPXHSendToService& SendTo;
};

} // namespace pxh
