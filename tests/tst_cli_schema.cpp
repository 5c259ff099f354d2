// korva-cli's --json documents against their schemas under docs/schema/, validated with Debian's
// python3-jsonschema: every command of the tool (as its --help lists them) run against korva-sim, when it
// works, when its port is missing and when its command line is wrong, on one port and on several; and the
// conventions that every document keeps (ports as port and path, numbers as numbers, snake_case keys,
// milliseconds to the microsecond).

#include "tests/support/CliHelp.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

constexpr int RunLimitMs = 60000;

const QString SchemaFolder = QStringLiteral(KORVA_SOURCE_DIR "/docs/schema");
const QString Validator = QStringLiteral(KORVA_SOURCE_DIR "/tests/validate_json.py");
// Debian's interpreter, with Debian's python3-jsonschema (scripts/deps installs it).
const QString Python = QStringLiteral("/usr/bin/python3");

// Every shape of document that the manual and the man page describe, one row each: the options before
// the command, the command, its arguments and the status the run ends with. The rows run in this order
// against simulated boards, each finding what it needs (save makes the files that show, put and diff
// read; clock set puts the clock off so that clock sync --if-off sets it). @SIM and @SECOND are two
// boards, @REFUSING one that refuses "v", @FILE a configuration file of both sections, @COMM one of the
// communication section alone, @DIR a folder. Without --port the row works on @SIM, and without --json,
// -j or --jsonl (check takes its own too) it asks for --json. A command that the tool has and this
// table lacks fails the test (add its rows here, and its schema as docs/schema/NAME.schema.json), and
// so does an option that a help text names and no row gives, unless it leaves the document's shape
// alone (ShapeNeutralOptions).
struct Variant
{
    const char *name;
    QStringList options;
    QString command;
    QStringList arguments;
    int status = 0;
    QJsonObject holds = {}; // members the document must hold with these values, where the row is about them
};

