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

// One list field of every catalogue row, flattened in catalogue order: the strings, and for each the row it belongs
// to and its position in that row's list. Both catalogues build their indexes over these.
struct Flattened {
    QStringList strings;
    std::vector<int> rows;
    std::vector<int> positions;

    // The row of flattened entry `flat`, or -1 for -1 (nothing found).
    int rowOf(qsizetype flat) const { return flat < 0 ? -1 : rows[std::size_t(flat)]; }
};

template <typename Row> Flattened flatten(const QList<Row>& rows, QStringList Row::*field)
{
    Flattened flattened;
    for (qsizetype row = 0; row < rows.size(); ++row) {
        const QStringList& strings = rows[row].*field;
        for (qsizetype position = 0; position < strings.size(); ++position) {
            flattened.strings << strings[position];
            flattened.rows.push_back(int(row));
            flattened.positions.push_back(int(position));
        }
    }
    return flattened;
}

// The index over the shared catalogue's rows, built at its first use, when `rows` are those rows (a list that shares
// its data cannot differ from it); else null, and the caller walks `rows` itself.
template <typename Index, typename Row>
const Index* sharedIndexFor(const QList<Row>& rows, const QList<Row>& sharedRows)
{
    if (rows.constData() != sharedRows.constData() || rows.size() != sharedRows.size())
        return nullptr;
    static const Index index(sharedRows);
    return &index;
}

} // namespace CatalogueIndex
