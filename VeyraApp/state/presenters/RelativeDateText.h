#pragma once

#include "model/TimePoint.h"

#include <QString>

// "5 minutes ago", "in 2 hours": how far a moment lies from now, in whole units, the way the desktop's
// relative dates read.
namespace RelativeDateText {
QString full(TimePoint date, TimePoint now);
} // namespace RelativeDateText
