// The tray icon's menu over a real session bus, as the AppIndicator extension of GNOME Shell and libdbusmenu read
// it: the layout, the properties, the errors for what the menu does not have, and which peers' clicks count.
#include "integration/support/Rig.h"
#include "integration/support/TestTrayWatcher.h"
#include "linux/desktop/StatusNotifierItem.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
const QString menuInterface = u"com.canonical.dbusmenu"_s;

// The program's item and the callers live in this one thread: every call waits in the event loop.
QDBusMessage callOn(const QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
    const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCallWatcher pending(bus.asyncCall(message, 5000));
    (void)QTest::qWaitFor([&] { return pending.isFinished(); }, 6000);
    return pending.reply();
}
} // namespace

class tst_StatusNotifierMenu : public QObject {
    Q_OBJECT

    // The tray (watcher and host) and another program of the session, each on a connection of its own.
    QDBusConnection m_tray = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"tray"_s);
    QDBusConnection m_stranger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"stranger"_s);
    std::unique_ptr<TestTrayWatcher> m_watcher;
    std::unique_ptr<StatusNotifierItem> m_item;

    QDBusMessage menuCall(const QString& method, const QVariantList& arguments, const QDBusConnection* from = nullptr)
    {
        return callOn(from ? *from : m_tray, m_item->serviceName(), QString::fromLatin1(StatusNotifierItem::menuPath),
            menuInterface, method, arguments);
    }

    static DBusMenuLayoutItem layoutOf(const QDBusMessage& reply)
    {
        return qdbus_cast<DBusMenuLayoutItem>(reply.arguments().value(1).value<QDBusArgument>());
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        QVERIFY(m_tray.isConnected() && m_stranger.isConnected());
        m_watcher = std::make_unique<TestTrayWatcher>(m_tray);
        QVERIFY2(m_watcher->start(), "another tray watcher runs on the session bus");
        m_item = std::make_unique<StatusNotifierItem>(u"com.orvane.VeyraApp"_s, u"Veyra"_s);
        m_item->setMenuEntry(u"Open Veyra"_s);
        m_item->start();
        QVERIFY(!m_watcher->waitForItem(5000).isEmpty());
    }

    void cleanupTestCase()
    {
        m_item.reset();
        m_watcher.reset();
    }

    void theItemNamesItsMenuAndTheMenuSaysWhatItIs()
    {
        const QDBusMessage menu
            = callOn(m_tray, m_item->serviceName(), QString::fromLatin1(StatusNotifierItem::itemPath),
                u"org.freedesktop.DBus.Properties"_s, u"Get"_s, { u"org.kde.StatusNotifierItem"_s, u"Menu"_s });
        QCOMPARE(menu.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(menu.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path(),
            QString::fromLatin1(StatusNotifierItem::menuPath));

        const QDBusMessage all
            = callOn(m_tray, m_item->serviceName(), QString::fromLatin1(StatusNotifierItem::menuPath),
                u"org.freedesktop.DBus.Properties"_s, u"GetAll"_s, { menuInterface });
        QCOMPARE(all.type(), QDBusMessage::ReplyMessage);
        const QVariantMap properties = qdbus_cast<QVariantMap>(all.arguments().value(0).value<QDBusArgument>());
        QCOMPARE(properties.value(u"Version"_s).toUInt(), 3u);
        QCOMPARE(properties.value(u"Version"_s).metaType(), QMetaType::fromType<uint>());
        QCOMPARE(properties.value(u"TextDirection"_s).toString(), u"ltr"_s);
        QCOMPARE(properties.value(u"Status"_s).toString(), u"normal"_s);
        QVERIFY(properties.contains(u"IconThemePath"_s));
    }

    void theLayoutIsARootWithTheOneEntry()
    {
        // What GNOME Shell's extension asks first: the whole tree with only two properties.
        const QDBusMessage narrow = menuCall(
            u"GetLayout"_s, { 0, -1, QVariant::fromValue(QStringList { u"type"_s, u"children-display"_s }) });
        QCOMPARE(narrow.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(narrow.signature(), u"u(ia{sv}av)"_s);
        DBusMenuLayoutItem root = layoutOf(narrow);
        QCOMPARE(root.id, 0);
        QCOMPARE(root.properties, (QVariantMap { { u"children-display"_s, u"submenu"_s } }));
        QCOMPARE(root.children.size(), 1);
        QCOMPARE(root.children.constFirst().id, 1);
        QVERIFY(root.children.constFirst().properties.isEmpty());

        // Every property when none is named; no children below the depth asked for.
        root = layoutOf(menuCall(u"GetLayout"_s, { 0, -1, QVariant::fromValue(QStringList()) }));
        QCOMPARE(root.children.constFirst().properties.value(u"label"_s).toString(), u"Open Veyra"_s);
        QCOMPARE(root.children.constFirst().properties.value(u"enabled"_s).toBool(), true);
        QCOMPARE(root.children.constFirst().properties.value(u"visible"_s).toBool(), true);
        QVERIFY(layoutOf(menuCall(u"GetLayout"_s, { 0, 0, QVariant::fromValue(QStringList()) })).children.isEmpty());
        const DBusMenuLayoutItem entry
            = layoutOf(menuCall(u"GetLayout"_s, { 1, -1, QVariant::fromValue(QStringList()) }));
        QCOMPARE(entry.id, 1);
        QCOMPARE(entry.properties.value(u"label"_s).toString(), u"Open Veyra"_s);
    }

    void groupPropertiesLeaveOutWhatTheMenuDoesNotHave()
    {
        const QDBusMessage reply = menuCall(u"GetGroupProperties"_s,
            { QVariant::fromValue(QList<int> { 1, 1, 7, -3, 0 }), QVariant::fromValue(QStringList()) });
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(reply.signature(), u"a(ia{sv})"_s);
        const auto items = qdbus_cast<QList<DBusMenuItemProperties>>(reply.arguments().value(0).value<QDBusArgument>());
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].id, 1);
        QCOMPARE(items[0].properties.value(u"label"_s).toString(), u"Open Veyra"_s);
        QCOMPARE(items[1].id, 0);

        const auto named = qdbus_cast<QList<DBusMenuItemProperties>>(menuCall(u"GetGroupProperties"_s,
            { QVariant::fromValue(QList<int> { 1 }), QVariant::fromValue(QStringList { u"label"_s, u"x-none"_s }) })
                                                                         .arguments()
                                                                         .value(0)
                                                                         .value<QDBusArgument>());
        QCOMPARE(named.size(), 1);
        QCOMPARE(named[0].properties, (QVariantMap { { u"label"_s, u"Open Veyra"_s } }));

        const QDBusMessage label = menuCall(u"GetProperty"_s, { 1, u"label"_s });
        QCOMPARE(label.arguments().value(0).value<QDBusVariant>().variant().toString(), u"Open Veyra"_s);
        const QDBusMessage shown = menuCall(u"AboutToShow"_s, { 0 });
        QCOMPARE(shown.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(shown.arguments().value(0).toBool(), false);
    }

    void callsOnItemsTheMenuDoesNotHaveAreErrors_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("arguments");
        QTest::newRow("layout below an unknown item")
            << u"GetLayout"_s << QVariantList { 5, -1, QVariant::fromValue(QStringList()) };
        QTest::newRow("a negative id") << u"GetLayout"_s << QVariantList { -1, -1, QVariant::fromValue(QStringList()) };
        QTest::newRow("a property of an unknown item") << u"GetProperty"_s << QVariantList { 2, u"label"_s };
        QTest::newRow("an unknown property") << u"GetProperty"_s << QVariantList { 1, u"x-none"_s };
        QTest::newRow("an event for an unknown item")
            << u"Event"_s << QVariantList { 9, u"clicked"_s, QVariant::fromValue(QDBusVariant(0)), 0u };
        QTest::newRow("about to show an unknown item") << u"AboutToShow"_s << QVariantList { 1000 };
        QTest::newRow("a wrong signature") << u"Event"_s << QVariantList { u"1"_s, u"clicked"_s };
    }

    void callsOnItemsTheMenuDoesNotHaveAreErrors()
    {
        QFETCH(QString, method);
        QFETCH(QVariantList, arguments);
        QSignalSpy chosen(m_item.get(), &StatusNotifierItem::menuEntryChosen);
        const QDBusMessage reply = menuCall(method, arguments);
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QTest::qWait(50);
        QCOMPARE(chosen.count(), 0);
    }

    void onlyAClickOnTheEntryFromTheTrayChoosesIt_data()
    {
        QTest::addColumn<bool>("fromTray");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("chosen");
        QTest::newRow("the tray clicks the entry") << true << 1 << u"clicked"_s << 1;
        QTest::newRow("the tray hovers over it") << true << 1 << u"hovered"_s << 0;
        QTest::newRow("the tray opens the menu") << true << 0 << u"opened"_s << 0;
        QTest::newRow("the tray clicks the root") << true << 0 << u"clicked"_s << 0;
        QTest::newRow("another program clicks the entry") << false << 1 << u"clicked"_s << 0;
    }

    void onlyAClickOnTheEntryFromTheTrayChoosesIt()
    {
        QFETCH(bool, fromTray);
        QFETCH(int, id);
        QFETCH(QString, event);
        QFETCH(int, chosen);
        QSignalSpy spy(m_item.get(), &StatusNotifierItem::menuEntryChosen);
        const QDBusMessage reply = menuCall(
            u"Event"_s, { id, event, QVariant::fromValue(QDBusVariant(0)), 12345u }, fromTray ? &m_tray : &m_stranger);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        if (chosen > 0)
            QTRY_COMPARE(spy.count(), chosen);
        QTest::qWait(100);
        QCOMPARE(spy.count(), chosen);
    }

    void groupsOfEventsAndShowsAsLibdbusmenuSendsThem()
    {
        QSignalSpy chosen(m_item.get(), &StatusNotifierItem::menuEntryChosen);
        const QList<DBusMenuEvent> events { { 0, u"opened"_s, QDBusVariant(0), 1u },
            { 1, u"clicked"_s, QDBusVariant(0), 2u }, { 4, u"clicked"_s, QDBusVariant(0), 3u } };
        // From another program: nothing happens, the unknown id is still named.
        QDBusMessage reply = menuCall(u"EventGroup"_s, { QVariant::fromValue(events) }, &m_stranger);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(qdbus_cast<QList<int>>(reply.arguments().value(0).value<QDBusArgument>()), QList<int> { 4 });
        QTest::qWait(100);
        QCOMPARE(chosen.count(), 0);
        reply = menuCall(u"EventGroup"_s, { QVariant::fromValue(events) });
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QTRY_COMPARE(chosen.count(), 1);
        // Only unknown ids: an error.
        reply = menuCall(u"EventGroup"_s,
            { QVariant::fromValue(QList<DBusMenuEvent> { { 7, u"clicked"_s, QDBusVariant(0), 4u } }) });
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);

        reply = menuCall(u"AboutToShowGroup"_s, { QVariant::fromValue(QList<int> { 0, 1, 9 }) });
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(reply.signature(), u"aiai"_s);
        QVERIFY(qdbus_cast<QList<int>>(reply.arguments().value(0).value<QDBusArgument>()).isEmpty());
        QCOMPARE(qdbus_cast<QList<int>>(reply.arguments().value(1).value<QDBusArgument>()), QList<int> { 9 });
        QTest::qWait(100);
        QCOMPARE(chosen.count(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_StatusNotifierMenu)
#include "tst_StatusNotifierMenu.moc"
