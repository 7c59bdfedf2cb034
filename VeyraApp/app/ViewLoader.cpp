#include "app/ViewLoader.h"

#include "logging/VeyraLog.h"

#include <QMetaMethod>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

using namespace Qt::StringLiterals;

namespace {
// Carries a QML signal, found by name at run time, to a C++ function.
class SignalRelay : public QObject {
    Q_OBJECT
public:
    SignalRelay(std::function<void()> action, QObject* parent)
        : QObject(parent)
        , m_action(std::move(action))
    { }
public Q_SLOTS:
    void fire() { m_action(); }

private:
    std::function<void()> m_action;
};

QObject* create(QQmlComponent& component, QQmlEngine& engine, const QVariantMap& properties)
{
    QObject* object = component.beginCreate(engine.rootContext());
    if (!object)
        return nullptr;
    QVariantMap declared;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        if (object->metaObject()->indexOfProperty(it.key().toUtf8().constData()) >= 0)
            declared.insert(it.key(), it.value());
    }
    component.setInitialProperties(object, declared);
    component.completeCreate();
    return object;
}
} // namespace

QQuickItem* loadView(
    QQmlEngine& engine, const QString& typeName, const QByteArray& placeholder, const QVariantMap& properties)
{
    QQmlComponent view(&engine);
    view.setData("import Veyra\n" + typeName.toUtf8() + " {}\n", QUrl(u"qrc:/veyra/app/"_s + typeName + u".qml"_s));
    QObject* object = nullptr;
    QString errors;
    if (view.isReady()) {
        object = create(view, engine, properties);
        errors = view.errorString().trimmed();
    } else {
        // A view of ours that does not load is a fault of this build: said as an error, in the log and the journal;
        // the stand-in keeps the way to quit.
        VeyraLog::appState().error(
            typeName + u" failed to load; showing a stand-in ("_s + view.errorString().trimmed() + u')');
        QQmlComponent stand(&engine);
        stand.setData(placeholder, QUrl(u"qrc:/veyra/app/"_s + typeName + u"Placeholder.qml"_s));
        object = create(stand, engine, properties);
        errors = stand.errorString().trimmed();
    }
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        VeyraLog::appState().error(typeName + u" could not be created: "_s + errors);
        delete object;
    }
    return item;
}

bool onViewSignal(QObject* view, const char* signalName, QObject* context, std::function<void()> action)
{
    const QMetaObject* meta = view->metaObject();
    const int index
        = meta->indexOfSignal(QMetaObject::normalizedSignature(QByteArray(QByteArray(signalName) + "()").constData()));
    if (index < 0)
        return false;
    auto* relay = new SignalRelay(std::move(action), context);
    QObject::connect(
        view, meta->method(index), relay, relay->metaObject()->method(relay->metaObject()->indexOfSlot("fire()")));
    return true;
}

#include "ViewLoader.moc"
