#include "linux/accessibility/AtspiRoles.h"

#include <QTest>
#include <atspi/atspi-constants.h>

using namespace Qt::StringLiterals;

class tst_AtspiRoles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void axRole_data()
    {
        QTest::addColumn<quint32>("atspiRole");
        QTest::addColumn<QString>("axRole");
        QTest::newRow("an application is an application") << quint32(ATSPI_ROLE_APPLICATION) << u"AXApplication"_s;
        QTest::newRow("a frame is a window") << quint32(ATSPI_ROLE_FRAME) << u"AXWindow"_s;
        QTest::newRow("a dialog is a window") << quint32(ATSPI_ROLE_DIALOG) << u"AXWindow"_s;
        QTest::newRow("Chromium's web document is a web area") << quint32(ATSPI_ROLE_DOCUMENT_WEB) << u"AXWebArea"_s;
        QTest::newRow("Firefox's document frame is a web area") << quint32(ATSPI_ROLE_DOCUMENT_FRAME) << u"AXWebArea"_s;
        QTest::newRow("a panel is a group the address search descends through")
            << quint32(ATSPI_ROLE_PANEL) << u"AXGroup"_s;
        QTest::newRow("a filler is a group") << quint32(ATSPI_ROLE_FILLER) << u"AXGroup"_s;
        QTest::newRow("an HTML section is a group") << quint32(ATSPI_ROLE_SECTION) << u"AXGroup"_s;
        QTest::newRow("a scroll pane is a scroll area") << quint32(ATSPI_ROLE_SCROLL_PANE) << u"AXScrollArea"_s;
        QTest::newRow("a split pane is a split group") << quint32(ATSPI_ROLE_SPLIT_PANE) << u"AXSplitGroup"_s;
        QTest::newRow("a tab list is a tab group") << quint32(ATSPI_ROLE_PAGE_TAB_LIST) << u"AXTabGroup"_s;
        QTest::newRow("a list stays a list, which the address search does not enter")
            << quint32(ATSPI_ROLE_LIST) << u"AXList"_s;
        QTest::newRow("a menu bar is skipped by the walk") << quint32(ATSPI_ROLE_MENU_BAR) << u"AXMenuBar"_s;
        QTest::newRow("a popup menu is a menu") << quint32(ATSPI_ROLE_POPUP_MENU) << u"AXMenu"_s;
        QTest::newRow("a check menu item is a menu item") << quint32(ATSPI_ROLE_CHECK_MENU_ITEM) << u"AXMenuItem"_s;
        QTest::newRow("a scroll bar is a scroll bar") << quint32(ATSPI_ROLE_SCROLL_BAR) << u"AXScrollBar"_s;
        QTest::newRow("a separator is a splitter") << quint32(ATSPI_ROLE_SEPARATOR) << u"AXSplitter"_s;
        QTest::newRow("an image is an image") << quint32(ATSPI_ROLE_IMAGE) << u"AXImage"_s;
        QTest::newRow("a slider is a slider") << quint32(ATSPI_ROLE_SLIDER) << u"AXSlider"_s;
        QTest::newRow("a tool bar is a toolbar") << quint32(ATSPI_ROLE_TOOL_BAR) << u"AXToolbar"_s;
        QTest::newRow("a label is static text") << quint32(ATSPI_ROLE_LABEL) << u"AXStaticText"_s;
        QTest::newRow("Chromium's static text is static text") << quint32(ATSPI_ROLE_STATIC) << u"AXStaticText"_s;
        QTest::newRow("a push button is a button") << quint32(ATSPI_ROLE_PUSH_BUTTON) << u"AXButton"_s;
        QTest::newRow("an entry is a text field") << quint32(ATSPI_ROLE_ENTRY) << u"AXTextField"_s;
        QTest::newRow("an invalid role is unknown") << quint32(ATSPI_ROLE_INVALID) << u"AXUnknown"_s;
        QTest::newRow("a role number past the table is unknown") << quint32(5000) << u"AXUnknown"_s;
    }
    void axRole()
    {
        QFETCH(quint32, atspiRole);
        QFETCH(QString, axRole);
        QCOMPARE(AtspiRoles::axRole(atspiRole), axRole);
    }

    void everyKnownRoleHasAnAxName()
    {
        for (quint32 role = ATSPI_ROLE_INVALID + 1; role < ATSPI_ROLE_LAST_DEFINED; ++role) {
            const QString name = AtspiRoles::axRole(role);
            QVERIFY2(name.startsWith(u"AX"_s), qPrintable(QString::number(role)));
        }
    }

    void windowsAreFramesWindowsAndDialogs()
    {
        for (quint32 role = ATSPI_ROLE_INVALID; role < ATSPI_ROLE_LAST_DEFINED; ++role) {
            const bool expected = role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_DIALOG;
            QCOMPARE(AtspiRoles::isWindowRole(role), expected);
        }
    }

    void documentsAreTheWebAreas()
    {
        for (quint32 role = ATSPI_ROLE_INVALID; role < ATSPI_ROLE_LAST_DEFINED; ++role)
            QCOMPARE(AtspiRoles::isDocumentRole(role), AtspiRoles::axRole(role) == u"AXWebArea"_s);
    }
};

QTEST_GUILESS_MAIN(tst_AtspiRoles)
#include "tst_AtspiRoles.moc"
