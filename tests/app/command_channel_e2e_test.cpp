// The command channel between real processes: hostile lines handed to the running instance are each
// refused with one log line, and the instance still serves the next good line.
#include "support/program_runner.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace pxh::test {
namespace {

int Count(const QString& AText, const QString& AWhat) {
    return int(AText.count(AWhat));
}

TEST(CommandChannelProcess, BadLinesAreRefusedAndTheNextGoodLineStillRuns) {
    TempRoot root;
    auto first = StartProgram(root, "pixhoard", {});
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(root.runtime() + "/pixhoard/pixhoard.sock"); }));
    const QString folder = root.home() + "/pictures";
    ASSERT_TRUE(QDir().mkpath(folder));

    struct TCase {
        const char* Name;
        QStringList Arguments;
        const char* Refusal;
        int Exit = 0; // 3: the client names a missing file on standard error; the instance refuses it too
    };
    const TCase cases[] = {
        {"unknown command", {"pxh://app?op=format-disk"}, "Unknown command"},
        {"relative missing path", {"none.png"}, "Unknown command", 3},
        {"missing path", {root.home() + "/none.png"}, "Unknown command", 3},
        {"file link", {"--url", "file:///etc/passwd"}, "Unknown command"},
        {"javascript link", {"--url", "javascript:alert(1)"}, "Unknown command"},
        {"plain path from a browser", {"--url", folder}, "Unknown command"},
        {"download of a local file",
         {"--url", "pxh://app?op=download&url=file:///etc/passwd"},
         "Not an http"},
        {"key without a sign-in", {"--url", "pxh://app?key=stolen"}, "No sign-in"},
        {"token without a cloud-disk connect",
         {"--url", "pxh://app/?yandex#access_token=X&expires_in=60"},
         "No cloud-disk connect"},
        {"long line", {"/" + QString(100000, 'a')}, "Line too long", 3},
        {"invalid UTF-8", {QString::fromUtf8("/tmp/\xff\xfe")}, "Unreadable", 3},
    };
    int round = 0;
    for (const TCase& c : cases) {
        ++round;
        const QString before = ReadLogs(root);
        const TRunResult run = RunProgram(root, "pixhoard", c.Arguments);
        ASSERT_EQ(run.ExitCode, c.Exit) << c.Name << run.Err.toStdString();
        EXPECT_EQ(run.Err.contains("does not exist"), c.Exit == 3) << c.Name << run.Err.toStdString();
        // The good line: an existing folder, handed over from the command line.
        ASSERT_EQ(RunProgram(root, "pixhoard", {folder}).ExitCode, 0) << c.Name;
        ASSERT_TRUE(WaitFor([&] { return Count(ReadLogs(root), "PublishFiles with 1 path(s)") == round; }))
            << c.Name;
        const QString added = ReadLogs(root).mid(before.size());
        EXPECT_EQ(Count(added, QString("WMSendToProcess: ") + c.Refusal), 1) << c.Name << added.toStdString();
        EXPECT_FALSE(added.contains("stolen")) << c.Name;
    }
    EXPECT_TRUE(IsRunning(*first));
    EXPECT_EQ(Terminate(*first), 0);
}

} // namespace
} // namespace pxh::test
