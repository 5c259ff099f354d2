// korva-cli check against several korva-sim at once: a healthy board, a silent one, one in error, one
// with an old firmware and a clock running ahead; the text, JSON, JSON Lines, CSV and Prometheus outputs,
// the rules, the reference configuration, the bound on the time of many ports; and clock sync --if-off.

#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

constexpr int RunLimitMs = 90000; // a whole run, generous for the sanitizers and a loaded machine

// The tool with Com 1 to 16 naming nothing, so that no test reaches a real port by chance.
ProgramRun runCli(const QStringList &arguments, const QMap<QString, QString> &variables = {})
{
    // The copy of the system environment keeps PATH and the like, so the tool runs as it would
    // from a shell. Order matters in what follows: first the sixteen placeholders, then the
    // caller's variables.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (int n = 1; n <= 16; ++n)
        environment.insert(QStringLiteral("KORVA_COM%1").arg(n), QStringLiteral("/nonexistent/korva"));
    // insert() replaces a value already there, so a test's own variable wins over both the
    // inherited one and the placeholders above. The UTC test relies on this to give the tool a TZ
    // of its own.
    for (auto it = variables.begin(); it != variables.end(); ++it)
        environment.insert(it.key(), it.value());
    return runProgram(QStringLiteral(KORVA_CLI_PATH), arguments, environment, RunLimitMs);
}

// Text that does not parse gives a null document, and text holding a single object gives no array;
// both come back here as an empty array. Callers therefore compare the size first, which catches
// either case before they look at an element.
QJsonArray jsonArray(const ProgramRun &run)
{
    return QJsonDocument::fromJson(run.out.toUtf8()).array();
}

// The samples of a file in Prometheus' text format, "name{labels}" to value, after checking the form of
// every line: each family announced by HELP and TYPE before its samples, each sample of a family
// announced, each label value quoted with only \\, \" and \n escaped.
QMap<QString, double> promSamples(const QString &text, QString *problem)
{
    // The \S after the name demands a help text that is not empty. The name is captured so that
    // the TYPE line after it can be compared with it.
    static const QRegularExpression help(QStringLiteral("^# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) \\S.*$"));
    // Gauge is the one type accepted: a family announced as a counter or histogram falls through
    // to the last branch below and is reported.
    static const QRegularExpression type(QStringLiteral("^# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) gauge$"));
    // Group 1 is the name, group 2 the whole label set with its braces (empty when there is none)
    // and group 3 the value; the inner groups do not capture, so these numbers hold. Between the
    // quotes stands either a plain character or one of the three escapes, so a lone backslash or a
    // bare quote fails the match. Nothing may follow the value, so a line with a time stamp fails
    // too.
    static const QRegularExpression sample(QStringLiteral(
        R"(^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{(?:[a-zA-Z_][a-zA-Z0-9_]*="(?:[^"\\\n]|\\[\\"n])*",?)*\})? (\S+)$)"));
    QMap<QString, double> samples;
    // These two carry the state from line to line: HELP sets helped, TYPE must name the same
    // family and sets typed, and a sample must belong to typed. After HELP and TYPE of korva_up,
    // for example, a korva_info sample is reported, because typed still says korva_up.
    QString helped;
    QString typed;
    // Empty text ends up here as well, so a metrics file that came back empty is a problem and not
    // a valid file without samples. The caller passes an empty string in and reads an empty string
    // afterwards as well formed; a later problem replaces an earlier one.
    if (!text.endsWith(QLatin1Char('\n')))
        *problem = QStringLiteral("the last line has no line end");
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QRegularExpressionMatch match;
        if ((match = help.match(line)).hasMatch()) {
            helped = match.captured(1);
        } else if ((match = type.match(line)).hasMatch()) {
            if (match.captured(1) != helped)
                *problem = QStringLiteral("TYPE without HELP: ") + line;
            typed = match.captured(1);
        } else if ((match = sample.match(line)).hasMatch()) {
            bool ok = false;
            const double value = match.captured(3).toDouble(&ok);
            if (match.captured(1) != typed || !ok)
                *problem = QStringLiteral("sample out of its family or without a number: ") + line;
            // The key is the name and the label set exactly as written, escapes included. A lookup
            // must therefore give the labels in the order the file has them, and a series without
            // labels is found by its bare name.
            samples.insert(match.captured(1) + match.captured(2), value);
        } else {
            *problem = QStringLiteral("no line of the format: ") + line;
        }
    }
    return samples;
}

// promtool's verdict on a metrics file; nothing when promtool is missing.
std::optional<ProgramRun> promtoolCheck(const QString &path)
{
    const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    if (promtool.isEmpty())
        return std::nullopt;
    // The arguments after the script become $0 and $1, so the shell receives the program and the
    // file as values and not as script text; the quotes keep a path with blanks in one piece. A
    // shell is needed for the redirection, since promtool reads the metrics from its standard
    // input.
    return runProgram(QStringLiteral("sh"), {"-c", "\"$0\" check metrics < \"$1\"", promtool, path});
}

// The result points into the caller's list, so it is good only while that list lives and is not
// changed; it is nullptr when no entry has this path.
const QJsonObject *portNamed(const QList<QJsonObject> &ports, const QString &path)
{
    // The loop variable has to be a reference: with a copy, the address returned would be that of
    // a local object already gone.
    for (const QJsonObject &port : ports) {
        if (port.value("port").toString() == path)
            return &port;
    }
    return nullptr;
}

// The messages keep the order of the document, which the tests compare. A document without the key
// gives an empty list, the same as one with no problems.
QStringList problemsOf(const QJsonObject &port)
{
    QStringList problems;
    for (const QJsonValue &problem : port.value("problems").toArray())
        problems.append(problem.toString());
    return problems;
}

// The bits set in a word of a port's JSON document.
QList<int> bitsSet(const QJsonObject &port, const char *word)
{
    // The document lists each bit as an object with its number and a set flag; only those flagged
    // are collected, in the order listed. A word of 2049, which is 2048 + 1, gives 0 and 11. A
    // port without status gives an empty list.
    QList<int> set;
    for (const QJsonValue &bit :
         port.value("status").toObject().value(QLatin1String(word)).toObject().value("bits").toArray()) {
        if (bit.toObject().value("set").toBool())
            set.append(bit.toObject().value("bit").toInt());
    }
    return set;
}

} // namespace

