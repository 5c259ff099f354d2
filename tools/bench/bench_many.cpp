// How korva-cli scales with the number of devices: "put all plant.CNF" to one simulated device and to
// eight at once, each device answering at the pace of a 19200 baud line; for scale, the same eight one
// after another, as a shell loop over single runs would do it. The three are run interleaved, several
// times; min and median are printed. Then scan: one silent port next to eight devices and eight silent
// ports, each silent port waited on for the scan's default 1000 ms.
// Usage: bench_many PATH-OF-KORVA-SIM PATH-OF-KORVA-CLI [REPETITIONS [BAUD]]
#include "config/ConfigFile.h"
#include "config/ConfigParameters.h"
#include "tools/SimulatorProcess.h"
#include "tools/bench/Spread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Devices = 8;

// Milliseconds of one run of the tool; negative when it did not end with the expected status.
double timedRun(const QString &cli, const QStringList &arguments, int expectedStatus = 0,
                const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    process.start(cli, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != expectedStatus) {
        std::fprintf(stderr, "korva-cli %s failed: %s\n", qPrintable(arguments.join(' ')),
                     process.readAllStandardError().constData());
        return -1;
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

// Milliseconds of the repetitions of one measurement.
using Figures = std::vector<double>;

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_many PATH-OF-KORVA-SIM PATH-OF-KORVA-CLI [REPETITIONS [BAUD]]\n");
        return 2;
    }
    const QString sim = QString::fromLocal8Bit(argv[1]);
    const QString cli = QString::fromLocal8Bit(argv[2]);
    const int repetitions = argc > 3 ? std::max(1, atoi(argv[3])) : 5;
    const QString baud = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("19200");

    // Eight simulated devices started with the same options; their paths, or empty when one failed.
    std::vector<std::unique_ptr<SimulatorProcess>> running;
    const auto startDevices = [&](const QStringList &options) {
        QStringList started;
        for (int i = 0; i < Devices; ++i) {
            running.push_back(std::make_unique<SimulatorProcess>());
            const QString path = running.back()->start(sim, options);
            if (path.isEmpty())
                return QStringList();
            started << path;
        }
        return started;
    };
    const QStringList paths = startDevices({"--pace", baud});
    const QStringList silentPaths = startDevices({"--silent"});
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

    Figures one;
    Figures eightAtOnce;
    Figures eightInTurn;
    for (int r = 0; r < repetitions; ++r) {
        one.push_back(timedRun(cli, {"--port", paths[0], "put", "all", file}));
        eightAtOnce.push_back(timedRun(cli, {"--port", paths.join(','), "put", "all", file}));
        double total = 0;
        for (const QString &path : paths)
            total += timedRun(cli, {"--port", path, "put", "all", file});
        eightInTurn.push_back(total);
    }
    // Com 1 to 16 name nothing for the scans, so they see only the ports given.
    QProcessEnvironment noComPorts = QProcessEnvironment::systemEnvironment();
    for (int n = 1; n <= 16; ++n)
        noComPorts.insert(QStringLiteral("KORVA_COM%1").arg(n), QStringLiteral("/nonexistent/korva"));
    Figures scanOne;
    Figures scanSixteen;
    const QStringList all = paths + silentPaths;
    for (int r = 0; r < repetitions; ++r) {
        scanOne.push_back(timedRun(cli, {"--port", silentPaths[0], "scan"}, 1, noComPorts));
        scanSixteen.push_back(timedRun(cli, {"--port", all.join(','), "scan"}, 0, noComPorts));
    }
    for (const Figures *figures : {&one, &eightAtOnce, &eightInTurn, &scanOne, &scanSixteen}) {
        if (std::any_of(figures->begin(), figures->end(), [](double ms) { return ms < 0; }))
            return 1;
    }

    const auto row = [](const char *what, const Figures &figures) {
        const Spread spread = spreadOf(figures);
        std::printf("   %-30smin %7.1f ms   median %7.1f ms\n", what, spread.min, spread.median);
    };
    std::printf("Many devices at once: put all plant.CNF (14 writes), devices paced at %s baud, %d repetitions\n",
                qPrintable(baud), repetitions);
    row("1 device", one);
    row("8 devices at once (--port)", eightAtOnce);
    row("8 devices one after another", eightInTurn);
    std::printf("   ratio 8 at once / 1 device    min %.2f   median %.2f\n",
                spreadOf(eightAtOnce).min / spreadOf(one).min, spreadOf(eightAtOnce).median / spreadOf(one).median);
    std::printf("Scan, every silent port waited on for 1000 ms, %d repetitions\n", repetitions);
    row("1 silent port", scanOne);
    row("8 devices and 8 silent ports", scanSixteen);
    return 0;
}
