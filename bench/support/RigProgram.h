#pragma once

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <cstdio>

// The opening of a benchmark that drives the real program on the rig: each figure printed as soon as it is measured
// (also into a file), its own options read from arguments that scripts/bench hands every program alike, and no run
// outside scripts/rig. False, with a line on stderr, outside the rig.
inline bool startRigProgram(QCommandLineParser& parser, const QList<QCommandLineOption>& options, const char* program)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    parser.addOptions(options);
    // Those meant for the other programs are ignored.
    parser.parse(QCoreApplication::arguments());
    if (qEnvironmentVariable("VEYRA_RIG") == QStringLiteral("1"))
        return true;
    std::fprintf(stderr, "%s: run it inside scripts/rig\n", program);
    return false;
}
