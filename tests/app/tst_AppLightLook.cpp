#include "app/AppDesktopDriver.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/Rig.h"
#include "integration/support/VeyraAppRun.h"

#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace AppDesktopDriver;

namespace {
// Qt's own configurable platform theme with its darkest colour scheme and a large font: what a user with a dark
// desktop and large print gets.
const QByteArray darkTheme = QByteArrayLiteral("[Appearance]\n"
                                               "color_scheme_path=/usr/share/qt6ct/colors/darker.conf\n"
                                               "custom_palette=true\n"
                                               "style=Fusion\n"
                                               "[Fonts]\n"
                                               "general=\"DejaVu Sans,20,-1,5,50,0,0,0,0,0\"\n");

bool writeDarkTheme(const QString& configDir)
{
    QDir().mkpath(configDir + u"/qt6ct"_s);
    QFile file(configDir + u"/qt6ct/qt6ct.conf"_s);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(darkTheme) == darkTheme.size();
}

QTemporaryDir* themeHome()
{
    static QTemporaryDir home;
    return &home;
}
} // namespace

// With a dark colour scheme forced on the process, the running program's windows stay light: a switch and a button
// of the settings window, the update dialog and the calendar question, read off the screen.
class tst_AppLightLook : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(true));
        // The same theme darkens a Qt program that does not choose its own palette: this test process.
        QVERIFY2(QGuiApplication::palette().color(QPalette::Window).lightness() < 100,
            "the dark theme is not in effect here (is qt6ct installed? scripts/install-deps)");
    }

    void theSettingsWindowItsDialogsAndTheCalendarQuestionStayLight()
    {
        VeyraAppRun run;
        QVERIFY(run.isValid());
        run.writeOnboardingDone();
        QVERIFY(writeDarkTheme(run.configDir()));
        run.environment().insert(u"QT_QPA_PLATFORMTHEME"_s, u"qt6ct"_s);
        TrayDesktop desktop(TrayDesktop::WindowManager::openbox);
        QVERIFY2(desktop.launch(run), qPrintable(desktop.failure()));

        QVERIFY(desktop.activate());
        const Element settingsButton = waitFor(run.pid(), u"Open settings"_s);
        QVERIFY2(settingsButton.extents.isValid(), qPrintable(names(run.pid()).join(u"; "_s)));
        click(settingsButton);

        const Element launchSwitch = waitFor(run.pid(), u"Launch at login"_s);
        QVERIFY2(launchSwitch.extents.isValid(), qPrintable(names(run.pid()).join(u"; "_s)));
        const Element updateButton = waitFor(run.pid(), u"Check for Updates\u2026"_s);
        QVERIFY(updateButton.extents.isValid());
        // The theme's 20-point font does not reach it: in ours it is about 130 pixels wide, in that one about 300.
        QVERIFY2(updateButton.extents.width() < 200,
            qPrintable(u"the theme's font reaches the button: %1 pixels wide"_s.arg(updateButton.extents.width())));
        QTest::qWait(300); // the window's first frames
        const QImage settings = screenshot(u"app-light-look-settings"_s);
        const int switchLightness = lightness(settings, launchSwitch.extents);
        const int buttonLightness = lightness(settings, updateButton.extents);
        QVERIFY2(switchLightness > 170, qPrintable(u"the switch is dark: "_s + QString::number(switchLightness)));
        QVERIFY2(buttonLightness > 170, qPrintable(u"the button is dark: "_s + QString::number(buttonLightness)));

        click(updateButton);
        const Element ok = waitFor(run.pid(), u"OK"_s);
        QVERIFY2(ok.extents.isValid(), qPrintable(names(run.pid()).join(u"; "_s)));
        QTest::qWait(300);
        const Element answer = find(run.pid(), u"Software Update"_s);
        const QImage dialog = screenshot(u"app-light-look-update-dialog"_s);
        // The dialog's body around its OK button, and the button itself.
        const QRect body = answer.extents.isValid() ? answer.extents : ok.extents.adjusted(-150, -60, 20, 10);
        const int dialogLightness = lightness(dialog, body);
        QVERIFY2(
            dialogLightness > 170, qPrintable(u"the update dialog is dark: "_s + QString::number(dialogLightness)));
        QVERIFY2(lightness(dialog, ok.extents) > 170, "the dialog's OK button is dark");

        click(ok);

        // The calendar question is a dialog of the desktop's widget toolkit, which takes the dark scheme unless the
        // program sets its own palette.
        const Element detectionTab = waitFor(run.pid(), u"Detection"_s);
        QVERIFY(detectionTab.extents.isValid());
        click(detectionTab);
        QTest::qWait(300);
        const QList<quint64> settingsWindows = windowsTitled(u"Veyra Settings"_s);
        QVERIFY(!settingsWindows.isEmpty());
        const QRect settingsFrame = DesktopWindows::windowGeometry(QString::number(settingsWindows.first()));
        const QList<QRect> buttons = plainButtons(screenshot(u"app-light-look-detection"_s), settingsFrame);
        QVERIFY2(!buttons.isEmpty(), "no Grant Calendar Access button on screen");
        click(buttons.first().center());
        QList<quint64> question;
        QTRY_VERIFY_WITH_TIMEOUT(!(question = windowsTitled(u"Calendar Permission"_s)).isEmpty(), 10000);
        const Element allow = waitFor(run.pid(), u"Allow Full Access"_s);
        QVERIFY(allow.extents.isValid());
        // Nor does it reach the question's buttons: about 120 pixels wide in our font, about 250 in the theme's.
        QVERIFY2(allow.extents.width() < 180,
            qPrintable(u"the theme's font reaches the question: %1 pixels wide"_s.arg(allow.extents.width())));
        QTest::qWait(300);
        const QRect questionFrame = DesktopWindows::windowGeometry(QString::number(question.first()));
        const int questionLightness = lightness(screenshot(u"app-light-look-calendar-question"_s), questionFrame);
        QVERIFY2(questionLightness > 170,
            qPrintable(u"the calendar question is dark: "_s + QString::number(questionLightness)));

        QVERIFY(run.stop());
        QFile log(run.logPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY2(!log.readAll().contains("failed to load"), "a view failed to load");
    }
};

int main(int argc, char** argv)
{
    // Before the application exists: this process takes the dark theme too, to show that it is in effect.
    if (themeHome()->isValid() && writeDarkTheme(themeHome()->path())) {
        qputenv("XDG_CONFIG_HOME", themeHome()->path().toUtf8());
        qputenv("QT_QPA_PLATFORMTHEME", "qt6ct");
    }
    QGuiApplication application(argc, argv);
    tst_AppLightLook test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_AppLightLook.moc"
