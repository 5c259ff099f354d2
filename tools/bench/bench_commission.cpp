// The commissioning bench's figure: 16 units plugged in at once on one bench, next to one unit alone
// (the bench works on units side by side, so 16 should take little longer than one), and next to what a
// user would write without the bench: a shell loop of korva-cli apply over the same 16 units. Every unit
// is a korva-sim answering at the pace of a 19200 baud line; every run gives its units the other of two
// golden files than their last run did, so that each unit has two values to write every time (the unit
// alone is a seventeenth of its own). The three runs go in turns, whole processes, start to
// exit; min and median of the repetitions are printed.
// Usage: bench_commission PATH-OF-KORVA-SIM PATH-OF-KORVA-CLI [REPETITIONS]
#include "tools/SimulatorProcess.h"
#include "tools/bench/Spread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Units = 16;

QByteArray golden(const char *groupTime, const char *label)
{
    return QByteArray("[communication]\nline = R\nbaud = 19200\nparity = N\nstop = 1\nhandshake = N\nslave = 1\n"
                      "timeout = 50\n[saving]\nfile = \\KORVA\\DATA.TXT\nduration = D\naction = N\ngroup-time = ")
           + groupTime + "\nlabel = " + label + "\nprefix = \\d\\b\\h\\b\nsuffix = \\r\\n\n";
}

// Runs the program to its end; its time in milliseconds, or -1 when it failed.
double timedRun(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // The bench's counts on standard error are no figure; a failed run shows by its status.
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return double(clock.nsecsElapsed()) / 1e6;
}

void print(const char *what, const std::vector<double> &ms)
{
    const Spread spread = spreadOf(ms);
    std::printf("   %-52s min %8.1f ms   median %8.1f ms\n", what, spread.min, spread.median);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_commission PATH-OF-KORVA-SIM PATH-OF-KORVA-CLI [REPETITIONS]\n");
        return 2;
    }
    const QString sim = QString::fromLocal8Bit(argv[1]);
    const QString cli = QString::fromLocal8Bit(argv[2]);
    const int repetitions = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
    QTemporaryDir dir;
    const QStringList goldens{dir.filePath(QStringLiteral("a.ini")), dir.filePath(QStringLiteral("b.ini"))};
    QFile a(goldens[0]);
    QFile b(goldens[1]);
    if (!a.open(QIODevice::WriteOnly) || a.write(golden("100", "PLANT-A")) < 0 || !b.open(QIODevice::WriteOnly)
        || b.write(golden("200", "PLANT-B")) < 0)
        return 3;
    a.close();
    b.close();

    std::vector<std::unique_ptr<SimulatorProcess>> units;
    QStringList paths;
    for (int i = 0; i <= Units; ++i) {
        units.push_back(std::make_unique<SimulatorProcess>());
        const QString path = units.back()->start(sim, {QStringLiteral("--pace"), QStringLiteral("19200")});
        if (path.isEmpty()) {
            std::fprintf(stderr, "korva-sim did not start\n");
            return 3;
        }
        paths.append(path);
    }

    std::vector<double> one, sixteen, loop;
    const QString shellLoop =
        QStringLiteral("for port in \"$@\"; do \"$0\" --port \"$port\" apply \"$GOLDEN\" || exit 1; done");
    const QString alone = paths.takeLast();
    for (int r = 0; r < repetitions; ++r) {
        one.push_back(timedRun(cli, {QStringLiteral("--port"), alone, QStringLiteral("commission"),
                                     QStringLiteral("--once"), goldens[r % 2]}));
        sixteen.push_back(timedRun(cli, {QStringLiteral("--port"), paths.join(QLatin1Char(',')),
                                         QStringLiteral("commission"), QStringLiteral("--once"), goldens[0]}));
        qputenv("GOLDEN", goldens[1].toLocal8Bit());
        loop.push_back(timedRun(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"), shellLoop, cli} + paths));
        if (one.back() < 0 || sixteen.back() < 0 || loop.back() < 0) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
    }
    std::printf("Commissioning bench, units paced at 19200 baud, whole processes, %d repetitions:\n", repetitions);
    print("korva-cli commission --once, 1 unit", one);
    print("korva-cli commission --once, 16 units at once", sixteen);
    print("shell loop of korva-cli apply over the 16 units", loop);
    std::printf("   16 units at once take %.2f times one unit (median); the shell loop %.2f times the bench\n",
                spreadOf(sixteen).median / spreadOf(one).median, spreadOf(loop).median / spreadOf(sixteen).median);
    return 0;
}
