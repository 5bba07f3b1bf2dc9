// The settings window's hot-key page: boxes that take a combination as it is pressed, and what the page does
// with it.
#include "base/localizer.h"
#include "base/system_utils.h"
#include "base/text_ids.h"
#include "ui/config_form.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStyle>

namespace pxh {

// A box that takes a key combination as it is pressed instead of text.
class THotKeyEdit : public QLineEdit {
public:
    // The box is read-only, so typed characters never enter it; its text is only what the form
    // sets. The object name carries the id.
    THotKeyEdit(int AId, TConfigForm& AForm, QWidget* AParent)
        : QLineEdit(AParent)
        , FId(AId)
        , FForm(&AForm) {
        setReadOnly(true);
        setContextMenuPolicy(Qt::NoContextMenu);
        setObjectName(QStringLiteral("edtHK%1").arg(AId));
    }
    int Id() const { return FId; }
    // The window is going: its focus changes while the widgets are torn down must not reach it.
    void Detach() { FForm = nullptr; }

protected:
    // Entering a box makes the form release every hot key, so a pressed combination reaches this
    // box instead of triggering the running hot key.
    void focusInEvent(QFocusEvent* AEvent) override {
        QLineEdit::focusInEvent(AEvent);
        if (FForm)
            FForm->HotKeyBoxEntered(FId);
    }
    void focusOutEvent(QFocusEvent* AEvent) override {
        QLineEdit::focusOutEvent(AEvent);
        if (FForm)
            FForm->HotKeyBoxLeft(FId);
    }
    // Every press is accepted. Escape waits for its release, and auto-repeats are dropped, so a
    // held combination is taken once.
    void keyPressEvent(QKeyEvent* AEvent) override {
        AEvent->accept();
        // Print Screen is taken on release: not every desktop sends its press.
        if (AEvent->key() == Qt::Key_Escape || AEvent->key() == Qt::Key_Print || AEvent->isAutoRepeat())
            return;
        Take(AEvent);
    }
    // Releasing Escape hands back to the form, which shows the stored key again. Print is taken
    // here instead of on press.
    void keyReleaseEvent(QKeyEvent* AEvent) override {
        AEvent->accept();
        if (AEvent->isAutoRepeat() || !FForm)
            return;
        if (AEvent->key() == Qt::Key_Escape)
            FForm->HotKeyEscaped(FId);
        else if (AEvent->key() == Qt::Key_Print)
            Take(AEvent);
    }
    // Every key press, not only Tab, is routed to keyPressEvent before QLineEdit's own handling.
    // Other events, releases among them, take the normal path.
    bool event(QEvent* AEvent) override {
        // Tab and Shift+Tab are keys to record here, not focus moves.
        if (AEvent->type() == QEvent::KeyPress) {
            keyPressEvent(static_cast<QKeyEvent*>(AEvent));
            return true;
        }
        return QLineEdit::event(AEvent);
    }

private:
    // Keys with no hot-key value, such as a bare modifier, are dropped without telling the form.
    void Take(QKeyEvent* AEvent) {
        const Qt::KeyboardModifiers m = AEvent->modifiers();
        const std::optional<int> value =
            HotKeyValueOfKey(AEvent->key(), m & Qt::ControlModifier, m & Qt::AltModifier,
                             m & Qt::ShiftModifier, m & Qt::MetaModifier);
        if (value && FForm)
            FForm->HotKeyPressed(FId, *value);
    }

