#include "cli/MultiPort.h"

#include "cli/CliReport.h"
#include "cli/CliRun.h"
#include "cli/Commands.h"
#include "cli/PortChoice.h"
#include "cli/ProgressLine.h"
#include "core/SettingsLocation.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThread>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

const QString PortPattern = QStringLiteral("{port}");

// Ports worked on at the same time, each on a thread of its own; more wait for one of them to end.
constexpr size_t MaxPortsAtOnce = 64;

// A port's run needs a small part of the system's default stack (commonly 8 MiB). Small stacks stay
// in the C library's cache of stacks when the threads end instead of being unmapped, and each
// unmapping interrupts every processor that runs one of the program's threads.
constexpr uint PortThreadStackBytes = 1024 * 1024;

// The options of one port's run: the same options with this port alone, {port} filled in where a file
// is named.
CliOptions optionsFor(const CliOptions &options, const CliCommand &command, const QString &port)
{
    CliOptions own = options;
    own.ports = QStringList{port};
    expandPortPattern(own, command, port);
    return own;
}

int usage(const CliOptions &options, const QString &message)
{
    ProcessOutput output;
    CliReport report(options.json, output, options.command, options.jsonLines);
    return report.finish(report.report(usageError(message).within(options.command)));
}

} // namespace

void runOnThreads(const QStringList &ports, const std::function<void(qsizetype, CliOutput &)> &job,
                  const std::function<void(qsizetype)> &ended)
{
    QObject writer; // the main thread's end of the runs' output
    std::vector<std::unique_ptr<QThread>> threads;
    size_t started = 0;
    size_t endedCount = 0;
    // Left by the last job's end itself: a loop that tested a count after each wake-up would miss it
    // under an event dispatcher that delivers what other threads posted and then sleeps on.
    QEventLoop allEnded;
    // The first jobs wait until all of them have been started: started one by one while the others
    // already run, the last ones would start late, the starting thread getting its share of the
    // processors with all of them.
    QSemaphore startGate;
    // A job that waited for another one's end starts at once.
    const auto startNext = [&] {
        if (started < threads.size()) {
            threads[started++]->start();
            startGate.release();
        }
    };
    for (qsizetype index = 0; index < ports.size(); ++index) {
        threads.emplace_back(QThread::create([&, index] {
            startGate.acquire();
            PortOutput output(ports[index], &writer);
            job(index, output);
            output.flush();
            // Queued behind the port's last line, so that its output is all written when it counts as ended.
            QMetaObject::invokeMethod(
                &writer,
                [&] {
                    ++endedCount;
                    if (ended)
                        ended(qsizetype(endedCount));
                    startNext();
                    if (endedCount == threads.size())
                        allEnded.quit();
                },
                Qt::QueuedConnection);
        }));
        threads.back()->setStackSize(PortThreadStackBytes);
    }
    while (started < std::min(threads.size(), MaxPortsAtOnce))
        threads[started++]->start();
    startGate.release(int(started));
    if (!threads.empty())
        allEnded.exec();
    for (const auto &thread : threads)
        thread->wait();
}

QString portFileName(const QString &port)
{
    if (std::optional<QString> digits = comNumberDigits(port)) {
        while (digits->size() > 1 && digits->startsWith(QLatin1Char('0')))
            digits->remove(0, 1);
        return QStringLiteral("COM") + *digits;
    }
    QString name = port;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    name.replace(unsafe, QStringLiteral("_"));
    // "." and ".." name folders; a leading dot would hide the file.
    if (name.startsWith(QLatin1Char('.')))
        name[0] = QLatin1Char('_');
    return name.isEmpty() ? QStringLiteral("_") : name;
}

namespace {

// The device a port stands for, as the system names it once every link on the way is followed; the
// path as given when it leads nowhere (a missing device fails on its own, later).
QString realDevice(const QString &port)
{
    const QString path = portMembers(port).value(QStringLiteral("path")).toString(port);
    const QString real = QFileInfo(path).canonicalFilePath();
    return real.isEmpty() ? QFileInfo(path).absoluteFilePath() : real;
}

} // namespace

