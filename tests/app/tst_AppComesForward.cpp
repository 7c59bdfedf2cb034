// On the plain rig with openbox and no tray.
#include "app/AppComesForward.h"

APP_COMES_FORWARD_MAIN("x11")
