// Figures of the device link: the program's exchange next to a fair minimal POSIX loop of this bench's own
// (one write of the command, poll and read until '>', no drain), both against korva-sim and against an
// instant-answer device of this bench's own, run in turns (program, loop, program, loop...) with the
// minimum and the median of the repetitions. Then the CPU that a silent wait costs and a full parameter
// read next to the line's own time.
// Usage: bench_exchange PATH-OF-KORVA-SIM [REPETITIONS]
#include "config/ConfigParameters.h"
#include "core/KorvaContext.h"
#include "link/exchange/CommandExchange.h"
#include "link/line/SerialPort.h"
#include "tools/SimulatorProcess.h"
#include "tools/bench/CountingPresenter.h"
#include "tools/bench/FairLoop.h"
#include "tools/bench/Spread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTextStream>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// Builds each entry's text as the log would, so that its cost is part of the figure.
class MeasuringLog : public TrafficLog
{
public:
    void appendEntry(const TrafficEntry &entry) override { characters += (entry.prefix() + entry.data).size(); }
    qint64 characters = 0;
};

// What the devices answer: "v" the versions, "l" the label.
struct Answers
{
    QByteArray hardware = "VEM02-B";
    QByteArray firmware = "2.07";
    QByteArray label = "KORVA";
    // A label whose read-back reply "1 " LABEL " >" is `length` bytes.
    static Answers withReplyLength(int length)
    {
        Answers answers;
        answers.label = QByteArray(length - 4, 'K');
        return answers;
    }
    QByteArray versionsReply() const { return "1 " + hardware + ' ' + firmware + " >"; }
    QByteArray labelReply() const { return "1 " + label + " >"; }
};

// A device on a pseudo-terminal, played by a process that answers at once: "v" with the versions, "l"
// with the label, anything else with "1 >".
class InstantDevice
{
public:
    bool start(const Answers &answers)
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return false;
        path = QString::fromLocal8Bit(::ptsname(m_master));
        // Kept open, so that the master never reads a hang-up between two openings of the port.
        m_keeper = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY);
        termios raw{};
        ::tcgetattr(m_master, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(m_master, TCSANOW, &raw);
        const QByteArray versionsReply = answers.versionsReply();
        const QByteArray labelReply = answers.labelReply();
        m_child = ::fork();
        if (m_child == 0)
            answerForEver(m_master, versionsReply, labelReply);
        return m_child > 0;
    }
    ~InstantDevice()
    {
        if (m_child > 0) {
            ::kill(m_child, SIGTERM);
            ::waitpid(m_child, nullptr, 0);
        }
        if (m_keeper >= 0)
            ::close(m_keeper);
        if (m_master >= 0)
            ::close(m_master);
    }
    QString path;

private:
    [[noreturn]] static void answerForEver(int master, const QByteArray &versionsReply, const QByteArray &labelReply)
    {
        static const QByteArray accepted = "1 >";
        char chunk[512];
        bool atStart = true;
        char letter = 0;
        for (;;) {
            const ssize_t count = ::read(master, chunk, sizeof chunk);
            if (count <= 0)
                ::_exit(0);
            for (ssize_t i = 0; i < count; ++i) {
                if (atStart)
                    letter = chunk[i];
                atStart = chunk[i] == '\r';
                if (chunk[i] != '\r')
                    continue;
                const QByteArray &reply = letter == 'v' ? versionsReply : letter == 'l' ? labelReply : accepted;
                if (::write(master, reply.constData(), size_t(reply.size())) != reply.size())
                    ::_exit(1);
            }
        }
    }
    int m_master = -1;
    int m_keeper = -1;
    pid_t m_child = -1;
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

    bool open(const QString &device) { return port.openPath(device, QStringLiteral("19200,N,8,1"), 0); }
};

