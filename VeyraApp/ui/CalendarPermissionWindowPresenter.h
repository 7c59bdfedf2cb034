#pragma once

#include "state/CalendarWindowPresenter.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class AppState;
class QQmlEngine;

// The small "Calendar Access" window: it asks for calendar access half a second after opening, tells the
// user what to answer, and closes itself shortly after access is granted.
class CalendarPermissionWindowPresenter : public QObject, public CalendarWindowPresenter {
    Q_OBJECT

public:
    using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> callback)>;
    // Asks for calendar access; the completion runs once with the answer.
    using AccessRequest = std::function<void(std::function<void(bool granted)> completion)>;

    static constexpr std::chrono::milliseconds requestDelay { 500 };
    static constexpr std::chrono::milliseconds closeDelay { 800 };

    explicit CalendarPermissionWindowPresenter(QQmlEngine& engine, QObject* parent = nullptr);
    ~CalendarPermissionWindowPresenter() override;

    // Takes the request and the access flag from the application state (created after this presenter).
    void attach(AppState& appState);
    void setAccessRequest(AccessRequest request) { m_request = std::move(request); }
    // What "Open Calendar Settings" does; without one it asks for access again.
    void setOpenSettings(std::function<void()> openSettings) { m_openSettings = std::move(openSettings); }
    void setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }
    void setHasCalendarAccess(bool hasAccess);

    void showCalendarPermissionWindow() override;

    // The window opened last and not closed by a grant since; null when there is none.
    QQuickWindow* window() const { return m_current; }

Q_SIGNALS:
    // Fires when the window held as the current one changes.
    void windowChanged();

private Q_SLOTS:
    void openSettings();

private:
    QQmlEngine& m_engine;
    Scheduler m_scheduler;
    AccessRequest m_request;
    std::function<void()> m_openSettings;
    bool m_hasCalendarAccess = false;
    // Every window opened and still alive; a window the user closed stays hidden until a grant closes it.
    std::vector<std::unique_ptr<QQuickWindow>> m_windows;
    QPointer<QQuickWindow> m_current;
};
