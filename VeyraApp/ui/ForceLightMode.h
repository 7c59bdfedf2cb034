#pragma once

class QFont;
class QPalette;

// Our windows are always drawn light, whatever the desktop's dark setting: the application palette is set
// once, explicitly, so a theme change of the desktop no longer replaces it. Their font is ours too, not a platform
// theme's (the controls' comes from the binary's qtquickcontrols2.conf, the widget dialogs' from here).
namespace ForceLightMode {
// The fixed light palette of the Controls our windows use.
QPalette lightPalette();
// Qt's own default font, as a desktop without a platform theme gives it and qtquickcontrols2.conf sets it for the
// controls; a widget dialog of ours sets it on itself, which a platform theme's later change of the application
// font leaves alone.
QFont font();
// Selects the Controls Basic style, the light palette and the widgets' font; call before the first window is
// created.
void apply();
} // namespace ForceLightMode
