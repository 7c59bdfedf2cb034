#pragma once

// The rig's old place: the unit tests include it from here.
#include "fakes/AppStateRig.h"
