// The settings window's pages other than the hot keys, built in code and bound to the model.
#include "ui/config_form.h"

#include "base/language_list.h"
#include "base/localizer.h"
#include "base/system_utils.h"
#include "base/text_ids.h"
#include "ui/menu_layout.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace pxh {

namespace {

// Number of side buttons and stacked pages. Each button's id in grpSide equals its page's index,
// and ShowPage rejects any index outside 0 to 4.
constexpr int CPageCount = 5;

// The switches of the main page: object name, text and the draft field.
struct TSwitchRow {
    const char* Name;
    TTextId Text;
    // A pointer to a bool member of the draft. It lets one toggled handler in BuildMain and one
    // loop in Fill serve every row without naming the member.
    bool TConfigDraft::*Field;
};
// The main page shows its check boxes in this order, from the top. The object name is also the key
// in Switches, and the DPI pair is found by that key, so renaming an entry here breaks that
// lookup.
const TSwitchRow CSwitches[] = {
    {"chkSettShortLinks", txtShortLinks, &TConfigDraft::ShortLinks},
    {"chkSettLinkWindow", txtShowTheLinksWindowAfterAnUpload, &TConfigDraft::ShowLinkWindow},
    {"chkSettShowHints", txtShowNotifications, &TConfigDraft::ShowHints},
    {"chkSettPlaySounds", txtPlaySounds, &TConfigDraft::PlaySounds},
    {"chkSettShowDropZone", txtShowTheDropZone, &TConfigDraft::ShowDropBox},
    {"chkSettAutoCheckUpdates", txtCheckForUpdatesAutomatically, &TConfigDraft::AutoCheckUpdates},
    {"chkSettAutoStart", txtStartWhenILogIn, &TConfigDraft::StartWithWindows},
    {"chkSettDPIAware", txtAdaptToTheScreenResolution, &TConfigDraft::DPIAware},
    {"chkSettDPIScale", txtScaleTheInterface, &TConfigDraft::DPIScale},
    {"chkSettShowZoomTool", txtShowTheMagnifierWhileCapturing, &TConfigDraft::ShowZoomTool},
    {"chkSettShowSizePane", txtShowTheSizePaneWhileCapturing, &TConfigDraft::ShowSizePane},
    {"chkSettInstantUpload", txtUploadAtOnceWithoutTheEditor, &TConfigDraft::InstantUpload},
    {"chkSettSave", txtSaveACopyInTheFolder, &TConfigDraft::SaveToDisc},
};

// The tray click combo lists these in this order, and the draft keeps only the chosen index as
// TrayAction. Reordering the table therefore changes what every stored value means.
const TTextId CTrayActions[] = {txtShowTheMenu,  txtCaptureAnArea,       txtCaptureAWindow,
                                txtPublishFiles, txtPublishTheClipboard, txtRecordAVideo};
// The expiry combo works the same way: LastExpire holds the index, so a stored 2 picks the
// seven-day item.
const TTextId CExpiries[] = {txtAsLongAsPossible, txt1Day, txt7Days, txt1Month, txt3Months};

} // namespace

// The base is initialized first, so it reads AEnvironment.OpenURL before the environment is moved
// into FEnv. FModel is then built from FEnv.Config, the moved copy.
TConfigForm::TConfigForm(TEnvironment AEnvironment, IPXHHotKeysService& AHotKeys, QWidget* AParent)
    : TCustomDlgForm(AEnvironment.OpenURL, AParent)
    , FEnv(std::move(AEnvironment))
    , FModel(FEnv.Config, AHotKeys) {
    setObjectName(QStringLiteral("ConfigForm"));
    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    sbSide = new QWidget(this);
    sbSide->setObjectName(QStringLiteral("sbSide"));
    auto* side = new QVBoxLayout(sbSide);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(4);
    // The button ids given below are page indices, so idClicked hands ShowPage the index of the
    // page to show.
    grpSide = new QButtonGroup(this);
    const std::pair<const char*, TTextId> pages[CPageCount] = {{"btnProfile", txtProfile},
                                                               {"btnMain", txtMain},
                                                               {"btnHotKeys", txtHotKeys},
                                                               {"btnProxy", txtProxy},
                                                               {"btnServers", txtDestinations}};
    for (int i = 0; i < CPageCount; ++i) {
        auto* button = new TSpeedBtn(sbSide);
        button->setObjectName(QString::fromLatin1(pages[i].first));
        button->setProperty("segment", true);
        button->setCheckable(true);
        button->setMinimumWidth(150);
        // FTexts maps each widget to its text id. Localize sets every label and button text from
        // this map, so no text is set while building.
        FTexts[button] = pages[i].second;
        grpSide->addButton(button, i);
        side->addWidget(button);
    }
    side->addStretch(1);
    body->addWidget(sbSide);

    tcConfig = new QStackedWidget(this);
    tcConfig->setObjectName(QStringLiteral("tcConfig"));
    // Each Build method parents its page to the form and fills the member widgets. The stack
    // receives the pages in the same order as the pages array, so stack index i belongs to side
    // button i.
    tabProfile = BuildProfile();
    tabMain = BuildMain();
    tabHotKeys = BuildHotKeys();
    tabProxy = BuildProxy();
    tabServers = BuildServers();
    for (QWidget* page : {tabProfile, tabMain, tabHotKeys, tabProxy, tabServers})
        tcConfig->addWidget(page);
    body->addWidget(tcConfig, 1);
    ClientLayout()->addLayout(body, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    btnOk = new TBitBtn(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnOk->setMinimumWidth(110);
    FTexts[btnOk] = txtOK;
    btnCancel = new TBitBtn(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setMinimumWidth(110);
    FTexts[btnCancel] = txtCancel;
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    ClientLayout()->addLayout(bottom);

    connect(grpSide, &QButtonGroup::idClicked, this, [this](int AIndex) { ShowPage(AIndex); });
    // OK closes the window only when Accept succeeds. Otherwise the window stays open with the
    // draft as the user left it.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        if (Accept())
            close();
    });
    // Cancel closes without Accept. The destructor then cancels the model, because FDone was never
    // set.
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);
    // A label beside a taller field sits on its middle, not on its top edge.
    for (QFormLayout* form : findChildren<QFormLayout*>()) {
        // This runs after all five pages exist, so findChildren reaches every form layout. For
        // example, a field whose size hint is 30 pixels tall gives its label a minimum height of
        // 30, so the label text centres on the field.
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
            QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
            auto* text = label ? qobject_cast<QLabel*>(label->widget()) : nullptr;
            if (text && field && field->widget()) {
                text->setMinimumHeight(field->widget()->sizeHint().height());
                text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            }
        }
    }
    resize(820, 600);
    // Fill loads the switches, fields and servers from the draft. Localize then builds the combo
    // lists and selects each combo's entry from the draft, with signals blocked.
    Fill();
    Localize();
    // A signed-in user opens on the main page (index 1); anyone else opens on the profile page
    // (index 0).
    ShowPage(FEnv.Config->GetPXHUserActive() ? 1 : 0);
    AskForBanner();
    // The audio devices arrive through a callback. The QPointer lets the callback do nothing if
    // the form has been destroyed by then.
    if (FEnv.QueryAudioInputs)
        FEnv.QueryAudioInputs([form = QPointer<TConfigForm>(this)](const TAudioInputs& AInputs) {
            if (!form)
                return;
            // Adding items and choosing one must not write into the draft through
            // currentIndexChanged, so signals stay blocked. If findData does not find the model's
            // answer it returns -1, which becomes index 0, the default entry that Localize added
            // with empty data.
            const QSignalBlocker blocker(form->cmbSettAudioIn);
            for (const QString& name : AInputs.Names)
                form->cmbSettAudioIn->addItem(name, name);
            const int index = form->cmbSettAudioIn->findData(form->FModel.ShowAudioInputs(AInputs));
            form->cmbSettAudioIn->setCurrentIndex(std::max(index, 0));
        });
}

