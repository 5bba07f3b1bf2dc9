// Times loading and saving a full upload history, and one add to it (insert, trim, thumbnail delete, save).
#include "base/app_paths.h"
#include "bench_timing.h"
#include "model/upload_history.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

using pxh::bench::MedianMs;

namespace {

// Writes a 2048-byte dummy file under a braced, upper-case UUID name in the history folder and
// returns only the name; the name is returned even if the file could not be opened.
QString NewThumb() {
    const QString name = QUuid::createUuid().toString(QUuid::WithBraces).toUpper() + ".png";
    QFile file(pxh::TUploadHistory::HistoryFolder() + name);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(2048, 'p'));
    return name;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Set before any history object exists, so the paths read afterwards point into the temporary
    // folder.
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    using namespace pxh;

    auto history = MakeInterfaced<TUploadHistory>();
    history->Load();
    const QString codes = QStringLiteral("https://127.0.0.1:47800/f/%1");
    // Fills the history to its maximum through the base list's Add, so the class's own adding
    // (trim, thumbnail delete, save) is skipped.
    for (int i = 0; i < CMaxHistoryCount; ++i) {
        const QString url = codes.arg(i);
        history->TInterfacedObjectList::Add(MakeInterfaced<TUploadHistoryRec>(
            QDateTime::currentDateTime(), url, "<a href=\"" + url + "\"><img src=\"" + url + ".png\"></a>",
            "[url=" + url + "][img]" + url + ".png[/img][/url]", "<a href=\"" + url + "\">" + url + "</a>",
            url, "[[" + url + "]]", NewThumb(), QString(), QStringLiteral("Screenshot %1.png").arg(i),
            123456 + i));
    }

    // Flush the thumbnails written above, so that the first saves do not pay for them.
    history->Save();
    ::sync();
    const double save = MedianMs(21, [&] { history->Save(); });
    const qint64 bytes = QFile(history->FileName()).size();
    int loaded = 0;
    // Each run loads into a new object; loaded keeps the count from the last one.
    const double load = MedianMs(21, [&] {
        auto fresh = MakeInterfaced<TUploadHistory>();
        fresh->Load();
        loaded = fresh->GetCount();
    });
    // Each add writes a new thumbnail first, so the file cost is part of the figure.
    const double add = MedianMs(21, [&] {
        history->AddByLink(QDateTime::currentDateTime(), QStringLiteral("https://127.0.0.1:47800/f/new"),
                           NewThumb(), QString(), QStringLiteral("new.png"), 1);
    });

    std::printf("history of %d entries, file %lld bytes (median of 21 runs)\n", loaded,
                static_cast<long long>(bytes));
    std::printf("  load                          %8.2f ms (aim: under 20 ms)\n", load);
    std::printf("  save                          %8.2f ms\n", save);
    std::printf("  add to a full history (lock)  %8.2f ms\n", add);
    // The exit code is 1 when the reload did not bring back the full history.
    return loaded == CMaxHistoryCount ? 0 : 1;
}
