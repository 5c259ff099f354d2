#include "cli/MultiPort.h"

#include "cli/CliReport.h"
#include "cli/Commands.h"
#include "cli/PortChoice.h"
#include "core/EventWait.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const QString PortPattern = QStringLiteral("{port}");

// One port's run of the program: its output goes on line by line behind the port's name.
class PortRun : public QObject
{
public:
    PortRun(const QString &port, bool json) : m_port(port), m_json(json)
    {
        connect(&m_process, &QProcess::readyReadStandardOutput, this, [this] {
            if (m_json)
                m_document += m_process.readAllStandardOutput();
            else
                passOn(m_out, m_process.readAllStandardOutput(), writeOut);
        });
        connect(&m_process, &QProcess::readyReadStandardError, this,
                [this] { passOn(m_err, m_process.readAllStandardError(), writeErr); });
        connect(&m_process, &QProcess::finished, this, &PortRun::ended);
        connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                ended();
        });
    }

    void start(const QStringList &arguments) { m_process.start(QCoreApplication::applicationFilePath(), arguments); }

    bool isDone() const { return m_done; }
    int status() const { return m_status; }

    // The run's JSON document, with the port named in it; a run that printed none gets one that says so.
    QJsonObject document(const QString &command) const
    {
        QJsonObject object = QJsonDocument::fromJson(m_document).object();
        if (object.isEmpty()) {
            object.insert(QStringLiteral("command"), command);
            object.insert(QStringLiteral("ok"), false);
            object.insert(QStringLiteral("error"),
                          m_failure.isEmpty() ? QStringLiteral("the run for %1 printed no JSON document").arg(m_port)
                                              : m_failure);
        }
        if (!object.contains(QStringLiteral("port")))
            object.insert(QStringLiteral("port"), m_port);
        return object;
    }

private:
    void passOn(QByteArray &pending, const QByteArray &bytes, void (*write)(const QString &))
    {
        pending += bytes;
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            write(m_port + QLatin1Char('\t') + QString::fromUtf8(pending.left(end + 1)));
            pending.remove(0, end + 1);
        }
    }

    void ended()
    {
        if (m_done)
            return;
        m_done = true;
        if (m_json)
            m_document += m_process.readAllStandardOutput();
        else
            passOn(m_out, m_process.readAllStandardOutput(), writeOut);
        passOn(m_err, m_process.readAllStandardError(), writeErr);
        // A last line without its line end is still a line.
        if (!m_out.isEmpty())
            passOn(m_out, "\n", writeOut);
        if (!m_err.isEmpty())
            passOn(m_err, "\n", writeErr);
        if (m_process.error() == QProcess::FailedToStart) {
            m_failure =
                QStringLiteral("korva-cli could not be started for %1: %2").arg(m_port, m_process.errorString());
        } else if (m_process.exitStatus() != QProcess::NormalExit) {
            m_failure = QStringLiteral("the run for %1 ended abnormally").arg(m_port);
        } else {
            m_status = m_process.exitCode();
        }
        if (!m_failure.isEmpty()) {
            m_status = ExitUnusable;
            writeErr(m_port + QStringLiteral("\tkorva-cli: ") + m_failure + QLatin1Char('\n'));
        }
    }

    QString m_port;
    bool m_json;
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
    QByteArray m_document;
    QString m_failure;
    int m_status = ExitUnusable;
    bool m_done = false;
};

// The arguments of one port's run: the same options with this port alone, {port} filled in where a file
// is named.
QStringList argumentsFor(const CliOptions &options, const CliCommand &command, const QString &port)
{
    CliOptions own = options;
    own.ports = QStringList{port};
    expandPortPattern(own, command, port);
    return cliArguments(own);
}

int usage(const CliOptions &options, const QString &message)
{
    CliReport report(options.json);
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
    const QString name = portFileName(port);
    const int file = command.traits.portFileArgument;
    if (file != CliCommand::NoFileArgument && file < options.arguments.size())
        options.arguments[file].replace(PortPattern, name);
    if (options.logFile)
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

    std::vector<std::unique_ptr<PortRun>> runs;
    for (const QString &port : options.ports)
        runs.push_back(std::make_unique<PortRun>(port, options.json));
    for (qsizetype i = 0; i < options.ports.size(); ++i)
        runs[size_t(i)]->start(argumentsFor(options, command, options.ports[i]));
    sleepUntil([&] { return std::all_of(runs.begin(), runs.end(), [](const auto &run) { return run->isDone(); }); });

    int worst = ExitSuccess;
    QJsonArray documents;
    for (const auto &run : runs) {
        worst = std::max(worst, run->status());
        documents.append(run->document(options.command));
    }
    if (options.json)
        writeOut(QString::fromUtf8(QJsonDocument(documents).toJson(QJsonDocument::Indented)));
    return worst;
}
