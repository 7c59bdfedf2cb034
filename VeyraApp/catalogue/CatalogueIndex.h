#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

// Look-up structures built once over the shared catalogues, so that a match reads its input once instead of once
// per catalogue entry. Each answers exactly what the plain walk over the entries would.
namespace CatalogueIndex {

// Which of a fixed list of needles occur as substrings of a text, found in one pass over the text.
class NeedleIndex {
public:
    NeedleIndex() = default;
    explicit NeedleIndex(QStringList needles);

    // False when a needle is too short to be indexed; the caller then walks the needles itself.
    bool isValid() const { return m_valid; }
    // The smallest index of a needle that occurs in the text, or -1.
    qsizetype firstOccurring(QStringView text) const;
    // found[i] is set when needle i occurs in the text; found holds size() flags.
    void markOccurring(QStringView text, bool* found) const;
    qsizetype size() const { return m_needles.size(); }

private:
    template <typename Visit> void scan(QStringView text, Visit visit) const;

    QStringList m_needles;
    qsizetype m_keyLength = 0;
    std::vector<std::vector<int>> m_buckets;
    bool m_valid = false;
};

// Exact look-up of strings, giving the smallest index under which a string was added.
class StringTable {
public:
    StringTable() = default;
    explicit StringTable(const QStringList& keys);

    // The smallest index of a key equal to text, or -1.
    int find(QStringView text) const;
    qsizetype longestKey() const { return m_longestKey; }

private:
    static std::size_t hash(QStringView text);

    QStringList m_keys;
    std::vector<int> m_slots;
    qsizetype m_longestKey = 0;
    quint64 m_keyLengths = 0; // bit n set: a key of n code units exists (n < 64)
};

} // namespace CatalogueIndex
