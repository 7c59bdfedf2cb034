#include "app/PopoverWindow.h"

#include "linux/desktop/X11WindowHints.h"
#include "state/AppState.h"
#include "state/presenters/PopoverPresenter.h"
#include "ui/FirstFocus.h"
#include "ui/QuickTeardown.h"
#include "ui/ViewLoader.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QStyleHints>

using namespace Qt::StringLiterals;

namespace {
// The popover's window: Escape that no item of the view takes closes it.
class PopoverQuickWindow : public QQuickWindow {
public:
    std::function<void()> onEscape;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        QQuickWindow::keyPressEvent(event);
        if (!event->isAccepted() && event->key() == Qt::Key_Escape && onEscape) {
            event->accept();
            onEscape();
        }
    }
};

// Shown until the popover's own view is part of the module.
const QByteArray placeholderView = QByteArrayLiteral(R"(import QtQuick
import QtQuick.Controls.Basic
Rectangle {
    id: root
    implicitWidth: 360
    implicitHeight: 120
    color: "#FAFAFA"
    Text {
        anchors.centerIn: parent
        text: "Veyra"
        textFormat: Text.PlainText
        color: "#264653"
        font.pixelSize: 26
    }
    Button {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        text: "Quit"
        onClicked: Qt.quit()
    }
}
)");

// Lays out every item below `item` (its layouts' sizes), innermost first, as the first frame would.
void polishAll(QQuickItem* item)
{
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        polishAll(child);
    item->ensurePolished();
}

} // namespace

PopoverWindow::PopoverWindow(QQmlEngine& engine, QVariantMap rootProperties, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_rootProperties(std::move(rootProperties))
{
    if (auto* state = qvariant_cast<AppState*>(m_rootProperties.value(u"appState"_s))) {
        m_presenter = std::make_unique<PopoverPresenter>();
        QQmlEngine::setObjectOwnership(m_presenter.get(), QQmlEngine::CppOwnership);
        m_presenter->setAppState(state);
        m_rootProperties.insert(u"keptPresenter"_s, QVariant::fromValue(m_presenter.get()));
    }
    m_rootProperties.insert(u"firstFrameRows"_s, firstFrameRows);
}

PopoverWindow::~PopoverWindow()
{
    // The views go before the presenter they show.
    deleteClosing();
    deleteWindow(m_content, m_window);
}

void PopoverWindow::deleteWindow(QQuickItem* content, QQuickWindow* window)
{
    QuickTeardown::hideItems(content);
    QuickTeardown::hideItems(window);
    delete content;
    delete window;
}

void PopoverWindow::deleteClosing()
{
    deleteWindow(m_closingContent, m_closingWindow);
    m_closingContent = nullptr;
    m_closingWindow = nullptr;
}

PopoverPlacement::Desktop PopoverWindow::desktop() const
{
    PopoverPlacement::Desktop desktop;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens)
        desktop.screens.append(screen->geometry());
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        desktop.screens.removeOne(primary->geometry());
        desktop.screens.prepend(primary->geometry());
    }
    const X11WindowHints::Reserved reserved = X11WindowHints::reservedEdges();
    for (const QList<quint32>& strut : reserved.struts)
        desktop.panels.append(PopoverPlacement::strutAreas(strut, reserved.root));
    desktop.workArea = reserved.workArea;
    if (m_workArea)
        desktop.workArea = m_workArea();
    return desktop;
}

