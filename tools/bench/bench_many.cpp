// What korva-cli costs as a whole process, and how it scales with the number of devices, against
// korva-sim devices answering at the pace of a 19200 baud line:
// 1. "put all plant.CNF" (14 writes) and "versions" (one "v"), each next to the fair loop sending the
//    same commands to the same device (the commands read from the run's own --log-file), in turns;
// 2. put all to 1, 8, 32 and 64 devices at once (one korva-cli, several --port), in turns, with the CPU
//    time (user and system) of the korva-cli process;
// 3. scan: one silent port next to eight devices and eight silent ports, each silent port waited on for
//    the scan's default 1000 ms.
// Min and median of the repetitions are printed.
// Usage: bench_many PATH-OF-KORVA-SIM PATH-OF-KORVA-CLI [REPETITIONS]
#include "config/ConfigFile.h"
#include "config/ConfigParameters.h"
#include "tools/SimulatorProcess.h"
#include "tools/bench/FairLoop.h"
#include "tools/bench/Spread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr std::array<int, 4> DeviceCounts{1, 8, 32, 64};
constexpr int SilentPorts = 8;

// The user and system CPU seconds of this bench's children that have ended.
double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Timed
{
    double ms = -1;    // wall time from start to exit; negative when the run did not end as expected
    double cpuMs = -1; // user and system CPU of the process
};

// One run of the tool as a whole process.
Timed timedRun(const QString &cli, const QStringList &arguments, int expectedStatus = 0,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    const double cpuBefore = childrenCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    process.start(cli, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != expectedStatus) {
        std::fprintf(stderr, "korva-cli %s failed: %s\n", qPrintable(arguments.join(' ')),
                     process.readAllStandardError().constData());
        return {};
    }
    Timed timed;
    timed.ms = double(clock.nsecsElapsed()) / 1e6;
    timed.cpuMs = (childrenCpuSeconds() - cpuBefore) * 1e3;
    return timed;
}

// The commands a run sent, each with its CR, from its traffic log file ("PC -> KORVA :  c<CR>").
QList<QByteArray> commandsSent(const QString &logFile)
{
    QFile file(logFile);
    QList<QByteArray> commands;
    if (!file.open(QIODevice::ReadOnly))
        return commands;
    const QByteArray sent = "PC -> KORVA :  ";
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(sent) && line.endsWith("<CR>"))
            commands << line.mid(sent.size(), line.size() - sent.size() - 4) + '\r';
    }
    return commands;
}

// Milliseconds (or CPU milliseconds) of the repetitions of one measurement.
struct Figures
{
    std::vector<double> ms;
    std::vector<double> cpuMs;
    bool failed = false;

    void add(const Timed &timed)
    {
        failed = failed || timed.ms < 0;
        ms.push_back(timed.ms);
        cpuMs.push_back(timed.cpuMs);
    }
    void add(double loopMs)
    {
        failed = failed || loopMs < 0;
        ms.push_back(loopMs);
    }
};

void row(const char *what, const std::vector<double> &figures, const char *unit = "ms")
{
    const Spread spread = spreadOf(figures);
    std::printf("   %-44smin %8.1f %s   median %8.1f %s\n", what, spread.min, unit, spread.median, unit);
}

