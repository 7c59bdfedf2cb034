#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

class QQmlEngine;
class QQuickItem;

// Makes a window's root item: the named view of the Veyra module, or `placeholder` (QML source) while the
// module has no such view yet. `properties` go to the root where it declares them.
QQuickItem* loadView(
    QQmlEngine& engine, const QString& typeName, const QByteArray& placeholder, const QVariantMap& properties);
