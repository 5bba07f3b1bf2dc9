// The text send form: a text (the clipboard's, or typed) sent as a plain-text file.
#pragma once

#include "ui/upload_files_form.h"

#include <QPlainTextEdit>

namespace pxh {

class TEditTextForm : public TCustomEditForm {
    Q_OBJECT
public:
    TEditTextForm(TEnvironment AEnvironment, TSendFormServices AServices, QWidget* AParent = nullptr);

    QString Text() const { return memText->toPlainText(); }
    // Shows AText without the blanks around it; a single web address gets the short-link title.
    void SetText(const QString& AText);
    void Localize() override;

    QLabel* lblCaption = nullptr;
    QPlainTextEdit* memText = nullptr;

protected:
    void Send(TSendDone ADone) override;
    void DestinationChanged() override;

private:
    TSendFormServices FServices;
    bool FLinkTitle = false;
};

} // namespace pxh
