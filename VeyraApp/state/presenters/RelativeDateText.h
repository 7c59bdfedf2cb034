#pragma once

#include "model/TimePoint.h"

#include <QLocale>
#include <QString>

// How far a moment lies from now, in the largest whole unit that fits, the way the desktop's relative dates read:
// in full words ("5 minutes ago", "in 2 hours") or abbreviated ("12 sec. ago", "3 wk. ago").
namespace RelativeDateText {
QString full(TimePoint date, TimePoint now, const QLocale& locale = QLocale());
QString abbreviated(TimePoint date, TimePoint now, const QLocale& locale = QLocale());
} // namespace RelativeDateText
