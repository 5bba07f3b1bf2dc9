// Reading the deployment values from the environment and "deployment.ini".
#include "model/deployment.h"

#include "base/app_paths.h"
#include "model/ini_file.h"

namespace pxh {

namespace {

// The environment wins over the file. A variable that is set but blank after trimming falls
// through to "deployment.ini" in the data folder, where AName is looked up in any section. A
// missing file or key gives an empty string.
QString DeploymentValue(const char* AName) {
    const QString fromEnv = qEnvironmentVariable(AName).trimmed();
    if (!fromEnv.isEmpty())
        return fromEnv;
    return ReadIniValue(PathAppData() + "deployment.ini", QString(), QString::fromLatin1(AName), true)
        .value_or(QString());
}

QUrl RootUrl(const QString& AText, const QString& ADefault) {
    QUrl url(AText.isEmpty() ? ADefault : AText);
    if (!url.isValid() || url.host().isEmpty())
        url = QUrl(ADefault);
    if (!url.path().endsWith('/'))
        url.setPath(url.path() + '/');
    return url;
}

} // namespace

TDeployment TDeployment::Load() {
    TDeployment result;
    bool portOk = false;
    // A missing or non-numeric value leaves portOk false and keeps the default 47800. The upper
    // bound keeps the derived intake port below 65536.
    const int localPort = DeploymentValue("PIXHOARD_LOCAL_PORT").toInt(&portOk);
    // The intake listens 21 above the service's own port.
    if (portOk && localPort > 0 && localPort < 65536 - 21)
        result.LocalServicePort = localPort;
    result.ServiceRoot = RootUrl(DeploymentValue("PIXHOARD_SERVICE_ROOT"),
                                 QStringLiteral("http://127.0.0.1:%1/").arg(result.LocalServicePort));
    result.YaDiskAPI = RootUrl(DeploymentValue("PIXHOARD_YADISK_API"),
                               QStringLiteral("https://cloud-api.yandex.net:443/v1/disk/"));
    // Unlike the two roots, the sign-in page gets no trailing slash and no host check. Only an
    // invalid or empty value is replaced.
    result.YaDiskOAuth = QUrl(DeploymentValue("PIXHOARD_YADISK_OAUTH"));
    if (!result.YaDiskOAuth.isValid() || result.YaDiskOAuth.isEmpty())
        result.YaDiskOAuth = QUrl(QStringLiteral("https://oauth.yandex.ru/authorize"));
    result.ExtraCAFile = DeploymentValue("PIXHOARD_EXTRA_CA");

    QString intake = DeploymentValue("PIXHOARD_FTP_INTAKE");
    if (intake.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive))
        intake = intake.mid(6);
    while (intake.endsWith('/'))
        intake.chop(1);
    // The last "@" splits account from host, so an account may itself contain "@". A leading "@"
    // (at 0) keeps the default account but still drops the "@".
    const qsizetype at = intake.lastIndexOf('@');
    result.IntakeUser = at > 0 ? intake.left(at) : QStringLiteral("pixhoard");
    QString hostPort = at >= 0 ? intake.mid(at + 1) : intake;
    const qsizetype colon = hostPort.lastIndexOf(':');
    // A port that does not parse or is out of range leaves IntakePort at 21, yet the text after
    // the colon is removed either way. An empty hostPort with no colon, such as an empty value or
    // a lone "@", means the local service's intake: 47821 by default.
    if (colon > 0) {
        bool ok = false;
        const int port = hostPort.mid(colon + 1).toInt(&ok);
        if (ok && port > 0 && port < 65536)
            result.IntakePort = port;
        hostPort = hostPort.left(colon);
    } else if (hostPort.isEmpty()) {
        result.IntakePort = result.LocalServicePort + 21;
    }
    result.IntakeHost = hostPort.isEmpty() ? result.ServiceRoot.host() : hostPort;
    return result;
}

// This function-local static is loaded on the first call only. Later changes to the environment or
// to the file are not seen by this process.
const TDeployment& TDeployment::Current() {
    static const TDeployment values = Load();
    return values;
}

// Plain concatenation: since ServiceRoot ends in "/", "upload" gives root + "upload", and a
// leading slash in APath would be kept.
QString TDeployment::ServiceURL(const QString& APath) const {
    return ServiceRoot.toString() + APath;
}

} // namespace pxh
