// On Xfce, whose panel holds the tray and whose xfwm4 takes Alt+F4.
#include "app/AppComesForward.h"

APP_COMES_FORWARD_MAIN("xfce")
