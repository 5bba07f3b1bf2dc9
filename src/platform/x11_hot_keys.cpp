// X11 key grabs for the hot keys, and the table from stored key codes to keysyms.
#include "platform/x11_hot_keys.h"

#include "base/logger.h"
#include "base/xcb_reply.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <X11/keysym.h>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace pxh {

namespace {

// CapsLock has a fixed bit, while NumLock's bit is read from the keymap into FNumLockMask.
constexpr std::uint16_t CLockMask = XCB_MOD_MASK_LOCK;

// The one table between the stored Windows key codes and the X keyboard.
struct TRange {
    int First, Last;
    std::uint32_t Keysym;
};
// Each range maps consecutive key codes onto consecutive keysyms starting at Keysym. For example,
// 'C' gives XK_a + 2 and 0x72 gives XK_F1 + 2. Letters map to the lower-case keysyms.
constexpr TRange KKeyRanges[] = {
    {'A', 'Z', XK_a},
    {'0', '9', XK_0},
    {0x70, 0x87, XK_F1},
    {0x60, 0x69, XK_KP_0},
    {0x08, 0x08, XK_BackSpace},
    {0x09, 0x09, XK_Tab},
    {0x0D, 0x0D, XK_Return},
    {0x13, 0x13, XK_Pause},
    {0x1B, 0x1B, XK_Escape},
    {0x20, 0x20, XK_space},
    {0x21, 0x21, XK_Prior},
    {0x22, 0x22, XK_Next},
    {0x23, 0x23, XK_End},
    {0x24, 0x24, XK_Home},
    {0x25, 0x25, XK_Left},
    {0x26, 0x26, XK_Up},
    {0x27, 0x27, XK_Right},
    {0x28, 0x28, XK_Down},
    {0x2C, 0x2C, XK_Print},
    {0x2D, 0x2D, XK_Insert},
    {0x2E, 0x2E, XK_Delete},
    {0x6A, 0x6A, XK_KP_Multiply},
    {0x6B, 0x6B, XK_KP_Add},
    {0x6D, 0x6D, XK_KP_Subtract},
    {0x6E, 0x6E, XK_KP_Decimal},
    {0x6F, 0x6F, XK_KP_Divide},
    {0xBA, 0xBA, XK_semicolon},
    {0xBB, 0xBB, XK_equal},
    {0xBC, 0xBC, XK_comma},
    {0xBD, 0xBD, XK_minus},
    {0xBE, 0xBE, XK_period},
    {0xBF, 0xBF, XK_slash},
    {0xC0, 0xC0, XK_grave},
    {0xDB, 0xDB, XK_bracketleft},
    {0xDC, 0xDC, XK_backslash},
    {0xDD, 0xDD, XK_bracketright},
    {0xDE, 0xDE, XK_apostrophe},
    {0xDF, 0xDF, XK_section},
};

} // namespace

// A linear search in which the first matching range wins. An unknown code, including a negative
// one, gives 0.
std::uint32_t VirtualKeyToKeysym(int AVirtualKey) {
    for (const TRange& range : KKeyRanges)
        if (AVirtualKey >= range.First && AVirtualKey <= range.Last)
            return range.Keysym + std::uint32_t(AVirtualKey - range.First);
    return 0;
}

int KeysymToVirtualKey(std::uint32_t AKeysym, std::uint32_t AKeycode) {
    // The modifiers left and right; the hot keys name them by their masks instead.
    static constexpr std::pair<std::uint32_t, int> modifiers[] = {
        {XK_Shift_L, 160},     {XK_Shift_R, 161}, {XK_Control_L, 162}, {XK_Control_R, 163},
        {XK_Alt_L, 164},       {XK_Alt_R, 165},   {XK_Meta_L, 164},    {XK_ISO_Level3_Shift, 165},
        {XK_Super_L, 91},      {XK_Super_R, 92},  {XK_Caps_Lock, 20},  {XK_Num_Lock, 144},
        {XK_Scroll_Lock, 145}, {XK_Menu, 93}};
    // The modifier keysyms are checked first because the table has no range for them.
    for (const auto& [keysym, code] : modifiers)
        if (AKeysym == keysym)
            return code;
    // Upper-case keysyms map onto the same letter codes that the table reaches through lower case.
    if (AKeysym >= XK_A && AKeysym <= XK_Z)
        return 'A' + int(AKeysym - XK_A);
    // The table read in reverse: XK_F1 + 2 gives 0x72.
    for (const TRange& range : KKeyRanges)
        if (AKeysym >= range.Keysym && AKeysym <= range.Keysym + std::uint32_t(range.Last - range.First))
            return range.First + int(AKeysym - range.Keysym);
    // Another layout's letter (Cyrillic, Greek...): the Latin letter or digit at that key's place on a US
    // keyboard, by the evdev keycodes of the letter and digit rows.
    static constexpr struct {
        std::uint32_t First;
        const char* Keys;
    } rows[] = {{10, "1234567890"}, {24, "QWERTYUIOP"}, {38, "ASDFGHJKL"}, {52, "ZXCVBNM"}};
    for (const auto& row : rows) {
        // Row lengths come from the strings. For example, the home row covers keycodes 38 to 46,
        // so keycode 38 gives 'A' and keycode 24 gives 'Q'.
        const std::uint32_t count = std::uint32_t(std::char_traits<char>::length(row.Keys));
        if (AKeycode >= row.First && AKeycode < row.First + count)
            return row.Keys[AKeycode - row.First];
    }
    return 0;
}