// From here on, the shared flag behind FAlive reads false for any callback that holds it and runs
// after the form is gone.
TConfigForm::~TConfigForm() {
    *FAlive = false;
    DetachHotKeyBoxes();
    // A window torn down with a box focused must not leave the program without its keys.
    if (!FDone)
        FModel.Cancel();
}

// Builds a label that acts as a link. Plain text format keeps account names and other values from
// being read as rich text, and switching off text interaction keeps the click from being taken by
// selection.
QLabel* TConfigForm::LinkLabel(const QString& AName, QWidget* AParent, std::function<void()> AAction) {
    auto* label = new QLabel(AParent);
    label->setObjectName(AName);
    label->setProperty("link", true);
    label->setCursor(Qt::PointingHandCursor);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    // The click is the label's only event of interest: a tiny filter object keeps the action.
    struct TClick : QObject {
        std::function<void()> Action;
        // The action runs on the release of any mouse button over the label. The filter returns
        // false, so the label still receives the event.
        bool eventFilter(QObject*, QEvent* AEvent) override {
            if (AEvent->type() == QEvent::MouseButtonRelease && Action)
                Action();
            return false;
        }
    };
    // The filter object is the label's child, so it and its action are destroyed together with the
    // label.
    auto* click = new TClick;
    click->setParent(label);
    click->Action = std::move(AAction);
    label->installEventFilter(click);
    return label;
}

// Builds a URL for APath under the service root with no extra parameter, passing '?' as the
// separator. Compare the sign-up link, whose path already carries a query and so passes '&' along
// with the partner parameter.
QString TConfigForm::Page(const QString& APath) const {
    return menu::ServicePage(FEnv.ServiceRoot, APath, QString(), QLatin1Char('?'));
}

