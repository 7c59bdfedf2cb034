import Veyra
import QtQuick

// "Granted" with a check mark, in the colour of granted states.
SymbolLabel {
    text: "Granted"
    symbol: "checkmark.circle.fill"
    tint: Colors.safeTeal
}
