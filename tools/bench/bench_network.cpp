// Figures of a network line: the program's exchange over ser2net on the loopback (Telnet with the Com
// Port Control option, in front of korva-sim) next to a fair loop over the same kind of socket: one write
// of the command, poll, read in bulk until '>', the Telnet option bytes of the server skipped. Then the
// time to open the line next to the loop's own connect and agreement (the same requests, the answer to
// its last one awaited). Run in turns, program then loop, with the minimum and the median.
// Usage: bench_network PATH-OF-KORVA-SIM [REPETITIONS]
#include "core/KorvaContext.h"
#include "link/exchange/CommandExchange.h"
#include "link/line/ComPortControl.h"
#include "link/line/NetworkLine.h"
#include "tests/support/DeviceServer.h"
#include "tools/SimulatorProcess.h"
#include "tools/bench/Spread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int ExchangesPerRun = 200;

// The loop's socket: connected with no delay on small writes, as the program's is.
int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads until the data holds `until` once Telnet commands are skipped (a data 0xFF comes doubled);
// false after 5 s of silence.
bool readUntil(int fd, char until)
{
    char chunk[512];
    enum { Data, Iac, Verb, Sub, SubIac } state = Data;
    pollfd waiting{fd, POLLIN, 0};
    for (;;) {
        if (::poll(&waiting, 1, 5000) <= 0)
            return false;
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count <= 0)
            return false;
        for (ssize_t i = 0; i < count; ++i) {
            const auto byte = quint8(chunk[i]);
            switch (state) {
            case Data:
                if (byte == 0xff)
                    state = Iac;
                else if (chunk[i] == until)
                    return true;
                break;
            case Iac: state = byte == 0xfa ? Sub : byte >= 0xfb ? Verb : Data; break;
            case Verb: state = Data; break;
            case Sub: state = byte == 0xff ? SubIac : Sub; break;
            case SubIac: state = byte == 0xf0 ? Data : Sub; break;
            }
        }
    }
}

// The loop's agreement: the program's own requests (option, binary both ways, the settings and the
// question that fences them), then the answers read up to the last.
bool agree(int fd)
{
    LineSettings settings;
    settings.baud = 19200;
    ComPortControl control(settings);
    QByteArray requests = control.start();
    control.handle({TelnetCodec::Event::Kind::Do, ComPortControl::ComPortOption, {}});
    control.handle({TelnetCodec::Event::Kind::Do, ComPortControl::BinaryOption, {}});
    requests += control.handle({TelnetCodec::Event::Kind::Will, ComPortControl::BinaryOption, {}});
    if (::write(fd, requests.constData(), size_t(requests.size())) != requests.size())
        return false;
    // Agreed once the second answer about the rate is in: the one to the question after the settings.
    const QByteArray rateAnswer("\xff\xfa\x2c\x65", 4);
    QByteArray received;
    char chunk[512];
    pollfd waiting{fd, POLLIN, 0};
    while (received.count(rateAnswer) < 2) {
        if (::poll(&waiting, 1, 5000) <= 0)
            return false;
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count <= 0)
            return false;
        received.append(chunk, count);
    }
    return true;
}

double loopExchangesMs(quint16 port, double &openMs)
{
    QElapsedTimer timer;
    timer.start();
    const int fd = connectTo(port);
    if (fd < 0 || !agree(fd))
        return -1;
    openMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    for (int i = 0; i < ExchangesPerRun; ++i) {
        if (::write(fd, "v\r", 2) != 2 || !readUntil(fd, '>')) {
            ::close(fd);
            return -1;
        }
    }
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    ::close(fd);
    return elapsed;
}

double programExchangesMs(const QString &address, double &openMs)
{
    KorvaContext context(nullptr);
    NetworkLine line;
    CommandExchange exchange(context, line, nullptr);
    LineSettings settings;
    settings.baud = 19200;
    QElapsedTimer timer;
    timer.start();
    if (!line.open(address, settings))
        return -1;
    openMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    for (int i = 0; i < ExchangesPerRun; ++i) {
        if (exchange.Transact(QStringLiteral("v")).outcome != CommandExchange::Outcome::Accepted)
            return -1;
    }
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    line.close();
    return elapsed;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_network PATH-OF-KORVA-SIM [REPETITIONS]\n");
        return 2;
    }
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    if (!DeviceServer::available()) {
        std::printf("7. network line: skipped, ser2net is not installed\n");
        return 0;
    }
    QTemporaryDir folder;
    const QString link = folder.filePath(QStringLiteral("device"));
    SimulatorProcess sim;
    DeviceServer server;
    if (sim.start(QString::fromLocal8Bit(argv[1]), {QStringLiteral("--link"), link}).isEmpty() || !server.start(link)) {
        std::fprintf(stderr, "bench_network: korva-sim or ser2net did not start\n");
        return 1;
    }
    const quint16 port = quint16(server.rfc2217().section(QLatin1Char(':'), -1).toUInt());

    std::vector<double> program, loop, programOpen, loopOpen;
    for (int r = 0; r < repetitions; ++r) {
        double opened = 0;
        const double p = programExchangesMs(server.rfc2217(), opened);
        programOpen.push_back(opened);
        const double l = loopExchangesMs(port, opened);
        loopOpen.push_back(opened);
        if (p < 0 || l < 0) {
            std::fprintf(stderr, "bench_network: an exchange failed\n");
            return 1;
        }
        program.push_back(p / ExchangesPerRun);
        loop.push_back(l / ExchangesPerRun);
    }
    const Spread p = spreadOf(program), l = spreadOf(loop), po = spreadOf(programOpen), lo = spreadOf(loopOpen);
    std::printf("7. network line over ser2net on the loopback (rfc2217, 19200 baud at the far port), %d exchanges "
                "of \"v\" a run, %d runs:\n",
                ExchangesPerRun, repetitions);
    std::printf("   per exchange: program min %.3f ms, median %.3f ms; fair loop min %.3f ms, median %.3f ms; "
                "ratio of medians %.2f\n",
                p.min, p.median, l.min, l.median, p.median / l.median);
    std::printf("   opening: program min %.2f ms, median %.2f ms; loop's connect and agreement min %.2f ms, "
                "median %.2f ms\n",
                po.min, po.median, lo.min, lo.median);
    return 0;
}
