// korva-cli on many devices at once, against several korva-sim instances: scan (devices at different
// baud rates, a silent one, a refusing one, a port held by another program), every command that takes
// several ports with one port silent and one refusing, the {port} file name pattern, and the traffic
// log written with --log-file.

#include "config/ConfigFile.h"
#include "config/ConfigParameters.h"
#include "link/line/SerialPort.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int RunLimitMs = 90000; // a whole run, generous for the sanitizers and a loaded machine

using CliResult = ProgramRun;

// The tool with Com 1 to 16 naming nothing, unless comPorts maps some of them.
CliResult runCli(const QStringList &arguments, const QMap<int, QString> &comPorts = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (int n = 1; n <= 16; ++n)
        environment.insert(QStringLiteral("KORVA_COM%1").arg(n),
                           comPorts.value(n, QStringLiteral("/nonexistent/korva")));
    return runProgram(QStringLiteral(KORVA_CLI_PATH), arguments, environment, RunLimitMs);
}

// How many processes have pid for their parent, from /proc.
int childProcesses(qint64 pid)
{
    int count = 0;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isProcess = false;
        entry.toLongLong(&isProcess);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!isProcess || !stat.open(QIODevice::ReadOnly))
            continue; // not a process, or one that has just ended
        // "pid (name) state ppid ...": the name may hold blanks and brackets, so read on from its last ')'.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == pid)
            ++count;
    }
    return count;
}

// Every letter the device knows: a board given --refuse with them refuses everything.
const QString AllLetters = QStringLiteral("vzZtTcCrRpPsShHaAoOfFdDiIgGlLbBeE");

} // namespace

