// Scripted mouse and key input for widget tests: a table of steps, played as Qt Test events or through XTest.
#pragma once

#include <QPoint>
#include <QString>
#include <Qt>
#include <chrono>
#include <memory>
#include <vector>

class QWidget;

namespace pxh::test {

enum class TInputAction { Move, Press, Release, Click, Drag, Key, Text, Wait };

struct TInputStep {
    TInputAction Action = TInputAction::Wait;
    QPoint At; // in the target widget's coordinates
    QPoint To; // Drag: where the button goes up
    Qt::MouseButton Button = Qt::LeftButton;
    Qt::KeyboardModifiers Modifiers = Qt::NoModifier; // held around the step
    Qt::Key Key = Qt::Key_unknown;
    QString Text;
    std::chrono::milliseconds Duration{0}; // Wait
};

// Steps that read as a script: {Press({10, 10}), Move({40, 30}), Release({40, 30}), Key(Qt::Key_Escape)}.
namespace input {
TInputStep Move(QPoint AAt, Qt::KeyboardModifiers AModifiers = {});
// A hand's drag: press at AFrom, ASteps small moves, release at ATo, AModifiers held throughout.
std::vector<TInputStep> SlowDrag(QPoint AFrom, QPoint ATo, Qt::KeyboardModifiers AModifiers = {},
                                 int ASteps = 40);
TInputStep Press(QPoint AAt, Qt::MouseButton AButton = Qt::LeftButton, Qt::KeyboardModifiers AModifiers = {});
TInputStep Release(QPoint AAt, Qt::MouseButton AButton = Qt::LeftButton,
                   Qt::KeyboardModifiers AModifiers = {});
TInputStep Click(QPoint AAt, Qt::MouseButton AButton = Qt::LeftButton, Qt::KeyboardModifiers AModifiers = {});
// Press at AFrom, a few moves, release at ATo.
TInputStep Drag(QPoint AFrom, QPoint ATo, Qt::MouseButton AButton = Qt::LeftButton,
                Qt::KeyboardModifiers AModifiers = {});
TInputStep Key(Qt::Key AKey, Qt::KeyboardModifiers AModifiers = {});
// Typed into the focused widget; XTest types printable ASCII only.
TInputStep Text(const QString& AText);
// Lets the event loop run (timers, animations) for ADuration.
TInputStep Wait(std::chrono::milliseconds ADuration);
} // namespace input

enum class TInputBackend {
    QtTest, // events handed to Qt directly: offscreen, or any platform
    XTest   // real input through the X server, as a person's would arrive (global hooks see it too)
};

// XTest when Qt runs on xcb, Qt Test events otherwise.
TInputBackend DefaultInputBackend();

class TInputPlayer {
public:
    explicit TInputPlayer(TInputBackend ABackend = DefaultInputBackend());
    ~TInputPlayer();
    TInputPlayer(const TInputPlayer&) = delete;
    TInputPlayer& operator=(const TInputPlayer&) = delete;

    // Plays ASteps on ATarget (shown, and active for keys) and lets Qt deliver each step before the next.
    // False, with Error(), at the first step that cannot be played (no X server, a key without a keycode).
    bool Play(QWidget& ATarget, const std::vector<TInputStep>& ASteps);
    const QString& Error() const { return FError; }
    TInputBackend Backend() const { return FBackend; }

private:
    struct TXTest;
    bool PlayQtTest(QWidget& ATarget, const TInputStep& AStep);
    bool PlayXTest(QWidget& ATarget, const TInputStep& AStep);

    TInputBackend FBackend;
    std::unique_ptr<TXTest> FXTest;
    QString FError;
};

// After input that another program (xdotool) sent and has finished sending: a round trip on Qt's own
// connection puts every event the input caused in front of Qt, then Qt delivers them. Without xcb, it only
// runs the event loop until it is idle.
void DeliverPendingInput();

} // namespace pxh::test
