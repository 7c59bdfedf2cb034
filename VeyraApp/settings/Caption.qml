import Veyra
import QtQuick
import QtQuick.Layouts

// A second line under a form row: small, secondary, wrapping to the form's width.
PlainLabel {
    Layout.fillWidth: true
    wrapMode: Text.WordWrap
    font: Typography.captionText
    color: Colors.textSecondary
}
