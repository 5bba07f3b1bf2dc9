// Making the local account on first start and signing in with it.
#include "engine/local_account.h"

#include "base/logger.h"
#include "engine/local_service.h"
#include "ops/ui_bridge.h"

#include <QRandomGenerator>
#include <pwd.h>
#include <unistd.h>

namespace pxh {

namespace {

// Names tried when the first is taken on the service (an account made by hand, or by an earlier install).
constexpr int NameTries = 5;

} // namespace

// $USER is not set in every session.
QString SystemUserName() {
    if (const passwd* entry = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

QString LocalAccountLogin(const QString& AUserName) {
    QString login;
    for (const QChar c : AUserName)
        if ((c.isLetterOrNumber() && c.unicode() < 128) || c == '.' || c == '_' || c == '-')
            login += c;
    login = login.left(48);
    // The service keeps these names for itself.
    if (login.isEmpty() || login == QLatin1String("guest") || login == QLatin1String("pixhoard"))
        login = QStringLiteral("user") + (login.isEmpty() ? QString() : '-' + login);
    return login;
}

QString NewLocalAccountPassword() {
    static constexpr char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    QString password;
    for (int i = 0; i < 32; ++i)
        password += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet) - 1)]);
    return password;
}

TLocalAccountOperation::TLocalAccountOperation(IConfigPtr AConfig, QUrl ARoot,
                                               std::function<void()> AOnSignedIn)
    : FConfig(std::move(AConfig))
    , FRoot(std::move(ARoot))
    , FOnSignedIn(std::move(AOnSignedIn)) {}

bool TLocalAccountOperation::IsNeeded(const IConfig& AConfig, const QUrl& ARoot) {
    return IsLocalServiceRoot(ARoot) && !AConfig.GetPXHUserActive() && AConfig.GetPXHUser().isEmpty();
}

int TLocalAccountOperation::DoExecute() {
    if (!FConfig || !IsNeeded(*FConfig, FRoot))
        return 0;
    // The password goes only to the service that proves it is ours.
    if (const QString problem = LocalServiceProblem(FRoot, LocalServiceStartWait); !problem.isEmpty()) {
        ZRLog(QStringLiteral("TLocalAccountOperation: no account made: ") + problem);
        return 1;
    }
    const QString base = LocalAccountLogin(SystemUserName());
    const QString password = NewLocalAccountPassword();
    for (int attempt = 1; attempt <= NameTries; ++attempt) {
        if (WasCancelled())
            return ExitCodeCancelled;
        const QString login = attempt == 1 ? base : base + '-' + QString::number(attempt);
        switch (MakeLocalAccount(FRoot, login, password)) {
        case TLocalAccount::laTaken:
            continue;
        case TLocalAccount::laFailed:
            ZRLog(QStringLiteral("TLocalAccountOperation: the local service made no account"));
            return 1;
        case TLocalAccount::laMade:
            RunOnUi([&] {
                // The user may have signed in meanwhile: that account stays.
                if (!IsNeeded(*FConfig, FRoot))
                    return;
                FConfig->SetPXHUser(login);
                FConfig->SetPXHPassword(password);
                FConfig->SetPXHUserActive(true);
                ZRLog(QStringLiteral("TLocalAccountOperation: signed in to the local service as ") + login);
                if (FOnSignedIn)
                    FOnSignedIn();
            });
            return 0;
        }
    }
    ZRLog(QStringLiteral("TLocalAccountOperation: every name tried is taken on the local service"));
    return 1;
}

} // namespace pxh
