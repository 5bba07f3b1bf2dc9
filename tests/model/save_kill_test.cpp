// A process killed with SIGKILL while it saves the configuration and the history never leaves a file
// that fails to load.
#include "base/persist_object.h"
#include "model/pixhoard_config.h"
#include "model/upload_history.h"
#include "model/upload_server.h"
#include "support/program_runner.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>
#include <random>

namespace pxh::test {
namespace {

// True only when the file opens, parses with the persistence layer's flags and has the named root
// element, so a truncated or half-written file fails here.
bool ParsesWithRoot(const QString& AFile, const char* ARoot) {
    QFile file(AFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    pugi::xml_document doc;
    return doc.load_buffer(data.constData(), data.size(), TPersistObject::ParseFlags) && doc.child(ARoot);
}

TEST(SaveUnderSigkill, FilesAlwaysLoad) {
    TempRoot root;
    root.applyToThisProcess();
    // The fixed seed makes the sequence of kill delays repeat from run to run.
    std::mt19937 random(20261211);
    // A delay of 0 to 40 ms after "ready" spreads the kills over different points in the child's
    // save loop.
    std::uniform_int_distribution<int> delay(0, 40);
    const QString configFile = root.appData() + "/Pixhoard.cfg";
    const QString historyFile = root.appData() + "/History/UploadHistory.xml";
    int previousCount = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        auto child = StartProgram(root, "model_save_loop", {});
        // The wait ends at the child's "ready" line, which is printed after both loads, so no kill
        // lands during loading.
        ASSERT_TRUE(child->waitForReadyRead(30000)) << child->readAllStandardError().toStdString();
        QThread::msleep(static_cast<unsigned long>(delay(random)));
        child->kill();
        ASSERT_TRUE(child->waitForFinished(10000));
        // CrashExit shows the child died from the kill and did not return 2 after a failed save.
        ASSERT_EQ(child->exitStatus(), QProcess::CrashExit) << child->readAllStandardError().toStdString();

        ASSERT_TRUE(ParsesWithRoot(configFile, "PixhoardConfig"));
        auto config = MakeInterfaced<TPixhoardConfig>();
        config->Load();
        EXPECT_EQ(config->GetReadVersion(), 7);
        EXPECT_FALSE(QFileInfo::exists(configFile + ".bad"));
        // The history file may not exist yet if the kill came before the child's first history
        // entry was written.
        if (QFileInfo::exists(historyFile)) {
            ASSERT_TRUE(ParsesWithRoot(historyFile, "History"));
            auto history = MakeInterfaced<TUploadHistory>();
            history->Load();
            EXPECT_FALSE(QFileInfo::exists(historyFile + ".bad"));
            // The history only grows: a kill never takes back an entry that a finished save wrote.
            EXPECT_GE(history->GetCount(), previousCount);
            previousCount = history->GetCount();
        }
    }
    // Across the 200 rounds, at least one history entry must have survived a kill.
    EXPECT_GT(previousCount, 0);
}

} // namespace
} // namespace pxh::test
