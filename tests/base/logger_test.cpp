// Tests of the log file: line layout, levels, the global functions, rotation, failures and threads.
#include "base/exception.h"
#include "base/logger.h"
#include "support/temp_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pxh {
namespace {

// An EPixhoard subclass. It checks that an exception passed by reference is logged under its own
// class name.
PXH_DECLARE_EXCEPTION(ETestFailure, EPixhoard);

// Stored in errno before logging calls. An unchanged errno afterwards shows that the logger left
// errno as it found it.
constexpr int SomeErrno = 4242;
const QString Name = QStringLiteral("Pixhoard.log");

// A file that cannot be opened reads as empty.
QByteArray ReadAll(const QString& APath) {
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file's lines; fails the test on a line break that is not CR LF or a missing final one.
QStringList Lines(const QString& APath) {
    const QString text = QString::fromUtf8(ReadAll(APath));
    EXPECT_EQ(text.count(u'\n'), text.count(QStringLiteral("\r\n"))) << APath.toStdString();
    EXPECT_TRUE(text.isEmpty() || text.endsWith(QStringLiteral("\r\n"))) << APath.toStdString();
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // The text always ends in CR LF, so split leaves an empty last element, which is dropped.
    // Empty text becomes an empty list.
    lines.removeLast();
    return lines;
}

QString DateText(const QDate& ADate) {
    // The same system-locale short date the logger writes in its banner lines.
    return QLocale::system().toString(ADate, QLocale::ShortFormat);
}

class LoggerTest : public testing::Test {
protected:
    // Clears the global logger so that no test's logger outlives the test.
    void TearDown() override { SetGlobalLogger(nullptr); }

    // A logger in FDir on the fixture's clock (or the real one).
    std::shared_ptr<TZRLogger> Make(bool AReCreate = false, std::int64_t ALimit = std::int64_t{1} << 30,
                                    bool ADaily = true, bool ARealClock = false) {
        TZRLoggerHooks hooks;
        if (!ARealClock)
            hooks.Clock = [this] { return FNow; };
        // FMove is empty unless a test assigns it before calling Make.
        hooks.MoveNoReplace = FMove;
        return std::make_shared<TZRLogger>(FDir, Name, AReCreate, ADaily, ALimit, std::move(hooks));
    }

    QString DayFile(const QDate& ADate) const {
        // With FNow on 2021-07-23 this gives FDir + "/Pixhoard.log_2021_07_23.log".
        return FDir + "/" + Name + ADate.toString(u"_yyyy_MM_dd") + ".log";
    }
    QString DayFile() const { return DayFile(FNow.date()); }
    // A name stamped to the second, such as Pixhoard.log_2021_07_23_12_34_56. Backups add an
    // optional "_n" and ".lbk" to it.
    QString BackupBase() const { return FDir + "/" + Name + FNow.toString(u"_yyyy_MM_dd_HH_mm_ss"); }
    QStringList Backups() const { return QDir(FDir).entryList({"*.lbk"}, QDir::Files, QDir::Name); }
    // Every line starts with the time to the millisecond and the id of the thread that wrote it,
    // which is the test thread here.
    QString Prefix() const {
        return FNow.toString(u"HH:mm:ss.zzz") + " [" + QString::number(::gettid()) + "] ";
    }
    // The two lines at the top of every file that continues the log after a rotation.
    QStringList Continued() const {
        return {Prefix() + "---------- Log Continue: " + DateText(FNow.date()) + " ",
                Prefix() + "---------- Log Level: 00"};
    }

    test::TempRoot FRoot;
    QString FDir = FRoot.appData();
    QDateTime FNow{QDate(2021, 7, 23), QTime(12, 34, 56, 789)};
    std::function<int(const QByteArray&, const QByteArray&)> FMove;
};

TEST_F(LoggerTest, WritesTheLayoutOfBothModes) {
    struct TCase {
        bool Daily;
        QString File;
        QString LinePrefix;
    };
    const QString date = DateText(FNow.date());
    // A daily file carries the date in its name. The other file has a fixed name and puts the date
    // plus ":" before every line except the Finished banner.
    const std::vector<TCase> cases{{true, "Pixhoard.log_2021_07_23.log", ""},
                                   {false, "Pixhoard.log.log", date + ":"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        auto logger = Make(false, std::int64_t{1} << 30, c.Daily);
        logger->OutMessage(0, TLogMsgType::lmtWarning, QStringLiteral("Grüße ✓"));
        // Destroying the logger writes the Finished banner and two blank lines.
        logger.reset();
        const QString p = c.LinePrefix + Prefix();
        const QString expected = p + "---------- Started: " + date + " ----------\r\n" + p +
                                 "---------- Log Level: 00\r\n" + p + "Grüße ✓\r\n" +
                                 "---------- Log Finished: " + date + " ----------\r\n\r\n\r\n";
        EXPECT_EQ(QString::fromUtf8(ReadAll(FDir + "/" + c.File)), expected);
    }
}

TEST_F(LoggerTest, WritesOnlyLevelsUpToTheCurrentOne) {
    auto logger = Make();
    logger->OutMessage(1, TLogMsgType::lmtInfo, "hidden");
    logger->SetLevel(1);
    // Setting the same level again writes nothing, so only one "Set Log Level: 01" line appears.
    // Levels are written as two hex digits.
    logger->SetLevel(1);
    logger->OutMessage(1, TLogMsgType::lmtInfo, "shown");
    logger->OutMessage(2, TLogMsgType::lmtInfo, "deeper");
    logger->SetLevel(0x1F);
    // mid(2) skips the Started and Log Level banners.
    EXPECT_EQ(Lines(DayFile()).mid(2), QStringList({Prefix() + "--- Set Log Level: 01", Prefix() + "shown",
                                                    Prefix() + "--- Set Log Level: 1F"}));
}

TEST_F(LoggerTest, GlobalFunctionsWriteTheirLinesAndKeepErrno) {
    struct TCase {
        const char* Name;
        std::function<void()> Call;
        QString Expected; // empty: nothing is written
    };
    const auto own = std::make_exception_ptr(EAbort("stop"));
    // Control characters in a message are written as backslash escapes, so one call always makes
    // one line. A thrown value that is not an exception class is named "Exception" with the text
    // "unknown exception".
    const std::vector<TCase> cases{
        {"text", [] { ZRLog("plain"); }, "plain"},
        {"level above", [] { ZRLog(1, TLogMsgType::lmtInfo, "hidden"); }, ""},
        {"format",
         [] {
             ZRLogFormat("%d of %s", {3, "x"});
         },
         "3 of x"},
        {"format above level", [] { ZRLogFormat(1, TLogMsgType::lmtInfo, "%d", {1}); }, ""},
        {"bad format", [] { ZRLogFormat("%d of %s", {3}); }, "ZRLog invalid arguments for: %d of %s"},
        {"own exception", [&] { ZRLogException(own, " TPixhoardEngine.Create "); },
         R"(EXCEPTION "EAbort" TPixhoardEngine.Create : stop)"},
        {"own subclass by reference", [] { ZRLogException(ETestFailure("disk"), " X "); },
         R"(EXCEPTION "ETestFailure" X : disk)"},
        {"std exception", [] { ZRLogException(std::make_exception_ptr(std::runtime_error("boom")), " X "); },
         R"(EXCEPTION "std::runtime_error" X : boom)"},
        {"foreign exception", [] { ZRLogException(std::make_exception_ptr(42), " X "); },
         R"(EXCEPTION "Exception" X : unknown exception)"},
        {"exception with format",
         [&] {
             ZRLogExceptionFormat(own, "step %d of %s", {2, "send"});
         },
         R"(EXCEPTION "EAbort". step 2 of send: stop)"},
        {"exception with bad format", [&] { ZRLogExceptionFormat(own, "step %d", {}); },
         R"(EXCEPTION "EAbort". ZRLogException invalid arguments for: step %d: stop)"},
        // A line break inside what is logged (a link from a web page) must not forge a line of its own.
        {"line breaks", [] { ZRLog("link http://a/\r\n12:00:00.000 [1] Signed in\nend\x01"); },
         R"(link http://a/\r\n12:00:00.000 [1] Signed in\nend\x01)"},
        {"line break in an exception",
         [] { ZRLogException(std::make_exception_ptr(std::runtime_error("a\nb")), " X "); },
         R"(EXCEPTION "std::runtime_error" X : a\nb)"},
    };
    // One global logger serves all cases. Each case compares the lines before and after its own
    // call, so the cases do not depend on each other.
    SetGlobalLogger(Make());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QStringList before = Lines(DayFile());
        errno = SomeErrno;
        c.Call();
        EXPECT_EQ(errno, SomeErrno);
        const QStringList after = Lines(DayFile());
        // An empty Expected means the call is filtered out by level and adds no line.
        if (c.Expected.isEmpty())
            EXPECT_EQ(after, before);
        else
            EXPECT_EQ(after, before + QStringList{Prefix() + c.Expected});
    }
}

TEST_F(LoggerTest, GlobalFunctionsDoNothingWithoutALogger) {
    // Every global function must be a no-op that keeps errno while no logger is set.
    const auto callAll = [] {
        errno = SomeErrno;
        ZRLog("a");
        ZRLog(0, TLogMsgType::lmtError, "b");
        ZRLogFormat("%s", {"c"});
        ZRLogFormat(0, TLogMsgType::lmtInfo, "%d", {1});
        ZRLogException(std::make_exception_ptr(EAbort("e")), " X ");
        ZRLogExceptionFormat(std::make_exception_ptr(EAbort("e")), "%d", {1});
        EXPECT_EQ(errno, SomeErrno);
    };
    callAll(); // before any logger exists

    // The weak pointer shows when the global slot has released the last reference.
    std::weak_ptr<TZRLogger> weak;
    {
        auto logger = Make();
        weak = logger;
        SetGlobalLogger(std::move(logger));
    }
    ZRLog("last");
    SetGlobalLogger(nullptr);
    // Clearing the global slot destroyed the logger, which wrote its closing banner.
    EXPECT_TRUE(weak.expired());
    const QByteArray released = ReadAll(DayFile());
    EXPECT_TRUE(released.endsWith(" ----------\r\n\r\n\r\n"));
    callAll();
    // Calls made after the release add nothing to the file.
    EXPECT_EQ(ReadAll(DayFile()), released);
}

TEST_F(LoggerTest, OpensByTheReCreateFlag) {
    struct TCase {
        const char* Name;
        bool ReCreate;
        bool Existing;
    };
    const QByteArray old = "old line\r\n";
    for (const TCase& c : {TCase{"append to existing", false, true}, TCase{"re-create existing", true, true},
                           TCase{"append creates", false, false}}) {
        SCOPED_TRACE(c.Name);
        // Each case starts without the folder.
        QDir(FDir).removeRecursively();
        if (c.Existing) {
            QDir().mkpath(FDir);
            QFile file(DayFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        auto logger = Make(c.ReCreate);
        ASSERT_TRUE(logger->FileOpened());
        const QByteArray content = ReadAll(DayFile());
        // The old line survives only when the logger appends to an existing file.
        EXPECT_EQ(content.startsWith(old), c.Existing && !c.ReCreate);
        // FileSize counts the whole file, including bytes that were there before the logger opened
        // it.
        EXPECT_EQ(logger->FileSize(), content.size());
    }
}

TEST_F(LoggerTest, FileInPlaceOfTheFolderLeavesTheLogClosed) {
    // Creates a plain file where the log folder should be, so the folder cannot be made.
    QDir().mkpath(QFileInfo(FDir).path());
    QFile blocker(FDir);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto logger = Make();
    EXPECT_FALSE(logger->FileOpened());
    errno = SomeErrno;
    logger->OutMessage(0, TLogMsgType::lmtInfo, "dropped");
    EXPECT_EQ(errno, SomeErrno);
    // The message is dropped without an error and errno is kept, so the blocking file stays empty.
    EXPECT_EQ(QFileInfo(FDir).size(), 0);
}

TEST_F(LoggerTest, ConstructorClampsTheLimitButTheSetterDoesNot) {
    const std::int64_t huge = std::int64_t{1} << 40;
    auto logger = Make(false, huge);
    // 1 << 40 given to the constructor is cut down to 1 << 30. The setter stores the same value
    // unchanged.
    EXPECT_EQ(logger->FileSizeLimit(), std::int64_t{1} << 30);
    logger->SetFileSizeLimit(huge);
    EXPECT_EQ(logger->FileSizeLimit(), huge);
}

TEST_F(LoggerTest, MidnightMovesYesterdaysFileToABackup) {
    // Half a second before midnight. The next message comes after midnight and triggers the daily
    // move.
    FNow = QDateTime(QDate(2021, 7, 23), QTime(23, 59, 59, 500));
    const QString yesterday = DayFile();
    auto logger = Make();
    logger->OutMessage(0, TLogMsgType::lmtInfo, "before");
    const QString beforeLine = Prefix() + "before";

    FNow = QDateTime(QDate(2021, 7, 24), QTime(0, 0, 1));
    logger->OutMessage(0, TLogMsgType::lmtInfo, "after");

    EXPECT_FALSE(QFile::exists(yesterday));
    // The backup is stamped with the time of the move (00:00:01 on the new day), not with
    // yesterday's date.
    ASSERT_EQ(Backups(), QStringList{"Pixhoard.log_2021_07_24_00_00_01.lbk"});
    const QStringList backup = Lines(FDir + "/" + Backups().first());
    // The backup holds Started, Log Level and "before". The new day file opens with the Continued
    // lines.
    ASSERT_EQ(backup.size(), 3);
    EXPECT_EQ(backup.last(), beforeLine);
    EXPECT_EQ(Lines(DayFile()), Continued() + QStringList{Prefix() + "after"});
    EXPECT_EQ(logger->FileName(), DayFile());
}

// Backups oldest first: by their time stamp, then by the "_n" that follows it.
QStringList ByAge(QStringList ABackups) {
    // Name is 12 characters and the stamp is 20, so stamped is 32.
    const qsizetype stamped = Name.size() + QStringLiteral("_yyyy_MM_dd_HH_mm_ss").size();
    const auto key = [stamped](const QString& AFile) {
        const QString stem = AFile.chopped(4);
        // chopped(4) removes ".lbk". An unsuffixed name gives an empty text after the stamp, which
        // toInt reads as 0, so it sorts before "_1". The suffix compares as a number, so "_10"
        // comes after "_9".
        return std::pair(stem.left(stamped), stem.mid(stamped + 1).toInt());
    };
    std::sort(ABackups.begin(), ABackups.end(),
              [&](const QString& AA, const QString& AB) { return key(AA) < key(AB); });
    return ABackups;
}

// Every logged line is found exactly once, in order, across the backups (oldest first) and the current file.
void ExpectAllLinesKept(const QString& ADir, const QStringList& ABackups, const QString& ACurrent,
                        const QStringList& ALogged) {
    QStringList messages;
    // Backups first, then the current file. Banner lines are skipped, and section drops the time
    // and thread-id prefix.
    for (const QString& file : ABackups + QStringList{ACurrent})
        for (const QString& line : Lines(ADir + "/" + file))
            if (!line.contains("----------"))
                messages << line.section("] ", 1);
    EXPECT_EQ(messages, ALogged);
}

TEST_F(LoggerTest, SizeLimitRotatesToDistinctBackups) {
    struct TCase {
        const char* Name;
        std::int64_t ConstructorLimit;
        std::optional<std::int64_t> SetterLimit;
        int Lines;
        int MinBackups;
        int MaxBackups;
    };
    // All rotations fall in the same second of the fixed clock, so each needs a suffixed name.
    const std::vector<TCase> cases{
        {"constructor limit", 600, std::nullopt, 20, 2, 5},
        // Shorter than any banner: one rotation per line, none for the banners themselves.
        {"setter limit below a banner", std::int64_t{1} << 30, 10, 4, 4, 4},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(FDir).removeRecursively();
        auto logger = Make(false, c.ConstructorLimit);
        if (c.SetterLimit)
            logger->SetFileSizeLimit(*c.SetterLimit);
        QStringList logged;
        for (int i = 0; i < c.Lines; ++i) {
            // Each message is about 67 characters plus the line prefix. Twenty of them against a
            // 600-byte limit force between two and five rotations.
            logged << QStringLiteral("line %1 ").arg(i) + QString(60, u'x');
            logger->OutMessage(0, TLogMsgType::lmtInfo, logged.last());
        }
        const QStringList backups = Backups();
        EXPECT_GE(backups.size(), c.MinBackups);
        EXPECT_LE(backups.size(), c.MaxBackups);
        QStringList expectedNames;
        // All rotations share one second, so the names are the base, then _1, _2 and so on. They
        // are sorted to match entryList's name order.
        for (qsizetype i = 0; i < backups.size(); ++i)
            expectedNames << QFileInfo(BackupBase()).fileName() + (i ? QStringLiteral("_%1").arg(i) : "") +
                                 ".lbk";
        std::sort(expectedNames.begin(), expectedNames.end());
        EXPECT_EQ(backups, expectedNames);
        const QStringList byAge = ByAge(backups);
        ExpectAllLinesKept(FDir, byAge, QFileInfo(DayFile()).fileName(), logged);
        // Only the oldest file starts with the Started banner. Every later backup and the current
        // file start with the Continued lines, checked below.
        EXPECT_TRUE(Lines(FDir + "/" + byAge.first())
                        .first()
                        .endsWith("---------- Started: " + DateText(FNow.date()) + " ----------"));
        for (const QString& file : byAge.mid(1) + QStringList{QFileInfo(DayFile()).fileName()})
            EXPECT_EQ(Lines(FDir + "/" + file).mid(0, 2), Continued()) << file.toStdString();
        // Sizes are bounded only in the constructor case. In the setter case the limit is below a
        // single line.
        if (!c.SetterLimit) {
            for (const QString& file : byAge)
                EXPECT_LT(QFileInfo(FDir + "/" + file).size(), c.ConstructorLimit + 2) << file.toStdString();
        }
        // The counted size of the current file matches its size on disk after all the rotations.
        EXPECT_EQ(logger->FileSize(), QFileInfo(DayFile()).size());
    }
}

TEST_F(LoggerTest, TakenBackupNamesAreNeverReplaced) {
    auto logger = Make();
    // The unsuffixed backup name is taken by a folder and "_1" by an older file. The rotation must
    // choose "_2" and leave both untouched.
    QDir().mkpath(BackupBase() + ".lbk");
    {
        QFile taken(BackupBase() + "_1.lbk");
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write("older backup");
    }
    logger->SetFileSizeLimit(1);
    logger->OutMessage(0, TLogMsgType::lmtInfo, "rotates");
    EXPECT_TRUE(QFileInfo(BackupBase() + ".lbk").isDir());
    EXPECT_EQ(ReadAll(BackupBase() + "_1.lbk"), "older backup");
    // With a limit of 1 the rotation happens before "rotates" is written, so the backup holds only
    // the two opening banners.
    EXPECT_EQ(Lines(BackupBase() + "_2.lbk").size(), 2);
}

TEST_F(LoggerTest, FailedMoveContinuesTheFileInsteadOfTruncatingIt) {
    int attempts = 0;
    // Every move fails with EIO. The logger tries once, makes no backup and keeps writing to the
    // same file.
    FMove = [&](const QByteArray&, const QByteArray&) {
        ++attempts;
        return EIO;
    };
    auto logger = Make();
    logger->OutMessage(0, TLogMsgType::lmtInfo, "one");
    const QStringList before = Lines(DayFile());
    logger->SetFileSizeLimit(1);
    logger->OutMessage(0, TLogMsgType::lmtInfo, "two");
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(Backups().isEmpty());
    // The file is not truncated. The Continued lines and the new message are appended after the
    // old content.
    EXPECT_EQ(Lines(DayFile()), before + Continued() + QStringList{Prefix() + "two"});
    EXPECT_EQ(logger->FileSize(), QFileInfo(DayFile()).size());
}

TEST_F(LoggerTest, EmptyBackupIsDeleted) {
    auto logger = Make();
    // Empties the day file so the day change finds nothing to back up, and leaves no backup.
    ASSERT_TRUE(QFile::resize(DayFile(), 0));
    FNow = FNow.addDays(1);
    logger->OutMessage(0, TLogMsgType::lmtInfo, "next day");
    EXPECT_TRUE(Backups().isEmpty());
    EXPECT_EQ(Lines(DayFile()), Continued() + QStringList{Prefix() + "next day"});
}

TEST_F(LoggerTest, FailedWriteDropsTheLineAndReturnsNormally) {
    QDir().mkpath(FDir);
    // The day file is a symlink to /dev/full, so opening succeeds but every write fails.
    ASSERT_EQ(::symlink("/dev/full", QFile::encodeName(DayFile()).constData()), 0);
    auto logger = Make();
    ASSERT_TRUE(logger->FileOpened());
    SetGlobalLogger(logger);
    errno = SomeErrno;
    logger->OutMessage(0, TLogMsgType::lmtInfo, "lost");
    ZRLog("lost too");
    ZRLogException(std::make_exception_ptr(EAbort("lost")), " X ");
    logger->SetLevel(3);
    EXPECT_EQ(errno, SomeErrno);
    // Every line is dropped, including the SetLevel line, and no call fails or changes errno. The
    // counted size stays 0.
    EXPECT_EQ(logger->FileSize(), 0);
}

// The helper sets RLIMIT_FSIZE to 4096 with SIGXFSZ ignored and logs past it; it checks errno and the
// counted size itself and reports by its exit status.
TEST_F(LoggerTest, FileSizeResourceLimitDropsTheLinesBeyondIt) {
    QDir().mkpath(FDir);
    const QByteArray helper = QFile::encodeName(test::BinDir() + "/base_logger_fsize_child");
    const QByteArray dir = QFile::encodeName(FDir);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl(helper.constData(), helper.constData(), dir.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The helper's file is named by today's date rather than the fixture clock. It must stop at
    // exactly the 4096-byte limit.
    EXPECT_EQ(QFileInfo(DayFile(QDate::currentDate())).size(), 4096);
}

// Time, thread id in brackets, and the message in group 2.
const QRegularExpression LinePattern(R"(^\d\d:\d\d:\d\d\.\d\d\d \[(\d+)\] (.*)$)");
// Group 1 is the worker's index and group 2 its line number.
const QRegularExpression WorkerMessage(R"(^T(\d+) L(\d+) x+$)");

TEST_F(LoggerTest, ConcurrentLinesStayWholeAndAreCounted) {
    constexpr int threads = 8;
    constexpr int perThread = 10000;
    // The limit is 1 MiB on the real clock, so several rotations happen during the run, possibly
    // within one second.
    auto logger = Make(false, 1 << 20, true, true);
    std::atomic<bool> done{false};
    // Switches the level between 1 and 0 while workers log. Both levels pass level-0 messages, so
    // no worker line may be lost.
    std::thread fiddler([&] {
        while (!done.load()) {
            logger->SetLevel(1);
            logger->SetLevel(0);
            (void)logger->FileSizeLimit();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                logger->OutMessage(0, TLogMsgType::lmtInfo,
                                   QStringLiteral("T%1 L%2 ").arg(t).arg(i) + QString(40, u'x'));
        });
    for (std::thread& worker : workers)
        worker.join();
    done = true;
    fiddler.join();

    EXPECT_EQ(logger->FileSize(), QFileInfo(logger->FileName()).size());
    std::vector<int> next(threads, 0);
    // ByAge puts suffixed backups in their true order, so each thread's lines can be checked for
    // sequence across files.
    const QStringList files = ByAge(Backups()) + QStringList{QFileInfo(logger->FileName()).fileName()};
    EXPECT_GE(files.size(), 3); // about 5 MB at 1 MB per file
    for (const QString& file : files)
        for (const QString& line : Lines(FDir + "/" + file)) {
            const auto match = LinePattern.match(line);
            // Every line, banners included, must carry a full prefix. A line broken or interleaved
            // by another thread would fail here.
            ASSERT_TRUE(match.hasMatch()) << line.toStdString();
            const auto worker = WorkerMessage.match(match.captured(2));
            // Banner lines match LinePattern but are not worker messages.
            if (!worker.hasMatch())
                continue;
            const int t = worker.captured(1).toInt();
            // Each thread's lines must appear in order, with no gap and no duplicate.
            ASSERT_EQ(worker.captured(2).toInt(), next[t]) << line.toStdString();
            ++next[t];
        }
    // Every line of every thread was found.
    EXPECT_EQ(next, std::vector<int>(threads, perThread));
}

TEST_F(LoggerTest, ReleaseRacingLoggingThreadsEitherLogsOrDoesNothing) {
    std::weak_ptr<TZRLogger> weak;
    {
        auto logger = Make(false, std::int64_t{1} << 30, true, true);
        weak = logger;
        SetGlobalLogger(std::move(logger));
    }
    const QString file = DayFile(QDate::currentDate());
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            while (!stop.load())
                ZRLogFormat("worker %d", {t});
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SetGlobalLogger(nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    for (std::thread& worker : workers)
        worker.join();
    // Once the workers have joined, nothing else holds the logger, so it has been destroyed.
    EXPECT_TRUE(weak.expired());
    const QStringList lines = Lines(file);
    // At least Started, Log Level, one worker line, Finished and two blank lines.
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines.mid(lines.size() - 2), QStringList({"", ""}));
    EXPECT_TRUE(lines[lines.size() - 3].startsWith("---------- Log Finished: "));
    // Every line before Finished is a complete prefixed line, so no worker wrote after the logger
    // closed.
    for (const QString& line : lines.mid(0, lines.size() - 3))
        EXPECT_TRUE(LinePattern.match(line).hasMatch()) << line.toStdString();
}

} // namespace
} // namespace pxh
