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

// A run of each command that works against a simulated board whose file is @FILE, in an order in which
// each finds what it needs (save makes the file that show, put and diff read). A command that the tool
// has and this table lacks fails the test: add its runs here, and its schema as docs/schema/NAME.schema.json.
const QList<QPair<QString, QStringList>> WorkingRuns{
    {"versions", {}},
    {"status", {}},
    {"clear-errors", {}},
    {"clock", {}},
    {"clock", {"set", "07/03/2009", "09:05:03"}},
    {"clock", {"sync"}},
    {"get", {"comm"}},
    {"get", {"all"}},
    {"set", {"baud", "9600"}},
    {"set", {"group-time", "25"}},
    {"set", {"label", "PLANT-7"}},
    {"save", {"all", "@FILE"}},
    {"show", {"@FILE"}},
    {"put", {"saving", "@FILE"}},
    {"diff", {"@FILE"}},
    {"send", {"v"}},
    {"scan", {}},
    {"ping", {"-c", "3", "-i", "0"}},
    {"check", {"--reference", "@FILE"}},
    {"apply", {"--check", "@FILE"}},
    {"apply", {"--set", "label=APPLIED", "@FILE", "saving"}},
    {"ports", {}},
};

// Commands that list every port by themselves and refuse --port.
const QStringList CommandsOfNoPort{QStringLiteral("ports")};

QStringList commandsOfTheTool()
{
    return CliHelp::commands(runProgram(QStringLiteral(KORVA_CLI_PATH), {QStringLiteral("--help")},
                                        QProcessEnvironment::systemEnvironment(), RunLimitMs)
                                 .out);
}

// Why the output is not valid against the command's schema, or nothing.
std::optional<QString> schemaFaults(const QString &command, const QString &output)
{
    QProcess validator;
    validator.start(Python, {Validator, SchemaFolder, command});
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

    QStringList withFile(QStringList arguments) const
    {
        arguments.replaceInStrings(QStringLiteral("@FILE"), m_dir.filePath(QStringLiteral("plant.CNF")));
        return arguments;
    }

    // Validates the output of one run against the command's schema and checks the keys' style.
    static void expectValid(const QString &command, const ProgramRun &run)
    {
        QVERIFY2(run.ended, qPrintable(command));
        if (const auto faults = schemaFaults(command, run.out))
            QFAIL(qPrintable(QStringLiteral("korva-cli %1: %2").arg(command, *faults)));
        QStringList badKeys;
        collectBadKeys(QJsonDocument::fromJson(run.out.toUtf8()).object(), QString(), badKeys);
        collectBadKeys(QJsonDocument::fromJson(run.out.toUtf8()).array(), QString(), badKeys);
        QVERIFY2(badKeys.isEmpty(),
                 qPrintable(command + QStringLiteral(": keys not snake_case: ") + badKeys.join(' ')));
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
            const bool run =
                std::any_of(WorkingRuns.begin(), WorkingRuns.end(), [&](const auto &r) { return r.first == command; });
            QVERIFY2(run, qPrintable(QStringLiteral("%1 has no run in WorkingRuns of tst_cli_schema").arg(command)));
        }
    }

    // What every command prints when it works is valid, and ok.
    void workingRunsAreValid()
    {
        for (const auto &[command, arguments] : WorkingRuns) {
            const QStringList port =
                CommandsOfNoPort.contains(command) ? QStringList{} : QStringList{"--port", m_sim.path()};
            const ProgramRun run = runCli(port + QStringList{"--json", command} + withFile(arguments));
            QVERIFY2(run.exitCode == 0, qPrintable(command + QLatin1Char(' ') + arguments.join(' ') + ": " + run.err));
            QCOMPARE(run.json().value("ok").toBool(), true);
            expectValid(command, run);
        }
    }

    // A port that is not there, a command line that is wrong, or a board that refuses everything: the
    // documents of failures are valid too, and say what failed.
    void failuresAreValid()
    {
        SimProcess refusing;
        QVERIFY(refusing.start({"--refuse", "vzZtTcCrRpPsShHaAoOfFdDiIgGlLbBeE"}));
        for (const QString &command : commandsOfTheTool()) {
            QStringList arguments;
            for (const auto &[name, own] : WorkingRuns) {
                if (name == command) {
                    arguments = withFile(own);
                    break;
                }
            }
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
