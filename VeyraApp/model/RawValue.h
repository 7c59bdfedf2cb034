#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

// Enumerations carry a string raw value equal to their case name. Each enumeration supplies its table
// through `rawValueTable(E)`; these helpers give the conversions in both directions.
template <typename E> std::optional<E> fromRawValue(QStringView raw)
{
    for (const auto& [value, name] : rawValueTable(E {})) {
        if (raw == name)
            return value;
    }
    return std::nullopt;
}

template <typename E> QString rawValue(E value)
{
    for (const auto& [candidate, name] : rawValueTable(E {})) {
        if (candidate == value)
            return QString(name);
    }
    return {};
}

template <typename E> auto allCases()
{
    constexpr auto size = std::tuple_size_v<std::decay_t<decltype(rawValueTable(E {}))>>;
    std::array<E, size> cases {};
    for (std::size_t i = 0; i < size; ++i)
        cases[i] = rawValueTable(E {})[i].first;
    return cases;
}
