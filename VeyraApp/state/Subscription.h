#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>
#include <utility>

// Mirrors a published value into a receiver the way its observers expect: the value current when the subscription
// is made, then every value the signal carries, each handed to `deliver` in a later turn of the receiver's event
// loop. The subscription ends with either object; a delivery still pending for a receiver that is gone is dropped.
template <typename Sender, typename Signal, typename Read, typename Deliver>
QMetaObject::Connection subscribe(Sender* sender, Signal signal, Read read, QObject* receiver, Deliver deliver)
{
    QMetaObject::invokeMethod(
        receiver, [deliver, value = std::invoke(read, sender)] { deliver(value); }, Qt::QueuedConnection);
    return QObject::connect(sender, signal, receiver, std::move(deliver), Qt::QueuedConnection);
}