class TstCliMany : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // A working board, a silent one and one that refuses everything, for the commands on many ports.
    SimProcess m_good;
    SimProcess m_silent;
    SimProcess m_refusing;
    QString m_file; // a configuration file holding the good board's defaults

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QStringList threePorts() const
    {
        return {QStringLiteral("--port"),    m_good.path() + QLatin1Char(',') + m_silent.path(),
                QStringLiteral("--port"),    m_refusing.path(),
                QStringLiteral("--timeout"), QStringLiteral("300")};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_good.start({"--link", path("good")}));
        QVERIFY(m_silent.start({"--link", path("silent"), "--silent"}));
        QVERIFY(m_refusing.start({"--link", path("refusing"), "--refuse", AllLetters}));
        // The file that put and diff use: what the good board holds now.
        m_file = path("plant.CNF");
        const CliResult saved = runCli({"--port", m_good.path(), "save", "all", m_file});
        QCOMPARE(saved.exitCode, 0);
    }

    void scanFindsDevicesAtTheirRates()
    {
        SimProcess fast;
        SimProcess slow;
        SimProcess held;
        QVERIFY(fast.start({"--line-baud", "115200", "--hardware", "HW-FAST", "--firmware", "1.1"}));
        QVERIFY(slow.start({"--line-baud", "2400", "--hardware", "HW-SLOW", "--firmware", "2.2"}));
        QVERIFY(held.start());
        // Another program holds this port: the port layer locks it for that program alone, which even
        // root cannot get around.
        QSerialPort holder(held.path());
        QVERIFY(holder.open(QIODevice::ReadWrite));

        const QMap<int, QString> com{{3, fast.path()}};
        const QString extra = QStringList{slow.path(), m_silent.path(), m_refusing.path(), held.path()}.join(',');

        // At one rate: the board listening at 2400 hears nothing that makes sense.
        CliResult result = runCli({"--port", extra, "--baud", "115200", "--timeout", "1000", "scan"}, com);
        QCOMPARE(result.exitCode, 0);
        QStringList lines = result.outLines();
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], "COM3\t" + fast.path() + "\thardware HW-FAST\tfirmware 1.1\t115200,N,8,1");
        QCOMPARE(lines[1], slow.path() + '\t' + slow.path() + "\tno answer at 115200,N,8,1");
        QCOMPARE(lines[2], m_silent.path() + '\t' + m_silent.path() + "\tno answer at 115200,N,8,1");
        QCOMPARE(lines[3], m_refusing.path() + '\t' + m_refusing.path() + "\tbad reply \"0 >\" at 115200,N,8,1");
        QVERIFY2(lines[4].startsWith(held.path() + '\t' + held.path() + "\tcannot be opened: "), qPrintable(lines[4]));
        QVERIFY(lines[4].size() > (held.path().size() + 1) * 2 + 18); // a reason follows

        // With --baud auto each board is found at its own rate.
        result = runCli({"--port", extra, "--baud", "auto", "--timeout", "1000", "--json", "scan"}, com);
        QCOMPARE(result.exitCode, 0);
        const QJsonObject document = QJsonDocument::fromJson(result.out.toUtf8()).object();
        QCOMPARE(document.value("ok").toBool(), true);
        const QJsonArray ports = document.value("ports").toArray();
        QCOMPARE(ports.size(), 5);
        QCOMPARE(ports[0].toObject().value("port").toString(), QStringLiteral("COM3"));
        QCOMPARE(ports[0].toObject().value("baud").toInt(), 115200);
        QCOMPARE(ports[1].toObject().value("hardware").toString(), QStringLiteral("HW-SLOW"));
        QCOMPARE(ports[1].toObject().value("firmware").toString(), QStringLiteral("2.2"));
        QCOMPARE(ports[1].toObject().value("baud").toInt(), 2400);
        QCOMPARE(ports[2].toObject().value("state").toString(), QStringLiteral("no answer"));
        QCOMPARE(ports[3].toObject().value("state").toString(), QStringLiteral("bad reply"));
        QCOMPARE(ports[4].toObject().value("state").toString(), QStringLiteral("cannot be opened"));
        QVERIFY(!ports[4].toObject().value("reason").toString().isEmpty());

        // Nothing that answers: status 1, said on standard error.
        // A port named on the command line is listed even when it does not exist.
        result = runCli({"--port", m_silent.path() + ",/nonexistent/tty", "--timeout", "1000", "scan"});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.outLines().value(1), QStringLiteral("/nonexistent/tty\t/nonexistent/tty\tno such device"));
        QCOMPARE(result.errLines(), QStringList{"korva-cli: scan: no device answered"});
    }

    void everyCommandOnSeveralPorts_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("goodFirstLine"); // empty: the good port prints nothing
        QTest::newRow("versions") << QStringList{"versions"} << "hardware\tVEM02-B";
        QTest::newRow("status") << QStringList{"status"} << "general status\t256\t100H";
        QTest::newRow("clear-errors") << QStringList{"clear-errors"} << QString();
        QTest::newRow("clock") << QStringList{"clock"} << "date\t";
        QTest::newRow("clock sync") << QStringList{"clock", "sync"} << "date\t";
        QTest::newRow("get") << QStringList{"get", "comm"} << "line\tR";
        QTest::newRow("set") << QStringList{"set", "label", "PLANT"} << QString();
        QTest::newRow("put") << QStringList{"put", "all", "@file"} << QString();
        QTest::newRow("save") << QStringList{"save", "comm", "@dir/saved-{port}.CNF"} << QString();
        QTest::newRow("diff") << QStringList{"diff", "@file", "comm"} << QString();
    }
    void everyCommandOnSeveralPorts()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, goodFirstLine);
        for (QString &argument : command) {
            argument.replace(QLatin1String("@file"), m_file);
            argument.replace(QLatin1String("@dir"), m_dir.path());
        }
        const QStringList ports{m_good.path(), m_silent.path(), m_refusing.path()};

        const CliResult text = runCli(threePorts() + command);
        // The worst of the three: the silent and the refusing board each fail with status 1.
        QCOMPARE(text.exitCode, 1);
        // Every line names its port first; the good port's output is all there, in order.
        QStringList good;
        for (const QString &line : text.outLines()) {
            QVERIFY2(line.startsWith(m_good.path() + '\t'), qPrintable(line));
            good << line.mid(m_good.path().size() + 1);
        }
        if (goodFirstLine.isEmpty())
            QVERIFY2(good.isEmpty(), qPrintable(text.out));
        else
            QVERIFY2(!good.isEmpty() && good[0].startsWith(goodFirstLine), qPrintable(text.out));
        // One error line from each failing port, none from the good one.
        QStringList failed;
        for (const QString &line : text.errLines()) {
            const QString port = line.section(QLatin1Char('\t'), 0, 0);
            QVERIFY2(line.section(QLatin1Char('\t'), 1).startsWith(QLatin1String("korva-cli: ")), qPrintable(line));
            failed << port;
        }
        QCOMPARE(failed.size(), 2);
        QVERIFY(failed.contains(m_silent.path()));
        QVERIFY(failed.contains(m_refusing.path()));
        QVERIFY2(text.err.contains(QLatin1String("no reply from the device on ") + m_silent.path()),
                 qPrintable(text.err));
        QVERIFY2(text.err.contains(QLatin1String("the device on ") + m_refusing.path() + QLatin1String(" refused")),
                 qPrintable(text.err));

        // --json: one document per port, in the order given.
        const CliResult json = runCli(threePorts() + QStringList{"--json"} + command);
        QCOMPARE(json.exitCode, 1);
        const QJsonArray documents = QJsonDocument::fromJson(json.out.toUtf8()).array();
        QCOMPARE(documents.size(), 3);
        const QList<bool> ok{true, false, false};
        for (int i = 0; i < 3; ++i) {
            const QJsonObject document = documents[i].toObject();
            QCOMPARE(document.value("port").toString(), ports[i]);
            QCOMPARE(document.value("command").toString(), command[0]);
            QCOMPARE(document.value("ok").toBool(), ok[i]);
            QCOMPARE(document.contains("error"), !ok[i]);
        }
    }

    void severalPortsInOneProcess()
    {
        if (!QFile::exists(QStringLiteral("/proc/self/stat")))
            QSKIP("no /proc here to see the program's child processes in");
        const CliResult alone = runCli({"--port", m_good.path(), "get", "comm"});
        QCOMPARE(alone.exitCode, 0);
        QCOMPARE(alone.outLines().size(), 7);

        // The silent board keeps the run going for its whole time-out: long enough to look at it often.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (int n = 1; n <= 16; ++n)
            environment.insert(QStringLiteral("KORVA_COM%1").arg(n), QStringLiteral("/nonexistent/korva"));
        // The leak checker of the sanitizer build clones a tracing task of its own at exit, which /proc
        // lists as a child; the other runs of these tests check for leaks.
        const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           sanitizer + (sanitizer.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(KORVA_CLI_PATH),
                      {"--port", m_good.path() + ',' + m_silent.path() + ',' + m_refusing.path(), "--timeout", "1500",
                       "get", "comm"});
        QVERIFY(process.waitForStarted(10000));
        int looks = 0;
        int children = 0;
        QElapsedTimer running;
        running.start();
        while (process.state() != QProcess::NotRunning && running.elapsed() < RunLimitMs) {
            children = std::max(children, childProcesses(process.processId()));
            ++looks;
            process.waitForFinished(20);
        }
        QCOMPARE(process.state(), QProcess::NotRunning);
        QVERIFY2(looks >= 10, qPrintable(QString::number(looks)));
        // No copy of the program for each port: the ports are worked on inside the one process.
        QCOMPARE(children, 0);

        // What the user sees is as before: the worst status, the good board's lines whole and in order
        // behind its port, one error line behind each failing port.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        QStringList good;
        for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
            good << line;
        QStringList expected;
        for (const QString &line : alone.outLines())
            expected << m_good.path() + '\t' + line;
        QCOMPARE(good, expected);
        const QStringList errors = QString::fromUtf8(process.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(errors.size(), 2);
        for (const QString &line : errors) {
            if (line.startsWith(m_silent.path() + '\t'))
                QVERIFY2(line.startsWith(m_silent.path() + "\tkorva-cli: get: ")
                             && line.contains("no reply from the device on " + m_silent.path()),
                         qPrintable(line));
            else
                QVERIFY2(line.startsWith(m_refusing.path() + "\tkorva-cli: get: ")
                             && line.contains("the device on " + m_refusing.path() + " refused"),
                         qPrintable(line));
        }
    }

    // Ports that are not there, worked on at once: each failure names the port that is there as it is,
    // not as held by another port's look at it at the same moment.
    // Each missing port's error stays short; the ports present are listed once, after all of them. A
    // single port's error line ends with them, and the JSON document's error never holds them.
    void missingPortsAtOnceNameThePortPresent()
    {
        QStringList missing;
        for (int i = 1; i <= 8; ++i)
            missing << QStringLiteral("/nonexistent/korva-%1").arg(i);
        const QString present = "korva-cli: ports present: Com3 (" + m_good.path() + ") can be opened.";
        const CliResult result = runCli({"--port", missing.join(','), "versions"}, {{3, m_good.path()}});
        QCOMPARE(result.exitCode, 3);
        QStringList errors = result.errLines();
        QCOMPARE(errors.size(), missing.size() + 1);
        QCOMPARE(errors.takeLast(), present);
        // The ports end in any order, each with its one short line.
        errors.sort();
        for (qsizetype i = 0; i < errors.size(); ++i) {
            QVERIFY2(errors[i].startsWith(missing[i] + QStringLiteral("\tkorva-cli: versions: cannot open ")),
                     qPrintable(errors[i]));
            QVERIFY2(errors[i].endsWith(QStringLiteral("not found; is the adapter plugged in?")),
                     qPrintable(errors[i]));
        }

        const CliResult alone = runCli({"--json", "--port", missing.first(), "versions"}, {{3, m_good.path()}});
        QCOMPARE(alone.exitCode, 3);
        QCOMPARE(alone.errLines().size(), 1);
        QVERIFY2(alone.err.endsWith("not found; is the adapter plugged in? Ports present: Com3 (" + m_good.path()
                                    + ") can be opened.\n"),
                 qPrintable(alone.err));
        QVERIFY2(!alone.json().value("error").toString().contains("present"), qPrintable(alone.out));

        // check reports to monitoring, port by port: the list is in none of its problems or lines.
        const CliResult check =
            runCli({"--json", "--port", missing.mid(0, 2).join(','), "check"}, {{3, m_good.path()}});
        QCOMPARE(check.exitCode, 1);
        QCOMPARE(check.out.count("not found; is the adapter plugged in?"), 2);
        QVERIFY2(!check.err.contains("present") && !check.out.contains("present"), qPrintable(check.err + check.out));
    }

    // Qt has two event dispatchers on this system, the second chosen by the environment; under it, what
    // the port threads post is delivered at the start of a wait that then sleeps on. Either way the run
    // ends once its ports have, with each port's lines behind it.
    void severalPortsEndUnderEitherEventDispatcher_data()
    {
        QTest::addColumn<QString>("noGlib");
        QTest::newRow("default dispatcher") << QString();
        QTest::newRow("QT_NO_GLIB=1") << QStringLiteral("1");
    }

    void severalPortsEndUnderEitherEventDispatcher()
    {
        QFETCH(QString, noGlib);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (noGlib.isEmpty())
            environment.remove(QStringLiteral("QT_NO_GLIB"));
        else
            environment.insert(QStringLiteral("QT_NO_GLIB"), noGlib);
        const CliResult alone = runCli({"--port", m_good.path(), "versions"});
        QCOMPARE(alone.exitCode, 0);
        const CliResult run =
            runProgram(QStringLiteral(KORVA_CLI_PATH), {"--port", m_good.path() + ',' + m_refusing.path(), "versions"},
                       environment, RunLimitMs);
        QVERIFY2(run.ended, "the run did not end after its ports had");
        QCOMPARE(run.exitCode, 1);
        QStringList expected;
        for (const QString &line : alone.outLines())
            expected << m_good.path() + '\t' + line;
        QCOMPARE(run.outLines(), expected);
        QCOMPARE(run.errLines().size(), 1);
        QVERIFY2(run.err.startsWith(m_refusing.path() + "\tkorva-cli: versions: "), qPrintable(run.err));
    }

    void thePortPatternInFileNames()
    {
        // Each port's file under its own name; a path loses its separators.
        const QString pattern = path("unit-{port}.CNF");
        CliResult result =
            runCli({"--port", m_good.path() + ',' + m_refusing.path(), "--timeout", "1000", "save", "all", pattern});
        QCOMPARE(result.exitCode, 1);
        // What stands for {port}: the path without /dev/ (or its leading /), each / made a _.
        const auto part = [](QString port) {
            return port.mid(port.startsWith(QLatin1String("/dev/")) ? 5 : 1).replace('/', '_');
        };
        const QString goodName = path("unit-" + part(m_good.path()) + ".CNF");
        const ConfigFile::ReadResult saved = ConfigFile::readSection(goodName, communicationSection());
        QVERIFY2(saved.opened, qPrintable(goodName));
        QCOMPARE(saved.texts[1], QStringLiteral("19200"));
        // The refusing board's file was never made: nothing was read from it.
        QVERIFY(!QFile::exists(path("unit-" + part(m_refusing.path()) + ".CNF")));

        // Com numbers give COMn, also for one port, also for the traffic log.
        result = runCli({"--port", "4", "--log-file", path("log-{port}.txt"), "save", "comm", pattern},
                        {{4, m_good.path()}});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(QFile::exists(path("unit-COM4.CNF")));
        QVERIFY(fileBytes(path("log-COM4.txt")).startsWith("PC -> KORVA :  c<CR>\n"));
        // A port path that climbs folders still gives one file in the pattern's folder.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("sub")));
        const QString climbing = path("sub/../good");
        result = runCli({"--port", climbing, "save", "comm", pattern});
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(QFile::exists(path("unit-" + part(climbing) + ".CNF")), qPrintable(climbing));
    }

    void severalPortsUsageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");
        QTest::newRow("save without {port}") << QStringList{"save", "all", "one.CNF"} << "needs {port}";
        QTest::newRow("log file without {port}") << QStringList{"--log-file", "one.txt", "versions"} << "needs {port}";
        QTest::newRow("raw command") << QStringList{"send", "v"} << "one port at a time";
        QTest::newRow("baud auto outside scan") << QStringList{"--baud", "auto", "versions"} << "for scan only";
    }
    void severalPortsUsageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        const CliResult result = runCli(QStringList{"--port", m_good.path(), "--port", m_silent.path()} + arguments);
        QCOMPARE(result.exitCode, 2);
        QCOMPARE(result.errLines().size(), 1);
        QVERIFY2(result.err.contains(says), qPrintable(result.err));
        QVERIFY(result.out.isEmpty());
        // The same port twice is a typing mistake too.
        const CliResult twice = runCli({"--port", m_good.path() + ',' + m_good.path(), "versions"});
        QCOMPARE(twice.exitCode, 2);
        QVERIFY2(twice.err.contains("more than once"), qPrintable(twice.err));
    }

    void theLogFileText_data()
    {
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("refused exchange") << QStringList{"--refuse", "Z"} << QStringList{"clear-errors"} << 1
                                          << QByteArray("PC -> KORVA :  Z<CR>\nKORVA -> PC :  0 >\n");
        QTest::newRow("reply holding CR LF")
            << QStringList{"--crlf"} << QStringList{"versions"} << 0
            << QByteArray("PC -> KORVA :  v<CR>\nKORVA -> PC :  1 VEM02-B 2.07 <CR><LF>>\n");
        QTest::newRow("no reply") << QStringList{"--silent"} << QStringList{"versions"} << 1
                                  << QByteArray("PC -> KORVA :  v<CR>\nKORVA -> PC :  \n");
    }
    void theLogFileText()
    {
        QFETCH(QStringList, simOptions);
        QFETCH(QStringList, command);
        QFETCH(int, status);
        QFETCH(QByteArray, text);
        SimProcess sim;
        QVERIFY(sim.start(simOptions));
        const QString log = path("traffic.txt");
        QFile::remove(log);
        const CliResult result =
            runCli(QStringList{"--port", sim.path(), "--timeout", "1000", "--log-file", log} + command);
        QCOMPARE(result.exitCode, status);
        QCOMPARE(fileBytes(log), text);

        // A log that cannot be written fails the run, after the command.
        const CliResult unwritable =
            runCli(QStringList{"--port", sim.path(), "--timeout", "1000", "--log-file", m_dir.path()} + command);
        QCOMPARE(unwritable.exitCode, 3);
        QVERIFY2(unwritable.err.contains("cannot write the traffic log"), qPrintable(unwritable.err));
    }
};

QTEST_GUILESS_MAIN(TstCliMany)
#include "tst_cli_many.moc"
