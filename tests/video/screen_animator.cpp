// The numbered pictures on the test desktop and the private sound server.
#include "screen_animator.h"

#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace pxh::test {

namespace {

// A window over AArea that the window manager leaves alone, on a connection of its own; gone with the object.
struct TAreaWindow {
    // Fields are filled in order; when xcb_connect fails, screen stays null and no ids are made,
    // and Run and the destructor both read a null screen as "no window".
    explicit TAreaWindow(QRect AArea)
        : connection(xcb_connect(nullptr, nullptr)) {
        // xcb_connect gives a connection object even when it fails, so the error is read from that
        // object and the destructor still disconnects it.
        if (xcb_connection_has_error(connection))
            return;
        // Only the display's first screen is used, and AArea is placed on its root window.
        screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        window = xcb_generate_id(connection);
        // Override-redirect set to 1, so the window manager neither moves nor decorates the window
        // and it sits exactly over AArea.
        const std::uint32_t values[] = {1};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, std::int16_t(AArea.x()),
                          std::int16_t(AArea.y()), std::uint16_t(AArea.width()),
                          std::uint16_t(AArea.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(connection, window);
        gc = xcb_generate_id(connection);
        // A graphics context with no values set, used by xcb_put_image and xcb_copy_area.
        xcb_create_gc(connection, gc, window, 0, nullptr);
    }
    ~TAreaWindow() {
        // screen also marks that the window was made; the flush sends the destroy request before
        // the connection closes.
        if (screen) {
            xcb_destroy_window(connection, window);
            xcb_flush(connection);
        }
        xcb_disconnect(connection);
    }
    TAreaWindow(const TAreaWindow&) = delete;
    TAreaWindow& operator=(const TAreaWindow&) = delete;

    // Owned by this object and closed by the destructor, even after a failed connect.
    xcb_connection_t* connection;
    const xcb_screen_t* screen = nullptr;
    xcb_window_t window = 0;
    xcb_gcontext_t gc = 0;
};

} // namespace

// A throwaway connection checks that the display can be reached, so Ok() is known at once; the
// thread then draws on a connection of its own. Without a display no thread starts and Current()
// stays 0.
ScreenAnimator::ScreenAnimator(QRect AArea)
    : FArea(AArea) {
    xcb_connection_t* probe = xcb_connect(nullptr, nullptr);
    FOk = xcb_connection_has_error(probe) == 0;
    xcb_disconnect(probe);
    if (FOk)
        FThread = std::thread([this] { Run(); });
}

ScreenAnimator::~ScreenAnimator() {
    // Run checks FStop once per period, so the join waits for at most about one PeriodMs sleep and
    // one round trip.
    FStop = true;
    if (FThread.joinable())
        FThread.join();
}

// For ACounter 5 on a 200 × 100 area, the fill is qRgb(200, 155, 194) and block is 20. Bits 0 and
// 2 draw white 20 × 50 blocks at x 0–19 and 40–59, and the other eight bits draw black ones. The
// lower half keeps only the fill, and when the width is not a multiple of Bits the columns on the
// right stay in the fill colour.
QImage ScreenAnimator::Pattern(int ACounter, QSize ASize) {
    QImage image(ASize, QImage::Format_RGB32);
    image.fill(qRgb((ACounter * 40) % 256, 255 - (ACounter * 20) % 256, (ACounter * 90) % 256));
    const int block = ASize.width() / Bits;
    for (int bit = 0; bit < Bits; ++bit) {
        const QRgb colour = (ACounter >> bit) & 1 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        for (int y = 0; y < ASize.height() / 2; ++y)
            for (int x = bit * block; x < (bit + 1) * block; ++x)
                image.setPixel(x, y, colour);
    }
    return image;
}

// Samples the middle of each block at a quarter of the height, inside the half that Pattern draws,
// and reads grey above 128 as a 1; with block 20 the samples fall at x 10, 30, … 190. Only Bits
// bits are drawn, so from 1024 on the numbers wrap.
int ScreenAnimator::ReadCounter(const QImage& AImage) {
    const int block = AImage.width() / Bits;
    int counter = 0;
    for (int bit = 0; bit < Bits; ++bit)
        if (qGray(AImage.pixel(bit * block + block / 2, AImage.height() / 4)) > 128)
            counter |= 1 << bit;
    return counter;
}

// Pictures of different sizes give 1e9, far above any real mean, which is at most 255.
double ScreenAnimator::Difference(const QImage& AImage, const QImage& APattern) {
    if (AImage.size() != APattern.size())
        return 1e9;
    double sum = 0;
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x) {
            const QRgb a = AImage.pixel(x, y), b = APattern.pixel(x, y);
            sum +=
                std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    // Divided by three channels per pixel: identical pictures give 0, and black against white
    // gives 255.
    return sum / (3.0 * AImage.width() * AImage.height());
}

void ScreenAnimator::Run() {
    const TAreaWindow area(FArea);
    // No display in this thread: nothing is drawn and FCounter stays 0.
    if (!area.screen)
        return;
    xcb_connection_t* connection = area.connection;
    const xcb_screen_t* screen = area.screen;
    const xcb_window_t window = area.window;
    const xcb_gcontext_t gc = area.gc;
    // Sends the create and map requests before the first picture goes out.
    xcb_flush(connection);
    const auto start = std::chrono::steady_clock::now();
    for (int counter = 0; !FStop; ++counter) {
        const QImage picture = Pattern(counter, FArea.size());
        // The QImage is RGB32, four bytes a pixel, and goes out as one Z-pixmap request at the
        // root depth, with its whole byte count.
        xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, std::uint16_t(FArea.width()),
                      std::uint16_t(FArea.height()), 0, 0, 0, screen->root_depth,
                      std::uint32_t(picture.sizeInBytes()), picture.constBits());
        // Round trip: the picture is on the screen before it counts as shown.
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        // Set only after the round trip, so Current() never reports a number ahead of what is on
        // screen.
        FCounter = counter;
        // Sleeps until a deadline counted from start rather than for a fixed time, so drawing time
        // does not add up: picture n goes out at about n × 20 ms.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(PeriodMs) * (counter + 1));
    }
}

