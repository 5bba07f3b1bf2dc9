// The settings window against real peers: the sign-in against the service (a refused password, the right one,
// a service that cannot be reached) and the FTP check against pyftpdlib, each as the user sees it and as the
// configuration keeps it.
#include "base/localizer.h"
#include "base/text_ids.h"
#include "config_form_fixture.h"
#include "net/quiet_desktop.h"
#include "service/service_process.h"
#include "support/case_name.h"
#include "support/peer_process.h"
#include "support/skip.h"
#include "support/temp_root.h"
#include "ui/config_form.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace pxh::test {
namespace {

struct TSignInRow {
    std::string Name;
    QString Password;
    bool ServiceUp;
    bool Active;
    TTextId Shown; // the text the error line starts with; 0 for none
};

const TSignInRow KSignInRows[] = {
    {"wrong_password", "wrong", true, false, txtIncorrectUsernameAndOrPassword},
    {"right_password", "secret", true, true, TTextId(0)},
    {"service_unreachable", "secret", false, false, txtError},
};

// The window with its operations run on threads of their own, as the operation thread would.
class ConfigFormPeers : public ConfigFormFixture {
protected:
    void TearDown() override {
        delete FForm.data();
        for (std::thread& worker : FWorkers)
            worker.join();
        QApplication::processEvents();
    }
    // Opens the window with the service at AServiceRoot.
    void Open(const QString& AServiceRoot, std::function<void()> AAccountChanged = {}) {
        auto context = std::make_shared<TNetContext>();
        context->Config = FConfig;
        context->Deployment = TDeployment::Current();
        context->Deployment.ServiceRoot = QUrl(AServiceRoot);
        context->Notices = FDesktop.UploadNotices();
        TConfigForm::TEnvironment env;
        env.Config = FConfig;
        env.OpenURL = [](const QString&) {};
        env.ServiceRoot = AServiceRoot;
        env.NetContext = [context] { return context; };
        env.SendOp = [this](std::unique_ptr<TOperation> AOperation) {
            FWorkers.emplace_back([operation = std::shared_ptr<TOperation>(std::move(AOperation))] {
                try {
                    operation->Execute();
                } catch (...) {
                }
            });
        };
        env.AccountChanged = std::move(AAccountChanged);
        FForm = new TConfigForm(std::move(env), FDesktop);
        FForm->show();
    }