// The program's exchanges: milliseconds, or -1 when one was not accepted.
double programMs(const QString &device, const QList<QString> &commands)
{
    Link link;
    if (!link.open(device))
        return -1;
    QElapsedTimer timer;
    timer.start();
    for (const QString &command : commands) {
        if (!link.exchange.Transact(command).accepted())
            return -1;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Comparison
{
    Spread program;
    Spread loop;
    bool ok = true;
};

// Runs the program and the loop in turns on the same device, `repetitions` times each.
Comparison compare(const QString &device, const QList<QString> &commands, int repetitions)
{
    QList<QByteArray> wire;
    for (const QString &command : commands)
        wire << command.toLatin1() + '\r';
    std::vector<double> program;
    std::vector<double> loop;
    Comparison result;
    for (int i = 0; i < repetitions; ++i) {
        program.push_back(programMs(device, commands));
        loop.push_back(fairLoopMs(device, wire));
        if (program.back() < 0 || loop.back() < 0)
            result.ok = false;
    }
    result.program = spreadOf(program);
    result.loop = spreadOf(loop);
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_exchange PATH-OF-KORVA-SIM [REPETITIONS]\n");
        return 2;
    }
    const QString simProgram = QString::fromLocal8Bit(argv[1]);
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    QTextStream out(stdout);
    out.setRealNumberNotation(QTextStream::FixedNotation);
    out.setRealNumberPrecision(1);

    // Both devices give the same answers, so that their replies are equally long.
    struct Device
    {
        const char *name;
        std::function<std::shared_ptr<QString>(const Answers &)> start; // the terminal's path, kept alive
    };
    const QList<Device> devices{
        {"korva-sim",
         [&](const Answers &answers) -> std::shared_ptr<QString> {
             struct StartedSimulator
             {
                 SimulatorProcess process;
                 QString path;
             };
             auto sim = std::make_shared<StartedSimulator>();
             sim->path =
                 sim->process.start(simProgram, {QStringLiteral("--hardware"), QString::fromLatin1(answers.hardware),
                                                 QStringLiteral("--firmware"), QString::fromLatin1(answers.firmware)});
             if (sim->path.isEmpty())
                 return nullptr;
             // The label is the device's to keep: written once, before anything is measured.
             Link link;
             if (!link.open(sim->path)
                 || !link.exchange.Transact(QStringLiteral("L ") + QString::fromLatin1(answers.label)).accepted())
                 return nullptr;
             return std::shared_ptr<QString>(sim, &sim->path);
         }},
        {"instant device",
         [](const Answers &answers) -> std::shared_ptr<QString> {
             auto device = std::make_shared<InstantDevice>();
             if (!device->start(answers))
                 return nullptr;
             return std::shared_ptr<QString>(device, &device->path);
         }},
    };

    const auto row = [&](const QString &what, const Comparison &c, int exchanges) {
        out << "   " << qSetFieldWidth(34) << Qt::left << what << qSetFieldWidth(0) << " program min " << c.program.min
            << " ms, median " << c.program.median << " ms | loop min " << c.loop.min << " ms, median " << c.loop.median
            << " ms | ratio of medians " << qSetRealNumberPrecision(2) << c.program.median / c.loop.median
            << ", of minimums " << c.program.min / c.loop.min << qSetRealNumberPrecision(1) << " | per exchange "
            << 1000.0 * c.program.median / exchanges << " / " << 1000.0 * c.loop.median / exchanges << " us"
            << (c.ok ? "" : "  (SOME EXCHANGES FAILED)") << "\n";
    };

    out << "Program = the program's exchange (one write, reads in bulk, traffic-log entries built); loop = one "
           "write, poll + read until '>', no drain. "
        << repetitions << " repetitions each, in turns.\n";
    bool allOk = true;
    for (const Device &device : devices) {
        out << "Against " << device.name << ":\n";
        {
            const auto path = device.start(Answers());
            if (!path)
                return 3;
            const Comparison c = compare(*path, QList<QString>(1000, QStringLiteral("v")), repetitions);
            row(QStringLiteral("1. 1000 \"v\" exchanges"), c, 1000);
            allOk = allOk && c.ok;
        }
        {
            const auto path = device.start(Answers());
            if (!path)
                return 3;
            const QString write = QStringLiteral("L ") + QString(96, QLatin1Char('W'));
            const Comparison c = compare(*path, QList<QString>(200, write), repetitions);
            row(QStringLiteral("2. 200 writes of a 96-char value"), c, 200);
            allOk = allOk && c.ok;
        }
        for (const int length : {10, 50, 99}) {
            const auto path = device.start(Answers::withReplyLength(length));
            if (!path)
                return 3;
            const Comparison c = compare(*path, QList<QString>(500, QStringLiteral("l")), repetitions);
            row(QStringLiteral("3. 500 \"l\" replies of %1 bytes").arg(length), c, 500);
            allOk = allOk && c.ok;
        }
    }

    {
        SimulatorProcess sim;
        Link link;
        if (sim.start(simProgram, {QStringLiteral("--silent")}).isEmpty() || !link.open(sim.path()))
            return 3;
        const double cpuBefore = cpuSeconds();
        QElapsedTimer timer;
        timer.start();
        link.exchange.Transact(QStringLiteral("v"));
        out << "4. silent wait: " << qSetRealNumberPrecision(3) << double(timer.elapsed()) / 1000.0 << " s elapsed, "
            << (cpuSeconds() - cpuBefore) * 1000.0 << " ms of CPU\n"
            << qSetRealNumberPrecision(1);
    }

    {
        SimulatorProcess sim;
        Link link;
        if (sim.start(simProgram, {QStringLiteral("--pace"), QStringLiteral("19200")}).isEmpty()
            || !link.open(sim.path()))
            return 3;
        qint64 bytesSent = 0;
        qint64 bytesReceived = 0;
        QElapsedTimer timer;
        timer.start();
        for (const ConfigSection *section : allSections()) {
            for (const ConfigParameter &parameter : section->parameters) {
                const CommandExchange::Result result = link.exchange.Transact(parameter.readCommand());
                bytesSent += link.exchange.sentBytes().size();
                bytesReceived += result.reply.size();
            }
        }
        const double elapsedMs = double(timer.nsecsElapsed()) / 1e6;
        const auto wireMs = [](qint64 bytes) { return double(bytes) * 10.0 * 1000.0 / 19200.0; };
        // A pseudo-terminal passes the PC's bytes at once; only the device's replies are paced.
        out << "5. full read of 14 parameters, replies paced at 19200 baud: " << elapsedMs << " ms for " << bytesSent
            << " bytes sent and " << bytesReceived << " received; wire time of the paced replies "
            << wireMs(bytesReceived) << " ms (ratio " << qSetRealNumberPrecision(2) << elapsedMs / wireMs(bytesReceived)
            << ")\n";
    }
    return allOk ? 0 : 1;
}
