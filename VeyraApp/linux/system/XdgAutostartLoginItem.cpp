#include "linux/system/XdgAutostartLoginItem.h"

#include "linux/storage/AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {
// The key that marks an entry as written by this class.
const QByteArray ownerKey = "X-Veyra-Login-Item"_ba;
const QByteArray desktopEntryGroup = "[Desktop Entry]"_ba;
// Entries larger than this are not ours.
constexpr qint64 largestEntry = qint64(64) * 1024;
} // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem()
    : XdgAutostartLoginItem(QCoreApplication::applicationFilePath(), defaultAutostartFolder())
{ }

XdgAutostartLoginItem::XdgAutostartLoginItem(QString executablePath, QString autostartFolder)
    : m_executablePath(std::move(executablePath))
    , m_autostartFolder(std::move(autostartFolder))
{ }

QString XdgAutostartLoginItem::defaultAutostartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/autostart"_s;
}

QString XdgAutostartLoginItem::entryPath() const
{
    return m_autostartFolder + u'/' + entryFileName;
}

QString XdgAutostartLoginItem::quotedExecArgument(const QString& argument)
{
    // Inside double quotes a backslash escapes '"', '`', '$' and '\'; a literal '%' is written "%%".
    QString quoted = u"\""_s;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    // The string-value escapes of the file apply on top.
    QString escaped;
    for (const QChar c : std::as_const(quoted)) {
        if (c == u'\\')
            escaped += u"\\\\"_s;
        else if (c == u'\n')
            escaped += u"\\n"_s;
        else if (c == u'\t')
            escaped += u"\\t"_s;
        else if (c == u'\r')
            escaped += u"\\r"_s;
        else
            escaped += c;
    }
    return escaped;
}

QByteArray XdgAutostartLoginItem::entryContents(const QString& executablePath)
{
    QByteArray contents = desktopEntryGroup + '\n';
    contents += "Type=Application\n";
    contents += "Name=Veyra\n";
    contents += "Exec=" + quotedExecArgument(executablePath).toUtf8() + '\n';
    contents += "Terminal=false\n";
    contents += "X-GNOME-Autostart-enabled=true\n";
    contents += ownerKey + "=true\n";
    return contents;
}

XdgAutostartLoginItem::EntryState XdgAutostartLoginItem::entryState() const
{
    const QFileInfo info(entryPath());
    if (!info.exists() && !info.isSymLink())
        return EntryState::absent;
    if (info.isSymLink() || !info.isFile() || info.size() > largestEntry)
        return EntryState::foreign;
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return EntryState::foreign;
    bool inDesktopEntry = false;
    bool ours = false;
    bool hidden = false;
    for (const QByteArray& rawLine : file.readAll().split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            inDesktopEntry = line == desktopEntryGroup;
            continue;
        }
        if (!inDesktopEntry)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if (key == ownerKey && value == "true")
            ours = true;
        else if (key == "Hidden" && value == "true")
            hidden = true;
        else if (key == "X-GNOME-Autostart-enabled" && value == "false")
            hidden = true;
    }
    if (!ours)
        return EntryState::foreign;
    return hidden ? EntryState::oursHidden : EntryState::ours;
}

LoginItemService::Status XdgAutostartLoginItem::status() const
{
    if (entryState() == EntryState::ours)
        return Status::enabled;
    if (m_executablePath.isEmpty() || !QFileInfo(m_executablePath).isFile())
        return Status::notFound;
    return Status::notRegistered;
}

bool XdgAutostartLoginItem::registerApplication(QString& error)
{
    if (m_executablePath.isEmpty() || !QFileInfo(m_executablePath).isFile()) {
        error = u"the application's executable "_s + m_executablePath + u" was not found"_s;
        return false;
    }
    const QFileInfo folder(m_autostartFolder);
    if (folder.isSymLink()) {
        error = u"the autostart folder "_s + m_autostartFolder + u" is a symbolic link; nothing was written"_s;
        return false;
    }
    if (!folder.exists()) {
        if (!QDir().mkpath(m_autostartFolder)) {
            error = u"cannot create the autostart folder "_s + m_autostartFolder;
            return false;
        }
        QFile::setPermissions(
            m_autostartFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    } else if (!folder.isDir()) {
        error = m_autostartFolder + u" is not a folder"_s;
        return false;
    }
    const EntryState state = entryState();
    if (state == EntryState::foreign) {
        error = entryPath() + u" exists and was not written by Veyra; it was left as it is"_s;
        return false;
    }
    // Saving the settings registers again each time: an entry that already says it all is left alone.
    const QByteArray contents = entryContents(m_executablePath);
    if (state == EntryState::ours) {
        QFile file(entryPath());
        if (file.open(QIODevice::ReadOnly) && file.read(largestEntry + 1) == contents)
            return true;
    }

    const QString written = AtomicFile::write(entryPath(), contents, 0644);
    if (!written.isEmpty()) {
        error = u"cannot write "_s + entryPath() + u": "_s + written;
        return false;
    }
    return true;
}

bool XdgAutostartLoginItem::unregisterApplication(QString& error)
{
    switch (entryState()) {
    case EntryState::absent:
    case EntryState::foreign:
        // Nothing of ours to remove; someone else's entry stays.
        return true;
    case EntryState::ours:
    case EntryState::oursHidden:
        break;
    }
    QFile file(entryPath());
    if (!file.remove()) {
        error = u"cannot remove "_s + entryPath() + u": "_s + file.errorString();
        return false;
    }
    return true;
}
