#include "fakes/FakeRunningApplications.h"

void FakeRunningApplications::removeApplication(qint32 processIdentifier)
{
    m_applications.removeIf([&](const RunningApplication& a) { return a.processIdentifier == processIdentifier; });
}
