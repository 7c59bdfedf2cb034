#include "calendaraccess/CalendarAccessDialog.h"

#include "logging/VeyraLog.h"
#include "ui/ForceLightMode.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A question box on which Escape and the window's close button leave the question unanswered, instead of
// counting as a press of "Don't Allow".
class QuestionBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            QDialog::reject();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    // Past the message box's own handling, which would count closing as an answer.
    void closeEvent(QCloseEvent* event) override { QDialog::closeEvent(event); } // NOLINT(bugprone-parent-virtual-call)
};

} // namespace

QString CalendarAccessDialog::title()
{
    return u"Calendar Permission"_s;
}

CalendarAccessPrompter CalendarAccessDialog::prompter(std::function<QWindow*()> parentWindow)
{
    return [parentWindow](CalendarAccessAnswer answer) {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            answer(false, u"No window to ask for calendar access in"_s);
            return;
        }
        auto* box = new QuestionBox(QMessageBox::Question, title(), u"Veyra would like to read your calendars."_s);
        box->setFont(ForceLightMode::font());
        box->setInformativeText(u"Veyra reads the attendees of your events in the next 24 hours to find AI "
                                "note-takers that were invited. Nothing leaves this computer."_s);
        QPushButton* allow = box->addButton(u"Allow Full Access"_s, QMessageBox::AcceptRole);
        QPushButton* dontAllow = box->addButton(u"Don’t Allow"_s, QMessageBox::RejectRole);
        box->setDefaultButton(allow);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        auto answered = std::make_shared<bool>(false);
        QObject::connect(box, &QMessageBox::finished, box, [box, allow, dontAllow, answer, answered](int) {
            if (*answered)
                return;
            *answered = true;
            if (box->clickedButton() == allow) {
                VeyraLog::calendar().info(u"Calendar access allowed"_s);
                answer(true, QString());
            } else if (box->clickedButton() == dontAllow) {
                VeyraLog::calendar().info(u"Calendar access not allowed"_s);
                answer(false, QString());
            } else {
                // Nothing is recorded: the question comes again at the next request.
                answer(false, u"The question was closed without an answer"_s);
            }
        });
        // Above the window that asks, even one that stays on top of every other window.
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
        box->winId();
        if (QWindow* parent = parentWindow ? parentWindow() : nullptr; parent && box->windowHandle())
            box->windowHandle()->setTransientParent(parent);
        VeyraLog::calendar().info(u"Asking for calendar access"_s);
        box->show();
        box->raise();
        box->activateWindow();
    };
}
