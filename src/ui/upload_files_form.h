// The file-list send form: files and folders, sent as one zip archive or each as it is.
#pragma once

#include "engine/pixhoard.h"
#include "ui/custom_edit_form.h"
#include "ui/upload_files_logic.h"

#include <QHash>
#include <QListWidget>
#include <QRadioButton>
#include <memory>

namespace pxh {

// Where a send form's job goes and how it tells the user; tests answer in place of the desktop.
struct TSendFormServices {
    IPixhoardPtr Engine;
    std::function<void(QWidget* AOwner, const QString& AText)> Message;

    // The engine's uploads and the program's message boxes.
    static TSendFormServices Desktop(IPixhoardPtr AEngine);
};

class TUploadFilesForm : public TCustomEditForm {
    Q_OBJECT
public:
    // The roles of a list item's data beyond its path.
    static constexpr int SizeTextRole = Qt::UserRole + 1;

    TUploadFilesForm(TEnvironment AEnvironment, TSendFormServices AServices, QWidget* AParent = nullptr);
    ~TUploadFilesForm() override;

    // The listed paths joined by CR.
    QString Files() const { return FList.JoinedText(); }
    // Empties the list, then adds APaths.
    void SetFiles(const QString& APaths);
    // Adds the paths of APaths (separated by CR) that exist and are not listed yet, widens and centres the
    // list for them, brings the form forward and updates the publish choice.
    void AddFiles(const QString& APaths);
    // Removes the item in row ARow (its delete icon was pressed).
    void RemoveFile(int ARow);
    const TFileList& List() const { return FList; }
    // The list frame's place in the middle of the form.
    QRect ListFrame() const;
    // Measuring of sizes still under way (a large folder is walked off the UI thread).
    bool MeasuringSizes() const { return FMeasuring > 0; }
    void Localize() override;

    QLabel* lblCaption = nullptr;
    QWidget* loFiles = nullptr;
    QListWidget* lbFiles = nullptr;
    QLabel* dtFiles = nullptr;
    QWidget* loPublishAs = nullptr;
    QLabel* lblPublishAs = nullptr;
    QRadioButton* rbZipArchive = nullptr;
    QRadioButton* rbLinksGroup = nullptr;

protected:
    void Send(TSendDone ADone) override;
    void LoadSettings() override;
    void DestinationChanged() override;
    void dragEnterEvent(QDragEnterEvent* AEvent) override;
    void dragMoveEvent(QDragMoveEvent* AEvent) override;
    void dropEvent(QDropEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void BuildList();
    void BuildPublishAs();
    void PlaceList();
    void UpdatePublishChoice();
    void MeasureSizes(const QStringList& APaths);

    TSendFormServices FServices;
    TFileList FList;
    QHash<QString, QListWidgetItem*> FItems;
    int FListWidth = FileListMinWidth;
    int FPosX = FileListInitialX;
    int FMeasuring = 0;
};

} // namespace pxh
