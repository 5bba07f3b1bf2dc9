// Root grabs through one reused MIT-SHM segment (plain GetImage without it), RandR monitors, XFixes cursor.
#include "screen/x11_screen.h"

#include "base/xcb_reply.h"

#include <QGuiApplication>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace pxh {
namespace {

// Smaller grabs (a window, a row) are cheap to allocate and would only push the screen-sized ones out.
constexpr qint64 MinReusablePixels = 512 * 512;
// The desktop and each monitor.
constexpr std::size_t MaxReusable = 4;

// Builds the message for a failed request and frees the error. A missing error reads as code 0,
// for example "ShmAttach failed (X error 0)".
QString ErrorText(const char* AWhat, xcb_generic_error_t* AError) {
    const int code = AError ? AError->error_code : 0;
    std::free(AError);
    return QStringLiteral("%1 failed (X error %2)").arg(QLatin1String(AWhat)).arg(code);
}

// Turns an XFixes cursor reply into a picture, its hot spot and its root position. A missing reply
// or a zero-sized cursor gives no cursor.
std::optional<TCursorImage> CursorFromReply(xcb_xfixes_get_cursor_image_reply_t* AReply) {
    if (!AReply || AReply->width == 0 || AReply->height == 0) {
        return std::nullopt;
    }
    const std::uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(AReply);
    // The reply's pixels are 32-bit ARGB words with no row padding, so each row is copied whole
    // into the picture's own rows. The picture's stride may be wider than width * 4.
    QImage image(AReply->width, AReply->height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < AReply->height; ++y) {
        std::memcpy(image.scanLine(y), pixels + std::size_t(y) * AReply->width,
                    std::size_t(AReply->width) * 4);
    }
    return TCursorImage{image, QPoint(AReply->xhot, AReply->yhot), QPoint(AReply->x, AReply->y)};
}

} // namespace

// The memory of a System V segment, removed from the system at once so it cannot outlive us. Apart from
// its attachment to the server: a picture made on it may outlive the screen.
class TX11Screen::TShmMemory {
public:
    // Creates a private segment readable and writable only by this user. A failure of either step
    // raises EX11Screen. If shmat fails, the id is removed first so no orphan segment stays in the
    // system.
    explicit TShmMemory(std::size_t ASize)
        : FSize(ASize) {
        FId = shmget(IPC_PRIVATE, ASize, IPC_CREAT | 0600);
        if (FId < 0) {
            throw EX11Screen(QStringLiteral("shmget of %1 bytes failed").arg(ASize));
        }
        void* address = shmat(FId, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(FId, IPC_RMID, nullptr);
            throw EX11Screen(QStringLiteral("shmat failed"));
        }
        FAddress = static_cast<std::uint8_t*>(address);
    }
    // Detaches only this process's mapping. Once the id has been removed, the system frees the
    // memory when the server's attachment also goes.
    ~TShmMemory() { shmdt(FAddress); }
    TShmMemory(const TShmMemory&) = delete;
    TShmMemory& operator=(const TShmMemory&) = delete;

    int Id() const noexcept { return FId; }
    std::uint8_t* Data() const noexcept { return FAddress; }
    // Set while a picture from GrabShared points into this memory. It is written from whichever
    // thread drops the picture, so it is atomic.
    std::size_t Size() const noexcept { return FSize; }
    // Set while a picture made by GrabShared uses the memory.
    std::atomic<bool> Held{false};

private:
    std::size_t FSize;
    int FId = -1;
    std::uint8_t* FAddress = nullptr;
};

