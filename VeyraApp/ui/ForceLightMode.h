#pragma once

class QPalette;

// Our windows are always drawn light, whatever the desktop's dark setting: the application palette is set
// once, explicitly, so a theme change of the desktop no longer replaces it.
namespace ForceLightMode {
// The fixed light palette of the Controls our windows use.
QPalette lightPalette();
// Selects the Controls Basic style and the light palette; call before the first window is created.
void apply();
} // namespace ForceLightMode
