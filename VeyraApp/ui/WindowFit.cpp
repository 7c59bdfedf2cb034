#include "ui/WindowFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QWindow>
#include <algorithm>

namespace WindowFit {

namespace {

std::function<QRect(const QScreen&)>& workAreaSource()
{
    static std::function<QRect(const QScreen&)> source;
    return source;
}

// The frame the window manager gave the last of our windows it framed: a new window gets its first place with it,
// before its own is known.
QMargins& lastFrame()
{
    static QMargins frame;
    return frame;
}

const QScreen* screenOf(const QWindow& window)
{
    if (const QScreen* screen = window.screen())
        return screen;
    return QGuiApplication::primaryScreen();
}

void apply(QWindow& window, QSize wanted, QMargins frame)
{
    const QScreen* screen = screenOf(window);
    if (!screen)
        return;
    const QRect geometry = place(wanted, frame, workArea(*screen));
    window.setMinimumSize(geometry.size());
    window.setMaximumSize(geometry.size());
    window.setGeometry(geometry);
}

// Places the window again at its first exposure after a show, when its frame is known.
class Refit final : public QObject {
public:
    Refit(QWindow& window, QSize wanted)
        : QObject(&window)
        , m_window(window)
        , m_wanted(wanted)
    { }

    void setWanted(QSize wanted)
    {
        m_wanted = wanted;
        m_pending = true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            m_pending = true;
            m_corrections = 0;
            break;
        case QEvent::Expose:
        case QEvent::Move:
        case QEvent::Resize:
            if (m_pending && m_window.isExposed())
                check();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Once the window manager has framed the window (its margins known), the frame is kept inside the area. Window
    // managers differ in what they take a requested position for (the content's, or the frame's, whatever the
    // window's gravity says): where the frame is not where it should be, the window is moved by the difference, and
    // looked at again when it has moved.
    void check()
    {
        const QMargins frame = m_window.frameMargins();
        if (frame.isNull() && !(m_window.flags() & Qt::FramelessWindowHint))
            return;
        lastFrame() = frame;
        m_pending = false;
        const QScreen* screen = screenOf(m_window);
        if (!screen)
            return;
        const QRect area = workArea(*screen);
        const QRect actual = m_window.frameGeometry();
        if (area.contains(actual) || m_corrections >= maxCorrections)
            return;
        ++m_corrections;
        m_pending = true;
        const QRect wanted = place(m_wanted, frame, area);
        if (m_window.size() != wanted.size()) {
            apply(m_window, m_wanted, frame);
            return;
        }
        m_window.setPosition(m_window.position() + (wanted.marginsAdded(frame).topLeft() - actual.topLeft()));
    }

    static constexpr int maxCorrections = 3;
    int m_corrections = 0;

    QWindow& m_window;
    QSize m_wanted;
    bool m_pending = true;
};

} // namespace

QRect place(QSize wanted, QMargins frame, QRect area)
{
    // Window managers differ in what they take a requested position for: the content's (as the window's gravity
    // asks) or the frame's (openbox). The content goes where the frame is inside the area either way: the room for
    // it is the area less the frame, less the frame's top and left once more.
    const QRect inside = area.marginsRemoved(frame);
    const QSize room(inside.width() - frame.left(), inside.height() - frame.top());
    const QSize size = wanted.boundedTo(room).expandedTo({ 1, 1 });
    const QPoint topLeft(inside.left() + std::max(0, (room.width() - size.width()) / 2),
        inside.top() + std::max(0, (room.height() - size.height()) / 2));
    return { topLeft, size };
}

QRect workArea(const QScreen& screen)
{
    if (const auto& source = workAreaSource()) {
        if (const QRect area = source(screen); area.isValid())
            return area;
    }
    return screen.availableGeometry();
}

void setWorkArea(std::function<QRect(const QScreen&)> area)
{
    workAreaSource() = std::move(area);
}

void fitAndCentre(QWindow& window, QSize wanted)
{
    Refit* refit = nullptr;
    for (QObject* child : window.children()) {
        if (auto* found = dynamic_cast<Refit*>(child))
            refit = found;
    }
    if (refit) {
        refit->setWanted(wanted);
    } else {
        refit = new Refit(window, wanted);
        window.installEventFilter(refit);
    }
    apply(window, wanted, window.isExposed() ? window.frameMargins() : lastFrame());
}

void centreOver(QWindow& window, const QWindow* over)
{
    const QScreen* screen = over && over->screen() ? over->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = workArea(*screen);
    const QPoint centre = over && over->isVisible() ? over->frameGeometry().center() : area.center();
    QPoint topLeft = centre - QPoint(window.width() / 2, window.height() / 2);
    topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() + 1 - window.width())));
    topLeft.setY(std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() + 1 - window.height())));
    window.setPosition(topLeft);
}

} // namespace WindowFit
