// Starts the private Xvfb (the shared starter), defines RandR monitors and paints the root pattern.
#include "x11_desktop.h"

#include <QByteArray>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/uio.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace pxh::test {
namespace {

TX11Desktop* GInstance = nullptr;

// Creates the atom if it does not exist yet; a failed request gives XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* AConnection, const char* AName) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        AConnection, xcb_intern_atom(AConnection, 0, uint16_t(strlen(AName)), AName), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// A round trip: once its reply arrives, the server has handled every request sent before it.
void Sync(xcb_connection_t* AConnection) {
    free(xcb_get_input_focus_reply(AConnection, xcb_get_input_focus(AConnection), nullptr));
}

} // namespace

TDesktopLayout BuildLayout() {
    // Any name but "4k" and "dual" falls back to 1080p; only dual lists monitors, the others keep
    // the server's automatic one.
    const QByteArray name = PXH_X11_LAYOUT;
    if (name == "4k") {
        return {"4k", 3840, 2160, {}};
    }
    if (name == "dual") {
        return {"dual", 3840, 1080, {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)}};
    }
    return {"1080p", 1920, 1080, {}};
}

TX11Desktop::TX11Desktop(const TDesktopLayout& ALayout)
    : FLayout(ALayout)
    , FServer(TXvfb::TOptions{QSize(ALayout.Width, ALayout.Height)}) {
    if (!FServer.Ok())
        throw std::runtime_error(FServer.Error().toStdString());
    FDisplay = FServer.Display();
    // Qt and the xdotool processes started later connect to this server through DISPLAY.
    qputenv("DISPLAY", FDisplay.toLatin1());
    FConnection = xcb_connect(FDisplay.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(FConnection)) {
        throw std::runtime_error("cannot connect to Xvfb");
    }
    DefineMonitors();
    PaintPattern();
    // Set last, so Instance() gives null whenever construction threw.
    GInstance = this;
}

TX11Desktop::~TX11Desktop() {
    GInstance = nullptr;
    if (FConnection) {
        xcb_disconnect(FConnection);
    }
}

TX11Desktop* TX11Desktop::Instance() {
    return GInstance;
}

