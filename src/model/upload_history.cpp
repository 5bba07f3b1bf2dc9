// The upload history: entries, adding with the 1000-entry cap, loading a damaged file, saving.
#include "model/upload_history.h"

#include "base/app_paths.h"
#include "base/logger.h"
#include "base/persist_object.h"
#include "model/link_codes.h"
#include "model/locked_accessors.h"
#include "model/minute_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>

namespace pxh {

const TPersistClass& TUploadHistoryRec::StaticPersistClass() {
    using C = TUploadHistoryRec;
    // Each record field is saved as its own property. The date goes through GetDateTimeStr and
    // SetDateTimeStr, so it is stored as minute text and not as a QDateTime.
    static const TPersistClass persistClass =
        TPersistClassBuilder<C>("HistoryItem", 1)
            .Prop("URL", &C::FURL, {"", "URL", "", false})
            .Prop("CodeHTML", &C::FCodeHTML, {"", "CodeHTML", "", false})
            .Prop("CodeForum", &C::FCodeForum, {"", "CodeForum", "", false})
            .Prop("CodeIM", &C::FCodeIM, {"", "CodeIM", "", false})
            .Prop("CodeWiki", &C::FCodeWiki, {"", "CodeWiki", "", false})
            .Prop("CodeBlog", &C::FCodeBlog, {"", "CodeBlog", "", false})
            .Prop("DateTimeStr", &C::GetDateTimeStr, &C::SetDateTimeStr, {"", "DateTime", "", false})
            .Prop("Thumb", &C::FThumb, {"", "Thumb", "", false})
            .Prop("QRCode", &C::FQRCode, {"", "QRCode", "", false})
            .Prop("OrigName", &C::FOrigName, {"", "OrigName", "", false})
            .Prop("Size", &C::FSize, {"", "Size", 0, false});
    return persistClass;
}

// ACodeBlog comes before ACodeIM in the parameters, while the fields are kept in a different
// order, so callers must pass the codes by parameter position.
TUploadHistoryRec::TUploadHistoryRec(const QDateTime& ADateTime, const QString& AURL,
                                     const QString& ACodeHTML, const QString& ACodeForum,
                                     const QString& ACodeBlog, const QString& ACodeIM,
                                     const QString& ACodeWiki, const QString& AThumb, const QString& AQRCode,
                                     const QString& AOrigName, std::int64_t ASize)
    : FURL(AURL)
    , FCodeHTML(ACodeHTML)
    , FCodeForum(ACodeForum)
    , FCodeIM(ACodeIM)
    , FCodeWiki(ACodeWiki)
    , FCodeBlog(ACodeBlog)
    , FDateTime(ADateTime)
    , FThumb(AThumb)
    , FQRCode(AQRCode)
    , FOrigName(AOrigName)
    , FSize(ASize) {}

PXH_LOCKED_GETTER(TUploadHistoryRec, QString, URL)
PXH_LOCKED_GETTER(TUploadHistoryRec, QString, CodeHTML)
PXH_LOCKED_GETTER(TUploadHistoryRec, QString, CodeForum)
PXH_LOCKED_GETTER(TUploadHistoryRec, QString, CodeIM)
PXH_LOCKED_GETTER(TUploadHistoryRec, QString, CodeWiki)
PXH_LOCKED_GETTER(TUploadHistoryRec, QString, CodeBlog)
PXH_LOCKED_GETTER(TUploadHistoryRec, QDateTime, DateTime)
PXH_LOCKED_GETTER(TUploadHistoryRec, QString, Thumb)
PXH_LOCKED_GETTER(TUploadHistoryRec, QString, QRCode)
PXH_LOCKED_GETTER(TUploadHistoryRec, QString, OrigName)
PXH_LOCKED_GETTER(TUploadHistoryRec, std::int64_t, Size)

QString TUploadHistoryRec::GetDateTimeStr() const {
    return DateTimeToMinuteText(GetDateTime());
}

void TUploadHistoryRec::SetDateTimeStr(const QString& AValue) {
    // An empty string gives an invalid date without a log entry. Any other unreadable text is
    // logged, but the invalid date is still stored and the old value is not kept.
    const QDateTime value = MinuteTextToDateTime(AValue);
    if (!value.isValid() && !AValue.isEmpty())
        ZRLog(QStringLiteral("TUploadHistoryRec: \"%1\" is not valid XML-DateTime string").arg(AValue));
    TLockGuard guard(*this);
    FDateTime = value;
}

const TPersistClass& TUploadHistory::StaticPersistClass() {
    static const TPersistClass persistClass = TPersistClassBuilder<TUploadHistory>("History", 1);
    return persistClass;
}

IUploadHistoryRecPtr TUploadHistory::GetItem(int AIndex) const {
    TLockGuard guard(*this);
    // Unlike Delete, a bad index here throws std::out_of_range instead of being ignored.
    if (AIndex < 0 || AIndex >= Count())
        throw std::out_of_range("Argument out of range");
    return IUploadHistoryRecPtr(Item(AIndex).get());
}

IUploadHistoryRecPtr TUploadHistory::Insert(TUploadHistoryRecPtr ARec) {
    TLockGuard guard(*this);
    // Entries are inserted at index 0, so the list runs from the most recently added entry to the
    // oldest.
    TInterfacedObjectList::Insert(0, ARec);
    // Trimming uses this class's Delete, so each dropped entry also loses its thumbnail file. With
    // the cap at 1000 and 1000 entries held, the insert makes 1001 and index 1000, the oldest, is
    // removed.
    while (Count() > CMaxHistoryCount)
        Delete(CMaxHistoryCount);
    // A failed save is logged inside; the upload that added the entry has still succeeded.
    Save();
    return IUploadHistoryRecPtr(ARec.get());
}

IUploadHistoryRecPtr TUploadHistory::AddNewRec(const QDateTime& ADateTime, const QString& AURL,
                                               const QString& ACodeHTML, const QString& ACodeForum,
                                               const QString& ACodeBlog, const QString& ACodeIM,
                                               const QString& ACodeWiki, const QString& AThumb,
                                               const QString& AQRCode, const QString& AOrigName,
                                               std::int64_t ASize) {
    return Insert(MakeInterfaced<TUploadHistoryRec>(ADateTime, AURL, ACodeHTML, ACodeForum, ACodeBlog,
                                                    ACodeIM, ACodeWiki, AThumb, AQRCode, AOrigName, ASize));
}

IUploadHistoryRecPtr TUploadHistory::AddByLink(const QDateTime& ADateTime, const QString& AURL,
                                               const QString& AThumb, const QString& AQRCode,
                                               const QString& AOrigName, std::int64_t ASize) {
    // A link-only entry has no code texts, so all five code fields are left empty.
    return AddNewRec(ADateTime, AURL, QString(), QString(), QString(), QString(), QString(), AThumb, AQRCode,
                     AOrigName, ASize);
}

IUploadHistoryRecPtr TUploadHistory::AddByResponse(const QDateTime& ADateTime,
                                                   const IUploadResponse& AResponse, const QString& AThumb,
                                                   const QString& AQRCode, const QString& AOrigName,
                                                   std::int64_t ASize) {
    const TLinkCodes codes = ParseLinkCodes(AResponse.GetCodeTemplates());
    QString url = AResponse.GetURL();
    // For a URL ending in ".flv", the IM code replaces the URL as the stored link. The HTML code
    // comes from GetCode and the others come from the parsed templates.
    if (url.endsWith(QLatin1String(".flv")))
        url = codes.IM;
    return AddNewRec(ADateTime, url, AResponse.GetCode(), codes.Forum, codes.Blog, codes.IM, codes.Wiki,
                     AThumb, AQRCode, AOrigName, ASize);
}

QString TUploadHistory::HistoryFolder() {
    return PathAppData() + QStringLiteral("History/");
}

bool TUploadHistory::IsPlainFileName(const QString& AName) {
    // A thumbnail name must name one entry directly inside the history folder, so empty names,
    // ".", "..", names with '/' and names with NUL are refused before they are joined to the
    // folder path.
    return !AName.isEmpty() && AName != QLatin1String(".") && AName != QLatin1String("..") &&
           !AName.contains('/') && !AName.contains(QChar(0));
}

void TUploadHistory::Delete(int AIndex) {
    TLockGuard guard(*this);
    // An out-of-range index is ignored and does not throw, unlike GetItem.
    if (AIndex < 0 || AIndex >= Count())
        return;
    // The thumbnail name is read first, while the list still holds the record.
    const QString thumb = Item(AIndex)->GetThumb();
    TInterfacedObjectList::Delete(AIndex);
    // The entry is already gone at this point. A refused thumbnail name only means no file is
    // touched, and an empty one (no thumbnail) is not logged.
    if (!IsPlainFileName(thumb)) {
        if (!thumb.isEmpty())
            ZRLog(QStringLiteral("TUploadHistory.Delete: thumbnail name \"%1\" is not a plain file name")
                      .arg(thumb));
        return;
    }
    const QString path = HistoryFolder() + thumb;
    // Only a regular file is removed; a missing file or a directory of that name is skipped
    // without a log entry, and only a failed removal is logged.
    if (QFileInfo(path).isFile() && !QFile::remove(path))
        ZRLog(QStringLiteral("TUploadHistory.Delete: can't delete \"%1\"").arg(path));
}

QString TUploadHistory::FileName() const {
    TLockGuard guard(*this);
    return FFileName;
}

namespace {

// The entries of a document, also of one whose parse stopped early: there a "HistoryItem" counts as
// readable when its own closing tag follows it in the data (entry texts cannot hold that tag unescaped).
std::vector<pugi::xml_node> ReadableItems(const pugi::xml_document& ADoc, const QByteArray& AData,
                                          const pugi::xml_parse_result& AResult) {
    static constexpr char cClose[] = "</HistoryItem>";
    std::vector<pugi::xml_node> items;
    const pugi::xml_node list = ADoc.child("History").child("Items");
    // Only element children of History/Items are taken; text or comment nodes between entries are
    // skipped.
    for (pugi::xml_node node = list.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element)
            continue;
        // After a failed parse, the first entry whose closing tag does not appear anywhere from
        // its start offset onward ends the scan. Every later entry starts further on, so none of
        // them could pass either.
        if (!AResult && AData.indexOf(cClose, static_cast<qsizetype>(node.offset_debug())) < 0)
            break;
        items.push_back(node);
    }
    return items;
}

} // namespace

