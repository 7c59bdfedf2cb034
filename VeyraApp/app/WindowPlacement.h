#pragma once

#include "alertpanel/AlertPanelWindow.h"

#include <QString>
#include <optional>

class PopoverWindow;
class SwayWindowRules;

// Where the program's own windows go, and what the desktop is told of them: the hints X11 window managers read, and
// sway's rules where sway runs (it tiles, centres and focuses every new window, whatever the window asks for).
namespace WindowPlacement {

// What the desktop on the platform `platformName` (with sway or not) does with the alert panel's clear pixels and
// input region; none where the panel's own defaults hold.
std::optional<AlertPanelWindow::Desktop> panelDesktop(const QString& platformName, bool onSway);

// Hands the alert panel and the popover the desktop's hints, and sway's rules where `sway` is not null (it outlives
// both windows' owners).
void install(AlertPanelWindow& panel, PopoverWindow& popover, SwayWindowRules* sway);

} // namespace WindowPlacement