// The thread starts without the display check ScreenAnimator makes; Run returns at once when it
// cannot connect.
NoiseScroller::NoiseScroller(QRect AArea)
    : FArea(AArea) {
    FThread = std::thread([this] { Run(); });
}

NoiseScroller::~NoiseScroller() {
    FStop = true;
    FThread.join();
}

void NoiseScroller::Run() {
    // The offset runs through 0 … 63 and starts over, so the pixmap needs 64 columns more than the
    // area.
    constexpr int travel = 64;
    const TAreaWindow area(FArea);
    if (!area.screen)
        return;
    xcb_connection_t* connection = area.connection;
    const xcb_screen_t* screen = area.screen;
    const xcb_window_t window = area.window;
    const xcb_gcontext_t gc = area.gc;
    // The noise lies in a pixmap wider than the area; the window shows it from a moving offset.
    const int width = FArea.width() + travel;
    const xcb_pixmap_t noise = xcb_generate_id(connection);
    xcb_create_pixmap(connection, screen->root_depth, noise, window, std::uint16_t(width),
                      std::uint16_t(FArea.height()));
    QImage picture(width, FArea.height(), QImage::Format_RGB32);
    // A fixed seed and a linear congruential step give the same noise every run; each pixel takes
    // the seed's upper 24 bits.
    std::uint32_t seed = 7;
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            line[x] = seed >> 8;
        }
    }
    // xcb_get_maximum_request_length counts 4-byte units. After 64 bytes are set aside for the
    // request header, the rest is split into whole rows. With a limit of 65535 units and a
    // 1000-pixel area, width is 1064 and a row is 4256 bytes, so 262076 / 4256 gives 61 rows a
    // request. The count is at least 1 row.
    const int rows =
        std::max(1, int((xcb_get_maximum_request_length(connection) * 4 - 64) / (std::uint32_t(width) * 4)));
    for (int y = 0; y < picture.height(); y += rows) {
        // The last chunk takes what is left: 100 rows in chunks of 61 go as 61, then 39.
        const int count = std::min(rows, picture.height() - y);
        xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, noise, gc, std::uint16_t(width),
                      std::uint16_t(count), 0, std::int16_t(y), 0, screen->root_depth,
                      std::uint32_t(count * width * 4), picture.constScanLine(y));
    }
    for (int step = 0; !FStop; ++step) {
        // Copies the window-sized slice that starts at column step % 64, so the picture moves one
        // pixel a step and jumps back after 64.
        xcb_copy_area(connection, noise, window, gc, std::int16_t(step % travel), 0, 0, 0,
                      std::uint16_t(FArea.width()), std::uint16_t(FArea.height()));
        // A round trip, so each copy is done before the 8 ms sleep and copies do not pile up.
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
    // Freed while the connection is still open, before the area object closes it.
    xcb_free_pixmap(connection, noise);
}

