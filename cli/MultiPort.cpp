#include "cli/MultiPort.h"

#include "cli/CliReport.h"
#include "cli/CliRun.h"
#include "cli/Commands.h"
#include "cli/PortChoice.h"
#include "core/SettingsLocation.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

const QString PortPattern = QStringLiteral("{port}");

// Ports worked on at the same time, each on a thread of its own; more wait for one of them to end.
constexpr size_t MaxPortsAtOnce = 64;

// The output of one port's run, on the run's thread: each whole line goes to the main thread, which
// writes it behind the port's name and a tab. Lines of one port keep their order, standard output and
// error included; lines of different ports never mix within a line.
class PortOutput : public CliOutput
{
public:
    PortOutput(const QString &port, QObject *writer) : m_port(port), m_writer(writer) {}

    void out(const QString &text) override { passOn(m_out, text, writeOut); }
    void err(const QString &text) override { passOn(m_err, text, writeErr); }

    // A last line without its line end is still a line.
    void flush()
    {
        if (!m_out.isEmpty())
            out(QStringLiteral("\n"));
        if (!m_err.isEmpty())
            err(QStringLiteral("\n"));
    }

private:
    void passOn(QString &pending, const QString &text, void (*write)(const QString &))
    {
        pending += text;
        QString lines;
        qsizetype end = 0;
        while ((end = pending.indexOf(QLatin1Char('\n'))) >= 0) {
            lines += m_port + QLatin1Char('\t') + pending.left(end + 1);
            pending.remove(0, end + 1);
        }
        if (!lines.isEmpty())
            QMetaObject::invokeMethod(
                m_writer, [write, lines] { write(lines); }, Qt::QueuedConnection);
    }

    QString m_port;
    QObject *m_writer;
    QString m_out;
    QString m_err;
};

// One port's run of the command, on a thread of its own with its own port, exchange and context; the
// thread's event loop serves the exchange's waits. Once its output has been handed on, ended runs on
// the main thread, after the run's last line.
class PortRun : public QThread
{
public:
    PortRun(const CliOptions &options, const CliCommand &command, const AppSettings &settings, QObject *writer,
            std::function<void()> ended)
        : m_options(options), m_command(command), m_settings(settings), m_writer(writer), m_ended(std::move(ended))
    {
    }

    // Both are known once the thread has finished.
    int status() const { return m_status; }
    const QJsonObject &document() const { return m_document; }

protected:
    void run() override
    {
        const QString port = m_options.ports.first();
        PortOutput output(port, m_writer);
        {
            CliRun run(m_options, m_options.command, output, m_settings);
            m_status = run.saveLogFile(m_command.run(run, m_options.arguments));
            m_document = run.report().document(m_status);
        } // the port is closed before the run counts as ended
        if (!m_document.contains(QStringLiteral("port")))
            m_document.insert(QStringLiteral("port"), port);
        output.flush();
        QMetaObject::invokeMethod(m_writer, m_ended, Qt::QueuedConnection);
    }

private:
    const CliOptions m_options;
    const CliCommand &m_command;
    const AppSettings m_settings;
    QObject *m_writer;
    std::function<void()> m_ended;
    int m_status = ExitUnusable;
    QJsonObject m_document;
};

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
    CliReport report(options.json, output);
    return report.finish(report.fail(ExitUsage, options.command + QStringLiteral(": ") + message));
}

} // namespace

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

    QSet<QString> names;
    for (const QString &port : options.ports) {
        if (names.contains(portFileName(port)))
            return usage(options, QStringLiteral("--port %1 is given more than once, or names the same file part as "
                                                 "another port ({port} = %2)")
                                      .arg(port, portFileName(port)));
        names.insert(portFileName(port));
    }
    // Runs that wrote one file would overwrite each other's work.
    const int file = command.traits.portFileArgument;
    if (command.traits.writesFile && file != CliCommand::NoFileArgument && file < options.arguments.size()
        && !options.arguments[file].contains(PortPattern))
        return usage(options, QStringLiteral("with several ports the file name needs {port}, e.g. plant-{port}.CNF"));
    if (options.logFile && !options.logFile->contains(PortPattern))
        return usage(options, QStringLiteral("with several ports --log-file needs {port} in the file name"));

    // Read here once: each run's own reading would go through the program's shared state from many threads.
    const AppSettings settings = settingsInUse(QCoreApplication::applicationDirPath());
    QObject writer; // the main thread's end of the runs' output
    // Left by the last run's end itself: a loop that tested a count after each wake-up would miss it
    // under an event dispatcher that delivers what other threads posted and then sleeps on.
    QEventLoop allEnded;
    std::vector<std::unique_ptr<PortRun>> runs;
    size_t started = 0;
    size_t ended = 0;
    const auto startNext = [&] {
        if (started < runs.size())
            runs[started++]->start();
    };
    for (const QString &port : options.ports) {
        runs.push_back(std::make_unique<PortRun>(optionsFor(options, command, port), command, settings, &writer, [&] {
            ++ended;
            startNext();
            if (ended == runs.size())
                allEnded.quit();
        }));
    }
    while (started < std::min(runs.size(), MaxPortsAtOnce))
        startNext();
    allEnded.exec();

    int worst = ExitSuccess;
    QJsonArray documents;
    for (const auto &run : runs) {
        run->wait();
        worst = std::max(worst, run->status());
        documents.append(run->document());
    }
    if (options.json)
        writeOut(QString::fromUtf8(QJsonDocument(documents).toJson(QJsonDocument::Indented)));
    return worst;
}
