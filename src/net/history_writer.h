// The entries a finished upload adds to the upload history.
#pragma once

#include "model/upload_file.h"
#include "model/upload_response.h"
#include "net/net_context.h"

#include <QString>

namespace pxh {

class THistoryWriter {
public:
    static constexpr int ThumbSize = 100;

    explicit THistoryWriter(const TNetContext& AContext)
        : FContext(AContext) {}

    // The job's entries (a gallery: one per file, then the gallery itself); nothing without an active
    // service account or without a history.
    void Add(const IUploadFilePtr& AJob, const TUploadResponse& AResponse) const;

    // The entry's picture for APath: a type icon, or a new thumbnail file in the history folder that covers
    // ThumbSize x ThumbSize (a smaller picture is kept as it is).
    static QString IconFor(const QString& APath);

private:
    // AName: the name shown in the list; the file's own name when empty.
    void AddEntry(const QString& APath, const TUploadResponse& AResponse, const QString& ALink,
                  const QString& AName = QString()) const;

    const TNetContext& FContext;
};

} // namespace pxh
