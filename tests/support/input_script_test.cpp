// The input player on a widget that records what reaches it: each script gives the same events through
// Qt Test and through XTest on the private X server.
#include "platform/desktop_test_main.h"
#include "support/input_script.h"

#include <QElapsedTimer>
#include <QKeySequence>
#include <QMouseEvent>
#include <QWidget>
#include <QtTest/QTest>
#include <algorithm>
#include <cctype>

namespace pxh::test {
namespace {

using namespace std::chrono_literals;
using namespace input;

// The names follow a fixed order, each with a leading space, so Shift with Control gives " shift
// ctrl".
QString Modifiers(Qt::KeyboardModifiers AModifiers) {
    QString text;
    for (const auto& [modifier, name] : {std::pair{Qt::ShiftModifier, " shift"},
                                         {Qt::ControlModifier, " ctrl"},
                                         {Qt::AltModifier, " alt"},
                                         {Qt::MetaModifier, " meta"}})
        if (AModifiers & modifier)
            text += name;
    return text;
}

// Left with right gives "LR"; no button gives an empty string.
QString Buttons(Qt::MouseButtons AButtons) {
    QString text;
    for (const auto& [button, name] :
         {std::pair{Qt::LeftButton, "L"}, {Qt::MiddleButton, "M"}, {Qt::RightButton, "R"}})
        if (AButtons & button)
            text += name;
    return text;
}

// One line per event: "press L 20,30 ctrl", "move 40,50 L", "type a", "key Esc".
class TRecorder : public QWidget {
public:
    // Mouse tracking lets moves without a button reach the recorder, and StrongFocus lets it take
    // keys. The geometry gives a 320 x 240 area that every case's points must fit in.
    TRecorder() {
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setGeometry(100, 100, 320, 240);
    }
    QStringList Lines;
    // The lines without the moves, which differ in number between the ways of playing.
    QStringList Clicks() const {
        QStringList out;
        std::copy_if(Lines.begin(), Lines.end(), std::back_inserter(out),
                     [](const QString& ALine) { return !ALine.startsWith("move "); });
        return out;
    }

protected:
    void mousePressEvent(QMouseEvent* AEvent) override { Mouse("press", AEvent); }
    void mouseReleaseEvent(QMouseEvent* AEvent) override { Mouse("release", AEvent); }
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override { Mouse("double", AEvent); }
    // The held buttons are appended, so a move during a drag reads "move 130,90 L".
    void mouseMoveEvent(QMouseEvent* AEvent) override {
        const QString buttons = Buttons(AEvent->buttons());
        Lines << QStringLiteral("move %1,%2").arg(AEvent->position().x()).arg(AEvent->position().y()) +
                     (buttons.isEmpty() ? QString() : " " + buttons);
    }
    // XTest presses real modifier keys while Qt Test only sets flags. Skipping the modifier keys
    // themselves lets both backends record the same lines.
    void keyPressEvent(QKeyEvent* AEvent) override {
        if (QList{Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta, Qt::Key_Super_L}.contains(
                AEvent->key()))
            return;
        // Shift alone still counts as typing, so a shifted "H" records "type H". With Ctrl, Alt or
        // Meta it becomes a named key such as "key A ctrl".
        const bool typed =
            !AEvent->text().isEmpty() && AEvent->text().at(0).isPrint() &&
            !(AEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        Lines << (typed ? "type " + AEvent->text()
                        : "key " + QKeySequence(AEvent->key()).toString() + Modifiers(AEvent->modifiers()));
    }

private:
    // button() is the one button that changed, so a press or release shows a single letter.
    void Mouse(const char* AWhat, QMouseEvent* AEvent) {
        Lines << QStringLiteral("%1 %2 %3,%4")
                         .arg(AWhat, Buttons(AEvent->button()))
                         .arg(AEvent->position().x())
                         .arg(AEvent->position().y()) +
                     Modifiers(AEvent->modifiers());
    }
};

// AtLeast is the shortest time Play may take, for scripts with a Wait.
struct TScriptCase {
    const char* Name;
    std::vector<TInputStep> Steps;
    QStringList Clicks; // what arrives, moves aside
    const char* Move;   // one move line that must be among them; nullptr: none asked for
    std::chrono::milliseconds AtLeast{0};
};

// "move 120,85 L" in the shift drag is Between's second step from (200,20) to (40,150). The text
// case needs both shifted and unshifted characters.
const TScriptCase KScripts[] = {
    {"click", {Click({20, 30})}, {"press L 20,30", "release L 20,30"}, nullptr},
    {"right click with ctrl",
     {Click({5, 6}, Qt::RightButton, Qt::ControlModifier)},
     {"press R 5,6 ctrl", "release R 5,6 ctrl"},
     nullptr},
    {"move alone", {Move({33, 44})}, {}, "move 33,44"},
    {"press, move, release",
     {Press({10, 10}), Move({50, 40}), Release({60, 45})},
     {"press L 10,10", "release L 60,45"},
     "move 50,40 L"},
    {"drag", {Drag({10, 10}, {130, 90})}, {"press L 10,10", "release L 130,90"}, "move 130,90 L"},
    {"drag with shift",
     {Drag({200, 20}, {40, 150}, Qt::LeftButton, Qt::ShiftModifier)},
     {"press L 200,20 shift", "release L 40,150 shift"},
     "move 120,85 L"},
    {"keys",
     {Key(Qt::Key_Escape), Key(Qt::Key_A, Qt::ControlModifier), Key(Qt::Key_F2)},
     {"key Esc", "key A ctrl", "key F2"},
     nullptr},
    {"text", {Text("Hi 5!")}, {"type H", "type i", "type  ", "type 5", "type !"}, nullptr},
    {"wait between two clicks",
     {Click({10, 10}), Wait(80ms), Click({200, 150})},
     {"press L 10,10", "release L 10,10", "press L 200,150", "release L 200,150"},
     nullptr,
     80ms},
};

class InputScript : public ::testing::TestWithParam<std::tuple<TScriptCase, TInputBackend>> {
protected:
    // The window must be active, not only shown, so key steps reach the recorder.
    void SetUp() override {
        const bool xtest = std::get<1>(GetParam()) == TInputBackend::XTest;
        if (xtest)
            PXH_REQUIRE_DESKTOP(SharedDesktop());
        // Apart per backend: Qt drops a move to the point where its last move ended, and the cases of the
        // two backends end on the same points.
        FRecorder.move(xtest ? QPoint(100, 100) : QPoint(600, 100));
        FRecorder.show();
        FRecorder.activateWindow();
        FRecorder.setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FRecorder));
    }
    TRecorder FRecorder;
};

TEST_P(InputScript, EveryStepArrivesAsItsEvents) {
    const TScriptCase& script = std::get<0>(GetParam());
    TInputPlayer player(std::get<1>(GetParam()));
    QElapsedTimer timer;
    timer.start();
    // Play is timed from just before it starts, so a Wait of 80 ms must show up as at least 80 ms
    // elapsed.
    ASSERT_TRUE(player.Play(FRecorder, script.Steps)) << player.Error().toStdString();
    EXPECT_GE(timer.elapsed(), script.AtLeast.count());
    EXPECT_EQ(FRecorder.Clicks(), script.Clicks) << FRecorder.Lines.join(" | ").toStdString();
    if (script.Move) {
        EXPECT_TRUE(FRecorder.Lines.contains(script.Move)) << FRecorder.Lines.join(" | ").toStdString();
    }
}

// Every script runs once per backend, and the suffix keeps the two names apart.
INSTANTIATE_TEST_SUITE_P(Scripts, InputScript,
                         ::testing::Combine(::testing::ValuesIn(KScripts),
                                            ::testing::Values(TInputBackend::QtTest, TInputBackend::XTest)),
                         [](const auto& AInfo) {
                             std::string name = std::get<0>(AInfo.param).Name;
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name +
                                    (std::get<1>(AInfo.param) == TInputBackend::XTest ? "_XTest" : "_QtTest");
                         });

// The click plays, then "é" lies outside printable ASCII, so the second step fails and its error
// carries that step's number.
TEST(InputPlayer, XTestRefusesTextItCannotType) {
    PXH_REQUIRE_DESKTOP(SharedDesktop());
    TRecorder recorder;
    recorder.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&recorder));
    TInputPlayer player(TInputBackend::XTest);
    EXPECT_FALSE(player.Play(recorder, {Click({5, 5}), Text("\u00e9")}));
    EXPECT_TRUE(player.Error().startsWith("step 2:")) << player.Error().toStdString();
}

} // namespace
} // namespace pxh::test
