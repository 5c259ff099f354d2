// The commissioning bench, korva-cli commission, against korva-sim units on links that appear and vanish:
// units that hold the golden values already, that hold others, at another rate, with old firmware,
// refusing a write, silent, held by another program and pulled out during their writes; one left
// plugged in is done once; the records are checked entry by entry, in CSV and JSON Lines; a second
// run appends; a SIGKILL leaves every finished unit's entry whole; a full disk stops the bench.

#include "bench/BenchEntry.h"
#include "bench/BenchRecordReader.h"
#include "core/SettingsLocation.h"
#include "core/TextIds.h"
#include "core/TextTable.h"
#include "tests/support/DeviceServer.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <csignal>

namespace {

constexpr int RunLimitMs = 120000; // a whole batch, generous for the sanitizers and a loaded machine

ProgramRun runCli(const QStringList &arguments)
{
    return runProgram(QStringLiteral(KORVA_CLI_PATH), arguments, QProcessEnvironment::systemEnvironment(), RunLimitMs);
}

// The golden configuration: the simulated device's values at start but for two of the saving section,
// which a unit with its first values is written exactly these two.
const QByteArray Golden = "[communication]\nline = R\nbaud = 19200\nparity = N\nstop = 1\nhandshake = N\nslave = "
                          "1\ntimeout = 50\n[saving]\nfile = \\KORVA\\DATA.TXT\nduration = D\naction = N\ngroup-time "
                          "= 100\nlabel = PLANT-7\nprefix = \\d\\b\\h\\b\nsuffix = \\r\\n\n";
const QStringList GoldenWrites{"G 100", "L PLANT-7"};

// The commands a unit receives before its first write: "v" (its rate found at once), "z", "t" and the
// fourteen reads.
constexpr int CommandsBeforeWrites = 17;

// The lines of standard output by the port they name (the second field).
QMap<QString, QStringList> linesByPort(const QString &out)
{
    QMap<QString, QStringList> lines;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines[line.section(QLatin1Char('\t'), 1, 1)].append(line);
    return lines;
}

// The CSV's lines split into fields, a quoted field's doubled quotes made one (no field of these
// records holds a line end).
QList<QStringList> csvRows(const QString &path)
{
    QList<QStringList> rows;
    for (const QByteArray &line : fileBytes(path).split('\n')) {
        if (line.isEmpty())
            continue;
        QStringList fields{QString()};
        bool quoted = false;
        const QString text = QString::fromUtf8(line);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == QLatin1Char('"') && quoted && i + 1 < text.size() && text[i + 1] == QLatin1Char('"'))
                fields.last() += text[++i];
            else if (c == QLatin1Char('"'))
                quoted = !quoted;
            else if (c == QLatin1Char(',') && !quoted)
                fields.append(QString());
            else
                fields.last() += c;
        }
        rows.append(fields);
    }
    return rows;
}

} // namespace

class TstCommission : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_golden;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Starts a bench without --once on the ports, its output gathered until it is killed.
    void startBench(QProcess &bench, const QStringList &ports, const QStringList &options)
    {
        bench.start(QStringLiteral(KORVA_CLI_PATH),
                    QStringList{"--port", ports.join(','), "--timeout", "300", "commission"} + options
                        + QStringList{m_golden});
        QVERIFY(bench.waitForStarted());
    }