// A segment attached to the server for as long as the screen keeps it.
class TX11Screen::TShmSegment {
public:
    // Allocates the memory, then attaches it to the server with a checked request, so a refusal
    // arrives here rather than as a later asynchronous error.
    TShmSegment(xcb_connection_t* AConnection, std::size_t ASize)
        : FConnection(AConnection)
        , FMemory(std::make_shared<TShmMemory>(ASize)) {
        FSeg = xcb_generate_id(FConnection);
        xcb_generic_error_t* error =
            xcb_request_check(FConnection, xcb_shm_attach_checked(FConnection, FSeg, FMemory->Id(), 0));
        // The id is removed whether or not the attach succeeded. The mappings already made keep
        // the memory alive. On failure, FMemory's destructor detaches our side when the
        // constructor throws.
        shmctl(FMemory->Id(), IPC_RMID, nullptr);
        if (error) {
            throw EX11Screen(ErrorText("ShmAttach", error));
        }
        // Touch every page now so the first grab at the hot key pays no page faults.
        std::memset(FMemory->Data(), 0, ASize);
    }
    ~TShmSegment() {
        // Only the server's attachment ends here. The memory itself lives on while a TSharedHold
        // still shares FMemory.
        xcb_shm_detach(FConnection, FSeg);
        xcb_flush(FConnection);
    }
    TShmSegment(const TShmSegment&) = delete;
    TShmSegment& operator=(const TShmSegment&) = delete;

    std::uint32_t Seg() const noexcept { return FSeg; }
    const std::uint8_t* Data() const noexcept { return FMemory->Data(); }
    std::size_t Size() const noexcept { return FMemory->Size(); }
    // Shared with TSharedHold so that a handed-out picture keeps the mapping valid after this
    // segment is dropped.
    const std::shared_ptr<TShmMemory>& Memory() const noexcept { return FMemory; }

private:
    xcb_connection_t* FConnection;
    std::shared_ptr<TShmMemory> FMemory;
    std::uint32_t FSeg = 0;
};

// Picks screen AScreenNumber from the setup's list of roots and probes XFixes and MIT-SHM. A
// screen number past the list raises EX11Screen.
TX11Screen::TX11Screen(xcb_connection_t* AConnection, int AScreenNumber)
    : FConnection(AConnection) {
    if (!FConnection || xcb_connection_has_error(FConnection)) {
        throw EX11Screen(QStringLiteral("No usable X connection"));
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(FConnection));
    for (int i = 0; i < AScreenNumber && it.rem; ++i) {
        xcb_screen_next(&it);
    }
    if (!it.rem) {
        throw EX11Screen(QStringLiteral("No X screen %1").arg(AScreenNumber));
    }
    FRoot = it.data->root;
    FRootDepth = it.data->root_depth;

    auto randr = TakeReply(
        xcb_randr_query_version_reply(FConnection, xcb_randr_query_version(FConnection, 1, 5), nullptr));
    auto xfixes = TakeReply(
        xcb_xfixes_query_version_reply(FConnection, xcb_xfixes_query_version(FConnection, 5, 0), nullptr));
    FXFixesAvailable = xfixes != nullptr;
    auto shm =
        TakeReply(xcb_shm_query_version_reply(FConnection, xcb_shm_query_version(FConnection), nullptr));
    // FShmAvailable records whether the server offers MIT-SHM. FUseShm is what Grab and GrabShared
    // consult.
    FShmAvailable = shm != nullptr;
    FUseShm = FShmAvailable;
    if (FShmAvailable) {
        try {
            const QRect root = RootRect();
            // The segment is sized for the whole root at 4 bytes per pixel. A 1920x1080 root needs
            // 8,294,400 bytes, so any grab within the root fits.
            FSegment =
                std::make_unique<TShmSegment>(FConnection, std::size_t(root.width()) * root.height() * 4);
        } catch (const EX11Screen&) {
            // A server on another host cannot share memory; the plain path still works.
            FShmAvailable = FUseShm = false;
        }
    }
    // The first whole-screen grab at the hot key then finds its picture ready.
    if (QImage* image = ReusableImage(RootRect().size())) {
        // Writing to the picture touches its pages now. The picture stays in FReusable for
        // ToOpaqueImage to fill later.
        image->fill(0);
    }
}

TX11Screen::~TX11Screen() = default;

