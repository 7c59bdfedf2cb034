#pragma once

#include "platform/Scheduler.h"
#include "state/CalendarWindowOpener.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <chrono>
#include <functional>
#include <memory>

class AppState;
class QQmlEngine;

// The small "Calendar Access" window: it asks for calendar access half a second after opening, tells the
// user what to answer, and closes itself shortly after access is granted. After a refusal it stays open, says so,
// and its button takes the refusal back and asks again. There is one window, shown again by every later show.
class CalendarPermissionWindow : public QObject, public CalendarWindowOpener {
    Q_OBJECT

public:
    // Asks for calendar access; the completion runs once with the answer.
    using AccessRequest = std::function<void(std::function<void(bool granted)> completion)>;

    static constexpr std::chrono::milliseconds requestDelay { 500 };
    static constexpr std::chrono::milliseconds closeDelay { 800 };

    explicit CalendarPermissionWindow(QQmlEngine& engine, QObject* parent = nullptr);
    ~CalendarPermissionWindow() override;

    // Takes the request and the access flag from the application state (created after this presenter).
    void attach(AppState& appState);
    void setAccessRequest(AccessRequest request) { m_request = std::move(request); }
    // Takes back a recorded refusal, so that the next request asks the user again; "Open Calendar Settings" runs it
    // before asking again.
    void setForgetDenial(std::function<void()> forgetDenial) { m_forgetDenial = std::move(forgetDenial); }
    // Where delays run (a single-shot timer on this object by default).
    void setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }
    void setHasCalendarAccess(bool hasAccess);

    void showCalendarPermissionWindow() override;

    // The window while it is open and not closed by a grant since; null when there is none.
    QQuickWindow* window() const { return m_current; }
    // Whether the last answer in this window was a refusal (its content then says so).
    bool wasDenied() const { return m_denied; }

Q_SIGNALS:
    // Fires when the window held as the current one changes.
    void windowChanged();

private Q_SLOTS:
    void openSettings();

private:
    QQuickWindow* ensureWindow();
    void ask();
    void setDenied(bool denied);

    QQmlEngine& m_engine;
    Scheduler m_scheduler;
    AccessRequest m_request;
    std::function<void()> m_forgetDenial;
    bool m_hasCalendarAccess = false;
    bool m_denied = false;
    // Made at the first show and kept; a window the user closed stays hidden until the next show.
    std::unique_ptr<QQuickWindow> m_window;
    QPointer<QQuickItem> m_content;
    QPointer<QQuickWindow> m_current;
};
