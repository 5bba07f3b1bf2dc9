// Multi-line hint bubbles over the controls of a form: shown half a second after the pointer enters a
// control, hidden five seconds later, when it leaves or on a click.
#pragma once

#include <QColor>
#include <QLabel>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace pxh {

// "Title|line 1|...|line 5": missing parts are empty, parts after the sixth are dropped.
struct THintText {
    QString Title;
    std::array<QString, 5> Lines;
    static THintText Parse(const QString& AText);
    bool HasLines() const;
};

enum class TCalloutSide { csTop, csBottom };

struct THintPlacement {
    QPoint Pos;        // the panel's top-left in form coordinates
    TCalloutSide Side; // csTop: the panel is below the control and its callout points up
    int CalloutOffset; // from the panel's centre to the point under the control's centre
    int LabelShift;    // extra downward shift of the labels (4 when the panel opens above the control)
    bool operator==(const THintPlacement&) const = default;
};

// Centred under the control; above it when the form's bottom limit would be passed; pushed inside the
// left and right limits with the callout still at the control's centre. AControl is in form coordinates.
THintPlacement PlaceHint(const QRect& AControl, QSize APanel, QSize AForm, const QMargins& APadding);

// The bubble: a rounded panel with a callout, a bold title and up to five grey lines.
class THintPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor PanelColor MEMBER FPanelColor)
public:
    static constexpr int CalloutWidth = 8;
    static constexpr int CalloutLength = 6;
    explicit THintPanel(QWidget* AForm);

    // Fills the labels and sizes the panel to them.
    void SetText(const THintText& AText);
    void SetCallout(TCalloutSide ASide, int AOffset, int ALabelShift);
    QLabel* TitleLabel() const { return FLabels[0]; }
    QLabel* LineLabel(int AIndex) const { return FLabels[AIndex + 1]; }
    TCalloutSide CalloutSide() const { return FSide; }
    int CalloutOffset() const { return FOffset; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void Stack();
    std::array<QLabel*, 6> FLabels{};
    QColor FPanelColor{0x2b, 0x30, 0x38};
    TCalloutSide FSide = TCalloutSide::csTop;
    int FOffset = 0;
    int FLabelShift = 0;
};

class THint {
public:
    QPointer<QWidget> Control;
    THintText Text;
    std::function<void()> OnEnter; // optional
    std::function<QPoint(QPoint)>
        OnAdjustPosition; // optional: gets offsets from 0, answers the offsets to add
};

class THintManager : public QObject {
    Q_OBJECT
public:
    static constexpr int ShowDelayMs = 500;
    static constexpr int ShowTimeMs = 5000;

    // The form is required; the panel is its child.
    explicit THintManager(QWidget* AForm);
    ~THintManager() override;

    // Sets the control's hint: a control that has one only gets the new text.
    THint& Add(QWidget* AControl, const QString& AText);
    // Replaces the text of an existing hint; nullptr for a control without one.
    THint* SetHint(QWidget* AControl, const QString& AText);
    void Clear();
    void SetPadding(const QMargins& AValue) { FPadding = AValue; }

    THint* Find(const QWidget* AControl);
    const THint* ActiveHint() const { return FActive; }
    bool PanelShown() const;
    THintPanel* Panel() const { return FPanel; }
    QTimer& Timer() { return FTimer; }
    // The timer's work, callable directly by tests.
    void TimerFired();
    // Shows the active hint at once.
    void ShowActiveHint();

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void Hide();
    void Drop(QObject* AControl);

    QPointer<QWidget> FForm;
    QTimer FTimer;
    QPointer<THintPanel> FPanel;
    std::vector<std::unique_ptr<THint>> FHints;
    THint* FActive = nullptr;
    bool FShown = false;
    QMargins FPadding{20, 20, 20, 20};
};

} // namespace pxh