    const int FId;
    TConfigForm* FForm;
};

namespace {

// Read by index in step with CEditableHotKeys, so both arrays must list the same keys in the same
// order.
const TTextId CHotKeyTexts[] = {
    txtCaptureAScreenArea,    txtPublishTheClipboard_085E,         txtPublishFilesAndFolders,
    txtShowOrHideTheDropZone, txtCaptureTheScreenAndPublishAtOnce, txtRecordAVideo_0863,
    txtPublishAPictureFile,   txtPublishTheClipboardAtOnce,        txtOpenAnEmptyPicture};

} // namespace

void TConfigForm::DetachHotKeyBoxes() {
    // Runs as the window goes, so the boxes' focus events no longer call into the form.
    for (const auto& [id, box] : HotKeyBoxes)
        box->Detach();
}

// One label-and-box row is built per editable key, followed by the message, the buttons and the
// help text, each spanning both columns.
QWidget* TConfigForm::BuildHotKeys() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabHotKeys"));
    auto* layout = new QGridLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(16);
    int row = 0;
    for (int i = 0; i < int(std::size(CEditableHotKeys)); ++i) {
        const int id = CEditableHotKeys[i];
        auto* label = new QLabel(page);
        label->setObjectName(QStringLiteral("lblHK%1").arg(id));
        FTexts[label] = CHotKeyTexts[i];
        auto* box = new THotKeyEdit(id, *this, page);
        box->setMinimumWidth(200);
        // Every hot-key handler below finds its box by id through this map.
        HotKeyBoxes[id] = box;
        layout->addWidget(label, row, 0);
        layout->addWidget(box, row, 1);
        ++row;
    }
    lblHKMessage = new QLabel(page);
    lblHKMessage->setObjectName(QStringLiteral("lblHKMessage"));
    lblHKMessage->setWordWrap(true);
    lblHKMessage->setTextFormat(Qt::PlainText);
    layout->addWidget(lblHKMessage, row++, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    btnHKSetDefault = new TBitBtn(page);
    btnHKSetDefault->setObjectName(QStringLiteral("btnHKSetDefault"));
    FTexts[btnHKSetDefault] = txtDefaultKeys;
    btnHKClear = new TBitBtn(page);
    btnHKClear->setObjectName(QStringLiteral("btnHKClear"));
    FTexts[btnHKClear] = txtClear;
    // Clicking Clear must not take the focus from the box it clears.
    btnHKClear->setFocusPolicy(Qt::NoFocus);
    buttons->setSpacing(8);
    buttons->addWidget(btnHKSetDefault);
    buttons->addWidget(btnHKClear);
    buttons->addStretch(1);
    layout->addLayout(buttons, row++, 0, 1, 2);
    auto* about = new QLabel(page);
    about->setObjectName(QStringLiteral("lblHKAbout"));
    about->setWordWrap(true);
    FTexts[about] = txtClickABoxAndPressTheKeysYou;
    layout->addWidget(about, row++, 0, 1, 2);
    // The stretch on the empty last row keeps the rows at the top, and column 1 lets the boxes
    // widen.
    layout->setRowStretch(row, 1);
    layout->setColumnStretch(1, 1);

    connect(btnHKSetDefault, &QPushButton::clicked, this, [this] {
        FModel.SetDefaultHotKeys();
        lblHKMessage->clear();
        for (int id : CEditableHotKeys)
            ShowHotKey(id);
    });
    connect(btnHKClear, &QPushButton::clicked, this, [this] {
        // Clear acts on the focused box, which its NoFocus policy leaves in place. If no hot-key
        // box has the focus, nothing happens.
        auto* box = dynamic_cast<THotKeyEdit*>(focusWidget());
        if (!box)
            return;
        FModel.ClearHotKey(box->Id());
        ShowHotKey(box->Id());
    });
    return page;
}

// Shows the draft's value and removes any edit or error look. An id without a box is ignored.
void TConfigForm::ShowHotKey(int AId) {
    const auto box = HotKeyBoxes.find(AId);
    if (box == HotKeyBoxes.end())
        return;
    box->second->setText(HotKeyToText(FModel.Draft().HotKeys[AId]));
    SetBoxStyle(box->second, "");
}

// The values used are "", "edit", "valid" and "error", for the style sheet to match on.
void TConfigForm::SetBoxStyle(QWidget* ABox, const char* AStyle) {
    ABox->setProperty("hotkeystate", QString::fromLatin1(AStyle));
    // A dynamic property changes the look only after the style is applied again.
    ABox->style()->unpolish(ABox);
    ABox->style()->polish(ABox);
}

// Every registration is dropped while a box is being edited; HotKeyBoxLeft registers the draft's
// keys again.
void TConfigForm::HotKeyBoxEntered(int AId) {
    FModel.ReleaseHotKeys();
    THotKeyEdit* box = HotKeyBoxes[AId];
    box->setText(LocalizedText(txtEnterHotkeys));
    SetBoxStyle(box, "edit");
}

void TConfigForm::HotKeyBoxLeft(int AId) {
    ShowHotKey(AId);
    FModel.HoldHotKeys();
}

// When accepted, moving the focus to the default button leaves the box, so HotKeyBoxLeft registers
// all draft keys again. When refused, the box shows the refused combination in the error look and
// keeps the focus, while the draft keeps its old value.
void TConfigForm::HotKeyPressed(int AId, int AValue) {
    const THotKeyVerdict verdict = FModel.TryHotKey(AId, AValue);
    THotKeyEdit* box = HotKeyBoxes[AId];
    if (verdict == THotKeyVerdict::hvAccepted) {
        box->setText(HotKeyToText(AValue));
        SetBoxStyle(box, "valid");
        lblHKMessage->clear();
        btnHKSetDefault->setFocus();
        return;
    }
    box->setText(HotKeyToText(AValue));
    SetBoxStyle(box, "error");
    lblHKMessage->setText(FModel.HotKeyMessage(verdict, AId, AValue));
}

// Moving the focus away fires HotKeyBoxLeft, which restores the registrations.
void TConfigForm::HotKeyEscaped(int AId) {
    lblHKMessage->clear();
    ShowHotKey(AId);
    btnHKSetDefault->setFocus();
}

} // namespace pxh