std::optional<QString> portsThatClash(const QStringList &ports)
{
    QHash<QString, QString> byDevice;
    QHash<QString, QString> byFileName;
    for (const QString &port : ports) {
        const QString device = realDevice(port);
        if (const auto seen = byDevice.constFind(device); seen != byDevice.constEnd())
            return seen.value() == port ? QStringLiteral("--port %1 is given more than once").arg(port)
                                        : QStringLiteral("--port %1 and %2 are the same device (%3); give it once")
                                              .arg(seen.value(), port, device);
        byDevice.insert(device, port);
        const QString fileName = portFileName(port);
        if (const auto seen = byFileName.constFind(fileName); seen != byFileName.constEnd())
            return QStringLiteral("--port %1 and %2 give the same file name part ({port} = %3)")
                .arg(seen.value(), port, fileName);
        byFileName.insert(fileName, port);
    }
    return std::nullopt;
}

void expandPortPattern(CliOptions &options, const CliCommand &command, const QString &port)
{
    const int file = command.traits.portFileArgument;
    QString *fileName =
        file != CliCommand::NoFileArgument && file < options.arguments.size() ? &options.arguments[file] : nullptr;
    // Most runs name no file by port: they skip working out the port's file part.
    const bool inFileName = fileName && fileName->contains(PortPattern);
    const bool inLogFile = options.logFile && options.logFile->contains(PortPattern);
    if (!inFileName && !inLogFile)
        return;
    const QString name = portFileName(port);
    if (inFileName)
        fileName->replace(PortPattern, name);
    if (inLogFile)
        options.logFile->replace(PortPattern, name);
}

int runOnEachPort(const CliOptions &options, const CliCommand &command)
{
    if (command.traits.ports != PortUse::EachPort)
        return usage(options, QStringLiteral("works on one port at a time; give --port once"));

    if (const std::optional<QString> clash = portsThatClash(options.ports))
        return usage(options, *clash);
    // Runs that wrote one file would overwrite each other's work.
    const int file = command.traits.portFileArgument;
    if (command.traits.writesFile && file != CliCommand::NoFileArgument && file < options.arguments.size()
        && !options.arguments[file].contains(PortPattern))
        return usage(options, QStringLiteral("with several ports the file name needs {port}, e.g. plant-{port}.CNF"));
    // Lines of JSON name their port, so the ports may share one file; text lines do not.
    if (options.logFile && !options.jsonLinesLog && !options.logFile->contains(PortPattern))
        return usage(options, QStringLiteral("with several ports --log-file needs {port} in the file name, or "
                                             "--log-format jsonl"));

    // Read here once: each run's own reading would go through the program's shared state from many threads.
    const AppSettings settings = settingsInUse(QCoreApplication::applicationDirPath());
    std::vector<int> statuses(size_t(options.ports.size()), ExitUnusable);
    std::vector<QJsonObject> documents(size_t(options.ports.size()));
    std::vector<char> missing(size_t(options.ports.size()), false); // not vector<bool>: written from many threads
    ProgressLine progress(options);
    const auto showProgress = [&](qsizetype done) {
        progress.setText(
            QStringLiteral("%1: %2 of %3 ports done").arg(options.command).arg(done).arg(options.ports.size()));
    };
    showProgress(0);
    runOnThreads(
        options.ports,
        [&](qsizetype index, CliOutput &output) {
            const QString &port = options.ports[index];
            const CliOptions own = optionsFor(options, command, port);
            int &status = statuses[size_t(index)];
            QJsonObject &document = documents[size_t(index)];
            {
                CliRun run(own, own.command, output, settings);
                status = run.end(command.run(run, own.arguments));
                document = run.report().document(status);
                missing[size_t(index)] = run.portWasMissing();
            } // the port is closed before the run counts as ended
            // A run that failed before it opened its port still names it, so that every document says whose it is.
            if (!document.contains(QStringLiteral("port"))) {
                const QJsonObject members = portMembers(port);
                for (auto member = members.begin(); member != members.end(); ++member)
                    document.insert(member.key(), member.value());
            }
        },
        showProgress);

    // Said once for all the ports that were not there, rather than behind each of them.
    if (std::any_of(missing.begin(), missing.end(), [](char one) { return one != 0; }))
        writeErr(QStringLiteral("korva-cli: ports present: ") + DeviceLink::portsPresent() + QLatin1Char('\n'));
    if (options.json) {
        QJsonArray array;
        for (const QJsonObject &document : documents)
            array.append(document);
        writeOut(options.jsonLines ? jsonLinesText(array)
                                   : QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)));
    }
    return *std::max_element(statuses.begin(), statuses.end());
}