void ratio(const char *what, const std::vector<double> &figures, const std::vector<double> &base)
{
    std::printf("   %-44smin %8.2f      median %8.2f\n", what, spreadOf(figures).min / spreadOf(base).min,
                spreadOf(figures).median / spreadOf(base).median);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_many PATH-OF-KORVA-SIM PATH-OF-KORVA-CLI [REPETITIONS]\n");
        return 2;
    }
    const QString sim = QString::fromLocal8Bit(argv[1]);
    const QString cli = QString::fromLocal8Bit(argv[2]);
    const int repetitions = argc > 3 ? std::max(1, atoi(argv[3])) : 5;

    std::vector<std::unique_ptr<SimulatorProcess>> running;
    const auto startDevices = [&](int count, const QStringList &options) {
        QStringList started;
        for (int i = 0; i < count; ++i) {
            running.push_back(std::make_unique<SimulatorProcess>());
            const QString path = running.back()->start(sim, options);
            if (path.isEmpty())
                return QStringList();
            started << path;
        }
        return started;
    };
    const QStringList paths = startDevices(DeviceCounts.back(), {"--pace", "19200"});
    const QStringList silentPaths = startDevices(SilentPorts, {"--silent"});
    if (paths.isEmpty() || silentPaths.isEmpty()) {
        std::fprintf(stderr, "korva-sim did not start\n");
        return 1;
    }

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("plant.CNF"));
    const SectionTexts communication{"R", "19200", "N", "1", "N", "1", "50"};
    const SectionTexts saving{"\\KORVA\\PLANT.TXT", "D", "N", "50", "PLANT-7", "\\d\\b\\h\\b", "\\r\\n"};
    if (!ConfigFile::writeSection(file, communicationSection(), communication).saved
        || !ConfigFile::writeSection(file, savingSection(), saving).saved) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
    }

    // The loop sends what the tool sends: read from one run's traffic log.
    const QStringList put{"put", "all", file};
    const QStringList versions{"versions"};
    // One file each: the log is appended to.
    const QString putLog = folder.filePath(QStringLiteral("put.txt"));
    const QString versionsLog = folder.filePath(QStringLiteral("versions.txt"));
    timedRun(cli, QStringList{"--port", paths[0], "--log-file", putLog} + put);
    const QList<QByteArray> putCommands = commandsSent(putLog);
    timedRun(cli, QStringList{"--port", paths[0], "--log-file", versionsLog} + versions);
    const QList<QByteArray> versionsCommands = commandsSent(versionsLog);
    if (putCommands.size() != 14 || versionsCommands.size() != 1) {
        std::fprintf(stderr, "the traffic logs hold %lld and %lld commands, not 14 and 1\n",
                     static_cast<long long>(putCommands.size()), static_cast<long long>(versionsCommands.size()));
        return 1;
    }

    Figures putTool;
    Figures putLoop;
    Figures versionsTool;
    Figures versionsLoop;
    std::array<Figures, DeviceCounts.size()> atOnce;
    for (int r = 0; r < repetitions; ++r) {
        putTool.add(timedRun(cli, QStringList{"--port", paths[0]} + put));
        putLoop.add(fairLoopMs(paths[0], putCommands));
        versionsTool.add(timedRun(cli, QStringList{"--port", paths[0]} + versions));
        versionsLoop.add(fairLoopMs(paths[0], versionsCommands));
        for (size_t i = 0; i < DeviceCounts.size(); ++i)
            atOnce[i].add(timedRun(cli, QStringList{"--port", paths.mid(0, DeviceCounts[i]).join(',')} + put));
    }
    // Com 1 to 16 name nothing for the scans, so they see only the ports given.
    QProcessEnvironment noComPorts = QProcessEnvironment::systemEnvironment();
    for (int n = 1; n <= 16; ++n)
        noComPorts.insert(QStringLiteral("KORVA_COM%1").arg(n), QStringLiteral("/nonexistent/korva"));
    Figures scanOne;
    Figures scanSixteen;
    const QStringList scanned = paths.mid(0, 8) + silentPaths;
    for (int r = 0; r < repetitions; ++r) {
        scanOne.add(timedRun(cli, {"--port", silentPaths[0], "scan"}, 1, noComPorts));
        scanSixteen.add(timedRun(cli, {"--port", scanned.join(','), "scan"}, 0, noComPorts));
    }
    for (const Figures *figures : {&putTool, &putLoop, &versionsTool, &versionsLoop, &scanOne, &scanSixteen}) {
        if (figures->failed)
            return 1;
    }
    for (const Figures &figures : atOnce) {
        if (figures.failed)
            return 1;
    }

    std::printf("korva-cli as a whole process next to the fair loop, one device paced at 19200 baud, %d repetitions\n",
                repetitions);
    row("put all plant.CNF (14 writes), korva-cli", putTool.ms);
    row("put all, fair loop", putLoop.ms);
    ratio("ratio korva-cli / loop", putTool.ms, putLoop.ms);
    row("versions (one \"v\"), korva-cli", versionsTool.ms);
    row("versions, fair loop", versionsLoop.ms);
    ratio("ratio korva-cli / loop", versionsTool.ms, versionsLoop.ms);

    std::printf("put all to several devices at once (one korva-cli, --port P1,P2,...), paced at 19200 baud\n");
    for (size_t i = 0; i < DeviceCounts.size(); ++i) {
        char what[64];
        std::snprintf(what, sizeof what, "%d device%s, elapsed", DeviceCounts[i], DeviceCounts[i] > 1 ? "s" : "");
        row(what, atOnce[i].ms);
        std::snprintf(what, sizeof what, "%d device%s, CPU (user + system)", DeviceCounts[i],
                      DeviceCounts[i] > 1 ? "s" : "");
        row(what, atOnce[i].cpuMs);
    }
    for (size_t i = 1; i < DeviceCounts.size(); ++i) {
        char what[64];
        std::snprintf(what, sizeof what, "ratio %d / 1 device, elapsed", DeviceCounts[i]);
        ratio(what, atOnce[i].ms, atOnce[0].ms);
        std::snprintf(what, sizeof what, "ratio %d / 1 device, CPU", DeviceCounts[i]);
        ratio(what, atOnce[i].cpuMs, atOnce[0].cpuMs);
    }

    std::printf("Scan, every silent port waited on for 1000 ms, %d repetitions\n", repetitions);
    row("1 silent port", scanOne.ms);
    row("8 devices and 8 silent ports", scanSixteen.ms);
    return 0;
}