void PopoverWindow::createContent()
{
    auto* window = new PopoverQuickWindow();
    window->onEscape = [this] { close(); };
    m_window = window;
    m_window->setTitle(u"Veyra"_s);
    m_window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_window->setColor(Qt::white);
    // A closed window is let go later: what it still reports on its way out is no longer the popover's.
    connect(m_window, &QWindow::activeChanged, this, [this, window] {
        if (window != m_window)
            return;
        if (m_window->isActive())
            m_wasActive = true;
        else if (m_wasActive && m_window->isVisible()) {
            close();
            m_closedOnFocusLoss.start();
        }
    });

    connect(m_window, &QQuickWindow::frameSwapped, this, [this, window] {
        if (window != m_window || m_framePresented)
            return;
        m_framePresented = true;
        resizeToContent();
        // After the frame has been handed on, not within its handling.
        QMetaObject::invokeMethod(
            this, [this, content = QPointer<QQuickItem>(m_content)] { makeRemainingRows(content); },
            Qt::QueuedConnection);
    });

    m_content = ViewLoader::loadView(m_engine, u"MenuBarView"_s, placeholderView, m_rootProperties);
    if (!m_content)
        return;
    ViewLoader::onViewSignal(m_content, "settingsRequested", this, [this] { Q_EMIT settingsRequested(); });
    ViewLoader::onViewSignal(m_content, "onboardingRequested", this, [this] { Q_EMIT onboardingRequested(); });
    ViewLoader::onViewSignal(m_content, "quitRequested", this, [this] { Q_EMIT quitRequested(); });
    m_content->setParentItem(m_window->contentItem());
    m_content->setWidth(width);
    connect(m_content, &QQuickItem::implicitHeightChanged, this, [this, content = m_content] {
        if (content == m_content)
            resizeToContent();
    });
    resizeToContent();
}

void PopoverWindow::makeRemainingRows(QQuickItem* content)
{
    if (content && content == m_content)
        content->setProperty("firstFrameRows", -1);
}

void PopoverWindow::resizeToContent()
{
    const int height = m_content ? std::max(1, int(std::ceil(m_content->implicitHeight()))) : 1;
    if (m_content)
        m_content->setHeight(height);
    // GNOME Shell holds back an Xwayland window's content after a resize until it has painted the window again,
    // which a window resized between its mapping and its first frame never gets painted: it would stay mapped and
    // focused but unseen. A height that changes then (the view's state changed as it opened) waits for that frame.
    if (m_resizeWaitsForFirstFrame && m_window->isVisible() && !m_framePresented)
        return;
    if (!m_window->isVisible()) {
        m_window->resize(width, height);
        return;
    }
    const QRect frame = PopoverPlacement::place(QSize(width, height), m_anchor, m_desktop);
    if (m_content)
        m_content->setHeight(frame.height());
    m_window->setGeometry(frame);
}

bool PopoverWindow::isVisible() const
{
    return m_window && m_window->isVisible();
}

void PopoverWindow::toggle(const PopoverPlacement::Anchor& anchor)
{
    if (isVisible()) {
        if (m_shown.elapsed() > QGuiApplication::styleHints()->mouseDoubleClickInterval())
            close();
    } else if (!m_closedOnFocusLoss.isValid() || m_closedOnFocusLoss.elapsed() > reopenGuardMs)
        show(anchor);
}

void PopoverWindow::show(const PopoverPlacement::Anchor& anchor)
{
    if (!m_window)
        createContent();
    // The view takes its final height before the window maps (see resizeToContent).
    if (m_content) {
        for (int pass = 0; pass < 4; ++pass) {
            const qreal before = m_content->implicitHeight();
            polishAll(m_content);
            if (qFuzzyCompare(before, m_content->implicitHeight()))
                break;
        }
    }
    m_anchor = anchor;
    m_desktop = desktop();
    const QRect frame = PopoverPlacement::place(m_window->size(), m_anchor, m_desktop);
    if (QScreen* screen = QGuiApplication::screenAt(frame.center()))
        m_window->setScreen(screen);
    if (m_content)
        m_content->setHeight(frame.height());
    m_window->setGeometry(frame);
    m_wasActive = false;
    m_framePresented = false;
    m_shown.start();
    if (m_beforeShow)
        m_beforeShow(*m_window, frame);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
    FirstFocus::focusFirstControl(m_window);
    if (m_afterShow)
        m_afterShow(*m_window, frame);
    Q_EMIT shown();
}

void PopoverWindow::close()
{
    if (!m_window || !m_window->isVisible())
        return;
    m_wasActive = false;
    m_window->hide();
    // The closed popover is let go with its view and what it drew into; the next show makes them anew. The close
    // may still be handled by the window (Escape, the focus it lost), so they go once that is done.
    deleteClosing();
    m_closingWindow = m_window;
    m_closingContent = m_content;
    m_window = nullptr;
    m_content = nullptr;
    QMetaObject::invokeMethod(this, &PopoverWindow::deleteClosing, Qt::QueuedConnection);
    Q_EMIT closed();
}
