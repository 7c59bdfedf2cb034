#pragma once

// The application state over fakes with the popover's presenter on it, and helpers that make each source find bots.

#include "catalogue/BotSignatureDatabase.h"
#include "state/presenters/PopoverPresenter.h"
#include "unit/tst_AppStateRig.h"

#include <algorithm>

struct PopoverRig : AppStateRig {
    PopoverPresenter presenter;

    explicit PopoverRig(bool monitoring = true)
    {
        defaults.seed(u"hasCompletedOnboarding"_s, true);
        defaults.seed(u"autoStartMonitoring"_s, monitoring);
        // A work account, so that the work-calendar prompt stays away unless a test removes it.
        calendarStore.addSource({ u"Google"_s, CalendarSourceType::calDAV });
        launch();
        presenter.setAppState(state.get());
    }

    // Applications of `count` different catalogue signatures, Otter.ai first; the next process scan finds them.
    void findProcesses(int count)
    {
        QList<BotSignature> signatures = BotSignatureDatabase::shared().signatures;
        std::stable_partition(
            signatures.begin(), signatures.end(), [](const BotSignature& s) { return s.id == u"otter"_s; });
        int added = 0;
        for (const BotSignature& signature : std::as_const(signatures)) {
            if (added == count)
                break;
            if (signature.bundleIdentifiers.isEmpty())
                continue;
            applications.addApplication(
                { 2000 + added, signature.bundleIdentifiers.first(), signature.name, std::nullopt });
            ++added;
        }
        processMonitor().scan();
        settle();
    }
    void findCalendarBots(int count)
    {
        for (int i = 0; i < count; ++i)
            inviteOtterToAnEvent(u"event-"_s + QString::number(i));
        calendarMonitor().scan();
        settle();
    }
    // A Zoom window with these texts, scanned until the appearance debounce confirms what it shows.
    void seeMeeting(const QStringList& texts)
    {
        openZoomMeeting(texts);
        for (int i = 0; i < 3; ++i) {
            clock.advance(5);
            participantMonitor().scan();
        }
        settle();
    }

    QStringList titles(DetectionListModel* model) const
    {
        QStringList result;
        for (const DetectionRow& row : model->rows())
            result.append(row.title);
        return result;
    }
    QStringList cards() const
    {
        QStringList shown;
        const std::pair<bool, QString> all[] = {
            { presenter.showsMeetingSection(), u"meeting"_s },
            { presenter.showsUpcomingSection(), u"upcoming"_s },
            { presenter.showsComputerSection(), u"computer"_s },
            { presenter.showsAllClearCard(), u"all clear"_s },
            { presenter.showsCalendarAccessPrompt(), u"calendar access prompt"_s },
            { presenter.showsWorkCalendarPrompt(), u"work calendar prompt"_s },
            { presenter.showsLiveDetectionPrompt(), u"live detection prompt"_s },
        };
        for (const auto& [present, name] : all) {
            if (present)
                shown.append(name);
        }
        return shown;
    }
    ObjectionRecord lastObjection() const { return state->objectionLog().value(0); }
};
