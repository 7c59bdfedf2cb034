#pragma once

#include "model/Enumerations.h"

#include <QString>

// Placeholder until the objection flow's text table lands.
namespace ObjectionTemplates {
QString title(ObjectionTemplate objectionTemplate);
QString subtitle(ObjectionTemplate objectionTemplate);
QString formalText(ObjectionTemplate objectionTemplate);
} // namespace ObjectionTemplates
