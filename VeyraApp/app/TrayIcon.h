#pragma once

#include "app/PopoverPlacement.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <functional>

class QSystemTrayIcon;
class StatusNotifierItem;

// The status icon in whatever tray the desktop has: a StatusNotifierItem while a tray host runs,
// an XEmbed icon otherwise; it switches when a host comes or goes.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    // Draws the icon for `threatsActive` into a square image `pixels` wide.
    using Renderer = std::function<QImage(bool threatsActive, int pixels)>;
    // Where the desktop shows the icon now, on the screen; null when it cannot tell.
    using Locator = std::function<QRect()>;

    explicit TrayIcon(Renderer renderer, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Offers the icon; emits `trayMissing` when neither kind of tray is there.
    void start();
    void setThreatsActive(bool threatsActive);
    bool threatsActive() const { return m_threatsActive; }
    // Whether some tray shows the icon now.
    bool isShown() const;
    // Where the user last clicked the icon (empty before any click).
    PopoverPlacement::Anchor lastClick() const { return m_lastClick; }
    // Where the icon is: where it was last clicked, else where its tray or `locator` says it is now (empty when
    // nothing tells).
    PopoverPlacement::Anchor whereIconIs() const;
    // How to find the icon on the screen before any click on it.
    void setLocator(Locator locator) { m_locator = std::move(locator); }

Q_SIGNALS:
    // The user clicked the icon: the icon's geometry where the tray tells it, else the points the click was at.
    void activated(const PopoverPlacement::Anchor& anchor);
    // The user chose "Open Veyra" in the menu that the tray shows for the icon: the popover is to open where the
    // last click was, or else next to the menu.
    void openRequested(const PopoverPlacement::Anchor& anchor);
    // At start: no tray of either kind runs on this desktop.
    void trayMissing();
    // A tray took the icon.
    void shown();

private:
    void useStatusNotifier(bool hostAvailable);
    void ensureXEmbedIcon();
    void redraw();

    Renderer m_renderer;
    Locator m_locator;
    StatusNotifierItem* m_item = nullptr;
    QSystemTrayIcon* m_xembed = nullptr;
    bool m_threatsActive = false;
    PopoverPlacement::Anchor m_lastClick;
};
