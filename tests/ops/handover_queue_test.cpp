// The hand-over queue's log on arrival: every line of an ordinary hand-over, one line for a flood.
#include "base/logger.h"
#include "ops/handover_queue.h"
#include "support/temp_root.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace pxh {
namespace {

// Joins the text of every .log file in the folder, in directory-listing order, and skips files
// that fail to open.
QString ReadLog(const QString& AFolder) {
    QString text;
    for (const QString& name : QDir(AFolder).entryList({"*.log"}, QDir::Files)) {
        QFile file(AFolder + "/" + name);
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

TEST(HandOverQueue, LogsEachLineOfAHandOverButOnlyTheCountOfAFlood) {
    test::TempRoot root;
    QDir().mkpath(root.appData());
    SetGlobalLogger(std::make_shared<TZRLogger>(root.appData(), "Pixhoard.log", false, true, 1 << 30));
    THandOverQueue queue;
    int dispatched = 0;
    queue.SetDispatcher([&](const THandOver&) { ++dispatched; });

    queue.Push({THandOverOrigin::hoCommandLine, "/", {}, {"/tmp/a.png", "pxh://app?key=secret"}});
    QStringList flood;
    for (int i = 0; i < 5000; ++i)
        flood << QStringLiteral("/tmp/%1.png").arg(i);
    queue.Push({THandOverOrigin::hoCommandLine, "/", {}, flood});
    // Unset before reading, so the log is only read once the logger is no longer the global one.
    SetGlobalLogger(nullptr);

    const QString log = ReadLog(root.appData());
    // The small hand-over logs two parameter lines, while the 5000 lines of the flood log only
    // their count and a note about the limit.
    EXPECT_EQ(log.count("CreateSendTo.Param ["), 2) << "each line of the small hand-over, none of the flood";
    EXPECT_TRUE(log.contains("CreateSendTo.ParamCount 5000"));
    EXPECT_TRUE(log.contains("more than 500 lines"));
    // The key given in the link's query must not reach the log.
    EXPECT_FALSE(log.contains("secret"));
    // The dispatcher is called for both pushes, the flood included.
    EXPECT_EQ(dispatched, 2) << "the channel still gets the flood, to refuse it whole";
}

} // namespace
} // namespace pxh
