#include "ui/MessageWindow.h"

#include "ui/Colors.h"
#include "ui/QuickTeardown.h"
#include "ui/ViewLoader.h"
#include "ui/WindowFit.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtMath>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

QQuickWindow* MessageWindow::show(
    QQmlEngine& engine, const Message& message, QWindow* over, std::function<void(Answer)> answered)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        answered(Answer::dismissed);
        return nullptr;
    }
    auto* view = ViewLoader::make<QQuickItem>(engine, u"MessageDialog"_s,
        { { u"text"_s, message.text }, { u"detail"_s, message.detail }, { u"acceptText"_s, message.acceptText },
            { u"rejectText"_s, message.rejectText } },
        message.title + u" window"_s);
    if (!view) {
        answered(Answer::dismissed);
        return nullptr;
    }

    auto* window = new QQuickWindow;
    window->setTitle(message.title);
    window->setFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
        | Qt::WindowStaysOnTopHint);
    window->setColor(Colors().windowBackground());
    view->setParentItem(window->contentItem());
    view->setParent(window);
    // The width is fixed; the height is what the wrapped texts take at that width, laid out before the window
    // shows (layouts settle their sizes only when polished) and followed if it changes later.
    view->setWidth(view->implicitWidth());
    QList<QQuickItem*> below = view->findChildren<QQuickItem*>();
    // The innermost first: a layout's size comes from those inside it.
    std::reverse(below.begin(), below.end());
    for (QQuickItem* item : below)
        item->ensurePolished();
    view->ensurePolished();
    const auto fit = [window, view] {
        const QSize size(qCeil(view->width()), qCeil(view->implicitHeight()));
        view->setHeight(size.height());
        window->setMinimumSize(size);
        window->setMaximumSize(size);
        window->resize(size);
    };
    fit();
    QObject::connect(view, &QQuickItem::implicitHeightChanged, window, fit);
    if (over)
        window->setTransientParent(over);
    WindowFit::centreOver(*window, over);

    // Answered once, by the first of its buttons, Escape or the close button; then the window goes.
    auto pending = std::make_shared<std::function<void(Answer)>>(std::move(answered));
    const QPointer<QQuickWindow> guarded(window);
    const auto finish = [pending, guarded](Answer answer) {
        if (!*pending)
            return;
        const std::function<void(Answer)> call = std::exchange(*pending, {});
        if (guarded) {
            guarded->hide();
            QuickTeardown::hideItems(guarded.data());
            guarded->deleteLater();
        }
        call(answer);
    };
    ViewLoader::onViewSignal(view, "accepted", window, [finish] { finish(Answer::accepted); });
    ViewLoader::onViewSignal(view, "rejected", window, [finish] { finish(Answer::rejected); });
    ViewLoader::onViewSignal(view, "dismissed", window, [finish] { finish(Answer::dismissed); });
    // Closed by the window manager (its close button, Alt+F4), the window is hidden.
    QObject::connect(window, &QWindow::visibleChanged, window, [finish](bool visible) {
        if (!visible)
            finish(Answer::dismissed);
    });
    // At quit the window goes with no answer: whoever asked is being taken down too.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, window, [pending, guarded] {
        *pending = {};
        if (guarded) {
            QuickTeardown::hideItems(guarded.data());
            delete guarded.data();
        }
    });

    window->show();
    window->raise();
    window->requestActivate();
    view->forceActiveFocus(Qt::TabFocusReason);
    return window;
}
