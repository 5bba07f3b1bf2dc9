// The settings window: the account, the general switches, the hot keys, the proxy and the destinations,
// edited on a copy that OK writes back and saves once and Cancel drops.
#pragma once

#include "engine/pixhoard.h"
#include "model/promo_data.h"
#include "net/net_context.h"
#include "ops/operation.h"
#include "ops/platform_services.h"
#include "ui/config_form_model.h"
#include "widgets/dialog_forms.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <functional>
#include <map>
#include <memory>

namespace pxh {

class THotKeyEdit;

class TConfigForm : public TCustomDlgForm {
    Q_OBJECT
public:
    struct TEnvironment {
        IConfigPtr Config;
        // Opens a link in the browser.
        std::function<void(const QString& AUrl)> OpenURL;
        // The service root the account's pages live on, ending in "/".
        QString ServiceRoot;
        // The operations' thread and the context they run in; without them nothing is checked.
        std::function<void(std::unique_ptr<TOperation>)> SendOp;
        std::function<TNetContextPtr()> NetContext;
        // The sound inputs, answered later on the UI thread; without it only "Default" is offered.
        std::function<void(std::function<void(const TAudioInputs&)>)> QueryAudioInputs;
        // The languages offered: locale ID and name.
        std::vector<std::pair<std::int32_t, QString>> Languages;
        // After OK wrote the settings: the language, the drop zone, the start at log-on, the restart offer.
        std::function<void(const TConfigEffects&)> Applied;
        // The account was signed in or out: the menu and the send panels follow.
        std::function<void()> AccountChanged;
        // Opens the browser sign-in of that kind ("vk", "fb") and waits for its key.
        std::function<void(const QString& AType)> SocialSignIn;
        // Opens the cloud disk's authorization in the browser and waits for its token.
        std::function<void()> ConnectDisk;
        // The account's banner with its space figures, answered on the UI thread (null when none came).
        std::function<void(std::function<void(TIntrusivePtr<TPromoData>)>)> QueryBanner;
        // Asks the service for a newer version and says so when there is none.
        std::function<void()> CheckUpdates;
    };

    TConfigForm(TEnvironment AEnvironment, IPXHHotKeysService& AHotKeys, QWidget* AParent = nullptr);
    ~TConfigForm() override;

    TConfigFormModel& Model() { return FModel; }
    void Localize() override;
    // The profile and the destinations as the configuration has them now (a sign-in, a new disk token).
    void RefreshAccount();
    // Shows the account's banner and space; null hides them.
    void SetBanner(TIntrusivePtr<TPromoData> ABanner);
    // A new cloud-disk token arrived: the disk's login and space are asked for.
    void DiskConnected();
    // Shows the page of that side-bar index (0 profile … 4 destinations).
    void ShowPage(int AIndex);

    QWidget* sbSide = nullptr;
    QButtonGroup* grpSide = nullptr;
    QStackedWidget* tcConfig = nullptr;
    QWidget* tabProfile = nullptr;
    QWidget* tabMain = nullptr;
    QWidget* tabHotKeys = nullptr;
    QWidget* tabProxy = nullptr;
    QWidget* tabServers = nullptr;
    TBitBtn* btnOk = nullptr;
    TBitBtn* btnCancel = nullptr;

    // Profile
    QLineEdit* edtPrfUserName = nullptr;
    QLineEdit* edtPrfPassword = nullptr;
    TBitBtn* btnPrfSignIn = nullptr;
    QLabel* lblPrfError = nullptr;
    QLabel* lblPrfNewUser = nullptr;
    QLabel* lblPrfForgotPassword = nullptr;
    QLabel* lblPrfSignInVK = nullptr;
    QLabel* lblPrfSignInFB = nullptr;
    QLabel* lblPrfLoginName = nullptr;
    QLabel* lblPrfUserUrl = nullptr;
    QLabel* lblPrfAccoutSett = nullptr;
    QLabel* lblPrfLogOff = nullptr;
    QLabel* lblPrfFeedback = nullptr;
    QLabel* lblPrfSpaceFree = nullptr;
    QLabel* lblPrfSpaceUsed = nullptr;
    QLabel* imgPrfPromo = nullptr;
    QWidget* pnlPrfSignedOut = nullptr;
    QWidget* pnlPrfSignedIn = nullptr;

