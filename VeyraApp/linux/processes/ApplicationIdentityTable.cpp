#include "linux/processes/ApplicationIdentityTable.h"

#include "platform/BundleInfo.h"

using namespace Qt::StringLiterals;

const QList<ApplicationIdentity>& ApplicationIdentityTable::identities()
{
    static const QList<ApplicationIdentity> table {
        // Meeting clients.
        { u"us.zoom.xos"_s, { u"us.zoom.Zoom"_s }, { u"Zoom"_s, u"zoom"_s, u"us.zoom.Zoom"_s }, { u"zoom"_s } },
        { u"com.microsoft.teams2"_s, { u"com.github.IsmaelMartinez.teams_for_linux"_s },
            { u"teams-for-linux"_s, u"com.github.IsmaelMartinez.teams_for_linux"_s }, { u"teams-for-linux"_s } },
        { u"com.microsoft.teams"_s, {}, { u"teams"_s, u"teams-insiders"_s }, { u"teams"_s, u"teams-insiders"_s } },
        { u"com.cisco.webexmeetings"_s, {}, { u"webex"_s, u"Webex"_s }, { u"CiscoCollabHost"_s } },
        { u"com.tinyspeck.slackmacgap"_s, { u"com.slack.Slack"_s }, { u"slack"_s, u"com.slack.Slack"_s },
            { u"slack"_s } },
        // Browsers. Chromium stands in for Chrome, as the platform table knows no Chromium of its own.
        { u"com.google.Chrome"_s, { u"com.google.Chrome"_s, u"org.chromium.Chromium"_s },
            { u"google-chrome"_s, u"google-chrome-beta"_s, u"google-chrome-unstable"_s, u"com.google.Chrome"_s,
                u"chromium"_s, u"chromium-browser"_s, u"org.chromium.Chromium"_s },
            { u"chrome"_s, u"chromium"_s, u"chromium-browser"_s } },
        { u"com.microsoft.edgemac"_s, { u"com.microsoft.Edge"_s },
            { u"microsoft-edge"_s, u"microsoft-edge-beta"_s, u"microsoft-edge-dev"_s, u"com.microsoft.Edge"_s },
            { u"msedge"_s } },
        { u"com.brave.Browser"_s, { u"com.brave.Browser"_s }, { u"brave-browser"_s, u"com.brave.Browser"_s },
            { u"brave"_s } },
        { u"com.vivaldi.Vivaldi"_s, { u"com.vivaldi.Vivaldi"_s },
            { u"vivaldi-stable"_s, u"vivaldi-snapshot"_s, u"com.vivaldi.Vivaldi"_s }, { u"vivaldi-bin"_s } },
        { u"org.mozilla.firefox"_s, { u"org.mozilla.firefox"_s },
            { u"firefox"_s, u"firefox-esr"_s, u"org.mozilla.firefox"_s },
            { u"firefox"_s, u"firefox-esr"_s, u"firefox-bin"_s } },
        // This program.
        { QString::fromLatin1(BundleInfo::bundleIdentifier), {}, { QString::fromLatin1(BundleInfo::bundleIdentifier) },
            { u"veyra"_s } },
    };
    return table;
}

const ApplicationIdentity* ApplicationIdentityTable::forApplicationId(const QString& applicationId)
{
    QStringView id = applicationId;
    if (id.endsWith(u".desktop"))
        id.chop(8);
    if (id.isEmpty())
        return nullptr;
    for (const auto& identity : identities()) {
        if (identity.flatpakIds.contains(id) || identity.desktopIds.contains(id))
            return &identity;
    }
    return nullptr;
}

const ApplicationIdentity* ApplicationIdentityTable::forExecutableName(const QString& fileName)
{
    if (fileName.isEmpty())
        return nullptr;
    for (const auto& identity : identities()) {
        if (identity.executableNames.contains(fileName))
            return &identity;
    }
    return nullptr;
}
