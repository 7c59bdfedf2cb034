#include "app/AppWalk.h"

#include <QGuiApplication>

// Every window of the running program by Tab, Space and Return alone.
APP_WALK_MAIN(AppWalk::Drive::keyboard)
