#include "app/AppWalk.h"

#include <QGuiApplication>

// Every window of the running program by a screen reader's actions alone.
APP_WALK_MAIN(AppWalk::Drive::accessibilityActions)
