// Saves the configuration and the history in an endless loop until it is killed.
#include "model/pixhoard_config.h"
#include "model/upload_history.h"

#include <QDateTime>
#include <cstdio>

// Returns 2 when a save fails; otherwise the loop runs until the process is killed.
int main() {
    using namespace pxh;
    auto config = MakeInterfaced<TPixhoardConfig>();
    config->Load();
    auto history = MakeInterfaced<TUploadHistory>();
    history->Load();
    // The flush sends the line out at once, because the parent starts its kill delay only when it
    // reads it.
    std::printf("ready\n");
    std::fflush(stdout);
    for (int round = 0;; ++round) {
        // The values cycle with the round number, so the saved content and its length change from
        // save to save, and one more destination is added each round.
        config->SetMenuHeight(500 + round % 1000);
        config->SetUploadFolders(QString(200 + round % 50, QChar('f')));
        config->ServerList()->Add(ustFTP, QStringLiteral("Server %1").arg(round % 20), "https://",
                                  "ftp.example", "/", "user", "password", true);
        if (!config->Save())
            return 2;
        // Each round adds a history entry by link right after the configuration save.
        history->AddByLink(QDateTime::currentDateTime(), QStringLiteral("https://s/%1").arg(round), "", "",
                           QStringLiteral("file %1.png").arg(round), round);
    }
}
