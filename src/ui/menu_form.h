// The tray menu: the capture actions, the running upload, the latest uploads and the account's links.
#pragma once

#include "engine/operation_view.h"
#include "model/pixhoard_config.h"
#include "model/promo_data.h"
#include "model/upload_history.h"
#include "ops/platform_services.h"
#include "ui/history_list.h"
#include "ui/menu_sign_in.h"
#include "widgets/glyph_buttons.h"
#include "widgets/pxh_form.h"

#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <functional>

namespace pxh {

class TOutsideClickWatch;

// The pending action of a capture button, run once the menu is gone from the screen.
enum class TMenuAction { maNone = 0, maScreen = 1, maWindow = 2, maFiles = 3, maClipboard = 4, maVideo = 5 };

// How the check of a typed account ended: only a refusal says the name or the password is wrong.
enum class TLoginCheck { lcValid, lcRefused, lcFailed };

class TMenuForm : public TCustomPXHForm {
    Q_OBJECT
public:
    using TLoginReply = std::function<void(TLoginCheck ACheck, const QString& AReason)>;
    // What the menu reaches outside itself; empty functions are skipped.
    struct TEnvironment {
        IConfigPtr Config;
        // The sign-in window shared with the command channel; required.
        TPendingSignIn* PendingSignIn = nullptr;
        std::function<IUploadHistoryPtr()> History;
        QString HistoryFolder;
        QString ServiceRoot; // ends in "/"
        QString Version;
        std::function<QDateTime()> Now;
        std::function<QString()> LanguageCode;
        std::function<void(TMenuAction)> Publish;
        std::function<void(const QString& AUrl)> PublishImageFromWeb;
        std::function<void()> ExtractResources;
        std::function<void()> CheckUpdates;
        std::function<void(const QString& AUrl)> OpenURL;
        std::function<void(const QString& AText)> CopyText;
        std::function<void(const QString& ATitle, const QString& AText)> Notify;
        std::function<bool()> UploadRunning;
        std::function<void()> CancelUpload;
        std::function<void()> ShowSettings;
        // Checks an account against the service; AReply on the UI thread, with the reason of a failure that
        // is no refusal (empty when there is none to tell).
        std::function<void(const QString& AUser, const QString& APassword, TLoginReply AReply)> CheckLogin;
        // Turns a social sign-in key into an account; AReply on the UI thread.
        std::function<void(const QString& AKey, TSocialSignIn::TReply AReply)> SocialLogin;
        // The status a page of the service answers with (0: no answer); AReply on the UI thread.
        std::function<void(const QString& AUrl, std::function<void(long AStatus)> AReply)> ProbePage;
        std::function<void()> Exit;
        // Asks the service for the account's banner; AReply gets it (or null) on the UI thread.
        std::function<void(std::function<void(TIntrusivePtr<TPromoData>)> AReply)> QueryBanner;
        // Starts watching for a button release anywhere on the screen; null where there is no X display.
        bool WatchOutsideClicks = true;
    };
    // The program's services, the engine's calls and the upload thread's query go in through AEnvironment.
    static TEnvironment DefaultEnvironment(IConfigPtr AConfig, IPXHAppService& AApp,
                                           IPXHNotificationService& ANotifications);

    explicit TMenuForm(TEnvironment AEnvironment, QWidget* AParent = nullptr);
    ~TMenuForm() override;

    void Localize() override;
    // Opens the menu with its top-left corner at APointer, inside the work area of the screen under it.
    void ShowMenu(const QPoint& APointer);
    // Opens it at the mouse pointer.
    void ShowAtPointer();
    void FillHistory();

    // The upload thread's events, already on the UI thread.
    void UploadStarted();
    void UploadProgress(int APercent, qint64 ADone, qint64 ATotal, const QString& AInfo);
    void UploadFinished(int AExitCode);

    // Shows the banner picture with its clickable areas; null hides it.
    void SetBanner(TIntrusivePtr<TPromoData> ABanner);
    // The link under a point of the shown banner, in the banner widget's own coordinates.
    QString BannerLinkAt(const QPoint& APos) const;

    // A key line the command channel accepted while a sign-in was pending.
    void SocialKeyArrived(const QString& AKey);
    TSocialSignIn& SocialSignIn() { return *FSocial; }
    // The settings window signed the account in or out.
    void RefreshAccount() { ShowAccountPanels(); }
    // The settings window's social links: the menu keeps the pending sign-in and shows how it goes.
    void BeginSocialSignIn(const QString& AType) { StartSocialSignIn(AType); }

