// The program's application object: an exception thrown from a Qt callback is logged, not fatal.
#include "ui/widget_application.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace pxh;

// A throwing action started from a timer slot, as the tray menu starts its actions, and one from a queued
// call: both used to end the program in std::terminate.
TEST(WidgetApplication, AnExceptionFromATimerSlotOrAQueuedCallLeavesTheProgramRunning) {
    int ranAfter = 0;
    QTimer::singleShot(0, [] { throw std::runtime_error("Temp/ is full"); });
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { throw std::logic_error("queued"); }, Qt::QueuedConnection);
    QTimer::singleShot(20, [&ranAfter] {
        ++ranAfter;
        QCoreApplication::quit();
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(ranAfter, 1);
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto application = MakeWidgetApplication(argc, argv);
    return RUN_ALL_TESTS();
}
