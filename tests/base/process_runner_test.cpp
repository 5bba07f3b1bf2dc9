// StartDetached: the child runs on its own, reads nothing of ours and writes only where it is told.
#include "base/process_runner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

namespace pxh {
namespace {

QByteArray ReadWhenEndsWith(const QString& APath, const QByteArray& AEnd) {
    QElapsedTimer waited;
    waited.start();
    QByteArray text;
    while (waited.elapsed() < 10000) {
        QFile file(APath);
        if (file.open(QIODevice::ReadOnly))
            text = file.readAll();
        if (text.endsWith(AEnd))
            break;
        QThread::msleep(20);
    }
    return text;
}

// Our standard input for the duration: a pipe nobody writes to, so a child that inherited it would wait.
class TSilentInput {
public:
    TSilentInput() {
        if (::pipe(FPipe) == 0) {
            FSaved = ::dup(STDIN_FILENO);
            ::dup2(FPipe[0], STDIN_FILENO);
        }
    }
    ~TSilentInput() {
        if (FSaved >= 0) {
            ::dup2(FSaved, STDIN_FILENO);
            ::close(FSaved);
        }
        ::close(FPipe[0]);
        ::close(FPipe[1]);
    }
    TSilentInput(const TSilentInput&) = delete;
    TSilentInput& operator=(const TSilentInput&) = delete;

private:
    int FPipe[2] = {-1, -1};
    int FSaved = -1;
};

TEST(StartDetached, ChildGetsNoInputAndAppendsBothOutputsToTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString output = dir.filePath("output.txt");
    {
        QFile seed(output);
        ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
        seed.write("kept\n");
    }
    TProcessRequest request;
    request.Program = QStringLiteral("sh");
    request.Arguments = {"-c", "cat; pwd -P; echo \"$PXH_MARK\"; echo problem >&2; echo done"};
    request.WorkingFolder = dir.path();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PXH_MARK", "marked");
    request.Environment = environment;
    request.OutputFile = output;

    TSilentInput input;
    ASSERT_TRUE(StartDetached(request));
    const QByteArray expected =
        "kept\n" + QDir(dir.path()).canonicalPath().toUtf8() + "\nmarked\nproblem\ndone\n";
    EXPECT_EQ(ReadWhenEndsWith(output, "done\n"), expected);
}

TEST(StartDetached, AProgramThatDoesNotExistIsNotStarted) {
    QTemporaryDir dir;
    EXPECT_FALSE(StartDetached({.Program = dir.filePath("no-such-program")}));
}

} // namespace
} // namespace pxh
