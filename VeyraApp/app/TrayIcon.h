#pragma once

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

    explicit TrayIcon(Renderer renderer, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Offers the icon; emits `trayMissing` when neither kind of tray is there.
    void start();
    void setThreatsActive(bool threatsActive);
    bool threatsActive() const { return m_threatsActive; }
    // Whether some tray shows the icon now.
    bool isShown() const;

Q_SIGNALS:
    // The user clicked the icon: at `point` (screen coordinates; null when unknown) or on an icon that covers
    // `geometry` (null when unknown).
    void activated(QPoint point, QRect geometry);
    // The user chose "Open Veyra" in the menu that the tray shows for the icon: the popover is to open, at
    // `point` (where the tray last activated the icon, or else the top right of the screen's work area).
    void openRequested(QPoint point);
    // At start: no tray of either kind runs on this desktop.
    void trayMissing();
    // A tray took the icon.
    void shown();

private:
    void useStatusNotifier(bool hostAvailable);
    void ensureXEmbedIcon();
    void redraw();

    Renderer m_renderer;
    StatusNotifierItem* m_item = nullptr;
    QSystemTrayIcon* m_xembed = nullptr;
    bool m_threatsActive = false;
    // Where the StatusNotifierItem host last said the user clicked the icon (null before it did).
    QPoint m_lastActivation;
};
