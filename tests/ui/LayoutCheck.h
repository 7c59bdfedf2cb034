#pragma once

// Reads the geometry of a window's own items as drawn and reports any text or control that another covers, that
// sticks out of the window or of a clipping parent (past what its scroll area can bring into view), or whose text
// is cut (elided, or taller or wider than its box).

#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

namespace LayoutCheck {

struct Leaf {
    QQuickItem* item = nullptr;
    QRectF rect; // in scene coordinates, as drawn
    QString label;
    QRectF visible; // the part that clipping parents let through
};

inline bool isText(const QQuickItem* item)
{
    return item->inherits("QQuickText") && !item->property("text").toString().isEmpty();
}
inline bool isControl(const QQuickItem* item)
{
    return item->inherits("QQuickAbstractButton");
}
inline bool isScrollArea(const QQuickItem* item)
{
    return item->inherits("QQuickFlickable");
}

inline QString describe(const QQuickItem* item)
{
    QString text = item->property("text").toString().left(40);
    const QString name = item->objectName();
    return (name.isEmpty() ? QString::fromLatin1(item->metaObject()->className()) : name)
        + (text.isEmpty() ? QString() : QStringLiteral(" \"") + text + QLatin1Char('"'));
}

// The rectangle the item draws in; for a text, where its lines are (a layout may give a text a taller or wider
// box than its lines, or a narrower one than they need).
inline QRectF drawnRect(QQuickItem* item)
{
    QRectF local(0, 0, item->width(), item->height());
    if (item->inherits("QQuickText")) {
        const qreal contentWidth = item->property("contentWidth").toReal();
        const qreal contentHeight = item->property("contentHeight").toReal();
        const int horizontal = item->property("effectiveHorizontalAlignment").toInt();
        const int vertical = item->property("verticalAlignment").toInt();
        qreal x = 0;
        if (horizontal & Qt::AlignHCenter)
            x = (item->width() - contentWidth) / 2;
        else if (horizontal & Qt::AlignRight)
            x = item->width() - contentWidth;
        qreal y = 0;
        if (vertical & Qt::AlignVCenter)
            y = (item->height() - contentHeight) / 2;
        else if (vertical & Qt::AlignBottom)
            y = item->height() - contentHeight;
        local = QRectF(x, y, contentWidth, contentHeight);
    }
    return item->mapRectToScene(local);
}

inline bool shown(const QQuickItem* item)
{
    for (const QQuickItem* at = item; at; at = at->parentItem()) {
        if (!at->isVisible() || at->opacity() < 0.01)
            return false;
    }
    return true;
}

// The part of a scene rectangle that the item's clipping parents let through.
inline QRectF visiblePart(const QQuickItem* item, QRectF rect)
{
    for (const QQuickItem* at = item->parentItem(); at; at = at->parentItem()) {
        if (at->clip())
            rect = rect.intersected(at->mapRectToScene(QRectF(0, 0, at->width(), at->height())));
    }
    return rect;
}

// A count badge sits on its symbol's corner, and a symbol's small mark on the symbol, by design.
inline bool onPurposeOver(const QQuickItem* item)
{
    for (const QQuickItem* at = item; at; at = at->parentItem()) {
        if (at->objectName() == QLatin1String("badge") || at->objectName() == QLatin1String("symbolOverlay"))
            return true;
    }
    return false;
}

inline void collect(QQuickItem* item, QList<Leaf>& leaves)
{
    if (!item->isVisible() || item->opacity() < 0.01)
        return;
    if (isControl(item)) {
        const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        leaves.append({ item, rect, describe(item), visiblePart(item, rect) });
        // A control's own label is checked against the control's box, not against other leaves.
    } else if (isText(item)) {
        const QRectF rect = drawnRect(item);
        leaves.append({ item, rect, describe(item), visiblePart(item, rect) });
    }
    for (QQuickItem* child : item->childItems())
        collect(child, leaves);
}

inline bool isAncestor(const QQuickItem* ancestor, const QQuickItem* item)
{
    for (const QQuickItem* at = item->parentItem(); at; at = at->parentItem()) {
        if (at == ancestor)
            return true;
    }
    return false;
}

// Where the leaf is cut by a clipping parent or the window, or empty.
inline QString clipping(const Leaf& leaf, const QRectF& windowRect)
{
    const QRectF rect = leaf.rect.adjusted(0.5, 0.5, -0.5, -0.5);
    for (QQuickItem* at = leaf.item->parentItem(); at; at = at->parentItem()) {
        if (isScrollArea(at)) {
            // Inside a scroll area a leaf must lie within what scrolling can show.
            QQuickItem* content = at->property("contentItem").value<QQuickItem*>();
            if (!content)
                continue;
            const QRectF inContent = content->mapRectFromScene(rect);
            const qreal contentHeight = qMax(at->property("contentHeight").toReal(), at->height());
            const qreal contentWidth = qMax(at->property("contentWidth").toReal(), at->width());
            if (inContent.top() < -0.5 || inContent.bottom() > contentHeight + 0.5 || inContent.left() < -0.5
                || inContent.right() > contentWidth + 0.5)
                return QStringLiteral("outside what its scroll area %1 can show").arg(describe(at));
            // Whatever scrolls is judged by the scroll area from here up.
            const QRectF area = at->mapRectToScene(QRectF(0, 0, at->width(), at->height()));
            return windowRect.contains(area.adjusted(0.5, 0.5, -0.5, -0.5))
                ? QString()
                : QStringLiteral("its scroll area sticks out of the window");
        }
        if (at->clip()) {
            const QRectF box = at->mapRectToScene(QRectF(0, 0, at->width(), at->height()));
            if (!box.contains(rect))
                return QStringLiteral("clipped by %1").arg(describe(at));
        }
    }
    return windowRect.contains(rect) ? QString() : QStringLiteral("outside the window");
}

// Everything wrong with the window as it is drawn now; empty when nothing covers or cuts any text or control.
// Only the items under `root` when one is given.
inline QStringList problems(QQuickWindow* window, QQuickItem* root = nullptr)
{
    QList<Leaf> leaves;
    collect(root ? root : window->contentItem(), leaves);
    const QRectF windowRect(0, 0, window->width(), window->height());
    QStringList found;
    for (const Leaf& leaf : std::as_const(leaves)) {
        if (leaf.item->inherits("QQuickText")) {
            if (leaf.item->property("truncated").toBool())
                found.append(leaf.label + QStringLiteral(": text cut short"));
            const qreal contentHeight = leaf.item->property("contentHeight").toReal();
            if (contentHeight > leaf.item->height() + 1 && leaf.item->clip())
                found.append(leaf.label + QStringLiteral(": taller than its clipped box"));
        }
        const QString cut = clipping(leaf, windowRect);
        if (!cut.isEmpty())
            found.append(leaf.label + QStringLiteral(": ") + cut);
    }
    for (qsizetype i = 0; i < leaves.size(); ++i) {
        for (qsizetype j = i + 1; j < leaves.size(); ++j) {
            const Leaf& a = leaves.at(i);
            const Leaf& b = leaves.at(j);
            if (isAncestor(a.item, b.item) || isAncestor(b.item, a.item) || onPurposeOver(a.item)
                || onPurposeOver(b.item))
                continue;
            const QRectF overlap = a.visible.intersected(b.visible);
            if (overlap.width() > 1 && overlap.height() > 1)
                found.append(a.label + QStringLiteral(" and ") + b.label
                    + QStringLiteral(" overlap by %1 x %2")
                          .arg(overlap.width(), 0, 'f', 1)
                          .arg(overlap.height(), 0, 'f', 1));
        }
    }
    return found;
}

} // namespace LayoutCheck
