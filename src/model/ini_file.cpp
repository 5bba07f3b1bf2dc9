// INI reading for the key store and the deployment file.
#include "model/ini_file.h"

#include <QDir>
#include <QFile>

namespace pxh {

// Returns the first matching key. Section and key names compare case-insensitively. With
// AAnySection the section is ignored, so a key before any header also counts. A missing file or
// key gives nullopt, while a key present with no value gives an empty string.
std::optional<QString> ReadIniValue(const QString& AFileName, const QString& ASection, const QString& AName,
                                    bool AAnySection) {
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QString section;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            // A header is recognised only when both brackets are on the trimmed line; "[ Main ]"
            // becomes section "Main".
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // eq <= 0 skips lines without "=" and lines that start with "=", which have no name.
        if (eq <= 0)
            continue;
        if (!AAnySection && section.compare(ASection, Qt::CaseInsensitive) != 0)
            continue;
        if (line.left(eq).trimmed().compare(AName, Qt::CaseInsensitive) == 0) {
            QString value = line.mid(eq + 1).trimmed();
            // Only one pair of enclosing quotes is removed, and inner quotes stay.
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return std::nullopt;
}

namespace {
// Only the first entry of a colon-separated list counts, so "/etc/xdg:/opt/xdg" gives "/etc/xdg".
// An unset or empty variable uses the fallback.
QString FirstConfigDir(const char* AVariable, const QString& AFallback) {
    const QString value = qEnvironmentVariable(AVariable).section(':', 0, 0);
    return value.isEmpty() ? AFallback : value;
}
} // namespace

QString MachineKeyStoreFile() {
    return FirstConfigDir("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")) + "/Pixhoard/registry.ini";
}

QString UserKeyStoreFile() {
    return FirstConfigDir("XDG_CONFIG_HOME", QDir::homePath() + "/.config") + "/Pixhoard/registry.ini";
}

} // namespace pxh
