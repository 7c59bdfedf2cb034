#pragma once

// Qt Quick 6.4 gives a label's Text interface no text (it serves only editable text), so a screen reader's review
// skips every label: this gives each label, and each element that reads as one label, its accessible name there.
namespace LabelAccessibility {

// Installed as the application starts; safe to call again.
void install();

} // namespace LabelAccessibility
