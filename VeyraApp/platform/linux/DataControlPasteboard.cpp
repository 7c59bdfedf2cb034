#include "platform/linux/DataControlPasteboard.h"

#include "logging/VeyraLog.h"
#include "platform/linux/WaylandDataControlClipboard.h"

using namespace Qt::StringLiterals;

void DataControlPasteboard::setString(const QString& text)
{
    m_lastCopyTook = m_clipboard.setText(text);
    if (!m_lastCopyTook)
        VeyraLog::appState().error(u"The Wayland compositor did not take the clipboard; nothing was copied"_s);
}
