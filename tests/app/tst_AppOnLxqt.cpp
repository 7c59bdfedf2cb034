// The real program on the rig's lxqt session.
#include "app/AppOnDesktop.h"

APP_ON_DESKTOP_MAIN("lxqt")
