import QtQuick
import Veyra

// Text as every window shows it: plain (never markup, since much of it comes from other programs), in the body
// font and colour unless told otherwise, read by assistive tools as what it says.
Text {
    textFormat: Text.PlainText
    font: Typography.bodyText
    color: Colors.inkSlate
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
