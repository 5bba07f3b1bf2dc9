// Timing shared by the benchmarks: the median of repeated runs, which a busy moment disturbs least, and the
// watch for a window's first painted frame.
#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <algorithm>
#include <functional>
#include <vector>

namespace pxh::bench {

// Median of ARuns runs of AStep, in milliseconds.
inline double MedianMs(int ARuns, const std::function<void()>& AStep) {
    std::vector<double> times;
    for (int i = 0; i < ARuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        AStep();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Counts the paints of a window, so a show can wait for its first frame.
class TPaintWatch : public QObject {
public:
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* AEvent) override {
        if (AEvent->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

} // namespace pxh::bench
