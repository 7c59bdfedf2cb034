#include "app/PopoverPlacement.h"

#include <algorithm>
#include <optional>

namespace PopoverPlacement {

namespace {

// How far `point` lies outside `rect` (0 inside), along both axes together.
int distance(QRect rect, QPoint point)
{
    const int dx = std::max({ rect.left() - point.x(), 0, point.x() - rect.right() });
    const int dy = std::max({ rect.top() - point.y(), 0, point.y() - rect.bottom() });
    return dx + dy;
}

bool isHorizontal(QRect panel)
{
    return panel.width() >= panel.height();
}

// The screen that holds `point`, else the nearest one; the work area where no screen is known.
QRect screenAt(const Desktop& desktop, QPoint point)
{
    if (desktop.screens.isEmpty())
        return desktop.workArea;
    const auto nearest = std::min_element(desktop.screens.cbegin(), desktop.screens.cend(),
        [point](QRect a, QRect b) { return distance(a, point) < distance(b, point); });
    return *nearest;
}

// The edge of its screen that a panel lies along, as the side of the panel where windows go: below a top panel,
// above a bottom one, beside a left or right one.
enum class Edge { Top, Bottom, Left, Right };
Edge edgeOf(QRect panel, QRect screen)
{
    if (isHorizontal(panel))
        return panel.center().y() < screen.center().y() ? Edge::Top : Edge::Bottom;
    return panel.center().x() < screen.center().x() ? Edge::Left : Edge::Right;
}

std::optional<QRect> panelAt(const QList<QRect>& panels, QPoint point)
{
    for (const QRect& panel : panels) {
        if (panel.contains(point))
            return panel;
    }
    return std::nullopt;
}

// The panel a tray most likely sits on when nothing points at one: on the primary screen, at the top, else the
// bottom, the right, the left.
QRect likeliestPanel(const Desktop& desktop, const QList<QRect>& panels)
{
    const QRect primary = desktop.screens.value(0, desktop.workArea);
    for (const Edge edge : { Edge::Top, Edge::Bottom, Edge::Right, Edge::Left }) {
        for (const QRect& panel : panels) {
            if (primary.intersects(panel) && edgeOf(panel, primary) == edge)
                return panel;
        }
    }
    return panels.first();
}

QRect clampedInto(QRect frame, QRect area)
{
    if (!area.isValid())
        return frame;
    frame.setSize(frame.size().boundedTo(area.size()));
    frame.moveLeft(std::clamp(frame.left(), area.left(), area.right() + 1 - frame.width()));
    frame.moveTop(std::clamp(frame.top(), area.top(), area.bottom() + 1 - frame.height()));
    return frame;
}

} // namespace

QList<QRect> strutAreas(const QList<quint32>& strut, QSize root)
{
    if (strut.size() != 4 && strut.size() < 12)
        return {};
    // Where a window gives no partial extent (or an empty one), its strut covers the whole edge.
    const auto span = [&](int start, int end, int length) {
        if (strut.size() < 12)
            return std::pair { 0, length - 1 };
        const int from = int(strut[start]);
        const int to = int(strut[end]);
        return to <= from ? std::pair { 0, length - 1 } : std::pair { from, std::min(to, length - 1) };
    };
    const int left = int(strut[0]);
    const int right = int(strut[1]);
    const int top = int(strut[2]);
    const int bottom = int(strut[3]);
    QList<QRect> areas;
    if (left > 0) {
        const auto [from, to] = span(4, 5, root.height());
        areas.append(QRect(0, from, left, to - from + 1));
    }
    if (right > 0) {
        const auto [from, to] = span(6, 7, root.height());
        areas.append(QRect(root.width() - right, from, right, to - from + 1));
    }
    if (top > 0) {
        const auto [from, to] = span(8, 9, root.width());
        areas.append(QRect(from, 0, to - from + 1, top));
    }
    if (bottom > 0) {
        const auto [from, to] = span(10, 11, root.width());
        areas.append(QRect(from, root.height() - bottom, to - from + 1, bottom));
    }
    return areas;
}

QList<QRect> panels(const Desktop& desktop)
{
    if (!desktop.panels.isEmpty() || !desktop.workArea.isValid())
        return desktop.panels;
    QList<QRect> found;
    for (const QRect& screen : desktop.screens) {
        const QRect free = desktop.workArea & screen;
        if (free.isEmpty())
            continue;
        if (free.top() > screen.top())
            found.append(QRect(screen.left(), screen.top(), screen.width(), free.top() - screen.top()));
        if (free.bottom() < screen.bottom())
            found.append(QRect(screen.left(), free.bottom() + 1, screen.width(), screen.bottom() - free.bottom()));
        if (free.left() > screen.left())
            found.append(QRect(screen.left(), free.top(), free.left() - screen.left(), free.height()));
        if (free.right() < screen.right())
            found.append(QRect(free.right() + 1, free.top(), screen.right() - free.right(), free.height()));
    }
    return found;
}

QRect usableArea(const Desktop& desktop, QPoint point)
{
    const QRect screen = screenAt(desktop, point);
    if (!screen.isValid())
        return {};
    QRect area = screen;
    for (const QRect& panel : panels(desktop)) {
        if (!panel.intersects(screen))
            continue;
        switch (edgeOf(panel, screen)) {
        case Edge::Top:
            area.setTop(std::max(area.top(), panel.bottom() + 1));
            break;
        case Edge::Bottom:
            area.setBottom(std::min(area.bottom(), panel.top() - 1));
            break;
        case Edge::Left:
            area.setLeft(std::max(area.left(), panel.right() + 1));
            break;
        case Edge::Right:
            area.setRight(std::min(area.right(), panel.left() - 1));
            break;
        }
    }
    return area.isValid() ? area : screen;
}

QRect place(QSize size, const Anchor& anchor, const Desktop& desktop)
{
    const QList<QRect> found = panels(desktop);
    const auto given
        = std::find_if(anchor.points.cbegin(), anchor.points.cend(), [](QPoint point) { return !point.isNull(); });
    QRect target;
    std::optional<QRect> panel;
    if (anchor.icon.isValid()) {
        target = anchor.icon;
        panel = panelAt(found, target.center());
    } else {
        for (const QPoint point : anchor.points) {
            if (!point.isNull() && (panel = panelAt(found, point))) {
                target = QRect(point, QSize(1, 1));
                break;
            }
        }
    }
    if (!target.isValid() && !found.isEmpty()) {
        // Nothing the tray said lies on a panel: the end of the panel nearest the point given (or of the likeliest
        // one) where trays sit, its right or bottom end.
        panel = given == anchor.points.cend()
            ? likeliestPanel(desktop, found)
            : *std::min_element(found.cbegin(), found.cend(),
                [point = *given](QRect a, QRect b) { return distance(a, point) < distance(b, point); });
        target = isHorizontal(*panel) ? QRect(panel->right(), panel->top(), 1, panel->height())
                                      : QRect(panel->left(), panel->bottom(), panel->width(), 1);
    }
    if (!target.isValid()) {
        if (given == anchor.points.cend()) {
            // No panel and no point: the top right of the work area.
            const QRect area = usableArea(desktop, desktop.screens.value(0, desktop.workArea).center());
            return clampedInto(QRect(QPoint(area.right() + 1 - size.width(), area.top()), size), area);
        }
        target = QRect(*given, QSize(1, 1));
    }

    const QRect area = usableArea(desktop, target.center());
    const QSize fitted = area.isValid() ? size.boundedTo(area.size()) : size;
    QPoint topLeft(target.center().x() - fitted.width() / 2, target.center().y() - fitted.height() / 2);
    if (panel) {
        switch (edgeOf(*panel, screenAt(desktop, panel->center()))) {
        case Edge::Top:
            topLeft.setY(panel->bottom() + 1);
            break;
        case Edge::Bottom:
            topLeft.setY(panel->top() - fitted.height());
            break;
        case Edge::Left:
            topLeft.setX(panel->right() + 1);
            break;
        case Edge::Right:
            topLeft.setX(panel->left() - fitted.width());
            break;
        }
    } else {
        // Below the point when it lies in the upper half of its screen's free area, above it otherwise.
        topLeft.setY(
            target.center().y() < area.center().y() ? target.bottom() + 1 + gap : target.top() - gap - fitted.height());
    }
    return clampedInto(QRect(topLeft, fitted), area);
}

} // namespace PopoverPlacement
