#include "app/TrayIcon.h"

#include "linux/desktop/StatusNotifierItem.h"
#include "logging/VeyraLog.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

using namespace Qt::StringLiterals;

namespace {
// 18 is the icon's own size; trays ask for anything from 16 to 48 and scale the nearest.
constexpr int iconSizes[] = { 16, 18, 22, 24, 32, 36, 48 };
} // namespace

TrayIcon::TrayIcon(Renderer renderer, QObject* parent)
    : QObject(parent)
    , m_renderer(std::move(renderer))
    , m_item(new StatusNotifierItem(u"com.orvane.VeyraApp"_s, u"Veyra"_s, this))
{
    // The menu for hosts that show an item's menu on a click instead of activating it.
    m_item->setMenuEntry(u"Open Veyra"_s);
    connect(m_item, &StatusNotifierItem::activated, this, [this](QPoint point) {
        // The host's point first, then the pointer's, which the click left on the icon: some hosts send a point
        // off the icon (mate-panel's x = 0) or none.
        m_lastClick = { QRect(), { point, QCursor::pos() } };
        Q_EMIT activated(m_lastClick);
    });
    connect(m_item, &StatusNotifierItem::menuEntryChosen, this, [this] {
        // The menu event says nowhere; the pointer is on the menu's entry, next to the panel that holds the icon.
        PopoverPlacement::Anchor anchor = whereIconIs();
        anchor.points.append(QCursor::pos());
        Q_EMIT openRequested(anchor);
    });
    connect(m_item, &StatusNotifierItem::hostAvailableChanged, this, &TrayIcon::useStatusNotifier);
    connect(m_item, &StatusNotifierItem::registered, this, [this] {
        if (m_item->isHostAvailable())
            Q_EMIT shown();
    });
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::start()
{
    redraw();
    m_item->setToolTip(u"Veyra"_s);
    m_item->start();
    if (m_item->isHostAvailable()) {
        VeyraLog::appState().info(u"Tray icon offered to the StatusNotifierItem host"_s);
        return;
    }
    // Only now: Qt decides once per process whether its tray icons go over D-Bus, and with no host running
    // it settles on XEmbed, which leaves the D-Bus item to us.
    ensureXEmbedIcon();
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        VeyraLog::appState().notice(
            u"No tray on this desktop (neither a StatusNotifierItem host nor an XEmbed tray); the icon appears when one starts"_s);
        Q_EMIT trayMissing();
    } else {
        VeyraLog::appState().info(u"Tray icon docked in the XEmbed tray"_s);
    }
}

void TrayIcon::useStatusNotifier(bool hostAvailable)
{
    if (hostAvailable) {
        VeyraLog::appState().info(u"A StatusNotifierItem host appeared; the tray icon moves there"_s);
        if (m_xembed)
            m_xembed->hide();
        if (m_item->isRegistered())
            Q_EMIT shown();
        return;
    }
    VeyraLog::appState().notice(u"The StatusNotifierItem host went away; falling back to an XEmbed tray"_s);
    ensureXEmbedIcon();
}

void TrayIcon::ensureXEmbedIcon()
{
    if (!m_xembed) {
        m_xembed = new QSystemTrayIcon(this);
        m_xembed->setToolTip(u"Veyra"_s);
        connect(m_xembed, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::Context)
                return;
            m_lastClick = { m_xembed->geometry(), { QCursor::pos() } };
            Q_EMIT activated(m_lastClick);
        });
        redraw();
    }
    m_xembed->show();
}

PopoverPlacement::Anchor TrayIcon::whereIconIs() const
{
    if (m_lastClick.icon.isValid() || !m_lastClick.points.isEmpty())
        return m_lastClick;
    // An XEmbed tray gives its icons windows of their own, whose place is known.
    if (m_xembed && m_xembed->isVisible() && m_xembed->geometry().isValid())
        return { m_xembed->geometry(), {} };
    if (m_locator && m_item->isHostAvailable() && m_item->isRegistered()) {
        const QRect icon = m_locator();
        if (icon.isValid()) {
            VeyraLog::appState().debug(u"Tray icon found on a panel before any click on it"_s);
            return { icon, {} };
        }
    }
    return {};
}

void TrayIcon::setThreatsActive(bool threatsActive)
{
    // The state republishes on every scan; the same value draws the same image, which the tray need not reload.
    if (threatsActive == m_threatsActive)
        return;
    m_threatsActive = threatsActive;
    redraw();
}

bool TrayIcon::isShown() const
{
    if (m_item->isHostAvailable() && m_item->isRegistered())
        return true;
    return m_xembed && m_xembed->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::redraw()
{
    QList<QImage> images;
    QIcon icon;
    for (const int size : iconSizes) {
        const QImage image = m_renderer(m_threatsActive, size);
        images.append(image);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    m_item->setIcon(images);
    if (m_xembed)
        m_xembed->setIcon(icon);
}
