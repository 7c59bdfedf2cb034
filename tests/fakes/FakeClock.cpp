#include "fakes/FakeClock.h"
