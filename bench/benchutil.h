#pragma once

#include <QElapsedTimer>
#include <QVector>

#include <algorithm>
#include <functional>

// Keeps results alive so that no timed work is optimised away.
inline volatile qint64 g_sink = 0;

inline void keep(qint64 value)
{
    g_sink = g_sink + value;
}

// The median of `runs` timed calls, after one untimed call that warms the caches.
inline double medianMs(int runs, const std::function<void()> &work)
{
    work();
    QVector<double> ms;
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        timer.start();
        work();
        ms.append(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}
