// The command-line conventions of the three programs, checked against their own help texts so that a
// command or option added later cannot be left out: --version, the manual pages (docs/*.1) naming every
// command and option --help names, bash completion of korva-cli and korva-sim (sourced into bash and
// asked as bash asks it), and korva-cli's progress line, shown on a terminal and never in a pipe.

#include "tests/support/CliHelp.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int RunLimitMs = 60000;

const QString CliPath = QStringLiteral(KORVA_CLI_PATH);
const QString SimPath = QStringLiteral(KORVA_SIM_PATH);
const QString ProgramPath = QStringLiteral(CONF_KORVA_PATH);

QString sourceFile(const QString &relative)
{
    return QStringLiteral(KORVA_SOURCE_DIR "/") + relative;
}

ProgramRun run(const QString &program, const QStringList &arguments)
{
    return runProgram(program, arguments, QProcessEnvironment::systemEnvironment(), RunLimitMs);
}

// korva-cli's help and every command's own.
QStringList everyCliHelp()
{
    const QString general = run(CliPath, {QStringLiteral("--help")}).out;
    QStringList all{general};
    for (const QString &command : CliHelp::commands(general))
        all.append(run(CliPath, {command, QStringLiteral("--help")}).out);
    return all;
}

// A manual page's tag lines (the line after each .TP), as a reader sees them: fonts and escapes gone.
struct ManPage
{
    QStringList tags;        // every tag line of the page
    QStringList commandTags; // those of its COMMANDS section
};

QString plainRoff(QString line)
{
    static const QRegularExpression macro(QStringLiteral("^\\.[A-Z]+ ?"));
    static const QRegularExpression font(QStringLiteral("\\\\f[BIRP]"));
    line.remove(macro);
    line.remove(font);
    line.replace(QLatin1String("\\-"), QLatin1String("-"));
    line.remove(QLatin1Char('"'));
    return line;
}

ManPage readManPage(const QString &name)
{
    ManPage page;
    const QStringList lines = QString::fromUtf8(fileBytes(sourceFile(QStringLiteral("docs/") + name))).split('\n');
    QString section;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(QLatin1String(".SH ")))
            section = plainRoff(lines[i]).trimmed();
        if (lines[i] == QLatin1String(".TP") && i + 1 < lines.size()) {
            const QString tag = plainRoff(lines[i + 1]);
            page.tags.append(tag);
            if (section == QLatin1String("COMMANDS"))
                page.commandTags.append(tag);
        }
    }
    return page;
}

// Whether one of the lines names the word (an option, a command) as a whole word.
bool namesWord(const QStringList &lines, const QString &word)
{
    const QRegularExpression whole(QStringLiteral("(?<![\\w-])%1(?![\\w-])").arg(QRegularExpression::escape(word)));
    return std::any_of(lines.begin(), lines.end(), [&](const QString &line) { return whole.match(line).hasMatch(); });
}

// What the completion script offers: bash sources it and calls its function with the words typed so far
// (the last one being the word completed), as bash itself does on Tab.
QStringList completions(const QString &script, const QString &function, const QStringList &words,
                        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QString wordsText;
    for (const QString &word : words)
        wordsText += QStringLiteral(" '%1'").arg(word);
    const QString commands = QStringLiteral("source '%1' && COMP_WORDS=(%2) && COMP_CWORD=%3 && %4 && "
                                            "printf '%s\\n' \"${COMPREPLY[@]}\"")
                                 .arg(sourceFile(script), wordsText)
                                 .arg(words.size() - 1)
                                 .arg(function);
    QProcess bash;
    bash.setProcessEnvironment(environment);
    bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), commands});
    if (!bash.waitForFinished(30000) || bash.exitCode() != 0) {
        qWarning("bash: %s", bash.readAllStandardError().constData());
        return {QStringLiteral("<bash failed>")};
    }
    return QString::fromUtf8(bash.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

QStringList cliCompletions(const QStringList &words,
                           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    return completions(QStringLiteral("resources/completion/korva-cli"), QStringLiteral("_korva_cli"), words,
                       environment);
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Runs korva-cli with its standard error on a pseudo-terminal, as at a person's terminal: what reaches
// the terminal, and the standard output apart.
struct TerminalRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray terminal;
};

TerminalRun runOnTerminal(const QStringList &arguments)
{
    TerminalRun result;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        qWarning("no pseudo-terminal");
        return result;
    }
    const QByteArray slavePath = ::ptsname(master);
    const int slave = ::open(slavePath.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    QProcess process;
    process.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(CliPath, arguments);
    // The terminal is read while the program runs, so that it never blocks on a full terminal.
    waitUntil(
        [&] {
            char buffer[4096];
            ssize_t n = 0;
            while ((n = ::read(master, buffer, sizeof buffer)) > 0)
                result.terminal.append(buffer, n);
            return process.state() == QProcess::NotRunning;
        },
        RunLimitMs);
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(master, buffer, sizeof buffer)) > 0)
        result.terminal.append(buffer, n);
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    ::close(slave);
    ::close(master);
    return result;
}

} // namespace

