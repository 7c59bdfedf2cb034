pragma ComponentBehavior: Bound
import Veyra
import QtQuick

// The built-in privacy policy.
LegalDocumentView {
    title: "Privacy Policy"
    sections: LegalTexts.privacyPolicy
}