QWidget* TConfigForm::BuildProfile() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabProfile"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);

    // Only one of the signed-out and signed-in panels shows at a time. RefreshAccount switches
    // between them from the configuration's active flag.
    pnlPrfSignedOut = new QWidget(page);
    auto* out = new QFormLayout(pnlPrfSignedOut);
    out->setContentsMargins(0, 0, 0, 0);
    edtPrfUserName = new QLineEdit(pnlPrfSignedOut);
    edtPrfUserName->setObjectName(QStringLiteral("edtPrfUserName"));
    edtPrfPassword = new QLineEdit(pnlPrfSignedOut);
    edtPrfPassword->setObjectName(QStringLiteral("edtPrfPassword"));
    edtPrfPassword->setEchoMode(QLineEdit::Password);
    auto* userLabel = new QLabel(pnlPrfSignedOut);
    FTexts[userLabel] = txtUserName;
    auto* passwordLabel = new QLabel(pnlPrfSignedOut);
    FTexts[passwordLabel] = txtPassword;
    out->addRow(userLabel, edtPrfUserName);
    out->addRow(passwordLabel, edtPrfPassword);
    btnPrfSignIn = new TBitBtn(pnlPrfSignedOut);
    btnPrfSignIn->setObjectName(QStringLiteral("btnPrfSignIn"));
    btnPrfSignIn->setMinimumWidth(140);
    FTexts[btnPrfSignIn] = txtSignIn;
    auto* signIn = new QHBoxLayout;
    signIn->addWidget(btnPrfSignIn);
    signIn->addStretch(1);
    // Rows with an empty label keep the button, the error text and the links aligned under the
    // field column.
    out->addRow(QString(), signIn);
    lblPrfError = new QLabel(pnlPrfSignedOut);
    lblPrfError->setObjectName(QStringLiteral("lblPrfError"));
    lblPrfError->setWordWrap(true);
    // The error label starts hidden and takes no room until something shows it.
    lblPrfError->hide();
    out->addRow(QString(), lblPrfError);
    lblPrfNewUser = LinkLabel(QStringLiteral("lblPrfNewUser"), pnlPrfSignedOut, [this] {
        // Sign-ups carry the partner who brought the user.
        FEnv.OpenURL(menu::ServicePage(FEnv.ServiceRoot, QStringLiteral("signup.html?pro=1"),
                                       FEnv.Config->GetPartnerCodeParam(), QLatin1Char('&')));
    });
    FTexts[lblPrfNewUser] = txtNewUserSignUp;
    lblPrfForgotPassword = LinkLabel(QStringLiteral("lblPrfForgotPassword"), pnlPrfSignedOut,
                                     [this] { FEnv.OpenURL(Page(QStringLiteral("restore.html"))); });
    FTexts[lblPrfForgotPassword] = txtForgotYourPassword;
    lblPrfSignInVK = LinkLabel(QStringLiteral("lblPrfSignInVK"), pnlPrfSignedOut, [this] {
        if (FEnv.SocialSignIn)
            FEnv.SocialSignIn(QStringLiteral("vk"));
    });
    FTexts[lblPrfSignInVK] = txtSignInWithVK;
    lblPrfSignInFB = LinkLabel(QStringLiteral("lblPrfSignInFB"), pnlPrfSignedOut, [this] {
        if (FEnv.SocialSignIn)
            FEnv.SocialSignIn(QStringLiteral("fb"));
    });
    FTexts[lblPrfSignInFB] = txtSignInWithFacebook;
    for (QLabel* link : {lblPrfNewUser, lblPrfForgotPassword, lblPrfSignInVK, lblPrfSignInFB})
        out->addRow(QString(), link);
    layout->addWidget(pnlPrfSignedOut);

    pnlPrfSignedIn = new QWidget(page);
    auto* in = new QVBoxLayout(pnlPrfSignedIn);
    in->setContentsMargins(0, 0, 0, 0);
    lblPrfLoginName = new QLabel(pnlPrfSignedIn);
    lblPrfLoginName->setObjectName(QStringLiteral("lblPrfLoginName"));
    lblPrfLoginName->setTextFormat(Qt::PlainText);
    // The user's page URL is built from the current configuration at each click, not from what was
    // shown when the page was built.
    lblPrfUserUrl = LinkLabel(QStringLiteral("lblPrfUserUrl"), pnlPrfSignedIn, [this] {
        // The account name is one path segment, whatever it holds.
        FEnv.OpenURL(Page(QStringLiteral("u/") + URLEncode(FEnv.Config->GetPXHUser())));
    });
    FTexts[lblPrfUserUrl] = txtMyPage;
    lblPrfAccoutSett = LinkLabel(QStringLiteral("lblPrfAccoutSett"), pnlPrfSignedIn,
                                 [this] { FEnv.OpenURL(Page(QStringLiteral("account.html"))); });
    FTexts[lblPrfAccoutSett] = txtAccountSettings;
    lblPrfLogOff = LinkLabel(QStringLiteral("lblPrfLogOff"), pnlPrfSignedIn, [this] { SignOut(); });
    FTexts[lblPrfLogOff] = txtSignOut;
    lblPrfSpaceUsed = new QLabel(pnlPrfSignedIn);
    lblPrfSpaceUsed->setObjectName(QStringLiteral("lblPrfSpaceUsed"));
    lblPrfSpaceFree = new QLabel(pnlPrfSignedIn);
    lblPrfSpaceFree->setObjectName(QStringLiteral("lblPrfSpaceFree"));
    imgPrfPromo = new QLabel(pnlPrfSignedIn);
    imgPrfPromo->setObjectName(QStringLiteral("imgPrfPromo"));
    imgPrfPromo->setCursor(Qt::PointingHandCursor);
    imgPrfPromo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The form itself filters clicks on the banner. Its eventFilter turns the click position into
    // the URL of the banner area under it.
    imgPrfPromo->installEventFilter(this);
    // Hidden until RefreshAccount finds a signed-in user and a banner with an image.
    imgPrfPromo->hide();
    for (QLabel* label : {lblPrfLoginName, lblPrfUserUrl, lblPrfAccoutSett, lblPrfLogOff, lblPrfSpaceUsed,
                          lblPrfSpaceFree, imgPrfPromo})
        in->addWidget(label);
    layout->addWidget(pnlPrfSignedIn);
    layout->addStretch(1);
    lblPrfFeedback = LinkLabel(QStringLiteral("lblPrfFeedback"), page,
                               [this] { FEnv.OpenURL(Page(QStringLiteral("contact.html"))); });
    FTexts[lblPrfFeedback] = txtFeedback;
    layout->addWidget(lblPrfFeedback);

    connect(btnPrfSignIn, &QPushButton::clicked, this, [this] { SignIn(); });
    // Pressing Enter in the password field starts the same sign-in as the button.
    connect(edtPrfPassword, &QLineEdit::returnPressed, this, [this] { SignIn(); });
    return page;
}

