// korva-cli's traffic log file against korva-sim: entries appended as they happen, as text or as JSON
// Lines with their times and round trips, whole lines when several ports share one file, and every
// finished exchange kept when the run is killed.

#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int RunLimitMs = 90000; // a whole run, generous for the sanitizers and a loaded machine

ProgramRun runCli(const QStringList &arguments)
{
    return runProgram(QStringLiteral(KORVA_CLI_PATH), arguments, QProcessEnvironment::systemEnvironment(), RunLimitMs);
}

// The entries of a JSON Lines log, or why the file is not one: every line a JSON object, the file
// ending with a line end.
struct JsonLog
{
    QList<QJsonObject> entries;
    QString problem;
};

JsonLog readJsonLog(const QString &path)
{
    JsonLog log;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        log.problem = path + QStringLiteral(": ") + file.errorString();
        return log;
    }
    const QByteArray bytes = file.readAll();
    if (!bytes.isEmpty() && !bytes.endsWith('\n')) {
        log.problem = QStringLiteral("the file ends within a line: ") + QString::fromUtf8(bytes.right(80));
        return log;
    }
    for (const QByteArray &line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (!document.isObject()) {
            log.problem = QStringLiteral("not a JSON object: ") + QString::fromUtf8(line);
            return log;
        }
        log.entries.append(document.object());
    }
    return log;
}

// RFC 3339 with milliseconds and the offset from UTC.
QDateTime timeOf(const QJsonObject &entry)
{
    static const QRegularExpression form(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d)$)"));
    const QString ts = entry.value(QStringLiteral("ts")).toString();
    return form.match(ts).hasMatch() ? QDateTime::fromString(ts, Qt::ISODateWithMs) : QDateTime();
}

// Why the entries of one port are not whole exchanges in order (sent, received, sent...), with times
// that never go backwards and a round trip of at least leastRoundTripMs on every reply; or "".
QString exchangeProblem(const QList<QJsonObject> &entries, double leastRoundTripMs)
{
    QDateTime previous;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QJsonObject &entry = entries[i];
        const QString where = QStringLiteral("entry %1 %2: ")
                                  .arg(i)
                                  .arg(QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact)));
        const bool sent = i % 2 == 0;
        if (entry.value(QStringLiteral("dir")).toString() != (sent ? QLatin1String("sent") : QLatin1String("received")))
            return where + QStringLiteral("out of order");
        const QDateTime time = timeOf(entry);
        if (!time.isValid())
            return where + QStringLiteral("ts is not RFC 3339 with milliseconds and offset");
        if (previous.isValid() && time < previous)
            return where + QStringLiteral("the time goes backwards");
        if (sent && entry.contains(QStringLiteral("rtt_ms")))
            return where + QStringLiteral("a command with a round trip");
        if (!sent) {
            const double rtt = entry.value(QStringLiteral("rtt_ms")).toDouble(-1);
            if (rtt < leastRoundTripMs)
                return where + QStringLiteral("round trip below %1 ms").arg(leastRoundTripMs);
            // The reply ends a round trip after its command left.
            if (previous.msecsTo(time) < qint64(leastRoundTripMs))
                return where + QStringLiteral("reply time too close to its command's");
        }
        previous = time;
    }
    return QString();
}

QList<QJsonObject> ofPort(const QList<QJsonObject> &entries, const QString &port)
{
    QList<QJsonObject> own;
    for (const QJsonObject &entry : entries) {
        if (entry.value(QStringLiteral("port")).toString() == port)
            own.append(entry);
    }
    return own;
}

} // namespace

