#include "linux/calendar/CalendarAccess.h"

#include "linux/storage/AtomicFile.h"
#include "linux/storage/SettingsFileReader.h"
#include "logging/VeyraLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {
const QString statusKey = u"status"_s;

QString nameOf(CalendarAccess::Answer answer)
{
    switch (answer) {
    case CalendarAccess::Answer::denied:
        return u"denied"_s;
    case CalendarAccess::Answer::fullAccess:
        return u"fullAccess"_s;
    case CalendarAccess::Answer::notDetermined:
        break;
    }
    return u"notDetermined"_s;
}
} // namespace

CalendarAccess::CalendarAccess(QString filePath)
    : m_filePath(std::move(filePath))
{ }

QString CalendarAccess::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/Veyra/calendar-access.json"_s;
}

CalendarAccess::Answer CalendarAccess::answer() const
{
    SettingsFileRead read = readSettingsFile(m_filePath, maxFileBytes);
    if (read.outcome == SettingsFileRead::Outcome::missing)
        return Answer::notDetermined;
    if (read.outcome != SettingsFileRead::Outcome::read) {
        if (m_damage.holds(read.error))
            VeyraLog::calendar().error(u"Cannot read the calendar access record "_s + m_filePath + u": "_s + read.error
                + u"; calendar access counts as not determined"_s);
        return Answer::notDetermined;
    }
    const QByteArray content = std::move(read.contents);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(content, &parseError);
    const QString status = document.object().value(statusKey).toString();
    if (status == u"fullAccess"_s)
        return Answer::fullAccess;
    if (status == u"denied"_s)
        return Answer::denied;
    if (status != u"notDetermined"_s && m_damage.holds(QString::fromLatin1(content))) {
        VeyraLog::calendar().error(
            u"The calendar access record "_s + m_filePath + u" is damaged; calendar access counts as not determined"_s);
    }
    return Answer::notDetermined;
}

bool CalendarAccess::setAnswer(Answer answer)
{
    const QFileInfo info(m_filePath);
    if (!QDir().mkpath(info.absolutePath())) {
        VeyraLog::calendar().error(u"Cannot create the folder of the calendar access record "_s + info.absolutePath());
        return false;
    }
    // A link in the record's place is replaced, not written through.
    const QString error = AtomicFile::write(
        m_filePath, QJsonDocument(QJsonObject { { statusKey, nameOf(answer) } }).toJson(QJsonDocument::Compact));
    if (!error.isEmpty()) {
        VeyraLog::calendar().error(u"Cannot write the calendar access record "_s + m_filePath + u": "_s + error
            + u"; the record keeps what it held"_s);
        return false;
    }
    m_damage.over();
    return true;
}
