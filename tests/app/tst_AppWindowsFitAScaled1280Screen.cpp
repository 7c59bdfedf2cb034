// A 1280 × 800 screen with the program at a scale of 1.5.
#include "app/AppWindowsFit.h"

APP_WINDOWS_FIT_MAIN("1280x800", "1.5")
