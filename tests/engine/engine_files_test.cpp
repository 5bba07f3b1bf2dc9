// Temporary names and pictures, the support files, and when an update check goes out.
#include "base/logger.h"
#include "engine_fixture.h"
#include "net/service_queries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace pxh::test {
namespace {

using EngineFiles = EngineTest;

QImage Flat(int AWidth, int AHeight) {
    QImage picture(AWidth, AHeight, QImage::Format_RGB32);
    picture.fill(0xFF204080);
    return picture;
}

// Each case pairs a format number and a flat or noisy picture with the suffix the saved file must
// have. Format 0 is expected to give png for the flat picture and jpg for the noisy one, so that
// choice depends on the content. The unlisted number 77 is expected to give png.
TEST_F(EngineFiles, SaveBitmapWritesOneFileInEveryFormat) {
    struct TCase {
        int Format;
        bool Noisy;
        const char* Extension;
    };
    const TCase cases[] = {
        {0, false, "png"}, {0, true, "jpg"}, {1, true, "png"},  {2, false, "jpg"},
        {3, false, "gif"}, {4, true, "bmp"}, {5, false, "tif"}, {77, false, "png"},
    };
    // The file name must start with a braced, uppercase-hex group pattern of 8-4-4-4-12 digits,
    // followed directly by the extension's dot.
    const QRegularExpression braced("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}\\.");
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(QStringLiteral("format %1 %2").arg(testCase.Format).arg(testCase.Noisy).toStdString());
        // The temp folder is listed before each save, so the count check below proves that exactly
        // one file was added.
        const QStringList before = TempFiles();
        const QImage picture = testCase.Noisy ? Noise(320, 200) : Flat(320, 200);
        const QString path = Engine().SaveBitmap(picture, testCase.Format);
        EXPECT_EQ(TempFiles().size(), before.size() + 1);
        EXPECT_EQ(QFileInfo(path).suffix(), testCase.Extension);
        EXPECT_TRUE(braced.match(QFileInfo(path).fileName()).hasMatch()) << path.toStdString();
        // Reading the file back with QImage proves it decodes and keeps the 320 by 200 size.
        EXPECT_EQ(QImage(path).size(), picture.size());
        // Each case's file is removed so that the next case's count starts from the same listing.
        QFile::remove(path);
    }
}

// Two failures are checked: a null picture, and a temp path that names an ordinary file, so
// nothing can be written beneath it. Neither may leave a partial file behind.
TEST_F(EngineFiles, SaveBitmapLeavesNoFileWhenItFails) {
    EXPECT_ANY_THROW(Engine().SaveBitmap(QImage(), 1));
    Config()->SetPathTemp(GRoot->path() + "/not-a-folder");
    // The blocker is created after the path is set; it must exist as a file before the second save
    // for that save to fail.
    QFile blocker(GRoot->path() + "/not-a-folder");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_ANY_THROW(Engine().SaveBitmap(Flat(4, 4), 1));
    Config()->SetPathTemp(TempFolder());
    EXPECT_TRUE(TempFiles().isEmpty());
}

TEST_F(EngineFiles, TemporaryNamesAreFreshAndCreateNothing) {
    // An empty folder argument is expected to put the name in the configured temp folder, as 32
    // uppercase hex digits plus the extension.
    const QString zip = Engine().GetTempFileName(QStringLiteral("zip"), QString());
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(TempFolder()) + "[0-9A-F]{32}\\.zip$")
                    .match(zip)
                    .hasMatch())
        << zip.toStdString();
    const QString dotted = Engine().GetTempFileName(QStringLiteral(".zip"), GRoot->path());
    EXPECT_TRUE(dotted.startsWith(GRoot->path() + "/"));
    // A leading dot in the extension must not produce a doubled dot.
    EXPECT_FALSE(dotted.contains(".."));
    const QString bare = Engine().GetTempFileName(QString(), GRoot->path());
    EXPECT_TRUE(QFileInfo(bare).suffix().isEmpty());
    // Two calls with the same arguments must differ, so names are fresh per call rather than
    // derived from the inputs.
    EXPECT_NE(Engine().GetTempFileName(QString(), QString()), Engine().GetTempFileName(QString(), QString()));
    EXPECT_TRUE(TempFiles().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(zip));
}

