#pragma once

#include "platform/CalendarStore.h"

#include <QString>
#include <QTest>

// Each iCalendar participation status and what it reads as, shared by the tests of the iCal reader (over libical
// alone) and of the calendar store (over the calendar service).
namespace ParticipationStatuses {

// The columns and rows of a `_data()` function: the PARTSTAT value (empty: none given) and the status read.
inline void addRows()
{
    using namespace Qt::StringLiterals;
    QTest::addColumn<QString>("partstat");
    QTest::addColumn<ParticipantStatus>("status");
    QTest::newRow("accepted") << u"ACCEPTED"_s << ParticipantStatus::accepted;
    QTest::newRow("declined") << u"DECLINED"_s << ParticipantStatus::declined;
    QTest::newRow("tentative") << u"TENTATIVE"_s << ParticipantStatus::tentative;
    QTest::newRow("needs action is pending") << u"NEEDS-ACTION"_s << ParticipantStatus::pending;
    QTest::newRow("delegated") << u"DELEGATED"_s << ParticipantStatus::delegated;
    QTest::newRow("completed") << u"COMPLETED"_s << ParticipantStatus::completed;
    QTest::newRow("in process") << u"IN-PROCESS"_s << ParticipantStatus::inProcess;
    QTest::newRow("no status is pending, as iCalendar defines") << QString() << ParticipantStatus::pending;
    QTest::newRow("an unknown extension status is unknown") << u"X-MAYBE"_s << ParticipantStatus::unknown;
}

} // namespace ParticipationStatuses
