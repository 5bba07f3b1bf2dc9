// The forms the engine asks for. Those not built yet tell the user so, in the language's words, as the
// program always has.
#pragma once

#include "core/engine/form_launcher.h"
#include "core/engine/pixhoard.h"
#include "core/ops/operation.h"

#include <functional>
#include <memory>

namespace pxh {

class TFormLauncher : public IFormLauncher {
public:
    void OpenImageEditor(const QImage& APicture, const QString& ACaption) override;
    void OpenTextForm(const QString& AText) override;
    void OpenFilesForm(const QStringList& APaths) override;
    bool RecordFormExists() override { return false; }
    void OpenRecordForm(const QRect& ARect, const QString& ATitle) override;
    void ShowUpdate(const QString& AVersion, const QString& AUrl) override;
    void ShowSettings() override;
    void ShowTutorial() override;
    void ShowLinksWindow() override;
    void ShowTrayMenu() override;

    // Where the tray menu lives; until it is set the request is only logged.
    std::function<void()> OnShowTrayMenu;

    // What the edit forms send through: the configuration, the engine and the service-query thread.
    struct TEditEnvironment {
        std::function<IConfigPtr()> Config;
        std::function<IPixhoardPtr()> Engine;
        std::function<void(std::unique_ptr<TOperation>)> SendOp;
    };
    void SetEditEnvironment(TEditEnvironment AEnvironment) { FEdit = std::move(AEnvironment); }
    // Gets the first edit form's style, glyphs and fonts ready at start, so that it opens fast.
    void PrepareImageEditor();

private:
    TEditEnvironment FEdit;
};

} // namespace pxh
