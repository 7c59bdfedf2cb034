#include "CalendarPermissionWindow.h"

#include "logging/VeyraLog.h"
#include "state/AppState.h"
#include "ui/FirstFocus.h"
#include "ui/QuickTeardown.h"
#include "ui/ViewLoader.h"
#include "ui/WindowFit.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

CalendarPermissionWindow::CalendarPermissionWindow(QQmlEngine& engine, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_scheduler(timerScheduler(this))
{ }

CalendarPermissionWindow::~CalendarPermissionWindow()
{
    QuickTeardown::hideItems(m_window.get());
}

void CalendarPermissionWindow::attach(AppState& appState)
{
    QPointer<AppState> state(&appState);
    m_request = [state](std::function<void(bool)> completion) {
        if (state)
            state->requestCalendarAccess(std::move(completion));
    };
    setHasCalendarAccess(appState.hasCalendarAccess());
    connect(&appState, &AppState::hasCalendarAccessChanged, this, &CalendarPermissionWindow::setHasCalendarAccess);
}

void CalendarPermissionWindow::setHasCalendarAccess(bool hasAccess)
{
    m_hasCalendarAccess = hasAccess;
    if (m_content)
        m_content->setProperty("hasCalendarAccess", hasAccess);
}

void CalendarPermissionWindow::setDenied(bool denied)
{
    m_denied = denied;
    if (m_content)
        m_content->setProperty("denied", denied);
}

QQuickWindow* CalendarPermissionWindow::ensureWindow()
{
    if (m_window)
        return m_window.get();
    auto* content = ViewLoader::make<QQuickItem>(m_engine, u"CalendarPermissionHelper"_s,
        { { u"hasCalendarAccess"_s, m_hasCalendarAccess } }, u"Calendar access window"_s);
    if (!content)
        return nullptr;

    m_window = std::make_unique<QQuickWindow>();
    m_window->setTitle(u"Calendar Access"_s);
    m_window->setFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
        | Qt::WindowStaysOnTopHint);
    m_window->setColor(QColor(0xEC, 0xEC, 0xEC));
    content->setParentItem(m_window->contentItem());
    content->setParent(m_window.get());
    // The content follows the window, which the work area may make smaller than it wants.
    const auto fill = [content, window = m_window.get()] { content->setSize(window->size()); };
    connect(m_window.get(), &QWindow::widthChanged, content, fill);
    connect(m_window.get(), &QWindow::heightChanged, content, fill);
    WindowFit::fitAndCentre(*m_window, { 400, 260 });
    fill();
    connect(content, SIGNAL(openSettingsRequested()), this, SLOT(openSettings()));
    m_content = content;
    return m_window.get();
}

void CalendarPermissionWindow::showCalendarPermissionWindow()
{
    QQuickWindow* window = ensureWindow();
    if (!window)
        return;
    setDenied(false);
    window->show();
    window->raise();
    window->requestActivate();
    FirstFocus::focusFirstControlOnceActive(window);
    m_current = window;
    Q_EMIT windowChanged();

    QPointer<CalendarPermissionWindow> self(this);
    m_scheduler(requestDelay, [self] {
        if (self)
            self->ask();
    });
}

void CalendarPermissionWindow::ask()
{
    if (!m_request)
        return;
    setDenied(false);
    QPointer<CalendarPermissionWindow> self(this);
    m_request([self](bool granted) {
        if (!self)
            return;
        if (!granted) {
            // The window stays open and says so; its button asks again.
            self->setDenied(true);
            return;
        }
        self->m_scheduler(closeDelay, [self] {
            if (!self || !self->m_current)
                return;
            QQuickWindow* closing = self->m_current;
            self->m_current = nullptr;
            closing->close();
            Q_EMIT self->windowChanged();
        });
    });
}

void CalendarPermissionWindow::openSettings()
{
    // On Linux the question is the only place where the answer is given, so a refusal is taken back and the question
    // comes again.
    VeyraLog::calendar().info(u"Calendar access asked for again from the Calendar Access window"_s);
    if (m_forgetDenial)
        m_forgetDenial();
    ask();
}