class TstCliLog : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void jsonLinesCarryTimesAndRoundTrips()
    {
        SimProcess sim;
        QVERIFY(sim.start({"--delay", "100"}));
        const QString log = path("delayed.jsonl");
        const ProgramRun run =
            runCli({"--port", sim.path(), "--log-file", log, "--log-format", "jsonl", "ping", "-c", "5", "-i", "0"});
        QCOMPARE(run.exitCode, 0);
        const JsonLog entries = readJsonLog(log);
        QVERIFY2(entries.problem.isEmpty(), qPrintable(entries.problem));
        QCOMPARE(entries.entries.size(), 10);
        const QString problem = exchangeProblem(entries.entries, 100);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        for (const QJsonObject &entry : entries.entries) {
            QCOMPARE(entry.value("port").toString(), sim.path());
            QCOMPARE(entry.value("path").toString(), sim.path());
            // The bytes themselves: the command with its CR, the reply up to its prompt.
            const bool sent = entry.value("dir") == QLatin1String("sent");
            QCOMPARE(entry.value("data").toString(), sent ? QStringLiteral("v\r") : QStringLiteral("1 VEM02-B 2.07 >"));
            QCOMPARE(entry.keys().size(), sent ? 5 : 6);
            // Milliseconds to the microsecond, no more.
            if (!sent) {
                const double rtt = entry.value("rtt_ms").toDouble();
                QCOMPARE(std::round(rtt * 1000) / 1000, rtt);
            }
        }
    }

    // Entries keep the moment and show it in the PC's local time with its offset, whatever the zone.
    void timesAreLocalWithTheirOffset()
    {
        SimProcess sim;
        QVERIFY(sim.start());
        const QString log = path("zoned.jsonl");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TZ"), QStringLiteral("KRV-5:30")); // five and a half hours east of UTC
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const ProgramRun run = runProgram(
            QStringLiteral(KORVA_CLI_PATH),
            {"--port", sim.path(), "--log-file", log, "--log-format", "jsonl", "versions"}, environment, RunLimitMs);
        const QDateTime after = QDateTime::currentDateTimeUtc();
        QCOMPARE(run.exitCode, 0);
        const JsonLog entries = readJsonLog(log);
        QVERIFY2(entries.problem.isEmpty(), qPrintable(entries.problem));
        QCOMPARE(entries.entries.size(), 2);
        for (const QJsonObject &entry : entries.entries) {
            const QString ts = entry.value("ts").toString();
            QVERIFY2(ts.endsWith(QLatin1String("+05:30")), qPrintable(ts));
            const QDateTime time = timeOf(entry);
            QVERIFY2(time.isValid() && time >= before.addMSecs(-1) && time <= after.addMSecs(1), qPrintable(ts));
        }
    }

    void entriesAreAppendedToWhatTheFileHolds_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("firstLine");
        QTest::newRow("text") << "text" << QByteArray("PC -> KORVA :  v<CR>");
        QTest::newRow("JSON Lines") << "jsonl" << QByteArray("{\"data\":\"v\\r\"");
    }
    void entriesAreAppendedToWhatTheFileHolds()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, firstLine);
        SimProcess sim;
        QVERIFY(sim.start());
        const QString log = path("appended-" + format);
        QVERIFY(writeFile(log, "kept from before\n"));
        for (int run = 0; run < 2; ++run) {
            const ProgramRun result =
                runCli({"--port", sim.path(), "--log-file", log, "--log-format", format, "versions"});
            QCOMPARE(result.exitCode, 0);
        }
        const QList<QByteArray> lines = fileBytes(log).split('\n');
        QCOMPARE(lines.size(), 6); // one line kept, two runs of two entries, and the end of the last line
        QCOMPARE(lines[0], QByteArray("kept from before"));
        QVERIFY2(lines[1].startsWith(firstLine), lines[1].constData());
        QVERIFY2(lines[3].startsWith(firstLine), lines[3].constData());
        QVERIFY(lines[5].isEmpty());
    }

    void logOptionsThatCannotBeUsed_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("says");
        QTest::newRow("unknown format") << QStringList{"--log-file", "x.log", "--log-format", "xml"}
                                        << "--log-format takes text or jsonl, not \"xml\"";
        QTest::newRow("format without a file") << QStringList{"--log-format", "jsonl"} << "give --log-file too";
        QTest::newRow("format twice") << QStringList{"--log-file", "x.log",        "--log-format",
                                                     "text",       "--log-format", "jsonl"}
                                      << "more than once";
    }
    void logOptionsThatCannotBeUsed()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, says);
        SimProcess sim;
        QVERIFY(sim.start({"--log"}));
        const ProgramRun run = runCli(QStringList{"--port", sim.path()} + options + QStringList{"versions"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(says), qPrintable(run.err));
        QVERIFY(!QFile::exists(path("x.log")));
        // Refused before the port was touched: the device heard nothing.
        QVERIFY2(!sim.standardError().contains(QLatin1String("<-")), "a command reached the device");
    }

    void severalPortsShareOneJsonLinesFile()
    {
        constexpr int Devices = 4;
        constexpr int Exchanges = 14; // get all: every parameter of both sections
        std::array<SimProcess, Devices> sims;
        QStringList ports;
        for (SimProcess &sim : sims) {
            QVERIFY(sim.start());
            ports << sim.path();
        }
        const QString log = path("shared.jsonl");
        const ProgramRun run =
            runCli({"--port", ports.join(','), "--log-file", log, "--log-format", "jsonl", "get", "all"});
        QCOMPARE(run.exitCode, 0);
        // Every line whole, whichever thread wrote it; each port's own entries whole exchanges in order.
        const JsonLog entries = readJsonLog(log);
        QVERIFY2(entries.problem.isEmpty(), qPrintable(entries.problem));
        QCOMPARE(entries.entries.size(), Devices * Exchanges * 2);
        for (const QString &port : ports) {
            const QList<QJsonObject> own = ofPort(entries.entries, port);
            QCOMPARE(own.size(), Exchanges * 2);
            const QString problem = exchangeProblem(own, 0);
            QVERIFY2(problem.isEmpty(), qPrintable(port + ": " + problem));
        }
        // Text lines do not name their port: there each port needs a file of its own.
        const ProgramRun text = runCli({"--port", ports.join(','), "--log-file", path("shared.txt"), "versions"});
        QCOMPARE(text.exitCode, 2);
        QVERIFY2(text.err.contains("needs {port}"), qPrintable(text.err));
    }

    void aKilledRunKeepsEveryFinishedExchange()
    {
        SimProcess sim;
        QVERIFY(sim.start({"--delay", "100"}));
        const QString log = path("killed.jsonl");
        QProcess cli;
        cli.start(QStringLiteral(KORVA_CLI_PATH),
                  {"--port", sim.path(), "--log-file", log, "--log-format", "jsonl", "ping", "-c", "40", "-i", "0"});
        QVERIFY(cli.waitForStarted());
        // Half way: once the twentieth reply has been reported, which is after its entries were logged.
        int replies = 0;
        QDeadlineTimer limit(RunLimitMs);
        while (replies < 20 && !limit.hasExpired() && cli.state() == QProcess::Running) {
            if (!cli.canReadLine() && !cli.waitForReadyRead(1000))
                continue;
            while (cli.canReadLine()) {
                if (cli.readLine().startsWith("reply from"))
                    ++replies;
            }
        }
        QCOMPARE(replies, 20);
        cli.kill(); // SIGKILL: nothing of the program runs after it
        QVERIFY(cli.waitForFinished());
        QCOMPARE(cli.exitStatus(), QProcess::CrashExit);

        const JsonLog entries = readJsonLog(log);
        QVERIFY2(entries.problem.isEmpty(), qPrintable(entries.problem));
        const QString problem = exchangeProblem(entries.entries, 100);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        qsizetype answered = 0;
        for (const QJsonObject &entry : entries.entries)
            answered += entry.value("dir") == QLatin1String("received") ? 1 : 0;
        QVERIFY2(answered >= 20 && answered < 40, qPrintable(QString::number(answered)));
    }
};

QTEST_GUILESS_MAIN(TstCliLog)
#include "tst_cli_log.moc"
