#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

// What the window tests share: where screenshots go, and showing a piece of QML in a window of its own.
namespace UiTest {

// $VEYRA_SCREENSHOT_DIR, else build/dev/screenshots beside the tests folder.
inline QString screenshotDir()
{
    QString dir = qEnvironmentVariable("VEYRA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../screenshots"));
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

// Writes the image as <name>.png into the screenshot folder and returns the file's path.
inline QString saveScreenshot(const QImage& image, const QString& name)
{
    const QString path = QDir(screenshotDir()).absoluteFilePath(name + QStringLiteral(".png"));
    if (!image.save(path))
        qWarning("screenshot not written: %s", qPrintable(path));
    return path;
}

// True on the rig's X server; window tests skip elsewhere.
inline bool hasDisplay()
{
    return qEnvironmentVariableIsSet("VEYRA_RIG") && qEnvironmentVariableIsSet("DISPLAY");
}

// A plain window showing one item made from QML source (imports QtQuick and Veyra added).
class ItemWindow {
public:
    ItemWindow(
        QQmlEngine& engine, const QByteArray& body, QSize size = {}, const QColor& background = QColor(255, 255, 255))
    {
        QQmlComponent component(&engine);
        component.setData("import Veyra\nimport QtQuick\nimport QtQuick.Controls.Basic\n" + body, QUrl());
        m_object.reset(component.create());
        if (!m_object) {
            m_error = component.errorString();
            return;
        }
        m_item = qobject_cast<QQuickItem*>(m_object.get());
        if (!m_item) {
            m_error = QStringLiteral("not an item");
            return;
        }
        m_window.setColor(background);
        m_item->setParentItem(m_window.contentItem());
        const QSize chosen = size.isValid()
            ? size
            : QSize(qCeil(m_item->implicitWidth() > 0 ? m_item->implicitWidth() : m_item->width()),
                qCeil(m_item->implicitHeight() > 0 ? m_item->implicitHeight() : m_item->height()));
        if (size.isValid())
            m_item->setSize(size);
        m_window.resize(chosen.expandedTo(QSize(1, 1)));
        m_window.setFlag(Qt::WindowDoesNotAcceptFocus, false);
        m_window.show();
        m_shown = QTest::qWaitForWindowExposed(&m_window);
    }

    bool ok() const { return m_item && m_shown; }
    QString error() const { return m_error.isEmpty() && !m_shown ? QStringLiteral("window not exposed") : m_error; }
    QQuickItem* item() const { return m_item; }
    QQuickWindow& window() { return m_window; }

    QImage grab()
    {
        m_window.requestUpdate();
        QTest::qWait(0);
        return m_window.grabWindow();
    }

private:
    QQuickWindow m_window;
    std::unique_ptr<QObject> m_object;
    QQuickItem* m_item = nullptr;
    QString m_error;
    bool m_shown = false;
};

// Whether two colours agree within a tolerance per channel (antialiasing and rounding).
inline bool near(QColor a, QColor b, int tolerance = 3)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance && qAbs(a.alpha() - b.alpha()) <= tolerance;
}

} // namespace UiTest
