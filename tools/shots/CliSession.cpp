/*
 * Runs a fixed list of korva-cli commands, each as its own process, and gathers the lines a
 * terminal would have shown. The commands share one temporary folder, so a later one can read the
 * file that an earlier one saved. The first command that does not finish, or ends with another
 * status than planned, stops the run and leaves its reason in m_error. Call markdown() after run()
 * has returned true, since a failed run leaves only the commands before the failure in m_lines.
 */
#include "tools/shots/CliSession.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

constexpr int kCommandLimitMs = 60000; // generous: the build may run under sanitizers on a busy machine
constexpr int kTabWidth = 8;

} // namespace

CliSession::CliSession(const QString &cliPath, const QString &devicePath) : m_cliPath(cliPath), m_devicePath(devicePath)
{
}

bool CliSession::run()
{
    // Read the device, keep its configuration in a file, change one value, see the difference, and have a
    // word refused where the device wants a code, before anything is sent. The manuals describe these steps.
    const QList<Command> commands{
        {{QStringLiteral("versions")}, 0},
        {{QStringLiteral("status")}, 0},
        {{QStringLiteral("get"), QStringLiteral("comm")}, 0},
        {{QStringLiteral("save"), QStringLiteral("all"), QStringLiteral("plant.CNF")}, 0},
        {{QStringLiteral("set"), QStringLiteral("timeout"), QStringLiteral("100")}, 0},
        {{QStringLiteral("diff"), QStringLiteral("plant.CNF")}, 1},
        {{QStringLiteral("set"), QStringLiteral("parity"), QStringLiteral("Even")}, 2},
    };
    // Has to outlive the loop below: the folder and its contents are removed when this object goes
    // out of scope.
    QTemporaryDir workingFolder; // where plant.CNF is kept
    if (!workingFolder.isValid()) {
        m_error = QStringLiteral("no temporary folder to work in");
        return false;
    }
    m_lines.clear();
    for (const Command &command : commands) {
        if (!runOne(command, workingFolder.path()))
            return false;
    }
    return true;
}

bool CliSession::runOne(const Command &command, const QString &workingFolder)
{
    // The transcript shows COM1, while the real device path reaches the tool only through
    // KORVA_COM1 in its environment.
    const QStringList arguments = QStringList{QStringLiteral("--port"), QStringLiteral("COM1")} + command.arguments;
    const QString typed = QStringLiteral("korva-cli ") + arguments.join(QLatin1Char(' '));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORVA_COM1"), m_devicePath);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), workingFolder);
    QProcess cli;
    cli.setProcessEnvironment(environment);
    cli.setWorkingDirectory(workingFolder);
    cli.setProcessChannelMode(QProcess::MergedChannels);
    cli.start(m_cliPath, arguments);
    // Also false when the program could not be started, not just when the limit passes.
    if (!cli.waitForFinished(kCommandLimitMs) || cli.exitStatus() != QProcess::NormalExit) {
        cli.kill();
        cli.waitForFinished();
        m_error = QStringLiteral("\"%1\" did not finish: %2").arg(typed, cli.errorString());
        return false;
    }
    const QString output = QString::fromUtf8(cli.readAll());
    // A nonzero status can be the planned one: diff is meant to end with 1, and the refused parity
    // word with 2.
    if (cli.exitCode() != command.exitStatus) {
        m_error = QStringLiteral("\"%1\" ended with status %2 instead of %3: %4")
                      .arg(typed)
                      .arg(cli.exitCode())
                      .arg(command.exitStatus)
                      .arg(output.trimmed());
        return false;
    }
    m_lines.append(QStringLiteral("$ ") + typed);
    const QStringList printed = output.split(QLatin1Char('\n'));
    // "a\nb\n" splits into "a", "b" and an empty string; only that last empty piece is dropped, so
    // blank lines within the output stay.
    for (qsizetype i = 0; i < printed.size(); ++i) {
        if (i == printed.size() - 1 && printed[i].isEmpty())
            break; // the line end of the last line
        m_lines.append(expandTabs(printed[i]));
    }
    return true;
}

QString CliSession::markdown() const
{
    return QStringLiteral("```\n") + m_lines.join(QLatin1Char('\n')) + QStringLiteral("\n```\n");
}

QString CliSession::expandTabs(const QString &line)
{
    QString expanded;
    for (const QChar c : line) {
        // The fill depends on the column reached so far: after "ab" a tab adds 8 - 2 = 6 spaces,
        // and at column 8 it adds a full 8.
        if (c == QLatin1Char('\t'))
            expanded += QString(kTabWidth - expanded.size() % kTabWidth, QLatin1Char(' '));
        else
            expanded += c;
    }
    return expanded;
}
