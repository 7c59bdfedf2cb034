// The real program on the rig's gnome session.
#include "app/AppOnDesktop.h"

APP_ON_DESKTOP_MAIN("gnome")
