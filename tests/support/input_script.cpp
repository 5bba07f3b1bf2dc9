// Plays scripted mouse and key steps on a widget: Qt Test events, or XTest input through the X server.
#include "support/input_script.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdlib>
#include <thread>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace pxh::test {

namespace input {
TInputStep Move(QPoint AAt, Qt::KeyboardModifiers AModifiers) {
    return {.Action = TInputAction::Move, .At = AAt, .Modifiers = AModifiers};
}
// The result is ASteps + 2 steps: the press, then moves at AFrom + (ATo - AFrom) * i / ASteps
// rounded by QPoint, then the release. For (0,0) to (100,0) with 40 steps, move 20 lands at (50,0)
// and move 40 at (100,0). When ASteps is 0 or less, only the press and the release remain.
std::vector<TInputStep> SlowDrag(QPoint AFrom, QPoint ATo, Qt::KeyboardModifiers AModifiers, int ASteps) {
    std::vector<TInputStep> steps{Press(AFrom, Qt::LeftButton, AModifiers)};
    for (int i = 1; i <= ASteps; ++i) {
        steps.push_back(Move(AFrom + (ATo - AFrom) * i / ASteps, AModifiers));
    }
    steps.push_back(Release(ATo, Qt::LeftButton, AModifiers));
    return steps;
}
// Designated initializers must follow the member order of TInputStep, so a new field has to be
// placed to match that order in each builder.
TInputStep Press(QPoint AAt, Qt::MouseButton AButton, Qt::KeyboardModifiers AModifiers) {
    return {.Action = TInputAction::Press, .At = AAt, .Button = AButton, .Modifiers = AModifiers};
}
TInputStep Release(QPoint AAt, Qt::MouseButton AButton, Qt::KeyboardModifiers AModifiers) {
    return {.Action = TInputAction::Release, .At = AAt, .Button = AButton, .Modifiers = AModifiers};
}
TInputStep Click(QPoint AAt, Qt::MouseButton AButton, Qt::KeyboardModifiers AModifiers) {
    return {.Action = TInputAction::Click, .At = AAt, .Button = AButton, .Modifiers = AModifiers};
}
TInputStep Drag(QPoint AFrom, QPoint ATo, Qt::MouseButton AButton, Qt::KeyboardModifiers AModifiers) {
    return {.Action = TInputAction::Drag, .At = AFrom, .To = ATo, .Button = AButton, .Modifiers = AModifiers};
}
// Modifiers comes before Key here because that is their order in TInputStep.
TInputStep Key(Qt::Key AKey, Qt::KeyboardModifiers AModifiers) {
    return {.Action = TInputAction::Key, .Modifiers = AModifiers, .Key = AKey};
}
TInputStep Text(const QString& AText) {
    return {.Action = TInputAction::Text, .Text = AText};
}
TInputStep Wait(std::chrono::milliseconds ADuration) {
    return {.Action = TInputAction::Wait, .Duration = ADuration};
}
} // namespace input

