// The links window shown after an upload: the link and its codes, copy, share pictures and a QR code.
#pragma once

#include "model/pixhoard_config.h"
#include "model/upload_response.h"
#include "ops/platform_services.h"
#include "widgets/dialog_forms.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <array>
#include <functional>

namespace pxh {

class TLinksForm : public TCustomDlgForm2 {
    Q_OBJECT
public:
    using TUrlOpener = std::function<void(const QString&)>;
    struct TEnvironment {
        IConfigPtr Config;   // ShowLinkWindow is stored here; nothing is stored without one
        QString ServiceRoot; // ends in "/"
        TUrlOpener OpenURL;  // the browser; http and https only
    };
    // The deployment's service root and the application's browser service.
    static TEnvironment DefaultEnvironment(IConfigPtr AConfig, IPXHAppService& AApp);

    explicit TLinksForm(TEnvironment AEnvironment, QWidget* AParent = nullptr);

    void SetUploadResponse(const IUploadResponsePtr& AResponse);
    IUploadResponsePtr UploadResponse() const { return FUploadResponse; }
    void Localize() override;

    // The memo's whole text to the clipboard.
    void CopyLink();
    // The share page of a picture: "share/?type=" + AType + "&url=" + the encoded social link.
    QString ShareURL(const QString& AType) const;

    QString FLink, FForum, FBlog, FIM, FWiki;
    TSpeedBtn* btnLink = nullptr;
    TSpeedBtn* btnForum = nullptr;
    TSpeedBtn* btnBlog = nullptr;
    TSpeedBtn* btnIM = nullptr;
    TSpeedBtn* btnWiki = nullptr;
    QPlainTextEdit* memLink = nullptr;
    TBitBtn* btnCopy = nullptr;
    QLabel* imgQRCode = nullptr;
    QCheckBox* chkDontShow = nullptr;
    QLabel* imgFaceBook = nullptr;
    QLabel* imgTwitter = nullptr;
    QLabel* imgVK = nullptr;
    QLabel* imgOk = nullptr;
    QLabel* imgGoogle = nullptr;
    QLabel* imgSB = nullptr;
    // The QR picture shown (the reply's, or one drawn from the link).
    QImage QRCodeImage() const { return FQRImage; }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;

private:
    void ShowCode(const QString& AText);
    void ShowQRCode(const QImage& AReplyImage);

    TEnvironment FEnv;
    IUploadResponsePtr FUploadResponse;
    QButtonGroup* FLinkType = nullptr;
    QImage FQRImage;
    std::array<std::pair<QLabel*, QString>, 6> FShares{};
};

// Shows the links window after an upload, one at a time: a new upload replaces the last window.
class TLinksWindowService : public IPXHLinksWindowService {
public:
    using TConfigSource = std::function<IConfigPtr()>;
    // AApp opens the links; it outlives this service.
    TLinksWindowService(TConfigSource AConfig, IPXHAppService& AApp);
    void ShowLinks(const IUploadResponsePtr& AResponse) override;

private:
    TConfigSource FConfig;
    IPXHAppService& FApp;
    QPointer<TLinksForm> FWindow;
};

} // namespace pxh