// Qt Test runs the private slots in the order declared and calls a slot ending in _data to fill
// the table for the test of the same name. The four boards below start once and serve many tests,
// so a test that changes a setting or needs other options starts a simulator of its own; the
// shared ones are only read.
class TstCliCheck : public QObject
{
    Q_OBJECT

private:
    // Each test that writes a metrics file uses its own folder, in here or in a temporary one of
    // its own. The default file name is the same for every run, so in a shared folder a test could
    // read the file left by another.
    QTemporaryDir m_dir;
    // Started without options, so it shows the simulator's defaults that the tests count on:
    // hardware VEM02-B, firmware 2.07, general status 256 and the label KORVA.
    SimProcess m_healthy;
    SimProcess m_silent;
    SimProcess m_inError; // general status 2049: bits 0 and 11
    SimProcess m_old;     // firmware 2.05, clock 90 s ahead

    // The order of the ports is part of the tests: the outputs are compared with healthy, silent,
    // in error, old. These options belong to the tool as a whole and stand before the command
    // word, so callers append "check" and its own options after them. The short time-out limits
    // what the silent board costs in each run.
    QStringList fleet() const
    {
        return {"--port", QStringList{m_healthy.path(), m_silent.path(), m_inError.path(), m_old.path()}.join(','),
                "--timeout", "1000"};
    }

private slots:
    // Qt Test calls this once before the other tests and runs none of them if it fails, so the
    // tests may take the four paths as valid.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_healthy.start());
        QVERIFY(m_silent.start({"--silent"}));
        QVERIFY(m_inError.start({"--general-status", "2049"}));
        QVERIFY(m_old.start({"--firmware", "2.05", "--clock-offset", "90"}));
    }

    // One run gives both the JSON on standard output and the metrics file, so the two are checked
    // against the same readings of the same boards.
    void fleetShowsWhatEachBoardHas()
    {
        const QString folder = m_dir.filePath("textfile");
        // The tool does not create the folder: a missing one is refused as a bad option, as a row
        // of badCheckOptionsAreRefused shows.
        QVERIFY(QDir().mkpath(folder));
        const ProgramRun run = runCli(fleet()
                                      + QStringList{"--json", "check", "--min-firmware", "2.06", "--max-clock-offset",
                                                    "5", "--textfile", folder});
        QVERIFY2(run.ended, qPrintable(run.err));
        // The status covers the whole fleet: one port with a problem is enough for 1, although the
        // healthy board is in order.
        QCOMPARE(run.exitCode, 1);
        const QJsonArray array = jsonArray(run);
        QCOMPARE(array.size(), 4);
        QList<QJsonObject> ports;
        for (const QJsonValue &port : array)
            ports.append(port.toObject());
        // In the order given.
        QCOMPARE(ports[0].value("port").toString(), m_healthy.path());
        QCOMPARE(ports[3].value("port").toString(), m_old.path());

        const QJsonObject &healthy = *portNamed(ports, m_healthy.path());
        QCOMPARE(healthy.value("up"), QJsonValue(true));
        QCOMPARE(healthy.value("ok"), QJsonValue(true));
        QCOMPARE(healthy.value("path").toString(), m_healthy.path());
        QCOMPARE(healthy.value("hardware").toString(), "VEM02-B");
        QCOMPARE(healthy.value("firmware").toString(), "2.07");
        // 256 is bit 8 alone. The port is still ok with it, so a general status that is not zero
        // is not in itself a problem.
        QCOMPARE(healthy.value("status").toObject().value("general").toObject().value("decimal").toInt(), 256);
        QCOMPARE(bitsSet(healthy, "general"), QList<int>{8});
        QCOMPARE(bitsSet(healthy, "disk"), QList<int>{});
        QVERIFY(healthy.value("clock_offset_seconds").isDouble());
        QVERIFY2(qAbs(healthy.value("clock_offset_seconds").toDouble()) < 1.0,
                 qPrintable(QString::number(healthy.value("clock_offset_seconds").toDouble())));
        // Null means that nothing was compared, as no reference was given; 0 would mean compared
        // and equal, as in referenceCountsTheDifferences.
        QCOMPARE(healthy.value("config_differences"), QJsonValue(QJsonValue::Null));
        QCOMPARE(problemsOf(healthy), QStringList{});
        QVERIFY(QDateTime::fromString(healthy.value("time").toString(), Qt::ISODateWithMs).isValid());

        const QJsonObject &silent = *portNamed(ports, m_silent.path());
        QCOMPARE(silent.value("up"), QJsonValue(false));
        QCOMPARE(silent.value("ok"), QJsonValue(false));
        QVERIFY2(silent.value("error").toString().startsWith("no reply from the device on " + m_silent.path()),
                 qPrintable(silent.value("error").toString()));
        // A missing key gives an undefined value, which is not equal to null. This comparison
        // therefore also demands that the key is present for a board that was never read.
        QCOMPARE(silent.value("firmware"), QJsonValue(QJsonValue::Null));
        QCOMPARE(silent.value("clock_offset_seconds"), QJsonValue(QJsonValue::Null));

        const QJsonObject &inError = *portNamed(ports, m_inError.path());
        QCOMPARE(inError.value("up"), QJsonValue(true));
        QCOMPARE(inError.value("status").toObject().value("general").toObject().value("decimal").toInt(), 2049);
        // 2049 is 2048 + 1, in hexadecimal 801, and so bits 11 and 0 on the next line.
        QCOMPARE(inError.value("status").toObject().value("general").toObject().value("hex").toString(), "801H");
        QCOMPARE(bitsSet(inError, "general"), (QList<int>{0, 11}));
        // The two error bits stand in one word and make one problem whose message names both.
        // Errors in the general and the disk word make two, as problemsCarryTheirKinds shows.
        QCOMPARE(problemsOf(inError).size(), 1);
        QVERIFY2(problemsOf(inError).first().startsWith("general status error: bit 0 "),
                 qPrintable(problemsOf(inError).first()));
        QVERIFY(problemsOf(inError).first().contains("bit 11 "));

        const QJsonObject &old = *portNamed(ports, m_old.path());
        QCOMPARE(old.value("firmware").toString(), "2.05");
        const double offset = old.value("clock_offset_seconds").toDouble();
        // The offset is positive when the board is ahead of the PC, so the 90 s given at its start
        // come back as about +90.
        QVERIFY2(qAbs(offset - 90) < 1.0, qPrintable(QString::number(offset)));
        QCOMPARE(problemsOf(old).size(), 2);
        // The list has a fixed order, firmware before clock, so both can be taken by index once
        // the size is known to be 2.
        QCOMPARE(problemsOf(old)[0], "firmware 2.05 is older than 2.06");
        const QString drift = problemsOf(old)[1];
        QVERIFY2(drift.startsWith("clock off by ") && drift.endsWith(" s, more than 5 s"), qPrintable(drift));
        // Split at blanks, "clock off by 90.0 s, more than 5 s" has "clock", "off" and "by" as
        // fields 0 to 2 and the number as field 3.
        QVERIFY2(qAbs(drift.section(' ', 3, 3).toDouble() - 90) < 1.0, qPrintable(drift));

        // The same values in the textfile.
        const QString prom = QString::fromUtf8(fileBytes(folder + "/korva.prom"));
        QString problem;
        const QMap<QString, double> samples = promSamples(prom, &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem + "\n" + prom));
        // Builds a key as promSamples stores it: port is the first label, and further labels are
        // passed with their leading comma and in the order of the file.
        const auto series = [](const QString &name, const QString &port, const QString &more = QString()) {
            return name + "{port=\"" + port + "\"" + more + "}";
        };
        // The default of -1 is a value none of these gauges takes, so a missing series cannot pass
        // for one that says 0, as the silent board's does on the next lines.
        QCOMPARE(samples.value(series("korva_up", m_healthy.path()), -1), 1.0);
        QCOMPARE(samples.value(series("korva_up", m_silent.path()), -1), 0.0);
        // The facts are in the labels and the value is just 1, so finding this key proves path,
        // hardware and firmware at once.
        QCOMPARE(samples.value(series("korva_info", m_old.path(),
                                      ",path=\"" + m_old.path() + "\",hardware=\"VEM02-B\",firmware=\"2.05\""),
                               -1),
                 1.0);
        QVERIFY(!samples.contains(
            series("korva_info", m_silent.path(), ",path=\"" + m_silent.path() + "\",hardware=\"\",firmware=\"\"")));
        // All twelve bits of the general word have a series, the clear ones with 0. For 2049 that
        // means 1 at bits 0 and 11 and 0 at the ten others.
        for (int bit = 0; bit < 12; ++bit)
            QCOMPARE(samples.value(series("korva_status_bit", m_inError.path(),
                                          QStringLiteral(",word=\"general\",bit=\"%1\"").arg(bit)),
                                   -1),
                     bit == 0 || bit == 11 ? 1.0 : 0.0);
        // The disk word ends at bit 9, so bit 9 must be there with 0 and bit 10 must not be there
        // at all.
        QCOMPARE(samples.value(series("korva_status_bit", m_inError.path(), ",word=\"disk\",bit=\"9\""), -1), 0.0);
        QVERIFY(!samples.contains(series("korva_status_bit", m_inError.path(), ",word=\"disk\",bit=\"10\"")));
        // No special default is needed here: a missing series would count as 0, which is 90 away
        // from the expected value and fails.
        QVERIFY(qAbs(samples.value(series("korva_clock_offset_seconds", m_old.path())) - 90) < 1.0);
        QVERIFY(!prom.contains("korva_config_differences")); // no reference given
        const double checkedAt = samples.value("korva_check_timestamp_seconds");
        // The file has the time in seconds since the epoch, hence the division of the
        // milliseconds. The minute leaves room for a slow machine between the check and this line.
        QVERIFY(qAbs(checkedAt - QDateTime::currentMSecsSinceEpoch() / 1000.0) < 60);

        if (const auto promtool = promtoolCheck(folder + "/korva.prom")) {
            QVERIFY2(promtool->exitCode == 0, qPrintable(promtool->out + promtool->err + "\n" + prom));
        } else {
            qInfo("promtool is not installed: the file's form was checked by this suite alone");
        }
    }

    void textOutputNamesEachPort()
    {
        // No bound on the clock is given this time, so the 90 s of the old board are no problem
        // and the firmware rule is the one it breaks.
        const ProgramRun run = runCli(fleet() + QStringList{"check", "--min-firmware", "2.06"});
        QCOMPARE(run.exitCode, 1);
        const QStringList lines = run.outLines();
        QVERIFY2(lines.contains(m_healthy.path() + "\tup\t" + m_healthy.path() + "\thardware VEM02-B\tfirmware 2.07"),
                 qPrintable(run.out));
        QVERIFY(lines.contains(m_inError.path() + "\tgeneral status\t2049\t801H\tbits 0 11"));
        // A word with no bit set ends after the hexadecimal value; the column "bits" is left out,
        // not written empty.
        QVERIFY(lines.contains(m_healthy.path() + "\tdisk status\t0\t0H"));
        QVERIFY(lines.contains(m_old.path() + "\tproblem\tfirmware 2.05 is older than 2.06"));
        // Only the beginning of the line is fixed here; the reason after the last tab is free, so
        // the lines are searched and not compared whole.
        QVERIFY(std::any_of(lines.begin(), lines.end(), [&](const QString &line) {
            return line.startsWith(m_silent.path() + "\tdown\t" + m_silent.path() + "\t");
        }));
        // Each port's lines stand together, in the order given.
        QStringList order;
        // Only a change of port adds an entry. Lines of two ports mixed as A, B, A would give
        // three entries and fail the comparison, which a set of the names would not notice.
        for (const QString &line : lines) {
            const QString port = line.section('\t', 0, 0);
            if (order.isEmpty() || order.last() != port)
                order.append(port);
        }
        QCOMPARE(order, (QStringList{m_healthy.path(), m_silent.path(), m_inError.path(), m_old.path()}));
    }

    void jsonLinesParseOnePerPort()
    {
        // No rule is given, so the status of 1 comes from the silent board and the error bits
        // alone. Unlike --json, --jsonl is an option of check and stands after it.
        const ProgramRun run = runCli(fleet() + QStringList{"check", "--jsonl"});
        QCOMPARE(run.exitCode, 1);
        const QStringList lines = run.outLines();
        QCOMPARE(lines.size(), 4);
        QStringList ports;
        for (const QString &line : lines) {
            QJsonParseError error;
            // Each line is parsed by itself, so an object spread over several lines would fail
            // here.
            const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
            QVERIFY2(error.error == QJsonParseError::NoError && document.isObject(), qPrintable(line));
            const QDateTime time = QDateTime::fromString(document.object().value("time").toString(), Qt::ISODateWithMs);
            // A time written without a zone would parse as local time. Asking for UTC makes sure
            // that the text itself says so.
            QVERIFY2(time.isValid() && time.timeSpec() == Qt::UTC, qPrintable(line));
            QVERIFY(qAbs(time.secsTo(QDateTime::currentDateTimeUtc())) < 60);
            ports.append(document.object().value("port").toString());
        }
        QCOMPARE(ports, (QStringList{m_healthy.path(), m_silent.path(), m_inError.path(), m_old.path()}));
    }

    void onePortGivesOneObject()
    {
        // With a single port the document is the object itself and not an array of one; two ports
        // already give an array, as the next test shows.
        const ProgramRun run = runCli({"--port", m_healthy.path(), "--json", "check", "--max-clock-offset", "5"});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject port = run.json();
        QCOMPARE(port.value("port").toString(), m_healthy.path());
        QCOMPARE(port.value("ok"), QJsonValue(true));
        // Only the presence of the keys is tested, as a value may be null: config_differences is,
        // since this run has no reference.
        for (const char *key : {"path", "up", "hardware", "firmware", "status", "clock_offset_seconds",
                                "config_differences", "problems", "time"})
            QVERIFY2(port.contains(QLatin1String(key)), key);
    }

    void referenceCountsTheDifferences()
    {
        const QString folder = m_dir.filePath("reference");
        QVERIFY(QDir().mkpath(folder));
        const QString reference = m_dir.filePath("plant.CNF");
        // The reference is the healthy board's own configuration, so that board must differ from
        // it in nothing.
        QCOMPARE(runCli({"--port", m_healthy.path(), "save", "all", reference}).exitCode, 0);
        SimProcess changed;
        // A second simulator with the same defaults: after the label is changed, exactly one
        // parameter differs. It is a board of this test's own because the change would otherwise
        // stay on a shared one.
        QVERIFY(changed.start());
        QCOMPARE(runCli({"--port", changed.path(), "set", "label", "OTHER"}).exitCode, 0);

        const ProgramRun run = runCli({"--port", m_healthy.path() + ',' + changed.path(), "--json", "check",
                                       "--reference", reference, "--textfile", folder});
        QCOMPARE(run.exitCode, 1);
        const QJsonArray ports = jsonArray(run);
        QCOMPARE(ports.size(), 2);
        // With -1 as the default, a null or missing count cannot pass for the 0 expected here.
        QCOMPARE(ports[0].toObject().value("config_differences").toInt(-1), 0);
        QCOMPARE(ports[0].toObject().value("ok"), QJsonValue(true));
        const QJsonObject other = ports[1].toObject();
        QCOMPARE(other.value("config_differences").toInt(-1), 1);
        const QJsonObject difference = other.value("differing_parameters").toArray().first().toObject();
        QCOMPARE(difference.value("name").toString(), "label");
        QCOMPARE(difference.value("device").toString(), "OTHER");
        // "KORVA" is the label the healthy board had when the reference was saved; "device" holds
        // what the checked board has now.
        QCOMPARE(difference.value("reference").toString(), "KORVA");
        QCOMPARE(problemsOf(other), QStringList{"configuration differs from the reference: label"});

        QString problem;
        const QMap<QString, double> samples =
            promSamples(QString::fromUtf8(fileBytes(folder + "/korva.prom")), &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // Each port has its own series, and 0 is written for the one without differences. This is
        // the counterpart of the first test, where no reference is given and the family is left
        // out.
        QCOMPARE(samples.value("korva_config_differences{port=\"" + m_healthy.path() + "\"}", -1), 0.0);
        QCOMPARE(samples.value("korva_config_differences{port=\"" + changed.path() + "\"}", -1), 1.0);
    }

    void labelValuesAreEscaped()
    {
        // A port path and versions holding what the format must escape.
        const QString link = m_dir.filePath("odd \"port\" \\ name");
        SimProcess odd;
        QVERIFY(odd.start({"--link", link, "--hardware", "HW\"1\\x", "--firmware", "2.07"}));
        const QString folder = m_dir.filePath("escaped");
        QVERIFY(QDir().mkpath(folder));
        const ProgramRun run = runCli({"--port", link, "check", "--textfile", folder});
        QCOMPARE(run.exitCode, 0);
        const QString prom = QString::fromUtf8(fileBytes(folder + "/korva.prom"));
        QString escapedLink = link;
        // The backslashes must be doubled before the quotes are escaped: the other way round, the
        // backslash just added for each quote would be doubled too.
        escapedLink.replace("\\", "\\\\").replace("\"", "\\\"");
        // The text is searched for the exact escaped form, because promSamples judges only whether
        // the form is valid, not whether the value is the right one.
        QVERIFY2(prom.contains("korva_up{port=\"" + escapedLink + "\"} 1\n"), qPrintable(prom));
        QVERIFY2(prom.contains("hardware=\"HW\\\"1\\\\x\""), qPrintable(prom));
        QString problem;
        promSamples(prom, &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        if (const auto promtool = promtoolCheck(folder + "/korva.prom"))
            QVERIFY2(promtool->exitCode == 0, qPrintable(promtool->out + promtool->err + "\n" + prom));
    }

    // check --csv, read back by Python's csv module as a spreadsheet reads it: one row per port in the order
    // given, a silent board among them, and a board whose versions and label begin like formulas. Every
    // cell that would start a formula is written behind a single quote (or does not begin that way), so
    // that the spreadsheet shows the text; plain numbers stay numbers.
    void csvRowsReadBackAsWritten()
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            QSKIP("python3 is not installed: the CSV cannot be read back with its csv module");
        const QString reference = m_dir.filePath("csv-reference.CNF");
        QCOMPARE(runCli({"--port", m_healthy.path(), "save", "all", reference}).exitCode, 0);
        SimProcess formulas;
        // The versions begin with @ and -, and the label set on the next line begins with =, so
        // that three of the characters a spreadsheet takes for a formula are tried.
        QVERIFY(formulas.start({"--hardware", "@SUM(1+1)", "--firmware", "-2+3"}));
        QCOMPARE(runCli({"--port", formulas.path(), "set", "label", "=1+2"}).exitCode, 0);

        const QStringList ports{m_healthy.path(), m_silent.path(), m_inError.path(), formulas.path()};
        const ProgramRun run =
            runCli({"--port", ports.join(','), "--timeout", "1000", "check", "--reference", reference, "--csv"});
        QCOMPARE(run.exitCode, 1);
        // The two counts are equal only if each line feed is preceded by a carriage return, so no
        // bare line feed is left anywhere in the output.
        QVERIFY2(run.out.endsWith("\r\n") && run.out.count("\r\n") == run.out.count('\n'), qPrintable(run.out));
        const QString csvPath = m_dir.filePath("fleet.csv");
        QVERIFY(writeFile(csvPath, run.out.toUtf8()));
        // newline='' hands the line ends to the csv module untouched, and strict=True makes it
        // raise an error on malformed input, which shows in the exit status. The rows come back as
        // JSON, so a comma or a quote inside a cell cannot be mixed up with the separators.
        const ProgramRun read = runProgram(python, {"-c",
                                                    "import csv, json, sys\n"
                                                    "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                                    "    print(json.dumps(list(csv.reader(f, strict=True))))\n",
                                                    csvPath});
        QVERIFY2(read.exitCode == 0, qPrintable(read.err));
        QList<QStringList> rows;
        for (const QJsonValue &row : QJsonDocument::fromJson(read.out.toUtf8()).array())
            rows.append(row.toVariant().toStringList());
        // One header and four boards.
        QCOMPARE(rows.size(), 5);
        const QStringList header = rows.takeFirst();
        QCOMPARE(header,
                 (QStringList{"port", "path", "adapter_serial", "up", "hardware", "firmware", "general_status",
                              "disk_status", "clock_offset_seconds", "config_differences", "differences", "problems"}));
        // The cells are kept by column name, so the checks below do not depend on positions. The
        // size of each row is compared first, since the loop takes as many cells as the header
        // has.
        QMap<QString, QString> cell[4];
        for (int r = 0; r < 4; ++r) {
            QCOMPARE(rows[r].size(), header.size());
            for (int c = 0; c < header.size(); ++c)
                cell[r].insert(header[c], rows[r][c]);
            QCOMPARE(cell[r]["port"], ports[r]);
            QCOMPARE(cell[r]["path"], ports[r]);
            QCOMPARE(cell[r]["adapter_serial"], QString()); // a pseudo-terminal has no adapter
        }

        QCOMPARE(cell[0]["up"], "yes");
        QCOMPARE(cell[0]["hardware"], "VEM02-B");
        QCOMPARE(cell[0]["firmware"], "2.07");
        QCOMPARE(cell[0]["general_status"], "256");
        QCOMPARE(cell[0]["disk_status"], "0");
        bool isNumber = false;
        QVERIFY(qAbs(cell[0]["clock_offset_seconds"].toDouble(&isNumber)) < 1.0 && isNumber);
        QCOMPARE(cell[0]["config_differences"], "0");
        QCOMPARE(cell[0]["differences"], QString());
        QCOMPARE(cell[0]["problems"], QString());

        QCOMPARE(cell[1]["up"], "no");
        // What was not read is an empty cell, never a 0 that could be taken for a reading.
        for (const char *unread : {"hardware", "firmware", "general_status", "clock_offset_seconds", "differences"})
            QCOMPARE(cell[1][QLatin1String(unread)], QString());
        // The table has no column for the error that JSON keeps apart under "error", so the reason
        // a port is down stands among the problems.
        QVERIFY2(cell[1]["problems"].startsWith("no reply from the device on " + m_silent.path()),
                 qPrintable(cell[1]["problems"]));

        QCOMPARE(cell[2]["general_status"], "2049");
        QVERIFY2(cell[2]["problems"].startsWith("general status error: bit 0 "), qPrintable(cell[2]["problems"]));

        QCOMPARE(cell[3]["hardware"], "'@SUM(1+1)");
        // It begins with a minus but is not a plain number, so it gets the quote; a clock offset
        // such as -0.3 would not.
        QCOMPARE(cell[3]["firmware"], "'-2+3");
        QCOMPARE(cell[3]["config_differences"], "1");
        // The label needs no quote here: the cell begins with "label:", and the = stands further
        // in, where it starts no formula.
        QCOMPARE(cell[3]["differences"], "label: device \"=1+2\", reference \"KORVA\"");
        QCOMPARE(cell[3]["problems"], "configuration differs from the reference: label");

        // This tells a negative number from a formula: -3.5 matches and may stand as it is, -2+3
        // does not match.
        static const QRegularExpression plainNumber(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
        for (const QStringList &row : rows) {
            // The test for an empty cell must come first, as front() must not be called on an
            // empty string. All cells of the four boards go through here, so a column added later
            // is covered too.
            for (const QString &text : row)
                QVERIFY2(text.isEmpty() || !QStringLiteral("=+-@\t\r").contains(text.front())
                             || plainNumber.match(text).hasMatch(),
                         qPrintable(text));
        }
    }

    void rulesGiveTheirProblems_data()
    {
        QTest::addColumn<QStringList>("board");
        QTest::addColumn<QStringList>("rules");
        QTest::addColumn<QStringList>("problems");
        // The numbers between the dots are compared one by one and not as a decimal fraction: 2.10
        // is newer than 2.9 because 10 is more than 9, although 2.10 read as a fraction would be
        // less.
        const QStringList minimum{"--min-firmware", "2.9"};
        QTest::newRow("newer by its second number") << QStringList{"--firmware", "2.10"} << minimum << QStringList{};
        QTest::newRow("older by its second number")
            << QStringList{"--firmware", "2.8.5"} << minimum << QStringList{"firmware 2.8.5 is older than 2.9"};
        // The third number does not make it older than a minimum that has only two, and neither do
        // the letters in the next row: V2.9b counts as 2.9.
        QTest::newRow("equal with a third number") << QStringList{"--firmware", "2.9.0"} << minimum << QStringList{};
        QTest::newRow("letters around the number") << QStringList{"--firmware", "V2.9b"} << minimum << QStringList{};
        QTest::newRow("no number") << QStringList{"--firmware", "beta"} << minimum
                                   << QStringList{"firmware \"beta\" holds no version number to compare with 2.9"};
        // 1792 is 256 + 512 + 1024, bits 8, 9 and 10: set, but not among the bits that count as
        // errors.
        QTest::newRow("board bits are no error")
            << QStringList{"--general-status", "1792"} << QStringList{} << QStringList{};
        // 513 is 512 + 1, bits 9 and 0. Both come in one message, the lower bit first.
        QTest::newRow("disk errors")
            << QStringList{"--disk-status", "513"} << QStringList{}
            << QStringList{"disk status error: bit 0 Disk initialization error, bit 9 Close data file error"};
        // 4096 is bit 12 of the general word and 1024 bit 10 of the disk word, each just past the
        // last bit that the metrics file lists for its word.
        QTest::newRow("undefined bits are no error")
            << QStringList{"--general-status", "4096", "--disk-status", "1024"} << QStringList{} << QStringList{};
        // The bound is on the size of the offset, whichever its sign: 20 s behind is within 30.
        QTest::newRow("clock within the bound")
            << QStringList{"--clock-offset", "-20"} << QStringList{"--max-clock-offset", "30"} << QStringList{};
    }
    void rulesGiveTheirProblems()
    {
        QFETCH(QStringList, board);
        QFETCH(QStringList, rules);
        QFETCH(QStringList, problems);
        SimProcess sim;
        QVERIFY(sim.start(board));
        const ProgramRun run = runCli(QStringList{"--port", sim.path(), "--json", "check"} + rules);
        // A row states only the problems; the exit status and "ok" follow from whether that list
        // is empty, so the three can never be expected to disagree.
        QCOMPARE(run.exitCode, problems.isEmpty() ? 0 : 1);
        QCOMPARE(problemsOf(run.json()), problems);
        QCOMPARE(run.json().value("ok").toBool(), problems.isEmpty());
    }

    // Each problem carries its kind beside its message, and the metrics file has one gauge per kind for
    // the port: 1 for the kinds found, 0 for every other one, so that an alert never matches a text.
    void problemsCarryTheirKinds_data()
    {
        QTest::addColumn<QStringList>("board");
        QTest::addColumn<QStringList>("rules");
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<QString>("errorKind"); // why the port is down; empty when it answered
        QTest::newRow("healthy") << QStringList{} << QStringList{"--min-firmware", "2.06"} << QStringList{}
                                 << QString();
        QTest::newRow("clock off and firmware below the minimum")
            << QStringList{"--firmware", "2.05", "--clock-offset", "90"}
            << QStringList{"--min-firmware", "2.06", "--max-clock-offset", "5"}
            << QStringList{"firmware_below_minimum", "clock_offset"} << QString();
        QTest::newRow("firmware without a version")
            << QStringList{"--firmware", "beta"} << QStringList{"--min-firmware", "2.06"}
            << QStringList{"firmware_unversioned"} << QString();
        // One problem for each word, so the same kind appears twice in the list while the metrics
        // file still has a single gauge for it.
        QTest::newRow("error bits in both words")
            << QStringList{"--general-status", "2049", "--disk-status", "1"} << QStringList{}
            << QStringList{"error_bits", "error_bits"} << QString();
        QTest::newRow("silent") << QStringList{"--silent"} << QStringList{} << QStringList{} << "no_reply";
        // Refusing v leaves the port down, with the kind in error_kind. Refusing t, in the next
        // row, leaves it answering, with the same kind as one of its problems.
        QTest::newRow("refusing") << QStringList{"--refuse", "v"} << QStringList{} << QStringList{} << "refused";
        QTest::newRow("clock not read") << QStringList{"--refuse", "t"} << QStringList{} << QStringList{"refused"}
                                        << QString();
    }
    void problemsCarryTheirKinds()
    {
        QFETCH(QStringList, board);
        QFETCH(QStringList, rules);
        QFETCH(QStringList, kinds);
        QFETCH(QString, errorKind);
        SimProcess sim;
        QVERIFY(sim.start(board));
        // This test runs once for each row and the file name stays the same, so a fresh folder
        // makes sure that the file read belongs to this row.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const ProgramRun run = runCli(QStringList{"--port", sim.path(), "--timeout", "1000", "--json", "check"} + rules
                                      + QStringList{"--textfile", folder.path()});
        QCOMPARE(run.exitCode, kinds.isEmpty() && errorKind.isEmpty() ? 0 : 1);
        const QJsonObject port = run.json();
        QStringList found;
        QStringList messages;
        for (const QJsonValue &problem : port.value("problem_details").toArray()) {
            found.append(problem.toObject().value("kind").toString());
            messages.append(problem.toObject().value("message").toString());
        }
        QCOMPARE(found, kinds);
        QCOMPARE(messages, problemsOf(port)); // the same problems, in the same order
        QCOMPARE(port.value("error_kind").toString(), errorKind);
        // The key "error" is left out when the port answered, not set to null, unlike the readings
        // that are missing.
        QCOMPARE(port.contains("error"), !errorKind.isEmpty());
        // A reading that failed is told on standard error, once, behind its port; rules broken are told by
        // the output alone.
        const bool readingFailed = !errorKind.isEmpty() || kinds.contains("refused");
        QVERIFY2(run.errLines().size() == (readingFailed ? 1 : 0), qPrintable(run.err));
        if (readingFailed)
            QVERIFY2(run.err.startsWith(sim.path() + "\tkorva-cli: check: "), qPrintable(run.err));

        const QString prom = QString::fromUtf8(fileBytes(folder.filePath("korva.prom")));
        QString problem;
        const QMap<QString, double> samples = promSamples(prom, &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem + "\n" + prom));
        QVERIFY(prom.contains("# HELP korva_problem ") && prom.contains("# TYPE korva_problem gauge\n"));
        // The list is written out here and not taken from the output, so a kind that loses its
        // gauge is noticed: its series is missing, reads as -1 and equals neither 0 nor 1.
        const QStringList every{"port_unusable",
                                "line_held",
                                "no_reply",
                                "refused",
                                "bad_reply",
                                "clock_offset",
                                "clock_invalid",
                                "firmware_below_minimum",
                                "firmware_unversioned",
                                "error_bits",
                                "differs_from_reference"};
        for (const QString &kind : every) {
            const QString series = "korva_problem{port=\"" + sim.path() + "\",kind=\"" + kind + "\"}";
            // The reason a port is down counts as a kind like the problems do. With an empty
            // errorKind the second comparison matches nothing, since no kind is empty.
            const double expected = kinds.contains(kind) || kind == errorKind ? 1.0 : 0.0;
            QVERIFY2(samples.value(series, -1) == expected, qPrintable(series + "\n" + prom));
        }
        if (const auto promtool = promtoolCheck(folder.filePath("korva.prom")))
            QVERIFY2(promtool->exitCode == 0, qPrintable(promtool->out + promtool->err + "\n" + prom));
    }

    void sixteenPortsTakeOneTimeOut()
    {
        // Eight boards that answer and eight that do not, in turn: one port after the other, the silent
        // ones alone would take eight time-outs.
        std::vector<std::unique_ptr<SimProcess>> boards;
        QStringList paths;
        for (int i = 0; i < 16; ++i) {
            // The vector holds pointers, so the running boards stay where they are when it grows;
            // they end with the vector, at the end of the test.
            boards.push_back(std::make_unique<SimProcess>());
            // The odd positions are silent, which the loop over the results relies on: up must be
            // true just where i is even.
            QVERIFY(boards.back()->start(i % 2 ? QStringList{"--silent"} : QStringList{}));
            paths.append(boards.back()->path());
        }
        const QString folder = m_dir.filePath("sixteen");
        QVERIFY(QDir().mkpath(folder));
        constexpr int TimeoutMs = 2000;
        // This measures the whole run, start of the program included, and goes only into the
        // message below; the bounds use the duration the tool reports.
        QElapsedTimer clock;
        clock.start();
        const ProgramRun run = runCli({"--port", paths.join(','), "--timeout", QString::number(TimeoutMs), "check",
                                       "--jsonl", "--textfile", folder});
        const qint64 elapsedMs = clock.elapsed();
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.outLines().size(), 16);
        for (int i = 0; i < 16; ++i) {
            const QJsonObject port = QJsonDocument::fromJson(run.outLines()[i].toUtf8()).object();
            // The results come in the order given although the silent ports finish last, so a
            // line's index is also the index of its board.
            QCOMPARE(port.value("port").toString(), paths[i]);
            QCOMPARE(port.value("up").toBool(), i % 2 == 0);
        }
        // The check's own time, from the first port started to the last one done: the program's start
        // (slow in a sanitizer build on a loaded machine) is not part of it.
        QString problem;
        const QMap<QString, double> samples =
            promSamples(QString::fromUtf8(fileBytes(folder + "/korva.prom")), &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const double checkSeconds = samples.value("korva_check_duration_seconds", -1);
        qInfo("sixteen ports, eight of them silent, checked in %.3f s (the whole run %lld ms) with a time-out of %d ms",
              checkSeconds, elapsedMs, TimeoutMs);
        // Less than one time-out would mean that the silent boards were not waited for; a missing
        // series, read as -1, fails here too.
        QVERIFY(checkSeconds >= TimeoutMs / 1000.0);
        // The limit is 2 + 1 = 3 s, while eight silent ports one after the other would take at
        // least 8 x 2 = 16 s. The second on top leaves room for a loaded machine and still tells
        // the two apart.
        QVERIFY2(checkSeconds < TimeoutMs / 1000.0 + 1, qPrintable(QString::number(checkSeconds)));
    }

    void utcReadsTheBoardClockAsUtc()
    {
        // The board keeps UTC; the PC's local time is one hour ahead of it.
        QProcessEnvironment utc = QProcessEnvironment::systemEnvironment();
        utc.insert("TZ", "UTC");
        // The plain simulator class is used here because its process must be given the environment
        // before it starts.
        SimulatorProcess sim;
        sim.process().setProcessEnvironment(utc);
        QVERIFY(!sim.start(QStringLiteral(KORVA_SIM_PATH), {}).isEmpty());
        // In a POSIX time zone the sign counts westward, so KRV-1 is a zone one hour ahead of UTC,
        // not behind it.
        const QMap<QString, QString> plusOne{{"TZ", "KRV-1"}};
        const ProgramRun local = runCli({"--port", sim.path(), "--json", "check"}, plusOne);
        // When the board shows 12:00 the tool's local time is 13:00, so the board seems 3600 s
        // behind and adding 3600 must give about 0. With --utc the same clock is in time.
        QVERIFY2(qAbs(local.json().value("clock_offset_seconds").toDouble() + 3600) < 1.0, qPrintable(local.out));
        const ProgramRun asUtc = runCli({"--port", sim.path(), "--json", "check", "--utc"}, plusOne);
        QVERIFY2(qAbs(asUtc.json().value("clock_offset_seconds").toDouble()) < 1.0, qPrintable(asUtc.out));
    }

    void badCheckOptionsAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("json and json lines") << QStringList{"--json", "check", "--jsonl"};
        QTest::newRow("csv and json") << QStringList{"--json", "check", "--csv"};
        QTest::newRow("csv and json lines") << QStringList{"check", "--csv", "--jsonl"};
        QTest::newRow("firmware without digits") << QStringList{"check", "--min-firmware", "new"};
        QTest::newRow("firmware with a blank") << QStringList{"check", "--min-firmware", "2. 06"};
        QTest::newRow("negative offset") << QStringList{"check", "--max-clock-offset", "-5"};
        QTest::newRow("offset with a unit") << QStringList{"check", "--max-clock-offset", "5s"};
        QTest::newRow("no such textfile folder") << QStringList{"check", "--textfile", "/nonexistent/folder"};
        QTest::newRow("option given twice") << QStringList{"check", "--utc", "--utc"};
        QTest::newRow("unknown option") << QStringList{"check", "--loud"};
        QTest::newRow("stray argument") << QStringList{"check", "COM1"};
        // A folder that exists, so that in the rows below the file name alone is at fault.
        const QString folder = QDir::tempPath();
        QTest::newRow("textfile name without its folder") << QStringList{"check", "--textfile-name", "a.prom"};
        // The names refused are those with a folder in them, another ending, a leading dot, a
        // blank, no characters at all or a slash at the end.
        for (const char *name :
             {"../korva.prom", "sub/korva.prom", "korva.txt", ".hidden.prom", "korva prom.prom", "", "korva.prom/"})
            QTest::addRow("textfile name \"%s\"", name)
                << QStringList{"check", "--textfile", folder, "--textfile-name", QString::fromLatin1(name)};
    }
    void badCheckOptionsAreRefused()
    {
        QFETCH(QStringList, arguments);
        const ProgramRun run = runCli(QStringList{"--port", m_healthy.path()} + arguments);
        // Status 2 stands for a wrong call, apart from 1 for a problem found on a board. The board
        // named is the healthy one, so the refusal cannot come from its state.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.errLines().size() == 1 && run.errLines().first().startsWith("korva-cli: check: "),
                 qPrintable(run.err));
    }

    // Two checks of other ports into one folder, each under its own name: neither replaces the other's
    // file. Exit status 1 (a problem found) still writes its file: the package's unit counts it as done.
    void twoChecksWriteTheirOwnFiles()
    {
        const QString folder = m_dir.filePath("two-checks");
        QVERIFY(QDir().mkpath(folder));
        const ProgramRun first =
            runCli({"--port", m_healthy.path(), "check", "--textfile", folder, "--textfile-name", "korva-first.prom"});
        QCOMPARE(first.exitCode, 0);
        const ProgramRun second =
            runCli({"--port", m_silent.path(), "check", "--textfile", folder, "--textfile-name", "korva-second.prom"});
        QCOMPARE(second.exitCode, 1); // a problem found, the file written all the same
        const QByteArray firstFile = fileBytes(QDir(folder).filePath("korva-first.prom"));
        const QByteArray secondFile = fileBytes(QDir(folder).filePath("korva-second.prom"));
        QVERIFY2(firstFile.contains("korva_up{port=\"" + m_healthy.path().toUtf8() + "\"} 1"), firstFile.constData());
        QVERIFY2(secondFile.contains("korva_up{port=\"" + m_silent.path().toUtf8() + "\"} 0"), secondFile.constData());
        // A name given replaces the default one; the file is not written under both.
        QVERIFY(!QFileInfo::exists(QDir(folder).filePath("korva.prom")));
    }

    // One board named twice would hold both "up" and "down" in the metrics file, or be "in use" by itself.
    void aDeviceNamedTwiceIsRefused_data()
    {
        QTest::addColumn<QString>("second");
        const QString link = m_dir.filePath("healthy-link");
        // Qt Test calls this function once and not once for each row, so the link is made a single
        // time; link() would fail if it already existed.
        QVERIFY(QFile::link(m_healthy.path(), link));
        QTest::newRow("the same path") << m_healthy.path();
        QTest::newRow("a link to it") << link;
    }
    void aDeviceNamedTwiceIsRefused()
    {
        QFETCH(QString, second);
        // The row's name goes into the folder's name, so the test that no file was written cannot
        // be upset by the other row.
        const QString folder = m_dir.filePath(QStringLiteral("twice-%1").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        const ProgramRun run = runCli({"--port", m_healthy.path() + ',' + second, "check", "--textfile", folder});
        QCOMPARE(run.exitCode, 2);
        // The message must name the device itself, also when the second entry is the link, whose
        // own path is a different one.
        QVERIFY2(run.errLines().size() == 1 && run.errLines().first().contains(m_healthy.path()), qPrintable(run.err));
        QVERIFY(!QFileInfo::exists(QDir(folder).filePath("korva.prom")));
    }

    void missingReferenceIsRefusedBeforeAnyPort()
    {
        // With --log the tool would show its traffic with the boards on standard error, which is
        // what makes the absence of <CR> below a proof that no command was sent.
        const ProgramRun run = runCli({"--port", m_healthy.path() + ',' + m_silent.path(), "--log", "check",
                                       "--reference", m_dir.filePath("none.CNF")});
        // A reference that cannot be read has a status of its own, 3, apart from 2 for wrong
        // options and 1 for problems found.
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.err.contains("no such file"), qPrintable(run.err));
        QVERIFY2(!run.err.contains("<CR>") && run.out.isEmpty(), qPrintable(run.out + run.err)); // nothing sent
    }

    // ---- clock sync --if-off ----

    void syncOnlyWhenOff_data()
    {
        QTest::addColumn<QString>("startOffset");
        QTest::addColumn<bool>("set");
        // The two rows at 90 s show that the size of the offset decides and not its direction; the
        // two after them stay within the 5 s used by the test, so the clock must be left alone.
        QTest::newRow("90 s ahead") << "90" << true;
        QTest::newRow("90 s behind") << "-90" << true;
        QTest::newRow("in time") << "0" << false;
        QTest::newRow("3 s ahead, within 5") << "3" << false;
    }
    void syncOnlyWhenOff()
    {
        QFETCH(QString, startOffset);
        QFETCH(bool, set);
        SimProcess board;
        QVERIFY(board.start({"--clock-offset", startOffset}));
        const ProgramRun run = runCli({"--port", board.path(), "--json", "clock", "sync", "--if-off", "5"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QJsonObject result = run.json();
        QCOMPARE(result.value("set"), QJsonValue(set));
        const double before = result.value("offset_before_seconds").toDouble();
        const double after = result.value("offset_after_seconds").toDouble();
        QVERIFY2(qAbs(before - startOffset.toDouble()) < 1.0, qPrintable(run.out));
        // A clock that was set must be in time afterwards; one left alone must still show the
        // offset it started with, 3 s for example.
        QVERIFY2(qAbs(after - (set ? 0 : startOffset.toDouble())) < 1.0, qPrintable(run.out));
        // The board now keeps the time found after.
        const ProgramRun again = runCli({"--port", board.path(), "--json", "check"});
        QVERIFY(qAbs(again.json().value("clock_offset_seconds").toDouble() - after) < 1.0);

        // By now the clock is within 5 s in every row, either set by the first run or left alone
        // as close enough. This run therefore never sets it, and the line "not set" is expected
        // whatever the row.
        const ProgramRun text = runCli({"--port", board.path(), "clock", "sync", "--if-off", "5"});
        QCOMPARE(text.exitCode, 0);
        QVERIFY2(text.outLines().first().startsWith("offset before\t"), qPrintable(text.out));
        QVERIFY2(text.outLines().last().startsWith("offset after\t"), qPrintable(text.out));
        QVERIFY(text.outLines().contains("not set: within 5 s"));
    }

    void syncRefusesWhatCannotBeMet_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("below a second") << QStringList{"--if-off", "0.5"};
        QTest::newRow("no number") << QStringList{"--if-off", "soon"};
        QTest::newRow("no value") << QStringList{"--if-off"};
        QTest::newRow("stray argument") << QStringList{"now"};
    }
    void syncRefusesWhatCannotBeMet()
    {
        QFETCH(QStringList, arguments);
        SimProcess board;
        // Here it is the simulator that logs, so an empty standard error shows that no command
        // reached the board.
        QVERIFY(board.start({"--clock-offset", "90", "--log"}));
        const ProgramRun run = runCli(QStringList{"--port", board.path(), "clock", "sync"} + arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY(board.standardError().isEmpty()); // nothing sent
    }

    void syncReportsARefusedSetting()
    {
        SimProcess refusing;
        // Only the setting is refused: the clock can still be read, so the offset before is known
        // and printed. The letter's case matters, as a refused t in the table of kinds stops the
        // reading instead.
        QVERIFY(refusing.start({"--clock-offset", "90", "--refuse", "T"}));
        const ProgramRun run = runCli({"--port", refusing.path(), "clock", "sync", "--if-off", "5"});
        QCOMPARE(run.exitCode, 1);
        // value(0) gives an empty string when there is no such line or field, so missing output
        // fails the comparison below and does not end the test program.
        const QStringList before = run.outLines().value(0).split('\t');
        QCOMPARE(before.value(0), "offset before");
        // The field ends in a blank and the unit, "90.0 s" for example; without its last two
        // characters it converts to a number.
        QVERIFY2(qAbs(before.value(1).chopped(2).toDouble() - 90) < 1.0, qPrintable(run.out));
        // The setting failed, so there is no offset after it to report, and printing one would
        // suggest that the clock had been set.
        QVERIFY2(!run.out.contains("offset after"), qPrintable(run.out));
    }
};

// The version without a GUI needs no display, so the suite also runs on a machine without one.
QTEST_GUILESS_MAIN(TstCliCheck)
#include "tst_cli_check.moc"
