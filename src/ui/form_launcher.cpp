// Opens the forms that exist and answers for the ones still to come.
#include "ui/form_launcher.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "core/ops/platform_services.h"

namespace pxh {

namespace {

void Notify(const QString& AText, const QString& ALink = QString()) {
    if (const auto Notifications = TPlatformServices::Get<IPXHNotificationService>())
        Notifications->Notify(AText, ALink, QString(), QString());
}

// Forms with no user-facing text for their absence leave a line in the log.
void NotAvailableYet(const char* AName) {
    ZRLog(QLatin1String(AName) + QStringLiteral(": not available yet"));
}

} // namespace

void TFormLauncher::OpenImageEditor(const QImage&, const QString&) {
    ZRLog(QStringLiteral("Before TEditImageForm.Show"));
    Notify(LocalizedText(2353));
}

void TFormLauncher::OpenTextForm(const QString&) {
    Notify(LocalizedText(2354));
}

void TFormLauncher::OpenFilesForm(const QStringList&) {
    Notify(LocalizedText(2355));
}

void TFormLauncher::OpenRecordForm(const QRect&, const QString&) {
    Notify(LocalizedText(2356));
}

void TFormLauncher::ShowUpdate(const QString& AVersion, const QString& AUrl) {
    Notify(LocalizedFormat(2358, {AVersion}), AUrl);
}

void TFormLauncher::ShowSettings() {
    // The tray menu's settings and sign-in entries lead here, so the user is told.
    Notify(LocalizedText(2402));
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
