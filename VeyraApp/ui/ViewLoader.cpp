#include "ui/ViewLoader.h"

#include "logging/VeyraLog.h"

#include <QFile>
#include <QHash>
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

// Where the module's files are among the program's resources.
const QString moduleFolder = u":/qt-project.org/imports/Veyra/"_s;

// The module's types by name, with their files' paths inside the module: the qmldir's lines
// "[singleton] Name version path".
QHash<QString, QString> readModuleTypes()
{
    QHash<QString, QString> types;
    QFile qmldir(moduleFolder + u"qmldir"_s);
    if (!qmldir.open(QIODevice::ReadOnly)) {
        VeyraLog::appState().error(u"The Veyra module's list of files is missing from the program"_s);
        return types;
    }
    for (const QByteArray& line : qmldir.readAll().split('\n')) {
        QStringList words = QString::fromUtf8(line).simplified().split(u' ', Qt::SkipEmptyParts);
        if (!words.isEmpty() && words.constFirst() == u"singleton"_s)
            words.removeFirst();
        if (words.size() == 3 && words[2].endsWith(u".qml"_s))
            types.insert(words[0], words[2]);
    }
    return types;
}

// Why `component` makes nothing.
QString errorsOf(const QQmlComponent& component)
{
    if (component.url().isEmpty())
        return u"the Veyra module has no type of that name"_s;
    return component.errorString().trimmed();
}

// `object`, made of `typeName`, when its class is `type` or derives from it; else it is deleted, with an error in the
// log.
QObject* ofType(QObject* object, const QString& typeName, const QMetaObject& type, const QString& what)
{
    if (!object || object->metaObject()->inherits(&type))
        return object;
    VeyraLog::appState().error(
        what + u" could not be made: "_s + typeName + u" is not a "_s + QString::fromLatin1(type.className()));
    delete object;
    return nullptr;
}
} // namespace

namespace ViewLoader {

QUrl typeUrl(const QString& typeName)
{
    static const QHash<QString, QString> types = readModuleTypes();
    const auto found = types.constFind(typeName);
    if (found == types.cend())
        return {};
    return { u"qrc"_s + moduleFolder + *found };
}

std::unique_ptr<QQmlComponent> component(
    QQmlEngine& engine, const QString& typeName, QQmlComponent::CompilationMode mode)
{
    const QUrl url = typeUrl(typeName);
    // Without a file, an empty component: it makes nothing, and says why.
    if (url.isEmpty())
        return std::make_unique<QQmlComponent>(&engine);
    return std::make_unique<QQmlComponent>(&engine, url, mode);
}

QObject* create(QQmlComponent& component, const QVariantMap& properties, const QString& what)
{
    QObject* object = component.isReady() ? component.beginCreate(component.engine()->rootContext()) : nullptr;
    if (!object) {
        VeyraLog::appState().error(what + u" could not be made: "_s + errorsOf(component));
        return nullptr;
    }
    QVariantMap declared;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        if (object->metaObject()->indexOfProperty(it.key().toUtf8().constData()) >= 0)
            declared.insert(it.key(), it.value());
    }
    component.setInitialProperties(object, declared);
    component.completeCreate();
    if (component.isError()) {
        // A required property left unset, or one that would not take its value.
        VeyraLog::appState().error(what + u" could not be made: "_s + errorsOf(component));
        delete object;
        return nullptr;
    }
    return object;
}

QObject* make(QQmlEngine& engine, const QString& typeName, const QVariantMap& properties, const QString& what,
    const QMetaObject& type)
{
    const std::unique_ptr<QQmlComponent> loaded = component(engine, typeName);
    return ofType(create(*loaded, properties, what), typeName, type, what);
}

QQuickItem* loadView(
    QQmlEngine& engine, const QString& typeName, const QByteArray& placeholder, const QVariantMap& properties)
{
    const std::unique_ptr<QQmlComponent> view = component(engine, typeName);
    if (view->isReady())
        return static_cast<QQuickItem*>(
            ofType(create(*view, properties, typeName), typeName, QQuickItem::staticMetaObject, typeName));
    // A view of ours that does not load is a fault of this build: said as an error, in the log and the journal;
    // the stand-in keeps the way to quit.
    VeyraLog::appState().error(typeName + u" failed to load; showing a stand-in ("_s + errorsOf(*view) + u')');
    QQmlComponent stand(&engine);
    stand.setData(placeholder, QUrl(u"qrc:/veyra/app/"_s + typeName + u"Placeholder.qml"_s));
    return static_cast<QQuickItem*>(
        ofType(create(stand, properties, typeName), typeName, QQuickItem::staticMetaObject, typeName));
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
} // namespace ViewLoader

#include "ViewLoader.moc"
