// The links window and the service that opens it after an upload.
#include "widgets/links_form.h"

#include "base/localizer.h"
#include "base/system_utils.h"
#include "base/text_ids.h"
#include "model/deployment.h"
#include "model/link_codes.h"
#include "widgets/qr_code.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QSvgRenderer>

namespace pxh {
namespace {

constexpr int QRSide = 132; // device-independent pixels the QR code may take

// Draws the SVG at 28x28 device-independent pixels: with ratio 1.5 the pixmap is 42x42 physical
// pixels.
QPixmap RenderShare(const QString& AName, qreal APixelRatio) {
    QSvgRenderer renderer(QStringLiteral(":/forms/glyphs/share_%1.svg").arg(AName));
    QPixmap pixmap(QSize(28, 28) * APixelRatio);
    pixmap.setDevicePixelRatio(APixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, 28, 28));
    return pixmap;
}

// Gives an empty string when the resource can't be opened.
QString ResourceText(const QString& APath) {
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TSpeedBtn* SegmentButton(const QString& AName, QWidget* AParent) {
    auto* button = new TSpeedBtn(AParent);
    button->setObjectName(AName);
    button->setProperty("segment", true);
    button->setCheckable(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(28);
    return button;
}

} // namespace

// The opener holds a reference to AApp, so AApp must outlive every form built from this
// environment.
TLinksForm::TEnvironment TLinksForm::DefaultEnvironment(IConfigPtr AConfig, IPXHAppService& AApp) {
    TEnvironment env;
    env.Config = std::move(AConfig);
    env.ServiceRoot = TDeployment::Current().ServiceURL(QString());
    env.OpenURL = [&AApp](const QString& AUrl) { AApp.OpenURL(AUrl); };
    return env;
}

// Builds three rows: the segment bar, then the memo with Copy beside the QR picture, then the
// checkbox with the share pictures. Localize runs last because it sets texts on widgets made here.
TLinksForm::TLinksForm(TEnvironment AEnvironment, QWidget* AParent)
    : TCustomDlgForm2(AParent)
    , FEnv(std::move(AEnvironment)) {
    setObjectName(QStringLiteral("TLinksForm"));
    auto* client = ClientLayout();
    client->setSpacing(10);

    auto* types = new QHBoxLayout;
    types->setSpacing(0);
    // The buttons are checkable and get ids 0 to 4 in this group, which is exclusive by default,
    // so checking one segment unchecks the others.
    FLinkType = new QButtonGroup(this);
    btnLink = SegmentButton(QStringLiteral("btnLink"), this);
    btnForum = SegmentButton(QStringLiteral("btnForum"), this);
    btnBlog = SegmentButton(QStringLiteral("btnBlog"), this);
    btnIM = SegmentButton(QStringLiteral("btnIM"), this);
    btnWiki = SegmentButton(QStringLiteral("btnWiki"), this);
    const std::array<TSpeedBtn*, 5> segments{btnLink, btnForum, btnBlog, btnIM, btnWiki};
    for (std::size_t i = 0; i < segments.size(); ++i) {
        TSpeedBtn* button = segments[i];
        // One outlined bar: only the ends are rounded, and inner neighbours share an edge.
        TCorners corners;
        if (i == 0)
            corners = TCorners(TCorner::TopLeft) | TCorner::BottomLeft;
        else if (i + 1 == segments.size())
            corners = TCorners(TCorner::TopRight) | TCorner::BottomRight;
        button->SetCorners(corners);
        button->SetRadius(4, 4);
        // Segments after the first drop their left side and reuse the right side of their
        // neighbour, so each inner edge is drawn once.
        button->SetSides(i == 0 ? AllSides : TSides(TSide::Top) | TSide::Bottom | TSide::Right);
        FLinkType->addButton(button, int(i));
        types->addWidget(button);
    }
    // These two captions are fixed; Localize doesn't set them.
    btnIM->setText(QStringLiteral("IM"));
    btnWiki->setText(QStringLiteral("Wiki"));
    client->addLayout(types);
    connect(btnLink, &QToolButton::clicked, this, [this] { ShowCode(FLink); });
    connect(btnForum, &QToolButton::clicked, this, [this] { ShowCode(FForum); });
    connect(btnBlog, &QToolButton::clicked, this, [this] { ShowCode(FBlog); });
    connect(btnIM, &QToolButton::clicked, this, [this] { ShowCode(FIM); });
    connect(btnWiki, &QToolButton::clicked, this, [this] { ShowCode(FWiki); });

    auto* middle = new QHBoxLayout;
    middle->setSpacing(14);
    auto* left = new QVBoxLayout;
    left->setSpacing(10);
    memLink = new QPlainTextEdit(this);
    memLink->setObjectName(QStringLiteral("memLink"));
    memLink->setReadOnly(true);
    memLink->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memLink->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    memLink->setFont(font);
    // Filtered so that the copy key copies the whole code.
    memLink->installEventFilter(this);
    left->addWidget(memLink, 1);
    auto* copyRow = new QHBoxLayout;
    btnCopy = new TBitBtn(this);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    btnCopy->setDefault(true);
    btnCopy->SetKind(TButtonKind::bkSimleSVG);
    btnCopy->SetGlyphSVG(ResourceText(QStringLiteral(":/forms/glyphs/copy.svg")));
    copyRow->addWidget(btnCopy);
    copyRow->addStretch(1);
    left->addLayout(copyRow);
    middle->addLayout(left, 1);
    imgQRCode = new QLabel(this);
    imgQRCode->setObjectName(QStringLiteral("imgQRCode"));
    imgQRCode->setFixedSize(QRSide, QRSide);
    imgQRCode->setAlignment(Qt::AlignCenter);
    imgQRCode->setCursor(Qt::PointingHandCursor);
    imgQRCode->installEventFilter(this);
    middle->addWidget(imgQRCode, 0, Qt::AlignTop);
    client->addLayout(middle, 1);
    connect(btnCopy, &QPushButton::clicked, this, &TLinksForm::CopyLink);

    auto* bottom = new QHBoxLayout;
    chkDontShow = new QCheckBox(this);
    chkDontShow->setObjectName(QStringLiteral("chkDontShow"));
    bottom->addWidget(chkDontShow, 1);
    // Ticking "don't show" stores ShowLinkWindow as false and saves on every toggle.
    connect(chkDontShow, &QCheckBox::toggled, this, [this](bool AChecked) {
        if (!FEnv.Config)
            return;
        FEnv.Config->SetShowLinkWindow(!AChecked);
        FEnv.Config->Save();
    });
    const std::array<std::pair<const char*, QLabel**>, 6> shares{{{"fb", &imgFaceBook},
                                                                  {"tw", &imgTwitter},
                                                                  {"vk", &imgVK},
                                                                  {"ok", &imgOk},
                                                                  {"goo", &imgGoogle},
                                                                  {"sb", &imgSB}}};
    for (std::size_t i = 0; i < shares.size(); ++i) {
        auto* picture = new QLabel(this);
        picture->setProperty("share", true);
        // The pointer to each public label field is filled in through the pair. FShares keeps the
        // label with its type code for ShareURL.
        picture->setPixmap(RenderShare(QString::fromLatin1(shares[i].first), ScreenScale()));
        picture->setCursor(Qt::PointingHandCursor);
        picture->installEventFilter(this);
        *shares[i].second = picture;
        FShares[i] = {picture, QString::fromLatin1(shares[i].first)};
        bottom->addWidget(picture);
    }
    client->addLayout(bottom);

    btnLink->setChecked(true);
    resize(570, 340);
    Localize();
}

void TLinksForm::Localize() {
    TCustomDlgForm2::Localize();
    setWindowTitle(LocalizedText(txtUploadResult));
    btnLink->setText(LocalizedText(txtLink));
    btnForum->setText(LocalizedText(txtForum));
    btnBlog->setText(LocalizedText(txtBlog));
    chkDontShow->setText(LocalizedText(txtDontShowThisWindow));
    btnCopy->setText(LocalizedText(txtCopyLink));
}

// A null response is stored but leaves the earlier texts as they are. FLink must be set before
// ShowQRCode, which draws from it when the reply has no picture. The Link button is always enabled
// and checked again here.
void TLinksForm::SetUploadResponse(const IUploadResponsePtr& AResponse) {
    FUploadResponse = AResponse;
    if (!AResponse)
        return;
    FLink = AResponse->GetURL();
    const TLinkCodes codes = ParseLinkCodes(AResponse->GetCodeTemplates());
    FBlog = codes.Blog;
    FForum = codes.Forum;
    FIM = codes.IM;
    FWiki = codes.Wiki;
    // A destination without link codes (a user's FTP server, the cloud disk) has only the link.
    btnForum->setEnabled(!FForum.isEmpty());
    btnBlog->setEnabled(!FBlog.isEmpty());
    btnIM->setEnabled(!FIM.isEmpty());
    btnWiki->setEnabled(!FWiki.isEmpty());
    btnLink->setChecked(true);
    ShowCode(FLink);
    ShowQRCode(AResponse->GetQRCodeImg());
}

// Sizes are in physical pixels, and scaling is only ever by whole factors or a fast resize, with
// no smoothing. Example at ratio 2: pixels = 264. A 29-module code gets 9 pixels per module (261).
// A 400x400 reply is shrunk to 264, and a 100x100 reply is doubled to 200.
void TLinksForm::ShowQRCode(const QImage& AReplyImage) {
    const qreal ratio = devicePixelRatioF();
    const int pixels = int(QRSide * ratio);
    QImage image = AReplyImage;
    if (image.isNull()) {
        // A user's FTP server or the cloud disk sends no picture: draw the link's code here, with
        // whole pixels per module so that it stays sharp and readable.
        const QString link = QString(FLink).remove(' ');
        const int modules = QRCodeModules(link);
        // With zero modules the image stays null and the label shows an empty pixmap.
        if (modules > 0)
            image = MakeQRCode(link, std::max(1, pixels / modules));
    } else if (image.width() > pixels || image.height() > pixels) {
        image = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::FastTransformation);
    } else if (image.width() > 0) {
        const int factor = pixels / std::max(image.width(), image.height());
        if (factor > 1)
            image = image.scaled(image.size() * factor, Qt::KeepAspectRatio, Qt::FastTransformation);
    }
    FQRImage = image;
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    imgQRCode->setPixmap(pixmap);
}

void TLinksForm::ShowCode(const QString& AText) {
    memLink->setPlainText(AText);
    // The whole code is selected so that it is highlighted as soon as it appears.
    memLink->selectAll();
}

void TLinksForm::CopyLink() {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(memLink->toPlainText());
}

QString TLinksForm::ShareURL(const QString& AType) const {
    const QString social = FUploadResponse ? FUploadResponse->GetSocialURL() : QString();
    // ServiceRoot "R/" and type "fb" give "R/share/?type=fb&url=" plus the encoded social link,
    // which is empty when there is no response.
    return FEnv.ServiceRoot + QStringLiteral("share/?type=") + AType + QStringLiteral("&url=") +
           URLEncode(social);
}

void TLinksForm::showEvent(QShowEvent* AEvent) {
    TCustomDlgForm2::showEvent(AEvent);
    // Select and focus after the base show, so the memo is ready for the copy key when the window
    // opens.
    memLink->selectAll();
    memLink->setFocus();
}

// The Copy key is accepted at ShortcutOverride so it isn't taken as a shortcut and arrives as a
// KeyPress. The copy is done only on that KeyPress, so it happens once. Returning true stops the
// memo's own copy.
bool TLinksForm::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched == memLink &&
        (AEvent->type() == QEvent::ShortcutOverride || AEvent->type() == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        if (key->matches(QKeySequence::Copy)) {
            // The whole code, whatever part of it is selected.
            if (AEvent->type() == QEvent::KeyPress)
                CopyLink();
            AEvent->accept();
            return true;
        }
        return false;
    }
    if (AEvent->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton) {
        // Opens the link with spaces removed, matching the text encoded in the drawn QR code.
        if (AWatched == imgQRCode && FEnv.OpenURL && !FLink.isEmpty()) {
            FEnv.OpenURL(QString(FLink).remove(' '));
            return true;
        }
        for (const auto& [picture, type] : FShares)
            if (AWatched == picture && FEnv.OpenURL) {
                FEnv.OpenURL(ShareURL(type));
                return true;
            }
    }
    return TCustomDlgForm2::eventFilter(AWatched, AEvent);
}

TLinksWindowService::TLinksWindowService(TConfigSource AConfig, IPXHAppService& AApp)
    : FConfig(std::move(AConfig))
    , FApp(AApp) {}

// Only the newest window is kept: the last one is closed first. The config source is called for
// each new window; without a source the config is null and the checkbox stores nothing. FWindow is
// a QPointer, so it reads null once a window is deleted.
void TLinksWindowService::ShowLinks(const IUploadResponsePtr& AResponse) {
    if (FWindow)
        FWindow->close();
    FWindow = new TLinksForm(TLinksForm::DefaultEnvironment(FConfig ? FConfig() : IConfigPtr(), FApp));
    FWindow->SetUploadResponse(AResponse);
    CentreBox(*FWindow, nullptr);
    FWindow->show();
}

} // namespace pxh
