// The Qt application object of the first instance: a widget application, made here so that the start-up
// needs no widget header.
#pragma once

#include <QCoreApplication>
#include <memory>

namespace pxh {

// Closing the last window does not end the program: it lives in the tray.
std::unique_ptr<QCoreApplication> MakeWidgetApplication(int& AArgc, char** AArgv);

} // namespace pxh
