#pragma once

#include <QByteArray>
#include <QQmlComponent>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>

class QObject;
class QQmlEngine;
class QQuickItem;

// Every window's view comes from the Veyra module by its type name: the module's own list of its files (its qmldir)
// says which file holds the type, so no window names a file or a folder of the module.
namespace ViewLoader {

// The file that holds the module's type `typeName`; empty when the module has no type of that name.
QUrl typeUrl(const QString& typeName);

// The component of the module's type `typeName`, loaded now. `QQmlComponent::Asynchronous` loads it on the
// engine's loader thread instead, ready once its status says so: the alert banner, loaded ahead of the first
// finding so that its panel does not hold up what else the scan announces, is the one view that needs it.
std::unique_ptr<QQmlComponent> component(QQmlEngine& engine, const QString& typeName,
    QQmlComponent::CompilationMode mode = QQmlComponent::PreferSynchronous);

// An object of the ready `component` with those of `properties` its root declares; null, with an error in the log
// naming `what`, when the component has errors or makes none.
QObject* create(QQmlComponent& component, const QVariantMap& properties, const QString& what);

// An object of the module's type `typeName` whose class is `type` or derives from it; null, with an error in the log
// naming `what`, when none can be made.
QObject* make(QQmlEngine& engine, const QString& typeName, const QVariantMap& properties, const QString& what,
    const QMetaObject& type);

template <typename T>
T* make(QQmlEngine& engine, const QString& typeName, const QVariantMap& properties, const QString& what)
{
    return static_cast<T*>(make(engine, typeName, properties, what, T::staticMetaObject));
}

// The popover's root item: the module's view `typeName`, or, when that view fails to load (an error in the log),
// `placeholder` (QML source). `properties` go to the root where it declares them.
QQuickItem* loadView(
    QQmlEngine& engine, const QString& typeName, const QByteArray& placeholder, const QVariantMap& properties);

// Calls `action` whenever the view's QML signal `signalName` (no arguments) fires; false when it has none.
bool onViewSignal(QObject* view, const char* signalName, QObject* context, std::function<void()> action);

} // namespace ViewLoader
