#pragma once

#include "platform/Scheduler.h"
#include "state/AlertPanelOpener.h"

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <chrono>
#include <functional>
#include <memory>

class QQmlComponent;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;
class QRegion;
class QWindow;

// The floating red banner of a finding: at the top right of the primary screen, above other windows, never
// taking focus; it closes after 8 s, on its close button, or when a newer banner replaces it. Where the desktop
// composites, the window holds the banner's soft shadow in a clear margin around it; elsewhere the window is the
// banner alone, without a shadow, and where nothing composites it is opaque and shaped to the banner's rounded
// rectangle.
class AlertPanelWindow : public QObject, public AlertPanelOpener {
    Q_OBJECT

public:
    // Called for each new panel window before it is shown, with where the banner is inside it (the application
    // entry adds the desktop's hints).
    using WindowPreparer = std::function<void(QWindow& window, QRect banner)>;
    // What the desktop does with a window's clear pixels. `composited`: whether they show what lies below (without
    // a compositor they show black). `setInputRegion`: the window takes pointer input only inside the region.
    // `keepsInputRegion`: whether the desktop then hands the window the pointer only there (sway hands an X window
    // all of its surface). By default only a Wayland platform composites, and the input region is the window's
    // mask, which it keeps to.
    struct Desktop {
        std::function<bool()> composited;
        std::function<void(QWindow& window, const QRegion& region)> setInputRegion;
        std::function<bool()> keepsInputRegion;
    };

    // The banner's width, and the clear margin around it that holds its shadow (blurred over 12 px, 4 px down).
    static constexpr int panelWidth = 340;
    static constexpr QMargins shadowMargins { 12, 8, 12, 16 };
    static constexpr std::chrono::milliseconds autoCloseDelay { 8000 };

    // Where a panel window goes whose banner sits at `bannerOffset` inside it: the banner 16 px from the right and
    // 8 px below the top of the desktop's usable `area`.
    static QPoint panelPosition(QRect area, QPoint bannerOffset);

    explicit AlertPanelWindow(QQmlEngine& engine, QObject* parent = nullptr);
    ~AlertPanelWindow() override;

    // Where delays run (a single-shot timer on this object by default).
    void setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }
    void setWindowPreparer(WindowPreparer preparer) { m_preparer = std::move(preparer); }
    void setDesktop(Desktop desktop) { m_desktop = std::move(desktop); }

    void showAlertPanel(const QString& botName, const QString& platform, const QString& category) override;

    // The panel shown now, null when none is.
    QQuickWindow* panel() const;
    // Where the banner is inside the panel shown now (the whole window when it has no shadow); null when none is.
    QRect bannerRect() const;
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
    // Closes the panel of `generation` after `autoCloseDelay`, unless a newer one came meanwhile.
    void scheduleClose(quint64 generation);
    // How the window holds the banner: over its shadow in a clear margin, over clear pixels that the desktop shows
    // as clear, or, where clear pixels would show black, opaque and cut to the banner's rounded shape.
    enum class Backdrop { Shadow, Clear, Shaped };
    // Sizes the window to the banner's height, with the shadow's margin when it has one, or its shape.
    void fitWindow(QQuickWindow& window, QQuickItem& banner, Backdrop backdrop) const;

    QQmlEngine& m_engine;
    Scheduler m_scheduler;
    WindowPreparer m_preparer;
    Desktop m_desktop;
    std::unique_ptr<QQuickWindow> m_panel;
    std::unique_ptr<QQmlComponent> m_banner;
    // Each shown panel's automatic close carries the generation it was started for; a newer panel cancels it.
    quint64 m_generation = 0;
    // Whether the panel shown now was made in the turn of the event loop that is still running.
    bool m_panelInBurst = false;
};
