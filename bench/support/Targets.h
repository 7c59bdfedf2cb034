#pragma once

#include <QString>
#include <QStringList>
#include <cstdio>

// The targets a benchmark program checks its figures against; its last line says whether all were met and, if not,
// which were missed, with the figure.
class Targets {
public:
    // `what` as the figure's line names it, `figure` as measured against its target ("0.033 > 0.03").
    void check(bool met, const QString& what, const QString& figure)
    {
        ++m_checked;
        if (!met)
            m_missed.append(what + QStringLiteral(" (") + figure + QStringLiteral(")"));
    }
    bool allMet() const { return m_missed.isEmpty(); }
    // The last line; `finished` is false when the program stopped before it measured everything.
    void printLastLine(bool finished) const
    {
        if (!m_missed.isEmpty())
            std::printf("targets missed: %s\n", qPrintable(m_missed.join(QStringLiteral("; "))));
        else if (!finished)
            std::printf("targets: not all measured; the %d measured were met\n", m_checked);
        else
            std::printf("targets: all %d met\n", m_checked);
        std::fflush(stdout);
    }

private:
    int m_checked = 0;
    QStringList m_missed;
};
