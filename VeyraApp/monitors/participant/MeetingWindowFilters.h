#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// Pure tests that keep the participant monitor away from search pages, non-meeting windows,
// interface labels and recording buttons.
namespace MeetingWindowFilters {

// Host names of the three web clients (Teams has a business and a consumer service).
inline constexpr QStringView zoomWebClientHost = u"app.zoom.us";
inline constexpr QStringView teamsBusinessWebClientHost = u"teams.microsoft.com";
inline constexpr QStringView teamsConsumerWebClientHost = u"teams.live.com";
inline constexpr QStringView googleMeetWebClientHost = u"meet.google.com";

const QStringList& searchPagePhrases();
const QStringList& teamsMeetingSignalWords();
const QStringList& interfaceTextPrefixes();
const QStringList& recordingControlLabels();

// The number of user-perceived characters (grapheme clusters) of the text, counted no further than
// `stopAt` + 1 when `stopAt` is given, so that long texts cost no more than the answer needs.
qsizetype userPerceivedLength(QStringView text, std::optional<qsizetype> stopAt = std::nullopt);

bool isSearchPageTitle(const QString& title);
// "Zoom", "Teams", "Google Meet" or none, decided by the URL's host.
std::optional<QString> platformNameForURL(const QString& url);
bool hasTeamsMeetingSignals(const QStringList& texts);
bool isInterfaceText(const QString& text);
bool isRecordingControlLabel(const QString& text);

} // namespace MeetingWindowFilters
