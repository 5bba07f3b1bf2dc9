// From the hot key to a working link, at 1920 x 1080 on a busy screen: the running program (hot key, the
// whole screen dragged, link on the clipboard) beside `flameshot full -p` writing the screen to a file
// followed by `curl` uploading that file to the same service, in the same run.
// Run on a desktop: ./scripts/test-desktop build/release/bin/pixhoard_bench_publish [runs]
#include "bench_peer.h"
#include "model/pixhoard_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace {

using namespace pxh;
using bench::StartPeer;

// Limits each child process and each polling loop to 30 s.
constexpr int TimeoutMs = 30000;

// Sorts a copy and takes the upper middle for even counts, so {1,2,3,4} gives 3; an empty list
// gives 0.
double Median(std::vector<double> AValues) {
    if (AValues.empty())
        return 0;
    std::sort(AValues.begin(), AValues.end());
    return AValues[AValues.size() / 2];
}

// The exit code is -1 when the process did not exit normally; the standard output is returned
// whether or not the process finished in time.
QByteArray Output(const QString& AProgram, const QStringList& AArgs, int* AExit = nullptr) {
    QProcess process;
    process.start(AProgram, AArgs);
    process.waitForFinished(TimeoutMs);
    if (AExit)
        *AExit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

// Whether a viewable window covers the whole screen: the capture form is up.
bool FullScreenWindowShown(xcb_connection_t* AConnection, const xcb_screen_t* AScreen) {
    // Looks only at the root's direct children and stops at the first one that is viewable,
    // override-redirect and at least as large as the screen.
    bool found = false;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(AConnection, xcb_query_tree(AConnection, AScreen->root), nullptr);
    if (!tree)
        return false;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        auto* attributes = xcb_get_window_attributes_reply(
            AConnection, xcb_get_window_attributes(AConnection, children[i]), nullptr);
        auto* geometry =
            xcb_get_geometry_reply(AConnection, xcb_get_geometry(AConnection, children[i]), nullptr);
        found = attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                attributes->override_redirect && geometry->width >= AScreen->width_in_pixels &&
                geometry->height >= AScreen->height_in_pixels;
        // Both replies are freed on every pass, including when one of them is null.
        free(attributes);
        free(geometry);
    }
    free(tree);
    return found;
}

QString ClipboardText() {
    return QString::fromUtf8(Output("xclip", {"-o", "-selection", "clipboard"})).trimmed();
}

// Puts "none" on the clipboard so the previous run's link cannot end the wait for a new one, which
// waits for text starting with the service root.
void ClearClipboard() {
    QProcess owner;
    owner.start("xclip", {"-i", "-selection", "clipboard"});
    owner.waitForStarted();
    owner.write("none");
    owner.closeWriteChannel();
    owner.waitForFinished(5000);
}