    TQuietDesktop FDesktop;
    std::vector<std::thread> FWorkers;
    QPointer<TConfigForm> FForm;
};

class ConfigFormSignIn : public ConfigFormPeers, public ::testing::WithParamInterface<TSignInRow> {
protected:
    void SetUp() override {
        ConfigFormPeers::SetUp();
        FConfig->SetPXHUser(QStringLiteral("before"));
    }
};

TEST_P(ConfigFormSignIn, TheAnswerDecidesTheAccount) {
    const TSignInRow& row = GetParam();
    TServiceProcess service({"--test-mode", "--account", "alice:secret"});
    int accountChanges = 0;
    // A closed port answers at once with a refusal, as a service that is down does.
    Open(row.ServiceUp ? service.Root() : QStringLiteral("http://127.0.0.1:9/"),
         [&accountChanges] { ++accountChanges; });
    // The box offers the stored name; the user types another.
    EXPECT_EQ(FForm->edtPrfUserName->text(), QStringLiteral("before"));
    FForm->edtPrfUserName->selectAll();
    QTest::keyClicks(FForm->edtPrfUserName, QStringLiteral("alice"));
    QTest::keyClicks(FForm->edtPrfPassword, row.Password);
    QTest::mouseClick(FForm->btnPrfSignIn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return FForm->btnPrfSignIn->isEnabled(); }, 20000));

    EXPECT_EQ(FConfig->GetPXHUserActive(), row.Active);
    EXPECT_EQ(FForm->pnlPrfSignedIn->isVisible(), row.Active);
    if (row.Shown != TTextId(0)) {
        EXPECT_TRUE(FForm->lblPrfError->isVisible());
        EXPECT_TRUE(FForm->lblPrfError->text().startsWith(LocalizedText(row.Shown)))
            << FForm->lblPrfError->text().toStdString();
    } else {
        EXPECT_FALSE(FForm->lblPrfError->isVisible()) << FForm->lblPrfError->text().toStdString();
        EXPECT_EQ(accountChanges, 1);
    }
    // A service that could not be asked leaves the account as it was.
    EXPECT_EQ(FConfig->GetPXHUser(), row.ServiceUp ? QStringLiteral("alice") : QStringLiteral("before"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigFormSignIn, ::testing::ValuesIn(KSignInRows), CaseName());

// The reply of a sign-in may come after the window is gone; it must then change nothing and touch nothing.
TEST_F(ConfigFormPeers, ASignInAnsweredAfterTheWindowClosedChangesNothing) {
    TServiceProcess service({"--test-mode", "--account", "alice:secret"});
    Open(service.Root());
    FForm->edtPrfUserName->setText(QStringLiteral("alice"));
    FForm->edtPrfPassword->setText(QStringLiteral("secret"));
    QTest::mouseClick(FForm->btnPrfSignIn, Qt::LeftButton);
    delete FForm.data();
    for (std::thread& worker : FWorkers)
        worker.join();
    FWorkers.clear();
    QTest::qWait(200);
    EXPECT_FALSE(FConfig->GetPXHUserActive());
}

TEST_F(ConfigFormPeers, FtpCheckMarksTheDestinationAndOkKeepsTheMark) {
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath("shots"));
    TPeerProcess ftp("/usr/bin/python3",
                     {"-u", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", "0", "-w", "-d", home.path(), "-u",
                      "ftp-user", "-P", "ftp-pass"},
                     R"(starting FTP server on 127\.0\.0\.1:(\d+))");
    PXH_REQUIRE_PEER(ftp);
    Open(QStringLiteral("http://127.0.0.1:9/"));
    FForm->ShowPage(4);
    FForm->btnSrvAdd->click();
    QTest::keyClicks(FForm->edtSrvAddress, QStringLiteral("127.0.0.1:%1").arg(ftp.Port()));
    QTest::keyClicks(FForm->edtSrvUserName, QStringLiteral("ftp-user"));
    QTest::keyClicks(FForm->edtSrvFolder, QStringLiteral("shots"));
    const auto check = [this] {
        QTest::mouseClick(FForm->btnSrvCheck, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor(
            [this] { return FForm->lblSrvResult->text() != LocalizedText(txtChecking); }, 20000));
        return FForm->lblSrvResult->text();
    };
    const struct {
        const char* Password;
        QString Shown;
        bool Checked;
    } cases[] = {
        {"wrong",
         LocalizedFormat(txtTheFTPServerRefusedTheUserNameOr, {QStringLiteral("127.0.0.1")}).left(10), false},
        {"ftp-pass", LocalizedText(txtTheServerAnswers), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Password);
        FForm->edtSrvPassword->clear();
        QTest::keyClicks(FForm->edtSrvPassword, QString::fromLatin1(c.Password));
        EXPECT_TRUE(check().startsWith(c.Shown)) << FForm->lblSrvResult->text().toStdString();
        EXPECT_EQ(FForm->Model().Servers()[0].Checked, c.Checked);
    }
    // A changed field takes the mark away until the next check.
    QTest::keyClicks(FForm->edtSrvFolder, QStringLiteral("/x"));
    EXPECT_FALSE(FForm->Model().Servers()[0].Checked);
    FForm->edtSrvFolder->clear();
    QTest::keyClicks(FForm->edtSrvFolder, QStringLiteral("shots"));
    check();
    FForm->btnOk->click();
    const IUploadServerPtr stored = FConfig->GetUploadServers()->FindByName(LocalizedText(txtNew));
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->GetChecked());
    EXPECT_EQ(stored->GetPassword(), QStringLiteral("ftp-pass"));
}

} // namespace
} // namespace pxh::test
