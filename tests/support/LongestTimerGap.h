#pragma once
// Watches the event loop from inside: a timer that keeps the longest wait between two of its
// ticks. A window that blocks its thread shows as a long gap.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

class TLongestTimerGap {
public:
    explicit TLongestTimerGap(int IntervalMs = 20) {
        FClock.start();
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            FLongest = std::max(FLongest, FClock.elapsed() - FLast);
            FLast = FClock.elapsed();
        });
        FTimer.start(IntervalMs);
    }
    qint64 Milliseconds() const { return FLongest; }
    // Time since the watch began.
    qint64 Elapsed() const { return FClock.elapsed(); }

private:
    QElapsedTimer FClock;
    QTimer FTimer;
    qint64 FLast = 0;
    qint64 FLongest = 0;
};
