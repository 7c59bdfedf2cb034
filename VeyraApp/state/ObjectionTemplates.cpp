#include "state/ObjectionTemplates.h"

namespace ObjectionTemplates {
QString title(ObjectionTemplate)
{
    return {};
}
QString subtitle(ObjectionTemplate)
{
    return {};
}
QString formalText(ObjectionTemplate)
{
    return {};
}
} // namespace ObjectionTemplates
