// The real program on the rig's xfce session with its panel laid out "left": the popover before any click.
#include "app/AppOnDesktop.h"

APP_ON_PANEL_MAIN("xfce", "left")
