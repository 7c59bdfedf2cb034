// The real program on the rig's xfce session.
#include "app/AppOnDesktop.h"

APP_ON_DESKTOP_MAIN("xfce")
