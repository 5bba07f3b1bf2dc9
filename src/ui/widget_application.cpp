// The widget application behind the forms.
#include "ui/widget_application.h"

#include <QApplication>

namespace pxh {

std::unique_ptr<QCoreApplication> MakeWidgetApplication(int& AArgc, char** AArgv) {
    auto application = std::make_unique<QApplication>(AArgc, AArgv);
    QApplication::setQuitOnLastWindowClosed(false);
    return application;
}

} // namespace pxh
