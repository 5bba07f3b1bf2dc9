// Hint bubbles: text parsing, placement, the panel and the show and hide timing.
#include "widgets/hint_manager.h"

#include "base/logger.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <cassert>
#include <cmath>

namespace pxh {
namespace {
constexpr int TitleTop = 10;
constexpr int LabelLeft = 5;
constexpr int BottomPadding = 6;
} // namespace

// Splits on '|' and uses QStringList::value, which gives an empty string past the end. So "A|B||C"
// yields Title "A" and Lines "B", "", "C", "", "", and text with no '|' becomes the title alone.
THintText THintText::Parse(const QString& AText) {
    const QStringList parts = AText.split('|');
    THintText text;
    text.Title = parts.value(0);
    for (int i = 0; i < 5; ++i)
        text.Lines[i] = parts.value(i + 1);
    return text;
}

// True when any of the five lines has text, even if the lines before it are empty.
bool THintText::HasLines() const {
    return std::any_of(Lines.begin(), Lines.end(), [](const QString& ALine) { return !ALine.isEmpty(); });
}

// Example: control (100,50) 40x20, panel 120x60, form 300x200, padding 20 all round. x = 100+20-60
// = 60 and y = 70; 130 is not past 160 and 180 is not past 260, so Pos is (60,70) with offset 0.
// Moving the control to x=250 gives x=210, and 330 > 260, so x = 140 and CalloutOffset = 70, which
// keeps the tip at the control's centre, 270.
THintPlacement PlaceHint(const QRect& AControl, QSize APanel, QSize AForm, const QMargins& APadding) {
    THintPlacement placement{{}, TCalloutSide::csTop, 0, 0};
    int x = AControl.left() + AControl.width() / 2 - APanel.width() / 2;
    int y = AControl.top() + AControl.height();
    // The bottom limit takes both the top and the bottom padding off the form's height.
    if (y + APanel.height() > AForm.height() - APadding.bottom() - APadding.top()) {
        y = AControl.top() - APanel.height();
        placement.Side = TCalloutSide::csBottom;
        // Reaches Stack through SetCallout, which adds it to the labels' starting y.
        placement.LabelShift = 4;
    }
    const int rightLimit = AForm.width() - APadding.left() - APadding.right();
    if (x + APanel.width() > rightLimit) {
        const int pushed = rightLimit - APanel.width();
        // Positive here and negative in the left-edge branch, so the tip moves back towards the
        // control's centre.
        placement.CalloutOffset = x - pushed;
        x = pushed;
    } else if (x < APadding.left()) {
        placement.CalloutOffset = x - APadding.left();
        x = APadding.left();
    }
    placement.Pos = QPoint(x, y);
    return placement;
}

// Label 0 is the bold title and labels 1 to 5 are the lines. The panel and its labels let mouse
// events pass through to the widgets beneath. The panel starts hidden, as a child of the form.
THintPanel::THintPanel(QWidget* AForm)
    : QWidget(AForm) {
    setObjectName(QStringLiteral("hintstyle"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    for (int i = 0; i < 6; ++i) {
        auto* label = new QLabel(this);
        label->setProperty("hinttextstyle", true);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setWordWrap(false);
        QFont font = label->font();
        font.setBold(i == 0);
        label->setFont(font);
        // The colours are part of the bubble's look, fixed for every theme.
        label->setStyleSheet(i == 0 ? QStringLiteral("color: #FFFFFF;") : QStringLiteral("color: #D3D3D3;"));
        FLabels[i] = label;
    }
    hide();
}

// Width example: a title advance of 100 gives trunc(110)+10 = 120, and a line advance of 115 gives
// 125, so the panel is 125 wide. Height is the sum of the visible label heights, plus 6 when there
// are lines, plus TitleTop and BottomPadding. Stack must run afterwards because visibility and
// heights have changed.
void THintPanel::SetText(const THintText& AText) {
    FLabels[0]->setText(AText.Title);
    for (int i = 0; i < 5; ++i)
        FLabels[i + 1]->setText(AText.Lines[i]);
    int height = 0;
    int width = 0;
    for (int i = 0; i < 6; ++i) {
        QLabel* label = FLabels[i];
        // Polishing first applies the style sheet, so the font metrics and adjustSize see the
        // final font.
        label->ensurePolished();
        // The title stays visible even when empty; only empty lines are hidden.
        const bool visible = i == 0 || !label->text().isEmpty();
        label->setVisible(visible);
        if (!visible)
            continue;
        label->adjustSize();
        height += label->height();
        const int textWidth = label->fontMetrics().horizontalAdvance(label->text());
        width = std::max(width, i == 0 ? int(std::trunc(textWidth * 1.1)) + 10 : textWidth + 10);
    }
    if (AText.HasLines())
        height += 6;
    resize(width, height + TitleTop + BottomPadding);
    Stack();
}

// Restacks because the label start depends on the side and the shift, then repaints the callout.
void THintPanel::SetCallout(TCalloutSide ASide, int AOffset, int ALabelShift) {
    FSide = ASide;
    FOffset = AOffset;
    FLabelShift = ALabelShift;
    Stack();
    update();
}

// Hidden line labels are skipped, so the shown lines sit one under another with no gaps.
void THintPanel::Stack() {
    // With the callout below, the labels leave its room at the top instead.
    int y = FSide == TCalloutSide::csTop ? TitleTop : TitleTop - CalloutLength + FLabelShift;
    for (QLabel* label : FLabels) {
        if (label->isHidden() && label != FLabels[0])
            continue;
        label->move(LabelLeft, y);
        y += label->height();
    }
}

// Body and triangle are merged into one path before filling. At 0.9 opacity, two separate fills
// would darken the overlapping strip.
void THintPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(0.9);
    QRectF body = rect();
    if (FSide == TCalloutSide::csTop)
        body.setTop(CalloutLength);
    else
        body.setBottom(height() - CalloutLength);
    QPainterPath path;
    path.addRoundedRect(body, 4, 4);
    // Keeps the tip 6 px from each edge. With width 125 and offset 70, 62.5+70 = 132.5 is clamped
    // to 119.
    const qreal tip = std::clamp(width() / 2.0 + FOffset, 6.0, width() - 6.0);
    QPainterPath callout;
    if (FSide == TCalloutSide::csTop) {
        // The base lies 1 px inside the body so the union leaves no seam.
        callout.moveTo(tip - CalloutWidth / 2.0, CalloutLength + 1);
        callout.lineTo(tip, 0);
        callout.lineTo(tip + CalloutWidth / 2.0, CalloutLength + 1);
    } else {
        callout.moveTo(tip - CalloutWidth / 2.0, height() - CalloutLength - 1);
        callout.lineTo(tip, height());
        callout.lineTo(tip + CalloutWidth / 2.0, height() - CalloutLength - 1);
    }
    callout.closeSubpath();
    painter.fillPath(path.united(callout), FPanelColor);
}

THintManager::THintManager(QWidget* AForm)
    : FForm(AForm) {
    assert(AForm && "a hint manager needs its form");
    // The timer repeats, so TimerFired stops it on every firing and restarts it only for the next
    // phase.
    FTimer.setSingleShot(false);
    connect(&FTimer, &QTimer::timeout, this, &THintManager::TimerFired);
    FPanel = new THintPanel(AForm);
}

// Clear removes the event filters from controls that outlive the manager.
THintManager::~THintManager() {
    Clear();
}

THint* THintManager::Find(const QWidget* AControl) {
    for (const auto& hint : FHints)
        if (hint->Control == AControl)
            return hint.get();
    return nullptr;
}

// A repeated control only gets new text: its callbacks are kept and no second filter or connection
// is added. The unique_ptr keeps the returned reference valid while FHints grows.
THint& THintManager::Add(QWidget* AControl, const QString& AText) {
    assert(AControl && "a hint needs its control");
    if (THint* existing = Find(AControl)) {
        existing->Text = THintText::Parse(AText);
        return *existing;
    }
    auto hint = std::make_unique<THint>();
    hint->Control = AControl;
    hint->Text = THintText::Parse(AText);
    AControl->installEventFilter(this);
    connect(AControl, &QObject::destroyed, this, &THintManager::Drop);
    FHints.push_back(std::move(hint));
    return *FHints.back();
}

THint* THintManager::SetHint(QWidget* AControl, const QString& AText) {
    THint* hint = Find(AControl);
    if (hint)
        hint->Text = THintText::Parse(AText);
    return hint;
}

// The timer is stopped and the panel hidden before the hints go, so no pending timeout touches a
// deleted hint. FActive points into FHints, so it is reset before the clear.
void THintManager::Clear() {
    FTimer.stop();
    Hide();
    FActive = nullptr;
    for (const auto& hint : FHints)
        if (hint->Control) {
            hint->Control->removeEventFilter(this);
            disconnect(hint->Control, nullptr, this, nullptr);
        }
    FHints.clear();
}

// Runs from the control's destroyed signal. The erase matches either a hint whose QPointer is
// already null or one equal to AControl. The last check drops FActive if it pointed into an erased
// hint.
void THintManager::Drop(QObject* AControl) {
    if (FActive && FActive->Control == nullptr) {
        FTimer.stop();
        Hide();
        FActive = nullptr;
    }
    std::erase_if(FHints, [AControl](const std::unique_ptr<THint>& AHint) {
        return AHint->Control == nullptr || AHint->Control == AControl;
    });
    if (FActive && std::none_of(FHints.begin(), FHints.end(), [this](const std::unique_ptr<THint>& AHint) {
            return AHint.get() == FActive;
        }))
        FActive = nullptr;
}

bool THintManager::PanelShown() const {
    return FPanel && FPanel->isVisible();
}

// Enter restarts the show delay for the hovered control. A click hides the panel but keeps FActive
// and the timer running.
bool THintManager::eventFilter(QObject* AWatched, QEvent* AEvent) {
    // Never consumes: the control's own handling always runs.
    switch (AEvent->type()) {
    case QEvent::Enter:
        if (THint* hint = Find(qobject_cast<QWidget*>(AWatched))) {
            FTimer.stop();
            FActive = hint;
            FTimer.setInterval(ShowDelayMs);
            FShown = false;
            FTimer.start();
            if (hint->OnEnter)
                hint->OnEnter();
        }
        break;
    case QEvent::Leave:
        FTimer.stop();
        Hide();
        FActive = nullptr;
        break;
    case QEvent::MouseButtonPress:
        Hide();
        break;
    default:
        break;
    }
    return false;
}

// First firing (FShown false) shows the hint and arms the ShowTimeMs phase; second firing hides
// it. If the control is gone, the timer simply stays stopped.
void THintManager::TimerFired() {
    FTimer.stop();
    if (FShown) {
        Hide();
        return;
    }
    if (!FActive || !FActive->Control)
        return;
    ShowActiveHint();
    FShown = true;
    FTimer.setInterval(ShowTimeMs);
    FTimer.start();
}

// SetText runs first because PlaceHint needs the panel's final size. The control's rectangle is
// mapped into form coordinates. OnAdjustPosition gets (0,0) and its answer is added to the
// placement; an exception is logged and the unadjusted position is kept. raise puts the panel
// above its sibling controls.
void THintManager::ShowActiveHint() {
    if (!FActive || !FActive->Control || !FForm || !FPanel)
        return;
    FPanel->SetText(FActive->Text);
    QWidget* control = FActive->Control;
    const QRect inForm(control->mapTo(FForm, QPoint(0, 0)), control->size());
    const THintPlacement placement = PlaceHint(inForm, FPanel->size(), FForm->size(), FPadding);
    FPanel->SetCallout(placement.Side, placement.CalloutOffset, placement.LabelShift);
    QPoint pos = placement.Pos;
    if (FActive->OnAdjustPosition) {
        try {
            pos += FActive->OnAdjustPosition(QPoint(0, 0));
        } catch (const std::exception& e) {
            ZRLog(QStringLiteral(" THintManager.ShowActiveHint: ") + QString::fromUtf8(e.what()));
        }
    }
    FPanel->move(pos);
    FPanel->show();
    FPanel->raise();
}

// Repaints the form where the panel was.
void THintManager::Hide() {
    if (FPanel && FPanel->isVisible()) {
        FPanel->hide();
        if (FForm)
            FForm->update();
    }
}

} // namespace pxh
