#pragma once

// The tests' stand-in for the program's popover window: the popover's view in a plain window of its own over the real
// application state, as the tray's window shows it, without the program's placement and focus handling.

#include "state/AppState.h"
#include "ui/Typography.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <memory>

class PopoverViewStandIn {
public:
    explicit PopoverViewStandIn(AppState* state)
    {
        Typography::registerBundledFonts();
        QQmlComponent component(&m_engine);
        component.setData("import Veyra\nMenuBarView {}", QUrl());
        if (!component.isReady()) {
            m_error = component.errorString();
            return;
        }
        m_view.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({ { QStringLiteral("appState"), QVariant::fromValue(state) } })));
        if (!m_view) {
            m_error = component.errorString();
            return;
        }
        m_window.setTitle(QStringLiteral("Veyra"));
        m_window.setColor(Qt::white);
        m_view->setParentItem(m_window.contentItem());
        fitHeight();
        QObject::connect(m_view.get(), &QQuickItem::implicitHeightChanged, &m_window, [this] { fitHeight(); });
        m_window.show();
        m_shown = QTest::qWaitForWindowExposed(&m_window);
    }
    ~PopoverViewStandIn()
    {
        // The view goes before its engine.
        m_view.reset();
    }
    PopoverViewStandIn(const PopoverViewStandIn&) = delete;
    PopoverViewStandIn& operator=(const PopoverViewStandIn&) = delete;

    bool ok() const { return m_view && m_shown; }
    QString error() const { return m_error.isEmpty() ? QStringLiteral("window not exposed") : m_error; }
    QQuickItem* view() const { return m_view.get(); }
    QQuickWindow& window() { return m_window; }
    QQmlEngine& engine() { return m_engine; }

    // The first item of that object name in the window's item tree (popups included), or null.
    QQuickItem* item(const QString& objectName) const { return items(objectName).value(0); }
    // Every item of that object name, in tree order.
    QList<QQuickItem*> items(const QString& objectName) const
    {
        QList<QQuickItem*> found;
        collect(m_window.contentItem(), objectName, found);
        return found;
    }
    QList<QQuickItem*> visibleItems(const QString& objectName) const
    {
        QList<QQuickItem*> found;
        for (QQuickItem* candidate : items(objectName)) {
            if (candidate->isVisible())
                found.append(candidate);
        }
        return found;
    }
    // Where an item's centre is in the window.
    QPoint centre(QQuickItem* item) const
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    void click(QQuickItem* item) { QTest::mouseClick(&m_window, Qt::LeftButton, {}, centre(item)); }

    QImage grab()
    {
        QTest::qWait(0);
        return m_window.grabWindow();
    }

private:
    static void collect(QQuickItem* item, const QString& objectName, QList<QQuickItem*>& found)
    {
        if (item->objectName() == objectName)
            found.append(item);
        for (QQuickItem* child : item->childItems())
            collect(child, objectName, found);
    }
    void fitHeight() { m_window.resize(360, qMax(1, qCeil(m_view->implicitHeight()))); }

    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
    QString m_error;
    bool m_shown = false;
};