// Creates the screen on first use from the connection Qt's X11 platform uses, guarded by a mutex
// against concurrent first calls. If construction throws, nothing is kept, and the next call tries
// again.
TX11Screen& TX11Screen::Application() {
    static std::unique_ptr<TX11Screen> screen;
    static std::mutex lock;
    std::lock_guard guard(lock);
    if (!screen) {
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11) {
            throw EX11Screen(QStringLiteral("The program does not run on X11"));
        }
        screen = std::make_unique<TX11Screen>(x11->connection());
    }
    return *screen;
}

// Costs one round trip at every call. It raises EX11Screen rather than answering an empty
// rectangle.
QRect TX11Screen::RootRect() const {
    auto geometry =
        TakeReply(xcb_get_geometry_reply(FConnection, xcb_get_geometry(FConnection, FRoot), nullptr));
    if (!geometry) {
        throw EX11Screen(QStringLiteral("GetGeometry of the root failed"));
    }
    return QRect(0, 0, geometry->width, geometry->height);
}

// Asks RandR for the active monitors. Each monitor's name costs another round trip. When RandR
// answers nothing, the whole root stands in as one primary monitor with an empty name, so the list
// is never empty.
std::vector<TMonitorInfo> TX11Screen::Monitors() const {
    std::vector<TMonitorInfo> result;
    auto reply = TakeReply(
        xcb_randr_get_monitors_reply(FConnection, xcb_randr_get_monitors(FConnection, FRoot, 1), nullptr));
    if (reply) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
             xcb_randr_monitor_info_next(&it)) {
            const xcb_randr_monitor_info_t* info = it.data;
            result.push_back({AtomName(info->name), QRect(info->x, info->y, info->width, info->height),
                              info->primary != 0});
        }
    }
    if (result.empty()) {
        result.push_back({QString(), RootRect(), true});
    }
    return result;
}

// The bounding box of all monitors, which can include uncovered corners. For example, 1920x1080 at
// (0,0) and 1280x1024 at (1920,0) give 3200x1080, and the strip from y 1024 to 1079 right of x
// 1919 is on no monitor.
QRect TX11Screen::DesktopRect() const {
    QRect result;
    for (const TMonitorInfo& monitor : Monitors()) {
        result = result.united(monitor.Rect);
    }
    return result;
}

QPoint TX11Screen::PointerPosition() const {
    auto reply =
        TakeReply(xcb_query_pointer_reply(FConnection, xcb_query_pointer(FConnection, FRoot), nullptr));
    if (!reply) {
        throw EX11Screen(QStringLiteral("QueryPointer failed"));
    }
    return QPoint(reply->root_x, reply->root_y);
}

// An absolute move on the root, flushed so that it happens before the caller's next request is
// read.
void TX11Screen::WarpPointer(QPoint ATarget) {
    xcb_warp_pointer(FConnection, XCB_NONE, FRoot, 0, 0, 0, 0, static_cast<std::int16_t>(ATarget.x()),
                     static_cast<std::int16_t>(ATarget.y()));
    xcb_flush(FConnection);
}

// AClamp's right() and bottom() are inclusive. With a clamp of (0,0) 1920x1080, a pointer at
// (1915,500) moved by (10,0) lands on (1919,500). An invalid AClamp means no limit.
void TX11Screen::MovePointerBy(QPoint ADelta, const QRect& AClamp) {
    QPoint target = PointerPosition() + ADelta;
    // A warp passes pointer barriers, so the confining display is enforced here.
    if (AClamp.isValid()) {
        target.setX(std::clamp(target.x(), AClamp.left(), AClamp.right()));
        target.setY(std::clamp(target.y(), AClamp.top(), AClamp.bottom()));
    }
    WarpPointer(target);
}

