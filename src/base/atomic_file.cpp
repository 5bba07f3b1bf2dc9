// WriteFileAtomic through QSaveFile.
#include "base/atomic_file.h"

#include <QSaveFile>

namespace pxh {

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed open,
// short write or commit leaves the old file in place.
bool WriteFileAtomic(const QString& AFileName, const QByteArray& AData, QString* AError) {
    QSaveFile file(AFileName);
    const bool ok = file.open(QIODevice::WriteOnly) && file.write(AData) == AData.size() && file.commit();
    if (!ok) {
        if (AError)
            *AError = file.errorString();
        file.cancelWriting();
    }
    return ok;
}

} // namespace pxh
