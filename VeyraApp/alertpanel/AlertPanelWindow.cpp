#include "AlertPanelWindow.h"

#include "ui/QuickTeardown.h"
#include "ui/ViewLoader.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegion>
#include <QScreen>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

AlertPanelWindow::AlertPanelWindow(QQmlEngine& engine, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_scheduler(timerScheduler(this))
    , m_desktop {
        [] { return QGuiApplication::platformName().startsWith(u"wayland"_s); },
        [](QWindow& window, const QRegion& region) { window.setMask(region); },
        [] { return true; },
    }
{ }

AlertPanelWindow::~AlertPanelWindow()
{
    QuickTeardown::hideItems(m_panel.get());
}

namespace {
const QString bannerType = u"BotAlertBanner"_s;

// A rounded rectangle to the pixel, as an X shape holds it: each row from where the corner's arc passes its
// pixel centres, rows of the same width run together.
QRegion roundedRegion(const QRect& rect, qreal radius)
{
    const qreal r = std::min({ radius, rect.width() / 2.0, rect.height() / 2.0 });
    const int arcRows = qCeil(r);
    const auto inset = [&](int row) {
        const int fromEdge = std::min(row, rect.height() - 1 - row);
        if (fromEdge >= arcRows)
            return 0;
        const qreal dy = r - (fromEdge + 0.5);
        return dy <= 0 ? 0 : qCeil(r - std::sqrt(r * r - dy * dy) - 0.5);
    };
    QRegion region;
    int top = 0;
    while (top < rect.height()) {
        const int left = inset(top);
        int bottom = top + 1;
        while (bottom < rect.height() && inset(bottom) == left)
            ++bottom;
        region += QRect(rect.x() + left, rect.y() + top, rect.width() - 2 * left, bottom - top);
        top = bottom;
    }
    return region;
}
} // namespace

void AlertPanelWindow::preloadBanner()
{
    if (m_banner)
        return;
    m_banner = ViewLoader::component(m_engine, bannerType, QQmlComponent::Asynchronous);
    // One banner made and dropped once it is loaded: the first real one then finds its types and fonts ready.
    connect(m_banner.get(), &QQmlComponent::statusChanged, this, [this](QQmlComponent::Status status) {
        if (status == QQmlComponent::Ready && !m_panel)
            delete ViewLoader::create(*m_banner,
                { { u"botName"_s, QString() }, { u"platform"_s, QString() }, { u"category"_s, QString() } },
                u"Alert banner"_s);
    });
}

QPoint AlertPanelWindow::panelPosition(QRect area, QPoint bannerOffset)
{
    return QPoint(area.x() + area.width() - panelWidth - 16, area.y() + 8) - bannerOffset;
}

QQuickWindow* AlertPanelWindow::panel() const
{
    return m_panel.get();
}

QRect AlertPanelWindow::bannerRect() const
{
    if (!m_panel)
        return {};
    const QQuickItem* banner = m_panel->contentItem()->childItems().value(0);
    return banner ? QRectF(banner->position(), banner->size()).toAlignedRect() : QRect();
}

void AlertPanelWindow::fitWindow(QQuickWindow& window, QQuickItem& banner, Backdrop backdrop) const
{
    const QMargins margins = backdrop == Backdrop::Shadow ? shadowMargins : QMargins();
    const QRect bannerArea(margins.left(), margins.top(), panelWidth, qCeil(banner.implicitHeight()));
    banner.setPosition(bannerArea.topLeft());
    banner.setSize(bannerArea.size());
    window.resize(bannerArea.size().grownBy(margins));
    // Clicks on the shadow go to the windows below it.
    if (backdrop == Backdrop::Shadow)
        m_desktop.setInputRegion(window, QRegion(bannerArea));
    // Without a compositor the desktop below shows only outside the window's shape.
    if (backdrop == Backdrop::Shaped)
        window.setMask(roundedRegion(bannerArea, banner.property("cornerRadius").toReal()));
}

void AlertPanelWindow::showAlertPanel(const QString& botName, const QString& platform, const QString& category)
{
    // Findings announced together (a scan's burst) replace each other before any of them reaches the screen: the
    // window made for the first takes the later ones' texts instead of being closed and made anew for each.
    if (m_panel && m_panelInBurst) {
        if (QQuickItem* banner = m_panel->contentItem()->childItems().value(0)) {
            banner->setProperty("botName", botName);
            banner->setProperty("platform", platform);
            banner->setProperty("category", category);
            scheduleClose(++m_generation);
            return;
        }
    }
    closePanel();
    const quint64 generation = ++m_generation;

    // The preloaded view when it is ready, else one loaded now.
    if (!m_banner || m_banner->isLoading() || m_banner->isError())
        m_banner = ViewLoader::component(m_engine, bannerType);
    auto* banner = qobject_cast<QQuickItem*>(ViewLoader::create(*m_banner,
        { { u"botName"_s, botName }, { u"platform"_s, platform }, { u"category"_s, category } }, u"Alert banner"_s));
    if (!banner)
        return;

    auto window = std::make_unique<QQuickWindow>();
    window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    // Shown without becoming the active window, on X11 as on Wayland.
    window->setProperty("_q_showWithoutActivating", true);
    window->setTitle(u"Bot Detected"_s);
    // A clear colour gives the window an alpha channel; only a desktop that composites shows its clear pixels
    // as clear, and only there, where it also keeps clicks on the shadow out of the window, is the shadow drawn.
    // Without a compositor the window is opaque in the banner's own colour (its antialiased rim blends into that,
    // not into black) and cut to its rounded shape.
    const bool composited = m_desktop.composited();
    const Backdrop backdrop = !composited ? Backdrop::Shaped
        : m_desktop.keepsInputRegion()    ? Backdrop::Shadow
                                          : Backdrop::Clear;
    window->setColor(composited ? QColor(Qt::transparent) : banner->property("color").value<QColor>());
    banner->setProperty("shadow", backdrop == Backdrop::Shadow);
    banner->setParentItem(window->contentItem());
    banner->setParent(window.get());
    fitWindow(*window, *banner, backdrop);
    connect(banner, &QQuickItem::implicitHeightChanged, window.get(),
        [this, banner, w = window.get(), backdrop] { fitWindow(*w, *banner, backdrop); });
    connect(banner, SIGNAL(dismissRequested()), this, SLOT(dismissAlertPanel()));

    // At the top right of the primary screen's usable area.
    const QPoint bannerOffset = banner->position().toPoint();
    const QScreen* screen = QGuiApplication::primaryScreen();
    window->setPosition(screen ? panelPosition(screen->availableGeometry(), bannerOffset) : -bannerOffset);
    if (m_preparer)
        m_preparer(*window, QRect(bannerOffset, banner->size().toSize()));
    window->show();

    m_panel = std::move(window);
    m_panelInBurst = true;
    // The burst ends with the turn of the event loop that announced it.
    m_scheduler(std::chrono::milliseconds(0), [this] { m_panelInBurst = false; });
    Q_EMIT panelChanged();
    scheduleClose(generation);
}

void AlertPanelWindow::scheduleClose(quint64 generation)
{
    m_scheduler(autoCloseDelay, [this, generation] {
        if (generation == m_generation)
            closePanel();
    });
}

void AlertPanelWindow::dismissAlertPanel()
{
    closePanel();
}

void AlertPanelWindow::closePanel()
{
    if (!m_panel)
        return;
    m_panelInBurst = false;
    std::unique_ptr<QQuickWindow> closing = std::move(m_panel);
    closing->close();
    QuickTeardown::hideItems(closing.get());
    // The close button's own click is still being delivered to this window.
    closing.release()->deleteLater();
    Q_EMIT panelChanged();
}
