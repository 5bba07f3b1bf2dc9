// The program's desktop for the publish flows: the capture form, Qt's clipboard and file dialogs and X11
// window facts.
#pragma once

#include "engine/publish_desktop.h"
#include "model/pixhoard_config.h"

#include <memory>

namespace pxh {

class TWindowPick;

// Implements IPublishDesktop with Qt and X11; the drop zone actions are callbacks supplied by the
// owner.
class TQtPublishDesktop : public IPublishDesktop {
public:
    // Callbacks into the drop zone window; any of them may be left empty, and the matching method
    // then does nothing.
    struct TDropZone {
        std::function<void()> Hide;
        std::function<void(bool)> SetVisible;
        std::function<void(bool, const QString&)> Progress;
    };
    TQtPublishDesktop(IConfigPtr AConfig, TDropZone ADropZone);
    ~TQtPublishDesktop() override;

    QString ForegroundTitle() override;
    TCapture CaptureArea(bool AForWebPage) override;
    void HideDropZone() override;
    void SetDropZoneVisible(bool AVisible) override;
    void ShowTransferProgress(bool AVisible, const QString& AText) override;
    TClipboard ReadClipboard() override;
    void PutPictureOnClipboard(const QImage& APicture) override;
    bool StartWindowPick(std::function<void(std::uint32_t AWindow)> AOnPicked) override;
    bool SnapShotWindow(std::uint32_t AWindow, QImage& APicture, QString& ATitle) override;
    QStringList ChooseFiles(TFileChoice AChoice) override;

private:
    // Read for the capture options; CaptureArea writes back the pinned state and the rectangle
    // after an accepted capture.
    IConfigPtr FConfig;
    TDropZone FDropZone;
    // Empty until the first StartWindowPick.
    std::unique_ptr<TWindowPick> FPick;
};

} // namespace pxh