    // Main
    std::map<QString, QCheckBox*> Switches;
    QComboBox* cmbSettTrayAction = nullptr;
    QComboBox* cmbSettExpire = nullptr;
    QComboBox* cmbSettLng = nullptr;
    QComboBox* cmbSettFormatImage = nullptr;
    QComboBox* cmbSettAudioIn = nullptr;
    QLineEdit* edtSettSaveFolder = nullptr;
    TBitBtn* btnSettSaveForlder = nullptr;
    QLineEdit* edtSettTempFolder = nullptr;
    TBitBtn* btnSettTempFolder = nullptr;
    QLabel* lblSettCheckUpdates = nullptr;

    // Hot keys
    std::map<int, THotKeyEdit*> HotKeyBoxes;
    QLabel* lblHKMessage = nullptr;
    TBitBtn* btnHKSetDefault = nullptr;
    TBitBtn* btnHKClear = nullptr;

    // Proxy
    QCheckBox* chkProxyUse = nullptr;
    QLineEdit* edtProxyHost = nullptr;
    QSpinBox* edtProxyPort = nullptr;
    QCheckBox* chkProxyAuthorization = nullptr;
    QLineEdit* edtProxyUserName = nullptr;
    QLineEdit* edtProxyPassword = nullptr;
    TBitBtn* btnProxyCheck = nullptr;
    QLabel* lblProxyResult = nullptr;

    // Destinations
    QRadioButton* rbSrvPixhoard = nullptr;
    QRadioButton* rbSrvYaDisk = nullptr;
    QListWidget* lstSrv = nullptr;
    TBitBtn* btnSrvAdd = nullptr;
    QWidget* pnlSrvDetails = nullptr;
    QLineEdit* edtSrvName = nullptr;
    QLineEdit* edtSrvAddress = nullptr;
    QLineEdit* edtSrvUserName = nullptr;
    QLineEdit* edtSrvPassword = nullptr;
    QCheckBox* chkSrvPassiveMode = nullptr;
    QLineEdit* edtSrvFolder = nullptr;
    QLineEdit* edtSrvBaseURL = nullptr;
    TBitBtn* btnSrvCheck = nullptr;
    TBitBtn* btnSrvDel = nullptr;
    QLabel* lblSrvResult = nullptr;
    TBitBtn* btnSrvYaDiskConnect = nullptr;
    TBitBtn* btnSrvYaDiskDisconnect = nullptr;
    QLabel* lblSrvYaDiskLogin = nullptr;
    QLabel* lblSrvYaDiskSpace = nullptr;

    // The hot-key box's callbacks.
    void HotKeyBoxEntered(int AId);
    void HotKeyBoxLeft(int AId);
    void HotKeyPressed(int AId, int AValue);
    void HotKeyEscaped(int AId);

    // OK: the draft checked and written; false (with the reason shown) when it cannot be.
    bool Accept();
    // The FTP destination in the callout, or -1.
    int EditServer() const { return FEditServer; }
    void SelectServer(int AIndex);

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;

private:
    QWidget* BuildProfile();
    QWidget* BuildMain();
    QWidget* BuildHotKeys();
    void DetachHotKeyBoxes();
    QWidget* BuildProxy();
    QWidget* BuildServers();
    void Fill();
    void FillServers();
    void ShowHotKey(int AId);
    void SetBoxStyle(QWidget* ABox, const char* AStyle);
    void SignIn();
    void AskForBanner();
    void SignOut();
    void CheckProxy();
    void CheckServer();
    void StoreServerFields();
    void ShowMessage(const QString& AText);
    QString Page(const QString& APath) const;
    QLabel* LinkLabel(const QString& AName, QWidget* AParent, std::function<void()> AAction);

    TEnvironment FEnv;
    TIntrusivePtr<TPromoData> FBanner;
    TConfigFormModel FModel;
    int FEditServer = -1;
    bool FFilling = false;
    bool FDone = false;
    std::map<QWidget*, int> FTexts;
    // Replies of operations started here die with the form.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

} // namespace pxh
