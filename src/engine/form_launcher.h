// How the engine opens a form: one call per form, implemented by ui/, so the engine never includes one.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

namespace pxh {

class IFormLauncher {
public:
    virtual ~IFormLauncher() = default;

    virtual void OpenImageEditor(const QImage& APicture, const QString& ACaption) = 0;
    virtual void OpenTextForm(const QString& AText) = 0;
    // Adds to the open file-list form, else opens one.
    virtual void OpenFilesForm(const QStringList& APaths) = 0;
    // The desktop can be recorded; when not, the video action asks for nothing.
    virtual bool CanRecord() = 0;
    virtual bool RecordFormExists() = 0;
    virtual void OpenRecordForm(const QRect& ARect, const QString& ATitle) = 0;
    // A newer version is offered.
    virtual void ShowUpdate(const QString& AVersion, const QString& AUrl) = 0;
    virtual void ShowSettings() = 0;
    virtual void ShowTutorial() = 0;
    virtual void ShowLinksWindow() = 0;
    virtual void ShowTrayMenu() = 0;
};

} // namespace pxh
