// The base of every Pixhoard window: display scale, window move, the shared style, hint bubbles,
// localisation and a one-time first-show hook.
#pragma once

#include "platform/window_move.h"
#include "widgets/hint_manager.h"

#include <QDialog>
#include <QMargins>
#include <memory>

namespace pxh {

// The program's modal results, as QDialog::done() codes.
enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// Sets the application-wide style sheet once; later calls change nothing, so opening a window never
// parses the sheet again.
void EnsureFormStyle();

// The scale of the display under the pointer, or of the primary display when the pointer is in a gap.
qreal ScaleUnderPointer();

class TCustomPXHForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int DefaultPadding = 20;

    explicit TCustomPXHForm(QWidget* AParent = nullptr, Qt::WindowFlags AFlags = {});
    ~TCustomPXHForm() override;

    qreal ScreenScale() const { return FScreenScale; }
    bool IsFirstShow() const { return FIsFirstShow; }
    TPXHWindowMove& WindowMove() { return *FWindowMove; }
    THintManager& HintManager() { return *FHintManager; }
    QMargins Padding() const { return FPadding; }
    void SetPadding(const QMargins& AValue);

    // Applies the current language's texts and sets the hints up again. Each concrete form calls it
    // at the end of its constructor and the program calls it again when the language changes.
    virtual void Localize();

protected:
    // Runs on the first show only; an error is logged and the show goes on.
    virtual void DoFirstShow();
    // Whether the window may move by the offset.
    virtual bool CanMove(const QPoint& AOffset);
    // Base: no hints. Forms add theirs after calling it.
    virtual void SetupHints();

    void showEvent(QShowEvent* AEvent) override;

private:
    bool FIsFirstShow = true;
    qreal FScreenScale = 1;
    QMargins FPadding{DefaultPadding, DefaultPadding, DefaultPadding, DefaultPadding};
    std::unique_ptr<TPXHWindowMove> FWindowMove;
    std::unique_ptr<THintManager> FHintManager;
};

} // namespace pxh
