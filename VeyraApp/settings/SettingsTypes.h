#pragma once

#include "monitors/participant/MeetingParticipantMonitor.h"
#include "state/Updater.h"
#include "state/presenters/AboutInfo.h"
#include "state/presenters/EvidenceLogModel.h"
#include "state/presenters/ObjectionTemplateChoices.h"

#include <QtQml/qqml.h>

// What the settings window's QML sees of the core: made in C++, handed to the window.
struct UpdaterForeign {
    Q_GADGET
    QML_FOREIGN(Updater)
    QML_NAMED_ELEMENT(Updater)
    QML_UNCREATABLE("Made by the application.")
};

struct EvidenceLogModelForeign {
    Q_GADGET
    QML_FOREIGN(EvidenceLogModel)
    QML_NAMED_ELEMENT(EvidenceLogModel)
    QML_UNCREATABLE("Made by the settings window.")
};

struct ObjectionTemplateChoicesForeign {
    Q_GADGET
    QML_FOREIGN(ObjectionTemplateChoices)
    QML_NAMED_ELEMENT(ObjectionTemplateChoices)
    QML_UNCREATABLE("Made by the settings window.")
};

struct AboutInfoForeign {
    Q_GADGET
    QML_FOREIGN(AboutInfo)
    QML_NAMED_ELEMENT(AboutInfo)
    QML_UNCREATABLE("Made by the settings window.")
};

struct MeetingParticipantMonitorForeign {
    Q_GADGET
    QML_FOREIGN(MeetingParticipantMonitor)
    QML_ANONYMOUS
};
