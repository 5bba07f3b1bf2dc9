// The send panel: the borderless, resizable frame of every form that ends in sending something, with the
// caption, the destination and folder choices, the keep-alive countdown, the password and the Send button.
#pragma once

#include "model/pixhoard_config.h"
#include "ui/send_panel_state.h"
#include "widgets/callout_panel.h"
#include "widgets/dialog_forms.h"
#include "widgets/time_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;

namespace pxh {

class TBusyOverlay;

class TCustomEditForm : public TDlgFormBase {
    Q_OBJECT
public:
    struct TEnvironment {
        IConfigPtr Config;
        QString ServiceRoot;
        // Asks the service for the user's folders, tab-separated; AReply runs later on the UI thread, with
        // an empty text on failure. None: the stored list only.
        std::function<void(std::function<void(const QString&)> AReply)> QueryFolders;
        std::function<void(const QString&)> OpenURL;
        int CountdownTickMs = TKeepAliveCountdown::MinuteMs;
    };
    // The end of a send: AOk, and whether the form then stays open.
    using TSendDone = std::function<void(bool AOk)>;

    static constexpr int TopBarHeight = 55;
    static constexpr int BottomBarHeight = 80;
    static constexpr int NormalPadding = 3;

    explicit TCustomEditForm(TEnvironment AEnvironment, QWidget* AParent = nullptr);
    ~TCustomEditForm() override;

    QFrame* pnlBottom = nullptr;
    TSpeedBtn* btnSettings = nullptr;
    QLineEdit* edtCaption = nullptr;
    QComboBox* cmbFolder = nullptr;
    TStyledTimeComboEdit* edtLastFolderTimeLeft = nullptr;
    TBitBtn* btnSend = nullptr;
    TSpeedBtn* btnSendSocial = nullptr;
    TCalloutPanel* pnlSettings = nullptr;
    QLabel* lblServer = nullptr;
    QComboBox* cmbServer = nullptr;
    QLabel* lblKeepOnServer = nullptr;
    QComboBox* cmbKeepOnServer = nullptr;
    QCheckBox* chkPasswordProtection = nullptr;
    QLineEdit* edtPassword = nullptr;
    QAction* actShowPassword = nullptr; // shows the password while checked
    TCalloutPanel* pnlSend = nullptr;

    bool WasSend() const { return FWasSend; }
    // Escape, the close button or the window manager's close: the user closes, and unsent work is asked
    // about.
    bool UserClose() const { return FUserClose; }
    // An upload of this form is under way; the form waits for its outcome.
    bool Sending() const { return FSending; }
    QString PublishURL() const { return FPublishURL; }

    // The destination the chosen entry stands for; none when it is no longer offered.
    IUploadServerPtr GetServer() const;
    QString GetFolder() const;
    QString GetPassword() const;
    int GetKeepDays() const;
    int KeepAliveMinutes() const { return FCountdown.Minutes(); }
    const TKeepAliveCountdown& Countdown() const { return FCountdown; }
    // Sets the folder keep-alive time and counts down from it.
    void SetKeepAliveMinutes(int AMinutes);

    // Runs the send as Send, Ctrl+Enter and Alt+Enter do; AKeepOpen as with Alt held.
    void RunSend(bool AKeepOpen);
    void SetDarkened(bool AOn);
    void SetBusy(bool AOn);
    bool Busy() const { return FBusy; }
    // The step of the upload the form waits for and its percentage, under the spinner while the form is busy.
    void ShowUploadStep(const QString& AStep, int APercent);
    QString UploadStepText() const;
    // Fills the destination list again (the destinations changed), keeping the chosen destination.
    void RefillDestinations();
    void RefreshFolders();
    void SetFolders(const QString& AUploadFolders);
    // Shows or hides the settings callout.
    void ShowSettings(bool AShow);
    void ChooseShare(TShareTarget ATarget);
    void Localize() override;

protected:
    // Starts the derived form's send; ADone follows, now or later, with the outcome.
    virtual void Send(TSendDone ADone) = 0;
    virtual void LoadSettings();
    virtual void SaveSettings();
    virtual void DestinationChanged();
    // The password controls only while the service is chosen: the other destinations take none.
    void ShowPasswordOnlyForTheService();
    // A title in the middle of the top bar, for forms without a picture to show what they send.
    QLabel* AddTitleLabel();
    void SetupHints() override;
    void DoFirstShow() override;
    // The middle of the form, between the bars.
    QWidget* ClientArea() const { return FClientArea; }
    // Where derived forms put their bottom-bar buttons (before Send) and their information line.
    QHBoxLayout* BottomActions() const { return FBottomActions; }
    QHBoxLayout* BottomInfo() const { return FBottomInfo; }
    QVBoxLayout* SettingsLayout() const { return FSettingsLayout; }
    const TEnvironment& Environment() const { return FEnv; }
    // Puts the callouts in place after a move or resize of what they point at.
    virtual void PlaceCallouts();
    void keyPressEvent(QKeyEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    // Whether the form may close now (derived forms ask about unsaved work).
    virtual bool CanCloseNow() { return true; }
    // For the destructor of a derived form: the exit sequence frees forms without closing them, and their
    // choices are stored all the same, the derived form's own among them.
    void StoreSettingsAtFree();

    bool FWasSend = false;
    bool FUserClose = false;

private:
    void BuildFrame();
    void BuildBottomBar();
    void BuildSettings();
    void BuildShareMenu();
    void FolderChosen(const QString& AText);
    void FolderEdited(const QString& AText);
    void UpdateKeepAliveField();
    void ToggleMaximized();
    void UpdateRestoreGlyph();

    TEnvironment FEnv;
    QWidget* FClientArea = nullptr;
    QHBoxLayout* FBottomActions = nullptr;
    QHBoxLayout* FBottomInfo = nullptr;
    QVBoxLayout* FSettingsLayout = nullptr;
    std::vector<TDestinationEntry> FDestinations;
    QString FPublishURL;
    TKeepAliveCountdown FCountdown;
    std::unique_ptr<TBusyOverlay> FOverlay;
    bool FBusy = false;
    bool FSettingsSaved = false;
    bool FSending = false;
};

} // namespace pxh
