// Settings, destinations and the history shared between the UI thread and operation threads.
#include "model/pixhoard_config.h"
#include "model/upload_history.h"
#include "support/temp_root.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace pxh::test {
namespace {

TEST(ModelThreads, ReadersNeverSeeTheStoredFormsWhileSaving) {
    TempRoot root;
    root.applyToThisProcess();
    auto config = MakeInterfaced<TPixhoardConfig>();
    config->Load();
    config->SetPXHUserActive(true);
    config->SetPXHUser(QStringLiteral("alice"));
    config->SetPXHPassword(QStringLiteral("wonder"));
    auto Server = config->ServerList()->Add(ustFTP, "ftp", "", "h", "", "u", "p0", true);
    std::atomic<bool> Done{false};
    std::atomic<int> Wrong{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!Done) {
                if (config->GetPXHUser() != QLatin1String("alice") ||
                    config->GetPXHPassword() != QLatin1String("wonder"))
                    ++Wrong;
                if (!Server->GetPassword().startsWith('p'))
                    ++Wrong;
            }
        });
    for (int i = 0; i < 100; ++i) {
        Server->SetPassword(QStringLiteral("p%1").arg(i));
        ASSERT_TRUE(config->Save());
    }
    Done = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(Wrong, 0);
}

TEST(ModelThreads, HistoryAddsOnAWorkerWhileTheUIThreadReads) {
    TempRoot root;
    root.applyToThisProcess();
    auto history = MakeInterfaced<TUploadHistory>();
    history->Load();
    std::atomic<bool> Done{false};
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i)
            history->AddByLink(QDateTime::currentDateTime(), QStringLiteral("https://s/%1").arg(i), "", "",
                               "f", i);
        Done = true;
    });
    int reads = 0;
    while (!Done) {
        history->Lock();
        const int count = history->GetCount();
        if (count > 0) {
            EXPECT_TRUE(history->GetItem(0)->GetURL().startsWith("https://s/"));
        }
        history->Unlock();
        ++reads;
    }
    worker.join();
    EXPECT_EQ(history->GetCount(), 200);
    EXPECT_GT(reads, 0);
}

} // namespace
} // namespace pxh::test
