#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One program as Linux knows it, under the identifier the catalogues and the meeting-platform table use.
struct ApplicationIdentity {
    QString bundleIdentifier;
    QStringList flatpakIds;
    QStringList desktopIds; // without ".desktop"
    QStringList executableNames; // file names of the main executable
};

// The one place that says which Linux program stands for which bundle identifier.
class ApplicationIdentityTable {
public:
    static const QList<ApplicationIdentity>& identities();

    // A Flatpak id or a desktop id (with or without ".desktop"), compared exactly.
    static const ApplicationIdentity* forApplicationId(const QString& applicationId);
    // The file name of an executable, compared exactly.
    static const ApplicationIdentity* forExecutableName(const QString& fileName);
};
