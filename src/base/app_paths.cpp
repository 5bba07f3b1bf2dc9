// The data folder and the private runtime folder, kept to the owner's rights only.
#include "base/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace pxh {

namespace {
QString WithSlash(QString APath) {
    if (!APath.endsWith('/'))
        APath += '/';
    return APath;
}
} // namespace

// Reads XDG_DATA_HOME and falls back to ~/.local/share when it is unset or empty; the result
// always ends in a slash, for example "/home/u/.local/share/Pixhoard/".
QString PathAppData() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + "/.local/share";
    return WithSlash(base) + "Pixhoard/";
}

// Without XDG_RUNTIME_DIR the runtime folder is the data folder itself, not a subfolder of it.
QString PathRuntime() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return PathAppData();
    return WithSlash(runtime) + "pixhoard/";
}

// Succeeds only for a real directory, not a symbolic link, owned by the effective user with no
// group or other rights.
bool EnsurePrivateFolder(const QString& AFolder) {
    const QString clean = QDir::cleanPath(AFolder);
    const QByteArray path = QFile::encodeName(clean);
    QDir().mkpath(QFileInfo(clean).absolutePath());
    // EEXIST is let through so that a folder made earlier is checked below rather than refused.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

} // namespace pxh
