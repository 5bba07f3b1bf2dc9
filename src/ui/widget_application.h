// The Qt application object of the first instance: a widget application, made here so that the start-up
// needs no widget header.
#pragma once

#include <QCoreApplication>
#include <memory>

namespace pxh {

// Closing the last window does not end the program: it lives in the tray. Every call from Qt into the
// program passes through the application's notify (timers, queued calls, input, paint): an exception that
// escapes one is logged there and the event counts as not handled, instead of ending the program in
// std::terminate.
std::unique_ptr<QCoreApplication> MakeWidgetApplication(int& AArgc, char** AArgv);

} // namespace pxh
