pragma ComponentBehavior: Bound
import Veyra
import QtQuick

// A bot participant of the watched meeting, with its objection button.
AccentRow {
    id: root

    required property string title
    required property string subtitle
    required property string objectLabel

    signal objectClicked()

    accent: Colors.alertRed

    TitleAndDetail {
        title: root.title
        detail: root.subtitle
        detailLines: 2
    }

    PlainButton {
        objectName: "objectButton"
        Accessible.name: root.objectLabel
        contentItem: ObjectPill {}
        onClicked: root.objectClicked()
    }
}
