#include "integration/support/AccessibilityReading.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/DesktopWindows.h"
#include "integration/support/NamedProcess.h"
#include "integration/support/TestTrayWatcher.h"
#include "integration/support/VeyraAppRun.h"
#include "linux/accessibility/AtspiAccessibilityApi.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;
using namespace AccessibilityReading;

using namespace DesktopWindows;

namespace {
const QColor alertRed(0xE6, 0x39, 0x46);
const QColor safeTeal(0x2A, 0x9D, 0x8F);

bool near(QColor a, QColor b, int tolerance = 14)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

QRect popoverFrame()
{
    const QString window
        = run(u"xdotool"_s, { u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^Veyra$"_s }).section(u'\n', 0, 0);
    if (window.isEmpty())
        return {};
    QHash<QString, int> values;
    for (const QString& line : run(u"xdotool"_s, { u"getwindowgeometry"_s, u"--shell"_s, window }).split(u'\n')) {
        const auto parts = line.split(u'=');
        if (parts.size() == 2)
            values.insert(parts[0], parts[1].toInt());
    }
    return { values.value(u"X"_s), values.value(u"Y"_s), values.value(u"WIDTH"_s), values.value(u"HEIGHT"_s) };
}

QImage screenshot(const QString& name)
{
    QString dir = qEnvironmentVariable("VEYRA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral(VEYRA_BUILD_DIR) + u"/screenshots"_s;
    QDir().mkpath(dir);
    const QString path = dir + u'/' + name + u".png"_s;
    QProcess::execute(u"import"_s, { u"-display"_s, qEnvironmentVariable("DISPLAY"), u"-window"_s, u"root"_s, path });
    return QImage(path).convertToFormat(QImage::Format_ARGB32);
}

int countNear(const QImage& image, QRect area, QColor colour)
{
    int count = 0;
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
            count += near(image.pixelColor(x, y), colour) ? 1 : 0;
    return count;
}

// Every name below `element`, with the element's hint after a " | " when it has one.
void collectNames(AccessibilityApi& api, const AXElement& element, QStringList& names, int depth = 0)
{
    if (depth > 40)
        return;
    const QString name = stringAttribute(api, element, u"AXTitle"_s);
    const QString hint = stringAttribute(api, element, u"AXDescription"_s);
    if (!name.isEmpty())
        names.append(hint.isEmpty() || hint == name ? name : name + u" | "_s + hint);
    for (const AXElement& child : elements(api, element, u"AXChildren"_s))
        collectNames(api, child, names, depth + 1);
}
} // namespace

// The application as a user meets it: a note-taker runs, the tray's popover shows it, and its Object tile files
// an objection.
class tst_PopoverOnDesktop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariable("VEYRA_RIG") != u"1"_s)
            QSKIP("needs the headless session of scripts/rig");
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(true));
    }

    void aRunningNoteTakerShowsInThePopoverAndItsObjectionIsFiled()
    {
        VeyraAppRun app;
        QVERIFY(app.isValid());
        app.writeOnboardingDone();
        NamedProcess otter(app);

        TestTrayWatcher watcher;
        QVERIFY(watcher.start());
        QVERIFY(otter.start());
        QVERIFY(app.start());
        const QString item = watcher.waitForItem(10000);
        QVERIFY2(!item.isEmpty(), "the tray icon did not register");

        // The popover opens at once; the note-taker's card appears with the next process scan (every 3 s).
        QVERIFY(watcher.activate(item, QPoint(900, 12)));
        QRect frame;
        QTRY_VERIFY_WITH_TIMEOUT((frame = popoverFrame()).isValid() && frame.width() == 360, 5000);

        AtspiAccessibilityApi api;
        AXElement window;
        QStringList names;
        QVERIFY(QTest::qWaitFor(
            [&] {
                api.beginScan();
                window = findWindow(api, qint32(app.pid()), u"Veyra"_s);
                names.clear();
                if (!window.isNull())
                    collectNames(api, window, names);
                return names.contains(u"Otter.ai, Transcription"_s);
            },
            10000));
        for (const QString& expected :
            { u"1 bots detected"_s, u"1 Bot Detected"_s, u"Monitoring toggle | Tap to stop monitoring"_s,
                u"Bot detections on this computer"_s, u"On This Computer"_s, u"Running locally on this computer"_s,
                u"Object to AI recording | Copies non-consent statement to clipboard"_s })
            QVERIFY2(names.contains(expected), qPrintable(expected + u" not in: "_s + names.join(u"; "_s)));

        // The Object tile: its red hand is the first red below the header in the tiles' column.
        const QImage open = screenshot(u"desktop-popover-otter"_s);
        QPoint hand;
        for (int y = frame.top() + 80; y < frame.bottom() && hand.isNull(); ++y) {
            for (int x = frame.left() + 50; x < frame.left() + 100 && hand.isNull(); ++x) {
                if (near(open.pixelColor(x, y), alertRed))
                    hand = QPoint(x, y);
            }
        }
        QVERIFY2(!hand.isNull(), "no Object tile on screen");
        run(u"xdotool"_s,
            { u"mousemove"_s, QString::number(hand.x()), QString::number(hand.y() + 4), u"click"_s, u"1"_s });

        QTRY_VERIFY_WITH_TIMEOUT(
            run(u"xclip"_s, { u"-o"_s, u"-selection"_s, u"clipboard"_s })
                .startsWith(u"I do not consent to AI recording or transcription of this conversation pursuant to "_s
                            u"California Penal Code Section 632."_s),
            5000);
        // Once it has slid in, the toast is solid teal above the footer.
        QTRY_VERIFY_WITH_TIMEOUT(countNear(screenshot(u"desktop-popover-objection-toast"_s),
                                     frame.adjusted(0, frame.height() - 140, 0, -40), safeTeal)
                > 800,
            2000);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QFile stored(app.defaultsPath());
                return stored.open(QIODevice::ReadOnly) && stored.readAll().contains("objectionLog");
            }(),
            5000);
    }
};

QTEST_MAIN(tst_PopoverOnDesktop)
#include "tst_PopoverOnDesktop.moc"
