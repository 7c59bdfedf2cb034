pragma Singleton
import QtQuick

// The spacings, radii, icon sizes and control sizes every window lays itself out with.
QtObject {
    // Between the title and the detail line of a compact row or card.
    readonly property int spacingLine: 1
    readonly property int spacingHairline: 2
    readonly property int spacingTight: 4
    readonly property int spacingSmall: 6
    readonly property int spacing: 8
    // Beside the text of a pill that starts with a dot.
    readonly property int spacingPill: 10
    readonly property int spacingMedium: 12
    readonly property int spacingLarge: 16
    readonly property int spacingXLarge: 20
    readonly property int spacingSection: 24
    readonly property int spacingPage: 32

    readonly property int radiusSmall: 4
    readonly property int radiusControl: 6
    readonly property int radiusCard: 8
    readonly property int radiusSheet: 10
    readonly property int radiusLarge: 12

    readonly property int iconTiny: 9
    readonly property int iconSmall: 11
    readonly property int iconMedium: 12
    readonly property int iconLarge: 14
    readonly property int iconHero: 28

    // A square button around a symbol, and the focus ring drawn outside a control.
    readonly property int iconButtonSize: 28
    readonly property int focusRingWidth: 2
    readonly property int focusRingGap: 2

    // The detection history's sheet over the popover.
    readonly property int historySheetWidth: 340
    readonly property int historySheetHeight: 320
}
