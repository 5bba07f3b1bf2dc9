// The text send form: the editor, the short-link title and the send as "htmlclip.txt".
#include "ui/edit_text_form.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/text_ids.h"
#include "model/upload_file.h"

#include <QPointer>
#include <QSaveFile>
#include <QUuid>
#include <QVBoxLayout>

namespace pxh {

TEditTextForm::TEditTextForm(TEnvironment AEnvironment, TSendFormServices AServices, QWidget* AParent)
    : TCustomEditForm(std::move(AEnvironment), AParent)
    , FServices(std::move(AServices)) {
    setObjectName(QStringLiteral("TEditTextForm"));
    // Closing deletes the form, so the upload callbacks in Send reach it through a QPointer that
    // turns null once the form is gone.
    setAttribute(Qt::WA_DeleteOnClose);
    lblCaption = AddTitleLabel();
    memText = new QPlainTextEdit(ClientArea());
    memText->setObjectName(QStringLiteral("memText"));
    auto* middle = new QVBoxLayout(ClientArea());
    middle->setContentsMargins(20, 20, 20, 16);
    middle->addWidget(memText);
    resize(MinEditFormWidth, MinEditFormHeight);
    // Localize runs here with FLinkTitle still false, so the caption starts as the publish-text
    // title; SetText calls it again once the title kind is known.
    Localize();
    memText->setFocus();
}

void TEditTextForm::SetText(const QString& AText) {
    memText->setPlainText(AText.trimmed());
    // The short-link test reads the untrimmed AText, while the editor shows the trimmed copy.
    FLinkTitle = TextIsSingleWebLink(AText);
    Localize();
}

void TEditTextForm::Localize() {
    TCustomEditForm::Localize();
    // lblCaption is null until the constructor has added it, so a call that comes before then does
    // only the base form's part.
    if (!lblCaption)
        return;
    lblCaption->setText(LocalizedText(FLinkTitle ? txtCreateShortLink : txtPublishText));
    edtCaption->setPlaceholderText(LocalizedText(txtEnterTitle));
}

void TEditTextForm::DestinationChanged() {
    TCustomEditForm::DestinationChanged();
    ShowPasswordOnlyForTheService();
}

void TEditTextForm::Send(TSendDone ADone) {
    // Logs the reason, shows it only when a message service exists and the reason is not empty,
    // and then reports failure; a missing engine passes an empty reason, so it is only logged.
    const auto fail = [this, &ADone](const QString& AReason) {
        ZRLog(QStringLiteral("TEditTextForm.Send: ") + AReason);
        if (FServices.Message && !AReason.isEmpty())
            FServices.Message(this, AReason);
        ADone(false);
    };
    // An empty text would only make an empty file on the server.
    if (Text().trimmed().isEmpty())
        return ADone(false);
    const IUploadServerPtr server = GetServer();
    if (!server)
        return fail(LocalizedText(txtTheDestinationShownIsNoLongerInThe));
    if (!FServices.Engine)
        return fail(QString());
    // A fresh braced UUID is appended to the temporary name, so each send writes a file of its
    // own.
    const QString path = FServices.Engine->GetTempFileName(QString(), QString()) +
                         QUuid::createUuid().toString(QUuid::WithBraces);
    QSaveFile file(path);
    const QByteArray bytes = TextFileBytes(Text());
    // QSaveFile writes to a temporary file, and only commit() puts it at path; a short write or a
    // failed commit ends in fail with the file's error text and the path.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return fail(LocalizedText(txtError) + QStringLiteral("\n") + path + QStringLiteral(": ") +
                    file.errorString());
    auto job = MakeInterfaced<TUploadFile>(server, edtCaption->text(), path, QStringLiteral("text/plain"),
                                           QStringLiteral("htmlclip.txt"), GetKeepDays(), GetFolder(),
                                           GetPassword(), QString());
    // The form stays busy until the end callback, which calls ADone with true only when the upload
    // ended as ueSent.
    SetBusy(true);
    FServices.Engine->UploadFile(
        IUploadFilePtr(job.get()),
        [self = QPointer<TEditTextForm>(this), ADone](IPixhoard::TUploadEnd AEnd, const QString&) {
            // If the form was closed and deleted before the upload ended, ADone is not called at
            // all.
            if (!self)
                return;
            self->SetBusy(false);
            ADone(AEnd == IPixhoard::TUploadEnd::ueSent);
        },
        [self = QPointer<TEditTextForm>(this)](const QString& AStep, int APercent) {
            if (self)
                self->ShowUploadStep(AStep, APercent);
        });
    // The keep-alive time is stored once the upload has been handed over; an error from the
    // configuration is only logged and does not undo the send.
    try {
        if (const IConfigPtr& config = Environment().Config)
            config->SetLastFolderTimeLeft(KeepAliveMinutes());
    } catch (...) {
        ZRLogException(std::current_exception(), "TEditTextForm.Send");
    }
}

} // namespace pxh
