// The settings window's actions: the sign-in, the connection checks, the destinations' details and OK.
#include "base/localizer.h"
#include "base/logger.h"
#include "base/text_ids.h"
#include "net/connection_check.h"
#include "net/disk_api.h"
#include "net/ftp_upload.h"
#include "net/rest_operations.h"
#include "net/service_queries.h"
#include "ops/ui_bridge.h"
#include "ui/config_form.h"

#include <QCloseEvent>
#include <mutex>

namespace pxh {

namespace {

// The sign-in check that tells a refused account from a service that could not be asked: both would
// otherwise end with the same code.
class TSettingsSignIn : public TCheckLoginOperation {
public:
    // Returned only when the base check threw. The form does not read this value: it reads
    // Failure(), which is non-empty only in that case.
    static constexpr int ExitCodeFailed = -3;
    using TCheckLoginOperation::TCheckLoginOperation;
    // Takes the same lock as the writer in DoExecute. An empty result means the base check
    // returned normally, with whatever code it chose.
    QString Failure() const {
        std::lock_guard lock(FLock);
        return FFailure;
    }

protected:
    // Any std::exception from the base check is caught here and its text kept, so the operation
    // ends with a code instead of letting the exception through.
    int DoExecute() override {
        try {
            return TCheckLoginOperation::DoExecute();
        } catch (const std::exception& e) {
            // The program's own exception type carries its own message; any other std::exception
            // gives its what() text, read as UTF-8.
            const auto* own = dynamic_cast<const EPixhoard*>(&e);
            std::lock_guard lock(FLock);
            FFailure = own ? own->Message() : QString::fromUtf8(e.what());
            // An exception without text must still leave Failure() non-empty, because the form
            // takes the empty string to mean that the service answered.
            if (FFailure.isEmpty())
                FFailure = QStringLiteral("?");
        }
        return ExitCodeFailed;
    }

private:
    // Mutable so that the const Failure() can lock it.
    mutable std::mutex FLock;
    QString FFailure;
};

} // namespace

// The account is refreshed at once, then again when the disk info request completes. Without a
// network context or a SendOp, only the first refresh happens.
void TConfigForm::DiskConnected() {
    RefreshAccount();
    const TNetContextPtr context = FEnv.NetContext ? FEnv.NetContext() : nullptr;
    if (!context || !FEnv.SendOp)
        return;
    auto operation = std::make_unique<TYaDiskGetInfoOperation>(context);
    // Both guards are checked later, on the UI side: the QPointer goes null once the form is
    // deleted, and the weak_ptr expires once FAlive's last owner lets it go. The exit code is
    // ignored, so the refresh runs whether the request succeeded or not.
    operation->OnComplete = [form = QPointer<TConfigForm>(this),
                             alive = std::weak_ptr<bool>(FAlive)](TOperation&, int) {
        // The widget work is posted through PostToUi instead of being done inside the completion
        // handler itself.
        PostToUi([form, alive] {
            if (!alive.expired() && form)
                form->RefreshAccount();
        });
    };
    FEnv.SendOp(std::move(operation));
}

// While FFilling is raised, StoreServerFields returns at once, so boxes are not written into a
// draft while the list is rebuilt.
void TConfigForm::FillServers() {
    FFilling = true;
    lstSrv->clear();
    for (const TFtpDraft& server : FModel.Servers())
        lstSrv->addItem(server.Name);
    FFilling = false;
}

// An index outside the list, such as -1, selects nothing. The detail panel is disabled and its
// boxes are filled from an empty draft.
void TConfigForm::SelectServer(int AIndex) {
    auto& servers = FModel.Servers();
    FEditServer = AIndex >= 0 && AIndex < int(servers.size()) ? AIndex : -1;
    pnlSrvDetails->setEnabled(FEditServer >= 0);
    lblSrvResult->clear();
    FFilling = true;
    {
        // The row is set with the list's signals blocked, so moving the selection from code raises
        // no list signal while the details are replaced.
        const QSignalBlocker blocker(lstSrv);
        lstSrv->setCurrentRow(FEditServer);
    }
    const TFtpDraft empty;
    const TFtpDraft& s = FEditServer >= 0 ? servers[FEditServer] : empty;
    edtSrvName->setText(s.Name);
    edtSrvAddress->setText(s.Address);
    edtSrvUserName->setText(s.UserName);
    edtSrvPassword->setText(s.Password);
    edtSrvFolder->setText(s.Folder);
    edtSrvBaseURL->setText(s.BaseURL);
    {
        // The check box gets its own signal blocker; the text boxes are covered only by FFilling.
        const QSignalBlocker blocker(chkSrvPassiveMode);
        chkSrvPassiveMode->setChecked(s.Passive);
    }
    FFilling = false;
}

// Copies the detail boxes into the selected draft. It does nothing while code is filling the boxes
// or when no destination is selected.
void TConfigForm::StoreServerFields() {
    if (FFilling || FEditServer < 0)
        return;
    TFtpDraft& s = FModel.Servers()[FEditServer];
    // Name and base URL are left out of this comparison. Renaming a checked server keeps Checked
    // true, while editing its folder clears it.
    const bool changed = s.Address != edtSrvAddress->text() || s.UserName != edtSrvUserName->text() ||
                         s.Password != edtSrvPassword->text() || s.Folder != edtSrvFolder->text() ||
                         s.Passive != chkSrvPassiveMode->isChecked();
    s.Name = edtSrvName->text();
    s.Address = edtSrvAddress->text();
    s.UserName = edtSrvUserName->text();
    s.Password = edtSrvPassword->text();
    s.Folder = edtSrvFolder->text();
    s.BaseURL = edtSrvBaseURL->text();
    s.Passive = chkSrvPassiveMode->isChecked();
    // A check holds for the values it was made with.
    if (changed)
        s.Checked = false;
    // The list row takes the new name at once, before OK.
    if (QListWidgetItem* item = lstSrv->item(FEditServer))
        item->setText(s.Name);
}

void TConfigForm::ShowMessage(const QString& AText) {
    ShowMessageDialog(AText, this);
}

// User name and password are trimmed. If either is empty, or there is no network context or
// SendOp, the click does nothing.
void TConfigForm::SignIn() {
    const QString user = edtPrfUserName->text().trimmed();
    const QString password = edtPrfPassword->text().trimmed();
    const TNetContextPtr context = FEnv.NetContext ? FEnv.NetContext() : nullptr;
    if (user.isEmpty() || password.isEmpty() || !context || !FEnv.SendOp)
        return;
    // The button stays disabled until the reply re-enables it on either outcome.
    btnPrfSignIn->setEnabled(false);
    lblPrfError->hide();
    auto operation = std::make_unique<TSettingsSignIn>(context, user, password);
    // The reply captures the user and password as typed at the click, so edits made while the
    // check runs do not change what gets stored.
    const auto reply = [form = QPointer<TConfigForm>(this), alive = std::weak_ptr<bool>(FAlive), user,
                        password](int AExitCode, QString AFailure) {
        PostToUi([form, alive, user, password, AExitCode, AFailure] {
            if (alive.expired() || !form)
                return;
            form->btnPrfSignIn->setEnabled(true);
            IConfig& config = *form->FEnv.Config;
            // A non-empty failure means the check threw. The error label shows it, and the config
            // is not touched.
            if (!AFailure.isEmpty()) {
                // The service could not be asked: the account stays as it was.
                form->lblPrfError->setText(LocalizedText(txtError) + QStringLiteral(": ") + AFailure);
                form->lblPrfError->show();
                return;
            }
            // The service answered, so the typed account is stored even when refused; it is marked
            // active only for exit code 0.
            config.SetPXHUser(user);
            config.SetPXHPassword(password);
            config.SetPXHUserActive(AExitCode == 0);
            if (AExitCode != 0) {
                form->lblPrfError->setText(LocalizedText(txtIncorrectUsernameAndOrPassword));
                form->lblPrfError->show();
            } else {
                ZRLog(QStringLiteral("TConfigForm: signed in as ") + user);
                form->edtPrfPassword->clear();
                const int expire = config.GetLastExpire();
                // A stored expiry of 1 to 3 is kept, and anything else becomes 3. For example, 0
                // becomes 3 and 2 stays 2. The same number is written to the config and the draft
                // and used as the combo box index.
                const int kept = expire >= 1 && expire <= 3 ? expire : 3;
                config.SetLastExpire(kept);
                form->FModel.Draft().LastExpire = kept;
                // The combo box is moved with its signals blocked, since the config and the draft
                // already hold the value.
                const QSignalBlocker blocker(form->cmbSettExpire);
                form->cmbSettExpire->setCurrentIndex(kept);
                form->AskForBanner();
            }
            // Runs after both a refusal and a success, so the account display and any listener see
            // the new state.
            form->RefreshAccount();
            if (form->FEnv.AccountChanged)
                form->FEnv.AccountChanged();
        });
    };
    // The failure is read here, in the completion handler, and handed to the reply by value.
    operation->OnComplete = [reply](TOperation& AOperation, int AExitCode) {
        const QString failure = static_cast<TSettingsSignIn&>(AOperation).Failure();
        if (!failure.isEmpty())
            ZRLog(QStringLiteral(" TPixhoardEngine.OperationException  TCheckLoginOperation: ") + failure);
        reply(AExitCode, failure);
    };
    ZRLog(QStringLiteral("TConfigForm.btnPrfSignInClick GetOpThread.SendCommand"));
    FEnv.SendOp(std::move(operation));
}

// The model clears the account in the config. The window then mirrors the same defaults, expiry
// index 3 and short links off, with signals blocked so the draft is not changed twice.
void TConfigForm::SignOut() {
    FModel.SignOut();
    FBanner = nullptr;
    edtPrfPassword->clear();
    {
        const QSignalBlocker blocker(cmbSettExpire);
        cmbSettExpire->setCurrentIndex(3);
    }
    {
        QCheckBox* shortLinks = Switches[QStringLiteral("chkSettShortLinks")];
        const QSignalBlocker blocker(shortLinks);
        shortLinks->setChecked(false);
    }
    RefreshAccount();
    if (FEnv.AccountChanged)
        FEnv.AccountChanged();
}

// A check already running is recognised by the "busy" property, so a second click is ignored.
void TConfigForm::CheckProxy() {
    const TNetContextPtr context = FEnv.NetContext ? FEnv.NetContext() : nullptr;
    if (!context || !FEnv.SendOp || btnProxyCheck->property("busy").toBool())
        return;
    const TConfigDraft& d = FModel.Draft();
    // Only the proxy in the draft is checked, and only when it is switched on with a host and a
    // positive port; otherwise the label says what to enter and nothing is sent. Unlike Validate,
    // no upper port bound is checked here.
    if (!d.ProxyActive || d.ProxyHost.trimmed().isEmpty() || d.ProxyPort < 1) {
        lblProxyResult->setText(LocalizedText(txtEnterTheProxyServersHostAndAPort));
        return;
    }
    TTransferSettings settings = TransferSettingsFor(*context);
    // The proxy is forced on with the draft's values (host trimmed), whatever the context's own
    // transfer settings hold.
    settings.Proxy = {true,        d.ProxyHost.trimmed(), d.ProxyPort, d.ProxyAuthorization,
                      d.ProxyUser, d.ProxyPassword};
    auto operation = TConnectionCheckOperation::Http(std::move(settings), FEnv.ServiceRoot);
    lblProxyResult->setText(LocalizedText(txtChecking));
    // Busy rather than disabled: a disabled button would hand the focus on, to Delete below it.
    btnProxyCheck->setProperty("busy", true);
    operation->OnComplete = [form = QPointer<TConfigForm>(this),
                             alive = std::weak_ptr<bool>(FAlive)](TOperation& AOperation, int AExitCode) {
        const QString failure = static_cast<TConnectionCheckOperation&>(AOperation).Failure();
        PostToUi([form, alive, failure, AExitCode] {
            if (alive.expired() || !form)
                return;
            form->btnProxyCheck->setProperty("busy", false);
            // Exit code 0 means the proxy answered; any other code puts the failure text into the
            // message.
            form->lblProxyResult->setText(
                AExitCode == 0 ? LocalizedText(txtTheProxyServerAnswers)
                               : LocalizedFormat(txtTheConnectionCouldNotBeChecked, {failure}));
        });
    };
    FEnv.SendOp(std::move(operation));
}

// Returns when no destination is selected, when the network or SendOp is missing, or while a
// previous check is busy.
void TConfigForm::CheckServer() {
    const TNetContextPtr context = FEnv.NetContext ? FEnv.NetContext() : nullptr;
    if (FEditServer < 0 || !context || !FEnv.SendOp || btnSrvCheck->property("busy").toBool())
        return;
    // Stores the boxes first, so the check uses exactly what the window shows.
    StoreServerFields();
    const TFtpDraft& s = FModel.Servers()[FEditServer];
    // A temporary server built from the draft, used only to derive the FTP target. Address and
    // folder are trimmed, as ApplyServers will store them.
    const auto probe = MakeInterfaced<TUploadServer>(ustFTP, s.Name, s.BaseURL, s.Address.trimmed(),
                                                     s.Folder.trimmed(), s.UserName, s.Password, s.Passive);
    // The check goes through the proxy being edited, as the uploads will after OK.
    TTransferSettings settings = TransferSettingsFor(*context);
    const TConfigDraft& d = FModel.Draft();
    // Unlike CheckProxy, the draft's on/off switch is kept, so a proxy that is switched off is not
    // used.
    settings.Proxy = {d.ProxyActive,        d.ProxyHost.trimmed(), d.ProxyPort,
                      d.ProxyAuthorization, d.ProxyUser,           d.ProxyPassword};
    auto operation = TConnectionCheckOperation::Ftp(std::move(settings), FtpTargetOf(*probe));
    lblSrvResult->setText(LocalizedText(txtChecking));
    btnSrvCheck->setProperty("busy", true);
    // The draft is found again by identity: the list may change while the check runs.
    const int index = FEditServer;
    const QString name = s.Name;
    operation->OnComplete = [form = QPointer<TConfigForm>(this), alive = std::weak_ptr<bool>(FAlive), index,
                             name](TOperation& AOperation, int AExitCode) {
        const QString failure = static_cast<TConnectionCheckOperation&>(AOperation).Failure();
        PostToUi([form, alive, failure, AExitCode, index, name] {
            if (alive.expired() || !form)
                return;
            form->btnSrvCheck->setProperty("busy", false);
            auto& servers = form->FModel.Servers();
            // The result is kept only if the same index still holds a server of the same name. If
            // that server was deleted and another one now sits there, the result is dropped. The
            // label changes only while that row is still the one being edited.
            if (index < int(servers.size()) && servers[index].Name == name)
                servers[index].Checked = AExitCode == 0;
            if (form->FEditServer == index)
                form->lblSrvResult->setText(AExitCode == 0 ? LocalizedText(txtTheServerAnswers) : failure);
        });
    };
    FEnv.SendOp(std::move(operation));
}

// Stores the boxes first so unsaved edits count. On a validation problem, the message is shown and
// false is returned, leaving the model unapplied.
bool TConfigForm::Accept() {
    StoreServerFields();
    const QString problem = FModel.Validate();
    if (!problem.isEmpty()) {
        ShowMessage(problem);
        return false;
    }
    const TConfigEffects effects = FModel.Apply();
    // FDone keeps closeEvent from cancelling what was just applied.
    FDone = true;
    if (FEnv.Applied)
        FEnv.Applied(effects);
    return true;
}

void TConfigForm::hideEvent(QHideEvent* AEvent) {
    // A box that had the focus gave the keys up; they come back whatever closes the window.
    FModel.HoldHotKeys();
    TCustomDlgForm::hideEvent(AEvent);
}

// Closing without OK restores the hot keys as they were loaded. FDone makes this happen once, and
// never after Accept.
void TConfigForm::closeEvent(QCloseEvent* AEvent) {
    if (!FDone) {
        FModel.Cancel();
        FDone = true;
    }
    TCustomDlgForm::closeEvent(AEvent);
}

} // namespace pxh
