// Reads an older installation's settings from the key store into the configuration.
#include "model/old_settings.h"

#include "base/exception.h"
#include "base/logger.h"
#include "model/password_scrambler.h"

#include <QFile>
#include <QTextStream>
#include <stdexcept>

namespace pxh {

namespace {

// Only the word "on", trimmed and in any case, counts as true. A missing value or anything else,
// such as "1", is false.
bool IsOn(const std::optional<QString>& AValue) {
    return AValue && AValue->trimmed().compare(QLatin1String("on"), Qt::CaseInsensitive) == 0;
}

// Wraps one key's values. Lookups lower-case the requested name to match the lower-case names
// ReadKeyStoreKey stores.
class TOldKey {
public:
    explicit TOldKey(QMap<QString, QString> AValues)
        : FValues(std::move(AValues)) {}
    std::optional<QString> Text(const char* AName) const {
        const auto found = FValues.constFind(QString::fromLatin1(AName).toLower());
        if (found == FValues.constEnd())
            return std::nullopt;
        return *found;
    }
    // An integer value that is present must be one: anything else ends the import.
    std::optional<int> Integer(const char* AName) const {
        // An absent value gives nothing rather than throwing; only a present non-number throws.
        const std::optional<QString> text = Text(AName);
        if (!text)
            return std::nullopt;
        bool ok = false;
        const int value = text->trimmed().toInt(&ok);
        if (!ok)
            throw std::runtime_error(std::string("the old value ") + AName + " is no whole number");
        return value;
    }
    // Unlike Integer, a missing or malformed value quietly falls back instead of throwing.
    int IntegerOr(const char* AName, int AFallback) const {
        bool ok = false;
        const int value = Text(AName).value_or(QString()).trimmed().toInt(&ok);
        return ok ? value : AFallback;
    }

private:
    QMap<QString, QString> FValues;
};

// A missing user name or password stores an empty one; a present password is decoded first.
void TakeAccount(IConfig& AConfig, const TOldKey& AKey) {
    AConfig.SetPXHUserActive(true);
    AConfig.SetPXHUser(AKey.Text("svcUserName").value_or(QString()));
    const std::optional<QString> password = AKey.Text("svcPassword");
    AConfig.SetPXHPassword(password ? DecodeOldPassword(*password) : QString());
}

} // namespace

// Every header equal to AKey (case-insensitive) feeds the same map, so repeated sections merge and
// a later name overwrites an earlier one. Names are trimmed and lower-cased. Values keep any
// spaces after "=". No matching header gives nullopt, and a header without values gives an empty
// map.
std::optional<QMap<QString, QString>> ReadKeyStoreKey(const QString& AFileName, const QString& AKey) {
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QTextStream in(&file);
    std::optional<QMap<QString, QString>> values;
    bool inKey = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            inKey = line.mid(1, line.size() - 2).trimmed().compare(AKey, Qt::CaseInsensitive) == 0;
            if (inKey && !values)
                values.emplace();
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (inKey && equals > 0)
            values->insert(line.left(equals).trimmed().toLower(), line.mid(equals + 1));
    }
    return values;
}

// Both markers are removed wherever they occur, not only at the end, before unscrambling.
QString DecodeOldPassword(const QString& AStored) {
    QString text = AStored;
    text.remove(QStringLiteral("::pixhoard"), Qt::CaseInsensitive);
    text.remove(QStringLiteral("::enc64"), Qt::CaseInsensitive);
    return UnscramblePassword(text);
}

// Without the key in the store, nothing changes and the returned place is empty.
TOldDropZonePlace ImportOldSettings(IConfig& AConfig, const QString& AKeyStoreFile, bool AConfigExists) {
    TOldDropZonePlace place;
    const std::optional<QMap<QString, QString>> values = ReadKeyStoreKey(AKeyStoreFile, OldSettingsKey);
    if (!values)
        return place;
    const TOldKey key(*values);
    // For an existing configuration, an active account already wins. Otherwise only "Registered"
    // and the account are read, and a failure is logged without affecting anything else.
    if (AConfigExists) {
        if (AConfig.GetPXHUserActive())
            return place;
        try {
            if (IsOn(key.Text("Registered")))
                TakeAccount(AConfig, key);
        } catch (...) {
            ZRLogException(std::current_exception(), " Read old config registered user data ");
        }
        return place;
    }
    // Order matters here: a malformed HideGlass, Left or Top throws from Integer and skips every
    // later step, leaving earlier settings applied and place partly filled. For example, Top="x"
    // keeps Left but sets no expiry, format, account or proxy.
    try {
        if (const auto text = key.Text("InstantMode"))
            AConfig.SetInstantUpload(IsOn(text));
        if (const auto text = key.Text("SilentMode"))
            AConfig.SetSilentMode(IsOn(text));
        if (const auto value = key.Integer("HideGlass"))
            AConfig.SetShowZoomTool(*value != 0);
        place.Left = key.Integer("Left");
        place.Top = key.Integer("Top");
        // The expiry is set only when its key exists, and a non-numeric value gives 3.
        if (key.Text("DefaultExpire"))
            AConfig.SetLastExpire(key.IntegerOr("DefaultExpire", 3));
        // On a first-run import the upload format is always reset to 0, whatever the old store
        // holds.
        AConfig.SetUploadFormat(0);
        if (IsOn(key.Text("Registered")))
            TakeAccount(AConfig, key);
        if (IsOn(key.Text("Proxy"))) {
            AConfig.SetProxyActive(true);
            AConfig.SetProxyAuthorization(IsOn(key.Text("ProxyAuthorize")));
            AConfig.SetProxyHost(key.Text("ProxyHost").value_or(QString()));
            AConfig.SetProxyPort(key.IntegerOr("ProxyPort", 8080));
            // Reads back the value just set, so user and password are copied only when
            // ProxyAuthorize was on. The proxy password is stored as read, without
            // DecodeOldPassword.
            if (AConfig.GetProxyAuthorization()) {
                AConfig.SetProxyUser(key.Text("ProxyUsername").value_or(QString()));
                AConfig.SetProxyPassword(key.Text("ProxyPassword").value_or(QString()));
            }
        }
    } catch (...) {
        ZRLogException(std::current_exception(), " Read old config ");
    }
    return place;
}

} // namespace pxh
