#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

// Runs `callback` once after `delay`. Tests pass one that runs when they move their time forward.
using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> callback)>;

// The event loop's timers, for callbacks that end with `context`.
inline Scheduler timerScheduler(QObject* context)
{
    return [context](std::chrono::milliseconds delay, std::function<void()> callback) {
        QTimer::singleShot(delay, context, std::move(callback));
    };
}
