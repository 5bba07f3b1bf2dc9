// The publish flows' desktop on Qt and X11: the capture form, clipboard, file dialogs and window facts.
#include "ui/qt_publish_desktop.h"

#include "base/logger.h"
#include "base/system_utils.h"
#include "capture/capture_form.h"
#include "capture/window_pick.h"
#include "screen/bitmap_helper.h"
#include "screen/x11_screen.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

namespace pxh {

// The lambda captures nothing, so it does not depend on this object still existing when it runs.
// Exceptions from the screen or from Prepare are logged inside the lambda, because nothing else
// would catch them in the event loop.
TQtPublishDesktop::TQtPublishDesktop(IConfigPtr AConfig, TDropZone ADropZone)
    : FConfig(std::move(AConfig))
    , FDropZone(std::move(ADropZone)) {
    // Once the event loop runs: the first capture then finds its window's memory ready, and start-up
    // does not wait for it.
    QTimer::singleShot(0, [] {
        try {
            TCaptureForm::Prepare(TX11Screen::Application().DesktopRect().size());
        } catch (const std::exception& e) {
            ZRLogException(e, " TPixhoardEngine.PrepareCapture ");
        }
    });
}

TQtPublishDesktop::~TQtPublishDesktop() = default;

QString TQtPublishDesktop::ForegroundTitle() {
    try {
        TX11Screen& screen = TX11Screen::Application();
        const auto window = screen.ActiveWindow();
        // Returns empty when X11 reports no active window. In the loop below, handle() is tested
        // first because QWindow::winId() would create a native window for a window that has none.
        if (!window)
            return QString();
        // The program's own drop zone in front says nothing about what is being captured.
        for (const QWindow* own : QGuiApplication::topLevelWindows())
            if (own->handle() && own->winId() == *window)
                return QString();
        // Embedded NUL characters are removed from the title before it is returned.
        if (const auto facts = screen.WindowFacts(*window))
            return QString(facts->Title).remove(QChar(0));
    } catch (const std::exception& e) {
        // Any failure while reading window facts yields an empty title, the same as having no
        // title.
        ZRLogException(e, " TPixhoardEngine.ForegroundTitle ");
    }
    return QString();
}

IPublishDesktop::TCapture TQtPublishDesktop::CaptureArea(bool AForWebPage) {
    // The form is set up from the stored options on every call; only CapturePinned and CaptureRect
    // are written back below.
    TCaptureSettings settings;
    settings.PerMonitor = FConfig->GetPerMonitor();
    settings.ShowZoomTool = FConfig->GetShowZoomTool();
    settings.ShowSizePane = FConfig->GetShowSizePane();
    settings.CapturePinned = FConfig->GetCapturePinned();
    settings.CaptureRect = FConfig->GetCaptureRect().toRect();
    settings.ForWebPage = AForWebPage;
    TCapture result;
    TX11Screen* screen = nullptr;
    try {
        screen = &TX11Screen::Application();
    } catch (const std::exception& e) {
        ZRLogException(e, " TCaptureForm.CreateSnapshot ");
        // Without the X11 screen no form is shown, and the default-built result is returned.
        return result;
    }
    TCaptureForm form(settings, screen);
    // If the snapshot cannot be taken, the capture ends before the form is shown.
    if (!form.CreateSnapshot())
        return result;
    result.Ok = form.exec() == QDialog::Accepted;
    if (!result.Ok)
        return result;
    // Modifiers are read right after the form closes, so they reflect the keys held when the user
    // accepted the capture.
    result.Alt = IsAltDown();
    result.Ctrl = IsCtrlDown();
    result.Picture = form.ResultImage();
    result.Rect = form.ResultRect();
    // These are stored only after an accepted capture; a cancelled capture leaves the config as it
    // was.
    FConfig->SetCapturePinned(settings.CapturePinned);
    FConfig->SetCaptureRect(QRectF(settings.CaptureRect));
    return result;
}

void TQtPublishDesktop::HideDropZone() {
    // Each drop zone callback is optional; when one is empty, the matching call does nothing.
    if (FDropZone.Hide)
        FDropZone.Hide();
}

void TQtPublishDesktop::SetDropZoneVisible(bool AVisible) {
    if (FDropZone.SetVisible)
        FDropZone.SetVisible(AVisible);
}

void TQtPublishDesktop::ShowTransferProgress(bool AVisible, const QString& AText) {
    if (FDropZone.Progress)
        FDropZone.Progress(AVisible, AText);
}

IPublishDesktop::TClipboard TQtPublishDesktop::ReadClipboard() {
    TClipboard result;
    // A failed load resets Picture so no partly filled image is returned.
    if (!TBitmapFHelper::LoadFromClipboard(result.Picture))
        result.Picture = QImage();
    // Text is read only when no picture came, so a picture on the clipboard takes precedence over
    // text.
    if (result.Picture.isNull())
        if (const auto* clipboard = QGuiApplication::clipboard())
            result.Text = clipboard->text();
    return result;
}

void TQtPublishDesktop::PutPictureOnClipboard(const QImage& APicture) {
    if (auto* clipboard = QGuiApplication::clipboard())
        clipboard->setImage(APicture);
}

bool TQtPublishDesktop::StartWindowPick(std::function<void(std::uint32_t AWindow)> AOnPicked) {
    // Created on the first pick and reused by later picks.
    if (!FPick)
        FPick = std::make_unique<TWindowPick>();
    return FPick->Start(std::move(AOnPicked));
}

bool TQtPublishDesktop::SnapShotWindow(std::uint32_t AWindow, QImage& APicture, QString& ATitle) {
    try {
        // Exceptions from getting the screen or taking the snapshot are logged and reported as
        // false.
        return TBitmapFHelper::SnapShotWindow(AWindow, APicture, ATitle, TX11Screen::Application());
    } catch (const std::exception& e) {
        ZRLogException(e, " SnapShotWindow ");
        return false;
    }
}

QStringList TQtPublishDesktop::ChooseFiles(TFileChoice AChoice) {
    // The user's own folder, not the program's working folder (wherever it was started from).
    if (AChoice == TFileChoice::fcFiles)
        return QFileDialog::getOpenFileNames(nullptr, QString(), QDir::homePath());
    const QString filters =
        QStringLiteral("Png, Jpeg, Bmp, Gif, Tiff, Ico (*.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff *.ico);;"
                       "Png (*.png);;Jpeg (*.jpg *.jpeg);;Bitmap (*.bmp);;Gif (*.gif);;"
                       "Tiff (*.tif *.tiff);;Ico (*.ico)");
    const QString chosen = QFileDialog::getOpenFileName(nullptr, QString(), QDir::homePath(), filters);
    // A cancelled dialog returns an empty name, which becomes an empty list.
    return chosen.isEmpty() ? QStringList() : QStringList{chosen};
}

} // namespace pxh
