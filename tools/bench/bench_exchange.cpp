// Figures of the device link against the simulated device: the exchange's cost next to a bare
// POSIX loop, the CPU that a silent wait costs, and a full parameter read next to the line's own time.
// Usage: bench_exchange PATH-OF-KORVA-SIM
#include "core/KorvaContext.h"
#include "config/ConfigParameters.h"
#include "link/CommandExchange.h"
#include "link/SerialPort.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTextStream>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace {

class CountingPresenter : public MessagePresenter
{
public:
    int present(const QString &, const QString &, MessageIcon, MessageButtons) override
    {
        ++shown;
        return MsgResultOk;
    }
    int shown = 0;
};

// Builds each entry's text as the log would, so that its cost is part of the figure.
class MeasuringLog : public TrafficLog
{
public:
    void appendEntry(const QString &prefix, const QString &data, const QColor &) override
    {
        characters += (prefix + data).size();
    }
    qint64 characters = 0;
};

class Simulator
{
public:
    bool start(const QString &program, const QStringList &arguments)
    {
        m_process.start(program, arguments);
        if (!m_process.waitForStarted(5000) || !m_process.waitForReadyRead(5000))
            return false;
        path = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        return !path.isEmpty();
    }
    ~Simulator()
    {
        m_process.terminate();
        m_process.waitForFinished(3000);
    }
    QString path;

private:
    QProcess m_process;
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Link
{
    CountingPresenter presenter;
    MeasuringLog log;
    KorvaContext context{&presenter};
    SerialPort port;
    CommandExchange exchange{context, port, &log};

    bool open(const QString &device)
    {
        qputenv("KORVA_COM1", device.toLocal8Bit());
        return port.OpenPort(1, QStringLiteral("19200,N,8,1"), 0);
    }
};

// The same exchanges with nothing but system calls: byte by byte with a drain, then poll and read
// until the prompt.
double bareLoopMs(const QString &device, int exchanges)
{
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return -1;
    termios raw{};
    tcgetattr(fd, &raw);
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
    QElapsedTimer timer;
    timer.start();
    const char command[] = {'v', '\r'};
    for (int i = 0; i < exchanges; ++i) {
        for (char byte : command) {
            if (::write(fd, &byte, 1) != 1)
                return -1;
            tcdrain(fd);
        }
        char received = 0;
        do {
            pollfd waiting{fd, POLLIN, 0};
            if (poll(&waiting, 1, 5000) <= 0 || ::read(fd, &received, 1) != 1) {
                ::close(fd);
                return -1;
            }
        } while (received != '>');
    }
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    ::close(fd);
    return elapsed;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_exchange PATH-OF-KORVA-SIM\n");
        return 2;
    }
    const QString simProgram = QString::fromLocal8Bit(argv[1]);
    QTextStream out(stdout);
    constexpr int Exchanges = 1000;

    {
        Simulator sim;
        Link link;
        if (!sim.start(simProgram, {}) || !link.open(sim.path)) {
            std::fprintf(stderr, "bench_exchange: the simulated device could not be used\n");
            return 3;
        }
        QElapsedTimer timer;
        timer.start();
        int accepted = 0;
        for (int i = 0; i < Exchanges; ++i) {
            link.exchange.CommandText = QStringLiteral("v");
            accepted += link.exchange.Transact() ? 1 : 0;
        }
        const double programMs = double(timer.nsecsElapsed()) / 1e6;
        link.port.close();
        const double bareMs = bareLoopMs(sim.path, Exchanges);
        out << "1. " << Exchanges << " \"v\" exchanges: program " << programMs << " ms (" << accepted
            << " accepted), bare POSIX loop " << bareMs << " ms, ratio " << programMs / bareMs << "\n";
    }

    {
        Simulator sim;
        Link link;
        if (!sim.start(simProgram, {QStringLiteral("--silent")}) || !link.open(sim.path))
            return 3;
        link.exchange.CommandText = QStringLiteral("v");
        const double cpuBefore = cpuSeconds();
        QElapsedTimer timer;
        timer.start();
        link.exchange.Transact();
        out << "2. silent wait: " << double(timer.elapsed()) / 1000.0 << " s elapsed, "
            << (cpuSeconds() - cpuBefore) * 1000.0 << " ms of CPU\n";
    }

    {
        Simulator sim;
        Link link;
        if (!sim.start(simProgram, {QStringLiteral("--pace"), QStringLiteral("19200")}) || !link.open(sim.path))
            return 3;
        qint64 bytesSent = 0;
        qint64 bytesReceived = 0;
        QElapsedTimer timer;
        timer.start();
        for (const ConfigSection *section : AllSections()) {
            for (const ConfigParameter &parameter : section->parameters) {
                link.exchange.CommandText = parameter.readCommand();
                link.exchange.Transact();
                bytesSent += link.exchange.TxLength;
                bytesReceived += link.exchange.RxLength;
            }
        }
        const double elapsedMs = double(timer.nsecsElapsed()) / 1e6;
        const auto wireMs = [](qint64 bytes) { return double(bytes) * 10.0 * 1000.0 / 19200.0; };
        // A pseudo-terminal passes the PC's bytes at once; only the device's replies are paced.
        out << "3. full read of 14 parameters at 19200 baud: " << elapsedMs << " ms for " << bytesSent
            << " bytes sent and " << bytesReceived << " received; wire time of both directions "
            << wireMs(bytesSent + bytesReceived) << " ms (ratio " << elapsedMs / wireMs(bytesSent + bytesReceived)
            << "), of the paced replies " << wireMs(bytesReceived) << " ms (ratio "
            << elapsedMs / wireMs(bytesReceived) << ")\n";
    }
    return 0;
}
