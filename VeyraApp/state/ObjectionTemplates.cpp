#include "state/ObjectionTemplates.h"

using namespace Qt::StringLiterals;

const ObjectionTemplateTexts& objectionTemplateTexts(ObjectionTemplate objectionTemplate)
{
    static const ObjectionTemplateTexts california {
        u"California (PC 632)"_s,
        u"References CA Penal Code 632"_s,
        u"I do not consent to AI recording or transcription of this conversation pursuant to California Penal Code "
        "Section 632. Any continued AI recording after this notice constitutes a violation of California's two-party "
        "consent wiretapping law."_s,
        u"Hey everyone, just a quick note. I don't consent to AI recording or transcription of this conversation, "
        "under California privacy law. Thanks."_s,
    };
    static const ObjectionTemplateTexts gdpr {
        u"GDPR / EU"_s,
        u"References GDPR Articles 6, 7, 22"_s,
        u"I do not consent to AI recording, transcription, or automated processing of this conversation. Under GDPR "
        "Articles 6, 7, and 22, I object to any automated individual decision-making and request that all "
        "recordings be deleted immediately."_s,
        u"Quick note for the record. I don't consent to AI recording or transcription of this call. Under EU privacy "
        "law, I'd ask that any AI recordings be deleted. Thanks."_s,
    };
    static const ObjectionTemplateTexts general {
        u"General Non-Consent"_s,
        u"Broad non-consent statement"_s,
        u"I do not consent to AI recording, transcription, or any form of automated capture of this conversation. "
        "Please disable all AI recording tools immediately. This notice serves as formal documentation of my "
        "non-consent."_s,
        u"Just wanted to note for the record that I don't consent to AI recording or transcription of this "
        "conversation. Appreciate it."_s,
    };
    static const ObjectionTemplateTexts brief {
        u"Brief Statement"_s,
        u"One-sentence version"_s,
        u"I do not consent to AI recording or transcription of this meeting."_s,
        u"Just a heads up, I don't consent to AI recording of this meeting."_s,
    };
    switch (objectionTemplate) {
    case ObjectionTemplate::california:
        return california;
    case ObjectionTemplate::gdpr:
        return gdpr;
    case ObjectionTemplate::general:
        return general;
    case ObjectionTemplate::brief:
        return brief;
    }
    return california;
}
