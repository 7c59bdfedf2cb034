#pragma once

#include <utility>

// A published property is assigned, then its NOTIFY signal is emitted with the stored value, on every assignment
// and not only on a change: subscribers see each scan's result, also one equal to the last.
template <typename Owner, typename Field, typename Value, typename Argument>
void publishProperty(Owner* owner, Field& field, Value&& value, void (Owner::*changed)(Argument))
{
    field = std::forward<Value>(value);
    (owner->*changed)(field);
}

// Defines the setter `Class::setName(Type)` of the published property `name` (its field `m_name`, its signal
// `nameChanged`).
#define VEYRA_PUBLISH(Class, Type, name, Name)                                                                         \
    void Class::set##Name(Type value)                                                                                  \
    {                                                                                                                  \
        publishProperty(this, m_##name, std::move(value), &Class::name##Changed);                                      \
    }