private slots:
    void initTestCase()
    {
        // Com 1 to 16 name nothing: the bench watches only the ports given.
        hideRealPorts();
        QVERIFY(m_dir.isValid());
        m_golden = path("golden.ini");
        QVERIFY(writeFile(m_golden, Golden));
    }

    // Units of every kind plugged in together, done with --once: each ends as what it is, in the output
    // and in both records, and only the values that differ are written.
    void aBatchOfEveryKindOfUnit()
    {
        SimProcess golden, other, slow, old, refusing, silent, held;
        QVERIFY(golden.start({"--link", path("golden"), "--log"}));
        QVERIFY(other.start({"--link", path("other"), "--log"}));
        QVERIFY(slow.start({"--link", path("slow"), "--line-baud", "9600"}));
        QVERIFY(old.start({"--link", path("old"), "--firmware", "1.05", "--log"}));
        QVERIFY(refusing.start({"--link", path("refusing"), "--refuse", "L"}));
        QVERIFY(silent.start({"--link", path("silent"), "--silent"}));
        QVERIFY(held.start({"--link", path("held")}));
        QCOMPARE(runCli({"--port", golden.path(), "put", "all", m_golden}).exitCode, 0);
        QCOMPARE(golden.writesReceived().size(), 14); // put writes every value: its log is read here
        // Another program holds this port: the port layer locks it for that program alone.
        QSerialPort holder(held.path());
        QVERIFY(holder.open(QIODevice::ReadWrite));

        const QStringList ports{golden.path(),   other.path(),  slow.path(), old.path(),
                                refusing.path(), silent.path(), held.path()};
        const QString csv = path("batch.csv");
        const QString jsonl = path("batch.jsonl");
        const QStringList arguments{
            "--port",  ports.join(','), "--timeout",      "300",  "commission", "--once", "--operator", "Ada Rossi",
            "--batch", "B-2026-12",     "--min-firmware", "2.00", "--record",   csv,      "--record",   jsonl,
            m_golden};
        const ProgramRun run = runCli(arguments);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QLatin1String("commission: 3 passed, 4 failed")), qPrintable(run.err));

        // One line per unit: what it is, and why it failed.
        struct Expected
        {
            QString port;
            bool passed;
            QString kind;
            QString what; // the start of the line's sixth field
            QStringList written;
            QString lineSettings;
        };
        const QList<Expected> expected{
            {golden.path(), true, "", "nothing written", {}, "19200,N,8,1"},
            {other.path(), true, "", "written: group-time label", {"group-time", "label"}, "19200,N,8,1"},
            {slow.path(), true, "", "written: group-time label", {"group-time", "label"}, "9600,N,8,1"},
            {old.path(),
             false,
             "firmware_below_minimum",
             "firmware 1.05 is older than 2.00; nothing written",
             {},
             "19200,N,8,1"},
            {refusing.path(), false, "refused", "stopped at label (group-time written)", {"group-time"}, "19200,N,8,1"},
            {silent.path(), false, "no_reply", "no answer at any baud rate", {}, ""},
            {held.path(), false, "port_unusable", "cannot be opened: ", {}, ""},
        };
        const QMap<QString, QStringList> lines = linesByPort(run.out);
        QCOMPARE(lines.size(), expected.size());
        const auto contents = BenchRecordReader::read(jsonl, nullptr);
        QVERIFY(contents);
        QCOMPARE(contents->entries.size(), expected.size());
        QCOMPARE(contents->cutLines, 0);
        const QList<QStringList> rows = csvRows(csv);
        QCOMPARE(rows.size(), expected.size() + 1);
        const QStringList header = rows.first();
        QCOMPARE(header.join(','), QString::fromUtf8(BenchEntry::csvHeader()));
        for (const Expected &unit : expected) {
            const QStringList line = lines.value(unit.port);
            QCOMPARE(line.size(), 1);
            const QStringList fields = line.first().split(QLatin1Char('\t'));
            QCOMPARE(fields.size(), 7);
            QCOMPARE(fields[0], unit.passed ? QStringLiteral("PASS") : QStringLiteral("FAIL"));
            QVERIFY2(fields[5].startsWith(unit.what), qPrintable(line.first()));
            QVERIFY2(fields[6].endsWith(QLatin1String(" s")), qPrintable(line.first()));

            const auto entry = std::find_if(contents->entries.cbegin(), contents->entries.cend(),
                                            [&](const BenchEntry &e) { return e.port == unit.port; });
            QVERIFY2(entry != contents->entries.cend(), qPrintable(unit.port));
            QCOMPARE(entry->passed, unit.passed);
            QCOMPARE(entry->kind, unit.kind);
            QCOMPARE(entry->operatorName, QStringLiteral("Ada Rossi"));
            QCOMPARE(entry->batch, QStringLiteral("B-2026-12"));
            QCOMPARE(entry->golden, m_golden);
            QCOMPARE(entry->written, unit.written);
            QCOMPARE(entry->lineSettings, unit.lineSettings);
            QVERIFY(entry->time.isValid());
            QVERIFY(unit.passed ? entry->reason.isEmpty() : entry->reason.startsWith(unit.what));
            if (unit.passed) {
                // Read before and after: the before values are the unit's own, the after ones the golden's.
                QCOMPARE(entry->hardware, QStringLiteral("VEM02-B"));
                QCOMPARE(entry->generalStatus, 256);
                QCOMPARE(entry->diskStatus, 0);
                QVERIFY(entry->clockOffsetBefore && entry->clockOffsetAfter);
                const QJsonObject after = entry->after.value("saving").toObject();
                QCOMPARE(after.value("label").toString(), QStringLiteral("PLANT-7"));
                QCOMPARE(after.value("group_time").toInt(), 100);
                const QJsonObject before = entry->before.value("saving").toObject();
                QCOMPARE(before.value("label").toString(),
                         unit.written.isEmpty() ? QStringLiteral("PLANT-7") : QStringLiteral("KORVA"));
            }
            // The CSV row says the same.
            const auto row = std::find_if(rows.cbegin() + 1, rows.cend(), [&](const QStringList &r) {
                return r.value(header.indexOf("port")) == unit.port;
            });
            QVERIFY2(row != rows.cend(), qPrintable(unit.port));
            QCOMPARE(row->size(), header.size());
            QCOMPARE(row->value(header.indexOf("result")), fields[0]);
            QCOMPARE(row->value(header.indexOf("operator")), QStringLiteral("Ada Rossi"));
            QCOMPARE(row->value(header.indexOf("written")), unit.written.join(' '));
            QCOMPARE(row->value(header.indexOf("line_settings")), unit.lineSettings);
            if (unit.passed)
                QCOMPARE(row->value(header.indexOf("after_label")), QStringLiteral("PLANT-7"));
        }
        // Only what differed was written; nothing to a unit with an old firmware or one that held the values.
        QCOMPARE(golden.writesReceived(), QStringList());
        QCOMPARE(other.writesReceived(), GoldenWrites);
        QCOMPARE(old.writesReceived(), QStringList());

        // A second batch into the same records appends: the header stays one, the first entries stay.
        const QByteArray csvBefore = fileBytes(csv);
        const QByteArray jsonlBefore = fileBytes(jsonl);
        const ProgramRun again =
            runCli({"--port", golden.path(), "commission", "--once", "--record", csv, "--record", jsonl, m_golden});
        QCOMPARE(again.exitCode, 0);
        QVERIFY(fileBytes(csv).startsWith(csvBefore));
        QVERIFY(fileBytes(jsonl).startsWith(jsonlBefore));
        QCOMPARE(csvRows(csv).size(), rows.size() + 1);
        QCOMPARE(BenchRecordReader::read(jsonl, nullptr)->entries.size(), expected.size() + 1);
    }

    // The clock: set with --clock-sync when it is off by more than allowed, a failure without it, and a
    // failure when the device says yes and keeps its time.
    void clockOfAUnit_data()
    {
        QTest::addColumn<QStringList>("unit");
        QTest::addColumn<QStringList>("bench");
        QTest::addColumn<QString>("kind"); // empty: passed
        QTest::addColumn<bool>("set");
        QTest::newRow("off, set") << QStringList{"--clock-offset", "3600"} << QStringList{"--clock-sync"} << "" << true;
        QTest::newRow("within, not set") << QStringList{"--clock-offset", "3"}
                                         << QStringList{"--clock-sync", "--max-clock-offset", "10"} << "" << false;
        QTest::newRow("off, not asked to set") << QStringList{"--clock-offset", "3600"}
                                               << QStringList{"--max-clock-offset", "10"} << "clock_offset" << false;
        QTest::newRow("a clock that keeps its time") << QStringList{"--clock-offset", "3600", "--clock-keeps-time"}
                                                     << QStringList{"--clock-sync"} << "clock_offset" << false;
    }
    void clockOfAUnit()
    {
        QFETCH(QStringList, unit);
        QFETCH(QStringList, bench);
        QFETCH(QString, kind);
        QFETCH(bool, set);
        SimProcess sim;
        QVERIFY(sim.start(QStringList{"--link", path("clock")} + unit));
        const ProgramRun run = runCli(QStringList{"--port", sim.path(), "--jsonl", "commission", "--once"} + bench
                                      + QStringList{m_golden});
        QCOMPARE(run.exitCode, kind.isEmpty() ? 0 : 1);
        const auto contents = BenchRecordReader::parse(run.out.toUtf8(), nullptr);
        QVERIFY2(contents && contents->entries.size() == 1, qPrintable(run.out + run.err));
        const BenchEntry &entry = contents->entries.first();
        QCOMPARE(entry.kind, kind);
        QCOMPARE(entry.clockSet, set);
        QVERIFY(entry.clockOffsetBefore && std::abs(*entry.clockOffsetBefore - unit[1].toDouble()) < 2);
        if (kind.isEmpty())
            QVERIFY(std::abs(*entry.clockOffsetAfter) <= (set ? 2 : 10));
    }

    // A unit pulled out while its writes go on: a failure that says so and what had been written. Its
    // device takes the second write but its reply is lost, so that the bench still waits for it (its
    // whole reply time-out) when the unit goes.
    void aUnitPulledOutDuringItsWrites()
    {
        SimProcess pulled;
        QVERIFY(pulled.start({"--link", path("pulled"), "--log", "--lose-reply", "L"}));
        pulled.whenCommandArrives(CommandsBeforeWrites + 2, [&pulled] { pulled.stop(); });
        const QString record = path("pulled.jsonl");
        const ProgramRun run =
            runCli({"--port", pulled.path(), "--jsonl", "commission", "--once", "--record", record, m_golden});
        QCOMPARE(run.exitCode, 1);
        const auto contents = BenchRecordReader::read(record, nullptr);
        QVERIFY(contents);
        QCOMPARE(contents->entries.size(), 1);
        const BenchEntry &entry = contents->entries.first();
        QCOMPARE(entry.kind, QStringLiteral("port_unusable"));
        QVERIFY2(entry.reason.startsWith(QLatin1String("pulled out during the work (written: group-time): ")),
                 qPrintable(entry.reason));
        QCOMPARE(entry.written, QStringList{"group-time"});
        QCOMPARE(entry.uncertain, QStringList{"label"});
        // With --jsonl the line printed is the entry recorded.
        QCOMPARE(run.out.toUtf8(), fileBytes(record));
    }

    // A unit behind a device server (ser2net on the loopback, Com Port Control) beside a local one: its
    // rate found across the server, only the differing values written, recorded under its address.
    void aUnitBehindADeviceServer()
    {
        if (!DeviceServer::available())
            QSKIP("ser2net is not installed (scripts/deps installs it)");
        SimProcess remote, local;
        QVERIFY(remote.start({"--link", path("remote"), "--log", "--line-baud", "9600"}));
        QVERIFY(local.start({"--link", path("local")}));
        DeviceServer server;
        QVERIFY(server.start(remote.path()));
        const QString record = path("network.jsonl");
        const ProgramRun run = runCli({"--port", server.rfc2217() + ',' + local.path(), "--timeout", "300",
                                       "commission", "--once", "--record", record, m_golden});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const auto contents = BenchRecordReader::read(record, nullptr);
        QVERIFY(contents);
        QCOMPARE(contents->entries.size(), 2);
        const auto entry = std::find_if(contents->entries.cbegin(), contents->entries.cend(),
                                        [&](const BenchEntry &e) { return e.port == server.rfc2217(); });
        QVERIFY(entry != contents->entries.cend());
        QVERIFY(entry->passed);
        QCOMPARE(entry->path, server.rfc2217());
        QCOMPARE(entry->lineSettings, QStringLiteral("9600,N,8,1"));
        QCOMPARE(entry->written, QStringList({"group-time", "label"}));
        // The device's own log: its writes are the two that differed, and nothing else.
        static const QRegularExpression write(QStringLiteral("<- \"([A-Z] [^\"]*)\""));
        QString log;
        QStringList writes;
        QVERIFY(waitUntil([&] {
            log += remote.standardError();
            writes.clear();
            for (auto match = write.globalMatch(log); match.hasNext();)
                writes << match.next().captured(1);
            return writes.size() >= GoldenWrites.size();
        }));
        QCOMPARE(writes, GoldenWrites);
        QCOMPARE(linesByPort(run.out).value(server.rfc2217()).size(), 1);
    }

    // Units plugged in one after another while the bench runs: one left plugged in is done once, one
    // pulled out and plugged in again is done again, and a SIGKILL in the middle of a unit leaves every
    // finished unit's entry whole.
    void unitsComeAndGo()
    {
        const QString first = path("socket-1");
        const QString second = path("socket-2");
        const QString third = path("socket-3");
        const QString jsonl = path("going.jsonl");
        const QString csv = path("going.csv");
        QProcess bench;
        startBench(bench, {first, second, third}, {"--record", jsonl, "--record", csv});
        QString out;
        QString err;
        const auto outShows = [&](const QString &text, int times = 1) {
            return waitUntil(
                [&] {
                    out += QString::fromUtf8(bench.readAllStandardOutput());
                    err += QString::fromUtf8(bench.readAllStandardError());
                    return out.count(text) >= times || err.count(text) >= times;
                },
                RunLimitMs);
        };

        SimProcess stays;
        QVERIFY(stays.start({"--link", first, "--log"}));
        QVERIFY2(outShows("PASS\t" + first), qPrintable(out + err));
        SimProcess comes;
        QVERIFY(comes.start({"--link", second}));
        QVERIFY2(outShows("PASS\t" + second), qPrintable(out + err));
        comes.stop();
        QVERIFY2(outShows(second + "\tunit removed"), qPrintable(out + err));
        QVERIFY(comes.start({"--link", second}));
        QVERIFY2(outShows("PASS\t" + second, 2), qPrintable(out + err));

        // Killed while the third unit is being written.
        SimProcess killedDuring;
        QVERIFY(killedDuring.start({"--link", third, "--log"}));
        killedDuring.whenCommandArrives(CommandsBeforeWrites + 1, [&bench] { ::kill(bench.processId(), SIGKILL); });
        // The event loop turns meanwhile, so that the simulated unit's log is read and the kill made.
        QVERIFY(waitUntil([&] { return bench.state() == QProcess::NotRunning; }, RunLimitMs));
        QCOMPARE(bench.exitStatus(), QProcess::CrashExit);
        out += QString::fromUtf8(bench.readAllStandardOutput());

        // The unit left in was done once: one line, and its writes once.
        QCOMPARE(out.count("\t" + first + "\t"), 1);
        QCOMPARE(out.count("\t" + second + "\t"), 2);
        QCOMPARE(stays.writesReceived(), GoldenWrites);
        // Every finished unit's entry is whole in both records; the unit under way has none.
        const auto contents = BenchRecordReader::read(jsonl, nullptr);
        QVERIFY(contents);
        QCOMPARE(contents->cutLines, 0);
        QCOMPARE(contents->entries.size(), 3);
        QCOMPARE(contents->entries[0].port, first);
        QCOMPARE(contents->entries[1].port, second);
        QCOMPARE(contents->entries[2].port, second);
        QCOMPARE(csvRows(csv).size(), 4);
        QVERIFY(fileBytes(csv).endsWith('\n'));
    }

    // A record whose disk is full: the bench stops and says so; what was recorded before stays. The
    // run's limit on the size of the files it writes stands for the disk: the record already holds
    // more than it, so every write to it fails as on a full disk.
    void aFullDiskStopsTheBench()
    {
        SimProcess unit;
        QVERIFY(unit.start({"--link", path("full-disk")}));
        const QString record = path("full.jsonl");
        QCOMPARE(runCli({"--port", unit.path(), "commission", "--once", "--record", record, m_golden}).exitCode, 0);
        const QByteArray earlier = fileBytes(record);
        QVERIFY(earlier.size() > 1024);
        unit.stop();
        QVERIFY(unit.start({"--link", path("full-disk")}));
        QProcess shell;
        shell.start(QStringLiteral("/bin/sh"),
                    {"-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"", QStringLiteral(KORVA_CLI_PATH), "--port",
                     unit.path(), "commission", "--record", record, m_golden});
        QVERIFY(shell.waitForFinished(RunLimitMs));
        const QString err = QString::fromUtf8(shell.readAllStandardError());
        QCOMPARE(shell.exitCode(), 3);
        QVERIFY2(err.contains(QLatin1String("cannot write the record ") + record), qPrintable(err));
        QVERIFY2(err.contains(QLatin1String("the bench stops")), qPrintable(err));
        QCOMPARE(fileBytes(record), earlier);
        // The unit itself was done and said so.
        QVERIFY2(shell.readAllStandardOutput().startsWith("PASS\t"), qPrintable(err));
    }

    // The batch report made from a record by the program, without a window, read back as text: the
    // counts, one row per unit with its word, and the failures' reasons, in the settings' language.
    void theReportOfABatch()
    {
        SimProcess good, old;
        QVERIFY(good.start({"--link", path("report-good")}));
        QVERIFY(old.start({"--link", path("report-old"), "--firmware", "1.05"}));
        const QString record = path("report.jsonl");
        const ProgramRun batch = runCli({"--port", good.path() + ',' + old.path(), "commission", "--once", "--batch",
                                         "B-REPORT", "--min-firmware", "2.00", "--record", record, m_golden});
        QCOMPARE(batch.exitCode, 1);
        // A unit under way when the power went leaves a cut last line: it is left out, and said so.
        QFile cut(record);
        QVERIFY(cut.open(QIODevice::Append));
        cut.write("{\"time\":\"2026-");
        cut.close();

        const QString pdf = path("report.pdf");
        const ProgramRun report = runProgram(QStringLiteral(CONF_KORVA_PATH), {"--report", record, pdf},
                                             QProcessEnvironment::systemEnvironment(), RunLimitMs);
        QCOMPARE(report.exitCode, 0);
        QVERIFY2(report.err.isEmpty() || !report.err.contains("conf_korva:"), qPrintable(report.err));
        QProcess toText;
        toText.start(QStringLiteral("pdftotext"), {"-layout", pdf, "-"});
        QVERIFY2(toText.waitForFinished(30000) && toText.exitCode() == 0, "pdftotext (poppler-utils) is missing");
        // Compatibility forms undone: the PDF's fonts join "fi" into one glyph.
        const QString text =
            QString::fromUtf8(toText.readAllStandardOutput()).normalized(QString::NormalizationForm_KC).simplified();

        const int language = settingsInUse(QCoreApplication::applicationDirPath()).LanguageOffset;
        const auto words = [language](int id) { return *TextTable::instance().lookup(id + language); };
        const QStringList expected{words(TextId::ReportTitle),
                                   words(TextId::ReportBatch).arg("B-REPORT"),
                                   words(TextId::ReportGolden).arg(m_golden),
                                   words(TextId::ReportCounts).arg(2).arg(1).arg(1).simplified(),
                                   words(TextId::ReportCutLines).arg(1),
                                   words(TextId::ReportPass),
                                   words(TextId::ReportFail),
                                   words(TextId::ReportReasons),
                                   old.path() + ": firmware 1.05 is older than 2.00; nothing written"};
        for (const QString &line : expected)
            QVERIFY2(text.contains(line), qPrintable(line + QStringLiteral("\nnot in:\n") + text));
        QCOMPARE(text.count(QStringLiteral("VEM02-B")), 2);

        // The report of one unit: the passed one, with its values before and after.
        const auto contents = BenchRecordReader::read(record, nullptr);
        QVERIFY(contents);
        const qsizetype row = contents->entries[0].passed ? 1 : 2;
        const QString unitPdf = path("unit.pdf");
        QCOMPARE(
            runProgram(QStringLiteral(CONF_KORVA_PATH), {"--report", record, unitPdf, "--unit", QString::number(row)})
                .exitCode,
            0);
        toText.start(QStringLiteral("pdftotext"), {"-layout", unitPdf, "-"});
        QVERIFY(toText.waitForFinished(30000) && toText.exitCode() == 0);
        const QString unitText =
            QString::fromUtf8(toText.readAllStandardOutput()).normalized(QString::NormalizationForm_KC).simplified();
        for (const QString &line :
             {words(TextId::ReportUnit).arg(row).arg(good.path()),
              words(TextId::ReportCounts).arg(1).arg(1).arg(0).simplified(),
              QStringLiteral("label KORVA \u2192 PLANT-7"), QStringLiteral("group_time 50 \u2192 100")})
            QVERIFY2(unitText.contains(line), qPrintable(line + QStringLiteral("\nnot in:\n") + unitText));
        QVERIFY(!unitText.contains(old.path()));
        // The values stand in the order of their windows: the communication section first, and the
        // data file before the insertion action.
        const auto comesBefore = [&unitText](const QString &first, const QString &second) {
            const qsizetype at = unitText.indexOf(first);
            return at >= 0 && unitText.indexOf(second) > at;
        };
        QVERIFY2(comesBefore("communication: line R", "saving: file"), qPrintable(unitText));
        QVERIFY2(comesBefore("file \\KORVA\\DATA.TXT", "action N"), qPrintable(unitText));
        const ProgramRun noUnit =
            runProgram(QStringLiteral(CONF_KORVA_PATH), {"--report", record, path("none.pdf"), "--unit", "3"});
        QCOMPARE(noUnit.exitCode, 3);
        QVERIFY2(noUnit.err.contains("the record holds no unit 3 (it holds 2)"), qPrintable(noUnit.err));

        // A record that is not one, and a report through a link: refused, nothing made.
        const QString notRecord = path("not-a-record.jsonl");
        QVERIFY(writeFile(notRecord, "{}\n{}\n"));
        const ProgramRun refused = runProgram(QStringLiteral(CONF_KORVA_PATH), {"--report", notRecord, pdf + ".2.pdf"});
        QCOMPARE(refused.exitCode, 3);
        QVERIFY2(refused.err.contains("line 1 is not an entry"), qPrintable(refused.err));
        QVERIFY(!QFileInfo::exists(pdf + ".2.pdf"));
        QVERIFY(QFile::link(path("elsewhere.pdf"), path("linked.pdf")));
        const ProgramRun linked = runProgram(QStringLiteral(CONF_KORVA_PATH), {"--report", record, path("linked.pdf")});
        QCOMPARE(linked.exitCode, 3);
        QVERIFY(!QFileInfo::exists(path("elsewhere.pdf")));
    }

    // The report reads only what the bench wrote: a line with a member of the wrong kind is refused with
    // its line number, before anything of it is used.
    void aRecordLineThatIsNoEntryIsRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("status word beyond any int") << "general_status" << QJsonValue(3e40);
        QTest::newRow("status word with a fraction") << "disk_status" << QJsonValue(1.5);
        QTest::newRow("result neither PASS nor FAIL") << "result" << QJsonValue("MAYBE");
        QTest::newRow("time that names no moment") << "time" << QJsonValue("yesterday");
        QTest::newRow("written not texts") << "written" << QJsonValue(QJsonArray{1});
        QTest::newRow("values not an object") << "before" << QJsonValue("label=X");
        QTest::newRow("member missing") << "operator" << QJsonValue(QJsonValue::Undefined);
    }
    void aRecordLineThatIsNoEntryIsRefused()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        BenchEntry entry;
        entry.time = QDateTime::currentDateTimeUtc();
        entry.passed = true;
        QVERIFY(BenchRecordReader::parse(entry.toJsonLine() + '\n', nullptr).has_value());
        QJsonObject object = QJsonDocument::fromJson(entry.toJsonLine()).object();
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        const QByteArray bad = QJsonDocument(object).toJson(QJsonDocument::Compact);
        QString error;
        QVERIFY(!BenchRecordReader::parse(entry.toJsonLine() + '\n' + bad + '\n', &error));
        QVERIFY2(error.startsWith(QStringLiteral("line 2 is not an entry of the bench's record: \"%1\"").arg(key)),
                 qPrintable(error));
    }

    // Names typed at the bench and values read from a unit reach a spreadsheet as text, never as a
    // formula; numbers stay numbers.
    void aRecordCsvCellIsNeverAFormula()
    {
        BenchEntry entry;
        entry.time = QDateTime::currentDateTimeUtc();
        entry.operatorName = QStringLiteral("=HYPERLINK(\"http://127.0.0.1/\",\"x\")");
        entry.batch = QStringLiteral("@SUM(A1:A9)");
        entry.after.insert("saving", QJsonObject{{"label", "+1+2"}, {"group_time", 100}});
        entry.clockOffsetBefore = -0.25;
        const QString path = m_dir.filePath("formulas.csv");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(BenchEntry::csvHeader() + '\n' + entry.csvLine() + '\n');
        file.close();
        const QList<QStringList> rows = csvRows(path);
        QCOMPARE(rows.size(), 2);
        const auto cell = [&](const char *column) { return rows[1].value(rows[0].indexOf(column)); };
        QCOMPARE(cell("operator"), QStringLiteral("'=HYPERLINK(\"http://127.0.0.1/\",\"x\")"));
        QCOMPARE(cell("batch"), QStringLiteral("'@SUM(A1:A9)"));
        QCOMPARE(cell("after_label"), QStringLiteral("'+1+2"));
        QCOMPARE(cell("after_group_time"), QStringLiteral("100"));
        QCOMPARE(cell("clock_offset_before_seconds"), QStringLiteral("-0.250"));
    }

    void wrongUseIsRefusedBeforeAnyUnit_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("no golden") << QStringList{"commission"} << 2 << "missing argument";
        QTest::newRow("unknown section") << QStringList{"commission", "@golden", "network"} << 2 << "comm";
        QTest::newRow("golden missing") << QStringList{"commission", "@dir/none.ini"} << 3 << "none.ini";
        QTest::newRow("record of another kind")
            << QStringList{"commission", "--record", "@dir/r.txt", "@golden"} << 2 << ".csv or .jsonl";
        QTest::newRow("record twice") << QStringList{"commission", "--record",   "@dir/r.csv",
                                                     "--record",   "@dir/r.csv", "@golden"}
                                      << 2 << "more than once";
        QTest::newRow("operator on two lines")
            << QStringList{"commission", "--operator", "Ada\nRossi", "@golden"} << 2 << "control characters";
        QTest::newRow("minimum firmware")
            << QStringList{"commission", "--min-firmware", "new", "@golden"} << 2 << "--min-firmware takes a version";
        QTest::newRow("clock offset below a second")
            << QStringList{"commission", "--max-clock-offset", "0.5", "@golden"} << 2 << "seconds from 1 up";
        QTest::newRow("json") << QStringList{"--json", "commission", "@golden"} << 2 << "--jsonl";
        QTest::newRow("record through a link")
            << QStringList{"commission", "--once", "--record", "@dir/link.csv", "@golden"} << 3 << "link";
    }
    void wrongUseIsRefusedBeforeAnyUnit()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, error);
        QFile::link(path("elsewhere.csv"), path("link.csv"));
        for (QString &argument : arguments) {
            argument.replace(QLatin1String("@golden"), m_golden);
            argument.replace(QLatin1String("@dir"), m_dir.path());
        }
        const ProgramRun run = runCli(QStringList{"--port", path("no-unit")} + arguments);
        QCOMPARE(run.exitCode, status);
        QVERIFY2(run.err.contains(error), qPrintable(run.err));
        // Nothing but the error: as a JSON document with --json.
        if (arguments.contains("--json"))
            QCOMPARE(run.json().value("ok").toBool(true), false);
        else
            QVERIFY(run.out.isEmpty());
        QVERIFY(!QFileInfo::exists(path("elsewhere.csv")));
    }
};

QTEST_GUILESS_MAIN(TstCommission)
#include "tst_commission.moc"
