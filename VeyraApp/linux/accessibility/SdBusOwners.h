#pragma once

#include <memory>
#include <systemd/sd-bus.h>

// Scoped owners of sd-bus references, so that every way out of a function drops what it took, as systemd's own
// `_cleanup_` variables do in C.
namespace SdBus {

template <auto release> struct Releaser {
    template <typename T> void operator()(T* reference) const { release(reference); }
};

using Message = std::unique_ptr<sd_bus_message, Releaser<sd_bus_message_unref>>;
using Slot = std::unique_ptr<sd_bus_slot, Releaser<sd_bus_slot_unref>>;
using Creds = std::unique_ptr<sd_bus_creds, Releaser<sd_bus_creds_unref>>;
// A connection closed when it goes, without writing what is still queued.
using ClosingBus = std::unique_ptr<sd_bus, Releaser<sd_bus_close_unref>>;
// A connection that writes what is still queued, then closes, when it goes.
using FlushingBus = std::unique_ptr<sd_bus, Releaser<sd_bus_flush_close_unref>>;

// An error filled in by a call and freed when it goes (SD_BUS_ERROR_NULL is a C compound literal).
class Error : public sd_bus_error {
public:
    Error()
        : sd_bus_error {}
    { }
    ~Error() { sd_bus_error_free(this); }
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
};

// Hands an owner to a function that returns a new reference through a pointer (`sd_bus_new(out(bus))`). The owner
// takes it only at the end of the full expression: the call is a statement of its own, the owner read after it.
template <typename Owner> class OutParameter {
public:
    explicit OutParameter(Owner& owner)
        : m_owner(owner)
    { }
    ~OutParameter() { m_owner.reset(m_taken); }
    OutParameter(const OutParameter&) = delete;
    OutParameter& operator=(const OutParameter&) = delete;
    operator typename Owner::pointer *() { return &m_taken; }

private:
    Owner& m_owner;
    typename Owner::pointer m_taken = nullptr;
};

template <typename Owner> OutParameter<Owner> out(Owner& owner)
{
    return OutParameter<Owner>(owner);
}

} // namespace SdBus
