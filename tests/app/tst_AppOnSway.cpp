// The real program on the rig's sway session.
#include "app/AppOnDesktop.h"

APP_ON_DESKTOP_MAIN("sway")
