// Sends desktop notifications over D-Bus and opens a notification's link on its default action.
#include "platform/notifications.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/text_ids.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace pxh {

namespace {

const QString CService = QStringLiteral("org.freedesktop.Notifications");
const QString CPath = QStringLiteral("/org/freedesktop/Notifications");
const QString CInterface = QStringLiteral("org.freedesktop.Notifications");
const QString CProgram = QStringLiteral("Pixhoard");
constexpr int CTimeoutMs = 10000;

// CRLF is replaced before lone CR, so "a\r\nb" becomes "a\nb" with one line break rather than two;
// the result has LF as its only line break.
QString PlainLines(QString AText) {
    return AText.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace('\r', '\n');
}

} // namespace

// Every occurrence of the prefix is removed, not only the leading one, and then the first letter
// is raised: "Pixhoard — file uploaded" becomes "File uploaded". A message that is nothing but the
// prefix comes back empty.
QString StripProgramPrefix(const QString& AMessage) {
    const QString prefix = QStringLiteral("Pixhoard \u2014 ");
    if (!AMessage.startsWith(prefix))
        return AMessage;
    QString rest = AMessage;
    rest.remove(prefix);
    if (!rest.isEmpty())
        rest[0] = rest[0].toUpper();
    return rest;
}

TFreedesktopNotifier::TFreedesktopNotifier(QDBusConnection ABus, TOpener AOpenLink, TSettingsSource ASettings,
                                           QString AIconPath, TFallback AFallback)
    : FBus(std::move(ABus))
    , FOpenLink(std::move(AOpenLink))
    , FSettings(std::move(ASettings))
    , FIconPath(std::move(AIconPath))
    , FFallback(std::move(AFallback)) {}

// The flag is set before anything else, so a second call does nothing, even when the first found
// no bus.
void TFreedesktopNotifier::Init() {
    if (FInitialised)
        return;
    FInitialised = true;
    if (!FBus.isConnected()) {
        ZRLog(QStringLiteral("TPXHPlatformLinux.NotificationInit: no session bus"));
        // Marking the capabilities as known here lets Send go straight to the fallback instead of
        // queueing notices for an answer that will never come.
        FCapabilitiesKnown = true;
        return;
    }
    // The old-style SLOT strings must match the slots' declared parameter lists exactly, or the
    // connection silently fails and links can no longer be opened.
    FBus.connect(CService, CPath, CInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(OnActionInvoked(uint, QString)));
    FBus.connect(CService, CPath, CInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(OnClosed(uint, uint)));
    const QDBusMessage call =
        QDBusMessage::createMethodCall(CService, CPath, CInterface, QStringLiteral("GetCapabilities"));
    // The watcher is parented to the notifier, so it is freed with it even if the call never
    // finishes.
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call, CTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* AWatcher) {
        AWatcher->deleteLater();
        const QDBusPendingReply<QStringList> reply = *AWatcher;
        // On an error FBodyMarkup stays false and bodies go out unescaped.
        if (reply.isError())
            ZRLog("TPXHPlatformLinux.NotificationInit: " + reply.error().message());
        else
            FBodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
        FCapabilitiesKnown = true;
        // Swapping first empties FWaiting before sending, and since FCapabilitiesKnown is now
        // true, Send will not queue again; queued notices go out in their original order.
        std::vector<TPending> waiting;
        waiting.swap(FWaiting);
        for (const TPending& notification : waiting)
            Send(notification);
    });
}

void TFreedesktopNotifier::Notify(const QString& AText, const QString& ALink, const QString& ATitle,
                                  const QString& AMessage) {
    // Without a settings source every notice is shown.
    if (FSettings && !FSettings().ShowHints)
        return;
    QString body = AText;
    const QString title = ATitle.isEmpty() ? CProgram : ATitle;
    const QString message = StripProgramPrefix(AMessage);
    // The service's message often repeats what the notice already says ("File uploaded" as its title).
    const auto said = [&message](const QString& AShown) {
        return AShown.trimmed().compare(message.trimmed(), Qt::CaseInsensitive) == 0;
    };
    // Example: title "File uploaded" and message "Pixhoard — file uploaded" strip to "File
    // uploaded", which matches the title, so the body stays AText alone.
    if (!message.trimmed().isEmpty() && !said(title) && !said(AText))
        body += '\n' + message;
    Send({title, body, FIconPath, ALink});
}

