// Times, on one private Xvfb per screen size, from the mouse release that ends a capture to the first
// frame of the image edit form on the server, beside the capture form's own first frame; the first edit
// form of the process (after the start-up preparation) and the median of the following ones.
#include "bench_xvfb.h"
#include "capture/capture_form.h"
#include "screen/x11_screen.h"
#include "support/quiet_desktop.h"
#include "screen/x11_screen.h"
#include "ui/edit_image_form.h"
#include "ui/form_launcher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QProcess>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace {

constexpr int Runs = 7;

void RoundTrip() {
    xcb_connection_t* connection = pxh::TX11Screen::Application().Connection();
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// Ends the loop once the window's first paint while exposed has reached the server: Qt flushes the backing
// store within the same event delivery, so a zero timer queued from the paint runs after the flush, and the
// round trip returns once the server has processed it.
class TFirstPaint : public QObject {
public:
    TFirstPaint(QEventLoop& ALoop)
        : FLoop(ALoop) {}
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
        auto* widget = qobject_cast<QWidget*>(AWatched);
        if (!FSeen && widget && AEvent->type() == QEvent::Paint && widget->window()->windowHandle() &&
            widget->window()->windowHandle()->isExposed()) {
            FSeen = true;
            QTimer::singleShot(0, &FLoop, [this] {
                RoundTrip();
                FLoop.quit();
            });
        }
        return false;
    }

private:
    QEventLoop& FLoop;
    bool FSeen = false;
};

double Elapsed(const QElapsedTimer& ATimer) {
    return double(ATimer.nsecsElapsed()) / 1e6;
}

// The capture form: snapshot, show, first frame.
double CaptureFormOnce() {
    QEventLoop loop;
    TFirstPaint probe(loop);
    QElapsedTimer timer;
    timer.start();
    pxh::TCaptureSettings settings;
    auto form = std::make_unique<pxh::TCaptureForm>(settings, &pxh::TX11Screen::Application());
    form->CreateSnapshot();
    form->installEventFilter(&probe);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    form->show();
    loop.exec();
    const double total = Elapsed(timer);
    form->hide();
    form.reset();
    QCoreApplication::processEvents();
    return total;
}

// The release hands the chosen picture over: the launcher shows its prepared form with it.
double EditFormOnce(pxh::TFormLauncher& ALauncher, const QImage& APicture) {
    QEventLoop loop;
    TFirstPaint probe(loop);
    QElapsedTimer timer;
    timer.start();
    pxh::TEditImageForm* form = ALauncher.ShowImageEditor(APicture, QStringLiteral("Quarterly report"));
    const double shown = Elapsed(timer);
    form->Editor()->installEventFilter(&probe);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const double total = Elapsed(timer);
    if (qEnvironmentVariableIsSet("PIXHOARD_BENCH_STEPS"))
        std::fprintf(stderr, "handed over and shown %.1f, first frame %.1f\n", shown, total);
    form->Editor()->removeEventFilter(&probe);
    delete form;
    QCoreApplication::processEvents();
    // The next form is prepared while nobody waits, as the program does after a form has opened.
    ALauncher.PrepareImageEditor();
    QCoreApplication::processEvents();
    return total;
}

int Child(int AArgc, char** AArgv) {
    QApplication app(AArgc, AArgv);
    pxh::TX11Screen& screen = pxh::TX11Screen::Application();
    const QRect root = screen.RootRect();
    screen.WarpPointer(QPoint(root.width() / 3, root.height() / 3));
    // A capture of most of the screen, as a user drags it.
    QImage picture = screen.Grab(root.adjusted(0, 0, -root.width() / 5, -root.height() / 5));
    {
        QPainter painter(&picture);
        painter.fillRect(picture.rect().adjusted(40, 40, -40, -40), QColor(0x3D, 0xAA, 0xE3));
    }
    auto config = pxh::MakeInterfaced<pxh::TPixhoardConfig>();
    pxh::test::TQuietDesktop desktop;
    pxh::TFormLauncher launcher(desktop, desktop);
    launcher.SetEditEnvironment({[config]() -> pxh::IConfigPtr { return config; }, {}, {}});
    // What the program does at start.
    pxh::TCaptureForm::Prepare(root.size());
    launcher.PrepareImageEditor();
    const double firstCapture = CaptureFormOnce();
    const double firstEdit = EditFormOnce(launcher, picture);
    std::vector<double> captures, edits;
    for (int i = 0; i < Runs; ++i) {
        captures.push_back(CaptureFormOnce());
        edits.push_back(EditFormOnce(launcher, picture));
    }
    std::sort(captures.begin(), captures.end());
    std::sort(edits.begin(), edits.end());
    std::printf("%.3f %.3f %.3f %.3f\n", firstEdit, edits[edits.size() / 2], firstCapture,
                captures[captures.size() / 2]);
    return 0;
}

void Run(int AWidth, int AHeight, double AAimMs) {
    const pxh::bench::TXvfb server(AWidth, AHeight);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(server.Display()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
    if (!child.waitForFinished(180000) || child.exitCode() != 0) {
        std::printf("%dx%d: not measured (%s)\n", AWidth, AHeight,
                    qPrintable(QString::fromUtf8(child.readAllStandardError()).trimmed()));
        return;
    }
    const QStringList words =
        QString::fromUtf8(child.readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts);
    if (words.size() != 4) {
        std::printf("%dx%d: no figures from the child\n", AWidth, AHeight);
        return;
    }
    const QString aim = AAimMs > 0 ? QStringLiteral(" (aim %1 ms)").arg(AAimMs) : QString();
    std::printf(
        "%dx%d release to the edit form's first frame: median %.1f ms%s, first of the process %.1f ms; "
        "the capture form's first frame: median %.1f ms, first %.1f ms\n",
        AWidth, AHeight, words[1].toDouble(), qPrintable(aim), words[0].toDouble(), words[3].toDouble(),
        words[2].toDouble());
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return Child(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    try {
        Run(1920, 1080, 100);
        Run(3840, 2160, 0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