const QList<Variant> Variants{
    {"versions", {}, "versions", {}},
    {"status", {}, "status", {}},
    {"clear-errors", {}, "clear-errors", {}},
    {"clock read", {}, "clock", {}},
    {"clock set", {}, "clock", {"set", "07/03/2009", "09:05:03"}},
    {"clock sync --if-off, clock off: set", {}, "clock", {"sync", "--if-off", "5"}, 0, {{"set", true}}},
    {"clock sync --if-off, clock within: not set", {}, "clock", {"sync", "--if-off", "5"}, 0, {{"set", false}}},
    {"clock sync", {}, "clock", {"sync"}},
    {"clock sync --utc", {}, "clock", {"sync", "--utc"}},
    {"get comm", {}, "get", {"comm"}},
    {"get saving", {}, "get", {"saving"}},
    {"get all", {}, "get", {"all"}},
    {"set a number", {}, "set", {"baud", "9600"}},
    {"set a number with a dash", {}, "set", {"group-time", "25"}},
    {"set a text", {}, "set", {"label", "PLANT-7"}},
    {"save all", {}, "save", {"all", "@FILE"}},
    {"save comm", {}, "save", {"comm", "@COMM"}},
    {"show", {}, "show", {"@FILE"}},
    {"show a file without saving", {}, "show", {"--format", "text", "@COMM"}},
    {"put", {}, "put", {"saving", "@FILE"}},
    {"diff, nothing differs", {}, "diff", {"@FILE"}},
    {"diff one section", {}, "diff", {"@FILE", "comm"}},
    {"diff, a section skipped", {}, "diff", {"@COMM"}},
    {"diff two files", {}, "diff", {"@FILE", "@FILE"}},
    {"diff two files, a section skipped", {}, "diff", {"@COMM", "@FILE", "all"}},
    {"set what diff finds", {}, "set", {"label", "OTHER"}},
    {"diff, something differs", {}, "diff", {"@FILE"}, 1},
    {"apply --check", {}, "apply", {"--check", "@FILE"}},
    {"apply --backup", {}, "apply", {"--backup", "@DIR", "@FILE", "saving"}},
    {"apply --set", {}, "apply", {"--set", "label=APPLIED", "@FILE", "saving"}},
    {"apply, unchanged", {}, "apply", {"@FILE", "comm"}},
    {"send, accepted", {}, "send", {"v"}},
    {"send, refused", {"--port", "@REFUSING"}, "send", {"v"}, 1},
    {"scan", {}, "scan", {}},
    {"scan --baud auto", {"--baud", "auto", "--timeout", "300"}, "scan", {}},
    {"scan, a port given that is missing", {"--port", "/nonexistent/tty"}, "scan", {}},
    {"ping", {}, "ping", {"-c", "3", "-i", "0"}},
    {"ping, rounds lost", {"--port", "@REFUSING", "--timeout", "300"}, "ping", {"-c", "2", "-i", "0"}, 1},
    {"check", {}, "check", {}},
    {"check --reference, differences", {}, "check", {"--reference", "@FILE"}, 1},
    {"check --reference, a section skipped", {}, "check", {"--reference", "@COMM"}},
    {"check, problems", {}, "check", {"--min-firmware", "9.99", "--max-clock-offset", "1", "--utc"}, 1},
    {"check --textfile", {}, "check", {"--textfile", "@DIR", "--textfile-name", "schema.prom"}},
    {"check, a port down", {"--port", "@SIM,/nonexistent/tty"}, "check", {}, 1},
    {"check --jsonl", {"--port", "@SIM,@SECOND"}, "check", {"--jsonl"}},
    {"ports", {}, "ports", {}},
    {"-j", {"-j"}, "versions", {}},
    {"--jsonl, one document", {"--jsonl"}, "clock", {"sync", "--if-off", "5"}},
    {"several ports", {"--port", "@SIM,@SECOND,/nonexistent/tty"}, "get", {"all"}, 3},
    {"--jsonl, several ports", {"--jsonl", "--port", "@SIM,@SECOND"}, "versions", {}},
    {"--jsonl, check of several ports", {"--jsonl", "--port", "@SIM,@SECOND"}, "check", {}},
    {"commission",
     {"--jsonl"},
     "commission",
     {"--once", "--operator", "Ada", "--batch", "B-1", "--min-firmware", "2.00", "--clock-sync", "--max-clock-offset",
      "5", "--utc", "--record", "@DIR/bench.jsonl", "--record", "@DIR/bench.csv", "@FILE"}},
    {"commission, a unit that fails",
     {"--jsonl"},
     "commission",
     {"--once", "--min-firmware", "9.99", "@FILE", "saving"},
     1},
};

// Options that a help text names but that leave every document's shape as it is: they choose how the
// line is driven, what is logged, or how long to wait, or print no document at all.
const QStringList ShapeNeutralOptions{"-p", "-b", "--baud", "--parity", "--stop", "--flow", "--log", "--log-file",
                                      "--log-format", "--timeout", "--wait", "--help", "-h", "--version", "-V", "-c",
                                      "-i", "--csv",
                                      // how a network line connects: the documents are the same
                                      "--connect-timeout", "--ca", "--cert", "--key"};

// The options of a row that ask for JSON: without one, the row asks for --json.
bool asksForJson(const QStringList &options)
{
    return options.contains("--json") || options.contains("-j") || options.contains("--jsonl");
}

bool givesPort(const QStringList &options)
{
    return options.contains("--port") || options.contains("-p");
}

// Commands that list every port by themselves and refuse --port.
const QStringList CommandsOfNoPort{QStringLiteral("ports")};

QStringList commandsOfTheTool()
{
    return CliHelp::commands(runProgram(QStringLiteral(KORVA_CLI_PATH), {QStringLiteral("--help")},
                                        QProcessEnvironment::systemEnvironment(), RunLimitMs)
                                 .out);
}

