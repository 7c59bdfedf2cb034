#include "catalogue/CatalogueIndex.h"

#include <algorithm>

namespace CatalogueIndex {

namespace {

constexpr qsizetype maximumKeyLength = 8;
constexpr quint32 bucketCount = 1024;
constexpr quint32 multiplier = 31;

quint32 power(quint32 base, qsizetype exponent)
{
    quint32 result = 1;
    for (qsizetype i = 0; i < exponent; ++i)
        result *= base;
    return result;
}

} // namespace

NeedleIndex::NeedleIndex(QStringList needles)
    : m_needles(std::move(needles))
{
    if (m_needles.isEmpty())
        return;
    m_keyLength = maximumKeyLength;
    for (const QString& needle : std::as_const(m_needles))
        m_keyLength = std::min(m_keyLength, needle.size());
    if (m_keyLength < 2)
        return;
    m_buckets.resize(bucketCount);
    for (qsizetype i = 0; i < m_needles.size(); ++i) {
        quint32 hash = 0;
        for (qsizetype j = 0; j < m_keyLength; ++j)
            hash = hash * multiplier + m_needles[i][j].unicode();
        m_buckets[hash % bucketCount].push_back(int(i));
    }
    m_valid = true;
}

// Calls visit(needle index, position) for every needle whose key matches at a position where the whole needle
// occurs; visit returns false to stop the scan.
template <typename Visit> void NeedleIndex::scan(QStringView text, Visit visit) const
{
    const qsizetype size = text.size();
    if (!m_valid || size < m_keyLength)
        return;
    const quint32 leading = power(multiplier, m_keyLength - 1);
    quint32 hash = 0;
    for (qsizetype j = 0; j < m_keyLength; ++j)
        hash = hash * multiplier + text[j].unicode();
    for (qsizetype at = 0;; ++at) {
        for (const int index : m_buckets[hash % bucketCount]) {
            const QString& needle = m_needles[index];
            if (needle.size() <= size - at && text.sliced(at, needle.size()) == needle && !visit(index))
                return;
        }
        if (at + m_keyLength >= size)
            return;
        hash = (hash - text[at].unicode() * leading) * multiplier + text[at + m_keyLength].unicode();
    }
}

qsizetype NeedleIndex::firstOccurring(QStringView text) const
{
    qsizetype first = -1;
    scan(text, [&](int index) {
        if (first < 0 || index < first)
            first = index;
        return first != 0;
    });
    return first;
}

void NeedleIndex::markOccurring(QStringView text, bool* found) const
{
    std::fill(found, found + m_needles.size(), false);
    scan(text, [&](int index) {
        found[index] = true;
        return true;
    });
}

std::size_t StringTable::hash(QStringView text)
{
    std::size_t value = 14695981039346656037ULL;
    for (const QChar c : text)
        value = (value ^ c.unicode()) * 1099511628211ULL;
    return value ^ (value >> 29);
}

StringTable::StringTable(const QStringList& keys)
    : m_keys(keys)
{
    std::size_t slotCount = 16;
    while (slotCount < std::size_t(keys.size()) * 2)
        slotCount *= 2;
    m_slots.assign(slotCount, -1);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const qsizetype length = keys[i].size();
        m_longestKey = std::max(m_longestKey, length);
        m_keyLengths |= length < 64 ? quint64(1) << length : 0;
        std::size_t slot = hash(keys[i]) & (slotCount - 1);
        while (m_slots[slot] >= 0 && m_keys[m_slots[slot]] != keys[i])
            slot = (slot + 1) & (slotCount - 1);
        if (m_slots[slot] < 0)
            m_slots[slot] = int(i);
    }
}

int StringTable::find(QStringView text) const
{
    const qsizetype length = text.size();
    if (m_slots.empty() || length > m_longestKey || (length < 64 && !((m_keyLengths >> length) & 1U)))
        return -1;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = hash(text) & mask; m_slots[slot] >= 0; slot = (slot + 1) & mask) {
        if (m_keys[m_slots[slot]] == text)
            return m_slots[slot];
    }
    return -1;
}

} // namespace CatalogueIndex
