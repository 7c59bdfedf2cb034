#include "platform/linux/QtClipboardPasteboard.h"

#include "logging/VeyraLog.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

void QtClipboardPasteboard::setString(const QString& text)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        VeyraLog::appState().error(u"No clipboard without a desktop application; nothing was copied"_s);
        return;
    }
    // Replaces every format the clipboard held with this one text.
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}
