#include "integration/support/NamedProcess.h"

#include "integration/support/VeyraAppRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

NamedProcess::NamedProcess(const VeyraAppRun& app, const QString& name, const QString& original)
{
    const QString folder = app.home() + QStringLiteral("/bin");
    const QString path = folder + u'/' + name;
    if (QDir().mkpath(folder) && (QFile::exists(path) || QFile::copy(original, path)))
        m_path = path;
}

bool NamedProcess::start(const QStringList& arguments)
{
    if (m_path.isEmpty() || isRunning())
        return false;
    m_process.start(m_path, arguments);
    return m_process.waitForStarted(5000);
}

bool NamedProcess::startThrough(const QString& launcher, const QStringList& arguments)
{
    if (m_path.isEmpty() || isRunning())
        return false;
    m_process.setWorkingDirectory(QFileInfo(m_path).path());
    m_process.start(launcher, arguments);
    return m_process.waitForStarted(5000);
}

void NamedProcess::end()
{
    if (!isRunning())
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}