// Answers an opaque RGB32 picture of the part of AArea that lies on the root. An area wholly off
// the root gives a null picture. Failures of the server requests raise EX11Screen.
QImage TX11Screen::Grab(const QRect& AArea) {
    // A request past the root's edge is a BadMatch that would end the connection's usefulness.
    const QRect area = AArea.intersected(RootRect());
    if (area.isEmpty()) {
        return QImage();
    }
    // FGrabLock serialises use of FSegment and of the reusable pictures across threads.
    std::lock_guard guard(FGrabLock);
    if (FUseShm) {
        const std::size_t needed = std::size_t(area.width()) * area.height() * 4;
        if (!FSegment || FSegment->Size() < needed) {
            // The root grew (a monitor was added): one larger segment replaces the old one.
            FSegment.reset();
            const QRect root = RootRect();
            FSegment =
                std::make_unique<TShmSegment>(FConnection, std::size_t(root.width()) * root.height() * 4);
        }
        return GrabWithShm(area);
    }
    return GrabPlain(area);
}

// Asks the server to write AArea into the segment at offset 0 with all planes. Only the bytes the
// reply reports, capped at the segment's size, are read back.
QImage TX11Screen::GrabWithShm(const QRect& AArea) {
    xcb_generic_error_t* error = nullptr;
    auto reply = TakeReply(xcb_shm_get_image_reply(
        FConnection,
        xcb_shm_get_image(FConnection, FRoot, static_cast<std::int16_t>(AArea.x()),
                          static_cast<std::int16_t>(AArea.y()), static_cast<std::uint16_t>(AArea.width()),
                          static_cast<std::uint16_t>(AArea.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                          FSegment->Seg(), 0),
        &error));
    if (!reply) {
        throw EX11Screen(ErrorText("ShmGetImage", error));
    }
    return ToOpaqueImage(FSegment->Data(), std::min<std::size_t>(reply->size, FSegment->Size()), reply->depth,
                         AArea.size());
}

// Held by a picture GrabShared made, through Qt's cleanup call: the segment is free again once the picture's
// last copy goes, on whichever thread that is.
struct TX11Screen::TSharedHold {
    // Set by GrabShared before the picture is built. Clearing Held on destruction lets the next
    // GrabShared claim this memory again.
    std::shared_ptr<TShmMemory> Memory;
    ~TSharedHold() {
        if (Memory) {
            Memory->Held = false;
        }
    }
};

// Hands out a picture that points straight into a segment, with no copy, while at most
// AMaxSegments segments exist. Otherwise it falls back to Grab. The caller must release the
// picture before that segment can be filled again.
QImage TX11Screen::GrabShared(const QRect& AArea, int AMaxSegments, std::optional<TCursorImage>* ACursor) {
    std::unique_lock guard(FGrabLock);
    const std::size_t needed = std::size_t(AArea.width()) * std::size_t(AArea.height()) * 4;
    // Only whole 32-bit pixels can be handed out as they lie in the segment.
    // The root's size is asked once, not at every frame of a recording; a root that shrank since makes the
    // server refuse the request below, and Grab then clamps.
    if (FSharedRoot.isEmpty() && FUseShm) {
        // Reset to empty after a failed request, which makes the next call ask for the root's size
        // again.
        FSharedRoot = RootRect();
    }
    // The copying path, with the cursor asked for on its own.
    auto copied = [&] {
        // Grab takes FGrabLock itself, so the lock must be released before it is called.
        guard.unlock();
        if (ACursor) {
            *ACursor = CursorImage();
        }
        return Grab(AArea);
    };
    // The picture is wrapped as Format_RGB32 exactly as it lies in the segment. That needs 32 bits
    // per pixel. Depth 30 is excluded because its pixels need the conversion in ToOpaqueImage.
    if (!FUseShm || AArea.isEmpty() || !FSharedRoot.contains(AArea) || BitsPerPixel(FRootDepth) != 32 ||
        FRootDepth == 30) {
        return copied();
    }
    TShmSegment* segment = nullptr;
    for (const auto& candidate : FShared) {
        bool free = false;
        // compare_exchange claims a free segment in one step, racing safely with a TSharedHold
        // clearing Held on another thread. A segment that is too small is skipped even when free.
        if (candidate->Size() >= needed && candidate->Memory()->Held.compare_exchange_strong(free, true)) {
            segment = candidate.get();
            break;
        }
    }
    if (!segment && int(FShared.size()) < AMaxSegments) {
        // A new segment is sized exactly for this area, so a later, larger area cannot use it.
        // With AMaxSegments at 0 or below, no segment is ever made and every call copies.
        FShared.push_back(std::make_unique<TShmSegment>(FConnection, needed));
        segment = FShared.back().get();
        segment->Memory()->Held = true;
    }
    if (!segment) {
        // Every segment still holds a picture somebody uses: this one is copied out.
        return copied();
    }
    const std::shared_ptr<TShmMemory> memory = segment->Memory();
    // Cursor and picture in one round trip: both requests go out before either answer is read, which also
    // keeps the two close in time.
    std::optional<xcb_xfixes_get_cursor_image_cookie_t> cursorCookie;
    // The cursor request is sent only when XFixes is there. Without it, *ACursor becomes empty.
    if (ACursor && FXFixesAvailable) {
        cursorCookie = xcb_xfixes_get_cursor_image(FConnection);
    }
    const xcb_shm_get_image_cookie_t imageCookie = xcb_shm_get_image(
        FConnection, FRoot, static_cast<std::int16_t>(AArea.x()), static_cast<std::int16_t>(AArea.y()),
        static_cast<std::uint16_t>(AArea.width()), static_cast<std::uint16_t>(AArea.height()), ~0u,
        XCB_IMAGE_FORMAT_Z_PIXMAP, segment->Seg(), 0);
    if (ACursor) {
        *ACursor =
            cursorCookie
                ? CursorFromReply(
                      TakeReply(xcb_xfixes_get_cursor_image_reply(FConnection, *cursorCookie, nullptr)).get())
                : std::nullopt;
    }
    xcb_generic_error_t* error = nullptr;
    auto reply = TakeReply(xcb_shm_get_image_reply(FConnection, imageCookie, &error));
    // A refused or short reply frees the claimed segment and forgets the cached root, then copies
    // through Grab instead.
    if (!reply || reply->size < needed) {
        memory->Held = false;
        std::free(error);
        FSharedRoot = QRect();
        guard.unlock();
        return Grab(AArea);
    }
    auto hold = std::make_unique<TSharedHold>();
    hold->Memory = memory;
    // The stride is width * 4 with no padding, matching what the server wrote. Qt calls the
    // cleanup when the picture's last copy goes, which deletes the hold and frees the segment.
    QImage picture(
        memory->Data(), AArea.width(), AArea.height(), AArea.width() * 4, QImage::Format_RGB32,
        [](void* AHold) { delete static_cast<TSharedHold*>(AHold); }, hold.get());
    hold.release(); // the picture's now
    return picture;
}

// The copying path used without MIT-SHM. The pixels arrive inside the reply itself and are then
// converted.
QImage TX11Screen::GrabPlain(const QRect& AArea) {
    xcb_generic_error_t* error = nullptr;
    auto reply = TakeReply(xcb_get_image_reply(
        FConnection,
        xcb_get_image(FConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, FRoot, static_cast<std::int16_t>(AArea.x()),
                      static_cast<std::int16_t>(AArea.y()), static_cast<std::uint16_t>(AArea.width()),
                      static_cast<std::uint16_t>(AArea.height()), ~0u),
        &error));
    if (!reply) {
        throw EX11Screen(ErrorText("GetImage", error));
    }
    return ToOpaqueImage(xcb_get_image_data(reply.get()), std::size_t(xcb_get_image_data_length(reply.get())),
                         reply->depth, AArea.size());
}

// Looks the depth up in the server's pixmap formats, for example depth 24 usually maps to 32 bits.
// An unknown depth answers 0, which ToOpaqueImage rejects.
int TX11Screen::BitsPerPixel(int ADepth) const {
    const xcb_setup_t* setup = xcb_get_setup(FConnection);
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == ADepth) {
            return it.data->bits_per_pixel;
        }
    }
    return 0;
}