// RRSetMonitor sent by hand: the generated xcb call miscounts the request length of a monitor.
void SetMonitor(xcb_connection_t* AConnection, xcb_window_t ARoot, xcb_atom_t AName, const QRect& ARect,
                bool APrimary, uint32_t AOutput) {
    // 36 bytes with the output, 32 without; the field order is the request's wire layout with no
    // padding.
    struct {
        uint8_t Major, Minor;
        uint16_t Length;
        uint32_t Window, Name;
        uint8_t Primary, Automatic;
        uint16_t Outputs;
        int16_t X, Y;
        uint16_t Width, Height;
        uint32_t WidthMm, HeightMm, Output;
    } request{};
    // Major, Minor and Length stay zero: libxcb writes the extension opcode, request opcode and
    // length when it sends.
    request.Window = ARoot;
    request.Name = AName;
    request.Primary = APrimary;
    request.Outputs = AOutput ? 1 : 0;
    request.X = int16_t(ARect.x());
    request.Y = int16_t(ARect.y());
    request.Width = uint16_t(ARect.width());
    request.Height = uint16_t(ARect.height());
    // Millimetres at 96 pixels per inch: 1920 pixels give 1920·254/960 = 508 mm.
    request.WidthMm = uint32_t(ARect.width() * 254 / 960);
    request.HeightMm = uint32_t(ARect.height() * 254 / 960);
    request.Output = AOutput;
    // One data part, the RandR extension, the set-monitor opcode, and no reply expected.
    static const xcb_protocol_request_t protocol{1, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
    // Only parts[2] is filled; the two entries before it are left for libxcb's own use, as its
    // generated requests do.
    iovec parts[3];
    parts[2].iov_base = &request;
    // Without an output the trailing Output field is dropped, so Outputs and the data length
    // agree.
    parts[2].iov_len = sizeof(request) - (AOutput ? 0 : sizeof(uint32_t));
    // Checked request: the call blocks until the server has handled it and reports an error if it
    // failed.
    xcb_generic_error_t* error = xcb_request_check(
        AConnection,
        xcb_void_cookie_t{xcb_send_request(AConnection, XCB_REQUEST_CHECKED, parts + 2, &protocol)});
    if (error) {
        free(error);
        throw std::runtime_error("RRSetMonitor failed");
    }
}

void TX11Desktop::DefineMonitors() {
    if (FLayout.Monitors.empty()) {
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
    // Announces RandR 1.5, the version with the monitor requests, before they are used.
    free(xcb_randr_query_version_reply(FConnection, xcb_randr_query_version(FConnection, 1, 5), nullptr));
    // The first monitor takes over the screen's one output, so the server's automatic monitor gives way.
    uint32_t output = 0;
    xcb_randr_get_monitors_reply_t* current =
        xcb_randr_get_monitors_reply(FConnection, xcb_randr_get_monitors(FConnection, root, 0), nullptr);
    if (current) {
        auto it = xcb_randr_get_monitors_monitors_iterator(current);
        // Without a listed output, output stays 0 and the first monitor is sent without one.
        if (it.rem && it.data->nOutput > 0) {
            output = xcb_randr_monitor_info_outputs(it.data)[0];
        }
        free(current);
    }
    for (std::size_t i = 0; i < FLayout.Monitors.size(); ++i) {
        // The first monitor is LEFT, primary and owns the output; every later one is named RIGHT
        // and has no output.
        SetMonitor(FConnection, root, Atom(FConnection, i == 0 ? "LEFT" : "RIGHT"), FLayout.Monitors[i],
                   i == 0, i == 0 ? output : 0);
    }
    Sync(FConnection);
}

void TX11Desktop::PaintPattern() {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
    const xcb_pixmap_t pixmap = xcb_generate_id(FConnection);
    xcb_create_pixmap(FConnection, screen->root_depth, pixmap, screen->root, uint16_t(FLayout.Width),
                      uint16_t(FLayout.Height));
    const xcb_gcontext_t gc = xcb_generate_id(FConnection);
    xcb_create_gc(FConnection, gc, pixmap, 0, nullptr);
    const QImage pattern = PatternImage(QRect(0, 0, FLayout.Width, FLayout.Height));
    // The maximum request length is in 4-byte units; 64 bytes are kept back for the request
    // header.
    const std::size_t maxBytes = std::size_t(xcb_get_maximum_request_length(FConnection)) * 4 - 64;
    // At least one row per request, e.g. 3840 pixels take 15360 bytes a row.
    const int rowsPerRequest = std::max(1, int(maxBytes / (std::size_t(FLayout.Width) * 4)));
    for (int y = 0; y < FLayout.Height; y += rowsPerRequest) {
        const int rows = std::min(rowsPerRequest, FLayout.Height - y);
        // The data length takes four bytes per pixel, so each chunk of rows is read as one
        // contiguous block starting at row y.
        xcb_put_image(FConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(FLayout.Width),
                      uint16_t(rows), 0, int16_t(y), 0, screen->root_depth,
                      uint32_t(rows * FLayout.Width * 4), pattern.constScanLine(y));
    }
    const uint32_t value = pixmap;
    xcb_change_window_attributes(FConnection, screen->root, XCB_CW_BACK_PIXMAP, &value);
    // Zero width and height clear the whole root, so the new background shows at once.
    xcb_clear_area(FConnection, 0, screen->root, 0, 0, 0, 0);
    xcb_free_gc(FConnection, gc);
    // The root keeps its background after the pixmap is freed.
    xcb_free_pixmap(FConnection, pixmap);
    Sync(FConnection);
}

TTestWindow::TTestWindow(xcb_connection_t* AConnection, const QRect& ARect, const QByteArray& ATitle)
    : FConnection(AConnection) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(AConnection)).data;
    FWindow = xcb_generate_id(AConnection);
    // Values follow the mask bits in order: background pixel first, then override-redirect, so no
    // window manager frames the window.
    const uint32_t values[] = {0x00FF00FFu, 1};
    xcb_create_window(AConnection, XCB_COPY_FROM_PARENT, FWindow, screen->root, int16_t(ARect.x()),
                      int16_t(ARect.y()), uint16_t(ARect.width()), uint16_t(ARect.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_change_property(AConnection, XCB_PROP_MODE_REPLACE, FWindow, Atom(AConnection, "_NET_WM_NAME"),
                        Atom(AConnection, "UTF8_STRING"), 8, uint32_t(ATitle.size()), ATitle.constData());
}

TTestWindow::~TTestWindow() {
    xcb_destroy_window(FConnection, FWindow);
    Sync(FConnection);
}

void TTestWindow::Map() {
    // Sync makes sure the window is mapped before the caller goes on to click or capture.
    xcb_map_window(FConnection, FWindow);
    Sync(FConnection);
}

} // namespace pxh::test
