// The time field: an edit box that keeps "mm:ss" while typing and offers preset values in a list below it.
#pragma once

#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <memory>

namespace pxh {

class TStyledTimeComboEdit : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int DropDownCount = 6;
    static constexpr const char* PresentationName = "TimeEdit-style";

    explicit TStyledTimeComboEdit(QWidget* AParent = nullptr);
    ~TStyledTimeComboEdit() override;

    QListWidget* List() const { return FList; }
    QWidget* Popup() const { return FPopup.get(); }
    bool PopupOpen() const;
    void OpenPopup();
    void ClosePopup();

protected:
    void focusInEvent(QFocusEvent* AEvent) override;
    void focusOutEvent(QFocusEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;

private:
    void Apply(QListWidgetItem* AItem);
    // The list's selection follows the text: the equal item, else none, so Enter never replaces a
    // typed time by a preset the user did not choose.
    void SyncSelection();
    void Select(int ARow);

    std::unique_ptr<QWidget> FPopup;
    QListWidget* FList = nullptr;
};

// The edit presentation registered under APresentation ("TimeEdit-style"), or a plain edit box.
std::unique_ptr<QLineEdit> CreateStyledEdit(const QString& APresentation, QWidget* AParent = nullptr);

} // namespace pxh
