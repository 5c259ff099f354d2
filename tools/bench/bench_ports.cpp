// CPU of the port watcher while nothing changes, the cost of keeping the serial window's list live,
// next to a fair minimal loop: a one-second timer that stats the same sixteen devices and compares them.
// Usage: bench_ports [REPETITIONS] [SECONDS]
#include "link/ports/PortNames.h"
#include "link/ports/PortWatcher.h"
#include "tools/bench/Spread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <sys/resource.h>
#include <sys/stat.h>

#include <vector>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Percent of one core used by the process while the event loop turns for seconds.
double cpuPercent(int seconds)
{
    QTimer::singleShot(seconds * 1000, QCoreApplication::instance(), &QCoreApplication::quit);
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QCoreApplication::exec();
    return 100.0 * (cpuSeconds() - cpuBefore) / (double(wall.nsecsElapsed()) / 1e9);
}

// The fair loop: what a careful hand-written poll of the same devices does each second.
class StatLoop : public QObject
{
public:
    StatLoop()
    {
        for (const QString &path : PortNames::allPortNames())
            m_paths.push_back(QFile::encodeName(path));
        m_last.resize(m_paths.size());
        m_timer.setInterval(1000);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (size_t i = 0; i < m_paths.size(); ++i) {
                struct stat status
                {
                };
                const dev_t device = ::stat(m_paths[i].constData(), &status) == 0 ? status.st_rdev : 0;
                if (device != m_last[i]) {
                    m_last[i] = device;
                    ++changes;
                }
            }
        });
        m_timer.start();
    }
    int changes = 0;

private:
    std::vector<QByteArray> m_paths;
    std::vector<dev_t> m_last;
    QTimer m_timer;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int repetitions = argc > 1 ? qMax(1, atoi(argv[1])) : 7;
    const int seconds = argc > 2 ? qMax(1, atoi(argv[2])) : 3;

    std::vector<double> program;
    std::vector<double> loop;
    bool deviceEvents = false;
    for (int i = 0; i < repetitions; ++i) {
        {
            PortWatcher watcher;
            deviceEvents = watcher.hasDeviceEvents();
            program.push_back(cpuPercent(seconds));
        }
        {
            StatLoop statLoop;
            loop.push_back(cpuPercent(seconds));
        }
    }
    const Spread p = spreadOf(program);
    const Spread l = spreadOf(loop);
    QTextStream(stdout) << "8. port watcher while nothing changes (" << repetitions << " x " << seconds
                        << " s, device events " << (deviceEvents ? "on" : "off") << "), CPU of one core:\n"
                        << "   program min " << p.min << " % / median " << p.median << " %; fair loop min " << l.min
                        << " % / median " << l.median << " %\n";
    return 0;
}