QWidget* TConfigForm::BuildMain() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabMain"));
    auto* layout = new QGridLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(16);
    layout->setVerticalSpacing(4);
    int row = 0;
    // The table fills rows 0 to 12, each box spanning all three columns. Every handler writes its
    // own draft member, and turning on the DPI-aware switch disables the scaling switch.
    for (const TSwitchRow& entry : CSwitches) {
        auto* box = new QCheckBox(page);
        box->setObjectName(QString::fromLatin1(entry.Name));
        FTexts[box] = entry.Text;
        Switches[box->objectName()] = box;
        layout->addWidget(box, row++, 0, 1, 3);
        connect(box, &QCheckBox::toggled, this, [this, field = entry.Field, box](bool AOn) {
            FModel.Draft().*field = AOn;
            if (box == Switches[QStringLiteral("chkSettDPIAware")])
                Switches[QStringLiteral("chkSettDPIScale")]->setEnabled(!AOn);
        });
    }
    // Puts the label in column 0 and the control in column 1. Without a button the control spans
    // columns 1 and 2; with one, the button takes column 2. Rows continue after the switches,
    // starting at 13.
    const auto addRow = [&](TTextId AText, QWidget* AControl, QWidget* AButton = nullptr) {
        auto* label = new QLabel(page);
        FTexts[label] = AText;
        layout->addWidget(label, row, 0);
        layout->addWidget(AControl, row, 1, 1, AButton ? 1 : 2);
        if (AButton)
            layout->addWidget(AButton, row, 2);
        ++row;
    };
    const auto combo = [page](const char* AName) {
        auto* box = new QComboBox(page);
        box->setObjectName(QString::fromLatin1(AName));
        return box;
    };
    edtSettSaveFolder = new QLineEdit(page);
    edtSettSaveFolder->setObjectName(QStringLiteral("edtSettSaveFolder"));
    btnSettSaveForlder = new TBitBtn(page);
    btnSettSaveForlder->setObjectName(QStringLiteral("btnSettSaveForlder"));
    FTexts[btnSettSaveForlder] = txtChooseAFolder;
    addRow(txtFolder, edtSettSaveFolder, btnSettSaveForlder);
    edtSettTempFolder = new QLineEdit(page);
    edtSettTempFolder->setObjectName(QStringLiteral("edtSettTempFolder"));
    btnSettTempFolder = new TBitBtn(page);
    btnSettTempFolder->setObjectName(QStringLiteral("btnSettTempFolder"));
    FTexts[btnSettTempFolder] = txtChooseAFolder;
    addRow(txtTemporaryFolder, edtSettTempFolder, btnSettTempFolder);
    cmbSettTrayAction = combo("cmbSettTrayAction");
    addRow(txtTrayIconClick, cmbSettTrayAction);
    cmbSettExpire = combo("cmbSettExpire");
    addRow(txtKeepUploads, cmbSettExpire);
    cmbSettLng = combo("cmbSettLng");
    addRow(txtLanguage, cmbSettLng);
    cmbSettFormatImage = combo("cmbSettFormatImage");
    addRow(txtPictureFormat, cmbSettFormatImage);
    cmbSettAudioIn = combo("cmbSettAudioIn");
    addRow(txtSoundInput, cmbSettAudioIn);
    // The check-updates link takes the row after the sound input row. The stretch on the row below
    // it pushes every row to the top, and column 1 takes the spare width.
    lblSettCheckUpdates = LinkLabel(QStringLiteral("lblSettCheckUpdates"), page, [this] {
        if (FEnv.CheckUpdates)
            FEnv.CheckUpdates();
    });
    FTexts[lblSettCheckUpdates] = txtCheckForUpdatesNow;
    layout->addWidget(lblSettCheckUpdates, row++, 0, 1, 3);
    layout->setRowStretch(row, 1);
    layout->setColumnStretch(1, 1);

    // textEdited fires only when the user types, so Fill's setText never writes back into the
    // draft. For the same reason, the folder picker sets the draft member itself.
    connect(edtSettSaveFolder, &QLineEdit::textEdited, this,
            [this](const QString& AText) { FModel.Draft().SaveFolder = AText; });
    connect(edtSettTempFolder, &QLineEdit::textEdited, this,
            [this](const QString& AText) { FModel.Draft().PathTemp = AText; });
    // A cancelled dialog returns an empty path, and the folder already entered then stays as it
    // is.
    const auto pickFolder = [this](QLineEdit* AEdit, QString TConfigDraft::*AField) {
        const QString folder =
            QFileDialog::getExistingDirectory(this, LocalizedText(txtChooseAFolder), AEdit->text());
        if (folder.isEmpty())
            return;
        AEdit->setText(folder);
        FModel.Draft().*AField = folder;
    };
    connect(btnSettSaveForlder, &QPushButton::clicked, this,
            [this, pickFolder] { pickFolder(edtSettSaveFolder, &TConfigDraft::SaveFolder); });
    connect(btnSettTempFolder, &QPushButton::clicked, this,
            [this, pickFolder] { pickFolder(edtSettTempFolder, &TConfigDraft::PathTemp); });
    // These three combos store the selected index itself. Localize rebuilds their lists with
    // signals blocked, so a language change does not reset the draft to 0.
    connect(cmbSettTrayAction, &QComboBox::currentIndexChanged, this,
            [this](int AIndex) { FModel.Draft().TrayAction = AIndex; });
    connect(cmbSettExpire, &QComboBox::currentIndexChanged, this,
            [this](int AIndex) { FModel.Draft().LastExpire = AIndex; });
    connect(cmbSettFormatImage, &QComboBox::currentIndexChanged, this,
            [this](int AIndex) { FModel.Draft().UploadFormat = AIndex; });
    // Index -1 arrives when the list is cleared and is ignored. The language is stored as the
    // item's data, the locale id, rather than its position.
    connect(cmbSettLng, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
        if (AIndex >= 0)
            FModel.Draft().Language = cmbSettLng->itemData(AIndex).toInt();
    });
    // The input is stored by device name. The default entry's data is an empty string, so choosing
    // it stores an empty name.
    connect(cmbSettAudioIn, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
        if (AIndex >= 0)
            FModel.Draft().AudioInName = cmbSettAudioIn->itemData(AIndex).toString();
    });
    return page;
}

