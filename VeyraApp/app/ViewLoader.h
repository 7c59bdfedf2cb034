#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <functional>

class QObject;

class QQmlEngine;
class QQuickItem;

// Makes a window's root item: the named view of the Veyra module, or, when that view fails to load (an error in
// the log), `placeholder` (QML source). `properties` go to the root where it declares them.
QQuickItem* loadView(
    QQmlEngine& engine, const QString& typeName, const QByteArray& placeholder, const QVariantMap& properties);

// Calls `action` whenever the view's QML signal `signalName` (no arguments) fires; false when it has none.
bool onViewSignal(QObject* view, const char* signalName, QObject* context, std::function<void()> action);