// With a null connection the object stays inert: Grab refuses everything and the destructor does
// nothing.
TX11HotKeyGrabber::TX11HotKeyGrabber(xcb_connection_t* AConnection, std::function<void(int)> AOnPressed)
    : FConnection(AConnection)
    , FOnPressed(std::move(AOnPressed)) {
    if (!FConnection)
        return;
    if (const xcb_setup_t* setup = xcb_get_setup(FConnection)) {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
        // Grabs are placed on the first screen's root window only.
        if (screens.rem)
            FRoot = screens.data->root;
    }
    FKeySymbols = xcb_key_symbols_alloc(FConnection);
    ReadModifierMapping();
    // From here on, every X event the application receives passes through nativeEventFilter.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

// Does nothing for an inert grabber. The filter is removed only while the application object still
// exists.
TX11HotKeyGrabber::~TX11HotKeyGrabber() {
    if (!FConnection)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    for (const auto& [id, grab] : FGrabs)
        UngrabVariants(grab.Keycode, grab.Modifiers);
    // The ungrab requests are buffered, so the flush sends them before the key symbols and the
    // object go away.
    xcb_flush(FConnection);
    if (FKeySymbols)
        xcb_key_symbols_free(FKeySymbols);
}

// Also nullptr when there is no GUI application object.
xcb_connection_t* TX11HotKeyGrabber::ApplicationConnection() {
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return app ? app->connection() : nullptr;
}

void TX11HotKeyGrabber::ReadModifierMapping() {
    // Which of Mod1..Mod5 carry Alt, Super and NumLock depends on the server's keymap.
    FAltMask = XCB_MOD_MASK_1;
    FSuperMask = XCB_MOD_MASK_4;
    FNumLockMask = XCB_MOD_MASK_2;
    TXcbReply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(FConnection, xcb_get_modifier_mapping(FConnection), nullptr));
    if (!reply || !FKeySymbols)
        return;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    bool altFound = false, superFound = false, numFound = false;
    // Modifier rows 0 to 2 are Shift, Lock and Control, and rows 3 to 7 are Mod1 to Mod5, each
    // with the bit 1 << row. For example, NumLock on row 4 gives mask 0x10.
    for (int modifier = 3; modifier < 8; ++modifier) { // Mod1 .. Mod5
        for (int k = 0; k < perModifier; ++k) {
            // The reply holds keycodes_per_modifier slots for each modifier row, with 0 in any
            // unused slot.
            const xcb_keycode_t code = codes[modifier * perModifier + k];
            if (code == 0)
                continue;
            // The first four keysym columns of each key are checked, and for each modifier the
            // first row found is kept.
            for (int column = 0; column < 4; ++column) {
                const xcb_keysym_t sym = xcb_key_symbols_get_keysym(FKeySymbols, code, column);
                const auto mask = std::uint16_t(1u << modifier);
                if ((sym == XK_Alt_L || sym == XK_Alt_R) && !altFound) {
                    FAltMask = mask;
                    altFound = true;
                } else if ((sym == XK_Super_L || sym == XK_Super_R) && !superFound) {
                    FSuperMask = mask;
                    superFound = true;
                } else if (sym == XK_Num_Lock && !numFound) {
                    FNumLockMask = mask;
                    numFound = true;
                }
            }
        }
    }
}

// AValue carries the key code in its low byte and modifier flags in the next byte: 1 Alt, 2
// Control, 4 Shift, 8 Super. For example, 0x0341 is Control+Alt with 'A'.
std::uint16_t TX11HotKeyGrabber::ModifierMask(int AValue) const {
    const int modifiers = (AValue >> 8) & 0xFF;
    std::uint16_t mask = 0;
    if (modifiers & 1)
        mask |= FAltMask;
    if (modifiers & 2)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & 4)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & 8)
        mask |= FSuperMask;
    return mask;
}

std::vector<std::uint16_t> TX11HotKeyGrabber::LockVariants(std::uint16_t AModifiers) const {
    // The set removes repeats and sorts the result. If AModifiers already holds the NumLock bit,
    // only two distinct variants remain.
    const std::set<std::uint16_t> variants{AModifiers, std::uint16_t(AModifiers | FNumLockMask),
                                           std::uint16_t(AModifiers | CLockMask),
                                           std::uint16_t(AModifiers | FNumLockMask | CLockMask)};
    return {variants.begin(), variants.end()};
}

