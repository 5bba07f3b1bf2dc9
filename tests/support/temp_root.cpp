/*
 * Creates a throwaway directory tree that stands in for a user's home, XDG folders and a bin
 * folder placed first on PATH. The layout is handed out either as an environment for child
 * processes or applied to this process. The tree lives as long as the TempRoot's temporary
 * directory. The file also holds helpers that write files of a given size and locate the source
 * and build folders.
 */
#include "support/temp_root.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace pxh::test {

TempRoot::TempRoot()
    : FPath(FDir.path()) {
    for (const char* sub : {"home", "runtime", "data", "config", "cache", "bin", "xdg"})
        QDir().mkpath(FPath + "/" + sub);
    // The runtime folder is limited to its owner, the mode XDG runtime directories are expected to
    // have; Qt warns about a runtime folder with wider permissions.
    QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QProcessEnvironment TempRoot::environment() const {
    // Starts from the real environment so PATH, DISPLAY and the like pass through, then points
    // every per-user location into the tree.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home());
    env.insert("XDG_RUNTIME_DIR", runtime());
    env.insert("XDG_DATA_HOME", data());
    env.insert("XDG_CONFIG_HOME", config());
    env.insert("XDG_CACHE_HOME", cache());
    env.insert("XDG_CONFIG_DIRS", FPath + "/xdg");
    env.insert("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    // bin comes first, so a stub placed there wins over an installed program of the same name.
    env.insert("PATH", bin() + ":" + env.value("PATH"));
    env.insert("LANG", "C.UTF-8");
    env.insert("TZ", "UTC");
    // Nothing answers on port 1: a test never reaches, nor starts, the user's local service unless it
    // points these at a fixture of its own.
    env.insert("PIXHOARD_SERVICE_ROOT", "http://127.0.0.1:1/");
    env.insert("PIXHOARD_FTP_INTAKE", "pixhoard@127.0.0.1:1");
    env.insert("PIXHOARD_YADISK_API", "http://127.0.0.1:1/disk/v1/disk/");
    env.insert("PIXHOARD_YADISK_OAUTH", "http://127.0.0.1:1/disk/oauth/");
    return env;
}

void TempRoot::applyToThisProcess() const {
    const QProcessEnvironment env = environment();
    // Only the folder variables are copied into this process; PATH, LANG, TZ and the service
    // addresses stay as they were.
    for (const char* key :
         {"HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_DIRS"})
        qputenv(key, env.value(key).toUtf8());
}

QString WritePatternFile(const QString& APath, qint64 ASize) {
    QFile file(APath);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << APath.toStdString();
    QByteArray block(1 << 16, Qt::Uninitialized);
    for (int i = 0; i < block.size(); ++i)
        block[i] = char((i * 131 + ASize) % 251);
    // Writes whole 64 KiB blocks and then a shorter last one: 100000 bytes go out as 65536 and
    // then 34464, and a size of 0 leaves an empty file.
    for (qint64 left = ASize; left > 0; left -= block.size())
        file.write(block.constData(), std::min<qint64>(left, block.size()));
    return APath;
}

QString SourceDir() {
    // The environment variable, when set, overrides the path compiled in.
    return qEnvironmentVariable("PIXHOARD_SOURCE_DIR", QStringLiteral(PIXHOARD_SOURCE_DIR));
}
QString BinDir() {
    return qEnvironmentVariable("PIXHOARD_BIN_DIR", QStringLiteral(PIXHOARD_BIN_DIR));
}

} // namespace pxh::test
