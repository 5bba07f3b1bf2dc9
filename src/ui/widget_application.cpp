// The widget application behind the forms.
#include "ui/widget_application.h"

#include "base/logger.h"

#include <QApplication>

namespace pxh {

namespace {

class TGuardedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* AReceiver, QEvent* AEvent) override {
        try {
            return QApplication::notify(AReceiver, AEvent);
        } catch (...) {
            // A null receiver is logged as "nothing"; the event type is read without a check.
            const char* receiver = AReceiver ? AReceiver->metaObject()->className() : "nothing";
            ZRLogException(std::current_exception(), QStringLiteral(" %1.notify(event %2) ")
                                                         .arg(QLatin1String(receiver))
                                                         .arg(int(AEvent->type())));
            // Returning false reports the event as not handled and lets the event loop go on.
            return false;
        }
    }
};

} // namespace

std::unique_ptr<QCoreApplication> MakeWidgetApplication(int& AArgc, char** AArgv) {
    auto application = std::make_unique<TGuardedApplication>(AArgc, AArgv);
    // The returned pointer owns the guarded application as a QCoreApplication.
    QApplication::setQuitOnLastWindowClosed(false);
    return application;
}

} // namespace pxh
