#include "linux/clipboard/DataControlPasteboard.h"

#include "linux/clipboard/WaylandDataControlClipboard.h"
#include "logging/VeyraLog.h"

using namespace Qt::StringLiterals;

bool DataControlPasteboard::setString(const QString& text)
{
    if (m_clipboard.setText(text))
        return true;
    VeyraLog::appState().error(u"The Wayland compositor did not take the clipboard; nothing was copied"_s);
    return false;
}
