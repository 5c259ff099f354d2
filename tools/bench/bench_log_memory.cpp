// Resident memory of the main window over a long session: the window's own exchange against korva-sim,
// its traffic log view and the session's file, exchange after exchange. Prints the resident set every
// tenth of the run, the entries on screen and the size of the session's files, then the growth from the
// first tenth to the end.
// Usage: bench_log_memory PATH-OF-KORVA-SIM [EXCHANGES]   (default 100000)
#include "app/gui/FrmConf_KORVA.h"
#include "core/KorvaContext.h"
#include "tools/SimulatorProcess.h"
#include "tools/bench/CountingPresenter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

// The resident set of this process in KiB, as the system counts it.
long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

qint64 folderBytes(const QString &path)
{
    qint64 bytes = 0;
    for (const QFileInfo &file : QDir(path).entryInfoList(QDir::Files))
        bytes += file.size();
    return bytes;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: bench_log_memory PATH-OF-KORVA-SIM [EXCHANGES]\n");
        return 2;
    }
    const int exchanges = arguments.size() > 2 ? arguments[2].toInt() : 100000;
    if (exchanges < 10) {
        std::fprintf(stderr, "at least 10 exchanges\n");
        return 2;
    }

    // The session's file goes to a folder of the bench's own, not the user's.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    SimulatorProcess sim;
    const QString path = sim.start(arguments[1], {});
    if (path.isEmpty()) {
        std::fprintf(stderr, "korva-sim did not start: %s\n", qPrintable(sim.standardError()));
        return 1;
    }
    qputenv("KORVA_COM1", path.toLocal8Bit());

    CountingPresenter presenter;
    KorvaContext context(&presenter);
    QTemporaryDir folder;
    FrmConf_KORVA window(context, folder.path());
    window.show();
    if (!window.port().OpenPort(1, QStringLiteral("19200,N,8,1"), 0)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 1;
    }

    QTextStream out(stdout);
    out << "8. resident memory of the main window over " << exchanges << " \"v\" exchanges against korva-sim:\n";
    out << "   exchanges  resident KiB  entries on screen  session files KiB  elapsed s\n";
    const QString sessionFolder = state.filePath(QStringLiteral("Conf_KORVA"));
    QElapsedTimer clock;
    clock.start();
    long firstTenth = 0;
    long last = 0;
    for (int n = 1; n <= exchanges; ++n) {
        window.exchange().Transact(QStringLiteral("v")).accepted();
        if (n % (exchanges / 10) == 0) {
            last = residentKiB();
            if (firstTenth == 0)
                firstTenth = last;
            out << QStringLiteral("   %1  %2  %3  %4  %5\n")
                       .arg(n, 9)
                       .arg(last, 12)
                       .arg(window.trafficLog().entriesShown(), 17)
                       .arg(folderBytes(sessionFolder) / 1024, 17)
                       .arg(double(clock.nsecsElapsed()) / 1e9, 9, 'f', 1);
            out.flush();
        }
    }
    out << "   growth from the first tenth to the end: " << (last - firstTenth)
        << " KiB; failed exchanges: " << presenter.shown << "\n";
    return presenter.shown == 0 ? 0 : 1;
}