QWidget* TConfigForm::BuildProxy() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabProxy"));
    auto* layout = new QFormLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    chkProxyUse = new QCheckBox(page);
    chkProxyUse->setObjectName(QStringLiteral("chkProxyUse"));
    FTexts[chkProxyUse] = txtUseAProxyServer;
    layout->addRow(chkProxyUse);
    edtProxyHost = new QLineEdit(page);
    edtProxyHost->setObjectName(QStringLiteral("edtProxyHost"));
    edtProxyPort = new QSpinBox(page);
    edtProxyPort->setObjectName(QStringLiteral("edtProxyPort"));
    // The port is limited to 0 to 65535 and has no step buttons; the user types the number.
    edtProxyPort->setRange(0, 65535);
    edtProxyPort->setButtonSymbols(QAbstractSpinBox::NoButtons);
    edtProxyPort->setMaximumWidth(120);
    auto* hostLabel = new QLabel(page);
    FTexts[hostLabel] = txtHost;
    auto* portLabel = new QLabel(page);
    FTexts[portLabel] = txtPort;
    layout->addRow(hostLabel, edtProxyHost);
    layout->addRow(portLabel, edtProxyPort);
    chkProxyAuthorization = new QCheckBox(page);
    chkProxyAuthorization->setObjectName(QStringLiteral("chkProxyAuthorization"));
    FTexts[chkProxyAuthorization] = txtTheProxyNeedsAPassword;
    layout->addRow(chkProxyAuthorization);
    edtProxyUserName = new QLineEdit(page);
    edtProxyUserName->setObjectName(QStringLiteral("edtProxyUserName"));
    edtProxyPassword = new QLineEdit(page);
    edtProxyPassword->setObjectName(QStringLiteral("edtProxyPassword"));
    edtProxyPassword->setEchoMode(QLineEdit::Password);
    auto* userLabel = new QLabel(page);
    FTexts[userLabel] = txtUserName;
    auto* passwordLabel = new QLabel(page);
    FTexts[passwordLabel] = txtPassword;
    layout->addRow(userLabel, edtProxyUserName);
    layout->addRow(passwordLabel, edtProxyPassword);
    btnProxyCheck = new TBitBtn(page);
    btnProxyCheck->setObjectName(QStringLiteral("btnProxyCheck"));
    FTexts[btnProxyCheck] = txtCheckTheProxy;
    auto* check = new QHBoxLayout;
    check->addWidget(btnProxyCheck);
    check->addStretch(1);
    layout->addRow(QString(), check);
    lblProxyResult = new QLabel(page);
    lblProxyResult->setObjectName(QStringLiteral("lblProxyResult"));
    lblProxyResult->setWordWrap(true);
    lblProxyResult->setTextFormat(Qt::PlainText);
    layout->addRow(lblProxyResult);

    // The proxy handlers below write straight into the draft through this reference, not through
    // FModel calls.
    auto& d = FModel.Draft();
    // The user name and password need both switches on. For example, with the proxy on and
    // authorization off, the host, port and authorization box are enabled, while the user name and
    // password are disabled. Fill repeats this rule without calling the lambda.
    const auto enable = [this] {
        const bool on = chkProxyUse->isChecked();
        for (QWidget* w : std::initializer_list<QWidget*>{edtProxyHost, edtProxyPort, chkProxyAuthorization})
            w->setEnabled(on);
        edtProxyUserName->setEnabled(on && chkProxyAuthorization->isChecked());
        edtProxyPassword->setEnabled(on && chkProxyAuthorization->isChecked());
    };
    connect(chkProxyUse, &QCheckBox::toggled, this, [&d, enable](bool AOn) {
        d.ProxyActive = AOn;
        enable();
    });
    connect(chkProxyAuthorization, &QCheckBox::toggled, this, [&d, enable](bool AOn) {
        d.ProxyAuthorization = AOn;
        enable();
    });
    connect(edtProxyHost, &QLineEdit::textEdited, this, [&d](const QString& AText) { d.ProxyHost = AText; });
    // valueChanged also fires on setValue, which is why Fill blocks the port box while it loads
    // the draft.
    connect(edtProxyPort, &QSpinBox::valueChanged, this, [&d](int AValue) { d.ProxyPort = AValue; });
    connect(edtProxyUserName, &QLineEdit::textEdited, this,
            [&d](const QString& AText) { d.ProxyUser = AText; });
    connect(edtProxyPassword, &QLineEdit::textEdited, this,
            [&d](const QString& AText) { d.ProxyPassword = AText; });
    connect(btnProxyCheck, &QPushButton::clicked, this, [this] { CheckProxy(); });
    return page;
}

