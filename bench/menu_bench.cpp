// The tray menu with a 1000-entry history and 51 thumbnails: the time from the show request to the first
// painted frame (cold and warm), the cost of one hover move over the list, and the resident memory after
// 500 openings against after the first.
#include "bench_timing.h"
#include "model/pixhoard_config.h"
#include "ui/menu_form.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>

using namespace pxh;

namespace {

// Resident memory of this process in KiB, from /proc.
long ResidentKiB() {
    // Reads the "VmRSS:" line: "VmRSS:   12345 kB" becomes "12345 kB" after mid(6) and trim, then
    // 12345 after the split. Returns -1 when the file or the line is missing.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    EnsureFormStyle();
    QTemporaryDir folder;
    auto history = MakeInterfaced<TUploadHistory>();
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 1000; ++i) {
        const QString thumb = QStringLiteral("t%1.png").arg(i);
        // Only the first 60 records get a thumbnail file on disk; the rest name files that do not
        // exist.
        if (i < 60) {
            // The size the uploads write (at most 100 x 100).
            QImage picture(100, 75, QImage::Format_RGB32);
            // Hues step by 6 degrees, so each of the 60 thumbnails has its own colour.
            picture.fill(QColor::fromHsv(i * 6 % 360, 160, 220));
            picture.save(folder.path() + '/' + thumb, "PNG", 50);
        }
        // Entries go back in time 97 s apart, and inserting each at index i keeps that order.
        auto rec = MakeInterfaced<TUploadHistoryRec>(now.addSecs(-97 * i),
                                                     QStringLiteral("http://127.0.0.1/i/%1").arg(i), "", "",
                                                     "", "", "", thumb, "", "shot.png", 100000 + i);
        static_cast<TInterfacedObjectList<TUploadHistoryRec>&>(*history).Insert(i, rec);
    }
    auto config = MakeInterfaced<TPixhoardConfig>();
    config->SetPXHUserActive(true);
    TPendingSignIn pending;
    TMenuForm::TEnvironment env;
    env.Config = config;
    env.PendingSignIn = &pending;
    // Each call wraps the same history object in a new interface pointer.
    env.History = [&history]() -> IUploadHistoryPtr { return IUploadHistoryPtr(history.get()); };
    env.HistoryFolder = folder.path();
    env.Now = [] { return QDateTime::currentDateTime(); };
    env.WatchOutsideClicks = false;
    TMenuForm menu(env);
    bench::TPaintWatch watch;
    menu.installEventFilter(&watch);

    // Resets the paint count and pumps events in slices of up to 5 ms until a paint arrives. After
    // 5 s it gives up and returns about 5000 ms; the menu is then hidden and the hide is
    // processed, so the next opening starts from a closed menu.
    const auto openToFirstPaint = [&] {
        watch.Paints = 0;
        QElapsedTimer timer;
        timer.start();
        menu.ShowMenu({100, 100});
        while (watch.Paints == 0 && timer.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        menu.hide();
        QApplication::processEvents();
        return ms;
    };
    // The first opening is the cold one, and the memory taken right after it is the baseline for
    // growth.
    const double cold = openToFirstPaint();
    const long afterFirst = ResidentKiB();
    std::vector<double> warm;
    // 499 warm openings; after sorting, the printed median is element 249.
    for (int i = 1; i < 500; ++i)
        warm.push_back(openToFirstPaint());
    const long after500 = ResidentKiB();
    std::sort(warm.begin(), warm.end());

    menu.ShowMenu({100, 100});
    QApplication::processEvents();
    THistoryList& list = *menu.lbHistory;
    int step = 0;
    const double hover = bench::MedianMs(2000, [&] {
        // x cycles through 120, 220 and 320, and y steps 7 px modulo the viewport height; max(1,
        // …) avoids a modulo by zero when the viewport has no height.
        const QPoint at(120 + (step % 3) * 100, (step * 7) % std::max(1, list.viewport()->height()));
        ++step;
        QMouseEvent move(QEvent::MouseMove, at, list.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         {});
        QApplication::sendEvent(list.viewport(), &move);
        QApplication::processEvents();
    });
    menu.hide();

    std::printf("tray menu, 1000 history entries, %d listed with thumbnails (%s)\n", list.count(),
                qPrintable(QGuiApplication::platformName()));
    std::printf("  show to first paint, cold:   %7.2f ms   (aim: under 30 ms)\n", cold);
    std::printf("  show to first paint, warm:   %7.2f ms   median of 499 (aim: under 30 ms)\n",
                warm[warm.size() / 2]);
    std::printf("  hover move over the list:    %7.3f ms   median of 2000\n", hover);
    std::printf("  resident memory after 1 open:   %ld KiB\n", afterFirst);
    std::printf("  resident memory after 500 opens: %ld KiB, growth %+ld KiB (aim: a few MB at most)\n",
                after500, after500 - afterFirst);
    return 0;
}
