#include "LegalTexts.h"

#include <QQmlEngine>
#include <QVariantMap>

using namespace Qt::StringLiterals;

#ifndef VEYRA_CONTACT_EMAIL
#define VEYRA_CONTACT_EMAIL "contact@example.com"
#endif
#ifndef VEYRA_TERMS_URL
#define VEYRA_TERMS_URL "https://example.com/terms.html"
#endif

namespace {

QVariantList asVariants(const QList<LegalSection>& sections)
{
    QVariantList list;
    for (const LegalSection& section : sections)
        list.append(QVariantMap { { u"heading"_s, section.heading }, { u"body"_s, section.body } });
    return list;
}

} // namespace

QString LegalTexts::contactAddress()
{
    return QStringLiteral(VEYRA_CONTACT_EMAIL);
}
QString LegalTexts::termsAddress()
{
    return QStringLiteral(VEYRA_TERMS_URL);
}

const QList<LegalSection>& LegalTexts::privacyPolicySections()
{
    static const QList<LegalSection> sections = {
        { QString(),
            u"Last updated: February 11, 2026\n\n"
            "The short version: Veyra processes everything on your device. We collect no data about you, your "
            "meetings, your calendar, or your usage. There are no servers to send data to. There is no telemetry. "
            "There is no analytics."_s },
        { u"Who We Are"_s,
            u"Veyra is a desktop application for Linux developed by Orvane Software. Veyra helps users detect AI "
            "recording bots that may be present in their online meetings. It is a detection and awareness tool, not a "
            "legal service or legal advice platform."_s },
        { u"What Veyra Does"_s,
            u"Veyra scans for the presence of AI recording bots using three methods:\n\n"
            "\u2022 Local process scanning: Reads the list of running processes on your computer to identify known AI "
            "recording applications.\n\n"
            "\u2022 Calendar scanning (optional): Reads the calendars of your desktop (Evolution Data Server) to check "
            "meeting invites for known bot attendee email addresses.\n\n"
            "\u2022 Meeting participant monitoring (optional): Uses the desktop's accessibility interface (AT-SPI) to "
            "read participant lists in Zoom, Teams, and Meet to identify bot participants.\n\n"
            "All three methods operate entirely on your device."_s },
        { u"Data We Collect"_s,
            u"None.\n\n"
            "Veyra makes zero outbound network connections. It has no server infrastructure, no API endpoints, no "
            "analytics service, and no telemetry system. Your data never leaves your computer.\n\n"
            "We do not collect your name, email, calendar events, meeting participants, process names, crash reports, "
            "usage analytics, or any other data. You can verify this with network monitoring tools like OpenSnitch "
            "or Wireshark."_s },
        { u"Data Stored On Your Device"_s,
            u"\u2022 App preferences are stored in a settings file in your home folder.\n"
            "\u2022 Objection logs (timestamp, bot name, template used) are stored locally and never transmitted.\n\n"
            "Calendar data, participant lists, and process scan results are held in memory only while Veyra is running "
            "and are not persisted."_s },
        { u"Permissions"_s,
            u"Calendar Access (optional): Read-only access to scan meeting invites for bot attendees. Veyra never "
            "modifies calendar events.\n\n"
            "Accessibility Access (optional): Reads meeting app UI to identify bot participants. Does not capture "
            "screen content or keystrokes.\n\n"
            "Speech Synthesis: Uses the text-to-speech engine installed on your computer for spoken objections. No "
            "network connection involved."_s },
        { u"What Veyra Does NOT Do"_s,
            u"\u2022 Does not record audio or video\n"
            "\u2022 Does not access your microphone or camera\n"
            "\u2022 Does not capture screen content\n"
            "\u2022 Does not read your email\n"
            "\u2022 Does not intercept network traffic\n"
            "\u2022 Does not monitor browsing activity\n"
            "\u2022 Does not send data to any server\n"
            "\u2022 Does not use AI to process your data"_s },
        { u"Third-Party Services"_s, u"The Veyra desktop application connects to zero third-party services."_s },
        { u"Your Rights & Contact"_s,
            u"Because we collect no personal data, privacy rights (GDPR, CCPA, etc.) are satisfied by design. All data "
            "lives on your computer under your control. Uninstalling the application leaves its files in your home "
            "folder: to delete all Veyra data, also delete the folders ~/.config/Veyra (settings and the calendar "
            "access answer) and ~/.local/state/Veyra (the log files), and the file "
            "~/.config/autostart/com.orvane.VeyraApp.desktop if launch at login is on.\n\n"
            "Contact: "_s
                + contactAddress() },
    };
    return sections;
}