// Why the output is not valid against the command's schema, or nothing.
// lines: the output is JSON Lines, one document a line.
std::optional<QString> schemaFaults(const QString &command, const QString &output, bool lines = false)
{
    QProcess validator;
    validator.start(Python,
                    QStringList{Validator, SchemaFolder, command} + (lines ? QStringList{"--lines"} : QStringList{}));
    if (!validator.waitForStarted(10000))
        return QStringLiteral("%1 did not start").arg(Python);
    validator.write(output.toUtf8());
    validator.closeWriteChannel();
    if (!validator.waitForFinished(60000))
        return QStringLiteral("the validator did not end");
    if (validator.exitStatus() == QProcess::NormalExit && validator.exitCode() == 0)
        return std::nullopt;
    return QString::fromUtf8(validator.readAllStandardError()) + QStringLiteral("\nin:\n") + output;
}

// The keys of a document and of everything in it that are not snake_case.
void collectBadKeys(const QJsonValue &value, const QString &where, QStringList &bad)
{
    static const QRegularExpression snakeCase(QStringLiteral("^[a-z][a-z0-9]*(_[a-z0-9]+)*$"));
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto member = object.begin(); member != object.end(); ++member) {
            if (!snakeCase.match(member.key()).hasMatch())
                bad.append(where + QLatin1Char('/') + member.key());
            collectBadKeys(member.value(), where + QLatin1Char('/') + member.key(), bad);
        }
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            collectBadKeys(array[i], where + QLatin1Char('/') + QString::number(i), bad);
    }
}

} // namespace

