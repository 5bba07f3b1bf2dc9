// Hint bubbles: their text, where they open and when they show and hide.
#include "widgets/hint_manager.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace pxh {
namespace {

// Each case shows how Parse splits the text: the part before the first '|' is the title, and up to
// five following fields fill Lines in order. Empty fields stay as empty strings, missing fields
// are filled with empty strings, and fields past the fifth (6 and 7) are dropped.
TEST(HintText, SplitsTitleAndLines) {
    const struct {
        const char* Text;
        QString Title;
        std::array<QString, 5> Lines;
    } cases[] = {
        {"T", "T", {}},
        {"T|a|b", "T", {"a", "b", "", "", ""}},
        {"T|||x", "T", {"", "", "x", "", ""}},
        {"T|1|2|3|4|5|6|7", "T", {"1", "2", "3", "4", "5"}},
        {"", "", {}},
    };
    for (const auto& c : cases) {
        const THintText text = THintText::Parse(QString::fromLatin1(c.Text));
        EXPECT_EQ(text.Title, c.Title) << c.Text;
        EXPECT_EQ(text.Lines, c.Lines) << c.Text;
    }
}

// The expected callout offset is the control's centre minus the panel's centre. For example, in
// the near-right case the control centre is 330+20=350 and the panel centre is 260+50=310, giving
// 40. In the near-left case it is 10-70=-60.
TEST(HintPlacement, StaysInsideTheFormAndPointsAtTheControl) {
    const QSize form(400, 300);
    const QMargins padding(20, 20, 20, 20);
    const QSize panel(100, 40);
    const struct {
        const char* Name;
        QRect Control;
        THintPlacement Expected;
    } cases[] = {
        {"in the middle: centred under it",
         QRect(150, 100, 100, 30),
         {{150, 130}, TCalloutSide::csTop, 0, 0}},
        {"near the bottom: above it, callout down",
         QRect(150, 230, 100, 30),
         {{150, 190}, TCalloutSide::csBottom, 0, 4}},
        {"near the right edge: pushed left, callout still at the control",
         QRect(330, 100, 40, 20),
         {{260, 120}, TCalloutSide::csTop, 40, 0}},
        {"near the left edge: held at the padding",
         QRect(0, 100, 20, 20),
         {{20, 120}, TCalloutSide::csTop, -60, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceHint(c.Control, panel, form, padding), c.Expected) << c.Name;
}

class Hints : public ::testing::Test {
protected:
    // The button sits at (100,40) inside a child offset by (40,30), so it is at (140,70) in form
    // coordinates. This tests that placement maps through nested parents. The form owns the child
    // and the button.
    void SetUp() override {
        FForm.resize(400, 300);
        auto* inner = new QWidget(&FForm);
        inner->setGeometry(40, 30, 300, 200);
        FButton = new QPushButton(QStringLiteral("Send"), inner);
        FButton->setGeometry(100, 40, 80, 30);
        FManager = std::make_unique<THintManager>(&FForm);
        FForm.show();
    }
    // The events are sent synchronously to the button, so the manager has reacted by the time the
    // call returns.
    void Enter() {
        QEvent event(QEvent::Enter);
        QApplication::sendEvent(FButton, &event);
    }
    void Leave() {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(FButton, &event);
    }
    QWidget FForm;
    QPushButton* FButton = nullptr;
    // Declared after FForm, so the manager is destroyed before the form and its children.
    std::unique_ptr<THintManager> FManager;
};

TEST_F(Hints, ShowHalfASecondAfterEnteringAndHideFiveSecondsLater) {
    FManager->Add(FButton, QStringLiteral("Send|Ctrl+Enter - send and close|Alt+Enter - send and continue"));
    Enter();
    EXPECT_FALSE(FManager->PanelShown());
    EXPECT_TRUE(FManager->Timer().isActive());
    EXPECT_EQ(FManager->Timer().interval(), THintManager::ShowDelayMs);
    // Calling TimerFired directly stands in for waiting out the delay. The first call shows the
    // panel and rearms the timer for the display time. The second call hides it.
    FManager->TimerFired();
    ASSERT_TRUE(FManager->PanelShown());
    EXPECT_EQ(FManager->Timer().interval(), THintManager::ShowTimeMs);
    THintPanel* panel = FManager->Panel();
    EXPECT_TRUE(panel->TitleLabel()->font().bold());
    // The text has two lines, so LineLabel(0) and LineLabel(1) are shown and LineLabel(2) stays
    // hidden.
    EXPECT_TRUE(panel->LineLabel(1)->isVisibleTo(panel));
    EXPECT_FALSE(panel->LineLabel(2)->isVisibleTo(panel));
    // Centred under the control, its top at the control's bottom edge, in form coordinates.
    const QRect control(FButton->mapTo(&FForm, QPoint(0, 0)), FButton->size());
    // QRect::bottom() is top+height-1, so the +1 puts the panel's top at 70+30=100, just under the
    // button.
    EXPECT_EQ(panel->y(), control.bottom() + 1);
    EXPECT_EQ(panel->x(), control.left() + control.width() / 2 - panel->width() / 2);
    FManager->TimerFired();
    EXPECT_FALSE(FManager->PanelShown());
}

TEST_F(Hints, LinesMakeTheBubbleTallerByMoreThanTheirHeight) {
    FManager->Add(FButton, QStringLiteral("Send"));
    Enter();
    FManager->TimerFired();
    const int titleOnly = FManager->Panel()->height();
    const int lineHeight = FManager->Panel()->TitleLabel()->height();
    // Leave hides the first bubble before the text is replaced and shown again.
    Leave();
    FManager->Add(FButton, QStringLiteral("Send|more"));
    Enter();
    FManager->TimerFired();
    // Adding one line makes the panel taller by that line's label height plus 6.
    EXPECT_EQ(FManager->Panel()->height(), titleOnly + FManager->Panel()->LineLabel(0)->height() + 6);
    EXPECT_GT(lineHeight, 0);
}

TEST_F(Hints, LeavingWithinTheDelayShowsNothing) {
    FManager->Add(FButton, QStringLiteral("Send"));
    Enter();
    // qWait runs the event loop, so a real timer could fire during the wait.
    QTest::qWait(100);
    Leave();
    EXPECT_FALSE(FManager->Timer().isActive());
    // Waiting past the show delay proves the stopped timer does not fire later.
    QTest::qWait(THintManager::ShowDelayMs + 100);
    EXPECT_FALSE(FManager->PanelShown());
}

TEST_F(Hints, AClickHidesTheBubbleAndStillReachesTheControl) {
    FManager->Add(FButton, QStringLiteral("Send"));
    int clicks = 0;
    QObject::connect(FButton, &QPushButton::clicked, [&clicks] { ++clicks; });
    Enter();
    FManager->TimerFired();
    ASSERT_TRUE(FManager->PanelShown());
    // The panel is hidden, and clicks reaching 1 shows the manager did not swallow the press and
    // release.
    QTest::mouseClick(FButton, Qt::LeftButton);
    EXPECT_FALSE(FManager->PanelShown());
    EXPECT_EQ(clicks, 1);
}

TEST_F(Hints, AddingAgainOnlyChangesTheText) {
    THint& first = FManager->Add(FButton, QStringLiteral("One"));
    THint& second = FManager->Add(FButton, QStringLiteral("Two|line"));
    // Add on a control that is already registered returns the same entry and only reparses its
    // text.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.Text.Title, "Two");
    EXPECT_EQ(FManager->SetHint(FButton, QStringLiteral("Three"))->Text.Title, "Three");
    // SetHint returns nullptr for a widget that was never added and does not register it.
    EXPECT_EQ(FManager->SetHint(&FForm, QStringLiteral("none")), nullptr);
    // One filter: a single enter starts the timer once and the bubble shows the last text.
    Enter();
    FManager->TimerFired();
    EXPECT_EQ(FManager->Panel()->TitleLabel()->text(), "Three");
}

TEST_F(Hints, AControlDestroyedFirstIsForgotten) {
    FManager->Add(FButton, QStringLiteral("Send"));
    Enter();
    // The button is deleted while the show timer is pending. Clearing FButton keeps the fixture
    // from holding a dangling pointer.
    delete FButton;
    FButton = nullptr;
    FManager->TimerFired();
    EXPECT_FALSE(FManager->PanelShown());
    EXPECT_EQ(FManager->ActiveHint(), nullptr);
}

} // namespace
} // namespace pxh