// The kept picture of that size, held by nobody else, so that writing to it does not copy it; none for a
// small size.
QImage* TX11Screen::ReusableImage(const QSize& ASizePx) {
    // A 1920x1080 grab (2,073,600 pixels) is kept for reuse. A 400x300 window (120,000 pixels)
    // falls below 512 * 512 and gets a fresh picture every time.
    if (qint64(ASizePx.width()) * ASizePx.height() < MinReusablePixels) {
        return nullptr;
    }
    const auto same = std::find_if(FReusable.begin(), FReusable.end(),
                                   [&](const QImage& AImage) { return AImage.size() == ASizePx; });
    if (same != FReusable.end()) {
        // Held elsewhere (a form still shows it), it must stay as it is: that picture is replaced.
        if (same->isDetached()) {
            return &*same;
        }
        FReusable.erase(same);
    } else if (FReusable.size() >= MaxReusable) {
        // At MaxReusable sizes, the oldest entry is dropped to make room for a new size.
        FReusable.erase(FReusable.begin());
    }
    FReusable.emplace_back(ASizePx, QImage::Format_RGB32);
    return &FReusable.back();
}

// Converts server pixels of 16 or 32 bits into opaque RGB32. Rows are taken as unpadded, so the
// stride is width * bpp / 8. Too few bytes or another pixel size raises EX11Screen.
QImage TX11Screen::ToOpaqueImage(const std::uint8_t* AData, std::size_t ASize, int ADepth,
                                 const QSize& ASizePx) {
    const int bpp = BitsPerPixel(ADepth);
    const std::size_t stride = std::size_t(ASizePx.width()) * (bpp / 8);
    if ((bpp != 32 && bpp != 16) || ASize < stride * ASizePx.height()) {
        throw EX11Screen(
            QStringLiteral("Unsupported root format: depth %1, %2 bits per pixel").arg(ADepth).arg(bpp));
    }
    QImage* reusable = ReusableImage(ASizePx);
    QImage fresh = reusable ? QImage() : QImage(ASizePx, QImage::Format_RGB32);
    // The returned copy shares the reusable picture's data. While the caller keeps it,
    // ReusableImage sees it as not detached and makes a new picture instead of overwriting it.
    QImage& image = reusable ? *reusable : fresh;
    for (int y = 0; y < ASizePx.height(); ++y) {
        const std::uint8_t* source = AData + stride * y;
        auto* target = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (bpp == 16) {
            const auto* row = reinterpret_cast<const std::uint16_t*>(source);
            for (int x = 0; x < ASizePx.width(); ++x) {
                const unsigned p = row[x];
                // 5-6-5 bits are widened by repeating their high bits. A red of 0x1F gives (31 <<
                // 3) | (31 >> 2) = 255, and 0x10 gives 128 | 4 = 132.
                const unsigned r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
                target[x] =
                    qRgb(int((r << 3) | (r >> 2)), int((g << 2) | (g >> 4)), int((b << 3) | (b >> 2)));
            }
        } else if (ADepth == 30) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(source);
            for (int x = 0; x < ASizePx.width(); ++x) {
                const std::uint32_t p = row[x];
                // Ten bits per channel at bits 20, 10 and 0. The shifts keep the top eight bits of
                // each, so 0x3FFFFFFF becomes white.
                target[x] = qRgb(int((p >> 22) & 0xFF), int((p >> 12) & 0xFF), int((p >> 2) & 0xFF));
            }
        } else {
            // Depth 24 leaves the top byte 0: the pixels are read as opaque.
            const auto* row = reinterpret_cast<const std::uint32_t*>(source);
            for (int x = 0; x < ASizePx.width(); ++x) {
                target[x] = row[x] | 0xFF000000u;
            }
        }
    }
    return image;
}