class TstCliSchema : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    SimProcess m_sim;
    SimProcess m_second;
    SimProcess m_refusing; // answers "v" with "0 >"

    // The tool with Com1 naming the simulated board and the other Com ports nothing, so that scan is quick
    // and finds one device.
    ProgramRun runCli(const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (int n = 1; n <= 16; ++n)
            environment.insert(QStringLiteral("KORVA_COM%1").arg(n),
                               n == 1 ? m_sim.path() : QStringLiteral("/nonexistent/korva"));
        return runProgram(QStringLiteral(KORVA_CLI_PATH), arguments, environment, RunLimitMs);
    }

    // The table's placeholders filled in.
    QStringList filled(QStringList words) const
    {
        words.replaceInStrings(QStringLiteral("@FILE"), m_dir.filePath(QStringLiteral("plant.CNF")));
        words.replaceInStrings(QStringLiteral("@COMM"), m_dir.filePath(QStringLiteral("comm-only.CNF")));
        words.replaceInStrings(QStringLiteral("@DIR"), m_dir.path());
        words.replaceInStrings(QStringLiteral("@SIM"), m_sim.path());
        words.replaceInStrings(QStringLiteral("@SECOND"), m_second.path());
        words.replaceInStrings(QStringLiteral("@REFUSING"), m_refusing.path());
        return words;
    }

    // The whole command line of a row of the table.
    QStringList commandLine(const Variant &variant) const
    {
        QStringList line = variant.options;
        if (!givesPort(line) && !CommandsOfNoPort.contains(variant.command))
            line = QStringList{"--port", "@SIM"} + line;
        if (!asksForJson(line) && !variant.arguments.contains("--jsonl"))
            line.prepend("--json");
        return filled(line + QStringList{variant.command} + variant.arguments);
    }

    // Validates the output of one run against the command's schema and checks the keys' style; as JSON
    // Lines, each line is one whole document.
    static void expectValid(const QString &command, const ProgramRun &run, bool lines = false)
    {
        QVERIFY2(run.ended, qPrintable(command));
        if (const auto faults = schemaFaults(command, run.out, lines))
            QFAIL(qPrintable(QStringLiteral("korva-cli %1: %2").arg(command, *faults)));
        QStringList badKeys;
        const QStringList documents = lines ? run.out.split('\n', Qt::SkipEmptyParts) : QStringList{run.out};
        for (const QString &text : documents) {
            const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
            QVERIFY2(!document.isNull(), qPrintable(QStringLiteral("not one JSON document: ") + text));
            collectBadKeys(document.object(), QString(), badKeys);
            collectBadKeys(document.array(), QString(), badKeys);
        }
        QVERIFY2(badKeys.isEmpty(),
                 qPrintable(command + QStringLiteral(": keys not snake_case: ") + badKeys.join(' ')));
    }

    // The arguments of the command's first row that works on the board alone, for runs that make it fail.
    QStringList workingArguments(const QString &command) const
    {
        for (const Variant &variant : Variants) {
            if (variant.command == command && variant.options.isEmpty() && variant.status == 0)
                return filled(variant.arguments);
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(QFile::exists(Python), "Debian's python3 is missing: scripts/deps installs it");
        QProcess probe;
        probe.start(Python, {QStringLiteral("-c"), QStringLiteral("import jsonschema")});
        QVERIFY(probe.waitForFinished(30000));
        QVERIFY2(probe.exitCode() == 0, "python3-jsonschema is missing: scripts/deps installs it");
        QVERIFY(m_sim.start());
        QVERIFY(m_second.start());
        QVERIFY(m_refusing.start({"--refuse", "v"}));
    }

    // Every command has a schema and a run in the table above; a schema names its own command.
    void everyCommandHasASchemaAndARun()
    {
        const QStringList commands = commandsOfTheTool();
        QVERIFY2(commands.size() >= 13, qPrintable(commands.join(' ')));
        for (const QString &command : commands) {
            const QString schema = SchemaFolder + QLatin1Char('/') + command + QStringLiteral(".schema.json");
            QVERIFY2(QFile::exists(schema),
                     qPrintable(QStringLiteral("%1 has no schema: %2 is missing").arg(command, schema)));
            const QJsonObject document = QJsonDocument::fromJson(fileBytes(schema)).object();
            QCOMPARE(document.value("$id").toString(), command + QStringLiteral(".schema.json"));
            QCOMPARE(document.value("properties").toObject().value("command").toObject().value("const").toString(),
                     command);
            const bool run = std::any_of(Variants.begin(), Variants.end(),
                                         [&](const Variant &variant) { return variant.command == command; });
            QVERIFY2(run, qPrintable(QStringLiteral("%1 has no row in Variants of tst_cli_schema").arg(command)));
        }
    }

    // Every option that the help texts name, those of the tool and of each command, is given by a row of
    // the table for that command (or, before the command, by any row), or leaves the shape alone.
    void everyOptionThatShapesADocumentHasARow()
    {
        const QString general = runProgram(QStringLiteral(KORVA_CLI_PATH), {QStringLiteral("--help")},
                                           QProcessEnvironment::systemEnvironment(), RunLimitMs)
                                    .out;
        const QStringList toolOptions = CliHelp::options(general.left(general.indexOf(QLatin1String("\nCommands:\n"))));
        QVERIFY2(toolOptions.contains("--json") && toolOptions.contains("--jsonl"), qPrintable(general));
        for (const QString &option : toolOptions) {
            const bool given = std::any_of(Variants.begin(), Variants.end(), [&](const Variant &variant) {
                return commandLine(variant).contains(option);
            });
            QVERIFY2(given || ShapeNeutralOptions.contains(option),
                     qPrintable(QStringLiteral("no row of Variants gives %1").arg(option)));
        }
        for (const QString &command : commandsOfTheTool()) {
            const QString help = runProgram(QStringLiteral(KORVA_CLI_PATH), {command, QStringLiteral("--help")},
                                            QProcessEnvironment::systemEnvironment(), RunLimitMs)
                                     .out;
            for (const QString &option : CliHelp::options(help)) {
                if (toolOptions.contains(option) || ShapeNeutralOptions.contains(option))
                    continue;
                const bool given = std::any_of(Variants.begin(), Variants.end(), [&](const Variant &variant) {
                    return variant.command == command && variant.arguments.contains(option);
                });
                QVERIFY2(given, qPrintable(QStringLiteral("no row of Variants gives %1 %2").arg(command, option)));
            }
        }
    }

    // Each documented shape of each command's document is valid against the command's schema, and the
    // run ends as the row says. As JSON Lines, every port's document stands on a line of its own.
    void everyDocumentedVariantIsValid_data()
    {
        QTest::addColumn<int>("index");
        for (qsizetype i = 0; i < Variants.size(); ++i)
            QTest::newRow(Variants[i].name) << int(i);
    }

    void everyDocumentedVariantIsValid()
    {
        QFETCH(int, index);
        const Variant &variant = Variants[index];
        const QStringList line = commandLine(variant);
        const ProgramRun run = runCli(line);
        QVERIFY2(
            run.exitCode == variant.status,
            qPrintable(QStringLiteral("status %1: korva-cli %2\n%3").arg(run.exitCode).arg(line.join(' '), run.err)));
        const bool lines = line.contains("--jsonl") || variant.arguments.contains("--jsonl");
        expectValid(variant.command, run, lines);
        if (lines) {
            const qsizetype ports = filled(variant.options).join(' ').count(',') + 1;
            QCOMPARE(run.out.count('\n'), ports);
        } else if (variant.status == 0) {
            QCOMPARE(run.json().value("ok").toBool(), true);
        }
        for (auto member = variant.holds.begin(); member != variant.holds.end(); ++member)
            QCOMPARE(run.json().value(member.key()), member.value());
    }

    // A port that is not there, a command line that is wrong, or a board that refuses everything: the
    // documents of failures are valid too, and say what failed.
    void failuresAreValid()
    {
        SimProcess refusing;
        QVERIFY(refusing.start({"--refuse", "vzZtTcCrRpPsShHaAoOfFdDiIgGlLbBeE"}));
        for (const QString &command : commandsOfTheTool()) {
            const QStringList arguments = workingArguments(command);
            const QList<QStringList> failing{
                QStringList{"--port", "/nonexistent/tty", "--json", command} + arguments,
                QStringList{"--port", refusing.path(), "--timeout", "500", "--json", command} + arguments,
                QStringList{"--json", command} + arguments + QStringList{"surplus", "--surplus"},
            };
            for (const QStringList &line : failing) {
                const ProgramRun run = runCli(line);
                expectValid(command, run);
                const QJsonObject document = run.json();
                QCOMPARE(document.value("command").toString(), command);
                if (run.exitCode != 0) {
                    QCOMPARE(document.value("ok").toBool(true), false);
                    // diff reports its differences with status 1 and no error.
                    if (command != QLatin1String("diff") || run.exitCode != 1)
                        QVERIFY2(!document.value("error").toString().isEmpty(), qPrintable(line.join(' ')));
                }
            }
        }
    }

    // With several ports the output is an array of the ports' documents, each valid.
    void severalPortsAreValid()
    {
        const QString ports = m_sim.path() + QLatin1Char(',') + m_second.path() + QStringLiteral(",/nonexistent/tty");
        for (const QString &command : {QStringLiteral("versions"), QStringLiteral("get")}) {
            const QStringList arguments = command == QLatin1String("get") ? QStringList{"all"} : QStringList{};
            const ProgramRun run = runCli(QStringList{"--port", ports, "--json", command} + arguments);
            expectValid(command, run);
            const QJsonArray documents = QJsonDocument::fromJson(run.out.toUtf8()).array();
            QCOMPARE(documents.size(), 3);
            QCOMPARE(documents[2].toObject().value("port").toString(), QStringLiteral("/nonexistent/tty"));
            QCOMPARE(documents[2].toObject().value("path").toString(), QStringLiteral("/nonexistent/tty"));
        }
    }

    // A port is named alike in every document: port as the user names it, path the device behind it.
    void portsHaveOneShape_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("path");

        QTest::newRow("Com number") << QStringList{"--port", "COM1", "versions"} << "COM1"
                                    << "@SIM";
        QTest::newRow("bare number") << QStringList{"--port", "01", "versions"} << "COM1"
                                     << "@SIM";
        QTest::newRow("path") << QStringList{"--port", "@SIM", "versions"} << "@SIM"
                              << "@SIM";
        QTest::newRow("Com port that is missing") << QStringList{"--port", "COM5", "versions"} << "COM5"
                                                  << "/nonexistent/korva";
        QTest::newRow("one of several ports") << QStringList{"--port", "@SIM", "--port", "COM5", "versions"} << "COM5"
                                              << "/nonexistent/korva";
        QTest::newRow("scan") << QStringList{"scan"} << "COM1"
                              << "@SIM";
    }

    void portsHaveOneShape()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, port);
        QFETCH(QString, path);
        arguments.replaceInStrings(QStringLiteral("@SIM"), m_sim.path());
        port.replace(QStringLiteral("@SIM"), m_sim.path());
        path.replace(QStringLiteral("@SIM"), m_sim.path());
        const ProgramRun run = runCli(QStringList{"--json"} + arguments);
        const QJsonDocument output = QJsonDocument::fromJson(run.out.toUtf8());
        // The last document: of several ports', or of scan's ports, or the only one.
        QJsonObject document = output.isArray() ? output.array().last().toObject() : output.object();
        if (document.contains("ports"))
            document = document.value("ports").toArray().last().toObject();
        QCOMPARE(document.value("port").toString(), port);
        QCOMPARE(document.value("path").toString(), path);
    }

    // Numbers are numbers wherever they stand; texts stay texts, even when they look like numbers.
    void numbersAreNumbers()
    {
        QCOMPARE(runCli({"--port", m_sim.path(), "set", "label", "0042"}).exitCode, 0);
        const QJsonObject get = runCli({"--port", m_sim.path(), "--json", "get", "all"}).json();
        const QJsonObject parameters = get.value("parameters").toObject();
        for (const char *number : {"baud", "stop", "slave", "timeout", "group_time"})
            QVERIFY2(parameters.value(number).isDouble(), number);
        for (const char *text :
             {"line", "parity", "handshake", "file", "duration", "action", "label", "prefix", "suffix"})
            QVERIFY2(parameters.value(text).isString(), text);
        QCOMPARE(parameters.value("label").toString(), QStringLiteral("0042"));
        QCOMPARE(runCli({"--port", m_sim.path(), "--json", "set", "timeout", "77"}).json().value("value").toInt(), 77);
        QCOMPARE(runCli({"--port", m_sim.path(), "--json", "scan"})
                     .json()
                     .value("ports")[0]
                     .toObject()
                     .value("baud")
                     .toInt(),
                 19200);
    }

    // Round trips are in milliseconds to the microsecond: no binary fraction's noise in the document.
    void millisecondsAreRounded()
    {
        const ProgramRun run = runCli({"--port", m_sim.path(), "--json", "ping", "-c", "5", "-i", "0"});
        QCOMPARE(run.exitCode, 0);
        QList<double> times;
        for (const QJsonValue &round : run.json().value("rounds").toArray())
            times.append(round.toObject().value("ms").toDouble());
        for (const char *figure : {"min_ms", "avg_ms", "max_ms", "mdev_ms"})
            times.append(run.json().value(figure).toDouble());
        QCOMPARE(times.size(), 9);
        for (const double ms : times) {
            QVERIFY(ms >= 0);
            QVERIFY2(std::abs(ms * 1000 - std::round(ms * 1000)) < 1e-6, qPrintable(QString::number(ms, 'g', 17)));
        }
        static const QRegularExpression longFraction(QStringLiteral("\\.[0-9]{4,}"));
        QVERIFY2(!longFraction.match(run.out).hasMatch(), qPrintable(run.out));
    }
};

QTEST_MAIN(TstCliSchema)
#include "tst_cli_schema.moc"
