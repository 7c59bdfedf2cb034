#include "integration/support/AccessibilityReading.h"
#include "integration/support/AccessibilityRig.h"
#include "platform/linux/AtspiAccessibilityApi.h"

#include <QElapsedTimer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace AccessibilityReading;

class tst_AtspiAccessibilityApi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariable("VEYRA_RIG") != u"1"_s)
            QSKIP("needs the headless session of scripts/rig");
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(true));
    }

    void qtWindow()
    {
        auto app = AccessibilityRig::startFixtureApp(u"app_meeting_window"_s,
                                                     { u"--participant"_s, u"Otter.ai Notetaker"_s });
        QVERIFY(app);
        AtspiAccessibilityApi api;
        AXElement window;
        QVERIFY(QTest::qWaitFor([&] {
            api.beginScan();
            window = findWindow(api, static_cast<qint32>(app->pid()), u"Zoom Meeting"_s);
            return !window.isNull();
        }, 10000));
        api.beginScan();
        QElapsedTimer timer;
        timer.start();
        const quint64 before = api.callCount();
        window = findWindow(api, static_cast<qint32>(app->pid()), u"Zoom Meeting"_s);
        const Texts texts = collectTexts(api, window, 20, 5000);
        qInfo() << "elements" << texts.elements << "texts" << texts.texts.size() << "ms" << timer.elapsed() << "calls" << (api.callCount() - before);
        qInfo() << texts.texts.mid(0, 40);
        qInfo() << texts.roles.mid(0, 40);
    }

    void chromium()
    {
        auto browser = AccessibilityRig::startChromium(AccessibilityRig::webFixtureUrl(u"meet.html"_s, u"n=1500"_s));
        QVERIFY(browser);
        AtspiAccessibilityApi api;
        AXElement window;
        QVERIFY(QTest::qWaitFor([&] {
            api.beginScan();
            window = findWindow(api, static_cast<qint32>(browser->pid()), u"Meet"_s);
            return !window.isNull() && collectTexts(api, window, 30, 5000).texts.contains(u"Guest 1500"_s);
        }, 20000));
        api.beginScan();
        QElapsedTimer timer;
        timer.start();
        const quint64 before = api.callCount();
        window = findWindow(api, static_cast<qint32>(browser->pid()), u"Meet"_s);
        qInfo() << "title" << stringAttribute(api, window, u"AXTitle"_s) << "url" << findWebAreaUrl(api, window);
        const Texts texts = collectTexts(api, window, 30, 5000);
        qInfo() << "elements" << texts.elements << "texts" << texts.texts.size() << "ms" << timer.elapsed() << "calls" << (api.callCount() - before);
        qInfo() << texts.texts.mid(0, 60);
        qInfo() << texts.roles.mid(0, 60);
    }
};

QTEST_GUILESS_MAIN(tst_AtspiAccessibilityApi)
#include "tst_AtspiAccessibilityApi.moc"