// One round trip. It answers empty without XFixes, on a failed reply, or for a zero-sized cursor.
std::optional<TCursorImage> TX11Screen::CursorImage() const {
    if (!FXFixesAvailable) {
        return std::nullopt;
    }
    auto reply = TakeReply(
        xcb_xfixes_get_cursor_image_reply(FConnection, xcb_xfixes_get_cursor_image(FConnection), nullptr));
    return CursorFromReply(reply.get());
}

// Climbs from AWindow to its ancestor just below the root, normally the window manager's frame,
// and measures that. The title is still read from AWindow itself. Any failed query answers empty.
std::optional<TWindowFacts> TX11Screen::WindowFacts(std::uint32_t AWindow) const {
    std::uint32_t top = AWindow;
    for (;;) {
        auto tree = TakeReply(xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, top), nullptr));
        if (!tree) {
            return std::nullopt;
        }
        if (tree->parent == FRoot || tree->parent == XCB_NONE || top == FRoot) {
            break;
        }
        top = tree->parent;
    }
    auto geometry =
        TakeReply(xcb_get_geometry_reply(FConnection, xcb_get_geometry(FConnection, top), nullptr));
    auto attributes = TakeReply(
        xcb_get_window_attributes_reply(FConnection, xcb_get_window_attributes(FConnection, top), nullptr));
    if (!geometry || !attributes) {
        return std::nullopt;
    }
    auto origin = TakeReply(xcb_translate_coordinates_reply(
        FConnection, xcb_translate_coordinates(FConnection, top, FRoot, 0, 0), nullptr));
    const int border = geometry->border_width;
    // The translated origin is the inside of the border, so the border is subtracted. A frame with
    // a 1-pixel border whose inside starts at (101,51) and is 800x600 gives (100,50) 802x602.
    const QPoint at =
        origin ? QPoint(origin->dst_x - border, origin->dst_y - border) : QPoint(geometry->x, geometry->y);
    TWindowFacts facts;
    facts.Rect = QRect(at, QSize(geometry->width + 2 * border, geometry->height + 2 * border));
    facts.Viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    // _NET_WM_NAME in UTF-8 comes first. The older WM_NAME of any type is used only when that is
    // empty or missing.
    facts.Title = TextProperty(AWindow, InternAtom("_NET_WM_NAME"), InternAtom("UTF8_STRING"));
    if (facts.Title.isEmpty()) {
        facts.Title = TextProperty(AWindow, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY);
    }
    return facts;
}

