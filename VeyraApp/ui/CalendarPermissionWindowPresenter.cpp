#include "CalendarPermissionWindowPresenter.h"

#include "logging/VeyraLog.h"
#include "state/AppState.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

using namespace Qt::StringLiterals;

CalendarPermissionWindowPresenter::CalendarPermissionWindowPresenter(QQmlEngine& engine, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_scheduler([this](std::chrono::milliseconds delay, std::function<void()> callback) {
        QTimer::singleShot(delay, this, std::move(callback));
    })
{ }

CalendarPermissionWindowPresenter::~CalendarPermissionWindowPresenter() = default;

void CalendarPermissionWindowPresenter::attach(AppState& appState)
{
    QPointer<AppState> state(&appState);
    m_request = [state](std::function<void(bool)> completion) {
        if (state)
            state->requestCalendarAccess(std::move(completion));
    };
    setHasCalendarAccess(appState.hasCalendarAccess());
    connect(
        &appState, &AppState::hasCalendarAccessChanged, this, &CalendarPermissionWindowPresenter::setHasCalendarAccess);
}

void CalendarPermissionWindowPresenter::setHasCalendarAccess(bool hasAccess)
{
    m_hasCalendarAccess = hasAccess;
    for (const auto& window : m_windows)
        if (QQuickItem* content = window->contentItem()->childItems().value(0))
            content->setProperty("hasCalendarAccess", hasAccess);
}

void CalendarPermissionWindowPresenter::showCalendarPermissionWindow()
{
    QQmlComponent component(&m_engine, QUrl(u"qrc:/qt-project.org/imports/Veyra/ui/CalendarPermissionHelper.qml"_s));
    auto* content = qobject_cast<QQuickItem*>(
        component.createWithInitialProperties({ { u"hasCalendarAccess"_s, m_hasCalendarAccess } }));
    if (!content) {
        VeyraLog::appState().error(u"Calendar access window not created: "_s + component.errorString());
        return;
    }

    auto window = std::make_unique<QQuickWindow>();
    window->setTitle(u"Calendar Access"_s);
    window->setFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
        | Qt::WindowStaysOnTopHint);
    window->setColor(QColor(0xEC, 0xEC, 0xEC));
    const QSize size(400, 260);
    window->resize(size);
    window->setMinimumSize(size);
    window->setMaximumSize(size);
    content->setParentItem(window->contentItem());
    content->setParent(window.get());
    content->setSize(size);
    connect(content, SIGNAL(openSettingsRequested()), this, SLOT(openSettings()));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->setPosition(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
    window->show();
    window->raise();
    window->requestActivate();

    m_current = window.get();
    m_windows.push_back(std::move(window));
    Q_EMIT windowChanged();

    QPointer<CalendarPermissionWindowPresenter> self(this);
    m_scheduler(requestDelay, [self] {
        if (!self || !self->m_request)
            return;
        self->m_request([self](bool granted) {
            if (!self || !granted)
                return;
            self->m_scheduler(closeDelay, [self] {
                if (!self || !self->m_current)
                    return;
                QQuickWindow* closing = self->m_current;
                self->m_current = nullptr;
                closing->close();
                Q_EMIT self->windowChanged();
            });
        });
    });
}

void CalendarPermissionWindowPresenter::openSettings()
{
    if (m_openSettings) {
        m_openSettings();
        return;
    }
    if (m_request)
        m_request([](bool) {});
}
