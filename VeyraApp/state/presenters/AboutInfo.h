#pragma once

#include <QObject>
#include <QString>

class Workspace;

// What the About tab shows of the build: its version and the product's web page.
class AboutInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString versionText READ versionText CONSTANT)

public:
    AboutInfo(Workspace& workspace, QString version, QString websiteAddress, QObject* parent = nullptr);

    // "Version " and the build's version, "1.0" when the build has none.
    QString versionText() const;
    static QString versionText(const QString& version);

    // Opens the web page in the browser; an address that does not parse opens nothing.
    Q_INVOKABLE void openWebsite();

private:
    Workspace& m_workspace;
    QString m_version;
    QString m_websiteAddress;
};