bool TX11HotKeyGrabber::GrabVariants(std::uint8_t AKeycode, std::uint16_t AModifiers) {
    const std::vector<std::uint16_t> variants = LockVariants(AModifiers);
    std::vector<xcb_void_cookie_t> cookies;
    // All variants are sent before any is checked, so their round trips overlap.
    for (std::uint16_t modifiers : variants)
        cookies.push_back(xcb_grab_key_checked(FConnection, 1, FRoot, modifiers, AKeycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    // Every variant is checked, so that no error is left over to reach the application as an event.
    std::vector<std::uint16_t> held;
    bool ok = true;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        // Each check waits for the server's answer to that one request.
        TXcbReply<xcb_generic_error_t> error(xcb_request_check(FConnection, cookies[i]));
        if (error)
            ok = false;
        else
            held.push_back(variants[i]);
    }
    // All or nothing: if any variant failed, the variants this call did obtain are released again,
    // so no combination stays half grabbed.
    if (!ok) {
        for (std::uint16_t modifiers : held)
            xcb_ungrab_key(FConnection, AKeycode, FRoot, modifiers);
        xcb_flush(FConnection);
    }
    return ok;
}

void TX11HotKeyGrabber::UngrabVariants(std::uint8_t AKeycode, std::uint16_t AModifiers) {
    for (std::uint16_t modifiers : LockVariants(AModifiers))
        xcb_ungrab_key(FConnection, AKeycode, FRoot, modifiers);
}

bool TX11HotKeyGrabber::Grab(int AId, int AValue) {
    if (!FConnection || !FKeySymbols || AValue <= 0)
        return false;
    // Any earlier grab under AId is released first, even if the new one then fails.
    Ungrab(AId);
    // Only the low byte names the key; the modifier byte goes through ModifierMask.
    const std::uint32_t keysym = VirtualKeyToKeysym(AValue & 0xFF);
    if (keysym == 0)
        return false;
    // Only the first keycode listed for the keysym is grabbed.
    TXcbReply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(FKeySymbols, keysym));
    if (!codes || codes.get()[0] == XCB_NO_SYMBOL)
        return false;
    const TGrab grab{AValue, codes.get()[0], ModifierMask(AValue)};
    // One client may grab a combination twice; the second id must still be refused.
    for (const auto& [id, held] : FGrabs)
        if (held.Keycode == grab.Keycode && held.Modifiers == grab.Modifiers)
            return false;
    if (!GrabVariants(grab.Keycode, grab.Modifiers))
        return false;
    // Recorded only after the server has accepted every variant.
    FGrabs[AId] = grab;
    return true;
}

void TX11HotKeyGrabber::Ungrab(int AId) {
    const auto found = FGrabs.find(AId);
    if (found == FGrabs.end())
        return;
    UngrabVariants(found->second.Keycode, found->second.Modifiers);
    // Flushed at once, so the key becomes free without waiting for the next request.
    xcb_flush(FConnection);
    FGrabs.erase(found);
}

void TX11HotKeyGrabber::RegrabAll() {
    // The keyboard changed: keycodes and modifier bits are looked up anew.
    std::map<int, int> values;
    for (const auto& [id, grab] : FGrabs)
        values[id] = grab.Value;
    for (const auto& [id, value] : values)
        Ungrab(id);
    // The ungrab used the stored keycodes and masks. Only now are the new modifier bits read,
    // before Grab looks up the keycodes again.
    ReadModifierMapping();
    for (const auto& [id, value] : values)
        if (!Grab(id, value))
            ZRLogFormat("Hot key %d lost after a keyboard change", {id});
}

bool TX11HotKeyGrabber::nativeEventFilter(const QByteArray& AEventType, void* AMessage, qintptr*) {
    if (AEventType != "xcb_generic_event_t" || !AMessage)
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(AMessage);
    // The top bit marks events sent by another client. Masking it off lets those count too.
    const std::uint8_t type = event->response_type & 0x7F;
    if (type == XCB_MAPPING_NOTIFY) {
        auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
        if (FKeySymbols)
            xcb_refresh_keyboard_mapping(FKeySymbols, mapping);
        // The regrab is queued rather than run inside event filtering. Pointer mapping changes do
        // not trigger it.
        if (mapping->request != XCB_MAPPING_POINTER && !FGrabs.empty())
            QMetaObject::invokeMethod(
                &FContext, [this] { RegrabAll(); }, Qt::QueuedConnection);
        // Returning false lets Qt see the mapping change as well.
        return false;
    }
    if (type != XCB_KEY_PRESS)
        return false;
    auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
    if (press->event != FRoot)
        return false;
    // The lock bits are removed so that a press with NumLock or CapsLock on still matches the
    // stored mask. The & 0xFF also drops the pointer-button bits above.
    const auto modifiers = std::uint16_t(press->state & ~(FNumLockMask | CLockMask) & 0xFF);
    for (const auto& [id, grab] : FGrabs) {
        if (grab.Keycode == press->detail && grab.Modifiers == modifiers) {
            // The id is copied, so the queued call does not depend on FGrabs, which may change
            // before it runs.
            const int pressed = id;
            QMetaObject::invokeMethod(
                &FContext, [this, pressed] { FOnPressed(pressed); }, Qt::QueuedConnection);
            // Consumed, so the application gets no ordinary key event for a hot key.
            return true;
        }
    }
    return false;
}

} // namespace pxh
