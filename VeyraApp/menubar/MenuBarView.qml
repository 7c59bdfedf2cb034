pragma ComponentBehavior: Bound
import Veyra
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic

// The menu-bar popover: header with the count pill, the scrolling cards, the footer, toasts and the history sheet.
Item {
    id: root

    required property AppState appState
    // The host's presenter, kept with its rows while the popover is let go, so that reopening does not build them
    // again; without one the view has its own.
    property PopoverPresenter keptPresenter: null
    readonly property PopoverPresenter presenter: root.keptPresenter !== null ? root.keptPresenter : ownPresenter
    // How many finding rows, counted down the cards, are made before the first frame: enough to fill the scrolling
    // area, the rest once the window is on screen. Below zero: every row.
    property int firstFrameRows: -1

    // The window host opens the settings window, the onboarding window, or quits through the saving path.
    signal settingsRequested()
    signal onboardingRequested()
    signal quitRequested()

    width: PopoverMetrics.width
    implicitWidth: PopoverMetrics.width
    implicitHeight: Math.max(column.implicitHeight, sheet.visible ? sheet.height + 20 : 0)

    PopoverPresenter {
        id: ownPresenter
        appState: root.keptPresenter ? null : root.appState
    }

    // The rows a list may make before the first frame, after those shown above it.
    function rowsAfter(above: FirstRows): int {
        return root.firstFrameRows < 0 ? -1 : Math.max(0, above.limit - above.count);
    }

    Binding {
        target: root.presenter
        property: "active"
        value: root.visible && root.Window.window !== null && root.Window.window.visible
    }

    Connections {
        target: root.presenter
        function onOnboardingRequested(): void {
            root.onboardingRequested();
        }
    }

    Connections {
        target: root.Window.window
        function onActiveChanged(): void {
            if (root.Window.window && !root.Window.window.active)
                root.presenter.windowDeactivated();
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Colors.windowBackground
    }

    ColumnLayout {
        id: column
        width: PopoverMetrics.width
        spacing: 0

        // Header
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: Metrics.spacingXLarge
            Layout.rightMargin: Metrics.spacingXLarge
            Layout.topMargin: Metrics.spacingXLarge
            Layout.bottomMargin: Metrics.spacingMedium
            spacing: Metrics.spacing

            VeyraStripes { size: "medium" }
            PlainLabel {
                text: "Veyra"
                color: Colors.inkSlate
                font: Typography.displayFont
            }
            Pill {
                text: "Beta"
                tone: Colors.warningOrange
                washOpacity: 0.12
            }
            Item { Layout.fillWidth: true }
            Pill {
                objectName: "countPill"
                text: root.presenter.countPillText
                accessibleName: root.presenter.countPillAccessibleName
                tone: root.presenter.hasDetections ? Colors.alertRed : Colors.safeTeal
                font: Typography.captionStrong
                dotted: true
                horizontalPadding: Metrics.spacingPill
                verticalPadding: Metrics.spacingTight
            }
        }

        Divider {}

        Flickable {
            id: scrollArea
            objectName: "scrollArea"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(cards.implicitHeight + 32, 480)
            contentHeight: cards.implicitHeight + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: Flickable.VerticalFlick
            ScrollBar.vertical: KitScrollBar {}

            ColumnLayout {
                id: cards
                x: Metrics.spacingLarge
                y: Metrics.spacingLarge
                width: PopoverMetrics.width - 2 * Metrics.spacingLarge
                spacing: Metrics.spacingMedium

                StatusCard {
                    objectName: "statusCard"
                    Layout.fillWidth: true
                    presenter: root.presenter
                }

                RowLayout {
                    objectName: "quickActions"
                    Layout.fillWidth: true
                    spacing: Metrics.spacing

                    TileButton {
                        objectName: "objectAction"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        visible: root.presenter.showsObjectAction
                        symbol: "hand.raised.fill"
                        label: "Object"
                        tint: Colors.alertRed
                        Accessible.name: "Object to AI recording"
                        Accessible.description: "Copies non-consent statement to clipboard"
                        onClicked: root.presenter.fileQuickObjection()
                    }
                    TileButton {
                        objectName: "refreshAction"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        symbol: "arrow.clockwise"
                        label: "Refresh"
                        Accessible.name: "Refresh all scans"
                        onClicked: root.presenter.refreshAll()
                    }
                    TileButton {
                        objectName: "historyAction"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        symbol: "clock.arrow.circlepath"
                        label: "History"
                        badgeText: root.presenter.historyBadgeText
                        Accessible.name: "View detection history"
                        // The badge's count, which the tile's name leaves out.
                        Accessible.description: root.presenter.historyBadgeText.length > 0
                            ? root.presenter.historyBadgeText + " detections logged" : ""
                        onClicked: root.presenter.showHistory()
                    }
                }

                DetectionSectionCard {
                    objectName: "meetingSection"
                    Layout.fillWidth: true
                    visible: root.presenter.showsMeetingSection
                    icon: "video.fill"
                    title: "In This Meeting"
                    headerColor: Colors.alertRed
                    subtitle: root.presenter.meetingPlatform
                    Accessible.name: "In meeting detections"

                    Repeater {
                        model: FirstRows {
                            id: indicatorRowsShown
                            rows: root.presenter.indicatorRows
                            limit: root.firstFrameRows
                        }
                        delegate: RecordingIndicatorRow {}
                    }
                    Repeater {
                        model: FirstRows {
                            id: participantRowsShown
                            rows: root.presenter.participantRows
                            limit: root.rowsAfter(indicatorRowsShown)
                        }

                        delegate: ParticipantBotRow {
                            id: participantRow
                            required property string detectionId
                            onObjectClicked: root.presenter.objectToParticipant(participantRow.detectionId)
                        }
                    }
                }

                DetectionSectionCard {
                    objectName: "upcomingSection"
                    Layout.fillWidth: true
                    visible: root.presenter.showsUpcomingSection
                    icon: "calendar.badge.exclamationmark"
                    title: "Upcoming"
                    headerColor: Colors.warningOrange
                    fill: Qt.alpha(Colors.warningOrange, 0.05)
                    border_: Qt.alpha(Colors.warningOrange, 0.2)
                    Accessible.name: "Upcoming meeting detections"

                    Repeater {
                        model: FirstRows {
                            id: upcomingRowsShown
                            rows: root.presenter.upcomingRows
                            limit: root.rowsAfter(participantRowsShown)
                        }

                        delegate: CalendarBotRow {
                            id: calendarRow
                            required property string detectionId
                            onObjectClicked: root.presenter.objectToCalendarDetection(calendarRow.detectionId)
                            onDismissClicked: root.presenter.dismissCalendarDetection(calendarRow.detectionId)
                        }
                    }
                }

                DetectionSectionCard {
                    objectName: "computerSection"
                    Layout.fillWidth: true
                    visible: root.presenter.showsComputerSection
                    icon: "desktopcomputer"
                    title: "On This Computer"
                    headerColor: Colors.inkSlate
                    Accessible.name: "Bot detections on this computer"

                    Repeater {
                        model: FirstRows {
                            id: computerRowsShown
                            rows: root.presenter.computerRows
                            limit: root.rowsAfter(upcomingRowsShown)
                        }
                        delegate: ProcessBotRow {}
                    }
                    PlainLabel {
                        Layout.topMargin: Metrics.spacingHairline
                        text: "Running locally on this computer"
                        color: Colors.textTertiary
                        font: Typography.smallText
                    }
                }

                AllClearCard {
                    objectName: "allClearCard"
                    Layout.fillWidth: true
                    visible: root.presenter.showsAllClearCard
                }

                SetupPromptCard {
                    objectName: "calendarAccessPrompt"
                    Layout.fillWidth: true
                    visible: root.presenter.showsCalendarAccessPrompt
                    accent: Colors.warningOrange
                    icon: "calendar.badge.checkmark"
                    title: "Enable calendar scanning"
                    explanation: "Read-only access to spot bots invited to your meetings. Calendar data never leaves your device."
                    buttonIcon: "lock.shield.fill"
                    buttonText: "Allow Calendar Access"
                    buttonAccessibleName: "Allow read-only calendar access"
                    onButtonClicked: root.presenter.showCalendarPermissionWindow()
                }

                SetupPromptCard {
                    objectName: "workCalendarPrompt"
                    Layout.fillWidth: true
                    visible: root.presenter.showsWorkCalendarPrompt
                    accent: Colors.safeTeal
                    icon: "calendar.badge.plus"
                    title: "Connect your work calendar"
                    explanation: "Add your Google or Outlook account in Online Accounts so Veyra can scan work meetings for bots."
                    buttonIcon: "arrow.right.circle.fill"
                    buttonIconSize: 11
                    buttonText: "Open Online Accounts"
                    buttonAccessibleName: "Open Online Accounts"
                    onButtonClicked: root.presenter.openInternetAccountsSettings()

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: Metrics.spacingTight
                        SymbolIcon {
                            name: "info.circle.fill"
                            size: 9
                            color: Colors.safeTeal
                        }
                        PlainLabel {
                            Layout.fillWidth: true
                            text: "Tip: When Google asks for permissions, you only need to check Calendar."
                            wrapMode: Text.WordWrap
                            color: Colors.safeTeal
                            font: Typography.chipText
                        }
                    }
                }

                SetupPromptCard {
                    objectName: "liveDetectionPrompt"
                    Layout.fillWidth: true
                    visible: root.presenter.showsLiveDetectionPrompt
                    accent: Colors.highlightGold
                    icon: "person.2.fill"
                    title: "Enable live meeting detection"
                    explanation: "Reads participant lists in Zoom, Teams, and Meet to spot bots in real-time. No screen recording."
                    buttonIcon: "gear"
                    buttonText: "Open Accessibility Settings"
                    buttonAccessibleName: "Open accessibility settings"
                    buttonForeground: Colors.inkSlate
                    buttonFill: Qt.alpha(Colors.highlightGold, 0.3)
                    onButtonClicked: root.presenter.openAccessibilitySettings()
                }
            }
        }

        Divider {}

        // Footer
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: Metrics.spacingXLarge
            Layout.rightMargin: Metrics.spacingXLarge
            Layout.topMargin: Metrics.spacingMedium
            Layout.bottomMargin: Metrics.spacingMedium

            IconButton {
                objectName: "settingsButton"
                symbol: "gear"
                symbolSize: 12
                Accessible.name: "Open settings"
                onClicked: root.settingsRequested()
            }
            IconButton {
                objectName: "shareButton"
                symbol: "square.and.arrow.up"
                symbolSize: 11
                Accessible.name: "Share Veyra with a colleague"
                onClicked: root.presenter.shareRecommendation()
            }
            Item { Layout.fillWidth: true }
            PlainLabel {
                objectName: "lastScanText"
                visible: root.presenter.isMonitoring
                text: root.presenter.lastScanText
                color: Colors.textTertiary
                font: Typography.smallText
            }
            IconButton {
                objectName: "quitButton"
                symbol: "power"
                symbolSize: 12
                symbolColor: Colors.textTertiary
                Accessible.name: "Quit Veyra"
                onClicked: root.quitRequested()
            }
        }
    }

    PopoverToast {
        objectName: "objectionToast"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 50
        shown: root.appState.showingObjectionToast
        icon: "checkmark.circle.fill"
        title: "Objection Filed"
        subtitle: root.appState.objectionToastSubtitle
    }
    PopoverToast {
        objectName: "shareToast"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 50
        shown: root.presenter.showingShareToast
        icon: "square.and.arrow.up"
        title: "Recommendation Copied"
        subtitle: "Paste into Slack, email, or text"
    }

    DetectionLogSheet {
        id: sheet
        objectName: "historySheet"
        events: root.presenter.historyRows
        onClosed: root.presenter.closeHistory()
    }

    // The sheet follows the state's flag both ways: the flag opens and closes it, closing it clears the flag.
    Connections {
        target: root.appState
        function onShowingLogSheetChanged(): void {
            root.syncSheet();
        }
    }
    Component.onCompleted: root.syncSheet()

    function syncSheet(): void {
        if (root.appState.showingLogSheet)
            sheet.open();
        else
            sheet.close();
    }
}
