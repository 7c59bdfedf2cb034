pragma ComponentBehavior: Bound
import Veyra
import QtQuick

// The built-in terms of service.
LegalDocumentView {
    title: "Terms of Service"
    sections: LegalTexts.termsOfService
}
