#include "calendaraccess/CalendarAccessDialog.h"

#include "logging/VeyraLog.h"
#include "ui/MessageWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

QString CalendarAccessDialog::title()
{
    return u"Calendar Permission"_s;
}

CalendarAccessPrompter CalendarAccessDialog::prompter(QQmlEngine& engine, std::function<QWindow*()> parentWindow)
{
    return [&engine, parentWindow](CalendarAccessAnswer answer) {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            answer(false, u"No window to ask for calendar access in"_s);
            return;
        }
        const MessageWindow::Message question { .title = title(),
            .text = u"Veyra would like to read your calendars."_s,
            .detail = u"Veyra reads the attendees of your events in the next 24 hours to find AI note-takers that "
                      "were invited. Nothing leaves this computer."_s,
            .acceptText = u"Allow Full Access"_s,
            .rejectText = u"Don\u2019t Allow"_s };
        VeyraLog::calendar().info(u"Asking for calendar access"_s);
        // Above the window that asks, even one that stays on top of every other window.
        const bool shown = MessageWindow::show(
            engine, question, parentWindow ? parentWindow() : nullptr, [answer](MessageWindow::Answer given) {
                switch (given) {
                case MessageWindow::Answer::accepted:
                    VeyraLog::calendar().info(u"Calendar access allowed"_s);
                    answer(true, QString());
                    return;
                case MessageWindow::Answer::rejected:
                    VeyraLog::calendar().info(u"Calendar access not allowed"_s);
                    answer(false, QString());
                    return;
                case MessageWindow::Answer::dismissed:
                    // Nothing is recorded: the question comes again at the next request.
                    answer(false, u"The question was closed without an answer"_s);
                    return;
                }
            });
        if (!shown)
            VeyraLog::calendar().error(u"The calendar question could not be shown"_s);
    };
}