QString LogText(const QString& AFolder) {
    QString text;
    // Joins every file matching the log name, so text written to a rotated log is still found.
    for (const QString& name : QDir(AFolder).entryList({"Pixhoard.log*"}, QDir::Files)) {
        QFile file(AFolder + "/" + name);
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

struct TRun {
    // Both are measured from the same timer in one run.
    double Total = 0;   // hot key to link
    double Release = 0; // end of the drag to link
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Defaults to 5 runs; a non-numeric argument makes atoi return 0, which is raised to 1.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    // Without a display the program exits with code 2 before starting anything.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "Run on a desktop: ./scripts/test-desktop %s\n", argv[0]);
        return 2;
    }
    // This connection is only used to poll the window tree while waiting for the capture form.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const int width = screen->width_in_pixels, height = screen->height_in_pixels;

    QTemporaryDir dir;
    for (const char* sub : {"/data", "/home", "/shots"})
        QDir().mkpath(dir.path() + sub);
    // The data, config and home variables point into the temporary tree before any child starts,
    // so the service and the program inherit them.
    qputenv("XDG_DATA_HOME", (dir.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/home/.config").toUtf8());
    qputenv("HOME", (dir.path() + "/home").toUtf8());
    const QString binDir = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath();
    // The service listens on port 0, and the pattern captures its HTTP root and FTP port from its
    // output for the variables set below.
    const auto service =
        StartPeer(binDir + "/pixhoard-service",
                  {"--test-mode", "--port", "0", "--data", dir.path() + "/service", "--account", "bench:pw"},
                  R"(service (http://127\.0\.0\.1:\d+/) ftp 127\.0\.0\.1:(\d+))");
    const QString root = service->Captured(1);
    qputenv("PIXHOARD_SERVICE_ROOT", root.toUtf8());
    qputenv("PIXHOARD_FTP_INTAKE", ("pixhoard@127.0.0.1:" + service->Captured(2)).toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");

    // A busy screen: fractal noise compresses about as badly as photos and gradients do.
    const QString busy = dir.path() + "/busy.png";
    // Writes a fractal image at the screen's size and shows it as the root background, so the
    // capture has busy content.
    Output("convert", {"-size", QStringLiteral("%1x%2").arg(width).arg(height), "plasma:fractal", busy});
    Output("display", {"-window", "root", busy});

    const QString data = dir.path() + "/data/Pixhoard";
    QDir().mkpath(data);
    {
        auto config = MakeInterfaced<TPixhoardConfig>();
        config->Load();
        config->SetInstantUpload(true);
        config->SetSilentMode(true);
        config->SetShowLinkWindow(false);
        config->SetUploadFormat(1);
        config->SetStartWithWindows(false);
        config->SetPXHUser("bench");
        config->SetPXHPassword("pw");
        config->SetPXHUserActive(true);
        config->Save();
    }
    QProcess program;
    program.start(binDir + "/pixhoard", {});
    QElapsedTimer wait;
    wait.start();
    // Waits for the log to report "tray host", then half a second more before the first hot key.
    while (!LogText(data).contains("tray host") && wait.elapsed() < TimeoutMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    std::vector<TRun> ours;
    // Runs one extra time and drops the first result.
    for (int i = 0; i < runs + 1; ++i) {
        ClearClipboard();
        QElapsedTimer timer;
        timer.start();
        Output("xdotool", {"key", "super+a"});
        while (!FullScreenWindowShown(connection, screen) && timer.elapsed() < TimeoutMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Drags from the top-left corner through the middle to the bottom-right pixel, so the
        // whole screen is selected.
        Output("xdotool", {"mousemove", "0", "0", "mousedown", "1", "mousemove", QString::number(width / 2),
                           QString::number(height / 2), "mousemove", QString::number(width - 1),
                           QString::number(height - 1), "mouseup", "1"});
        // Taken after xdotool returns, so it marks the end of the drag.
        const double released = double(timer.nsecsElapsed()) / 1e6;
        while (!ClipboardText().startsWith(root) && timer.elapsed() < TimeoutMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const double total = double(timer.nsecsElapsed()) / 1e6;
        // When the timeout is reached, the program exits with code 1 and prints the last 2000
        // characters of the log.
        if (timer.elapsed() >= TimeoutMs) {
            std::fprintf(stderr, "Pixhoard gave no link: %s\n", qPrintable(LogText(data).right(2000)));
            return 1;
        }
        if (i > 0) // the first run pays for loading the encoder and the connection
            ours.push_back({total, total - released});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    program.terminate();
    program.waitForFinished(10000);

    std::vector<double> peer;
    QString peerNote;
    if (QStandardPaths::findExecutable("flameshot").isEmpty()) {
        peerNote = "flameshot is not installed";
    } else {
        // The credentials are each hex-encoded in upper case, joined with a colon, and the result
        // is base64-encoded for the header.
        const QString auth =
            "Authorization: Basic " + QString::fromLatin1((QByteArray("bench").toHex().toUpper() + ":" +
                                                           QByteArray("pw").toHex().toUpper())
                                                              .toBase64());
        // The peer loop stops at the first failure, and the note explains why in the output.
        for (int i = 0; i < runs + 1 && peerNote.isEmpty(); ++i) {
            const QString shot = dir.path() + "/shots/full.png";
            QFile::remove(shot);
            QElapsedTimer timer;
            timer.start();
            int exit = 0;
            Output("flameshot", {"full", "-p", shot}, &exit);
            const QString reply =
                QString::fromUtf8(Output("curl", {"-sS", "-H", auth, "-F", "language=English", "-F",
                                                  "mode=upload", "-F", "orig_file=clip.png", "-F",
                                                  "file=@" + shot + ";type=image/jpeg", root + "upload/"}));
            const double total = double(timer.nsecsElapsed()) / 1e6;
            // A run counts only if flameshot exited with code 0, the file exists, and the reply
            // holds a URL under the service root.
            if (exit != 0 || !QFileInfo::exists(shot) || !reply.contains("<url>" + root)) {
                peerNote =
                    QStringLiteral("flameshot or curl failed (exit %1): %2").arg(exit).arg(reply.left(200));
                break;
            }
            if (i > 0)
                peer.push_back(total);
        }
    }

    std::vector<double> totals, releases;
    for (const TRun& run : ours) {
        totals.push_back(run.Total);
        releases.push_back(run.Release);
    }
    // The median after release is taken on its own, so it need not equal the total median minus
    // the drag time.
    std::printf(
        "%dx%d hot key to link: Pixhoard %.0f ms (%.0f ms of it after the drag ended), median of %d\n", width,
        height, Median(totals), Median(releases), runs);
    if (peerNote.isEmpty())
        std::printf("%dx%d flameshot full -p + curl upload: %.0f ms; Pixhoard/peers %.2f\n", width, height,
                    Median(peer), Median(totals) / Median(peer));
    else
        std::printf("peers not measured: %s\n", qPrintable(peerNote));
    xcb_disconnect(connection);
    return 0;
}
