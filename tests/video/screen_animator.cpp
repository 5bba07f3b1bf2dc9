// The numbered pictures on the test desktop and the private sound server.
#include "screen_animator.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <xcb/xcb.h>

namespace pxh::test {

ScreenAnimator::ScreenAnimator(QRect AArea)
    : FArea(AArea) {
    xcb_connection_t* Probe = xcb_connect(nullptr, nullptr);
    FOk = xcb_connection_has_error(Probe) == 0;
    xcb_disconnect(Probe);
    if (FOk)
        FThread = std::thread([this] { Run(); });
}

ScreenAnimator::~ScreenAnimator() {
    FStop = true;
    if (FThread.joinable())
        FThread.join();
}

QImage ScreenAnimator::Pattern(int ACounter, QSize ASize) {
    QImage Image(ASize, QImage::Format_RGB32);
    Image.fill(qRgb((ACounter * 40) % 256, 255 - (ACounter * 20) % 256, (ACounter * 90) % 256));
    const int Block = ASize.width() / Bits;
    for (int Bit = 0; Bit < Bits; ++Bit) {
        const QRgb Colour = (ACounter >> Bit) & 1 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        for (int Y = 0; Y < ASize.height() / 2; ++Y)
            for (int X = Bit * Block; X < (Bit + 1) * Block; ++X)
                Image.setPixel(X, Y, Colour);
    }
    return Image;
}

int ScreenAnimator::ReadCounter(const QImage& AImage) {
    const int Block = AImage.width() / Bits;
    int Counter = 0;
    for (int Bit = 0; Bit < Bits; ++Bit)
        if (qGray(AImage.pixel(Bit * Block + Block / 2, AImage.height() / 4)) > 128)
            Counter |= 1 << Bit;
    return Counter;
}

double ScreenAnimator::Difference(const QImage& AImage, const QImage& APattern) {
    if (AImage.size() != APattern.size())
        return 1e9;
    double Sum = 0;
    for (int Y = 0; Y < AImage.height(); ++Y)
        for (int X = 0; X < AImage.width(); ++X) {
            const QRgb A = AImage.pixel(X, Y), B = APattern.pixel(X, Y);
            Sum +=
                std::abs(qRed(A) - qRed(B)) + std::abs(qGreen(A) - qGreen(B)) + std::abs(qBlue(A) - qBlue(B));
        }
    return Sum / (3.0 * AImage.width() * AImage.height());
}

void ScreenAnimator::Run() {
    xcb_connection_t* Connection = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* Screen = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data;
    const xcb_window_t Window = xcb_generate_id(Connection);
    const std::uint32_t Values[] = {1};
    xcb_create_window(Connection, XCB_COPY_FROM_PARENT, Window, Screen->root, std::int16_t(FArea.x()),
                      std::int16_t(FArea.y()), std::uint16_t(FArea.width()), std::uint16_t(FArea.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, Screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, Values);
    xcb_map_window(Connection, Window);
    const xcb_gcontext_t Gc = xcb_generate_id(Connection);
    xcb_create_gc(Connection, Gc, Window, 0, nullptr);
    xcb_flush(Connection);
    const auto Start = std::chrono::steady_clock::now();
    for (int Counter = 0; !FStop; ++Counter) {
        const QImage Picture = Pattern(Counter, FArea.size());
        xcb_put_image(Connection, XCB_IMAGE_FORMAT_Z_PIXMAP, Window, Gc, std::uint16_t(FArea.width()),
                      std::uint16_t(FArea.height()), 0, 0, 0, Screen->root_depth,
                      std::uint32_t(Picture.sizeInBytes()), Picture.constBits());
        // Round trip: the picture is on the screen before it counts as shown.
        free(xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr));
        FCounter = Counter;
        std::this_thread::sleep_until(Start + std::chrono::milliseconds(PeriodMs) * (Counter + 1));
    }
    xcb_destroy_window(Connection, Window);
    xcb_flush(Connection);
    xcb_disconnect(Connection);
}

NoiseScroller::NoiseScroller(QRect AArea)
    : FArea(AArea) {
    FThread = std::thread([this] { Run(); });
}

NoiseScroller::~NoiseScroller() {
    FStop = true;
    FThread.join();
}

void NoiseScroller::Run() {
    constexpr int Travel = 64;
    xcb_connection_t* Connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(Connection)) {
        xcb_disconnect(Connection);
        return;
    }
    const xcb_screen_t* Screen = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data;
    const xcb_window_t Window = xcb_generate_id(Connection);
    const std::uint32_t Values[] = {1};
    xcb_create_window(Connection, XCB_COPY_FROM_PARENT, Window, Screen->root, std::int16_t(FArea.x()),
                      std::int16_t(FArea.y()), std::uint16_t(FArea.width()), std::uint16_t(FArea.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, Screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, Values);
    xcb_map_window(Connection, Window);
    const xcb_gcontext_t Gc = xcb_generate_id(Connection);
    xcb_create_gc(Connection, Gc, Window, 0, nullptr);
    // The noise lies in a pixmap wider than the area; the window shows it from a moving offset.
    const int Width = FArea.width() + Travel;
    const xcb_pixmap_t Noise = xcb_generate_id(Connection);
    xcb_create_pixmap(Connection, Screen->root_depth, Noise, Window, std::uint16_t(Width),
                      std::uint16_t(FArea.height()));
    QImage Picture(Width, FArea.height(), QImage::Format_RGB32);
    std::uint32_t Seed = 7;
    for (int Y = 0; Y < Picture.height(); ++Y) {
        auto* Line = reinterpret_cast<std::uint32_t*>(Picture.scanLine(Y));
        for (int X = 0; X < Width; ++X) {
            Seed = Seed * 1103515245u + 12345u;
            Line[X] = Seed >> 8;
        }
    }
    const int Rows =
        std::max(1, int((xcb_get_maximum_request_length(Connection) * 4 - 64) / (std::uint32_t(Width) * 4)));
    for (int Y = 0; Y < Picture.height(); Y += Rows) {
        const int Count = std::min(Rows, Picture.height() - Y);
        xcb_put_image(Connection, XCB_IMAGE_FORMAT_Z_PIXMAP, Noise, Gc, std::uint16_t(Width),
                      std::uint16_t(Count), 0, std::int16_t(Y), 0, Screen->root_depth,
                      std::uint32_t(Count * Width * 4), Picture.constScanLine(Y));
    }
    for (int Step = 0; !FStop; ++Step) {
        xcb_copy_area(Connection, Noise, Window, Gc, std::int16_t(Step % Travel), 0, 0, 0,
                      std::uint16_t(FArea.width()), std::uint16_t(FArea.height()));
        free(xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr));
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
    xcb_free_pixmap(Connection, Noise);
    xcb_destroy_window(Connection, Window);
    xcb_flush(Connection);
    xcb_disconnect(Connection);
}

PrivateSoundServer::PrivateSoundServer()
    : FDir(QStringLiteral("/tmp/pxh-pulse-XXXXXX")) {
    // A unix socket path holds at most 107 bytes: the folder is short whatever TMPDIR says, and each
    // server has its own, so tests running side by side never share a socket or a pid file.
    if (!FDir.isValid()) {
        FError = QStringLiteral("no folder for the sound server: ") + FDir.errorString();
        return;
    }
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert(QStringLiteral("HOME"), FDir.path());
    Environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FDir.path());
    Environment.insert(QStringLiteral("XDG_CONFIG_HOME"), FDir.path());
    // Off the session bus (two servers cannot share its name) and off the display (no bus autolaunch).
    Environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    Environment.remove(QStringLiteral("DISPLAY"));
    Environment.remove(QStringLiteral("PULSE_SERVER"));
    const QString SocketPath = Socket();
    TPeerProcess::TOptions Options;
    Options.Program = QStringLiteral("pulseaudio");
    Options.Package = QStringLiteral("pulseaudio");
    // No real-time scheduling: asking for it goes over the system bus and may wait long on a busy machine.
    // The protocol module comes last, so the socket appears once the tone source is there.
    Options.Arguments = {
        QStringLiteral("-n"),
        QStringLiteral("--daemonize=no"),
        QStringLiteral("--use-pid-file=no"),
        QStringLiteral("--exit-idle-time=-1"),
        QStringLiteral("--realtime=no"),
        QStringLiteral("--high-priority=no"),
        QStringLiteral("--disable-shm=yes"),
        QStringLiteral("--log-target=stderr"),
        QStringLiteral("--log-level=error"),
        QStringLiteral("-L"),
        QStringLiteral("module-null-sink sink_name=silence"),
        QStringLiteral("-L"),
        QStringLiteral("module-sine-source source_name=tone frequency=440"),
        QStringLiteral("-L"),
        QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(SocketPath)};
    Options.ReadyPattern = QStringLiteral("^");
    Options.ReadyCheck = [SocketPath] { return QFileInfo::exists(SocketPath); };
    Options.Environment = Environment;
    Options.ReadyTimeout = std::chrono::seconds(60);
    Options.StopTimeout = std::chrono::seconds(10);
    FServer = std::make_unique<TPeerProcess>(std::move(Options));
    if (FServer->Ready())
        qputenv("PULSE_SERVER", ServerAddress().toLocal8Bit());
}

PrivateSoundServer::~PrivateSoundServer() {
    qunsetenv("PULSE_SERVER");
}

} // namespace pxh::test
