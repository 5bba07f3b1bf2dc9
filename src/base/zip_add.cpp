// ZipAdd through TProcessRunner.
#include "base/zip_add.h"

#include "base/logger.h"
#include "base/process_runner.h"
#include "base/system_utils.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace pxh {

// The single item becomes a one-element list, so both overloads share the same checks, the same
// command line and one 7z run.
bool ZipAdd(const QString& AArchive, const QString& AItem, int ALevel, const QString& APassword,
            const TZipAddOptions& AOptions) {
    return ZipAdd(AArchive, QStringList{AItem}, ALevel, APassword, AOptions);
}

bool ZipAdd(const QString& AArchive, const QStringList& AItems, int ALevel, const QString& APassword,
            const TZipAddOptions& AOptions) {
    // An empty Program in the options means "7z" is looked up; when that lookup also gives an
    // empty path, the call logs an error and returns false before any process starts.
    const QString program = AOptions.Program.isEmpty() ? FindProgram(QStringLiteral("7z")) : AOptions.Program;
    if (program.isEmpty()) {
        ZRLog(1, TLogMsgType::lmtError, QStringLiteral("ZipAdd: the 7z program was not found"));
        return false;
    }
    if (APassword.contains(QLatin1Char('\n')) || APassword.contains(QLatin1Char('\r'))) {
        ZRLog(1, TLogMsgType::lmtError, QStringLiteral("ZipAdd: a password with a line break is refused"));
        return false;
    }
    // Absolute paths: 7z runs in the executable's folder, and a name starting with "-" or "@" would be
    // read as a switch or a list file.
    const QString archive = QFileInfo(AArchive).absoluteFilePath();

    TProcessRequest request;
    request.Program = program;
    // The arguments are, in order: the "a" command, the zip type, the archive, then "-p" if there
    // is a password, the items, "-ssw" and the level. The level is clamped, so 12 becomes "-mx9"
    // and -3 becomes "-mx0".
    request.Arguments = {QStringLiteral("a"), QStringLiteral("-tzip"), archive};
    if (!APassword.isEmpty()) {
        request.Arguments << QStringLiteral("-p");
        // The trailing '\n' ends the line that 7z reads at its password prompt.
        request.Input = APassword.toUtf8() + '\n';
    }
    for (const QString& item : AItems)
        request.Arguments << QFileInfo(item).absoluteFilePath();
    request.Arguments << QStringLiteral("-ssw") << QStringLiteral("-mx%1").arg(std::clamp(ALevel, 0, 9));
    request.WorkingFolder = AppFolder();
    request.Cancelled = AOptions.Cancelled;

    // This is checked before the run, so a cancelled run deletes only an archive this call
    // created, never one that already held entries.
    const bool existed = QFileInfo::exists(archive);
    TProcessRunner ownRunner;
    // The caller's runner is used when one is given; otherwise a runner local to this call runs
    // 7z.
    TProcessRunner& runner = AOptions.Runner ? *AOptions.Runner : ownRunner;
    const TProcessResult result = runner.Run(request);
    if (result.Succeeded())
        return true;
    if (result.Cancelled && !existed)
        QFile::remove(archive);
    // The log keeps the first 2000 characters of the command line and the last 2000 bytes of 7z's
    // error output. The password is absent from the log because it was sent as input, not as an
    // argument.
    ZRLogFormat(1, TLogMsgType::lmtError, QStringLiteral("ZipAdd: %s %s failed: %s %s"),
                {program, request.Arguments.join(QLatin1Char(' ')).left(2000), result.Error,
                 QString::fromLocal8Bit(result.Errors.right(2000)).trimmed()});
    return false;
}

} // namespace pxh