void TFreedesktopNotifier::NotifyError(const QString& AText) {
    if (FSettings && !FSettings().ShowHints)
        return;
    // Error and warning notices carry no link, so they get no actions and never enter FLinks.
    Send({CProgram, AText, QStringLiteral("dialog-error"), {}, TNoticeKind::nkError});
}

void TFreedesktopNotifier::NotifyWarning(const QString& AText) {
    if (FSettings && !FSettings().ShowHints)
        return;
    Send({CProgram, AText, QStringLiteral("dialog-warning"), {}, TNoticeKind::nkWarning});
}

void TFreedesktopNotifier::Send(const TPending& ANotification) {
    // Send may come before Init; it then starts Init itself and the notice waits in FWaiting for
    // the capability answer.
    if (!FInitialised)
        Init();
    if (!FCapabilitiesKnown) {
        FWaiting.push_back(ANotification);
        return;
    }
    if (!FBus.isConnected()) {
        FallBack(ANotification);
        return;
    }
    QString body = PlainLines(ANotification.Body);
    // File and service names must not turn into markup on servers that read it.
    if (FBodyMarkup)
        body = body.toHtmlEscaped();
    // Actions go as key and label pairs. "default" is what the spec invokes when the body is
    // clicked, "open" shows as a button, and OnActionInvoked treats both alike.
    QStringList actions;
    if (!ANotification.Link.isEmpty())
        actions << QStringLiteral("default") << LocalizedText(txtOpenInBrowser) << QStringLiteral("open")
                << LocalizedText(txtOpenInBrowser);
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("pixhoard"));
    // Sound is suppressed unless settings exist and ask for it.
    if (!FSettings || !FSettings().PlaySounds)
        hints.insert(QStringLiteral("suppress-sound"), true);
    QDBusMessage call = QDBusMessage::createMethodCall(CService, CPath, CInterface, QStringLiteral("Notify"));
    // The arguments follow the spec's Notify signature: application name, replaced id 0 for a new
    // notification, icon, summary, body, actions, hints and expiry in milliseconds.
    call << CProgram << uint(0) << ANotification.Icon << PlainLines(ANotification.Summary) << body << actions
         << hints << CTimeoutMs;
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call, CTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, ANotification](QDBusPendingCallWatcher* AWatcher) {
                AWatcher->deleteLater();
                const QDBusPendingReply<uint> reply = *AWatcher;
                if (reply.isError()) {
                    ZRLog("SendToastNotif: " + reply.error().message());
                    // A server that is slow to answer may still have shown it; any other error means
                    // that nobody did.
                    if (reply.error().type() != QDBusError::NoReply &&
                        reply.error().type() != QDBusError::Timeout)
                        FallBack(ANotification);
                    return;
                }
                // Only notifications with a link are remembered; OnClosed drops the entry again.
                if (!ANotification.Link.isEmpty())
                    FLinks[reply.value()] = ANotification.Link;
            });
}

void TFreedesktopNotifier::FallBack(const TPending& ANotification) {
    // The fallback gets line breaks normalised to LF as TNotice expects; the icon is not passed
    // on.
    if (FFallback)
        FFallback({PlainLines(ANotification.Summary), PlainLines(ANotification.Body), ANotification.Link,
                   ANotification.Kind});
}

void TFreedesktopNotifier::OnActionInvoked(uint AId, const QString& AActionKey) {
    // ActionInvoked is broadcast for every program's notifications, so ids this notifier did not
    // record are ignored.
    const auto found = FLinks.find(AId);
    if (found == FLinks.end())
        return;
    if (AActionKey == QLatin1String("default") || AActionKey == QLatin1String("open"))
        FOpenLink(found->second);
}

void TFreedesktopNotifier::OnClosed(uint AId, uint) {
    FLinks.erase(AId);
}

} // namespace pxh
