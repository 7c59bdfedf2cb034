#pragma once

#include "model/Enumerations.h"

#include <QString>

// The four texts of a non-consent statement: shown in the template picker, put on the clipboard, read aloud.
struct ObjectionTemplateTexts {
    QString title;
    QString subtitle;
    QString formalText; // put on the clipboard
    QString spokenText; // read aloud
};

const ObjectionTemplateTexts& objectionTemplateTexts(ObjectionTemplate objectionTemplate);
