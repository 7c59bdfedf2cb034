#pragma once

#include "monitors/participant/ParticipantNameMatching.h"
#include "monitors/participant/RecordingBannerTable.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What each text of a meeting window matches, kept while windows show it: a text seen in the last read is
// not matched again. A verdict depends on the text and the platform only (the catalogues are built in).
class ParticipantTextVerdicts {
public:
    // A weak bot match in a text that reads like an interface label is no detection.
    static constexpr qint64 interfaceTextConfidenceLimit = 85;

    struct Verdict {
        std::optional<ParticipantMatch> bot; // none also when it is an interface text
        const RecordingBannerPattern* banner = nullptr; // null also when it is a recording control's label

        friend bool operator==(const Verdict&, const Verdict&) = default;
    };

    // What the text matches in a window of the platform, found afresh.
    static Verdict match(const QString& platformName, const QString& text);
    // The verdicts of one window's texts, in order, from what was kept for the texts seen before.
    QList<Verdict> verdictsOf(const QString& platformName, const QStringList& texts);
    // A read ends: the verdicts of texts it did not show are dropped.
    void endRead();
    // The verdicts kept (platforms and texts).
    qsizetype keptCount() const;

private:
    struct Kept {
        Verdict verdict;
        quint64 read = 0; // the last read whose windows showed the text
    };
    QHash<QString, QHash<QString, Kept>> m_kept; // platform name -> text -> verdict
    quint64 m_read = 1;
};
