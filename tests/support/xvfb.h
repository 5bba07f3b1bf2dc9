// The one way tests and benchmarks start a private X server: Xvfb on a display it picks itself.
#pragma once

#include <QProcess>
#include <QSize>
#include <QString>
#include <memory>

namespace pxh::test {

class TXvfb {
public:
    struct TOptions {
        QSize Screen{1920, 1080};
        // A second X screen of this size when valid (two monitors, as Qt lists them).
        QSize SecondScreen;
    };

    // Starts the server and waits until it tells its display, which is when it accepts clients. Ok()
    // tells whether it did; the server stops with the object.
    explicit TXvfb(TOptions AOptions);
    ~TXvfb();
    TXvfb(const TXvfb&) = delete;
    TXvfb& operator=(const TXvfb&) = delete;

    bool Ok() const { return FError.isEmpty(); }
    // Xvfb is not installed (rather than failing to come up).
    bool Missing() const { return FMissing; }
    const QString& Error() const { return FError; }
    // ":N"
    const QString& Display() const { return FDisplay; }

private:
    QString FDisplay;
    QString FError;
    bool FMissing = false;
    std::unique_ptr<QProcess> FServer;
};

} // namespace pxh::test
