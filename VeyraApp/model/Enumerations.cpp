#include "model/Enumerations.h"

using namespace Qt::StringLiterals;

QString displayName(BotCategory category)
{
    switch (category) {
    case BotCategory::transcription:
        return u"Transcription"_s;
    case BotCategory::sales:
        return u"Sales Intelligence"_s;
    case BotCategory::platform:
        return u"Platform Native"_s;
    case BotCategory::recruiting:
        return u"Recruiting"_s;
    case BotCategory::productivity:
        return u"Productivity"_s;
    case BotCategory::localRecorder:
        return u"Local Recorder"_s;
    case BotCategory::unknown:
        break;
    }
    return u"Unknown"_s;
}
