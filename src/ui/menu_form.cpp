// The tray menu window: its controls, show and hide rules, actions, history clicks and upload strip.
#include "ui/menu_form.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/system_utils.h"
#include "base/text_ids.h"
#include "model/deployment.h"
#include "net/web_operation.h"
#include "ops/platform_services.h"
#include "ui/outside_click.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdlib>
#include <limits>
#include <xcb/xcb.h>

namespace pxh {

namespace {

// The delay between the menu's hide and its chosen action, started from hideEvent, so the menu is
// gone from the screen before the action runs.
constexpr int PendingActionDelayMs = 20;

QLabel* LinkLabel(const QString& AName, QWidget* AParent) {
    auto* label = new QLabel(AParent);
    label->setObjectName(AName);
    label->setCursor(Qt::PointingHandCursor);
    label->setProperty("menuLink", true);
    // Reached with Tab and run with Return or Space, as a button is.
    label->setFocusPolicy(Qt::TabFocus);
    return label;
}

bool IsActivationKey(const QEvent* AEvent) {
    if (AEvent->type() != QEvent::KeyPress)
        return false;
    // The cast is made only after the type check shows that it is a key press.
    const int key = static_cast<const QKeyEvent*>(AEvent)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

TSpeedBtn* ActionButton(const QString& AName, QWidget* AParent) {
    auto* button = new TSpeedBtn(AParent);
    button->setObjectName(AName);
    button->setCursor(Qt::PointingHandCursor);
    // A button fills its grid cell's width but keeps a fixed height of at least 30.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(30);
    button->SetTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return button;
}

// The two-letter code the service's social sign-in pages take.
QString CurrentLanguageCode() {
    const auto localizer = GlobalLocalizer();
    // Without a localizer the switch takes its default and answers "en", as it does for every
    // locale not listed.
    switch (localizer ? localizer->LocaleID() & 0x3FF : 0x09) {
    case 0x19:
        return QStringLiteral("ru");
    case 0x0C:
        return QStringLiteral("fr");
    default:
        return QStringLiteral("en");
    }
}

} // namespace

// Callbacks not set here stay empty; the form tests each one it calls before calling it.
TMenuForm::TEnvironment TMenuForm::DefaultEnvironment(IConfigPtr AConfig, IPXHAppService& AApp,
                                                      IPXHNotificationService& ANotifications) {
    TEnvironment env;
    env.Config = std::move(AConfig);
    env.HistoryFolder = TUploadHistory::HistoryFolder();
    env.ServiceRoot = TDeployment::Current().ServiceURL(QString());
    env.Version = VersionToText(AppVersion(), 3);
    env.Now = [] { return QDateTime::currentDateTime(); };
    env.LanguageCode = CurrentLanguageCode;
    // AApp and ANotifications are captured by reference, so they must outlive the menu's
    // callbacks.
    env.OpenURL = [&AApp](const QString& AUrl) { AApp.OpenURL(AUrl); };
    env.CopyText = [](const QString& AText) {
        if (auto* clipboard = QGuiApplication::clipboard())
            clipboard->setText(AText);
    };
    env.Notify = [&ANotifications](const QString& ATitle, const QString& AText) {
        // The callback takes the title first, while the service takes the text first and the title
        // as its third argument.
        ANotifications.Notify(AText, QString(), ATitle, QString());
    };
    env.Exit = [&AApp] { AApp.ExitApplication(); };
    return env;
}

TMenuForm::TMenuForm(TEnvironment AEnvironment, QWidget* AParent)
    : TCustomPXHForm(AParent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , FEnv(std::move(AEnvironment)) {
    setObjectName(QStringLiteral("TMenuForm"));
    SetPadding({});
    BuildControls();
    // A line edit keeps the Escape release to itself; the menu hides on it all the same.
    for (QLineEdit* edit : {edtUser, edtPassword})
        edit->installEventFilter(this);
    // A single-shot timer runs the pending action PendingActionDelayMs after hideEvent starts it.
    FActionTimer.setSingleShot(true);
    FActionTimer.setInterval(PendingActionDelayMs);
    connect(&FActionTimer, &QTimer::timeout, this, [this] { ExecAction(); });
    // The social sign-in state lives in TSocialSignIn; its Changed callback updates the labels
    // through OnSocialChanged.
    TSocialSignIn::TSetup social;
    social.Config = FEnv.Config;
    social.Pending = FEnv.PendingSignIn;
    // Without the environment's clock, TSetup keeps its own default.
    if (FEnv.Now)
        social.Now = FEnv.Now;
    social.Login = FEnv.SocialLogin;
    social.Changed = [this] { OnSocialChanged(); };
    FSocial = std::make_unique<TSocialSignIn>(std::move(social));
    FSocialLapse.setSingleShot(true);
    // When the waiting time runs out, the labels are refreshed without raising a failure.
    connect(&FSocialLapse, &QTimer::timeout, this, [this] { ShowSocialState(false); });
    // The upload strip starts hidden; UploadStarted shows it.
    loCurrent->hide();
    // 500 is the height used when there is no configuration; the margin is added back because
    // resizeEvent subtracts it before storing.
    const int stored = FEnv.Config ? FEnv.Config->GetMenuHeight() : 500;
    SetOwnHeight(stored + menu::HeightMargin);
    Localize();
    // The menu is made once at start-up: its style and its native window are ready before the first click.
    ensurePolished();
    (void)winId();
}

TMenuForm::~TMenuForm() = default;

void TMenuForm::BuildControls() {
    auto* root = new QVBoxLayout(this);
    // Room for the border the style sheet draws.
    root->setContentsMargins(1, 1, 1, 1);
    root->setSpacing(0);
    // The menu's own minimum-height rule decides, not the layout's.
    root->setSizeConstraint(QLayout::SetNoConstraint);
    // Top to bottom as they are shown: the panels are made in that order, so Tab follows it too.
    root->addWidget(BuildTopBar());
    root->addWidget(BuildUploadPanel());
    root->addWidget(BuildHistoryPanel(), 1);
    root->addWidget(BuildSignInPanel(), 1);
    root->addWidget(BuildBanner());
    root->addWidget(BuildBottomBar());
}

void TMenuForm::UseGlyph(TSpeedBtn* AButton, const char* AStyle) {
    // A picture from the style's glyph book, with a second look while the pointer is over it.
    AButton->SetKind(TButtonKind::bkStylizedGlyph);
    AButton->SetGlyphStyle(QLatin1String(AStyle));
    AButton->setProperty("glyphStyle", QLatin1String(AStyle));
    // The filter reads the glyphStyle property set above and swaps in that name plus "Over" on
    // Enter, and the plain name on Leave.
    AButton->installEventFilter(this);
}

QWidget* TMenuForm::BuildTopBar() {
    pnlTop = new QFrame(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    auto* top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(10, 6, 10, 6);
    btnConfig = ActionButton(QStringLiteral("btnConfig"), pnlTop);
    btnConfig->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    lblCaption = LinkLabel(QStringLiteral("lblCaption"), pnlTop);
    lblCaption->setAlignment(Qt::AlignCenter);
    // The caption's filter gives it the hot colour on hover and makes it a link that checks for
    // updates.
    lblCaption->installEventFilter(this);
    btnLogo = ActionButton(QStringLiteral("btnLogo"), pnlTop);
    btnLogo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    btnLogo->setToolTip(QStringLiteral("Pixhoard"));
    top->addWidget(btnConfig);
    top->addStretch(1);
    top->addWidget(lblCaption);
    top->addStretch(1);
    top->addWidget(btnLogo);
    UseGlyph(btnConfig, "imgConfig");
    UseGlyph(btnLogo, "imgLogo");
    connect(btnConfig, &QAbstractButton::clicked, this, [this] {
        if (FEnv.ShowSettings)
            FEnv.ShowSettings();
    });
    connect(btnLogo, &QAbstractButton::clicked, this, [this] {
        // The logo opens the service's root page, with the partner query joined by '?'.
        Open(menu::ServicePage(FEnv.ServiceRoot, QString(), PartnerQuery(), QLatin1Char('?')));
    });
    return pnlTop;
}

QWidget* TMenuForm::BuildUploadPanel() {
    loUpload = new QWidget(this);
    loUpload->setObjectName(QStringLiteral("loUpload"));
    auto* actions = new QGridLayout(loUpload);
    actions->setContentsMargins(10, 4, 10, 6);
    actions->setSpacing(4);
    lblUpload = new QLabel(loUpload);
    lblUpload->setObjectName(QStringLiteral("lblUpload"));
    actions->addWidget(lblUpload, 0, 0, 1, 2);
    btnScreen = ActionButton(QStringLiteral("btnScreen"), loUpload);
    btnWindow = ActionButton(QStringLiteral("btnWindow"), loUpload);
    btnFiles = ActionButton(QStringLiteral("btnFiles"), loUpload);
    btnClipboard = ActionButton(QStringLiteral("btnClipboard"), loUpload);
    btnVideo = ActionButton(QStringLiteral("btnVideo"), loUpload);
    actions->addWidget(btnScreen, 1, 0);
    actions->addWidget(btnWindow, 1, 1);
    actions->addWidget(btnFiles, 2, 0);
    actions->addWidget(btnClipboard, 2, 1);
    actions->addWidget(btnVideo, 3, 0);
    const std::pair<TSpeedBtn*, TMenuAction> buttons[] = {{btnScreen, TMenuAction::maScreen},
                                                          {btnWindow, TMenuAction::maWindow},
                                                          {btnFiles, TMenuAction::maFiles},
                                                          {btnClipboard, TMenuAction::maClipboard},
                                                          {btnVideo, TMenuAction::maVideo}};
    // Each action button only stores its action and hides the menu; the action runs later, from
    // the timer that hideEvent starts.
    for (const auto& [button, action] : buttons)
        connect(button, &QAbstractButton::clicked, this, [this, action] {
            SetPendingAction(action);
            hide();
        });
    return loUpload;
}

QWidget* TMenuForm::BuildHistoryPanel() {
    loHistory = new QWidget(this);
    loHistory->setObjectName(QStringLiteral("loHistory"));
    auto* history = new QVBoxLayout(loHistory);
    history->setContentsMargins(0, 0, 0, 0);
    history->setSpacing(0);
    lblHistory = new QLabel(loHistory);
    lblHistory->setObjectName(QStringLiteral("lblHistory"));
    lblHistory->setContentsMargins(10, 4, 10, 4);
    history->addWidget(lblHistory);
    // The upload strip sits between the history heading and the list.
    history->addWidget(BuildUploadStrip());
    lbHistory = new THistoryList(loHistory);
    // A zone click comes back to OnZoneClick, which looks the row up again by its number.
    lbHistory->OnZoneClick = [this](int ARow, menu::TZone AZone) { OnZoneClick(ARow, AZone); };
    // A zero minimum lets the list shrink with the menu; MinimumMenuHeight counts only the two
    // bars, the action panel and the strip.
    lbHistory->setMinimumHeight(0);
    history->addWidget(lbHistory, 1);
    return loHistory;
}

QWidget* TMenuForm::BuildUploadStrip() {
    loCurrent = new QFrame(loHistory);
    loCurrent->setObjectName(QStringLiteral("loCurrent"));
    auto* strip = new QGridLayout(loCurrent);
    strip->setContentsMargins(10, 4, 10, 4);
    lblUploading = new QLabel(loCurrent);
    lblUploading->setObjectName(QStringLiteral("lblUploading"));
    lblUploadingCount = new QLabel(loCurrent);
    lblUploadingCount->setObjectName(QStringLiteral("lblUploadingCount"));
    lblUploadingCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    btnAbort = ActionButton(QStringLiteral("btnAbort"), loCurrent);
    btnAbort->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    pbCurrent = new QProgressBar(loCurrent);
    pbCurrent->setObjectName(QStringLiteral("pbCurrent"));
    pbCurrent->setRange(0, 100);
    pbCurrent->setTextVisible(false);
    pbCurrent->setFixedHeight(6);
    strip->addWidget(lblUploading, 0, 0);
    strip->addWidget(lblUploadingCount, 0, 1);
    // Abort spans both grid rows, beside both the label line and the progress bar.
    strip->addWidget(btnAbort, 0, 2, 2, 1);
    strip->addWidget(pbCurrent, 1, 0, 1, 2);
    connect(btnAbort, &QAbstractButton::clicked, this, [this] {
        if (FEnv.CancelUpload)
            FEnv.CancelUpload();
        // The menu hides after asking for the cancel, and also when no cancel callback is set.
        hide();
    });
    return loCurrent;
}

QWidget* TMenuForm::BuildSignInPanel() {
    loSignIn = new QWidget(this);
    loSignIn->setObjectName(QStringLiteral("loSignIn"));
    auto* signIn = new QVBoxLayout(loSignIn);
    signIn->setContentsMargins(30, 20, 30, 20);
    signIn->setSpacing(12);
    lblSignInCaption = new QLabel(loSignIn);
    lblSignInCaption->setObjectName(QStringLiteral("lblSignInCaption"));
    lblSignInCaption->setWordWrap(true);
    lblSignInCaption->setAlignment(Qt::AlignCenter);
    btnRegisteredUser = new TBitBtn(loSignIn);
    btnRegisteredUser->setObjectName(QStringLiteral("btnRegisteredUser"));
    btnRegisteredUser->setMinimumHeight(32);
    lblNewUser = LinkLabel(QStringLiteral("lblNewUser"), loSignIn);
    lblSignInVK = LinkLabel(QStringLiteral("lblSignInVK"), loSignIn);
    lblSignInFB = LinkLabel(QStringLiteral("lblSignInFB"), loSignIn);
    lblSignInPending = new QLabel(loSignIn);
    lblSignInPending->setObjectName(QStringLiteral("lblSignInPending"));
    lblSignInPending->setWordWrap(true);
    // The pending text and the cancel link show only while a social sign-in is busy;
    // ShowSocialState swaps them with the network links.
    lblSignInPending->hide();
    lblSignInCancel = LinkLabel(QStringLiteral("lblSignInCancel"), loSignIn);
    lblSignInCancel->hide();
    signIn->addStretch(1);
    signIn->addWidget(lblSignInCaption);
    edtUser = new QLineEdit(loSignIn);
    edtUser->setObjectName(QStringLiteral("edtUser"));
    edtPassword = new QLineEdit(loSignIn);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    for (QLineEdit* edit : {edtUser, edtPassword}) {
        edit->setMinimumHeight(28);
        signIn->addWidget(edit);
    }
    lblSignInError = new QLabel(loSignIn);
    lblSignInError->setObjectName(QStringLiteral("lblSignInError"));
    lblSignInError->setAlignment(Qt::AlignCenter);
    lblSignInError->setWordWrap(true);
    lblSignInError->hide();
    signIn->addWidget(lblSignInError);
    signIn->addWidget(btnRegisteredUser);
    for (QLabel* link : {lblNewUser, lblSignInVK, lblSignInFB, lblSignInPending, lblSignInCancel}) {
        link->setAlignment(Qt::AlignCenter);
        signIn->addWidget(link);
    }
    signIn->addStretch(1);
    // Top to bottom as they are shown, whatever order the widgets were made in.
    setTabOrder(edtUser, edtPassword);
    setTabOrder(edtPassword, btnRegisteredUser);
    setTabOrder(btnRegisteredUser, lblNewUser);
    setTabOrder(lblNewUser, lblSignInVK);
    setTabOrder(lblSignInVK, lblSignInFB);
    setTabOrder(lblSignInFB, lblSignInCancel);
    connect(btnRegisteredUser, &QAbstractButton::clicked, this, [this] { SignIn(); });
    // Return in the password field signs in just as the button does.
    connect(edtPassword, &QLineEdit::returnPressed, this, [this] { SignIn(); });
    // lblSignInPending gets no filter, so it stays plain text and cannot be activated.
    for (QLabel* link : {lblNewUser, lblSignInVK, lblSignInFB, lblSignInCancel})
        link->installEventFilter(this);
    return loSignIn;
}

QWidget* TMenuForm::BuildBanner() {
    imgBanner = new QLabel(this);
    imgBanner->setObjectName(QStringLiteral("imgBanner"));
    imgBanner->setAlignment(Qt::AlignCenter);
    imgBanner->setMouseTracking(true);
    // The banner's moves and releases go to eventFilter, which maps them onto the banner's linked
    // areas.
    imgBanner->installEventFilter(this);
    // Hidden until SetBanner supplies a picture and the user is signed in.
    imgBanner->hide();
    return imgBanner;
}

QWidget* TMenuForm::BuildBottomBar() {
    pnlBottom = new QFrame(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(10, 6, 10, 6);
    btnExit = ActionButton(QStringLiteral("btnExit"), pnlBottom);
    btnExit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    btnMyFiles = ActionButton(QStringLiteral("btnMyFiles"), pnlBottom);
    btnMyFiles->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    bottom->addWidget(btnExit);
    bottom->addStretch(1);
    bottom->addWidget(btnMyFiles);
    UseGlyph(btnMyFiles, "imgMyFiles");
    connect(btnExit, &QAbstractButton::clicked, this, [this] {
        hide();
        // Run once this click is handled: the exit sequence frees the menu.
        if (FEnv.Exit)
            QTimer::singleShot(0, qApp, FEnv.Exit);
    });
    connect(btnMyFiles, &QAbstractButton::clicked, this, [this] {
        // My Files opens the address from the configuration, subject to Open's web-link check.
        if (FEnv.Config)
            Open(FEnv.Config->GetURLMyFiles());
    });
    return pnlBottom;
}

void TMenuForm::Localize() {
    TCustomPXHForm::Localize();
    // ShowMenu calls Localize on every show, so a changed language reaches these texts the next
    // time the menu opens.
    const std::pair<QAbstractButton*, int> buttons[] = {
        {btnConfig, txtSettings},      {btnExit, txtExit},   {btnMyFiles, txtMyFiles},
        {btnClipboard, txtClipboard},  {btnFiles, txtFiles}, {btnScreen, txtScreenArea},
        {btnWindow, txtWindow},        {btnVideo, txtVideo}, {btnAbort, txtAbort},
        {btnRegisteredUser, txtSignIn}};
    for (const auto& [button, id] : buttons)
        button->setText(LocalizedText(id));
    const std::pair<QLabel*, int> labels[] = {{lblUpload, txtPublish},
                                              {lblHistory, txtHistory},
                                              {lblUploading, txtUploading},
                                              {lblNewUser, txtNewUserSignUp},
                                              {lblSignInVK, txtSignInWithVK},
                                              {lblSignInFB, txtSignInWithFacebook},
                                              {lblSignInCaption, txtSignInToSeeYourUploadHistory}};
    for (const auto& [label, id] : labels)
        label->setText(LocalizedText(id));
    // The caption shows the version, prefixed with "v.", not a translated text.
    lblCaption->setText(QStringLiteral("v.") + FEnv.Version);
    edtUser->setPlaceholderText(LocalizedText(txtUserName));
    edtPassword->setPlaceholderText(LocalizedText(txtPassword));
    lblSignInCancel->setText(LocalizedText(txtCancelSignIn));
    // Resets the social labels to the current state without raising a stored failure.
    ShowSocialState(false);
}

bool TMenuForm::UserActive() const {
    return FEnv.Config && FEnv.Config->GetPXHUserActive();
}

QString TMenuForm::PartnerQuery() const {
    return FEnv.Config ? FEnv.Config->GetPartnerCodeParam() : QString();
}

void TMenuForm::Open(const QString& AUrl) {
    // Links come from the history file and the service's banner: only web pages go to the browser.
    const QString scheme = QUrl(AUrl).scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        if (!AUrl.isEmpty())
            ZRLog(QStringLiteral("TMenuForm: not opened, not a web link: ") + AUrl.left(200));
        return;
    }
    if (FEnv.OpenURL)
        FEnv.OpenURL(AUrl);
}

// FOwnResize counts the menu's own resizes so that resizeEvent does not store them as the user's
// height; as a counter it stays correct when these calls nest, as in ShowMenu.
void TMenuForm::SetOwnHeight(int AHeight) {
    ++FOwnResize;
    // The height is not set below the minimum that the bars and actions need.
    resize(menu::Width, std::max(AHeight, MinimumMenuHeight()));
    --FOwnResize;
}

void TMenuForm::ShowAtPointer() {
    ShowMenu(QCursor::pos());
}

void TMenuForm::ShowMenu(const QPoint& APointer) {
    Localize();
    QScreen* screen = QGuiApplication::screenAt(APointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all, a 1920x1080 work area is assumed.
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    const bool active = UserActive();
    const int stored = FEnv.Config ? FEnv.Config->GetMenuHeight() : 500;
    const int height = menu::ShowHeight(work, active, stored);
    loSignIn->setVisible(!active);
    loHistory->setVisible(active);
    imgBanner->setVisible(active && FBanner);
    lblSignInError->hide();
    ShowSocialState(false);
    // The strip shows only while the environment reports an upload running.
    loCurrent->setVisible(FEnv.UploadRunning && FEnv.UploadRunning());
    ++FOwnResize;
    setMinimumHeight(0);
    // Capping the minimum at the work-area height lets the menu fit on a short screen; the
    // setMinimumHeight(0) above lets the geometry go below any earlier minimum.
    const QSize size(menu::Width, std::max(height, std::min(MinimumMenuHeight(), work.height())));
    setGeometry(QRect(menu::ShowPosition(APointer, size, work), size));
    --FOwnResize;
    // History and banner are loaded only for a signed-in user; the banner's answer may come after
    // the show.
    if (active) {
        FillHistory();
        AskForBanner();
    }
    show();
    raise();
    activateWindow();
    // Signed out, the user name can be typed at once.
    if (!active)
        edtUser->setFocus(Qt::PopupFocusReason);
    // The outside-click watch is made on a show with WatchOutsideClicks set and is dropped in
    // hideEvent; a failure to make it is logged, and the menu carries on without it.
    if (FEnv.WatchOutsideClicks && !FOutsideWatch) {
        try {
            FOutsideWatch = std::make_unique<TOutsideClickWatch>([this] { OnOutsideRelease(); });
        } catch (const std::exception& e) {
            ZRLogException(e, " TMenuForm.ShowMenu ");
        }
    }
}

void TMenuForm::SignIn() {
    const QString user = edtUser->text().trimmed();
    const QString password = edtPassword->text();
    if (user.isEmpty() || password.isEmpty()) {
        lblSignInError->setText(LocalizedText(txtTypeYourUserNameAndPasswordToSign));
        lblSignInError->show();
        (user.isEmpty() ? edtUser : edtPassword)->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Without a login check, the settings window is opened instead.
    if (!FEnv.CheckLogin) {
        if (FEnv.ShowSettings)
            FEnv.ShowSettings();
        return;
    }
    // The button stays disabled until the reply comes, so only one check runs at a time.
    btnRegisteredUser->setEnabled(false);
    lblSignInError->hide();
    // The reply may come after the menu is gone.
    FEnv.CheckLogin(
        user, password,
        [menu = QPointer<TMenuForm>(this), user, password](TLoginCheck ACheck, const QString& AReason) {
            if (!menu)
                return;
            menu->btnRegisteredUser->setEnabled(true);
            // A refusal shows the wrong name-or-password text; any other failure shows the reason
            // given, or the connection text when there is none.
            if (ACheck != TLoginCheck::lcValid) {
                const bool refused = ACheck == TLoginCheck::lcRefused;
                ZRLog(refused
                          ? QStringLiteral("TMenuForm.SignIn: the service refused the account ") + user
                          : QStringLiteral("TMenuForm.SignIn: the account could not be checked: ") + AReason);
                menu->lblSignInError->setText(
                    refused
                        ? LocalizedText(txtIncorrectUsernameAndOrPassword)
                        : (AReason.isEmpty() ? LocalizedText(txtServerIsNotAvailablePleaseCheckYourInternet)
                                             : AReason));
                menu->lblSignInError->show();
                return;
            }
            // Only a valid check stores the account and marks it active, which is what UserActive
            // reads.
            if (menu->FEnv.Config) {
                menu->FEnv.Config->SetPXHUser(user);
                menu->FEnv.Config->SetPXHPassword(password);
                menu->FEnv.Config->SetPXHUserActive(true);
            }
            ZRLog(QStringLiteral("TMenuForm.SignIn: signed in as ") + user);
            // The password field is cleared once the password has been stored.
            menu->edtPassword->clear();
            menu->ShowAccountPanels();
        });
}

void TMenuForm::StartSocialSignIn(const QString& AType) {
    // The network as the user knows it, for the message below.
    const QString network = AType == QLatin1String("vk")   ? QStringLiteral("VK")
                            : AType == QLatin1String("fb") ? QStringLiteral("Facebook")
                                                           : AType;
    const QString language = FEnv.LanguageCode ? FEnv.LanguageCode() : QStringLiteral("en");
    lblSignInError->hide();
    // Example: type "vk" with language "ru" gives "social/app_login.php?type=vk&language=ru", with
    // the partner query appended after '&'.
    const QString page = menu::ServicePage(
        FEnv.ServiceRoot, QStringLiteral("social/app_login.php?type=%1&language=%2").arg(AType, language),
        PartnerQuery(), QLatin1Char('&'));
    Open(page);
    // Only now may a browser link hand a key or a token to this program, and only for a while.
    FSocial->Start();
    if (!FEnv.ProbePage)
        return;
    // A service without that sign-in answers the page with "not found": the user is told at once instead
    // of waiting for a key that cannot come.
    FEnv.ProbePage(
        page, [menu = QPointer<TMenuForm>(this), attempt = FSocial->Attempt(), network](long AStatus) {
            // Only 404 and 410 count as a missing page; PageMissing gets the attempt number taken
            // when the probe was sent, along with the message.
            if (menu && (AStatus == 404 || AStatus == 410))
                menu->FSocial->PageMissing(attempt, LocalizedFormat(txtTheServiceDoesNotOfferSignInWith,
                                                                    {network, QString::number(AStatus)}));
        });
}

void TMenuForm::SocialKeyArrived(const QString& AKey) {
    FSocial->KeyArrived(AKey);
}

void TMenuForm::OnSocialChanged() {
    const TSocialSignIn::TState state = FSocial->State();
    // Read before FSocialShown is overwritten, so a check that has just finished can be told
    // apart.
    const bool wasChecking = FSocialShown == TSocialSignIn::TState::ssChecking;
    FSocialShown = state;
    ShowSocialState(true);
    // The user is in the browser when the answer comes: a notice tells the outcome.
    if (wasChecking && state == TSocialSignIn::TState::ssIdle && UserActive()) {
        if (FEnv.Notify && FEnv.Config)
            FEnv.Notify(LocalizedText(txtPixhoard),
                        LocalizedFormat(txtConnectedAs, {FEnv.Config->GetPXHUser()}));
        ShowAccountPanels();
    } else if (state == TSocialSignIn::TState::ssFailed && FEnv.Notify) {
        FEnv.Notify(LocalizedText(txtPixhoard), lblSignInError->text());
    }
}

void TMenuForm::ShowSocialState(bool AWithFailure) {
    const TSocialSignIn::TState state = FSocial->State();
    // Waiting and checking both hide the network links and show the pending text and the cancel
    // link.
    const bool busy = state == TSocialSignIn::TState::ssWaiting || state == TSocialSignIn::TState::ssChecking;
    lblSignInVK->setVisible(!busy);
    lblSignInFB->setVisible(!busy);
    lblSignInPending->setVisible(busy);
    lblSignInCancel->setVisible(busy);
    if (busy)
        lblSignInPending->setText(LocalizedText(state == TSocialSignIn::TState::ssWaiting ? 2408 : 2409));
    if (AWithFailure && state == TSocialSignIn::TState::ssFailed) {
        lblSignInError->setText(FSocial->Message().isEmpty()
                                    ? LocalizedText(txtTheSignInThroughTheBrowserDidNot)
                                    : FSocial->Message());
        lblSignInError->show();
    }
    if (state == TSocialSignIn::TState::ssWaiting)
        FSocialLapse.start(int(std::min<qint64>(FSocial->MsLeft() + 50, std::numeric_limits<int>::max())));
    else
        FSocialLapse.stop();
}

void TMenuForm::ShowAccountPanels() {
    const bool active = UserActive();
    loSignIn->setVisible(!active);
    loHistory->setVisible(active);
    if (!active)
        return;
    FillHistory();
    AskForBanner();
    // A visible menu is placed again at its position with the signed-in height, since the sign-in
    // panel's height no longer applies.
    if (isVisible()) {
        const int stored = FEnv.Config ? FEnv.Config->GetMenuHeight() : 500;
        QScreen* current = screen();
        const QRect work = current ? current->availableGeometry() : geometry();
        // Guarded by FOwnResize, so this change is not stored as the user's height.
        ++FOwnResize;
        setGeometry(
            QRect(menu::ShowPosition(pos(), {menu::Width, menu::ShowHeight(work, true, stored)}, work),
                  QSize(menu::Width, menu::ShowHeight(work, true, stored))));
        --FOwnResize;
    }
}

void TMenuForm::SetBanner(TIntrusivePtr<TPromoData> ABanner) {
    FBanner = std::move(ABanner);
    const QImage image = FBanner ? FBanner->GetImage() : QImage();
    // A banner without a picture is dropped entirely, so BannerLinkAt finds no link.
    if (image.isNull()) {
        FBanner = nullptr;
        imgBanner->clear();
        imgBanner->hide();
        return;
    }
    // The areas are in the picture's pixels; a picture wider than the menu is shown smaller.
    FBannerImageSize = image.size();
    // Two pixels narrower than the menu, leaving room for the 1-pixel border set in BuildControls
    // on each side.
    const int room = menu::Width - 2;
    QPixmap shown = QPixmap::fromImage(
        image.width() > room ? image.scaledToWidth(room, Qt::SmoothTransformation) : image);
    imgBanner->setPixmap(shown);
    imgBanner->setFixedHeight(shown.height());
    // Shown only to a signed-in user, as ShowMenu does.
    imgBanner->setVisible(UserActive());
}

QString TMenuForm::BannerLinkAt(const QPoint& APos) const {
    if (!FBanner || imgBanner->isHidden())
        return {};
    const QPixmap shown = imgBanner->pixmap();
    if (shown.isNull() || shown.width() <= 0)
        return {};
    // The pixmap is centred in the label; subtracting this offset turns a label point into a point
    // on the shown picture.
    const QPoint origin((imgBanner->width() - shown.width()) / 2, (imgBanner->height() - shown.height()) / 2);
    const QPoint inPicture = APos - origin;
    if (inPicture.x() < 0 || inPicture.y() < 0 || inPicture.x() >= shown.width() ||
        inPicture.y() >= shown.height())
        return {};
    // Example: a 600-wide picture shown 298 wide gives a ratio of about 2.01, so a click at x=100
    // is looked up at 201.
    const double ratio = double(FBannerImageSize.width()) / shown.width();
    return FBanner->GetAreaURL(std::int32_t(inPicture.x() * ratio), std::int32_t(inPicture.y() * ratio));
}

void TMenuForm::AskForBanner() {
    // One query at a time, and at most one every ten minutes: the banner changes rarely.
    if (!FEnv.QueryBanner || FBannerAsked ||
        (FBannerAskedAt.isValid() && FBannerAskedAt.secsTo(QDateTime::currentDateTime()) < 600))
        return;
    // FBannerAsked blocks a second query until the answer comes; the ten minutes count from the
    // request, not from the reply.
    FBannerAsked = true;
    FBannerAskedAt = QDateTime::currentDateTime();
    FEnv.QueryBanner([menu = QPointer<TMenuForm>(this)](TIntrusivePtr<TPromoData> ABanner) {
        if (!menu)
            return;
        // An empty answer keeps the banner already shown.
        menu->FBannerAsked = false;
        if (ABanner)
            menu->SetBanner(std::move(ABanner));
    });
}

void TMenuForm::OnOutsideRelease() {
    // A release inside the menu's own frame leaves the menu open.
    if (isVisible() && !frameGeometry().contains(QCursor::pos()))
        hide();
}

void TMenuForm::FillHistory() {
    if (FEnv.ExtractResources)
        FEnv.ExtractResources();
    lbHistory->Fill(FEnv.History ? FEnv.History() : IUploadHistoryPtr(), FEnv.HistoryFolder,
                    FEnv.Now ? FEnv.Now() : QDateTime::currentDateTime());
}

void TMenuForm::SetPendingAction(TMenuAction AAction) {
    FPendingAction = AAction;
}

void TMenuForm::ExecAction() {
    // The action is cleared before Publish runs, so a hide that happens during Publish does not
    // start it again.
    const TMenuAction action = FPendingAction;
    FPendingAction = TMenuAction::maNone;
    if (action != TMenuAction::maNone && FEnv.Publish)
        FEnv.Publish(action);
}

void TMenuForm::hideEvent(QHideEvent* AEvent) {
    TCustomPXHForm::hideEvent(AEvent);
    // Hiding ends the outside-click watch, any hand-made drag and the list's hover.
    FOutsideWatch.reset();
    FDragEdge = 0;
    lbHistory->ClearHover();
    // With nothing pending, or with the timer already started by an earlier hide, the timer is not
    // started a second time.
    if (FPendingAction == TMenuAction::maNone || FActionTimer.isActive())
        return;
    // The unmap must reach the server before the delay starts, or a capture could still see the menu.
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>())
        if (xcb_connection_t* connection = x11->connection())
            std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    // A get-input-focus request with a waited reply is a round trip: once the X server answers, it
    // has handled every earlier request, the unmap among them. Without X11, the timer starts at
    // once.
    FActionTimer.start();
}

bool TMenuForm::event(QEvent* AEvent) {
    // Losing activation, as when another window is clicked, hides the menu.
    if (AEvent->type() == QEvent::WindowDeactivate && isVisible())
        hide();
    return TCustomPXHForm::event(AEvent);
}

void TMenuForm::keyPressEvent(QKeyEvent* AEvent) {
    // The dialog would close on the press; the menu waits for the release, so no other window gets it.
    if (AEvent->key() == Qt::Key_Escape)
        return AEvent->accept();
    TCustomPXHForm::keyPressEvent(AEvent);
}

void TMenuForm::keyReleaseEvent(QKeyEvent* AEvent) {
    if (AEvent->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    TCustomPXHForm::keyReleaseEvent(AEvent);
}

bool TMenuForm::eventFilter(QObject* AWatched, QEvent* AEvent) {
    // The line edits keep Escape's release to themselves, so it is caught here before they see it.
    if ((AWatched == edtUser || AWatched == edtPassword) && AEvent->type() == QEvent::KeyRelease &&
        static_cast<QKeyEvent*>(AEvent)->key() == Qt::Key_Escape) {
        hide();
        return true;
    }
    // Enter and Leave on a glyph button switch it between its style and the "Over" style; a button
    // without the property is left as it is.
    if (auto* button = qobject_cast<TSpeedBtn*>(AWatched);
        button && (AEvent->type() == QEvent::Enter || AEvent->type() == QEvent::Leave)) {
        const QString style = button->property("glyphStyle").toString();
        if (!style.isEmpty())
            button->SetGlyphStyle(AEvent->type() == QEvent::Enter ? style + QStringLiteral("Over") : style);
        return TCustomPXHForm::eventFilter(AWatched, AEvent);
    }
    if (AWatched == imgBanner) {
        if (AEvent->type() == QEvent::MouseMove) {
            const QPoint at = static_cast<QMouseEvent*>(AEvent)->position().toPoint();
            // The cursor becomes a hand only over a linked area of the banner.
            imgBanner->setCursor(BannerLinkAt(at).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
        } else if (AEvent->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton) {
            const QString link = BannerLinkAt(static_cast<QMouseEvent*>(AEvent)->position().toPoint());
            if (!link.isEmpty()) {
                Open(link);
                // The menu hides only when the release hit a link.
                hide();
            }
        }
        return TCustomPXHForm::eventFilter(AWatched, AEvent);
    }
    // Any other filtered QLabel acts as a link: a left release or an activation key runs it.
    const bool isLink = qobject_cast<QLabel*>(AWatched) != nullptr;
    if (isLink && ((AEvent->type() == QEvent::MouseButtonRelease &&
                    static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton) ||
                   IsActivationKey(AEvent))) {
        ActivateLink(AWatched);
        // A handled key press is eaten so that it goes no further; a release still goes on to the
        // base filter.
        if (AEvent->type() == QEvent::KeyPress)
            return true;
    } else if (AWatched == lblCaption &&
               (AEvent->type() == QEvent::Enter || AEvent->type() == QEvent::Leave)) {
        // The style sheet colours the caption by this property; a changed property needs a new polish.
        lblCaption->setProperty("hot", AEvent->type() == QEvent::Enter);
        lblCaption->style()->unpolish(lblCaption);
        lblCaption->style()->polish(lblCaption);
    }
    return TCustomPXHForm::eventFilter(AWatched, AEvent);
}

void TMenuForm::ActivateLink(QObject* ALink) {
    // The caption checks for updates and closes the menu; the sign-up and social links leave it
    // open.
    if (ALink == lblCaption) {
        if (FEnv.CheckUpdates)
            FEnv.CheckUpdates();
        hide();
    } else if (ALink == lblNewUser) {
        Open(menu::ServicePage(FEnv.ServiceRoot, QStringLiteral("signup.html?pro=1"), PartnerQuery(),
                               QLatin1Char('&')));
    } else if (ALink == lblSignInVK) {
        StartSocialSignIn(QStringLiteral("vk"));
    } else if (ALink == lblSignInFB) {
        StartSocialSignIn(QStringLiteral("fb"));
    } else if (ALink == lblSignInCancel) {
        FSocial->Cancel();
    }
}

void TMenuForm::OnZoneClick(int ARow, menu::TZone AZone) {
    // The row is looked up again, so a click on a row that a refill has removed ends here.
    const THistoryRow* row = lbHistory->Row(ARow);
    if (!row)
        return;
    switch (AZone) {
    case menu::TZone::zCopyLink:
        if (FEnv.CopyText)
            FEnv.CopyText(row->URL);
        if (FEnv.Notify)
            FEnv.Notify(LocalizedText(txtURLCopiedToTheClipboard_0054), row->URL);
        hide();
        break;
    case menu::TZone::zOpenImage:
        if (FEnv.PublishImageFromWeb)
            FEnv.PublishImageFromWeb(row->URL);
        hide();
        break;
    case menu::TZone::zPicture:
        // The menu stays open, so several links can be opened in a row.
        Open(row->CodeIM.isEmpty() ? row->URL : row->CodeIM);
        break;
    case menu::TZone::zNone:
        break;
    }
}

bool TMenuForm::UploadStripVisible() const {
    // isHidden rather than isVisible, so the strip still counts while the menu itself is hidden,
    // as it is in ShowMenu before show().
    return !loCurrent->isHidden();
}

int TMenuForm::MinimumMenuHeight() const {
    return menu::MinimumHeight(pnlTop->sizeHint().height(), pnlBottom->sizeHint().height(),
                               loUpload->sizeHint().height(),
                               UploadStripVisible() ? loCurrent->sizeHint().height() : 0);
}

void TMenuForm::resizeEvent(QResizeEvent* AEvent) {
    TCustomPXHForm::resizeEvent(AEvent);
    const int minimum = MinimumMenuHeight();
    // The history heading shows only when there is room for it above the minimum.
    lblHistory->setVisible(height() > minimum + lblHistory->sizeHint().height());
    // Only the user's own drag becomes the stored height; the guest height and a work-area clamp do not.
    const bool byUser = FOwnResize == 0 && isVisible() && UserActive();
    // A shrink below the minimum is undone through SetOwnHeight, whose counter keeps that resize
    // out of the stored height.
    if (height() < minimum)
        SetOwnHeight(minimum);
    // The margin is taken off before storing, and ShowMenu and the constructor add it back.
    if (byUser && FEnv.Config)
        FEnv.Config->SetMenuHeight(height() - menu::HeightMargin);
}

void TMenuForm::mousePressEvent(QMouseEvent* AEvent) {
    const int y = AEvent->position().toPoint().y();
    FDragEdge = 0;
    // Only a signed-in user can resize, with a left press within ResizeBand of the top or the
    // bottom edge.
    if (AEvent->button() == Qt::LeftButton && UserActive()) {
        if (y < menu::ResizeBand)
            FDragEdge = 1;
        else if (y > height() - menu::ResizeBand)
            FDragEdge = 2;
    }
    if (FDragEdge != 0) {
        // The window system's own resize is tried first; if it is refused, mouseMoveEvent drags by
        // hand from the press point and the geometry saved here.
        if (windowHandle() &&
            windowHandle()->startSystemResize(FDragEdge == 1 ? Qt::TopEdge : Qt::BottomEdge)) {
            FDragEdge = 0;
        } else {
            FDragStart = AEvent->globalPosition().toPoint();
            FDragGeometry = geometry();
        }
        return;
    }
    TCustomPXHForm::mousePressEvent(AEvent);
}

void TMenuForm::mouseMoveEvent(QMouseEvent* AEvent) {
    const int y = AEvent->position().toPoint().y();
    if (FDragEdge != 0) {
        const int dy = AEvent->globalPosition().toPoint().y() - FDragStart.y();
        QRect g = FDragGeometry;
        if (FDragEdge == 1)
            g.setTop(std::min(g.top() + dy, g.bottom() - MinimumMenuHeight()));
        else
            g.setBottom(std::max(g.bottom() + dy, g.top() + MinimumMenuHeight()));
        setGeometry(g);
        return;
    }
    // The resize cursor shows only over the edge bands, and only for a signed-in user.
    const bool band = UserActive() && (y < menu::ResizeBand || y > height() - menu::ResizeBand);
    setCursor(band ? Qt::SizeVerCursor : Qt::ArrowCursor);
    TCustomPXHForm::mouseMoveEvent(AEvent);
}

void TMenuForm::mouseReleaseEvent(QMouseEvent* AEvent) {
    FDragEdge = 0;
    TCustomPXHForm::mouseReleaseEvent(AEvent);
}

void TMenuForm::UploadStarted() {
    pbCurrent->setValue(0);
    lblUploadingCount->clear();
    loCurrent->show();
    // A visible menu applies its height again, so the minimum grows to include the strip.
    if (isVisible())
        SetOwnHeight(height());
    update();
}

void TMenuForm::UploadProgress(int APercent, qint64 ADone, qint64 ATotal, const QString& AInfo) {
    pbCurrent->setValue(std::clamp(APercent, 0, 100));
    // With a byte count, the label shows done and total sizes; otherwise it shows the operation's
    // info text.
    if (ADone != 0)
        lblUploadingCount->setText(LocalizedFormat(txtOf, {SizeToText(ADone), SizeToText(ATotal)}));
    else
        lblUploadingCount->setText(AInfo);
}

void TMenuForm::UploadFinished(int AExitCode) {
    // The strip hides on any exit code; the history refills only after a success.
    loCurrent->hide();
    // A hidden menu refills on its next show anyway.
    if (AExitCode == 0 && isVisible() && UserActive())
        FillHistory();
}

void TMenuOperationView::OperationExecute(TOperation& AOperation) {
    // Only upload operations reach the menu, and FMenu may be null.
    if (FMenu && IsUploadOperation(AOperation))
        FMenu->UploadStarted();
}

void TMenuOperationView::OperationStateChange(TOperation& AOperation) {
    if (!FMenu || !IsUploadOperation(AOperation))
        return;
    // Only web operations report byte counts; any other operation passes 0, which makes the label
    // show the info text.
    const auto* web = dynamic_cast<const TWebOperation*>(&AOperation);
    FMenu->UploadProgress(AOperation.Progress(), web ? web->ProgressCount() : 0, web ? web->ProgressMax() : 0,
                          AOperation.Info());
}

void TMenuOperationView::OperationComplete(TOperation& AOperation, int AExitCode) {
    if (FMenu && IsUploadOperation(AOperation))
        FMenu->UploadFinished(AExitCode);
}

} // namespace pxh