const QList<LegalSection>& LegalTexts::termsOfServiceSections()
{
    static const QList<LegalSection> sections = {
        { QString(),
            u"Last updated: February 11, 2026\n\n"
            "Plain-language summary: Veyra is a bot detection tool, not a legal service. It helps you become aware of "
            "AI recording bots in your meetings, but it cannot guarantee it will catch every bot, and it cannot detect "
            "recording happening on other people's devices. The objection templates are informational starting "
            "points, not legal advice."_s },
        { u"What Veyra Is NOT"_s,
            u"This is important:\n\n"
            "\u2022 Not legal advice. Veyra is not a law firm and does not provide legal advice. The non-consent "
            "templates are informational starting points, not legal documents drafted for your situation. Consult a "
            "qualified attorney for legal advice.\n\n"
            "\u2022 Not a guarantee of detection. Veyra maintains 180+ bot signatures and updates them regularly, but "
            "new bots appear often and Veyra may miss some recording tools.\n\n"
            "\u2022 Cannot detect recording on other people's devices. If another participant records with a local "
            "recorder such as OBS Studio or SimpleScreenRecorder, or with a phone app such as Otter, Veyra cannot see "
            "it; no "
            "software on your computer can.\n\n"
            "\u2022 Does not prevent recording. Veyra is a detection and awareness tool only.\n\n"
            "\u2022 No substitute for consent practices. Veyra does not replace proper consent workflows, "
            "organisational policies, or direct communication between participants."_s },
        { u"Objection Templates"_s,
            u"Veyra includes templates that reference recording consent laws (California Penal Code \u00a7632, GDPR, "
            "etc.). These templates are informational starting points only.\n\n"
            "\u2022 Templates are not tailored to your jurisdiction\n"
            "\u2022 Using a template does not create an attorney-client relationship\n"
            "\u2022 Filing an objection does not guarantee legal enforceability\n"
            "\u2022 Recording consent laws vary by jurisdiction\n"
            "\u2022 The evidence log is for your records; admissibility depends on your jurisdiction\n\n"
            "We strongly recommend consulting a qualified attorney before relying on these features for legal "
            "purposes."_s },
        { u"Detection Limitations"_s,
            u"\u2022 The bot signature database is not exhaustive\n"
            "\u2022 Cannot detect tools on devices you don't control\n"
            "\u2022 Cannot detect platform-native recording without visible UI indicators\n"
            "\u2022 Calendar scanning requires bots to be added as attendees\n"
            "\u2022 Participant monitoring depends on meeting app UI structure\n"
            "\u2022 Process detection relies on known process names; disguised processes may evade detection"_s },
        { u"Disclaimer of Warranties"_s,
            u"THE SOFTWARE IS PROVIDED \"AS IS\" WITHOUT WARRANTY OF ANY KIND. We do not warrant that Veyra will "
            u"detect "
            "all bots, that the signature database is complete, that objection templates are legally effective, or "
            "that Veyra will be compatible with all software versions."_s },
        { u"Limitation of Liability"_s,
            u"Orvane Software shall not be liable for indirect, incidental, special, or consequential damages, "
            "including damages from undetected recording, reliance on objection templates, breach of privilege, or "
            "loss of data."_s },
        { u"General"_s,
            u"Governed by California law. Disputes resolved in San Francisco County courts.\n\n"
            "Contact: "_s
                + contactAddress() + u"\nFull terms available at "_s + termsAddress() },
    };
    return sections;
}

QVariantList LegalTexts::privacyPolicy() const
{
    return asVariants(privacyPolicySections());
}
QVariantList LegalTexts::termsOfService() const
{
    return asVariants(termsOfServiceSections());
}

LegalTexts* LegalTexts::create(QQmlEngine* engine, QJSEngine*)
{
    return new LegalTexts(engine);
}
