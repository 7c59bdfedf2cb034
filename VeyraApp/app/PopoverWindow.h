#pragma once

#include "app/PopoverPlacement.h"
#include "menubar/PopoverMetrics.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QVariantMap>
#include <functional>
#include <memory>

class PopoverPresenter;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;
class QScreen;
class QWindow;

// The tray icon's popover: a frameless window of the view's fixed width that hangs next to the icon, sized by its
// content, and closes when it loses focus or on Escape. A closed popover is let go with its view; the next show
// makes them anew. What the view shows (its presenter and the presenter's rows) is kept meanwhile, following the
// state, so that the next show does not build the rows again.
class PopoverWindow : public QObject {
    Q_OBJECT

public:
    static constexpr int width = PopoverMetrics::width;
    // An activation this soon after the popover lost the focus is the click that closed it.
    static constexpr int reopenGuardMs = 300;
    // The finding rows the view makes before its first frame, more than its scrolling area shows; the rest are made
    // just after that frame, so that a long list does not hold up the popover's coming on screen.
    static constexpr int firstFrameRows = 12;

    // `rootProperties` are handed to the content's root item where it declares them (appState, appDelegate); with
    // an appState, the view is also handed the kept presenter of that state (keptPresenter).
    PopoverWindow(QQmlEngine& engine, QVariantMap rootProperties, QObject* parent = nullptr);
    ~PopoverWindow() override;

    // Where the desktop's panels leave room: by default the screens as Qt sees them, with the X panels' struts and
    // work area. `workArea` replaces what X says of the work area (sway publishes none to X clients).
    void setWorkArea(std::function<QRect()> workArea) { m_workArea = std::move(workArea); }
    // The screens, panels and work area as the desktop says them now.
    PopoverPlacement::Desktop desktop() const;

    // Called with the popover's window before each show (the application entry adds the desktop's hints), and
    // after it with the frame it was given (where the desktop places windows itself).
    using WindowHook = std::function<void(QWindow& window, QRect frame)>;
    void setBeforeShow(WindowHook hook) { m_beforeShow = std::move(hook); }
    // Whether a height that changes between mapping and the first frame waits for that frame (GNOME Shell shows an
    // Xwayland window resized then only after painting it again). sway places the window after its first frame and
    // keeps it there, so there the height follows at once.
    void setResizeWaitsForFirstFrame(bool waits) { m_resizeWaitsForFirstFrame = waits; }
    void setAfterShow(WindowHook hook) { m_afterShow = std::move(hook); }

    bool isVisible() const;
    // The open popover's window; none while it is closed (a closed popover is let go).
    QQuickWindow* window() const { return m_window; }
    // The presenter kept across shows; none without an appState.
    PopoverPresenter* presenter() const { return m_presenter.get(); }

    // Shows the popover next to the icon, or closes it when it is open.
    void toggle(const PopoverPlacement::Anchor& anchor);
    void show(const PopoverPlacement::Anchor& anchor);
    void close();

Q_SIGNALS:
    // The popover came on screen.
    void shown();
    // The popover closed.
    void closed();
    // The view asked for the settings window, the onboarding window, or to quit.
    void settingsRequested();
    void onboardingRequested();
    void quitRequested();

private:
    void createContent();
    void resizeToContent();
    static void deleteWindow(QQuickItem* content, QQuickWindow* window);
    void deleteClosing();
    void makeRemainingRows(QQuickItem* content);

    QQmlEngine& m_engine;
    std::unique_ptr<PopoverPresenter> m_presenter;
    QVariantMap m_rootProperties;
    QQuickWindow* m_window = nullptr;
    QQuickItem* m_content = nullptr;
    // The window that closed last, until its close has been handled.
    QQuickWindow* m_closingWindow = nullptr;
    QQuickItem* m_closingContent = nullptr;
    WindowHook m_beforeShow;
    WindowHook m_afterShow;
    std::function<QRect()> m_workArea;
    // Where it was opened from, and what the desktop was then: a change of the view's height places it again (a
    // popover over a bottom panel grows upwards).
    PopoverPlacement::Anchor m_anchor;
    PopoverPlacement::Desktop m_desktop;
    bool m_wasActive = false;
    // Whether the window has drawn a frame since it was last shown: until then a change of the view's height waits.
    bool m_framePresented = false;
    bool m_resizeWaitsForFirstFrame = true;
    // When the popover last opened: a tray sends a double click as two activations, and the second must not close it.
    QElapsedTimer m_shown;
    // When the popover last closed because it lost the focus: a click on the tray icon takes the focus first,
    // and that same click must not open it again.
    QElapsedTimer m_closedOnFocusLoss;
};
