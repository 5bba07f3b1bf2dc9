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

// Four reader threads poll the account name, the account password and a destination password while
// this thread saves 100 times; any value other than the plain one set here counts as wrong.
TEST(ModelThreads, ReadersNeverSeeTheStoredFormsWhileSaving) {
    TempRoot root;
    root.applyToThisProcess();
    auto config = MakeInterfaced<TPixhoardConfig>();
    config->Load();
    config->SetPXHUserActive(true);
    config->SetPXHUser(QStringLiteral("alice"));
    config->SetPXHPassword(QStringLiteral("wonder"));
    // The destination starts with "p0" and every later value set below also begins with 'p', so
    // readers check only that first letter.
    auto server = config->ServerList()->Add(ustFTP, "ftp", "", "h", "", "u", "p0", true);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            // The flag is atomic so the readers see the stop request made after the last save.
            while (!done) {
                if (config->GetPXHUser() != QLatin1String("alice") ||
                    config->GetPXHPassword() != QLatin1String("wonder"))
                    ++wrong;
                if (!server->GetPassword().startsWith('p'))
                    ++wrong;
            }
        });
    for (int i = 0; i < 100; ++i) {
        server->SetPassword(QStringLiteral("p%1").arg(i));
        ASSERT_TRUE(config->Save());
    }
    done = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong, 0);
}

// A worker adds 200 entries while this thread reads; the count and item 0 are read within one
// Lock/Unlock pair.
TEST(ModelThreads, HistoryAddsOnAWorkerWhileTheUIThreadReads) {
    TempRoot root;
    root.applyToThisProcess();
    auto history = MakeInterfaced<TUploadHistory>();
    history->Load();
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i)
            history->AddByLink(QDateTime::currentDateTime(), QStringLiteral("https://s/%1").arg(i), "", "",
                               "f", i);
        done = true;
    });
    int reads = 0;
    while (!done) {
        history->Lock();
        const int count = history->GetCount();
        // Item 0 exists only once the worker has added an entry; until then the count is 0.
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
