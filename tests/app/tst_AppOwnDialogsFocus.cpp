#include "app/AppDesktopDriver.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/Rig.h"
#include "integration/support/VeyraAppRun.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace AppDesktopDriver;

namespace {
const QString question = u"Veyra would like to read your calendars."_s;

QByteArray recordedAnswer(const VeyraAppRun& run)
{
    QFile file(run.configDir() + u"/Veyra/calendar-access.json"_s);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The dialog of that name with the button of that name inside it, focused, as an assistive tool reads them; empty
// when all is so, else what is wrong.
QString dialogAroundFocusedButton(qint64 pid, const QString& dialogName, const QString& buttonName)
{
    const QList<Element> all = elements(pid);
    const auto dialog = std::find_if(all.begin(), all.end(),
        [&](const Element& e) { return e.role == u"dialog"_s && e.name == dialogName && e.showing; });
    if (dialog == all.end())
        return u"no dialog named \""_s + dialogName + u"\" is showing"_s;
    const auto button = std::find_if(
        dialog, all.end(), [&](const Element& e) { return e.role == u"push button"_s && e.name == buttonName; });
    if (button == all.end())
        return u"no \""_s + buttonName + u"\" button after the dialog"_s;
    if (!button->focused)
        return u"\""_s + buttonName + u"\" is not focused"_s;
    if (!dialog->extents.contains(button->extents))
        return u"\""_s + buttonName + u"\" lies outside the dialog"_s;
    return {};
}

// Pixels of the kit's focus ring (its blue, #3B82F6) in the few pixels round `button` on `image`.
int ringPixels(const QImage& image, QRect button)
{
    int count = 0;
    const QRect around = button.adjusted(-5, -5, 5, 5).intersected(image.rect());
    for (int y = around.top(); y <= around.bottom(); ++y)
        for (int x = around.left(); x <= around.right(); ++x) {
            if (button.adjusted(2, 2, -2, -2).contains(x, y))
                continue;
            const QColor pixel = image.pixelColor(x, y);
            count += qAbs(pixel.red() - 0x3B) < 30 && qAbs(pixel.green() - 0x82) < 30 && qAbs(pixel.blue() - 0xF6) < 30;
        }
    return count;
}
} // namespace

// The question and the message of our own as a screen reader's session meets them (a focus listener on the
// accessibility bus): each comes up as a dialog named as what it says, its first answer takes the focus, and the
// keyboard answers it.
class tst_AppOwnDialogsFocus : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(true));
    }

    void theCalendarQuestionIsADialogWithItsFirstAnswerFocused()
    {
        VeyraAppRun run;
        QVERIFY(run.isValid());
        run.writeOnboardingDone();
        TrayDesktop desktop(TrayDesktop::WindowManager::openbox);
        QVERIFY2(desktop.launch(run), qPrintable(desktop.failure()));
        const qint64 pid = run.pid();

        QVERIFY(desktop.activate());
        const Element allow = waitFor(pid, u"Allow read-only calendar access"_s);
        QVERIFY2(allow.extents.isValid(), qPrintable(names(pid).join(u"; "_s)));
        click(allow);
        QTRY_VERIFY_WITH_TIMEOUT(!windowsTitled(u"Calendar Permission"_s).isEmpty(), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(run.focusChanges().contains(u"push button\tAllow Full Access\tshowing"_s),
            qPrintable(run.focusChanges().join(u"; "_s)), 10000);
        QString wrong;
        QTRY_VERIFY2_WITH_TIMEOUT((wrong = dialogAroundFocusedButton(pid, question, u"Allow Full Access"_s)).isEmpty(),
            qPrintable(wrong), 5000);
        // The focused answer draws the kit's focus ring (its blue) round it.
        const Element focused = find(pid, u"Allow Full Access"_s, u"push button"_s);
        QTRY_VERIFY2_WITH_TIMEOUT(ringPixels(screenshot(u"app-own-dialogs-calendar-question"_s), focused.extents) > 40,
            "no focus ring round the first answer", 3000);

        // Tab reaches the second answer; Escape closes the question with nothing recorded.
        key(u"Tab"_s);
        QTRY_VERIFY2_WITH_TIMEOUT(run.focusChanges().endsWith(u"push button\tDon\u2019t Allow\tshowing"_s),
            qPrintable(run.focusChanges().join(u"; "_s)), 5000);
        key(u"Escape"_s);
        QTRY_VERIFY_WITH_TIMEOUT(windowsTitled(u"Calendar Permission"_s).isEmpty(), 5000);
        QTest::qWait(300);
        QVERIFY2(!recordedAnswer(run).contains("denied") && !recordedAnswer(run).contains("fullAccess"),
            recordedAnswer(run).constData());

        QVERIFY(run.stop());
    }

    void theOnlineAccountsMessageIsADialogWithItsButtonFocused()
    {
        for (const QString& program : { u"gnome-control-center"_s, u"systemsettings"_s, u"evolution"_s })
            if (!QStandardPaths::findExecutable(program).isEmpty())
                QSKIP(qPrintable(program + u" is installed here: the message only shows without it"_s));
        VeyraAppRun run;
        QVERIFY(run.isValid());
        run.writeOnboardingDone();
        QDir().mkpath(run.configDir() + u"/Veyra"_s);
        QFile access(run.configDir() + u"/Veyra/calendar-access.json"_s);
        QVERIFY(access.open(QIODevice::WriteOnly | QIODevice::Truncate));
        access.write(R"({"status": "fullAccess"})");
        access.close();
        TrayDesktop desktop(TrayDesktop::WindowManager::openbox);
        QVERIFY2(desktop.launch(run), qPrintable(desktop.failure()));
        const qint64 pid = run.pid();

        Element accounts;
        for (int attempt = 0; attempt < 2 && !accounts.extents.isValid(); ++attempt) {
            QVERIFY(desktop.activate());
            accounts = waitFor(pid, u"Open Online Accounts"_s, {}, 4000);
        }
        QVERIFY2(accounts.extents.isValid(), qPrintable(names(pid).join(u"; "_s)));
        click(accounts);
        QTRY_VERIFY_WITH_TIMEOUT(!windowsTitled(u"Online Accounts"_s).isEmpty(), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(run.focusChanges().contains(u"push button\tOK\tshowing"_s),
            qPrintable(run.focusChanges().join(u"; "_s)), 10000);
        QString wrong;
        QTRY_VERIFY2_WITH_TIMEOUT(
            (wrong = dialogAroundFocusedButton(pid, u"Online Accounts"_s, u"OK"_s)).isEmpty(), qPrintable(wrong), 5000);
        const Element ok = find(pid, u"OK"_s, u"push button"_s);
        QTRY_VERIFY2_WITH_TIMEOUT(ringPixels(screenshot(u"app-own-dialogs-online-accounts"_s), ok.extents) > 40,
            "no focus ring round OK", 3000);

        // Return presses the focused button, and the message goes.
        key(u"Return"_s);
        QTRY_VERIFY_WITH_TIMEOUT(windowsTitled(u"Online Accounts"_s).isEmpty(), 5000);
        QVERIFY(run.stop());
    }
};

QTEST_MAIN(tst_AppOwnDialogsFocus)
#include "tst_AppOwnDialogsFocus.moc"
