#pragma once

#include "linux/accessibility/AtspiAccessibilityApi.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <future>
#include <thread>

// Reads this test process's own windows back from the real accessibility bus through the project's AT-SPI layer,
// the way an assistive tool (or the participant scan) sees them. The reads run on a thread of their own while
// the main thread keeps answering the bus, since the toolkit's side of the bus lives on the main thread.
namespace OwnAccessibleTree {

struct Element {
    QString role;
    QString title;
    QString description;
    int depth = 0;
};

inline QList<Element> read(int maxElements = 3000)
{
    std::packaged_task<QList<Element>()> task([maxElements] {
        AtspiAccessibilityApi api;
        QList<Element> found;
        const AXElement application = api.AXUIElementCreateApplication(qint32(QCoreApplication::applicationPid()));
        if (application.isNull())
            return found;
        auto text = [&api](const AXElement& element, const QString& attribute) {
            AXValue value;
            if (api.AXUIElementCopyAttributeValue(element, attribute, value) != AXError::success)
                return QString();
            const QString* string = std::get_if<QString>(&value);
            return string ? *string : QString();
        };
        auto children = [&api](const AXElement& element, const QString& attribute) {
            AXValue value;
            if (api.AXUIElementCopyAttributeValue(element, attribute, value) != AXError::success)
                return QList<AXElement>();
            const auto* list = std::get_if<QList<AXElement>>(&value);
            return list ? *list : QList<AXElement>();
        };
        QList<std::pair<AXElement, int>> pending;
        for (const AXElement& window : children(application, QStringLiteral("AXWindows")))
            pending.append({ window, 0 });
        while (!pending.isEmpty() && found.size() < maxElements) {
            const auto [element, depth] = pending.takeFirst();
            found.append({ text(element, QStringLiteral("AXRole")), text(element, QStringLiteral("AXTitle")),
                text(element, QStringLiteral("AXDescription")), depth });
            const QList<AXElement> below = children(element, QStringLiteral("AXChildren"));
            for (qsizetype i = below.size() - 1; i >= 0; --i)
                pending.prepend({ below.at(i), depth + 1 });
        }
        return found;
    });
    std::future<QList<Element>> result = task.get_future();
    std::thread reader(std::move(task));
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    reader.join();
    return result.get();
}

// Whether an element with this role and title is in the tree.
inline bool contains(const QList<Element>& tree, const QString& role, const QString& title)
{
    return std::any_of(tree.begin(), tree.end(),
        [&](const Element& element) { return element.role == role && element.title == title; });
}

} // namespace OwnAccessibleTree
