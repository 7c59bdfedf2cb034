#pragma once

#include "state/AlertPresenter.h"

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>

class QQmlComponent;
class QQmlEngine;
class QQuickWindow;
class QWindow;

// The floating red banner of a finding: at the top right of the primary screen, above other windows, never
// taking focus; it closes after 8 s, on its close button, or when a newer banner replaces it.
class AlertPanelPresenter : public QObject, public AlertPresenter {
    Q_OBJECT

public:
    // Runs the callback once after the delay (the default is a single-shot timer on this object).
    using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> callback)>;
    // Called for each new panel window before it is shown (the application entry adds the desktop's hints).
    using WindowPreparer = std::function<void(QWindow& window)>;

    static constexpr int panelWidth = 340;
    static constexpr std::chrono::milliseconds autoCloseDelay { 8000 };

    explicit AlertPanelPresenter(QQmlEngine& engine, QObject* parent = nullptr);
    ~AlertPanelPresenter() override;

    void setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }
    void setWindowPreparer(WindowPreparer preparer) { m_preparer = std::move(preparer); }

    void showAlertPanel(const QString& botName, const QString& platform, const QString& category) override;

    // The panel shown now, null when none is.
    QQuickWindow* panel() const;
    // Loads the banner's view in the background now, so that the first finding's panel does not hold up what
    // else its scan announces.
    void preloadBanner();

public Q_SLOTS:
    // Closes the panel now, if one is shown (its close button does this).
    void dismissAlertPanel();

Q_SIGNALS:
    // Fires when a panel appears or goes away.
    void panelChanged();

private:
    void closePanel();

    QQmlEngine& m_engine;
    Scheduler m_scheduler;
    WindowPreparer m_preparer;
    std::unique_ptr<QQuickWindow> m_panel;
    std::unique_ptr<QQmlComponent> m_banner;
    // Each shown panel's automatic close carries the generation it was started for; a newer panel cancels it.
    quint64 m_generation = 0;
};
