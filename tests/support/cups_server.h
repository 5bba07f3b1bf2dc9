// A private CUPS server for print tests: its own socket, configuration and spool in a scratch folder,
// with or without one PDF printer (the cups-pdf backend) as its default destination.
#pragma once

#include "support/skip.h"

#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

namespace pxh::test {

class TCupsServer {
public:
    struct TOptions {
        bool PdfPrinter = true;
    };
    explicit TCupsServer(TOptions AOptions);
    TCupsServer()
        : TCupsServer(TOptions{}) {}
    ~TCupsServer();
    TCupsServer(const TCupsServer&) = delete;
    TCupsServer& operator=(const TCupsServer&) = delete;

    bool Ready() const { return FError.isEmpty(); }
    // cupsd or the PDF backend is not installed, or this process cannot run it (a reason to skip).
    bool Missing() const { return FMissing; }
    const QString& Error() const { return FError; }

    const QString& Socket() const { return FSocket; }
    // Points this process's CUPS clients (Qt Print Support through libcups) at this server, also when an
    // earlier server was used in the same process.
    void ApplyToThisProcess() const;

    // The first PDF the printer wrote, once complete; empty when none came within ATimeout.
    QString WaitForPdf(std::chrono::milliseconds ATimeout) const;
    // The server's log and the PDF backend's, for a failure message.
    QString Log() const;

private:
    QString FError;
    bool FMissing = false;
    QTemporaryDir FDir;
    QString FSocket;
    QString FOut;
    // cups-pdf reads its settings only from /etc/cups/cups-pdf-<device name>.conf.
    QString FBackendConfig;
    std::unique_ptr<TPeerProcess> FDaemon;
};

} // namespace pxh::test

// A server that cannot run here skips (see PXH_SKIP); one that could but did not come up fails.
#define PXH_REQUIRE_CUPS(AServer)                                                                            \
    do {                                                                                                     \
        if ((AServer).Missing())                                                                             \
            PXH_SKIP((AServer).Error());                                                                     \
        ASSERT_TRUE((AServer).Ready()) << (AServer).Error().toStdString();                                   \
    } while (0)