TEST_F(EngineFiles, SupportFilesAreWrittenOnceAndTheScriptEveryTime) {
    const QString data = Config()->GetPathAppData();
    const QString script = data + "MakeVideo.sh";
    const QString logo = data + "ToastLogo.png";
    // Nothing has called ExtractResources yet, so these files must already have been written by
    // the engine made in SetUp.
    ASSERT_TRUE(QFileInfo::exists(script));
    EXPECT_TRUE(QFileInfo(script).isExecutable());
    for (const char* icon : {"_Arch", "_Group", "_Text", "_Video", "_Other"})
        EXPECT_FALSE(QImage(data + "History/" + icon + ".png").isNull()) << icon;

    // The script is overwritten and the logo replaced with user content. One more extraction must
    // then restore the script but keep the logo.
    QFile edited(script);
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly));
    edited.write("changed");
    edited.close();
    QFile ownLogo(logo);
    ASSERT_TRUE(ownLogo.open(QIODevice::WriteOnly));
    ownLogo.write("the user's own");
    ownLogo.close();
    Engine().ExtractResources();
    QFile read(script);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_TRUE(read.readAll().startsWith("#!/bin/sh"));
    QFile readLogo(logo);
    ASSERT_TRUE(readLogo.open(QIODevice::ReadOnly));
    EXPECT_EQ(readLogo.readAll(), "the user's own");
}

TEST_F(EngineFiles, AnUnwritableIconIsLoggedAndTheRestStillWritten) {
    const QString data = Config()->GetPathAppData();
    const QString aside = GRoot->path() + "/history-aside";
    // Moving History aside and putting a plain file with that name in its place makes every icon
    // write fail. Removing the script checks that extraction still writes the files after the
    // icons.
    QDir().rename(data + "History", aside);
    QFile blocker(data + "History");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QFile::remove(data + "MakeVideo.sh");
    QStringList lines;
    // The logger is installed only around ExtractResources, so the log holds just that call's
    // messages.
    SetGlobalLogger(std::make_shared<TZRLogger>(GRoot->path() + "/log", QStringLiteral("Engine.log"), false,
                                                false, std::int64_t{1} << 20));
    Engine().ExtractResources();
    SetGlobalLogger(nullptr);
    QFile log(GRoot->path() + "/log/Engine.log");
    QString text;
    // Every file in the log folder is read, so the check does not rely on one exact file name.
    for (const QString& name : QDir(GRoot->path() + "/log").entryList(QDir::Files)) {
        QFile f(GRoot->path() + "/log/" + name);
        if (f.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(f.readAll());
    }
    for (const char* resource : {"HIST_Arch", "HIST_Group", "HIST_Text", "HIST_Video", "HIST_Other"})
        EXPECT_TRUE(text.contains(QStringLiteral("TPixhoardEngine.ExtractResources.") + resource))
            << resource;
    EXPECT_TRUE(QFileInfo::exists(data + "MakeVideo.sh"));
    // The blocker is removed before the real folder is moved back, because the rename needs the
    // name to be free.
    QFile::remove(data + "History");
    QDir().rename(aside, data + "History");
}

TEST_F(EngineFiles, AnAutomaticUpdateCheckRunsAtMostOncePerDay) {
    QDate today(2026, 12, 11);
    // The date function captures today by reference, so changing today below changes the engine's
    // date without making a new engine.
    MakeEngine({}, [&today] { return today; });
    const auto checks = [this] {
        int count = 0;
        // Only queued TCheckUpdateOperation entries are counted; other queued operations are
        // ignored.
        for (auto& operation : Queued())
            count += dynamic_cast<TCheckUpdateOperation*>(operation.get()) != nullptr;
        return count;
    };
    Config()->SetAutoCheckUpdates(true);
    // The last check falls on the same day as today. The automatic call below must therefore queue
    // nothing until the date moves on by one day.
    Config()->SetLastCheckUpdate(QDateTime(QDate(2026, 12, 11), QTime(0, 5)));
    Engine().CheckUpdates(false, true);
    EXPECT_EQ(checks(), 0);
    today = today.addDays(1);
    Engine().CheckUpdates(false, true);
    EXPECT_EQ(checks(), 1);
    Config()->SetAutoCheckUpdates(false);
    Engine().CheckUpdates(false, true);
    EXPECT_EQ(checks(), 1);
    // With automatic checks turned off, this argument pair still queues a check.
    Engine().CheckUpdates(true, false);
    EXPECT_EQ(checks(), 2);
}

TEST_F(EngineFiles, ANewerVersionIsOfferedAndAnEqualOneOnlyWithTheTip) {
    // A very high version must reach ShowUpdate and record a valid last-check time.
    Engine().CheckVersion(QStringLiteral("v9999.4.2"), QStringLiteral("http://127.0.0.1/v"), false);
    EXPECT_EQ(Desktop().Updates, QStringList{"v9999.4.2"});
    EXPECT_TRUE(Config()->GetLastCheckUpdate().isValid());
    // An older version with the last argument false shows nothing. With true, it shows one notice
    // and offers no update.
    Engine().CheckVersion(QStringLiteral("0.0.1"), QString(), false);
    EXPECT_TRUE(Notifications().Notices().empty());
    Engine().CheckVersion(QStringLiteral("0.0.1"), QString(), true);
    ASSERT_EQ(Notifications().Notices().size(), 1u);
    EXPECT_EQ(Notifications().Notices()[0].Text, "There is no update available");
    EXPECT_EQ(Desktop().Updates.size(), 1);
}

} // namespace
} // namespace pxh::test
