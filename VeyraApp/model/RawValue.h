#pragma once

#include <QList>
#include <QMetaEnum>
#include <QString>
#include <QStringView>
#include <optional>

// Enumerations registered with Q_ENUM_NS carry a string raw value equal to their case name; these helpers give
// the conversions in both directions and the cases in declaration order.
template <typename E> std::optional<E> fromRawValue(QStringView raw)
{
    const QMetaEnum meta = QMetaEnum::fromType<E>();
    for (int i = 0; i < meta.keyCount(); ++i) {
        if (raw == QLatin1StringView(meta.key(i)))
            return E(meta.value(i));
    }
    return std::nullopt;
}

template <typename E> QString rawValue(E value)
{
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(int(value)));
}

template <typename E> QList<E> allCases()
{
    const QMetaEnum meta = QMetaEnum::fromType<E>();
    QList<E> cases;
    cases.reserve(meta.keyCount());
    for (int i = 0; i < meta.keyCount(); ++i)
        cases.append(E(meta.value(i)));
    return cases;
}