// Searches the root's children from top to bottom, skipping AExclude, unmapped windows and
// input-only windows. It answers the first one whose frame rectangle holds APoint. Each child
// tried costs several round trips.
std::optional<std::uint32_t> TX11Screen::TopLevelAt(const QPoint& APoint, std::uint32_t AExclude) const {
    auto tree = TakeReply(xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, FRoot), nullptr));
    if (!tree) {
        return std::nullopt;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // Children come bottom to top: the first hit from the end is the topmost.
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
        if (children[i] == AExclude) {
            continue;
        }
        auto attributes = TakeReply(xcb_get_window_attributes_reply(
            FConnection, xcb_get_window_attributes(FConnection, children[i]), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY) {
            continue;
        }
        const std::optional<TWindowFacts> facts = WindowFacts(children[i]);
        if (facts && facts->Rect.contains(APoint)) {
            return children[i];
        }
    }
    return std::nullopt;
}

QString TX11Screen::AtomName(std::uint32_t AAtom) const {
    auto reply =
        TakeReply(xcb_get_atom_name_reply(FConnection, xcb_get_atom_name(FConnection, AAtom), nullptr));
    if (!reply) {
        return QString();
    }
    // Atom names are read as Latin-1. A failed request gives an empty name.
    return QString::fromLatin1(xcb_get_atom_name_name(reply.get()),
                               xcb_get_atom_name_name_length(reply.get()));
}