    TMenuAction PendingAction() const { return FPendingAction; }
    void SetPendingAction(TMenuAction AAction);
    void ExecAction();
    bool UploadStripVisible() const;
    int MinimumMenuHeight() const;

    QFrame* pnlTop = nullptr;
    TSpeedBtn* btnConfig = nullptr;
    QLabel* lblCaption = nullptr;
    TSpeedBtn* btnLogo = nullptr;
    QWidget* loUpload = nullptr;
    QLabel* lblUpload = nullptr;
    TSpeedBtn* btnScreen = nullptr;
    TSpeedBtn* btnWindow = nullptr;
    TSpeedBtn* btnFiles = nullptr;
    TSpeedBtn* btnClipboard = nullptr;
    TSpeedBtn* btnVideo = nullptr;
    QWidget* loHistory = nullptr;
    QLabel* lblHistory = nullptr;
    QFrame* loCurrent = nullptr;
    QLabel* lblUploading = nullptr;
    QLabel* lblUploadingCount = nullptr;
    TSpeedBtn* btnAbort = nullptr;
    QProgressBar* pbCurrent = nullptr;
    THistoryList* lbHistory = nullptr;
    QWidget* loSignIn = nullptr;
    QLabel* lblSignInCaption = nullptr;
    QLabel* lblNewUser = nullptr;
    QLineEdit* edtUser = nullptr;
    QLineEdit* edtPassword = nullptr;
    QLabel* lblSignInError = nullptr;
    TBitBtn* btnRegisteredUser = nullptr;
    QLabel* lblSignInVK = nullptr;
    QLabel* lblSignInFB = nullptr;
    QLabel* lblSignInPending = nullptr;
    QLabel* lblSignInCancel = nullptr;
    QFrame* pnlBottom = nullptr;
    QLabel* imgBanner = nullptr;
    TSpeedBtn* btnExit = nullptr;
    TSpeedBtn* btnMyFiles = nullptr;

protected:
    bool event(QEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void keyReleaseEvent(QKeyEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;

private:
    // One builder per panel, each making its controls and wiring them; BuildControls stacks them.
    void BuildControls();
    QWidget* BuildTopBar();
    QWidget* BuildUploadPanel();
    QWidget* BuildHistoryPanel();
    QWidget* BuildUploadStrip();
    QWidget* BuildSignInPanel();
    QWidget* BuildBanner();
    QWidget* BuildBottomBar();
    void UseGlyph(TSpeedBtn* AButton, const char* AStyle);
    void OnZoneClick(int ARow, menu::TZone AZone);
    void OnOutsideRelease();
    void SignIn();
    void StartSocialSignIn(const QString& AType);
    void OnSocialChanged();
    // The social sign-in's pending look; a failure is shown only as it happens, not on a later show.
    void ShowSocialState(bool AWithFailure);
    void ActivateLink(QObject* ALink);
    void ShowAccountPanels();
    void AskForBanner();
    bool UserActive() const;
    void SetOwnHeight(int AHeight);
    QString PartnerQuery() const;
    void Open(const QString& AUrl);

    TEnvironment FEnv;
    TMenuAction FPendingAction = TMenuAction::maNone;
    QTimer FActionTimer;
    std::unique_ptr<TOutsideClickWatch> FOutsideWatch;
    // Resizes the menu makes itself are not the user's height.
    int FOwnResize = 0;
    TIntrusivePtr<TPromoData> FBanner;
    QSize FBannerImageSize;
    bool FBannerAsked = false;
    QDateTime FBannerAskedAt;
    std::unique_ptr<TSocialSignIn> FSocial;
    TSocialSignIn::TState FSocialShown = TSocialSignIn::TState::ssIdle;
    // Takes the pending look away when the window lapses while the menu is open.
    QTimer FSocialLapse;
    int FDragEdge = 0; // 0 none, 1 top, 2 bottom: a manual resize without a window manager
    QPoint FDragStart;
    QRect FDragGeometry;
};

// Hands the engine's upload events to the menu; every other operation is left out.
class TMenuOperationView : public IOperationView {
public:
    void SetMenu(TMenuForm* AMenu) { FMenu = AMenu; }
    void OperationExecute(TOperation& AOperation) override;
    void OperationStateChange(TOperation& AOperation) override;
    void OperationComplete(TOperation& AOperation, int AExitCode) override;

private:
    QPointer<TMenuForm> FMenu;
};

} // namespace pxh
