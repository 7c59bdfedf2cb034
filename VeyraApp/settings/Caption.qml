import Veyra
import QtQuick
import QtQuick.Layouts

// A second line under a form row: small, secondary, wrapping to the form's width.
Text {
    Layout.fillWidth: true
    wrapMode: Text.WordWrap
    textFormat: Text.PlainText
    font: Typography.captionText
    color: Colors.textSecondary
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
