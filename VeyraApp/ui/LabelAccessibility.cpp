#include "ui/LabelAccessibility.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QQuickItem>
#include <private/qaccessiblequickitem_p.h>
#include <private/qquickitem_p.h>

namespace {

// Qt Quick's item, whose Text interface holds the accessible name when the item reads as a label with no text of
// its own there.
class ItemAccessible : public QAccessibleQuickItem {
public:
    using QAccessibleQuickItem::QAccessibleQuickItem;
    using QAccessibleQuickItem::text;

    int characterCount() const override { return int(labelText().size()); }
    QString text(int startOffset, int endOffset) const override
    {
        return labelText().mid(startOffset, endOffset - startOffset);
    }

private:
    QString labelText() const
    {
        const int own = QAccessibleQuickItem::characterCount();
        if (own > 0 || role() != QAccessible::StaticText)
            return QAccessibleQuickItem::text(0, own);
        return text(QAccessible::Name);
    }
};

// Asked before Qt Quick's own factory, for the most derived class first; the role is read when the text is (an
// item's interface is made before its Accessible properties are all set). Pages keep Qt Quick's own kind.
QAccessibleInterface* itemFactory(const QString& className, QObject* object)
{
    Q_UNUSED(className);
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item || !QQuickItemPrivate::get(item)->isAccessible || item->inherits("QQuickPage"))
        return nullptr;
    return new ItemAccessible(item);
}

void installAtStart()
{
    LabelAccessibility::install();
}

} // namespace

void LabelAccessibility::install()
{
    QAccessible::installFactory(itemFactory);
}

// Before the first window.
Q_COREAPP_STARTUP_FUNCTION(installAtStart)
