// What the publish flows need from the desktop: the capture form, the clipboard, the window pick and the
// file dialogs; forms open through IFormLauncher. The program's own is built on Qt and X11; the flow
// tests bring one that records.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace pxh {

class IPublishDesktop {
public:
    struct TCapture {
        bool Ok = false;
        QImage Picture;   // physical pixels
        QRect Rect;       // physical root pixels
        bool Alt = false; // modifiers as the form returned
        bool Ctrl = false;
    };
    struct TClipboard {
        QImage Picture; // null when the clipboard holds no picture
        QString Text;
    };
    enum class TFileChoice { fcOnePicture, fcFiles };

    virtual ~IPublishDesktop() = default;

    virtual QString ForegroundTitle() = 0;
    // The capture form, shown modally; AForWebPage: it says that a web page started the capture.
    virtual TCapture CaptureArea(bool AForWebPage) = 0;
    // The drop zone and the program's other windows that stay above all others (menu, notices) out of
    // the picture while a capture is chosen; SetDropZoneVisible ends the capture and brings them back.
    virtual void HideDropZone() = 0;
    virtual void SetDropZoneVisible(bool AVisible) = 0;
    // The drop zone's transfer label: hidden when AVisible is false.
    virtual void ShowTransferProgress(bool AVisible, const QString& AText) = 0;

    virtual TClipboard ReadClipboard() = 0;
    virtual void PutPictureOnClipboard(const QImage& APicture) = 0;

    // The next left click picks a window; false while a pick is pending.
    virtual bool StartWindowPick(std::function<void(std::uint32_t AWindow)> AOnPicked) = 0;
    virtual bool SnapShotWindow(std::uint32_t AWindow, QImage& APicture, QString& ATitle) = 0;
    // Empty when the user cancels.
    virtual QStringList ChooseFiles(TFileChoice AChoice) = 0;
};

} // namespace pxh
