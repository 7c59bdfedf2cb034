#include "state/presenters/AboutInfo.h"

#include "platform/Workspace.h"

#include <QUrl>

using namespace Qt::StringLiterals;

AboutInfo::AboutInfo(Workspace& workspace, QString version, QString websiteAddress, QObject* parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_version(std::move(version))
    , m_websiteAddress(std::move(websiteAddress))
{ }

QString AboutInfo::versionText() const
{
    return versionText(m_version);
}

QString AboutInfo::versionText(const QString& version)
{
    return u"Version "_s + (version.trimmed().isEmpty() ? u"1.0"_s : version.trimmed());
}

void AboutInfo::openWebsite()
{
    const QUrl url(m_websiteAddress, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty())
        m_workspace.openURL(m_websiteAddress);
}