QWidget* TConfigForm::BuildServers() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabServers"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* defaultLabel = new QLabel(page);
    defaultLabel->setObjectName(QStringLiteral("lblSrvDefault"));
    FTexts[defaultLabel] = txtDefaultDestination;
    layout->addWidget(defaultLabel);
    auto* choice = new QHBoxLayout;
    rbSrvPixhoard = new QRadioButton(page);
    rbSrvPixhoard->setObjectName(QStringLiteral("rbSrvPixhoard"));
    FTexts[rbSrvPixhoard] = txtPublishWithPixhoard;
    rbSrvYaDisk = new QRadioButton(page);
    rbSrvYaDisk->setObjectName(QStringLiteral("rbSrvYaDisk"));
    FTexts[rbSrvYaDisk] = txtYandexDisk;
    choice->addWidget(rbSrvPixhoard);
    choice->addWidget(rbSrvYaDisk);
    choice->addStretch(1);
    layout->addLayout(choice);

    auto* disk = new QHBoxLayout;
    btnSrvYaDiskConnect = new TBitBtn(page);
    btnSrvYaDiskConnect->setObjectName(QStringLiteral("btnSrvYaDiskConnect"));
    FTexts[btnSrvYaDiskConnect] = txtConnectYandexDisk;
    btnSrvYaDiskDisconnect = new TBitBtn(page);
    btnSrvYaDiskDisconnect->setObjectName(QStringLiteral("btnSrvYaDiskDisconnect"));
    FTexts[btnSrvYaDiskDisconnect] = txtDisconnect;
    disk->addWidget(btnSrvYaDiskConnect);
    disk->addWidget(btnSrvYaDiskDisconnect);
    disk->addStretch(1);
    layout->addLayout(disk);
    lblSrvYaDiskLogin = new QLabel(page);
    lblSrvYaDiskLogin->setObjectName(QStringLiteral("lblSrvYaDiskLogin"));
    lblSrvYaDiskLogin->setTextFormat(Qt::PlainText);
    lblSrvYaDiskSpace = new QLabel(page);
    lblSrvYaDiskSpace->setObjectName(QStringLiteral("lblSrvYaDiskSpace"));
    layout->addWidget(lblSrvYaDiskLogin);
    layout->addWidget(lblSrvYaDiskSpace);

    layout->addSpacing(8);
    auto* ftpLabel = new QLabel(page);
    ftpLabel->setObjectName(QStringLiteral("lblSrvFtp"));
    FTexts[ftpLabel] = txtMyFTPServers;
    layout->addWidget(ftpLabel);
    auto* ftp = new QHBoxLayout;
    auto* listSide = new QVBoxLayout;
    lstSrv = new QListWidget(page);
    lstSrv->setObjectName(QStringLiteral("lstSrv"));
    lstSrv->setMaximumWidth(190);
    btnSrvAdd = new TBitBtn(page);
    btnSrvAdd->setObjectName(QStringLiteral("btnSrvAdd"));
    FTexts[btnSrvAdd] = txtAddAnFTPServer;
    listSide->addWidget(lstSrv, 1);
    listSide->addWidget(btnSrvAdd);
    ftp->addLayout(listSide);

    pnlSrvDetails = new QWidget(page);
    pnlSrvDetails->setObjectName(QStringLiteral("pnlSrvDetails"));
    auto* details = new QFormLayout(pnlSrvDetails);
    details->setContentsMargins(0, 0, 0, 0);
    // Makes one labelled edit on the server details panel. Every keystroke in it calls
    // StoreServerFields.
    const auto field = [this, details](const char* AName, TTextId AText) {
        auto* edit = new QLineEdit(pnlSrvDetails);
        edit->setObjectName(QString::fromLatin1(AName));
        auto* label = new QLabel(pnlSrvDetails);
        FTexts[label] = AText;
        details->addRow(label, edit);
        connect(edit, &QLineEdit::textEdited, this, [this] { StoreServerFields(); });
        return edit;
    };
    edtSrvName = field("edtSrvName", txtName);
    edtSrvAddress = field("edtSrvAddress", txtAddress);
    edtSrvUserName = field("edtSrvUserName", txtUserName);
    edtSrvPassword = field("edtSrvPassword", txtPassword);
    edtSrvPassword->setEchoMode(QLineEdit::Password);
    edtSrvFolder = field("edtSrvFolder", txtFolder);
    edtSrvBaseURL = field("edtSrvBaseURL", txtLinkPrefix);
    chkSrvPassiveMode = new QCheckBox(pnlSrvDetails);
    chkSrvPassiveMode->setObjectName(QStringLiteral("chkSrvPassiveMode"));
    FTexts[chkSrvPassiveMode] = txtPassiveMode;
    details->addRow(QString(), chkSrvPassiveMode);
    connect(chkSrvPassiveMode, &QCheckBox::toggled, this, [this] { StoreServerFields(); });
    auto* actions = new QHBoxLayout;
    btnSrvCheck = new TBitBtn(pnlSrvDetails);
    btnSrvCheck->setObjectName(QStringLiteral("btnSrvCheck"));
    FTexts[btnSrvCheck] = txtCheck;
    btnSrvDel = new TBitBtn(pnlSrvDetails);
    btnSrvDel->setObjectName(QStringLiteral("btnSrvDel"));
    FTexts[btnSrvDel] = txtDelete;
    actions->addWidget(btnSrvCheck);
    actions->addWidget(btnSrvDel);
    actions->addStretch(1);
    details->addRow(actions);
    lblSrvResult = new QLabel(pnlSrvDetails);
    lblSrvResult->setObjectName(QStringLiteral("lblSrvResult"));
    lblSrvResult->setWordWrap(true);
    lblSrvResult->setTextFormat(Qt::PlainText);
    details->addRow(lblSrvResult);
    ftp->addWidget(pnlSrvDetails, 1);
    layout->addLayout(ftp, 1);

    // The default destination is 0 for the program's own service and 1 for the cloud disk. Fill
    // maps 1 back to the disk button and any other value to the own service.
    connect(rbSrvPixhoard, &QRadioButton::toggled, this, [this](bool AOn) {
        if (AOn)
            FModel.Draft().DefaultDestination = 0;
    });
    connect(rbSrvYaDisk, &QRadioButton::toggled, this, [this](bool AOn) {
        if (AOn)
            FModel.Draft().DefaultDestination = 1;
    });
    // While FFilling is set, row changes are ignored, so rebuilding the list does not select a
    // server by itself.
    connect(lstSrv, &QListWidget::currentRowChanged, this, [this](int ARow) {
        if (!FFilling)
            SelectServer(ARow);
    });
    // AddServer returns the new entry's index. The list is rebuilt first so that row exists, then
    // it is selected and the name field takes focus.
    connect(btnSrvAdd, &QPushButton::clicked, this, [this] {
        const int index = FModel.AddServer(LocalizedText(txtNew));
        FillServers();
        SelectServer(index);
        edtSrvName->setFocus();
    });
    // FEditServer below 0 means no server is selected. The selection then moves to the same row or
    // the new last one: deleting index 2 of three leaves two and selects min(2, 1) = 1, while
    // deleting the only server gives min(0, -1) = -1.
    connect(btnSrvDel, &QPushButton::clicked, this, [this] {
        if (FEditServer < 0)
            return;
        FModel.DeleteServer(FEditServer);
        const int next = std::min(FEditServer, int(FModel.Servers().size()) - 1);
        FillServers();
        SelectServer(next);
    });
    connect(btnSrvCheck, &QPushButton::clicked, this, [this] { CheckServer(); });
    connect(btnSrvYaDiskConnect, &QPushButton::clicked, this, [this] {
        if (FEnv.ConnectDisk)
            FEnv.ConnectDisk();
    });
    connect(btnSrvYaDiskDisconnect, &QPushButton::clicked, this, [this] {
        // A token is not a draft value: it is gone at once, as the disk's own sign-out is.
        FEnv.Config->SetUploadYandexToken(QString());
        // RefreshAccount then enables Connect, disables Disconnect and shows the not-connected
        // text.
        FEnv.Config->SetUploadYandexLogin(QString());
        RefreshAccount();
    });
    return page;
}

