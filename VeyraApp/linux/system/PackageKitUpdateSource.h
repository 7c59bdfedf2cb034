#pragma once

#include "platform/UpdateSource.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <chrono>

// Asks PackageKit, over its cached metadata only (never a refresh, so no network traffic of ours), whether the
// installed package of this application has a newer version waiting.
class PackageKitUpdateSource final : public QObject, public UpdateSource {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds deadline { 30 };

    // `bus`: the system bus in the application; a test bus in tests.
    PackageKitUpdateSource(QDBusConnection bus, QString packageName, QObject* parent = nullptr);

    void checkForUpdate(std::function<void(Answer)> completion) override;

    // "veyra;1.2.0;amd64;installed:debian" → ("veyra", "1.2.0").
    static std::pair<QString, QString> nameAndVersion(const QString& packageId);

private:
    class Check;

    QDBusConnection m_bus;
    QString m_packageName;
};