namespace {

// Both backends split a Drag into this many moves, so their recordings stay comparable.
constexpr int KDragSteps = 4;

// For AStep equal to KDragSteps this is exactly ATo. From (200,20) to (40,150), step 2 gives
// (200,20) + (-320,260) / 4 = (120,85).
QPoint Between(QPoint AFrom, QPoint ATo, int AStep) {
    return AFrom + (ATo - AFrom) * AStep / KDragSteps;
}

// Runs the event loop until it has had nothing to do a few times in a row: what Qt's reader thread hands
// over arrives a moment after the server has answered.
void Drain() {
    // A pass that handled events resets the idle count, and each empty pass sleeps 2 ms. The loop
    // ends after 3 empty passes in a row or after 2 seconds. Without a dispatcher, it only sleeps
    // through the three idle passes.
    QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher();
    QElapsedTimer timer;
    timer.start();
    for (int idle = 0; idle < 3 && timer.elapsed() < 2000;) {
        if (dispatcher && dispatcher->processEvents(QEventLoop::AllEvents)) {
            idle = 0;
        } else {
            ++idle;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

// Waiting for the reply to a get-input-focus request means the server has handled every request
// sent before it on this connection. The reply itself is discarded.
void RoundTrip(xcb_connection_t* AConnection) {
    free(xcb_get_input_focus_reply(AConnection, xcb_get_input_focus(AConnection), nullptr));
}

// Qt keys to X keysyms, for the keys a form test presses; printable ASCII maps to itself.
xcb_keysym_t KeysymOf(Qt::Key AKey) {
    // The table is searched in order; Meta and Super_L share one keysym.
    static const std::pair<Qt::Key, xcb_keysym_t> kTable[] = {
        {Qt::Key_Escape, 0xff1b},    {Qt::Key_Tab, 0xff09},     {Qt::Key_Backtab, 0xfe20},
        {Qt::Key_Backspace, 0xff08}, {Qt::Key_Return, 0xff0d},  {Qt::Key_Enter, 0xff8d},
        {Qt::Key_Insert, 0xff63},    {Qt::Key_Delete, 0xffff},  {Qt::Key_Pause, 0xff13},
        {Qt::Key_Print, 0xff61},     {Qt::Key_Home, 0xff50},    {Qt::Key_End, 0xff57},
        {Qt::Key_Left, 0xff51},      {Qt::Key_Up, 0xff52},      {Qt::Key_Right, 0xff53},
        {Qt::Key_Down, 0xff54},      {Qt::Key_PageUp, 0xff55},  {Qt::Key_PageDown, 0xff56},
        {Qt::Key_Shift, 0xffe1},     {Qt::Key_Control, 0xffe3}, {Qt::Key_Alt, 0xffe9},
        {Qt::Key_Meta, 0xffeb},      {Qt::Key_Super_L, 0xffeb}, {Qt::Key_Menu, 0xff67},
    };
    for (const auto& [key, keysym] : kTable)
        if (key == AKey)
            return keysym;
    // F1 to F24 are contiguous in both numberings, so F2 gives 0xffbe + 1.
    if (AKey >= Qt::Key_F1 && AKey <= Qt::Key_F24)
        return 0xffbe + (AKey - Qt::Key_F1);
    // Qt numbers letter keys by their capitals, and the keysym is the lower-case character, so
    // Qt::Key_A gives 'a'. Any other key gives 0, which PlayXTest reports as a missing keycode.
    if (AKey >= 0x20 && AKey <= 0x7e)
        return xcb_keysym_t(QChar(char16_t(AKey)).toLower().unicode());
    return 0;
}

} // namespace

// The player owns this state. Play creates it on its first XTest run, and it is reused for every
// later step and call.
struct TInputPlayer::TXTest {
    xcb_connection_t* Connection = nullptr;
    xcb_window_t Root = 0;
    xcb_key_symbols_t* Symbols = nullptr;

    // The key symbol table belongs to the connection, so it is freed before the connection is
    // closed.
    ~TXTest() {
        if (Symbols)
            xcb_key_symbols_free(Symbols);
        if (Connection)
            xcb_disconnect(Connection);
    }

    // ADetail is the button number or the keycode. Only a motion carries the root window and
    // absolute coordinates; the other types send window 0 with an unused position.
    void Fake(uint8_t AType, uint8_t ADetail, int16_t AX = 0, int16_t AY = 0) {
        xcb_test_fake_input(Connection, AType, ADetail, XCB_CURRENT_TIME,
                            AType == XCB_MOTION_NOTIFY ? Root : 0, AX, AY, 0);
    }
    // The first keycode that produces AKeysym, and whether it needs Shift for that; 0 when none does.
    xcb_keycode_t KeycodeOf(xcb_keysym_t AKeysym, bool* AShift = nullptr) {
        // Column 0 holds the keysym a key gives without modifiers, so a keysym found on a key
        // whose column 0 differs is taken to need Shift.
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(Symbols, AKeysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        free(codes);
        if (AShift)
            *AShift = code && xcb_key_symbols_get_keysym(Symbols, code, 0) != AKeysym;
        return code == XCB_NO_SYMBOL ? 0 : code;
    }
    // Presses or releases a real key for each requested modifier; a modifier whose keysym has no
    // keycode is skipped without an error.
    void Modifiers(Qt::KeyboardModifiers AModifiers, bool ADown) {
        static const std::pair<Qt::KeyboardModifier, xcb_keysym_t> kModifiers[] = {
            {Qt::ShiftModifier, 0xffe1},
            {Qt::ControlModifier, 0xffe3},
            {Qt::AltModifier, 0xffe9},
            {Qt::MetaModifier, 0xffeb}};
        for (const auto& [modifier, keysym] : kModifiers)
            if (AModifiers & modifier)
                if (const xcb_keycode_t code = KeycodeOf(keysym))
                    Fake(ADown ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code);
    }
    // Along a path of short steps, as a hand moves: Qt drops a move to the very point where the pointer
    // entered its window, so a single jump into a window would arrive as an enter only.
    void MoveTo(QPoint AGlobal) {
        // The path starts at the pointer's current position. If the query fails, it starts at the
        // target, so the delta is zero and one move is sent.
        QPoint from = AGlobal;
        if (auto* reply = xcb_query_pointer_reply(Connection, xcb_query_pointer(Connection, Root), nullptr)) {
            from = {reply->root_x, reply->root_y};
            free(reply);
        }
        const QPoint delta = AGlobal - from;
        // That is one step per 8 pixels along the longer axis, rounded up, and at least one. A
        // delta of (20,-5) gives (20 + 7) / 8 = 3 moves.
        const int steps = std::max(1, (std::max(std::abs(delta.x()), std::abs(delta.y())) + 7) / 8);
        for (int step = 1; step <= steps; ++step) {
            const QPoint at = from + delta * step / steps;
            Fake(XCB_MOTION_NOTIFY, 0, int16_t(at.x()), int16_t(at.y()));
        }
    }
    // Lets the server act on what was sent and Qt deliver the events it produced.
    void Settle() {
        // Flush sends the fake input, and the first round trip waits until the server has acted on
        // it. The round trip on Qt's own connection puts the resulting events in front of Qt, and
        // Drain lets Qt deliver them.
        xcb_flush(Connection);
        RoundTrip(Connection);
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            RoundTrip(x11->connection());
        Drain();
    }
};

// The same as TXTest::Settle without its own connection, for input this process did not send.
void DeliverPendingInput() {
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        RoundTrip(x11->connection());
    Drain();
}

TInputBackend DefaultInputBackend() {
    return QGuiApplication::platformName() == QLatin1String("xcb") ? TInputBackend::XTest
                                                                   : TInputBackend::QtTest;
}

TInputPlayer::TInputPlayer(TInputBackend ABackend)
    : FBackend(ABackend) {}

TInputPlayer::~TInputPlayer() = default;

// The error from a previous call is cleared first. When the XTest setup fails, FXTest stays empty,
// so the next Play tries again. Steps stop at the first failure, leaving the earlier ones played,
// and the error gets the step's 1-based number, as in "step 2: ...".
bool TInputPlayer::Play(QWidget& ATarget, const std::vector<TInputStep>& ASteps) {
    FError.clear();
    if (FBackend == TInputBackend::XTest && !FXTest) {
        auto xtest = std::make_unique<TXTest>();
        // Passing null uses the DISPLAY variable. On the early returns below, the unique_ptr
        // disconnects again through ~TXTest.
        xtest->Connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(xtest->Connection)) {
            FError = "no X server for XTest (DISPLAY=" + qEnvironmentVariable("DISPLAY") + ")";
            return false;
        }
        const xcb_query_extension_reply_t* extension =
            xcb_get_extension_data(xtest->Connection, &xcb_test_id);
        if (!extension || !extension->present) {
            FError = "the X server has no XTEST extension";
            return false;
        }
        // Only the first screen's root window is used for pointer queries and motion.
        xtest->Root = xcb_setup_roots_iterator(xcb_get_setup(xtest->Connection)).data->root;
        xtest->Symbols = xcb_key_symbols_alloc(xtest->Connection);
        FXTest = std::move(xtest);
    }
    for (std::size_t i = 0; i < ASteps.size(); ++i) {
        const bool played =
            FBackend == TInputBackend::XTest ? PlayXTest(ATarget, ASteps[i]) : PlayQtTest(ATarget, ASteps[i]);
        if (!played) {
            FError = QStringLiteral("step %1: %2").arg(i + 1).arg(FError);
            return false;
        }
    }
    return true;
}

bool TInputPlayer::PlayQtTest(QWidget& ATarget, const TInputStep& AStep) {
    // Through the widget's window, as platform input arrives: enter and leave, grabs and focus all apply.
    QWindow* window = ATarget.window()->windowHandle();
    if (!window) {
        FError = "the target widget is not shown";
        return false;
    }
    // Events go to the top-level QWindow, so widget coordinates are mapped into that window.
    const auto inWindow = [&](QPoint AAt) { return ATarget.mapTo(ATarget.window(), AAt); };
    switch (AStep.Action) {
    case TInputAction::Move:
        // Modifier keys held during a move reach the target with it, as they do from a real keyboard.
        QTest::mouseEvent(QTest::MouseMove, window, Qt::NoButton, AStep.Modifiers, inWindow(AStep.At));
        break;
    case TInputAction::Press:
        // Moving first lets the window see the pointer arrive before the button, as with a real
        // mouse.
        QTest::mouseMove(window, inWindow(AStep.At));
        QTest::mousePress(window, AStep.Button, AStep.Modifiers, inWindow(AStep.At));
        break;
    case TInputAction::Release:
        QTest::mouseMove(window, inWindow(AStep.At));
        QTest::mouseRelease(window, AStep.Button, AStep.Modifiers, inWindow(AStep.At));
        break;
    case TInputAction::Click:
        QTest::mouseMove(window, inWindow(AStep.At));
        QTest::mouseClick(window, AStep.Button, AStep.Modifiers, inWindow(AStep.At));
        break;
    case TInputAction::Drag:
        QTest::mouseMove(window, inWindow(AStep.At));
        QTest::mousePress(window, AStep.Button, AStep.Modifiers, inWindow(AStep.At));
        for (int step = 1; step <= KDragSteps; ++step)
            QTest::mouseEvent(QTest::MouseMove, window, Qt::NoButton, AStep.Modifiers,
                              inWindow(Between(AStep.At, AStep.To, step)));
        QTest::mouseRelease(window, AStep.Button, AStep.Modifiers, inWindow(AStep.To));
        break;
    case TInputAction::Key:
        QTest::keyClick(window, AStep.Key, AStep.Modifiers);
        break;
    case TInputAction::Text:
        // An ASCII character uses the Qt key of its capital, as Qt numbers letter keys, with the
        // character itself as text. Any other character goes as Key_unknown with only its text.
        for (const QChar c : AStep.Text) {
            const auto key = c.unicode() < 0x80 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, window, key, QString(c), Qt::NoModifier);
        }
        break;
    case TInputAction::Wait:
        QTest::qWait(int(AStep.Duration.count()));
        break;
    }
    // Events are delivered here before Play moves on to the next step.
    QCoreApplication::processEvents();
    return true;
}

bool TInputPlayer::PlayXTest(QWidget& ATarget, const TInputStep& AStep) {
    TXTest& x = *FXTest;
    const auto global = [&](QPoint AAt) { return ATarget.mapToGlobal(AAt); };
    // These are the X core button numbers; any button other than right or middle plays as 1, the
    // left one.
    const auto button = uint8_t(AStep.Button == Qt::RightButton    ? 3
                                : AStep.Button == Qt::MiddleButton ? 2
                                                                   : 1);
    switch (AStep.Action) {
    case TInputAction::Move:
        // The modifiers go down before the path and up after it, so each move carries them.
        x.Modifiers(AStep.Modifiers, true);
        x.MoveTo(global(AStep.At));
        x.Modifiers(AStep.Modifiers, false);
        break;
    case TInputAction::Press:
    case TInputAction::Release:
    case TInputAction::Click:
        x.MoveTo(global(AStep.At));
        // The pointer's arrival is delivered before any modifier or button, so the window already
        // knows the position the press belongs to. Press skips the release and Release skips the
        // press.
        x.Settle();
        x.Modifiers(AStep.Modifiers, true);
        if (AStep.Action != TInputAction::Release)
            x.Fake(XCB_BUTTON_PRESS, button);
        if (AStep.Action != TInputAction::Press)
            x.Fake(XCB_BUTTON_RELEASE, button);
        x.Modifiers(AStep.Modifiers, false);
        break;
    case TInputAction::Drag:
        x.MoveTo(global(AStep.At));
        x.Settle();
        x.Modifiers(AStep.Modifiers, true);
        x.Fake(XCB_BUTTON_PRESS, button);
        // Settling before each move delivers the press and every move separately, in order. The
        // modifiers stay down until after the button is released.
        for (int step = 1; step <= KDragSteps; ++step) {
            x.Settle();
            x.MoveTo(global(Between(AStep.At, AStep.To, step)));
        }
        x.Settle();
        x.Fake(XCB_BUTTON_RELEASE, button);
        x.Modifiers(AStep.Modifiers, false);
        break;
    case TInputAction::Key: {
        const xcb_keysym_t keysym = KeysymOf(AStep.Key);
        // A key with no keysym is not looked up, so both cases end in the same error naming the Qt
        // key in hex.
        const xcb_keycode_t code = keysym ? x.KeycodeOf(keysym) : 0;
        if (!code) {
            FError = QStringLiteral("no keycode for Qt key 0x%1").arg(int(AStep.Key), 0, 16);
            return false;
        }
        x.Modifiers(AStep.Modifiers, true);
        x.Fake(XCB_KEY_PRESS, code);
        x.Fake(XCB_KEY_RELEASE, code);
        x.Modifiers(AStep.Modifiers, false);
        break;
    }
    case TInputAction::Text:
        for (const QChar c : AStep.Text) {
            bool shift = false;
            // For 0x20 to 0x7e the keysym value is the character itself, so the code point is
            // looked up directly. Anything else fails the step, after the earlier characters have
            // been typed.
            const xcb_keycode_t code =
                c.unicode() >= 0x20 && c.unicode() < 0x7f ? x.KeycodeOf(c.unicode(), &shift) : 0;
            if (!code) {
                FError = QStringLiteral("XTest types printable ASCII only, not U+%1")
                             .arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
                return false;
            }
            // Shift is held only for characters whose key needs it, and settling after each one
            // keeps the characters in order.
            x.Modifiers(shift ? Qt::ShiftModifier : Qt::NoModifier, true);
            x.Fake(XCB_KEY_PRESS, code);
            x.Fake(XCB_KEY_RELEASE, code);
            x.Modifiers(shift ? Qt::ShiftModifier : Qt::NoModifier, false);
            x.Settle();
        }
        break;
    case TInputAction::Wait:
        QTest::qWait(int(AStep.Duration.count()));
        break;
    }
    // Delivers whatever the step caused before Play sends the next step.
    x.Settle();
    return true;
}

} // namespace pxh::test
