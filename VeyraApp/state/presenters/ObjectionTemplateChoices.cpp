#include "state/presenters/ObjectionTemplateChoices.h"

#include "model/Enumerations.h"
#include "state/ObjectionTemplates.h"

#include <array>

namespace {
constexpr std::array templates { ObjectionTemplate::california, ObjectionTemplate::gdpr, ObjectionTemplate::general,
    ObjectionTemplate::brief };
}

int ObjectionTemplateChoices::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(templates.size());
}

QVariant ObjectionTemplateChoices::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(templates.size()))
        return {};
    const ObjectionTemplate objectionTemplate = templates.at(std::size_t(index.row()));
    switch (role) {
    case templateValueRole:
        return int(objectionTemplate);
    case titleRole:
        return objectionTemplateTexts(objectionTemplate).title;
    case subtitleRole:
        return objectionTemplateTexts(objectionTemplate).subtitle;
    default:
        return {};
    }
}

QHash<int, QByteArray> ObjectionTemplateChoices::roleNames() const
{
    return { { templateValueRole, "templateValue" }, { titleRole, "title" }, { subtitleRole, "subtitle" } };
}

QString ObjectionTemplateChoices::formalText(int templateValue) const
{
    for (const ObjectionTemplate objectionTemplate : templates) {
        if (int(objectionTemplate) == templateValue)
            return objectionTemplateTexts(objectionTemplate).formalText;
    }
    return {};
}