namespace {

// A unix socket's file exists from bind() on, before listen(): only a connection that is accepted says
// the server is ready for clients.
bool AcceptsConnections(const QString& ASocketPath) {
    const QByteArray path = ASocketPath.toLocal8Bit();
    sockaddr_un address{};
    // sun_path needs room for the terminating zero, which the zeroed address supplies for a
    // shorter path; a path too long counts as not ready.
    if (path.size() >= int(sizeof(address.sun_path)))
        return false;
    address.sun_family = AF_UNIX;
    std::copy(path.begin(), path.end(), address.sun_path);
    // A new socket for each check; SOCK_CLOEXEC keeps it out of child processes.
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return false;
    const bool connected =
        ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(descriptor);
    return connected;
}

} // namespace

PrivateSoundServer::PrivateSoundServer()
    : FDir(QStringLiteral("/tmp/pxh-pulse-XXXXXX")) {
    // A unix socket path holds at most 107 bytes: the folder is short whatever TMPDIR says, and each
    // server has its own, so tests running side by side never share a socket or a pid file.
    if (!FDir.isValid()) {
        FError = QStringLiteral("no folder for the sound server: ") + FDir.errorString();
        return;
    }
    // The child starts from this process's environment, with the changes below.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // HOME and both XDG folders point into the temporary folder, so the server's runtime and
    // config files stay there and go away with it.
    environment.insert(QStringLiteral("HOME"), FDir.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FDir.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), FDir.path());
    // Off the session bus (two servers cannot share its name) and off the display (no bus autolaunch).
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    environment.remove(QStringLiteral("DISPLAY"));
    // This process sets PULSE_SERVER while a server is ready, so it is removed here and a second
    // server's child does not get another server's address.
    environment.remove(QStringLiteral("PULSE_SERVER"));
    const QString socketPath = Socket();
    TPeerProcess::TOptions options;
    options.Program = QStringLiteral("pulseaudio");
    options.Package = QStringLiteral("pulseaudio");
    // No real-time scheduling: asking for it goes over the system bus and may wait long on a busy machine.
    // The protocol module comes last, so the socket appears once the tone source is there.
    options.Arguments = {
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
        QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socketPath)};
    options.ReadyPattern = QStringLiteral("^");
    // The lambda holds its own copy of the path.
    options.ReadyCheck = [socketPath] { return AcceptsConnections(socketPath); };
    options.Environment = environment;
    options.ReadyTimeout = std::chrono::seconds(60);
    options.StopTimeout = std::chrono::seconds(10);
    FServer = std::make_unique<TPeerProcess>(std::move(options));
    // Only a ready server is announced; otherwise PULSE_SERVER is left untouched, and Ready(),
    // Missing() and Error() report what happened.
    if (FServer->Ready())
        qputenv("PULSE_SERVER", ServerAddress().toLocal8Bit());
}

PrivateSoundServer::~PrivateSoundServer() {
    // Unset even if this server never set it, so later tests see no PULSE_SERVER.
    qunsetenv("PULSE_SERVER");
}

} // namespace pxh::test
