// A 1366 × 768 screen with the program at a scale of 1.25.
#include "app/AppWindowsFit.h"

APP_WINDOWS_FIT_MAIN("1366x768", "1.25")
