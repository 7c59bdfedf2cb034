#pragma once

#include "platform/LoginItemService.h"

// A login item whose status and answers the test sets; registering and unregistering are counted.
class FakeLoginItemService final : public LoginItemService {
public:
    Status status() const override { return m_status; }
    bool registerApplication(QString& error) override
    {
        ++m_registerCount;
        if (!m_error.isEmpty()) {
            error = m_error;
            return false;
        }
        m_status = Status::enabled;
        return true;
    }
    bool unregisterApplication(QString& error) override
    {
        ++m_unregisterCount;
        if (!m_error.isEmpty()) {
            error = m_error;
            return false;
        }
        if (m_status == Status::enabled)
            m_status = Status::notRegistered;
        return true;
    }

    void setStatus(Status status) { m_status = status; }
    // Non-empty: both calls fail with this reason.
    void setError(const QString& error) { m_error = error; }
    int registerCount() const { return m_registerCount; }
    int unregisterCount() const { return m_unregisterCount; }

private:
    Status m_status = Status::notRegistered;
    QString m_error;
    int m_registerCount = 0;
    int m_unregisterCount = 0;
};
