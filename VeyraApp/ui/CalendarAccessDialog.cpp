#include "ui/CalendarAccessDialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

using namespace Qt::StringLiterals;

CalendarAccessPrompter CalendarAccessDialog::prompter()
{
    return [](CalendarAccessAnswer answer) {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            answer(false, u"No window to ask for calendar access in"_s);
            return;
        }
        auto* box = new QMessageBox(
            QMessageBox::Question, u"Calendar Access"_s, u"Veyra would like to read your calendars."_s);
        box->setInformativeText(u"Veyra reads the attendees of your events in the next 24 hours to find AI "
                                "note-takers that were invited. Nothing leaves this computer."_s);
        QPushButton* allow = box->addButton(u"Allow Full Access"_s, QMessageBox::AcceptRole);
        box->addButton(u"Don’t Allow"_s, QMessageBox::RejectRole);
        box->setDefaultButton(allow);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        auto answered = std::make_shared<bool>(false);
        QObject::connect(box, &QMessageBox::finished, box, [box, allow, answer, answered](int) {
            if (*answered)
                return;
            *answered = true;
            answer(box->clickedButton() == allow, QString());
        });
        box->show();
        box->raise();
        box->activateWindow();
    };
}
