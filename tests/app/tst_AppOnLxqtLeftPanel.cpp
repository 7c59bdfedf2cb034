// The real program on the rig's lxqt session with its panel laid out "left": the popover before any click.
#include "app/AppOnDesktop.h"

APP_ON_PANEL_MAIN("lxqt", "left")
