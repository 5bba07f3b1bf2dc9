// Borderless dialog bases and the message, confirmation and big-picture question boxes, with the
// functions that show them centred over a form or on the display under the pointer.
#pragma once

#include "base/safe_format.h"
#include "widgets/glyph_buttons.h"
#include "widgets/pxh_form.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>
#include <functional>
#include <initializer_list>

namespace pxh {

// The top-left that centres a box of ABox in AArea (integer division, so odd differences round to zero).
QPoint CentredTopLeft(const QRect& AArea, QSize ABox);
// The rectangle of the display under the pointer, or of the primary display when the pointer is in a gap.
QRect ScreenRectUnderPointer();
// Moves the box to the centre of its owner form, or without one of the display under the pointer.
void CentreBox(QWidget& ABox, const QWidget* AOwner);

// What both dialog bases share: the title bar with the logo and the window buttons, and Escape.
class TDlgFormBase : public TCustomPXHForm {
    Q_OBJECT
public:
    static constexpr int TitleBarHeight = 34;
    // The background frame's margin and outline on each side.
    static constexpr int FrameInset = 2;
    QFrame* pnlBG = nullptr;
    QFrame* pnlTop = nullptr;
    QLabel* imgLogo = nullptr;
    QWidget* loSystem = nullptr;
    TSpeedBtn* btnMinimize = nullptr;
    TSpeedBtn* btnRestore = nullptr;
    TSpeedBtn* btnClose = nullptr;

protected:
    TDlgFormBase(QWidget* AParent, Qt::WindowFlags AFlags);
    // The area below the title bar, with the form's padding.
    QVBoxLayout* ClientLayout() const { return FClient; }
    // Escape: the modal result Cancel when shown modally, otherwise the dialog closes.
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    QVBoxLayout* FClient = nullptr;
};

// The settings form's base: its own taskbar button, brought to the front, the logo opens the service.
class TCustomDlgForm : public TDlgFormBase {
    Q_OBJECT
public:
    using TUrlOpener = std::function<void(const QString&)>;
    // AOpener opens the logo's link (the desktop's browser in the program).
    explicit TCustomDlgForm(TUrlOpener AOpener, QWidget* AParent = nullptr);
    // The service root and partner query the logo opens; the deployment's by default.
    void SetLogoLink(const QString& AUrl) { FLogoLink = AUrl; }

protected:
    void DoFirstShow() override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    QString FLogoLink;
    TUrlOpener FOpener;
};

// The small dialogs' base: 420 × 383, above other windows, the logo centred.
class TCustomDlgForm2 : public TDlgFormBase {
    Q_OBJECT
public:
    explicit TCustomDlgForm2(QWidget* AParent = nullptr);

protected:
    void DoFirstShow() override;
};

class TMessageForm : public TCustomDlgForm2 {
    Q_OBJECT
public:
    explicit TMessageForm(QWidget* AParent = nullptr);
    QFrame* pnlBottom = nullptr;
    QWidget* loButtons = nullptr;
    TBitBtn* btnOk = nullptr;
    QLabel* lblMessage = nullptr;

    // Sets the text and grows the box when the text needs more room than the box gives it.
    void SetMessage(const QString& AText);
    // The extra height the message needs at the label's width (0 when it fits).
    int MissingTextHeight() const;
    // Grows the box until the message fits.
    void FitText();
    // The laid-out height of a text at the message label's width.
    int TextHeight(const QString& AText) const;
    // The button that Return presses and that has the focus when the box shows (OK unless set).
    void SetDefaultButton(TBitBtn* AButton);

protected:
    virtual void OkAction();
    virtual void CancelAction();
    void showEvent(QShowEvent* AEvent) override;
    int MessageWidth() const;

private:
    TBitBtn* FDefaultButton = nullptr;
};

class TConfirmForm : public TMessageForm {
    Q_OBJECT
public:
    explicit TConfirmForm(QWidget* AParent = nullptr);
    TBitBtn* btnCancel = nullptr;

protected:
    void OkAction() override;
    void CancelAction() override;
};

class TConfirmBigImageForm : public TConfirmForm {
    Q_OBJECT
public:
    explicit TConfirmBigImageForm(QWidget* AParent = nullptr);
    TBitBtn* btnNo = nullptr;
    void Localize() override;

protected:
    void CancelAction() override;
};

// Boxes ready to be shown: owned by and centred over AOwner, or without one centred on the display under
// the pointer. Shown modally by the Show functions; a closed box frees itself.
TMessageForm* CreateMessageDialog(const QString& AText, QWidget* AOwner);
TConfirmForm* CreateConfirmDialog(const QString& AQuestion, const QString& AYes, const QString& ANo,
                                  QWidget* AOwner);

void ShowMessageDialog(const QString& AText, QWidget* AOwner);
void ShowMessageDialogOnPointerScreen(const QString& AText);
void ShowMessageDialogUnplaced(const QString& AText);
// A pattern that does not fit its arguments is logged and shown as it stands.
void ShowMessageDialogFmt(const QString& APattern, std::initializer_list<TFormatArg> AArgs, QWidget* AOwner);
void ShowMessageDialogFmtOnPointerScreen(const QString& APattern, std::initializer_list<TFormatArg> AArgs);
// Which answer Return gives. A question asked on another program's behalf defaults to No, so that a
// stray Return never agrees to it.
enum class TConfirmDefault { cdYes, cdNo };
// True when the box was closed with OK or Yes.
bool ShowConfirmDialog(const QString& AQuestion, const QString& AYes, const QString& ANo, QWidget* AOwner,
                       TConfirmDefault ADefault = TConfirmDefault::cdYes);

} // namespace pxh
