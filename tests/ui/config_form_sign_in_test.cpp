// The settings window's sign-in against the real service: a refused password, the right one, and a service
// that cannot be reached, each as the user sees it and as the configuration keeps it.
#include "base/localizer.h"
#include "base/text_ids.h"
#include "config_form_fixture.h"
#include "net/quiet_desktop.h"
#include "service/service_process.h"
#include "support/case_name.h"
#include "support/temp_root.h"
#include "ui/config_form.h"

#include <QApplication>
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

class ConfigFormSignIn : public ConfigFormFixture, public ::testing::WithParamInterface<TSignInRow> {
protected:
    void SetUp() override {
        ConfigFormFixture::SetUp();
        FConfig->SetPXHUser(QStringLiteral("before"));
    }
    void TearDown() override {
        delete FForm.data();
        for (std::thread& worker : FWorkers)
            worker.join();
        QApplication::processEvents();
    }

    TQuietDesktop FDesktop;
    std::vector<std::thread> FWorkers;
    QPointer<TConfigForm> FForm;
};

TEST_P(ConfigFormSignIn, TheAnswerDecidesTheAccount) {
    const TSignInRow& row = GetParam();
    TServiceProcess service({"--test-mode", "--account", "alice:secret"});
    auto context = std::make_shared<TNetContext>();
    context->Config = FConfig;
    context->Deployment = TDeployment::Current();
    // A closed port answers at once with a refusal, as a service that is down does.
    context->Deployment.ServiceRoot =
        QUrl(row.ServiceUp ? service.Root() : QStringLiteral("http://127.0.0.1:9/"));
    context->Notices = FDesktop.UploadNotices();
    int accountChanges = 0;
    TConfigForm::TEnvironment env;
    env.Config = FConfig;
    env.OpenURL = [](const QString&) {};
    env.ServiceRoot = context->Deployment.ServiceRoot.toString();
    env.NetContext = [context] { return context; };
    env.SendOp = [this](std::unique_ptr<TOperation> AOperation) {
        FWorkers.emplace_back([operation = std::shared_ptr<TOperation>(std::move(AOperation))] {
            try {
                operation->Execute();
            } catch (...) {
            }
        });
    };
    env.AccountChanged = [&accountChanges] { ++accountChanges; };
    FForm = new TConfigForm(std::move(env), FDesktop);
    FForm->show();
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

} // namespace
} // namespace pxh::test
