#pragma once

#include "linux/calendar/CalendarAccess.h"
#include "platform/CalendarStore.h"

#include <QProcessEnvironment>
#include <memory>

// The calendar store on Linux: the calendars of Evolution Data Server, read through libecal on worker
// threads (each calendar within an allowance of its own) and answered on the main thread, behind the
// stand-in's own access record.
class EdsCalendarStore final : public CalendarStore {
    Q_OBJECT
public:
    struct Options {
        QString accessFilePath;
        // Asks the user (the application passes its dialog); without one, a request that needs the user's
        // answer fails.
        CalendarAccessPrompter prompter;
        // Longest time the read of one calendar (opening it included) may take; starting the source registry
        // on first use has an allowance of the same length of its own.
        int readBudgetMs = 3000;
    };

    // An options value with the default record file and the application's question.
    static Options defaultOptions(CalendarAccessPrompter prompter);

    explicit EdsCalendarStore(Options options, QObject* parent = nullptr);
    // Call before any thread starts: the calendar service's library then loads none of the mail providers' modules,
    // which calendars never use (they stay in memory once the first source is read).
    static void leaveMailProvidersUnloaded();
    // The environment for a program this one starts: what it would have had without the call above.
    static QProcessEnvironment childEnvironment();
    ~EdsCalendarStore() override;

    CalendarAuthorizationStatus authorizationStatus() const override;
    // Takes back a recorded "Don't Allow", so that the next request asks the user again: on Linux the
    // question is the only place where the answer can be changed.
    void forgetDenial();
    void requestFullAccessToEvents(std::function<void(bool granted, const QString& error)> completion) override;
    QList<CalendarInfo> calendars() override;
    void readEvents(TimePoint start, TimePoint end, const QList<CalendarInfo>& calendars,
        std::function<void(CalendarEventsRead)> completion) override;
    QList<CalendarSource> sources() override;

    struct Private;

private:
    std::unique_ptr<Private> d;
};
