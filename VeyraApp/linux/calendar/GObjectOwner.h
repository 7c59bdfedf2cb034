#pragma once

#include <glib-object.h>
#include <utility>

// One reference to a GObject, given back when the owner goes: what g_autoptr is for a local, for a member that moves
// with its struct. Never unreferenced by hand.
template <typename T> class GObjectOwner {
public:
    GObjectOwner() = default;
    // Takes over a reference the caller holds (a new object, a `…_ref_…` or `g_object_ref` result).
    explicit GObjectOwner(T* adopted)
        : m_object(adopted)
    { }
    ~GObjectOwner() { reset(); }
    GObjectOwner(const GObjectOwner&) = delete;
    GObjectOwner& operator=(const GObjectOwner&) = delete;
    GObjectOwner(GObjectOwner&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    { }
    GObjectOwner& operator=(GObjectOwner&& other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }

    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    // Gives back the reference held, then takes over `adopted`.
    void reset(T* adopted = nullptr)
    {
        if (T* held = std::exchange(m_object, adopted))
            g_object_unref(held);
    }
    // For a call that hands out a new reference through a pointer argument; what was held is given back first.
    T** out()
    {
        reset();
        return &m_object;
    }

private:
    T* m_object = nullptr;
};
