#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
struct Result {
    int exitCode = -1;
    QString output;
};

Result run(const QString& program, const QStringList& arguments, int timeoutMs = 120000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return { -1, program + u" did not start"_s };
    process.waitForFinished(timeoutMs);
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAll()) };
}

const QStringList installedFiles = {
    u"bin/veyra"_s,
    u"share/applications/com.orvane.VeyraApp.desktop"_s,
    u"share/metainfo/com.orvane.VeyraApp.metainfo.xml"_s,
    u"share/icons/hicolor/scalable/apps/com.orvane.VeyraApp.svg"_s,
    u"share/icons/hicolor/16x16/apps/com.orvane.VeyraApp.png"_s,
    u"share/icons/hicolor/48x48/apps/com.orvane.VeyraApp.png"_s,
    u"share/icons/hicolor/256x256/apps/com.orvane.VeyraApp.png"_s,
};
} // namespace

// What `cmake --install` and the Debian package put on a user's machine, checked with the desktop's own validators.
class tst_InstallAndPackage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariable("VEYRA_RIG") != u"1"_s)
            QSKIP("needs the headless session of scripts/rig");
    }

    void installIntoAPrefixGivesValidDesktopEntryAndMetadata()
    {
        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        const Result install = run(QStringLiteral(VEYRA_CMAKE_COMMAND),
            { u"--install"_s, QStringLiteral(VEYRA_BUILD_DIR), u"--prefix"_s, prefix.path() });
        QVERIFY2(install.exitCode == 0, qPrintable(install.output));
        for (const QString& file : installedFiles)
            QVERIFY2(QFile::exists(prefix.filePath(file)), qPrintable(file));
        QVERIFY(QFileInfo(prefix.filePath(u"bin/veyra"_s)).isExecutable());
        const QImage icon(prefix.filePath(u"share/icons/hicolor/48x48/apps/com.orvane.VeyraApp.png"_s));
        QCOMPARE(icon.size(), QSize(48, 48));

        const Result desktop
            = run(u"desktop-file-validate"_s, { prefix.filePath(u"share/applications/com.orvane.VeyraApp.desktop"_s) });
        QVERIFY2(desktop.exitCode == 0 && desktop.output.trimmed().isEmpty(), qPrintable(desktop.output));
        const Result metadata = run(u"appstreamcli"_s,
            { u"validate"_s, u"--no-net"_s, prefix.filePath(u"share/metainfo/com.orvane.VeyraApp.metainfo.xml"_s) });
        QVERIFY2(metadata.exitCode == 0, qPrintable(metadata.output));
    }

    void debianPackageHoldsTheFilesAndNamesItsRuntimeDependencies()
    {
        QTemporaryDir output;
        QVERIFY(output.isValid());
        const Result pack = run(QStringLiteral(VEYRA_CPACK_COMMAND),
            { u"-G"_s, u"DEB"_s, u"-B"_s, output.path(), u"--config"_s,
                QStringLiteral(VEYRA_BUILD_DIR) + u"/CPackConfig.cmake"_s });
        QVERIFY2(pack.exitCode == 0, qPrintable(pack.output));
        const QStringList packages = QDir(output.path()).entryList({ u"*.deb"_s }, QDir::Files);
        QCOMPARE(packages.size(), 1);
        const QString deb = output.filePath(packages.constFirst());

        const Result contents = run(u"dpkg-deb"_s, { u"-c"_s, deb });
        QCOMPARE(contents.exitCode, 0);
        for (const QString& file : installedFiles)
            QVERIFY2(contents.output.contains(u"./usr/"_s + file), qPrintable(file + u'\n' + contents.output));
        const Result depends = run(u"dpkg-deb"_s, { u"-f"_s, deb, u"Depends"_s });
        for (const QString& package : { u"libqt6quick6"_s, u"qml6-module-qtquick-controls"_s, u"qt6-qpa-plugins"_s })
            QVERIFY2(depends.output.contains(package), qPrintable(depends.output));
    }
};

QTEST_GUILESS_MAIN(tst_InstallAndPackage)
#include "tst_InstallAndPackage.moc"