void TConfigForm::Fill() {
    // Signals are blocked while the draft is loaded, so the controls' handlers do not write the
    // same values back. The proxy and destination blockers hold until the function returns,
    // including during FillServers and RefreshAccount.
    FFilling = true;
    const TConfigDraft& d = FModel.Draft();
    for (const TSwitchRow& entry : CSwitches) {
        QCheckBox* box = Switches[QString::fromLatin1(entry.Name)];
        const QSignalBlocker blocker(box);
        box->setChecked(d.*entry.Field);
    }
    // The scaling switch follows the DPI-aware value here, because its box was set with signals
    // blocked and its handler did not run.
    Switches[QStringLiteral("chkSettDPIScale")]->setEnabled(!d.DPIAware);
    edtSettSaveFolder->setText(d.SaveFolder);
    edtSettTempFolder->setText(d.PathTemp);
    for (int id : CEditableHotKeys)
        ShowHotKey(id);
    const QSignalBlocker proxyBlocker(chkProxyUse);
    const QSignalBlocker authorizationBlocker(chkProxyAuthorization);
    const QSignalBlocker portBlocker(edtProxyPort);
    const QSignalBlocker serviceBlocker(rbSrvPixhoard);
    const QSignalBlocker diskBlocker(rbSrvYaDisk);
    chkProxyUse->setChecked(d.ProxyActive);
    edtProxyHost->setText(d.ProxyHost);
    edtProxyPort->setValue(d.ProxyPort);
    chkProxyAuthorization->setChecked(d.ProxyAuthorization);
    edtProxyUserName->setText(d.ProxyUser);
    edtProxyPassword->setText(d.ProxyPassword);
    for (QWidget* w : std::initializer_list<QWidget*>{edtProxyHost, edtProxyPort, chkProxyAuthorization})
        w->setEnabled(d.ProxyActive);
    edtProxyUserName->setEnabled(d.ProxyActive && d.ProxyAuthorization);
    edtProxyPassword->setEnabled(d.ProxyActive && d.ProxyAuthorization);
    (d.DefaultDestination == 1 ? rbSrvYaDisk : rbSrvPixhoard)->setChecked(true);
    FFilling = false;
    FillServers();
    // The first server is shown for editing, or none when the list is empty.
    SelectServer(FModel.Servers().empty() ? -1 : 0);
    RefreshAccount();
}

void TConfigForm::Localize() {
    // Runs at construction and again whenever the language changes. Widgets in FTexts that are
    // neither labels nor buttons are skipped.
    TCustomDlgForm::Localize();
    setWindowTitle(LocalizedText(txtProgramSettings));
    for (const auto& [widget, text] : FTexts) {
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(LocalizedText(text));
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setText(LocalizedText(text));
    }
    const TConfigDraft& d = FModel.Draft();
    // Rebuilds a combo without signals and selects ACurrent when it lies within the list,
    // otherwise the first item. For example, a stored tray action of 9 selects entry 0.
    const auto refill = [](QComboBox* ABox, const QStringList& AItems, int ACurrent) {
        const QSignalBlocker blocker(ABox);
        ABox->clear();
        ABox->addItems(AItems);
        ABox->setCurrentIndex(ACurrent >= 0 && ACurrent < AItems.size() ? ACurrent : 0);
    };
    QStringList items;
    for (TTextId text : CTrayActions)
        items << LocalizedText(text);
    refill(cmbSettTrayAction, items, d.TrayAction);
    items.clear();
    for (TTextId text : CExpiries)
        items << LocalizedText(text);
    refill(cmbSettExpire, items, d.LastExpire);
    // The picture format index is stored as is: 0 is automatic, then png, jpeg, gif, bmp and tiff
    // in that order.
    refill(cmbSettFormatImage,
           {LocalizedText(txtAuto), QStringLiteral("png"), QStringLiteral("jpeg"), QStringLiteral("gif"),
            QStringLiteral("bmp"), QStringLiteral("tiff")},
           d.UploadFormat);
    {
        const QSignalBlocker blocker(cmbSettLng);
        cmbSettLng->clear();
        // The environment's language list wins. The global localizer's languages are added only
        // when that list is empty. The current entry is found by locale id, and a missing one
        // falls back to the first.
        for (const auto& [locale, name] : FEnv.Languages)
            cmbSettLng->addItem(name, locale);
        const auto localizer = GlobalLocalizer();
        const auto languages = FEnv.Languages.empty() && localizer ? localizer->Languages() : nullptr;
        for (int i = 0; languages && i < languages->Count(); ++i)
            cmbSettLng->addItem(languages->Item(i)->Name(), languages->Item(i)->LocaleID());
        cmbSettLng->setCurrentIndex(std::max(cmbSettLng->findData(d.Language), 0));
    }
    {
        const QSignalBlocker blocker(cmbSettAudioIn);
        // The default entry keeps index 0 with empty data. Later calls only rename it, so device
        // names the audio callback added stay in the list.
        if (cmbSettAudioIn->count() == 0)
            cmbSettAudioIn->addItem(LocalizedText(txtDefault), QString());
        else
            cmbSettAudioIn->setItemText(0, LocalizedText(txtDefault));
    }
    RefreshAccount();
}

