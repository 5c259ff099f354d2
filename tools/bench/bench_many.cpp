// What korva-cli costs as a whole process, and how it scales with the number of devices, against
// korva-sim devices answering at the pace of a 19200 baud line:
// 1. "put all plant.CNF" (14 writes) and "versions" (one "v"), each next to the fair loop sending the
//    same commands to the same device (the commands read from the run's own --log-file), in turns: the
//    loop inside this bench from its first write to its last prompt, and the loop as a whole process
//    of its own (fair_loop: a plain program without Qt), start to exit, as korva-cli is measured;
// 2. put all to 1, 8, 32 and 64 devices at once (one korva-cli, several --port), in turns with the fair
//    loop as a whole process sending the same commands to the same devices (one poll over all of them),
//    with the CPU time (user and system) of each process and, apart from it, the CPU time that the
//    simulated devices spent meanwhile on the same cores;
// 3. scan: one silent port next to eight devices and eight silent ports, each silent port waited on for
//    the scan's default 1000 ms.
// Min and median of the repetitions are printed.
// Usage: bench_many PATH-OF-KORVA-SIM PATH-OF-KORVA-CLI PATH-OF-FAIR-LOOP [REPETITIONS]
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
#include <string>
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

// Milliseconds of CPU that the running processes have used so far, as the scheduler counts them
// (/proc/PID/schedstat, nanoseconds on a CPU); processes that cannot be read count nothing.
double cpuMsOf(const std::vector<qint64> &processIds)
{
    double ms = 0;
    for (const qint64 id : processIds) {
        QFile file(QStringLiteral("/proc/%1/schedstat").arg(id));
        if (file.open(QIODevice::ReadOnly))
            ms += QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 0).toDouble() / 1e6;
    }
    return ms;
}

struct Timed
{
    double ms = -1;           // wall time from start to exit; negative when the run did not end as expected
    double cpuMs = -1;        // user and system CPU of the process
    double devicesCpuMs = -1; // CPU of the simulated devices meanwhile
};

// One run of a program (korva-cli, fair_loop) as a whole process; devices: the simulated devices whose
// CPU is counted apart.
Timed timedRun(const QString &program, const QStringList &arguments, const std::vector<qint64> &devices = {},
               int expectedStatus = 0,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    const double cpuBefore = childrenCpuSeconds();
    const double devicesBefore = cpuMsOf(devices);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != expectedStatus) {
        std::fprintf(stderr, "%s %s failed: %s\n", qPrintable(program), qPrintable(arguments.join(' ')),
                     process.readAllStandardError().constData());
        return {};
    }
    Timed timed;
    timed.ms = double(clock.nsecsElapsed()) / 1e6;
    timed.cpuMs = (childrenCpuSeconds() - cpuBefore) * 1e3;
    timed.devicesCpuMs = cpuMsOf(devices) - devicesBefore;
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
    std::vector<double> devicesCpuMs;
    bool failed = false;

    void add(const Timed &timed)
    {
        failed = failed || timed.ms < 0;
        ms.push_back(timed.ms);
        cpuMs.push_back(timed.cpuMs);
        devicesCpuMs.push_back(timed.devicesCpuMs);
    }
    void add(double loopMs)
    {
        failed = failed || loopMs < 0;
        ms.push_back(loopMs);
    }
};

// "1 device", "8 devices", and what follows: a row's label.
std::string devicesLabel(int count, const char *what)
{
    return std::to_string(count) + (count > 1 ? " devices, " : " device, ") + what;
}

void row(const char *what, const std::vector<double> &figures, const char *unit = "ms")
{
    const Spread spread = spreadOf(figures);
    std::printf("   %-50smin %8.1f %s   median %8.1f %s\n", what, spread.min, unit, spread.median, unit);
}

