// The links window: link codes, copy, the don't-show setting, share pages and the QR code.
#include "form_gallery.h"
#include "model/pixhoard_config.h"
#include "support/skip.h"
#include "support/temp_root.h"
#include "widgets/links_form.h"
#include "widgets/qr_code.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace pxh {
namespace {

// Parses a service reply and wraps it in the interface pointer that SetUploadResponse takes.
IUploadResponsePtr Reply(const QByteArray& AXml) {
    auto response = TUploadResponse::FromReply(AXml);
    return IUploadResponsePtr(response.get());
}

class Links : public ::testing::Test {
protected:
    // The open callback records each URL in FOpened, so tests check what would be opened without
    // starting a browser.
    void SetUp() override {
        test::UseLanguage(1033);
        FForm = new TLinksForm({nullptr, QStringLiteral("https://svc.example/"),
                                [this](const QString& AUrl) { FOpened << AUrl; }});
        // With delete-on-close off, a close keeps the form alive and TearDown deletes it.
        FForm->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    void TearDown() override { delete FForm; }
    // Clicks the widget's centre; the picture tests rely on this press and release to react.
    void Release(QWidget* AWidget) {
        QTest::mouseClick(AWidget, Qt::LeftButton, {}, AWidget->rect().center());
    }
    QPointer<TLinksForm> FForm;
    QStringList FOpened;
};

// Templates are tab-separated pieces, optionally labelled with b||, f||, i|| or w||. For
// "b||B\tf||F", Blog is B, Forum is F, and IM and Wiki repeat the last remainder, F.
TEST_F(Links, CodeTemplatesFillTheFieldsInTheirOrder) {
    const struct {
        const char* Name;
        QByteArray Templates;
        QString Blog, Forum, IM, Wiki;
    } cases[] = {
        {"four labelled pieces", "b||<B>\tf||[F]\ti||I\tw||[W]", "<B>", "[F]", "I", "[W]"},
        {"entities in any case, &amp; kept", "&LT;a href=&QUOT;x&Quot;&gT;&amp;\tf\ti\tw",
         "<a href=\"x\">&amp;", "f", "i", "w"},
        {"fewer pieces leave the rest equal to the last remainder", "b||B\tf||F", "B", "F", "F", "F"},
        {"an empty text gives empty codes", "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The text is HTML-escaped so it survives XML parsing unchanged. "&LT;" therefore reaches
        // the form as "&LT;", which the form decodes case-insensitively to "<", while a literal
        // "&amp;" is kept.
        const QByteArray escaped = QString::fromUtf8(c.Templates).toHtmlEscaped().toUtf8();
        FForm->SetUploadResponse(
            Reply("<xml><url>https://s/i</url><codeTemplates>" + escaped + "</codeTemplates></xml>"));
        EXPECT_EQ(FForm->FLink, "https://s/i");
        EXPECT_EQ(FForm->FBlog, c.Blog);
        EXPECT_EQ(FForm->FForum, c.Forum);
        EXPECT_EQ(FForm->FIM, c.IM);
        EXPECT_EQ(FForm->FWiki, c.Wiki);
        // After every reply the Link button is checked and the link is shown.
        EXPECT_TRUE(FForm->btnLink->isChecked());
        EXPECT_EQ(FForm->memLink->toPlainText(), "https://s/i");
        // A button whose code is empty is disabled.
        EXPECT_EQ(FForm->btnForum->isEnabled(), !c.Forum.isEmpty()) << "a button without a code is off";
    }
}

TEST_F(Links, EachCodeButtonShowsItsCodeWhollySelected) {
    FForm->SetUploadResponse(Reply("<xml><url>https://s/i</url><codeTemplates>b||blog code\tf||forum code\t"
                                   "i||im code\tw||wiki code</codeTemplates></xml>"));
    FForm->show();
    const struct {
        TSpeedBtn* Button;
        QString Code;
    } cases[] = {{FForm->btnForum, "forum code"},
                 {FForm->btnBlog, "blog code"},
                 {FForm->btnIM, "im code"},
                 {FForm->btnWiki, "wiki code"},
                 {FForm->btnLink, "https://s/i"}};
    // Link comes last so that every click switches away from a different code.
    for (const auto& c : cases) {
        c.Button->click();
        EXPECT_TRUE(c.Button->isChecked());
        EXPECT_EQ(FForm->memLink->toPlainText(), c.Code);
        // The whole code is selected, not just shown.
        EXPECT_EQ(FForm->memLink->textCursor().selectedText(), c.Code);
    }
}

TEST_F(Links, CopyTakesTheWholeCode) {
    FForm->SetUploadResponse(Reply("<xml><url>https://s/whole-link</url></xml>"));
    FForm->show();
    // Clearing first keeps a stale clipboard from passing the check.
    QGuiApplication::clipboard()->clear();
    FForm->btnCopy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://s/whole-link");
    // Ctrl+C with only a part selected still copies everything.
    QGuiApplication::clipboard()->setText("other");
    QTextCursor cursor = FForm->memLink->textCursor();
    // Only characters 2 to 5 ("tps") are selected.
    cursor.setPosition(2);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    FForm->memLink->setTextCursor(cursor);
    QTest::keyClick(FForm->memLink, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://s/whole-link");
}

TEST_F(Links, SharePicturesAndTheQRCodeOpenTheirPages) {
    // The link contains a space. The social URL holds an escaped '&', a UTF-8 'é', a space and a
    // '#'.
    FForm->SetUploadResponse(Reply("<xml><url>https://s/a b</url>"
                                   "<socialurl>https://s/p?x=1&amp;y=\xc3\xa9 #f</socialurl></xml>"));
    // Every reserved character is percent-encoded: ':' becomes %3A, '/' %2F, '?' %3F, '=' %3D, '&'
    // %26, 'é' %C3%A9, space %20 and '#' %23.
    const QString social = QStringLiteral("https%3A%2F%2Fs%2Fp%3Fx%3D1%26y%3D%C3%A9%20%23f");
    const struct {
        QLabel* Picture;
        const char* Type;
    } cases[] = {{FForm->imgFaceBook, "fb"}, {FForm->imgTwitter, "tw"}, {FForm->imgVK, "vk"},
                 {FForm->imgOk, "ok"},       {FForm->imgGoogle, "goo"}, {FForm->imgSB, "sb"}};
    FForm->show();
    for (const auto& c : cases) {
        FOpened.clear();
        Release(c.Picture);
        ASSERT_EQ(FOpened.size(), 1) << c.Type;
        // Each share page is the service base plus share/?type=<kind>&url=<encoded social URL>.
        EXPECT_EQ(FOpened[0], QStringLiteral("https://svc.example/share/?type=%1&url=").arg(c.Type) + social);
    }
    FOpened.clear();
    Release(FForm->imgQRCode);
    EXPECT_EQ(FOpened, QStringList{"https://s/ab"});
}

TEST_F(Links, DontShowIsSavedAtOnce) {
    test::TempRoot root;
    root.applyToThisProcess();
    auto config = MakeInterfaced<TPixhoardConfig>();
    config->Load();
    config->SetShowLinkWindow(true);
    auto* form = new TLinksForm({IConfigPtr(config.get()), QStringLiteral("https://svc.example/"), {}});
    // Checking the box writes the setting at once, so a config loaded fresh from disk sees it
    // while the form is still open.
    form->chkDontShow->setChecked(true);
    auto reread = MakeInterfaced<TPixhoardConfig>();
    reread->Load();
    EXPECT_FALSE(reread->GetShowLinkWindow()) << "the file on disk must say so before the window closes";
    form->chkDontShow->setChecked(false);
    auto again = MakeInterfaced<TPixhoardConfig>();
    again->Load();
    EXPECT_TRUE(again->GetShowLinkWindow());
    delete form;
}

// What zbarimg reads from the QR code the window shows.
QString Decode(const QImage& AImage) {
    const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    // A marker that can never equal a link makes the comparison fail visibly instead of passing
    // silently.
    if (zbar.isEmpty())
        return QStringLiteral("<no zbarimg>");
    // The temporary directory and the PNG inside it are removed when the function returns.
    QTemporaryDir dir;
    const QString file = dir.path() + "/qr.png";
    if (!AImage.save(file))
        return {};
    QProcess process;
    // --raw prints only the decoded text and -q suppresses the summary.
    process.start(zbar, {"--raw", "-q", file});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

TEST_F(Links, TheQRCodeShownDecodesToTheLink) {
    // Without zbarimg nothing can be decoded, so the test is skipped.
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) {
        PXH_SKIP("zbarimg is missing (Debian package zbar-tools)");
    }
    const QString service = QStringLiteral("http://127.0.0.1:47800/i/Yx3kQ9");
    auto reply = TUploadResponse::FromReply("<xml><url>" + service.toUtf8() + "</url></xml>");
    // The reply carries its own QR picture, and the form must show that picture instead of drawing
    // one.
    reply->SetQRCodeImg(MakeQRCode(service, 1));
    FForm->SetUploadResponse(IUploadResponsePtr(reply.get()));
    EXPECT_EQ(Decode(FForm->QRCodeImage()), service) << "a service reply's own picture";
    // The small picture is scaled up to at least 100 pixels wide.
    EXPECT_GE(FForm->QRCodeImage().width(), 100) << "the small picture is enlarged by whole pixels";

    const QString ftp = QStringLiteral("ftp://files.example.org/shots/Pixhoard_2026-12-13_10_00_00.png");
    // A response built from a bare link has no picture, so the form draws a QR code itself.
    FForm->SetUploadResponse(IUploadResponsePtr(MakeInterfaced<TUploadResponse>(ftp).get()));
    EXPECT_FALSE(FForm->QRCodeImage().isNull());
    EXPECT_EQ(Decode(FForm->QRCodeImage()), ftp) << "drawn here for a link without a picture";
}

} // namespace
} // namespace pxh
