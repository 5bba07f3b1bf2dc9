// The time field: key table, preset list and the validator that keeps "mm:ss".
#include "widgets/time_edit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>
#include <QValidator>

namespace pxh {
namespace {

// Holds text that arrives around the key table (paste, middle-click, drops) to the field's form.
class TTimeValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Only the complete shape is Acceptable: minutes 00–99, a colon, seconds 00–59. Partial text
    // is Invalid, so a paste that breaks the form is refused as a whole.
    State validate(QString& AInput, int&) const override {
        static const QRegularExpression form(QStringLiteral("^\\d\\d:[0-5]\\d$"));
        return form.match(AInput).hasMatch() ? Acceptable : Invalid;
    }
};

// Up and Down step through these rows in this order.
const QStringList Presets = {"00:00", "00:05", "00:10", "00:20", "00:30", "01:00"};

} // namespace

TStyledTimeComboEdit::TStyledTimeComboEdit(QWidget* AParent)
    : QLineEdit(AParent) {
    setProperty("style", QString::fromLatin1(PresentationName));
    setMaxLength(5);
    setText(QStringLiteral("00:00"));
    // Parented to the edit, so it is deleted with it.
    setValidator(new TTimeValidator(this));
    // Never takes the focus, so typing keeps reaching the field while the list is open.
    FPopup = std::make_unique<QWidget>(nullptr,
                                       Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    // Shows the list without activating it, so the edit's window stays the active one.
    FPopup->setAttribute(Qt::WA_ShowWithoutActivating);
    FPopup->setProperty("style", QStringLiteral("combopopupstyle"));
    // The popup has no parent, so it is a top-level window; the layout and list are parented to it
    // and go with it.
    auto* layout = new QVBoxLayout(FPopup.get());
    layout->setContentsMargins(0, 0, 0, 0);
    FList = new QListWidget(FPopup.get());
    FList->setObjectName(QStringLiteral("combopopupstyle"));
    FList->setFocusPolicy(Qt::NoFocus);
    FList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FList->addItems(Presets);
    FList->setCurrentRow(0);
    layout->addWidget(FList);
    connect(FList, &QListWidget::itemClicked, this, [this](QListWidgetItem* AItem) { Apply(AItem); });
}

TStyledTimeComboEdit::~TStyledTimeComboEdit() = default;

bool TStyledTimeComboEdit::PopupOpen() const {
    return FPopup->isVisible();
}

void TStyledTimeComboEdit::OpenPopup() {
    FPopup->ensurePolished();
    FList->ensurePolished();
    // At most DropDownCount rows tall, so all six presets fit. With 20-pixel rows and a 1-pixel
    // frame: 6 × 20 + 2 = 122.
    const int rows = std::min(DropDownCount, FList->count());
    const int itemHeight = FList->sizeHintForRow(0);
    const int border = FList->frameWidth() * 2;
    FPopup->resize(width(), itemHeight * rows + border);
    // Global coordinates, because the popup is a top-level window placed just under the edit.
    FPopup->move(mapToGlobal(QPoint(0, height())));
    FPopup->show();
    FPopup->raise();
}

void TStyledTimeComboEdit::ClosePopup() {
    FPopup->hide();
}

void TStyledTimeComboEdit::Apply(QListWidgetItem* AItem) {
    if (!AItem)
        return;
    setText(AItem->text());
    // setText emits no textEdited, so the signal is raised here to report the choice as the user's
    // edit.
    emit textEdited(text());
    setCursorPosition(5);
    ClosePopup();
}

void TStyledTimeComboEdit::Select(int ARow) {
    // A row outside the list leaves no current item, and the text then stays as it was.
    FList->setCurrentRow(ARow);
    if (QListWidgetItem* item = FList->currentItem()) {
        setText(item->text());
        emit textEdited(text());
    }
}

void TStyledTimeComboEdit::SyncSelection() {
    const auto found = FList->findItems(text(), Qt::MatchExactly);
    if (found.isEmpty()) {
        // With no current row and no selection, Enter finds nothing to apply.
        FList->setCurrentRow(-1);
        FList->clearSelection();
    } else {
        FList->setCurrentItem(found.first());
    }
}

void TStyledTimeComboEdit::focusInEvent(QFocusEvent* AEvent) {
    QLineEdit::focusInEvent(AEvent);
    // Gaining focus always opens the list.
    OpenPopup();
}

void TStyledTimeComboEdit::focusOutEvent(QFocusEvent* AEvent) {
    QLineEdit::focusOutEvent(AEvent);
    ClosePopup();
}

void TStyledTimeComboEdit::hideEvent(QHideEvent* AEvent) {
    // The popup is top-level, so it would stay on screen after the edit hides unless it is closed
    // here.
    ClosePopup();
    QLineEdit::hideEvent(AEvent);
}

void TStyledTimeComboEdit::mouseReleaseEvent(QMouseEvent* AEvent) {
    QLineEdit::mouseReleaseEvent(AEvent);
    // A click reopens the list after Escape has closed it while focus stayed.
    if (!PopupOpen())
        OpenPopup();
}

void TStyledTimeComboEdit::resizeEvent(QResizeEvent* AEvent) {
    QLineEdit::resizeEvent(AEvent);
    // Keeps the popup as wide as the edit; its height is unchanged.
    FPopup->resize(width(), FPopup->height());
}

void TStyledTimeComboEdit::keyPressEvent(QKeyEvent* AEvent) {
    // The keypad flag is dropped, so number-pad digits are treated like top-row digits.
    const Qt::KeyboardModifiers mods = AEvent->modifiers() & ~Qt::KeypadModifier;
    // Combinations with Ctrl or Alt belong to the edit box and the form (send, paste, undo).
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        QLineEdit::keyPressEvent(AEvent);
        // Re-matches the list after the base class changed the text, as with a paste or an undo.
        SyncSelection();
        return;
    }
    const QString typed = AEvent->text();
    const int key = AEvent->key();
    // Accepted by default; the branches meant for the form ignore it again.
    AEvent->accept();
    // Only ASCII digits count; other Unicode digits are swallowed by the default branch.
    if (typed.size() == 1 && typed[0].isDigit() && typed[0].unicode() < 128) {
        // A selection would be replaced and the text shortened, so the digit is dropped.
        if (hasSelectedText())
            return;
        int caret = cursorPosition();
        if (caret == 2) // put before the colon by the mouse: acts as the first minute digit
            caret = 3;
        // Tens of seconds are at most 5: typing 7 at position 3 does nothing.
        if (caret == 3 && typed[0] > '5')
            return;
        // At the end (caret 5) the digit only re-runs the caret step; the text keeps its five
        // characters.
        if (caret < 5) {
            QString value = text();
            value[caret] = typed[0];
            // setText() is silent, but this is the user's edit: the owner listens for textEdited.
            setText(value);
            emit textEdited(value);
        }
        // Next caret for each position: 0→1, 1→3 (over the colon), 3→4, 4→5, 5 stays. Typing 1, 2,
        // 3, 4 from position 0 gives "12:34".
        static constexpr int next[] = {1, 3, 3, 4, 5, 5};
        setCursorPosition(next[std::clamp(caret, 0, 5)]);
        SyncSelection();
        return;
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Read before Apply, which closes the list.
        const bool open = PopupOpen();
        // A preset applies only when its item is current and selected; SyncSelection clears both
        // when the text matches no preset.
        if (QListWidgetItem* item = FList->currentItem(); item && item->isSelected())
            Apply(item);
        // The base class would say so, but it never sees this key.
        emit editingFinished();
        // With the list closed, the ignored key reaches the form; with it open, Enter only picks
        // the preset.
        if (!open)
            AEvent->ignore(); // the form's default button
        return;
    }
    case Qt::Key_Escape:
        // The first Escape closes the list; only a later one reaches the form.
        if (PopupOpen())
            ClosePopup();
        else
            AEvent->ignore();
        return;
    case Qt::Key_Left:
        // Left from 3 hops the colon: the caret is set to 2, then the base class moves it to 1.
        if (cursorPosition() == 3)
            setCursorPosition(2);
        QLineEdit::keyPressEvent(AEvent);
        break;
    case Qt::Key_Right:
        // Right from 1 hops the colon: set to 2, then moved to 3.
        if (cursorPosition() == 1)
            setCursorPosition(2);
        QLineEdit::keyPressEvent(AEvent);
        break;
    case Qt::Key_Up:
        // Nothing happens without a current row; the list never wraps and stops at row 0.
        if (FList->currentRow() >= 0)
            Select(std::max(0, FList->currentRow() - 1));
        return;
    case Qt::Key_Down:
        // The first Down opens the list; later ones step down, starting at row 0 when none is
        // current and stopping at the last row.
        if (!PopupOpen())
            OpenPopup();
        else
            Select(FList->currentRow() < 0 ? 0 : std::min(FList->count() - 1, FList->currentRow() + 1));
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Ignored, so the form moves the focus on.
        AEvent->ignore();
        return;
    default:
        // Backspace, Delete, letters and the like are swallowed.
        return; // consumed: the field keeps its five characters
    }
    // After an arrow key the caret never rests just before the colon.
    if (cursorPosition() == 2)
        setCursorPosition(3);
}

std::unique_ptr<QLineEdit> CreateStyledEdit(const QString& APresentation, QWidget* AParent) {
    // Compared exactly and case-sensitively.
    if (APresentation == QLatin1String(TStyledTimeComboEdit::PresentationName))
        return std::make_unique<TStyledTimeComboEdit>(AParent);
    return std::make_unique<QLineEdit>(AParent);
}

} // namespace pxh
