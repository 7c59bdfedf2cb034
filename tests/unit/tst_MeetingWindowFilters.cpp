#include "monitors/participant/MeetingWindowFilters.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace MeetingWindowFilters;

class tst_MeetingWindowFilters : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsHaveTheirFixedSizes()
    {
        QCOMPARE(searchPagePhrases().size(), 8);
        QCOMPARE(teamsMeetingSignalWords().size(), 8);
        QCOMPARE(interfaceTextPrefixes().size(), 24);
        QCOMPARE(recordingControlLabels().size(), 11);
    }

    void isSearchPageTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("search");
        QTest::newRow("a Google results page") << u"pizza near me - Google Search"_s << true;
        QTest::newRow("a Bing results page") << u"weather - Bing"_s << true;
        QTest::newRow("the DuckDuckGo start page") << u"DuckDuckGo"_s << true;
        QTest::newRow("the Meet landing page ends with - Google but names meet") << u"Meet - Google"_s << false;
        QTest::newRow("a Google document contains - Google without ending with it") << u"Notes - Google Docs"_s << true;
        QTest::newRow("the Google Meet title") << u"Google Meet"_s << false;
        QTest::newRow("any other Google page ending in - Google") << u"Maps - Google"_s << true;
        QTest::newRow("a Meet page that also says search results") << u"Meet search results - Google"_s << true;
        QTest::newRow("a Bing page with the engine first") << u"Bing - news"_s << true;
        QTest::newRow("a Yahoo results page") << u"cats - Yahoo Search Results"_s << true;
        QTest::newRow("a Zoom meeting") << u"Zoom Meeting"_s << false;
        QTest::newRow("an empty title") << QString() << false;
        QTest::newRow("upper case is compared lower-cased") << u"SEARCH RESULTS"_s << true;
    }
    void isSearchPageTitle()
    {
        QFETCH(QString, title);
        QFETCH(bool, search);
        QCOMPARE(MeetingWindowFilters::isSearchPageTitle(title), search);
    }

    void platformNameForURL_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("platform"); // empty: none
        QTest::newRow("a Zoom web-client meeting") << u"https://app.zoom.us/wc/12345/join"_s << u"Zoom"_s;
        QTest::newRow("a business Teams meeting") << u"https://teams.microsoft.com/l/meetup-join/19%3a"_s << u"Teams"_s;
        QTest::newRow("a consumer Teams meeting") << u"https://teams.live.com/meet/9391"_s << u"Teams"_s;
        QTest::newRow("a Google Meet room") << u"https://meet.google.com/abc-defg-hij"_s << u"Google Meet"_s;
        QTest::newRow("upper-case hosts are compared lower-cased")
            << u"HTTPS://MEET.GOOGLE.COM/ABC"_s << u"Google Meet"_s;
        QTest::newRow("a subdomain of a web-client host") << u"https://eu.app.zoom.us/wc/1"_s << u"Zoom"_s;
        QTest::newRow("a host with a port") << u"https://meet.google.com:443/abc"_s << u"Google Meet"_s;
        QTest::newRow("an address without a scheme") << u"teams.live.com/meet/1"_s << u"Teams"_s;
        QTest::newRow("a document site") << u"https://docs.google.com/document/d/1"_s << QString();
        QTest::newRow("a host named only in the query")
            << u"https://www.google.com/search?q=meet.google.com"_s << QString();
        QTest::newRow("a host named only in the path") << u"https://example.com/app.zoom.us/wc/join"_s << QString();
        QTest::newRow("a host named only in the fragment")
            << u"https://example.com/#teams.microsoft.com"_s << QString();
        QTest::newRow("a host that merely starts with a web-client host")
            << u"https://app.zoom.us.example.com/wc"_s << QString();
        QTest::newRow("a host that merely ends with the same letters")
            << u"https://notmeet.google.com/x"_s << QString();
        QTest::newRow("a host named in the user part") << u"https://meet.google.com@example.com/"_s << QString();
        QTest::newRow("a local file") << u"file:///tmp/meet.google.com.html"_s << QString();
        QTest::newRow("an empty address") << QString() << QString();
        QTest::newRow("not an address at all") << u"\u202e%%%::://"_s << QString();
    }
    void platformNameForURL()
    {
        QFETCH(QString, url);
        QFETCH(QString, platform);
        const std::optional<QString> name = MeetingWindowFilters::platformNameForURL(url);
        QCOMPARE(name.value_or(QString()), platform);
    }

    void hasTeamsMeetingSignals_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("inCall");
        QTest::newRow("mute and leave") << QStringList { u"Mute"_s, u"Leave"_s } << true;
        QTest::newRow("mute alone is one signal") << QStringList { u"Mute"_s } << false;
        QTest::newRow("a participant count and the camera button")
            << QStringList { u"Participants (4)"_s, u"Turn off camera"_s } << true;
        QTest::newRow("chat and calendar never count")
            << QStringList { u"Chat"_s, u"Calendar"_s, u"Activity"_s, u"Mute"_s } << false;
        QTest::newRow("unmute counts once, as unmute") << QStringList { u"Unmute"_s } << false;
        QTest::newRow("a signal word in the middle of a text does not count")
            << QStringList { u"Please leave"_s, u"Do not mute"_s } << false;
        QTest::newRow("a control exposed twice (title and description) counts once")
            << QStringList { u"Mute"_s, u"Mute"_s } << false;
        QTest::newRow("two different controls among repeats")
            << QStringList { u"Mute"_s, u"Mute"_s, u"Leave"_s } << true;
        QTest::newRow("an empty list") << QStringList {} << false;
    }
    void hasTeamsMeetingSignals()
    {
        QFETCH(QStringList, texts);
        QFETCH(bool, inCall);
        QCOMPARE(MeetingWindowFilters::hasTeamsMeetingSignals(texts), inCall);
    }

    void isInterfaceText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("interface");
        QTest::newRow("an invite button") << u"Invite people"_s << true;
        QTest::newRow("a recording button") << u"Start recording"_s << true;
        QTest::newRow("a word that only begins like a prefix") << u"Startup Recorder"_s << false;
        QTest::newRow("a profile link") << u"View profile"_s << true;
        QTest::newRow("a possessive profile") << u"Jane's Profile"_s << true;
        QTest::newRow("a settings entry needs no space") << u"Settings"_s << true;
        QTest::newRow("61 characters") << QString(61, u'a') << true;
        QTest::newRow("60 characters") << QString(60, u'a') << false;
        QTest::newRow("60 letters with combining marks are 60 characters")
            << QString(60, u'a').replace(u"a"_s, u"a\u0301"_s) << false;
        QTest::newRow("61 flags are 61 characters")
            << QString(61, u'x').replace(u"x"_s, u"\U0001F1E9\U0001F1EA"_s) << true;
        QTest::newRow("a participant name") << u"Fathom Notetaker"_s << false;
        QTest::newRow("an empty text") << QString() << false;
    }
    void isInterfaceText()
    {
        QFETCH(QString, text);
        QFETCH(bool, interface);
        QCOMPARE(MeetingWindowFilters::isInterfaceText(text), interface);
    }

    void isRecordingControlLabel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("control");
        QTest::newRow("a captions switch") << u"Turn on live captions"_s << true;
        QTest::newRow("a record button") << u"Record this meeting"_s << true;
        QTest::newRow("a banner") << u"Recording in progress"_s << false;
        QTest::newRow("a copilot switch") << u"Disable Copilot"_s << true;
        QTest::newRow("a control phrase later in the text") << u"Click to start recording"_s << false;
    }
    void isRecordingControlLabel()
    {
        QFETCH(QString, text);
        QFETCH(bool, control);
        QCOMPARE(MeetingWindowFilters::isRecordingControlLabel(text), control);
    }

    void userPerceivedLength_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("stopAt"); // -1: no limit
        QTest::addColumn<int>("length");
        QTest::newRow("an empty text") << QString() << -1 << 0;
        QTest::newRow("plain letters") << u"abc"_s << -1 << 3;
        QTest::newRow("a letter with two combining marks is one character") << u"e\u0301\u0323x"_s << -1 << 2;
        QTest::newRow("a flag of two regional indicators is one character") << u"\U0001F1E9\U0001F1EA!"_s << -1 << 2;
        QTest::newRow("a carriage return and line feed are one character") << u"a\r\nb"_s << -1 << 3;
        QTest::newRow("a long text stops one past the limit") << QString(5000, u'a') << 199 << 200;
        QTest::newRow("a text under the limit is counted exactly") << QString(150, u'a') << 199 << 150;
        QTest::newRow("one base with a megabyte of marks is one character")
            << (u"a"_s + QString(1 << 20, QChar(0x0301))) << 199 << 1;
        QTest::newRow("emoji with skin tones are counted exactly across the growing prefix")
            << (u"x"_s + QString(300, u'e').replace(u"e"_s, u"\U0001F44D\U0001F3FB"_s)) << 400 << 301;
        QTest::newRow("marks across the growing prefix are counted exactly")
            << (QString(300, u'a').replace(u"a"_s, u"a\u0301\u0301"_s)) << 299 << 300;
    }
    void userPerceivedLength()
    {
        QFETCH(QString, text);
        QFETCH(int, stopAt);
        QFETCH(int, length);
        const std::optional<qsizetype> limit = stopAt < 0 ? std::nullopt : std::optional<qsizetype>(stopAt);
        QCOMPARE(MeetingWindowFilters::userPerceivedLength(text, limit), qsizetype(length));
    }

    void hostileTitlesAndTextsCostBoundedWork()
    {
        const QString huge = QString(1 << 20, u'm') + u" - google"_s;
        QVERIFY(MeetingWindowFilters::isSearchPageTitle(huge));
        QVERIFY(!MeetingWindowFilters::isSearchPageTitle(u"meet "_s + huge));
        QVERIFY(MeetingWindowFilters::isInterfaceText(QString(1 << 20, QChar(0x202B))));
        const QString hugeUrl = u"https://meet.google.com/"_s + QString(1 << 20, u'a');
        QCOMPARE(MeetingWindowFilters::platformNameForURL(hugeUrl).value_or(QString()), u"Google Meet"_s);
    }
};

QTEST_GUILESS_MAIN(tst_MeetingWindowFilters)
#include "tst_MeetingWindowFilters.moc"
