#include "integration/support/AccessibilityReading.h"
#include "integration/support/AccessibilityRig.h"
#include "linux/accessibility/AtspiAccessibilityApi.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace AccessibilityReading;

namespace {
struct Labelled {
    QString role;
    QString name;
    QString description;
};

// Every named element below `element`, depth first.
void collectLabelled(AccessibilityApi& api, const AXElement& element, QList<Labelled>& found, int depth = 0)
{
    if (depth > 40)
        return;
    const QString name = stringAttribute(api, element, u"AXTitle"_s);
    if (!name.isEmpty())
        found.append(
            { stringAttribute(api, element, u"AXRole"_s), name, stringAttribute(api, element, u"AXDescription"_s) });
    for (const AXElement& child : elements(api, element, u"AXChildren"_s))
        collectLabelled(api, child, found, depth + 1);
}

std::optional<Labelled> named(const QList<Labelled>& all, const QString& name)
{
    for (const Labelled& element : all) {
        if (element.name == name)
            return element;
    }
    return std::nullopt;
}
} // namespace

// The popover as a screen reader meets it, read through our own accessibility layer from the bus.
class tst_PopoverAccessibility : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariable("VEYRA_RIG") != u"1"_s)
            QSKIP("needs the headless session of scripts/rig");
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(true));
        m_popover = AccessibilityRig::startFixtureApp(u"app_popover"_s);
        QVERIFY(m_popover);
        QVERIFY(QTest::qWaitFor(
            [&] {
                m_api.beginScan();
                m_window = findWindow(m_api, qint32(m_popover->pid()), u"Veyra"_s);
                return !m_window.isNull();
            },
            20000));
        QVERIFY(QTest::qWaitFor(
            [&] {
                m_api.beginScan();
                m_labelled.clear();
                collectLabelled(m_api, m_window, m_labelled);
                return named(m_labelled, u"Dismiss Otter.ai"_s).has_value();
            },
            20000));
    }

    void labels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("description");
        QTest::newRow("the count pill reads the count") << u"3 bots detected"_s << QString() << QString();
        QTest::newRow("the status card's line") << u"3 Bots Detected"_s << QString() << QString();
        QTest::newRow("the monitoring switch, with its hint")
            << u"Monitoring toggle"_s << u"AXCheckBox"_s << u"Tap to stop monitoring"_s;
        QTest::newRow("a source chip") << u"Calendar detection active"_s << QString() << QString();
        QTest::newRow("the scanning dots") << u"Scanning"_s << QString() << QString();
        QTest::newRow("the objection tile, with its hint")
            << u"Object to AI recording"_s << u"AXButton"_s << u"Copies non-consent statement to clipboard"_s;
        QTest::newRow("the meeting card") << u"In meeting detections"_s << QString() << QString();
        QTest::newRow("a participant's objection button") << u"Object to Fathom"_s << u"AXButton"_s << QString();
        QTest::newRow("a calendar bot's objection button") << u"Object to Otter.ai"_s << u"AXButton"_s << QString();
        QTest::newRow("a calendar bot's dismiss button") << u"Dismiss Otter.ai"_s << u"AXButton"_s << QString();
        QTest::newRow("a bot application's row, one element") << u"Otter.ai, Transcription"_s << QString() << QString();
        QTest::newRow("this computer's card") << u"Bot detections on this computer"_s << QString() << QString();
        QTest::newRow("the settings button") << u"Open settings"_s << u"AXButton"_s << QString();
        QTest::newRow("the share button") << u"Share Veyra with a colleague"_s << u"AXButton"_s << QString();
        QTest::newRow("the quit button") << u"Quit Veyra"_s << u"AXButton"_s << QString();
    }
    void labels()
    {
        QFETCH(QString, name);
        QFETCH(QString, role);
        QFETCH(QString, description);
        const std::optional<Labelled> element = named(m_labelled, name);
        QVERIFY2(element, qPrintable(u"no element named "_s + name));
        if (!role.isEmpty())
            QCOMPARE(element->role, role);
        if (!description.isEmpty())
            QCOMPARE(element->description, description);
    }

    void combinedRowsHideTheirTexts()
    {
        // The process row is one element: its name is not read a second time on its own.
        QVERIFY(!named(m_labelled, u"Transcription"_s));
    }

    void cleanupTestCase() { m_popover.reset(); }

private:
    AtspiAccessibilityApi m_api;
    std::unique_ptr<AccessibilityRig::TestProgram> m_popover;
    AXElement m_window;
    QList<Labelled> m_labelled;
};

QTEST_GUILESS_MAIN(tst_PopoverAccessibility)
#include "tst_PopoverAccessibility.moc"
