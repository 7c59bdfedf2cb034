import QtQuick
import Veyra

// Our own fixed words with some of them in bold (`<b>`): never for text from other programs, which PlainLabel shows
// as it is. A screen reader hears the words without their markup.
PlainLabel {
    textFormat: Text.StyledText
    Accessible.name: text.replace(/<[^>]*>/g, "")
}
