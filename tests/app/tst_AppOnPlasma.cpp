// The real program on the rig's plasma session.
#include "app/AppOnDesktop.h"

APP_ON_DESKTOP_MAIN("plasma")
