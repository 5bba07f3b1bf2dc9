// ZipAdd with the real 7z, the process runner's exit, cancel and timeout handling, and the autostart entry.
#include "base/autorun.h"
#include "base/process_runner.h"
#include "base/zip_add.h"
#include "support/skip.h"
#include "support/temp_root.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

namespace pxh::test {
namespace {

// Opening with WriteOnly creates the file or truncates an existing one, so after each call the
// file holds exactly AData.
void WriteFile(const QString& AName, const QByteArray& AData) {
    QFile file(AName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AData);
}

// Runs the real 7z that FindProgram locates through a new TProcessRunner. The tests use this run
// as a reader independent of ZipAdd to inspect what ZipAdd wrote.
TProcessResult SevenZip(const QStringList& AArguments) {
    TProcessRunner runner;
    return runner.Run({FindProgram("7z"), AArguments, {}, {}, {}, {}, 60000, {}});
}

QString Listing(const QString& AArchive) {
    // With "-slt", 7z prints each entry's properties as "Key = value" lines. The tests search that
    // text for "Path = " and "Encrypted = +".
    const TProcessResult result = SevenZip({"l", "-slt", "-p-", AArchive});
    EXPECT_TRUE(result.Succeeded()) << result.Errors.toStdString();
    return QString::fromUtf8(result.Output);
}

// A stand-in for 7z that exits with the given status or runs the given shell text.
QString FakeProgram(const TempRoot& ARoot, const QString& AName, const QString& AScript) {
    // The script goes into the temporary root's bin folder with owner-only read, write and execute
    // bits, so ZipAdd can be pointed at it as its program. AScript alone decides how the run ends.
    const QString path = ARoot.bin() + "/" + AName;
    WriteFile(path, ("#!/bin/sh\n" + AScript + "\n").toUtf8());
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

class ZipAddTest : public testing::Test {
protected:
    // Skips the whole fixture when no 7z is found. It then builds a 5000-byte file and a folder
    // with a nested subfolder, so both single-file and recursive folder adding are exercised.
    void SetUp() override {
        if (FindProgram("7z").isEmpty())
            PXH_SKIP("7z is not installed (Debian package p7zip-full)");
        WriteFile(Root.path() + "/photo.png", QByteArray(5000, 'p'));
        QDir().mkpath(Root.path() + "/album/inner");
        WriteFile(Root.path() + "/album/one.txt", "one");
        WriteFile(Root.path() + "/album/inner/two.txt", "two");
    }
    TempRoot Root;
};

TEST_F(ZipAddTest, AddsAFileAndAFolder) {
    const QString archive = Root.path() + "/out.zip";
    // Both calls write into one archive, so the second must add to what the first created. The
    // listing must show photo.png at the top and album's nested file under its relative path.
    ASSERT_TRUE(ZipAdd(archive, Root.path() + "/photo.png", 5, ""));
    ASSERT_TRUE(ZipAdd(archive, Root.path() + "/album", 9, ""));
    const QString list = Listing(archive);
    EXPECT_TRUE(list.contains("Path = photo.png")) << list.toStdString();
    EXPECT_TRUE(list.contains("Path = album/inner/two.txt")) << list.toStdString();
    // No password was given, so no entry may carry the encrypted marker.
    EXPECT_FALSE(list.contains("Encrypted = +"));
    // A second, independent reader accepts the archive too.
    QProcess unzip;
    unzip.start("unzip", {"-tq", archive});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();
}

// Several items in one run, a file, a folder and a name like a switch, land side by side.
TEST_F(ZipAddTest, AddsSeveralItemsInOneRun) {
    // A file literally named "-mx0" has the shape of a 7z compression switch. The listing must
    // still show it as an ordinary entry beside the others.
    WriteFile(Root.path() + "/-mx0", "dash");
    const QString archive = Root.path() + "/several.zip";
    ASSERT_TRUE(ZipAdd(archive,
                       QStringList{Root.path() + "/photo.png", Root.path() + "/album", Root.path() + "/-mx0"},
                       5, ""));
    const QString list = Listing(archive);
    for (const char* path : {"Path = photo.png", "Path = album/inner/two.txt", "Path = -mx0"})
        EXPECT_TRUE(list.contains(path)) << path << "\n" << list.toStdString();
}

TEST_F(ZipAddTest, PasswordGoesThroughStandardInputOnly) {
    const QString archive = Root.path() + "/secret.zip";
    // ZIP's classic encryption takes ASCII passwords only (7z refuses others with status 2).
    const QString password = QStringLiteral("-p \" ;$&'` x");
    TProcessRunner runner;
    // The runner is handed in so that the argument list of its last run can be read back
    // afterwards.
    ASSERT_TRUE(ZipAdd(archive, Root.path() + "/photo.png", 5, password, {{}, &runner, {}}));
    const QStringList arguments = runner.LastArguments();
    EXPECT_TRUE(arguments.contains("-p"));
    // mid(3) drops the leading "-p " of the password, so the loop searches every argument for the
    // distinctive rest of it, and the bare "-p" switch cannot trigger a false hit.
    for (const QString& argument : arguments)
        EXPECT_FALSE(argument.contains(password.mid(3))) << argument.toStdString();
    EXPECT_TRUE(Listing(archive).contains("Encrypted = +"));
    EXPECT_TRUE(SevenZip({"t", "-p" + password, archive}).Succeeded());
    EXPECT_FALSE(SevenZip({"t", "-pwrong", archive}).Succeeded());
    QProcess unzip;
    unzip.start("unzip", {"-tq", "-P" + password, archive}); // joined: the password begins with "-"
    ASSERT_TRUE(unzip.waitForFinished(60000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();
    // A password containing a line break is expected to be refused outright.
    EXPECT_FALSE(ZipAdd(Root.path() + "/x.zip", Root.path() + "/photo.png", 5, "two\nlines"));
}

TEST_F(ZipAddTest, FailuresAreFailures) {
    // Program empty means ZipAdd's default archiver. Otherwise the given path replaces it.
    struct TCase {
        const char* What;
        QString Archive;
        QString Item;
        QString Program;
    };
    const QString fine = Root.path() + "/fine.zip";
    // The five cases are: an item that does not exist; an archive path below a regular file, so
    // its folder cannot exist; a program path that does not exist; a fake that exits with status
    // 1; and a fake whose shell kills itself with SIGKILL, so it leaves no exit status. Every case
    // must return false.
    for (const TCase& testCase :
         {TCase{"missing item", fine, Root.path() + "/nothing", {}},
          TCase{"unwritable target", Root.path() + "/photo.png/a.zip", Root.path() + "/photo.png", {}},
          TCase{"no 7z", fine, Root.path() + "/photo.png", Root.path() + "/bin/absent-7z"},
          TCase{"warning status", fine, Root.path() + "/photo.png", FakeProgram(Root, "warn7z", "exit 1")},
          TCase{"killed", fine, Root.path() + "/photo.png", FakeProgram(Root, "crash7z", "kill -9 $$")}})
        EXPECT_FALSE(ZipAdd(testCase.Archive, testCase.Item, 5, "", {testCase.Program, nullptr, {}}))
            << testCase.What;
}

TEST_F(ZipAddTest, CancelStopsTheArchiverAndRemovesItsArchive) {
    const QString archive = Root.path() + "/partial.zip";
    // The fake writes a file at its third argument, where the archive path is expected. It then
    // waits on a 30-second sleep running in the background.
    const QString slow = FakeProgram(Root, "slow7z", "echo partial > \"$3\"\nsleep 30 & wait");
    QElapsedTimer clock;
    clock.start();
    // The cancel callback turns true after 300 ms. ZipAdd must then give up, and it must do so
    // well inside 5 s, far short of the 30-second sleep.
    EXPECT_FALSE(ZipAdd(archive, Root.path() + "/photo.png", 5, "",
                        {slow, nullptr, [&] { return clock.elapsed() > 300; }}));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(QFileInfo::exists(archive));
}

TEST(ProcessRunner, ReportsStatusInputAndOutput) {
    TProcessRunner runner;
    // The script reads one line from standard input, echoes it, writes to standard error and exits
    // with 3. This checks the input feed, the separate capture of both streams, and that a nonzero
    // status is not success.
    TProcessRequest request{"/bin/sh", {"-c", "read line; echo \"got $line\"; echo err >&2; exit 3"}};
    request.Input = QByteArray("hello\n");
    const TProcessResult result = runner.Run(request);
    EXPECT_TRUE(result.Started);
    EXPECT_EQ(result.ExitCode, 3);
    EXPECT_FALSE(result.Succeeded());
    EXPECT_EQ(result.Output, "got hello\n");
    EXPECT_EQ(result.Errors, "err\n");

    // A program that cannot be found reports Started as false, while /bin/true is plain success.
    EXPECT_FALSE(runner.Run({"/no/such/program"}).Started);
    EXPECT_TRUE(runner.Run({"/bin/true"}).Succeeded());
}

TEST(ProcessRunner, TimeoutEndsTheWholeProcessGroup) {
    TempRoot root;
    const QString pidFile = root.path() + "/child.pid";
    TProcessRunner runner;
    // With sh -c, the argument after the script becomes $0, so the background sleep's pid lands in
    // pidFile. The shell then waits on that sleep, so only ending the whole group also ends the
    // sleep.
    TProcessRequest request{"/bin/sh", {"-c", "sleep 30 & echo $! > \"$0\"; wait", pidFile}};
    request.TimeoutMs = 300;
    QElapsedTimer clock;
    clock.start();
    const TProcessResult result = runner.Run(request);
    EXPECT_TRUE(result.TimedOut);
    EXPECT_FALSE(result.Succeeded());
    EXPECT_LT(clock.elapsed(), 5000);
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // toInt yields 0 for text it cannot read, and ASSERT_GT rejects that.
    const pid_t child = file.readAll().trimmed().toInt();
    ASSERT_GT(child, 0);
    // The grandchild is gone too (a zombie until init reaps it, so give it a moment).
    QElapsedTimer wait;
    wait.start();
    // kill with signal 0 only probes whether the pid exists. The loop polls every 20 ms for up to
    // 3 s, until the process is gone or its /proc stat shows state Z after the closing parenthesis
    // of its name.
    while (::kill(child, 0) == 0 && wait.elapsed() < 3000) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        if (stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z "))
            break;
        usleep(20000);
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
    // Passes when the stat file no longer opens, meaning the process is gone, or when the process
    // is a zombie.
    EXPECT_TRUE(!stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ")) << "sleep still runs";
}

TEST(Autorun, EntryRunsThePathAndIsWrittenOnlyWhenNeeded) {
    TempRoot root;
    root.applyToThisProcess();
    // The path holds a space, a double quote, a dollar sign, backticks, a backslash, a percent
    // sign and single quotes. Each of these needs escaping in a desktop entry's Exec value, and
    // splitting the value back must yield the path as a single argument.
    const QString path = root.path() + "/my apps/pix\"hoard $HOME `x` \\ 100% 'q'";
    SetAutorun(path, true);
    const QString fileName = AutorunFileName();
    ASSERT_TRUE(fileName.startsWith(root.config()));
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString exec;
    // If several Exec= lines existed, the last one would win.
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n'))
        if (line.startsWith("Exec="))
            exec = line.mid(5);
    file.close();
    EXPECT_EQ(SplitDesktopExecValue(exec), QStringList{path}) << exec.toStdString();

    // Both the modification time and the metadata-change time are kept. After a 20 ms pause,
    // enabling again with the same path must leave both unchanged, so the file must not be
    // rewritten.
    const QDateTime written = QFileInfo(fileName).lastModified();
    const auto inode = QFileInfo(fileName).fileTime(QFileDevice::FileMetadataChangeTime);
    usleep(20000);
    SetAutorun(path, true);
    EXPECT_EQ(QFileInfo(fileName).lastModified(), written);
    EXPECT_EQ(QFileInfo(fileName).fileTime(QFileDevice::FileMetadataChangeTime), inode);

    // Disabling removes the file. A second disable, with the file already gone, must pass without
    // throwing.
    SetAutorun(path, false);
    EXPECT_FALSE(QFileInfo::exists(fileName));
    SetAutorun(path, false);

    // The autostart folder's place taken by a file: the caller hears of it.
    ASSERT_TRUE(QDir(root.config() + "/autostart").removeRecursively());
    WriteFile(root.config() + "/autostart", "not a folder");
    EXPECT_THROW(SetAutorun(path, true), EOSError);
}

} // namespace
} // namespace pxh::test
