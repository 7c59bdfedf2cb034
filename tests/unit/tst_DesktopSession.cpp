#include "linux/desktop/DesktopSession.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Which Qt platform the program asks for in which session, before its application object exists.
class tst_DesktopSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void platform_data()
    {
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QByteArray>("platform");
        QTest::newRow("an X11 session keeps Qt's choice") << QStringList { u"XDG_SESSION_TYPE=x11"_s, u"DISPLAY=:0"_s,
            u"XDG_CURRENT_DESKTOP=XFCE"_s } << QByteArray();
        QTest::newRow("GNOME on Wayland with Xwayland runs on Xwayland") << QStringList { u"XDG_SESSION_TYPE=wayland"_s,
            u"WAYLAND_DISPLAY=wayland-0"_s, u"DISPLAY=:0"_s, u"XDG_CURRENT_DESKTOP=ubuntu:GNOME"_s }
                                                                         << QByteArray("xcb");
        QTest::newRow("sway with Xwayland runs on Xwayland") << QStringList { u"WAYLAND_DISPLAY=wayland-1"_s,
            u"DISPLAY=:1"_s, u"SWAYSOCK=/run/sway.sock"_s } << QByteArray("xcb");
        QTest::newRow("a Wayland session without Xwayland keeps Qt's choice") << QStringList {
            u"XDG_SESSION_TYPE=wayland"_s, u"WAYLAND_DISPLAY=wayland-0"_s, u"XDG_CURRENT_DESKTOP=GNOME"_s
        } << QByteArray();
        QTest::newRow("a platform the user chose is kept") << QStringList { u"XDG_SESSION_TYPE=wayland"_s,
            u"WAYLAND_DISPLAY=wayland-0"_s, u"DISPLAY=:0"_s, u"QT_QPA_PLATFORM=wayland"_s }
                                                           << QByteArray();
    }
    void platform()
    {
        QFETCH(QStringList, variables);
        QFETCH(QByteArray, platform);
        QProcessEnvironment environment;
        for (const QString& variable : variables)
            environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        QCOMPARE(DesktopSession::preferredQtPlatform(environment), platform);
    }

    void kinds()
    {
        QProcessEnvironment gnome;
        gnome.insert(u"XDG_SESSION_TYPE"_s, u"wayland"_s);
        gnome.insert(u"XDG_CURRENT_DESKTOP"_s, u"ubuntu:GNOME"_s);
        QCOMPARE(DesktopSession::kind(gnome), DesktopSession::Kind::Gnome);
        QVERIFY(DesktopSession::isGnome(gnome));
        QProcessEnvironment xfce;
        xfce.insert(u"XDG_CURRENT_DESKTOP"_s, u"XFCE"_s);
        QCOMPARE(DesktopSession::kind(xfce), DesktopSession::Kind::X11);
        QVERIFY(!DesktopSession::isGnome(xfce));
    }
};

QTEST_APPLESS_MAIN(tst_DesktopSession)
#include "tst_DesktopSession.moc"
