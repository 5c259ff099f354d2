// ping: "v" sent over and over, with each round trip timed, to test a cable or an adapter.

#include "cli/CliRun.h"
#include "cli/Commands.h"
#include "link/exchange/CommandExchange.h"
#include "link/log/TrafficLogText.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

struct PingOptions
{
    int count = 10;
    int intervalMs = 1000;
};

// -c COUNT and -i MS, in any order; false with the reason for anything else.
bool parsePingOptions(const QStringList &arguments, PingOptions &options, QString &error)
{
    // Arguments are taken in pairs of option and value, hence the step of two. A repeated option
    // overwrites the earlier one: "-c 5 -c 3" gives 3.
    for (qsizetype i = 0; i < arguments.size(); i += 2) {
        const QString &option = arguments[i];
        if (option != QLatin1String("-c") && option != QLatin1String("-i")) {
            error = QStringLiteral("unknown argument \"%1\"; ping takes -c COUNT and -i MS").arg(option);
            return false;
        }
        if (i + 1 >= arguments.size()) {
            error = QStringLiteral("%1 needs a number").arg(option);
            return false;
        }
        const std::optional<int> value = decimalNumber(arguments[i + 1]);
        if (option == QLatin1String("-c")) {
            if (!value || *value < 1) {
                error = QStringLiteral("-c needs a count of 1 or more, not \"%1\"").arg(arguments[i + 1]);
                return false;
            }
            options.count = *value;
        } else {
            // Zero is allowed here, unlike for -c: it sends the rounds back to back, since pause
            // returns at once for it.
            if (!value || *value > 3600000) {
                error = QStringLiteral("-i needs 0 to 3600000 milliseconds, not \"%1\"").arg(arguments[i + 1]);
                return false;
            }
            options.intervalMs = *value;
        }
    }
    return true;
}

// Waits with the event loop running, so that a line lost meanwhile is noticed as it happens.
void pause(int ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    // The timer can only fire once the loop runs, so starting it before exec cannot lose the quit,
    // however short the time.
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

QString milliseconds(double ms)
{
    return QString::number(ms, 'f', 3);
}

} // namespace

// Runs the rounds one after another, printing each as it ends and collecting it for the JSON
// document. The statistics are reported even when the line is lost midway. The result is the lost
// line's failure if there is one, else a failure when some round went unanswered, else success.
CommandResult runPing(CliRun &run, const QStringList &arguments)
{
    PingOptions options;
    QString error;
    if (!parsePingOptions(arguments, options, error))
        return usageError(error + QStringLiteral("; see korva-cli ping --help"));
    const auto opened = run.openDevice();
    if (!opened)
        return opened.failure();
    DeviceLink *device = *opened;

    CommandExchange &exchange = device->exchange();
    CliReport &report = run.report();
    report.line(QStringLiteral("PING %1: \"v\" %2 times, %3 ms apart")
                    .arg(device->portName())
                    .arg(options.count)
                    .arg(options.intervalMs));
    // Holds the times of accepted rounds only, so lost rounds do not distort the statistics.
    QList<double> times;
    QJsonArray rounds;
    int sent = 0;
    std::optional<CliFailure> lineLost;
    for (int sequence = 1; sequence <= options.count; ++sequence) {
        // The pause comes between rounds and not before the first: 10 rounds at 1000 ms pause 9
        // times, about 9 seconds plus the round trips.
        if (sequence > 1)
            pause(options.intervalMs);
        // Started after the pause, so that only the exchange itself is timed.
        QElapsedTimer clock;
        clock.start();
        const bool accepted = exchange.Transact(QStringLiteral("v")).accepted();
        // Read before anything is reported, which keeps the time spent writing output out of the
        // measurement.
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        // Counts rounds really tried, accepted or not. After an early break it is smaller than
        // options.count, and the loss is worked out from it.
        ++sent;
        if (accepted) {
            times.append(ms);
            report.line(QStringLiteral("reply from %1: seq=%2 time=%3 ms")
                            .arg(device->portName())
                            .arg(sequence)
                            .arg(milliseconds(ms)));
            rounds.append(QJsonObject{{QStringLiteral("seq"), sequence}, {QStringLiteral("ms"), toThousandths(ms)}});
        } else {
            const CliFailure failure = device->lastFailure();
            report.line(QStringLiteral("seq=%1 lost: %2").arg(sequence).arg(failure.message));
            rounds.append(QJsonObject{{QStringLiteral("seq"), sequence}, {QStringLiteral("lost"), failure.message}});
            // This status ends the run, as further rounds would have no usable line. Other
            // failures count as one lost round and the loop goes on.
            if (failure.status == ExitUnusable) {
                lineLost = failure;
                break;
            }
        }
    }

    const int answered = int(times.size());
    const int lost = sent - answered;
    report.line(QStringLiteral("--- %1 ping statistics ---").arg(device->portName()));
    // The percentage is an integer division and rounds down: 1 lost of 3 shows as 33%.
    report.line(QStringLiteral("%1 sent, %2 answered, %3 lost (%4%)")
                    .arg(sent)
                    .arg(answered)
                    .arg(lost)
                    .arg(sent > 0 ? 100 * lost / sent : 0));
    report.set(QStringLiteral("sent"), sent);
    report.set(QStringLiteral("answered"), answered);
    report.set(QStringLiteral("lost"), lost);
    report.set(QStringLiteral("rounds"), rounds);
    // Without an answered round there is no least or greatest element to dereference and the mean
    // would divide by zero, so the text line and the four members are left out.
    if (answered > 0) {
        const auto [least, most] = std::minmax_element(times.cbegin(), times.cend());
        const double mean = std::accumulate(times.cbegin(), times.cend(), 0.0) / answered;
        // The deviation is taken over all answered rounds, dividing by their number: times of 1, 2
        // and 3 ms have mean 2, squares sum to 2, and the root of 2/3 gives 0.816.
        double squares = 0;
        for (const double t : times)
            squares += (t - mean) * (t - mean);
        const double deviation = std::sqrt(squares / answered);
        report.line(QStringLiteral("round-trip min/avg/max/mdev = %1/%2/%3/%4 ms")
                        .arg(milliseconds(*least), milliseconds(mean), milliseconds(*most), milliseconds(deviation)));
        report.set(QStringLiteral("min_ms"), toThousandths(*least));
        report.set(QStringLiteral("avg_ms"), toThousandths(mean));
        report.set(QStringLiteral("max_ms"), toThousandths(*most));
        report.set(QStringLiteral("mdev_ms"), toThousandths(deviation));
    }
    if (lineLost)
        return lineLost;
    // One lost round is enough to make the whole run fail, even when the others were answered.
    if (lost > 0)
        return CliFailure{ExitDevice, FailureKind::NoReply,
                          QStringLiteral("%1 of %2 sent got no accepted reply").arg(lost).arg(sent)};
    return std::nullopt;
}