class TstCliConventions : public QObject
{
    Q_OBJECT

private slots:
    void versionOfEveryProgram_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("name");
        QTest::newRow("korva-cli") << CliPath << "korva-cli";
        QTest::newRow("korva-sim") << SimPath << "korva-sim";
        QTest::newRow("conf_korva") << ProgramPath << "conf_korva";
    }

    void versionOfEveryProgram()
    {
        QFETCH(QString, program);
        QFETCH(QString, name);
        const ProgramRun version = run(program, {QStringLiteral("--version")});
        QCOMPARE(version.exitCode, 0);
        QCOMPARE(version.out,
                 QStringLiteral("%1 (Conf_KORVA) %2.%3\n").arg(name).arg(KORVA_VERSION_MAJOR).arg(KORVA_VERSION_MINOR));
        QVERIFY(version.err.isEmpty());
    }

    // An option that a program does not answer is refused, never taken for a start.
    void unknownOptionsAreRefused_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("korva-cli") << CliPath;
        QTest::newRow("korva-sim") << SimPath;
    }

    void unknownOptionsAreRefused()
    {
        QFETCH(QString, program);
        for (const char *option : {"--help-all", "--versions"}) {
            const ProgramRun refused = run(program, {QLatin1String(option)});
            QCOMPARE(refused.exitCode, 2);
            QVERIFY2(refused.out.isEmpty(), qPrintable(refused.out));
            QVERIFY2(refused.err.contains(QStringLiteral("Unknown option '%1'").arg(QLatin1String(option + 2))),
                     qPrintable(refused.err));
        }
    }

    // Every option that a program's help names stands as a tag of its manual page, and every option a
    // tag names is one the program has; every korva-cli command has its entry under COMMANDS.
    void manualPagesFollowTheHelp_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("helps");
        QTest::newRow("korva-cli") << "korva-cli.1" << everyCliHelp();
        QTest::newRow("korva-sim") << "korva-sim.1" << QStringList{run(SimPath, {QStringLiteral("--help")}).out};
        QTest::newRow("conf_korva") << "conf_korva.1" << QStringList{run(ProgramPath, {QStringLiteral("--help")}).out};
    }

    void manualPagesFollowTheHelp()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, helps);
        const ManPage manual = readManPage(page);
        QVERIFY2(!manual.tags.isEmpty(), qPrintable(page));
        QStringList options;
        for (const QString &help : helps)
            options += CliHelp::options(help);
        options.removeDuplicates();
        QVERIFY2(options.contains(QStringLiteral("--help")) && options.contains(QStringLiteral("--version")),
                 qPrintable(helps.first()));
        for (const QString &option : options)
            QVERIFY2(namesWord(manual.tags, option),
                     qPrintable(QStringLiteral("docs/%1 has no entry for %2, which --help names").arg(page, option)));
        static const QRegularExpression tagOption(QStringLiteral("(?<![\\w-])--?[a-z][a-z0-9-]*"));
        for (const QString &tag : manual.tags) {
            for (const QRegularExpressionMatch &match : tagOption.globalMatch(tag))
                QVERIFY2(
                    options.contains(match.captured()),
                    qPrintable(QStringLiteral("docs/%1 names %2, which --help does not").arg(page, match.captured())));
        }
        if (page != QLatin1String("korva-cli.1"))
            return;
        for (const QString &command : CliHelp::commands(helps.first()))
            QVERIFY2(std::any_of(manual.commandTags.begin(), manual.commandTags.end(),
                                 [&](const QString &tag) {
                                     return tag.section(QLatin1Char(' '), 0, 0) == command
                                            || tag.startsWith(command + QLatin1Char(','));
                                 }),
                     qPrintable(QStringLiteral("docs/korva-cli.1 has no COMMANDS entry for %1").arg(command)));
    }

    // Completion offers what the help names: every command, every option, the sections after each command
    // whose help lists them, and every parameter after set.
    void completionOffersWhatTheHelpNames()
    {
        const QString general = run(CliPath, {QStringLiteral("--help")}).out;
        const QStringList commands = CliHelp::commands(general);
        QCOMPARE(sorted(cliCompletions({"korva-cli", ""})), sorted(commands));
        QCOMPARE(sorted(cliCompletions({"korva-cli", "--port", "COM1", "--json", ""})), sorted(commands));
        // The options that stand before the command: those the help names above its list of commands
        // (the list shows each command's own options in its call).
        const QString globalPart = general.left(general.indexOf(QLatin1String("\nCommands:\n")));
        QCOMPARE(sorted(cliCompletions({"korva-cli", "-"})), sorted(CliHelp::options(globalPart)));
        for (const QString &command : commands) {
            const QString help = run(CliPath, {command, QStringLiteral("--help")}).out;
            if (help.contains(QLatin1String("\nSections:")))
                QVERIFY2(cliCompletions({"korva-cli", command, ""}) == QStringList({"comm", "saving", "all"})
                             || cliCompletions({"korva-cli", command, "plant.CNF", ""})
                                    == QStringList({"comm", "saving", "all"}),
                         qPrintable(command));
        }
        QCOMPARE(cliCompletions({"korva-cli", "get", ""}), QStringList({"comm", "saving", "all"}));
        QCOMPARE(cliCompletions({"korva-cli", "--port", "COM1", "get", "s"}), QStringList({"saving"}));
        // diff's second word is a section or, once begun, the second file of two.
        QVERIFY(cliCompletions({"korva-cli", "diff", "a.CNF", "/"}).contains("/tmp"));

        // The parameters, as set's help lists them, and the values of a list.
        const QString set = run(CliPath, {QStringLiteral("set"), QStringLiteral("--help")}).out;
        QStringList parameters;
        static const QRegularExpression row(QStringLiteral("^  (\\S+) +[A-Z]  "), QRegularExpression::MultilineOption);
        for (const QRegularExpressionMatch &match : row.globalMatch(set))
            parameters.append(match.captured(1));
        QCOMPARE(parameters.size(), 14);
        QCOMPARE(sorted(cliCompletions({"korva-cli", "set", ""})), sorted(parameters));
        QCOMPARE(cliCompletions({"korva-cli", "set", "parity", ""}), QStringList({"N", "E", "O"}));
        QCOMPARE(cliCompletions({"korva-cli", "--baud", "a"}), QStringList({"auto"}));
        QCOMPARE(cliCompletions({"korva-cli", "clock", ""}), QStringList({"set", "sync", "--help"}));
    }

    // --port (-p) is completed from the Com numbers, the paths of ports.conf and the adapters' stable
    // names, also after the commas of a list; the short options take their values as the long ones do.
    void completionOffersThePorts_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("offered");
        QStringList everyPort;
        for (int n = 1; n <= 16; ++n)
            everyPort << QStringLiteral("COM%1").arg(n);
        everyPort << "/dev/serial/by-id/usb-KORVA_TEST_A1-if00-port0"
                  << "/dev/ttyKORVA9";
        const QDir byId(QStringLiteral("/dev/serial/by-id"));
        for (const QString &name : byId.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            everyPort << byId.filePath(name);
        QTest::newRow("--port") << QStringList{"korva-cli", "--port", ""} << everyPort;
        QTest::newRow("-p, after a comma") << QStringList{"korva-cli", "-p", "COM2,COM1"}
                                           << QStringList{"COM2,COM1",  "COM2,COM10", "COM2,COM11", "COM2,COM12",
                                                          "COM2,COM13", "COM2,COM14", "COM2,COM15", "COM2,COM16"};
        QTest::newRow("a path of ports.conf")
            << QStringList{"korva-cli", "--json", "-p", "/dev/serial/by-id/usb-KORVA_T"}
            << QStringList{"/dev/serial/by-id/usb-KORVA_TEST_A1-if00-port0"};
        QTest::newRow("the command after -p's value")
            << QStringList{"korva-cli", "-p", "COM1", "ver"} << QStringList{"versions"};
        QTest::newRow("-b") << QStringList{"korva-cli", "-b", "11"} << QStringList{"115200"};
        QTest::newRow("the command after -b's value")
            << QStringList{"korva-cli", "-b", "9600", "pi"} << QStringList{"ping"};
    }

    void completionOffersThePorts()
    {
        QFETCH(QStringList, words);
        QFETCH(QStringList, offered);
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Conf_KORVA")));
        QFile portsFile(home.filePath(QStringLiteral("Conf_KORVA/ports.conf")));
        QVERIFY(portsFile.open(QIODevice::WriteOnly));
        portsFile.write("# adapters of the bench\n"
                        "Com5=/dev/serial/by-id/usb-KORVA_TEST_A1-if00-port0\n"
                        "  COM9 = /dev/ttyKORVA9 9600,N,8,1 none\n"
                        "Com7 /dev/not-a-line\n");
        portsFile.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        QCOMPARE(sorted(cliCompletions(words, environment)), sorted(offered));
    }

    void simCompletionOffersEveryOption()
    {
        const QStringList options = CliHelp::options(run(SimPath, {QStringLiteral("--help")}).out)
                                        .filter(QRegularExpression(QStringLiteral("^--")));
        QStringList offered = completions(QStringLiteral("resources/completion/korva-sim"),
                                          QStringLiteral("_korva_sim"), {"korva-sim", "--"});
        for (const QString &option : options)
            QVERIFY2(offered.contains(option), qPrintable(QStringLiteral("korva-sim completion lacks ") + option));
        QCOMPARE(offered.size(), options.size());
    }

    // Long work shows how far it has got on a terminal, and writes nothing of it into a pipe or a file.
    void progressOnATerminalOnly()
    {
        SimProcess first;
        SimProcess second;
        QVERIFY(first.start());
        QVERIFY(second.start());
        const QStringList severalPorts{"--port", first.path() + QLatin1Char(',') + second.path(), "versions"};
        const QStringList scan{"--port", first.path(), "--baud", "auto", "--timeout", "200", "scan"};

        const TerminalRun many = runOnTerminal(severalPorts);
        QCOMPARE(many.exitCode, 0);
        QVERIFY2(many.terminal.contains("versions: 0 of 2 ports done, "), many.terminal.constData());
        QVERIFY2(many.terminal.contains("versions: 2 of 2 ports done, "), many.terminal.constData());
        // The line is cleared at the end, and the output itself stays clean.
        QVERIFY2(many.terminal.endsWith("\r\x1b[K"), many.terminal.constData());
        QCOMPARE(many.out.count('\n'), 4);
        QVERIFY(!many.out.contains("ports done"));

        const TerminalRun scanned = runOnTerminal(scan);
        static const QRegularExpression scanLine(
            QStringLiteral("scan: [0-9]+ of [0-9]+ ports done, trying 115200,N,8,1, [0-9]+\\.[0-9] s"));
        QVERIFY2(scanLine.match(QString::fromUtf8(scanned.terminal)).hasMatch(), scanned.terminal.constData());
        QVERIFY(scanned.out.contains("hardware VEM02-B"));

        // With --json, or with standard error in a pipe, there is no progress at all.
        const TerminalRun json = runOnTerminal(QStringList{"--json"} + severalPorts);
        QVERIFY2(!json.terminal.contains("ports done"), json.terminal.constData());
        for (const QStringList &arguments : {severalPorts, scan}) {
            const ProgramRun piped = run(CliPath, arguments);
            QVERIFY2(!piped.err.contains(QLatin1String("ports done")) && !piped.err.contains(QLatin1Char('\r')),
                     qPrintable(piped.err));
        }
    }
};

QTEST_MAIN(TstCliConventions)
#include "tst_cli_conventions.moc"