void TUploadHistory::Load() {
    TLockGuard guard(*this);
    // The default file name is set on first use by Load or Save, and the history folder is created
    // if needed.
    if (FFileName.isEmpty()) {
        QDir().mkpath(HistoryFolder());
        FFileName = HistoryFolder() + QStringLiteral("UploadHistory.xml");
    }
    QFile file(FFileName);
    // A missing file is not an error: the list keeps whatever it holds and no .bad copy is made.
    if (!file.exists())
        return;
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw EPersistError(QStringLiteral("Can't read \"%1\": %2").arg(FFileName, file.errorString()));
        const QByteArray data = file.readAll();
        file.close();
        pugi::xml_document doc;
        const pugi::xml_parse_result result = doc.load_buffer(
            data.constData(), static_cast<std::size_t>(data.size()), TPersistObject::ParseFlags);
        // Entries are added before any format error is thrown below, so every readable entry of a
        // damaged file survives in memory.
        for (const pugi::xml_node& node : ReadableItems(doc, data, result)) {
            auto rec = MakeInterfaced<TUploadHistoryRec>();
            TPersistObject::FromXMLNode(*rec, node);
            TInterfacedObjectList::Add(rec);
        }
        // Load trims with the base-class Delete, so entries beyond the cap are dropped without
        // removing their thumbnail files.
        while (Count() > CMaxHistoryCount)
            TInterfacedObjectList::Delete(CMaxHistoryCount);
        // A successful parse with a different root also ends here: ReadableItems found nothing
        // under History, and the file is treated as damaged.
        if (!result || !doc.child("History"))
            throw EPersistError(result ? QStringLiteral("Wrong XML file format. Can't find root node.")
                                       : QStringLiteral("XML parse error: %1 at offset %2")
                                             .arg(QString::fromUtf8(result.description()))
                                             .arg(static_cast<qint64>(result.offset)));
    } catch (...) {
        ZRLogException(std::current_exception(), QStringLiteral(" TUploadHistory.Load ") + FFileName);
        // Any failure, including one to open the file, moves the file aside as ".bad". The next
        // Save then writes a fresh file holding what was salvaged, without overwriting the only
        // copy of the damaged data.
        const QString bad = FFileName + QStringLiteral(".bad");
        // The old .bad copy is removed first because QFile::rename does not overwrite an existing
        // target.
        QFile::remove(bad);
        if (!QFile::rename(FFileName, bad))
            ZRLog(QStringLiteral("TUploadHistory.Load: can't keep the damaged file as ") + bad);
    }
}

bool TUploadHistory::Save() {
    TLockGuard guard(*this);
    // This uses the same default name as Load, so Save works even when Load was never called.
    if (FFileName.isEmpty()) {
        QDir().mkpath(HistoryFolder());
        FFileName = HistoryFolder() + QStringLiteral("UploadHistory.xml");
    }
    try {
        // Any exception from writing is caught and logged; callers only see the false result.
        TPersistObject::ToXMLFile(*this, FFileName);
        return true;
    } catch (...) {
        ZRLogException(std::current_exception(), QStringLiteral(" TUploadHistory.Save ") + FFileName);
        return false;
    }
}

} // namespace pxh