void TConfigForm::AskForBanner() {
    // The banner is asked for only for a signed-in user, and the QPointer drops an answer that
    // arrives after the form is gone.
    if (!FEnv.QueryBanner || !FEnv.Config->GetPXHUserActive())
        return;
    FEnv.QueryBanner([form = QPointer<TConfigForm>(this)](TIntrusivePtr<TPromoData> ABanner) {
        if (form)
            form->SetBanner(std::move(ABanner));
    });
}

bool TConfigForm::eventFilter(QObject* AWatched, QEvent* AEvent) {
    // The banner's areas each lead to a page of their own.
    if (AWatched == imgPrfPromo && AEvent->type() == QEvent::MouseButtonRelease && FBanner) {
        // The click position is in the banner label's own coordinates. A click on the banner is
        // consumed even when no area URL matches it.
        const QPoint at = static_cast<QMouseEvent*>(AEvent)->position().toPoint();
        const QString url = FBanner->GetAreaURL(at.x(), at.y());
        if (!url.isEmpty() && FEnv.OpenURL)
            FEnv.OpenURL(url);
        return true;
    }
    return TCustomDlgForm::eventFilter(AWatched, AEvent);
}

void TConfigForm::changeEvent(QEvent* AEvent) {
    // A browser sign-in or a disk token may have arrived while the user was elsewhere.
    if (AEvent->type() == QEvent::ActivationChange && isActiveWindow())
        RefreshAccount();
    TCustomDlgForm::changeEvent(AEvent);
}

void TConfigForm::SetBanner(TIntrusivePtr<TPromoData> ABanner) {
    FBanner = std::move(ABanner);
    // A banner without an image keeps whatever pixmap was there. RefreshAccount decides whether
    // the banner shows at all.
    if (FBanner && !FBanner->GetImage().isNull())
        imgPrfPromo->setPixmap(QPixmap::fromImage(FBanner->GetImage()));
    RefreshAccount();
}

void TConfigForm::ShowPage(int AIndex) {
    if (AIndex < 0 || AIndex >= CPageCount)
        return;
    tcConfig->setCurrentIndex(AIndex);
    // The side button is checked as well, so the buttons match the page when the page is chosen
    // from code.
    if (QAbstractButton* button = grpSide->button(AIndex))
        button->setChecked(true);
}

void TConfigForm::RefreshAccount() {
    // These values come from the configuration, not the draft, so sign-ins and disk tokens that
    // are stored at once appear without any apply step.
    const IConfig& c = *FEnv.Config;
    const bool active = c.GetPXHUserActive();
    pnlPrfSignedOut->setVisible(!active);
    pnlPrfSignedIn->setVisible(active);
    lblPrfLoginName->setText(active ? LocalizedFormat(txtSignedInAs, {c.GetPXHUser()}) : QString());
    // The signed-out user name field is prefilled from the configuration only when it is empty, so
    // text the user typed is never overwritten.
    if (!active && edtPrfUserName->text().isEmpty())
        edtPrfUserName->setText(c.GetPXHUser());
    const bool token = !c.GetUploadYandexToken().isEmpty();
    btnSrvYaDiskConnect->setEnabled(!token);
    btnSrvYaDiskDisconnect->setEnabled(token);
    const QString login = c.GetUploadYandexLogin();
    // The connected text needs both a token and a login. A token without a login shows not
    // connected, even though Disconnect is enabled.
    lblSrvYaDiskLogin->setText(token && !login.isEmpty() ? LocalizedFormat(txtConnectedAs, {login})
                                                         : LocalizedText(txtNotConnected));
    lblSrvYaDiskSpace->setText(token && !login.isEmpty()
                                   ? LocalizedFormat(txtUsed, {SizeToText(c.GetUploadYandexUsed())}) +
                                         QStringLiteral("   ") +
                                         LocalizedFormat(txtFree, {SizeToText(c.GetUploadYandexFree())})
                                   : QString());
    // The space lines show only when a banner reports a total above zero. A banner with a total of
    // 0 hides both lines.
    const bool space = active && FBanner && FBanner->GetSpaceTotal() > 0;
    lblPrfSpaceUsed->setVisible(space);
    lblPrfSpaceFree->setVisible(space);
    if (space) {
        lblPrfSpaceUsed->setText(LocalizedFormat(txtUsed, {SizeToText(FBanner->GetSpaceUsed())}));
        lblPrfSpaceFree->setText(LocalizedFormat(txtFree, {SizeToText(FBanner->GetSpaceLeft())}));
    }
    imgPrfPromo->setVisible(active && FBanner && !FBanner->GetImage().isNull());
}

} // namespace pxh