// Reads the first 32-bit item of the root's _NET_ACTIVE_WINDOW property. A missing atom, a missing
// or short value, or a window of 0 all answer empty.
std::optional<std::uint32_t> TX11Screen::ActiveWindow() const {
    const std::uint32_t atom = InternAtom("_NET_ACTIVE_WINDOW");
    if (atom == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    auto reply = TakeReply(xcb_get_property_reply(
        FConnection, xcb_get_property(FConnection, 0, FRoot, atom, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) < 4) {
        return std::nullopt;
    }
    const std::uint32_t window = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    if (window == 0) {
        return std::nullopt;
    }
    return window;
}

// With only_if_exists set, no atom is created. A name the server does not know answers
// XCB_ATOM_NONE, as does a failed request.
std::uint32_t TX11Screen::InternAtom(const char* AName) const {
    auto reply = TakeReply(xcb_intern_atom_reply(
        FConnection, xcb_intern_atom(FConnection, 1, static_cast<std::uint16_t>(std::strlen(AName)), AName),
        nullptr));
    return reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
}

// Reads up to 4096 four-byte units, that is 16,384 bytes. Only 8-bit properties count. The text is
// decoded as UTF-8 when typed UTF8_STRING, and as Latin-1 otherwise.
QString TX11Screen::TextProperty(std::uint32_t AWindow, std::uint32_t AProperty, std::uint32_t AType) const {
    if (AProperty == XCB_ATOM_NONE) {
        return QString();
    }
    auto reply = TakeReply(xcb_get_property_reply(
        FConnection, xcb_get_property(FConnection, 0, AWindow, AProperty, AType, 0, 4096), nullptr));
    if (!reply || reply->format != 8) {
        return QString();
    }
    const auto* text = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());
    // The title ends at its first NUL.
    const int end = int(std::find(text, text + length, '\0') - text);
    const bool utf8 = reply->type == InternAtom("UTF8_STRING");
    return utf8 ? QString::fromUtf8(text, end) : QString::fromLatin1(text, end);
}

// Puts four XFixes barriers on the rectangle's edges, given no device list, and removes them on
// destruction. The far edges sit one pixel past right() and bottom(), so (0,0) 1920x1080 gives
// barriers at x 1920 and y 1080.
TPointerConfinement::TPointerConfinement(TX11Screen& AScreen, const QRect& ARect)
    : FConnection(AScreen.Connection()) {
    const auto x1 = static_cast<std::uint16_t>(ARect.left()), y1 = static_cast<std::uint16_t>(ARect.top());
    const auto x2 = static_cast<std::uint16_t>(ARect.right() + 1),
               y2 = static_cast<std::uint16_t>(ARect.bottom() + 1);
    // Each barrier lets the pointer pass inwards only.
    const struct {
        std::uint16_t X1, Y1, X2, Y2;
        std::uint32_t Allowed;
    } edges[] = {
        {x1, y1, x1, y2, XCB_XFIXES_BARRIER_DIRECTIONS_POSITIVE_X},
        {x2, y1, x2, y2, XCB_XFIXES_BARRIER_DIRECTIONS_NEGATIVE_X},
        {x1, y1, x2, y1, XCB_XFIXES_BARRIER_DIRECTIONS_POSITIVE_Y},
        {x1, y2, x2, y2, XCB_XFIXES_BARRIER_DIRECTIONS_NEGATIVE_Y},
    };
    for (const auto& edge : edges) {
        const std::uint32_t barrier = xcb_generate_id(FConnection);
        xcb_xfixes_create_pointer_barrier(FConnection, barrier, AScreen.Root(), edge.X1, edge.Y1, edge.X2,
                                          edge.Y2, edge.Allowed, 0, nullptr);
        FBarriers.push_back(barrier);
    }
    xcb_flush(FConnection);
}

// Deletes every barrier made by the constructor and flushes, so the pointer is free as soon as the
// confinement goes.
TPointerConfinement::~TPointerConfinement() {
    for (const std::uint32_t barrier : FBarriers) {
        xcb_xfixes_delete_pointer_barrier(FConnection, barrier);
    }
    xcb_flush(FConnection);
}

} // namespace pxh
