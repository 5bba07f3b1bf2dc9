// The account a new user gets on the local service, so that history and the service's pages work from
// the first start without a sign-up the bundled service does not offer.
#pragma once

#include "model/pixhoard_config.h"
#include "ops/operation.h"

#include <QString>
#include <QUrl>
#include <functional>

namespace pxh {

// The login name of this process's user.
QString SystemUserName();
// The login for the local account: the system user's name in the characters the service takes.
QString LocalAccountLogin(const QString& AUserName);
// A new random password, letters and digits.
QString NewLocalAccountPassword();

// Only with the local service as the root and no account in the configuration: starts the service if
// needed, makes the account (another name when the first is taken), and signs in with it on the UI thread.
class TLocalAccountOperation : public TOperation {
public:
    // AOnSignedIn runs on the UI thread after the account went into the configuration (to save it).
    TLocalAccountOperation(IConfigPtr AConfig, QUrl ARoot, std::function<void()> AOnSignedIn = {});
    // Whether the operation has anything to do for this configuration and root.
    static bool IsNeeded(const IConfig& AConfig, const QUrl& ARoot);

protected:
    int DoExecute() override;

private:
    const IConfigPtr FConfig;
    const QUrl FRoot;
    const std::function<void()> FOnSignedIn;
};

} // namespace pxh
