// The real program on the rig's mate session.
#include "app/AppOnDesktop.h"

APP_ON_DESKTOP_MAIN("mate")
