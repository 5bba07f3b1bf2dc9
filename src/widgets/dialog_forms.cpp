// The dialog bases and the message and confirmation boxes.
#include "widgets/dialog_forms.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/text_ids.h"
#include "model/deployment.h"
#include "ops/platform_services.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

namespace pxh {
namespace {

// Gives an empty string when the resource cannot be opened; the caller gets an empty glyph rather
// than an error.
QString ResourceText(const QString& APath) {
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QPixmap RenderLogo(qreal APixelRatio) {
    // Every dialog shows it: drawn once per pixel ratio.
    static QHash<qreal, QPixmap> cache;
    if (const auto hit = cache.constFind(APixelRatio); hit != cache.cend())
        return *hit;
    QSvgRenderer renderer(QStringLiteral(":/forms/glyphs/logo.svg"));
    const QSize size = renderer.defaultSize();
    // The pixmap is sized in device pixels but drawn at the SVG's logical size. A 100×20 logo at
    // ratio 1.5 becomes 150×30 pixels shown as 100×20.
    QPixmap pixmap(size * APixelRatio);
    pixmap.setDevicePixelRatio(APixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    cache.insert(APixelRatio, pixmap);
    return pixmap;
}

// A square title-bar button as high as the bar; an empty AHotGlyph leaves the button with only its
// normal glyph.
TSpeedBtn* SystemButton(const QString& AName, const QString& AGlyph, const QString& AHotGlyph,
                        QWidget* AParent) {
    auto* button = new TSpeedBtn(AParent);
    button->setObjectName(AName);
    button->SetKind(TButtonKind::bkSimleSVG);
    button->SetGlyphSVG(ResourceText(QStringLiteral(":/forms/glyphs/") + AGlyph + QStringLiteral(".svg")));
    if (!AHotGlyph.isEmpty())
        button->SetGlyphSVGHot(
            ResourceText(QStringLiteral(":/forms/glyphs/") + AHotGlyph + QStringLiteral(".svg")));
    button->SetRadius(0, 0);
    button->setFixedSize(TDlgFormBase::TitleBarHeight, TDlgFormBase::TitleBarHeight);
    return button;
}

QString DisplayText(QString AText) {
    // Language files break lines with CR LF; a lone CR would show as a box.
    return AText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

// Integer halving of the spare room. An area (0, 0, 1920×1080) and a 400×220 box give (760, 430);
// a box bigger than the area overhangs it equally on both sides.
QPoint CentredTopLeft(const QRect& AArea, QSize ABox) {
    return QPoint(AArea.left() + (AArea.width() - ABox.width()) / 2,
                  AArea.top() + (AArea.height() - ABox.height()) / 2);
}

// Falls back to the primary screen when the pointer is over no screen. With no screen at all, the
// empty rectangle centres the box on the origin.
QRect ScreenRectUnderPointer() {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

void CentreBox(QWidget& ABox, const QWidget* AOwner) {
    // Centres on the owner's top-level window frame, not on the owner widget. The box's current
    // size is used, so it must be sized before this call.
    const QRect area = AOwner ? AOwner->window()->frameGeometry() : ScreenRectUnderPointer();
    ABox.move(CentredTopLeft(area, ABox.size()));
}

TDlgFormBase::TDlgFormBase(QWidget* AParent, Qt::WindowFlags AFlags)
    : TCustomPXHForm(AParent, AFlags | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_DeleteOnClose);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pnlBG = new QFrame(this);
    pnlBG->setObjectName(QStringLiteral("pnlBG"));
    outer->addWidget(pnlBG);
    auto* body = new QVBoxLayout(pnlBG);
    // The 1-pixel margin leaves pnlBG's edge visible around the title bar and client area.
    body->setContentsMargins(1, 1, 1, 1);
    body->setSpacing(0);

    pnlTop = new QFrame(pnlBG);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlTop->setFixedHeight(TitleBarHeight);
    auto* top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    imgLogo = new QLabel(pnlTop);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setAlignment(Qt::AlignCenter);
    imgLogo->setPixmap(RenderLogo(ScreenScale()));
    loSystem = new QWidget(pnlTop);
    loSystem->setObjectName(QStringLiteral("loSystem"));
    auto* system = new QHBoxLayout(loSystem);
    system->setContentsMargins(0, 0, 0, 0);
    system->setSpacing(0);
    btnMinimize = SystemButton(QStringLiteral("btnMinimize"), QStringLiteral("minimize"), {}, loSystem);
    btnRestore = SystemButton(QStringLiteral("btnRestore"), QStringLiteral("restore"), {}, loSystem);
    btnClose = SystemButton(QStringLiteral("btnClose"), QStringLiteral("close"), QStringLiteral("close_hot"),
                            loSystem);
    system->addWidget(btnMinimize);
    system->addWidget(btnRestore);
    system->addWidget(btnClose);
    // Minimize and restore exist for subclasses to show; the base shows only close.
    btnMinimize->hide();
    btnRestore->hide();
    top->addWidget(imgLogo, 1);
    top->addWidget(loSystem);
    body->addWidget(pnlTop);

    auto* client = new QWidget(pnlBG);
    client->setObjectName(QStringLiteral("pnlClient"));
    FClient = new QVBoxLayout(client);
    FClient->setContentsMargins(Padding());
    FClient->setSpacing(12);
    body->addWidget(client, 1);

    // Dragging the background, the title bar or the logo moves the window.
    WindowMove().AddControl(pnlBG);
    WindowMove().AddControl(pnlTop);
    WindowMove().AddControl(imgLogo);
    connect(btnClose, &QToolButton::clicked, this, &QWidget::close);
}

void TDlgFormBase::keyPressEvent(QKeyEvent* AEvent) {
    // Escape with no modifier key: a modal box ends with mrCancel, so its exec returns that; a
    // modeless one just closes. Other keys go on to the base form.
    if (AEvent->key() == Qt::Key_Escape && AEvent->modifiers() == Qt::NoModifier) {
        if (isModal())
            done(mrCancel);
        else
            close();
        AEvent->accept();
        return;
    }
    TCustomPXHForm::keyPressEvent(AEvent);
}

TCustomDlgForm::TCustomDlgForm(TUrlOpener AOpener, QWidget* AParent)
    : TDlgFormBase(AParent, Qt::Window)
    , FLogoLink(TDeployment::Current().ServiceURL(QString()))
    , FOpener(std::move(AOpener)) {
    imgLogo->setCursor(Qt::PointingHandCursor);
    imgLogo->installEventFilter(this);
}

void TCustomDlgForm::DoFirstShow() {
    TDlgFormBase::DoFirstShow();
    // Raised and activated on first showing, so a new dialog comes to the front with focus.
    raise();
    activateWindow();
}

bool TCustomDlgForm::eventFilter(QObject* AWatched, QEvent* AEvent) {
    // A release that ends a drag of the window does not open the link. The event always goes on to
    // the base filter, so the logo keeps working as a drag handle. Without an opener, clicks do
    // nothing.
    if (AWatched == imgLogo && AEvent->type() == QEvent::MouseButtonRelease && !WindowMove().WasMoved() &&
        FOpener)
        FOpener(FLogoLink);
    return TDlgFormBase::eventFilter(AWatched, AEvent);
}

TCustomDlgForm2::TCustomDlgForm2(QWidget* AParent)
    : TDlgFormBase(AParent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    // As wide a margin as the window buttons take, so the logo sits in the middle of the bar.
    imgLogo->setContentsMargins(loSystem->sizeHint().width(), 0, 0, 0);
    // Starting size only; each subclass resizes again in its own constructor.
    resize(420, 383);
}

void TCustomDlgForm2::DoFirstShow() {
    TDlgFormBase::DoFirstShow();
    raise();
    activateWindow();
}

TMessageForm::TMessageForm(QWidget* AParent)
    : TCustomDlgForm2(AParent) {
    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setWordWrap(true);
    // Plain text, so any markup in a message shows literally.
    lblMessage->setTextFormat(Qt::PlainText);
    lblMessage->setAlignment(Qt::AlignCenter);
    lblMessage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    ClientLayout()->addWidget(lblMessage, 1);

    pnlBottom = new QFrame(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    loButtons = new QWidget(pnlBottom);
    loButtons->setObjectName(QStringLiteral("loButtons"));
    auto* buttons = new QHBoxLayout(loButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    // Stretches on both sides keep the button row centred however many buttons it holds.
    bottom->addStretch(1);
    bottom->addWidget(loButtons);
    bottom->addStretch(1);
    ClientLayout()->addWidget(pnlBottom);

    btnOk = new TBitBtn(QStringLiteral("\u041E\u041A"), loButtons);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setMinimumWidth(100);
    // The default button, so Enter presses OK unless SetDefaultButton picks another.
    btnOk->setDefault(true);
    buttons->addWidget(btnOk);
    // OkAction is virtual, so the subclass decides the result: mrOk here, mrYes in TConfirmForm.
    connect(btnOk, &QPushButton::clicked, this, [this] { OkAction(); });
    resize(400, 220);
}

void TMessageForm::OkAction() {
    done(mrOk);
}

void TMessageForm::CancelAction() {
    done(mrCancel);
}

void TMessageForm::showEvent(QShowEvent* AEvent) {
    const QSize before = size();
    FitText();
    // Growing the box in FitText would push its bottom down. Moving it up by half the growth keeps
    // its middle where CentreBox put it: growth from 220 to 260 moves it up 20.
    if (size() != before)
        move(pos() - QPoint(0, (height() - before.height()) / 2));
    TCustomDlgForm2::showEvent(AEvent);
    (FDefaultButton ? FDefaultButton : btnOk)->setFocus(Qt::ActiveWindowFocusReason);
}

void TMessageForm::SetDefaultButton(TBitBtn* AButton) {
    FDefaultButton = AButton;
    // Exactly one button in the row is the default afterwards; a null AButton clears them all, and
    // showEvent then focuses OK.
    for (TBitBtn* button : loButtons->findChildren<TBitBtn*>())
        button->setDefault(button == AButton);
}

int TMessageForm::MessageWidth() const {
    // The width the label can wrap in: the window less the client padding and the frame inset on
    // each side.
    return width() - Padding().left() - Padding().right() - 2 * FrameInset;
}

int TMessageForm::TextHeight(const QString& AText) const {
    // Polishing first makes the metrics use the styled font. The 2^20 height bound means only the
    // width limits the wrapping.
    lblMessage->ensurePolished();
    return lblMessage->fontMetrics()
        .boundingRect(QRect(0, 0, MessageWidth(), 1 << 20), Qt::TextWordWrap | Qt::AlignCenter,
                      DisplayText(AText))
        .height();
}

int TMessageForm::MissingTextHeight() const {
    // Counted from the fixed parts rather than read from the layout: a hidden box has not laid out yet.
    lblMessage->ensurePolished();
    pnlBottom->ensurePolished();
    const int chrome = 2 * FrameInset + TitleBarHeight + Padding().top() + Padding().bottom() +
                       ClientLayout()->spacing() + pnlBottom->sizeHint().height();
    const int needed = lblMessage->heightForWidth(MessageWidth());
    // Never negative: a box already tall enough gives 0.
    return std::max(0, needed - (height() - chrome));
}

void TMessageForm::FitText() {
    // A box that cuts its own text off would hide what the user has to read.
    for (int round = 0; round < 4; ++round) {
        const int missing = MissingTextHeight();
        if (missing == 0)
            return;
        resize(width(), height() + missing);
    }
}

void TMessageForm::SetMessage(const QString& AText) {
    // Fitted at once, so the caller can centre the box at its final size; showEvent fits again in
    // case the style changed.
    lblMessage->setText(DisplayText(AText));
    FitText();
}

TConfirmForm::TConfirmForm(QWidget* AParent)
    : TMessageForm(AParent) {
    btnCancel = new TBitBtn(loButtons);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setMinimumWidth(100);
    // Added after OK, so Cancel sits to its right; its caption comes from the caller or from
    // Localize.
    loButtons->layout()->addWidget(btnCancel);
    connect(btnCancel, &QPushButton::clicked, this, [this] { CancelAction(); });
    resize(415, 200);
}

void TConfirmForm::OkAction() {
    // OK answers mrYes and Cancel mrNo, while Escape still gives mrCancel; ShowConfirmDialog
    // counts only mrOk and mrYes as yes.
    done(mrYes);
}

void TConfirmForm::CancelAction() {
    done(mrNo);
}

TConfirmBigImageForm::TConfirmBigImageForm(QWidget* AParent)
    : TConfirmForm(AParent) {
    btnNo = new TBitBtn(loButtons);
    btnNo->setObjectName(QStringLiteral("btnNo"));
    btnNo->setMinimumWidth(100);
    auto* buttons = static_cast<QHBoxLayout*>(loButtons->layout());
    // Inserted at index 1, between OK and Cancel, giving Yes, No, Cancel. No ends with mrNo, and
    // the CancelAction override gives mrCancel, so all three answers differ.
    buttons->insertWidget(1, btnNo);
    connect(btnNo, &QPushButton::clicked, this, [this] { done(mrNo); });
    resize(405, 228);
    // The captions and the message are all set here, so the box is ready to show once constructed.
    Localize();
}

void TConfirmBigImageForm::Localize() {
    TConfirmForm::Localize();
    btnOk->setText(LocalizedText(txtYes));
    btnNo->setText(LocalizedText(txtNo));
    btnCancel->setText(LocalizedText(txtCancel));
    SetMessage(LocalizedText(txtTheImageYouWantToAddBeyondThe));
}

void TConfirmBigImageForm::CancelAction() {
    done(mrCancel);
}

TMessageForm* CreateMessageDialog(const QString& AText, QWidget* AOwner) {
    auto* box = new TMessageForm(AOwner);
    // The message is set before centring, so the box is centred at the size it grew to.
    box->SetMessage(AText);
    CentreBox(*box, AOwner);
    return box;
}

TConfirmForm* CreateConfirmDialog(const QString& AQuestion, const QString& AYes, const QString& ANo,
                                  QWidget* AOwner) {
    auto* box = new TConfirmForm(AOwner);
    box->btnOk->setText(AYes);
    box->btnCancel->setText(ANo);
    // A question with CR LF line breaks gets its own wrapped text height added in advance; FitText
    // in SetMessage then adds whatever is still missing.
    if (AQuestion.contains(QStringLiteral("\r\n")))
        box->resize(box->width(), box->height() + box->TextHeight(AQuestion));
    box->SetMessage(AQuestion);
    CentreBox(*box, AOwner);
    return box;
}

void ShowMessageDialog(const QString& AText, QWidget* AOwner) {
    CreateMessageDialog(AText, AOwner)->exec();
}

void ShowMessageDialogOnPointerScreen(const QString& AText) {
    // A null owner centres the box on the screen under the pointer.
    CreateMessageDialog(AText, nullptr)->exec();
}

void ShowMessageDialogUnplaced(const QString& AText) {
    // No centring: where the box opens is left to the window system.
    auto* box = new TMessageForm(nullptr);
    box->SetMessage(AText);
    box->exec();
}

namespace {
QString CheckedFormat(const QString& APattern, std::initializer_list<TFormatArg> AArgs) {
    const std::span<const TFormatArg> args(AArgs.begin(), AArgs.size());
    if (auto text = SafeFormat(APattern, args))
        return *text;
    // On a mismatch the raw pattern is shown, so the user still sees a message, and the mismatch
    // is logged.
    ZRLog(QStringLiteral(" ShowMessageDialog: the pattern does not fit its arguments: ") + APattern);
    return APattern;
}
} // namespace

void ShowMessageDialogFmt(const QString& APattern, std::initializer_list<TFormatArg> AArgs, QWidget* AOwner) {
    ShowMessageDialog(CheckedFormat(APattern, AArgs), AOwner);
}

void ShowMessageDialogFmtOnPointerScreen(const QString& APattern, std::initializer_list<TFormatArg> AArgs) {
    ShowMessageDialogOnPointerScreen(CheckedFormat(APattern, AArgs));
}

bool ShowConfirmDialog(const QString& AQuestion, const QString& AYes, const QString& ANo, QWidget* AOwner,
                       TConfirmDefault ADefault) {
    TConfirmForm* box = CreateConfirmDialog(AQuestion, AYes, ANo, AOwner);
    // cdNo makes the "no" button the default and focused one, so Enter answers no.
    if (ADefault == TConfirmDefault::cdNo)
        box->SetDefaultButton(box->btnCancel);
    const int result = box->exec();
    return result == mrOk || result == mrYes;
}

} // namespace pxh