void ratio(const char *what, const std::vector<double> &figures, const std::vector<double> &base)
{
    std::printf("   %-50smin %8.2f      median %8.2f\n", what, spreadOf(figures).min / spreadOf(base).min,
                spreadOf(figures).median / spreadOf(base).median);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_many PATH-OF-KORVA-SIM PATH-OF-KORVA-CLI PATH-OF-FAIR-LOOP [REPETITIONS]\n");
        return 2;
    }
    const QString sim = QString::fromLocal8Bit(argv[1]);
    const QString cli = QString::fromLocal8Bit(argv[2]);
    const QString fairLoop = QString::fromLocal8Bit(argv[3]);
    const int repetitions = argc > 4 ? std::max(1, atoi(argv[4])) : 5;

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
    std::vector<qint64> devices;
    for (const auto &device : running)
        devices.push_back(device->processId());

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
    // The same commands for the loop as a whole process: the device, then each command without its CR.
    const auto loopArguments = [&](const QList<QByteArray> &commands, const QString &devicesList) {
        QStringList arguments{devicesList};
        for (const QByteArray &command : commands)
            arguments << QString::fromLatin1(command.chopped(1));
        return arguments;
    };

    Figures putTool;
    Figures putLoop;
    Figures putLoopProcess;
    Figures versionsTool;
    Figures versionsLoop;
    Figures versionsLoopProcess;
    std::array<Figures, DeviceCounts.size()> atOnce;
    std::array<Figures, DeviceCounts.size()> atOnceLoop;
    for (int r = 0; r < repetitions; ++r) {
        putTool.add(timedRun(cli, QStringList{"--port", paths[0]} + put));
        putLoop.add(fairLoopMs(paths[0], putCommands));
        putLoopProcess.add(timedRun(fairLoop, loopArguments(putCommands, paths[0])));
        versionsTool.add(timedRun(cli, QStringList{"--port", paths[0]} + versions));
        versionsLoop.add(fairLoopMs(paths[0], versionsCommands));
        versionsLoopProcess.add(timedRun(fairLoop, loopArguments(versionsCommands, paths[0])));
        for (size_t i = 0; i < DeviceCounts.size(); ++i) {
            const QString ports = paths.mid(0, DeviceCounts[i]).join(',');
            atOnce[i].add(timedRun(cli, QStringList{"--port", ports} + put, devices));
            atOnceLoop[i].add(timedRun(fairLoop, loopArguments(putCommands, ports), devices));
        }
    }
    // Com 1 to 16 name nothing for the scans, so they see only the ports given.
    QProcessEnvironment noComPorts = QProcessEnvironment::systemEnvironment();
    for (int n = 1; n <= 16; ++n)
        noComPorts.insert(QStringLiteral("KORVA_COM%1").arg(n), QStringLiteral("/nonexistent/korva"));
    Figures scanOne;
    Figures scanSixteen;
    const QStringList scanned = paths.mid(0, 8) + silentPaths;
    for (int r = 0; r < repetitions; ++r) {
        scanOne.add(timedRun(cli, {"--port", silentPaths[0], "scan"}, {}, 1, noComPorts));
        scanSixteen.add(timedRun(cli, {"--port", scanned.join(','), "scan"}, {}, 0, noComPorts));
    }
    for (const Figures *figures : {&putTool, &putLoop, &putLoopProcess, &versionsTool, &versionsLoop,
                                   &versionsLoopProcess, &scanOne, &scanSixteen}) {
        if (figures->failed)
            return 1;
    }
    for (const auto *counts : {&atOnce, &atOnceLoop}) {
        for (const Figures &figures : *counts) {
            if (figures.failed)
                return 1;
        }
    }

    std::printf("korva-cli as a whole process next to the fair loop, one device paced at 19200 baud, %d repetitions\n",
                repetitions);
    row("put all plant.CNF (14 writes), korva-cli", putTool.ms);
    row("put all, fair loop (first write to last prompt)", putLoop.ms);
    row("put all, fair loop as a whole process", putLoopProcess.ms);
    ratio("ratio korva-cli / loop", putTool.ms, putLoop.ms);
    ratio("ratio korva-cli / loop, whole processes", putTool.ms, putLoopProcess.ms);
    row("versions (one \"v\"), korva-cli", versionsTool.ms);
    row("versions, fair loop (first write to last prompt)", versionsLoop.ms);
    row("versions, fair loop as a whole process", versionsLoopProcess.ms);
    ratio("ratio korva-cli / loop", versionsTool.ms, versionsLoop.ms);
    ratio("ratio korva-cli / loop, whole processes", versionsTool.ms, versionsLoopProcess.ms);

    std::printf("put all to several devices at once, paced at 19200 baud: one korva-cli (--port P1,P2,...) next to\n"
                "the fair loop as a whole process (one poll over all the devices)\n");
    for (size_t i = 0; i < DeviceCounts.size(); ++i) {
        const int count = DeviceCounts[i];
        row(devicesLabel(count, "elapsed").c_str(), atOnce[i].ms);
        row(devicesLabel(count, "CPU (user + system)").c_str(), atOnce[i].cpuMs);
        row(devicesLabel(count, "CPU of the simulated devices").c_str(), atOnce[i].devicesCpuMs);
        row(devicesLabel(count, "fair loop, elapsed").c_str(), atOnceLoop[i].ms);
        row(devicesLabel(count, "fair loop, CPU").c_str(), atOnceLoop[i].cpuMs);
    }
    for (size_t i = 1; i < DeviceCounts.size(); ++i) {
        const std::string ratioTo1 = "ratio " + std::to_string(DeviceCounts[i]) + " / 1 device, ";
        ratio((ratioTo1 + "elapsed").c_str(), atOnce[i].ms, atOnce[0].ms);
        ratio((ratioTo1 + "CPU").c_str(), atOnce[i].cpuMs, atOnce[0].cpuMs);
        ratio(("fair loop: " + ratioTo1 + "CPU").c_str(), atOnceLoop[i].cpuMs, atOnceLoop[0].cpuMs);
    }
    for (size_t i = 0; i < DeviceCounts.size(); ++i) {
        ratio(("ratio korva-cli / loop, " + devicesLabel(DeviceCounts[i], "elapsed")).c_str(), atOnce[i].ms,
              atOnceLoop[i].ms);
        ratio(("ratio korva-cli / loop, " + devicesLabel(DeviceCounts[i], "CPU")).c_str(), atOnce[i].cpuMs,
              atOnceLoop[i].cpuMs);
    }

    std::printf("Scan, every silent port waited on for 1000 ms, %d repetitions\n", repetitions);
    row("1 silent port", scanOne.ms);
    row("8 devices and 8 silent ports", scanSixteen.ms);
    return 0;
}
