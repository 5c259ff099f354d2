// korva-cli run as a program against korva-sim on a pseudo-terminal (and, for replies the simulated
// board never gives, against a device played by the test): every command, its output in text and JSON, the
// traffic log and each exit status.

#include "config/ConfigFile.h"
#include "config/ConfigParameters.h"
#include "tests/support/PtyDevice.h"
#include "tests/support/TestSupport.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int RunLimitMs = 60000; // a whole run of the tool, generous for the sanitizers

struct CliResult
{
    int exitCode = -1;
    QString out;
    QString err;

    QStringList errLines() const { return err.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    QStringList outLines() const { return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
};

// Runs the tool and lets this process's event loop turn meanwhile, so that a scripted device in the
// test can answer it.
CliResult runProgram(const QString &program, const QStringList &arguments,
                     const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    CliResult result;
    if (!process.waitForStarted(10000)) {
        qWarning("korva-cli did not start");
        return result;
    }
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, RunLimitMs)) {
        process.kill();
        process.waitForFinished();
        qWarning("korva-cli did not end: %s", qPrintable(arguments.join(QLatin1Char(' '))));
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

CliResult runCli(const QStringList &arguments)
{
    return runProgram(QStringLiteral(KORVA_CLI_PATH), arguments);
}

// The tool on the given device path.
CliResult runOn(const QString &port, const QStringList &arguments)
{
    return runCli(QStringList{QStringLiteral("--port"), port} + arguments);
}

// An error is one line on standard error, and nothing else is written there.
bool isOneErrorLine(const CliResult &result)
{
    return result.errLines().size() == 1 && result.err.startsWith(QLatin1String("korva-cli: "));
}

SectionTexts communicationTexts(const QString &baud = QStringLiteral("9600"))
{
    return {QStringLiteral("R"), baud, QStringLiteral("E"), QStringLiteral("2"), QStringLiteral("H"),
            QStringLiteral("12"), QStringLiteral("77")};
}

SectionTexts savingTexts(const QString &label = QStringLiteral("PLANT-7"))
{
    return {QStringLiteral("\\LOG\\A.TXT"), QStringLiteral("H"), QStringLiteral("V"), QStringLiteral("25"), label,
            QStringLiteral("\\d\\b"), QStringLiteral("\\r\\n")};
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TstCli : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // A configuration file written by the program's own file code.
    QString configFile(const QString &name, const std::optional<SectionTexts> &communication,
                       const std::optional<SectionTexts> &saving)
    {
        const QString path = filePath(name);
        QFile::remove(path);
        if (communication)
            ConfigFile::WriteSection(path, CommunicationSection(), *communication);
        if (saving)
            ConfigFile::WriteSection(path, SavingSection(), *saving);
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void helpDescribesEveryCommand()
    {
        const CliResult general = runCli({QStringLiteral("--help")});
        QCOMPARE(general.exitCode, 0);
        QVERIFY(general.out.startsWith(QLatin1String("Usage: korva-cli [OPTIONS] COMMAND [ARGS]")));
        QVERIFY(general.err.isEmpty());
        const QStringList commands{"versions", "status", "clear-errors", "clock", "get", "set",
                                   "put",      "save",   "show",         "diff",  "send"};
        for (const QString &command : commands) {
            QVERIFY2(general.out.contains(QLatin1String("\n  ") + command + QLatin1Char(' ')), qPrintable(command));
            const CliResult own = runCli({command, QStringLiteral("--help")});
            QCOMPARE(own.exitCode, 0);
            QVERIFY2(own.out.startsWith(QLatin1String("Usage: korva-cli [OPTIONS] ") + command), qPrintable(own.out));
        }
        // The parameter list comes from the parameter definitions: every name is there.
        const CliResult set = runCli({QStringLiteral("--help"), QStringLiteral("set")});
        for (const ConfigSection *section : AllSections())
            for (const ConfigParameter &parameter : section->parameters)
                QVERIFY2(set.out.contains(QLatin1String("\n  ") + parameter.name + QLatin1Char(' ')),
                         qPrintable(parameter.name));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");

        // A port that does not exist: a usage error must be found before any port is touched.
        const QString p = QStringLiteral("--port=/nonexistent/tty");
        QTest::newRow("no command") << QStringList{} << "no command given";
        QTest::newRow("unknown command") << QStringList{p, "frob"} << "unknown command \"frob\"";
        QTest::newRow("unknown option") << QStringList{"--bogus", "versions"} << "bogus";
        QTest::newRow("option twice") << QStringList{p, p, "versions"} << "more than once";
        QTest::newRow("parity") << QStringList{p, "--parity", "X", "versions"} << "--parity takes N, E or O";
        QTest::newRow("stop bits") << QStringList{p, "--stop", "3", "versions"} << "--stop takes 1 or 2";
        QTest::newRow("flow") << QStringList{p, "--flow", "both", "versions"} << "--flow takes none";
        QTest::newRow("timeout zero") << QStringList{p, "--timeout", "0", "versions"} << "--timeout";
        QTest::newRow("baud in words") << QStringList{p, "--baud", "fast", "versions"} << "--baud";
        QTest::newRow("Com number too big") << QStringList{"--port", "COM99999", "versions"} << "no Com port 99999";
        QTest::newRow("extra argument") << QStringList{p, "versions", "now"} << "too many arguments";
        QTest::newRow("option after command") << QStringList{p, "status", "--json"} << "options go before the command";
        QTest::newRow("get without section") << QStringList{p, "get"} << "missing argument";
        QTest::newRow("unknown section") << QStringList{p, "get", "everything"} << "\"everything\" is no section";
        QTest::newRow("unknown parameter") << QStringList{p, "set", "colour", "red"} << "\"colour\" is no parameter";
        QTest::newRow("word for a code") << QStringList{p, "set", "parity", "Even"} << "parity takes N, E or O";
        QTest::newRow("lower-case code") << QStringList{p, "set", "line", "r"} << "line takes R or I";
        QTest::newRow("baud not in the list") << QStringList{p, "set", "baud", "14400"} << "baud takes 300";
        QTest::newRow("required value empty") << QStringList{p, "set", "slave", ""} << "slave needs a value";
        QTest::newRow("value of 98 characters") << QStringList{p, "set", "label", QString(98, 'x')} << "98 characters";
        QTest::newRow("character outside Windows-1252")
            << QStringList{p, "set", "label", QStringLiteral("snow\u2603")} << "Windows-1252";
        QTest::newRow("raw command of 100 characters") << QStringList{p, "send", QString(100, 'v')} << "100 characters";
        QTest::newRow("clock date empty") << QStringList{p, "clock", "set", "", "10:00:00"} << "must not be empty";
        QTest::newRow("clock set without time") << QStringList{p, "clock", "set", "01/02/2020"} << "missing argument";
        QTest::newRow("clock verb") << QStringList{p, "clock", "stop"} << "neither set nor sync";
        QTest::newRow("diff without file") << QStringList{p, "diff"} << "missing argument";
        QTest::newRow("put without file") << QStringList{p, "put", "comm"} << "missing argument";
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        const CliResult result = runCli(arguments);
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(isOneErrorLine(result), qPrintable(result.err));
        QVERIFY2(result.err.contains(says), qPrintable(result.err));
        QVERIFY(result.out.isEmpty());
    }

    void readsTheDevice()
    {
        SimProcess sim;
        QVERIFY(sim.start({"--hardware", "HW-9", "--firmware", "3.14", "--general-status", "2049", "--disk-status",
                           "5"}));

        const CliResult versions = runOn(sim.path(), {"versions"});
        QCOMPARE(versions.exitCode, 0);
        QCOMPARE(versions.out, QStringLiteral("hardware\tHW-9\nfirmware\t3.14\n"));
        QVERIFY(versions.err.isEmpty());

        const CliResult status = runOn(sim.path(), {"status"});
        QCOMPARE(status.exitCode, 0);
        QCOMPARE(status.outLines(), (QStringList{"general status\t2049\t801H",
                                                 "\tbit 0\tCommunication overflow error",
                                                 "\tbit 11\tCommunication timeout elapsed error",
                                                 "disk status\t5\t5H",
                                                 "\tbit 0\tDisk initialization error",
                                                 "\tbit 2\tMake folder error"}));

        const CliResult clock = runOn(sim.path(), {"clock"});
        QCOMPARE(clock.exitCode, 0);
        QCOMPARE(clock.outLines().size(), 2);
        QVERIFY2(QRegularExpression(QStringLiteral("^date\t\\d\\d/\\d\\d/\\d{4}\ntime\t\\d\\d:\\d\\d:\\d\\d\n$"))
                     .match(clock.out)
                     .hasMatch(),
                 qPrintable(clock.out));

        // Every parameter, by name, in the windows' order.
        const CliResult all = runOn(sim.path(), {"get", "all"});
        QCOMPARE(all.exitCode, 0);
        QStringList names;
        for (const QString &line : all.outLines())
            names << line.section(QLatin1Char('\t'), 0, 0);
        QCOMPARE(names, (QStringList{"line", "baud", "parity", "stop", "handshake", "slave", "timeout", "file",
                                     "duration", "action", "group-time", "label", "prefix", "suffix"}));
        const CliResult comm = runOn(sim.path(), {"get", "comm"});
        const CliResult saving = runOn(sim.path(), {"get", "saving"});
        QCOMPARE(comm.exitCode, 0);
        QCOMPARE(saving.exitCode, 0);
        QCOMPARE(comm.outLines() + saving.outLines(), all.outLines());
    }

    // Replies that the simulated board never gives, from a device played by the test.
    void statusWords_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("all defined disk bits") << QByteArray("1 0 1023 >") << 0
                                               << QStringList{"general status\t0\t0H", "disk status\t1023\t3FFH",
                                                              "\tbit 0\tDisk initialization error",
                                                              "\tbit 1\tDisk format error",
                                                              "\tbit 2\tMake folder error",
                                                              "\tbit 3\tChange folder error",
                                                              "\tbit 4\tOpen data file error",
                                                              "\tbit 5\tWrite data file error",
                                                              "\tbit 6\tBuffer flush error on data file",
                                                              "\tbit 7\tWrite on protect disk error",
                                                              "\tbit 8\tData received and saved without disk error",
                                                              "\tbit 9\tClose data file error"};
        QTest::newRow("undefined bit: numbers only")
            << QByteArray("1 4096 0 >") << 0 << QStringList{"general status\t4096\t1000H", "disk status\t0\t0H"};
        QTest::newRow("fields missing read as 0") << QByteArray("1 >") << 0
                                                  << QStringList{"general status\t0\t0H", "disk status\t0\t0H"};
        QTest::newRow("negative word: sixteen bits")
            << QByteArray("1 -32768 0 >") << 0 << QStringList{"general status\t-32768\t8000H", "disk status\t0\t0H"};
        QTest::newRow("no 16-bit word") << QByteArray("1 70000 0 >") << 1 << QStringList{};
    }

    void statusWords()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);
        PtyDevice device;
        QVERIFY(device.isOpen());
        device.queueReply(reply);
        const CliResult result = runOn(device.slavePath(), {"status"});
        QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(result.outLines(), lines);
        if (exitCode != 0) {
            QVERIFY(isOneErrorLine(result));
            QVERIFY2(result.err.contains(QLatin1String("\"70000\", which is no 16-bit status word")),
                     qPrintable(result.err));
        }
    }

    void setWritesOneParameter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("readBack");

        QTest::newRow("code") << "parity" << "E" << "E";
        QTest::newRow("fixed text") << "baud" << "9600" << "9600";
        QTest::newRow("number as text") << "timeout" << "77" << "77";
        QTest::newRow("backslashes kept") << "prefix" << "\\d\\t\\h" << "\\d\\t\\h";
        QTest::newRow("empty optional value") << "label" << "" << "";
        // The device keeps the whole value; its read reply ends at the first blank.
        QTest::newRow("value with a blank") << "file" << "\\DATA\\LOG 1.TXT" << "\\DATA\\LOG";
    }

    void setWritesOneParameter()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, readBack);
        SimProcess sim;
        QVERIFY(sim.start());
        const CliResult set = runOn(sim.path(), {"set", name, value});
        QCOMPARE(set.exitCode, 0);
        QVERIFY(set.out.isEmpty());
        QVERIFY(set.err.isEmpty());
        const CliResult get = runOn(sim.path(), {"get", "all"});
        QCOMPARE(get.exitCode, 0);
        QVERIFY2(get.outLines().contains(name + QLatin1Char('\t') + readBack), qPrintable(get.out));
    }

    void clockAndErrorsAndRawCommands()
    {
        SimProcess sim;
        QVERIFY(sim.start({"--general-status", "2049", "--disk-status", "5"}));

        QCOMPARE(runOn(sim.path(), {"clock", "set", "01/02/2020", "10:00:00"}).exitCode, 0);
        const CliResult set = runOn(sim.path(), {"clock"});
        QCOMPARE(set.outLines().value(0), QStringLiteral("date\t01/02/2020"));
        QVERIFY2(set.outLines().value(1).startsWith(QLatin1String("time\t10:00:")), qPrintable(set.out));

        // sync prints what it sent, and the device then runs on the PC's clock again.
        const QDate before = QDate::currentDate();
        const CliResult sync = runOn(sim.path(), {"clock", "sync"});
        const QDate after = QDate::currentDate();
        QCOMPARE(sync.exitCode, 0);
        QCOMPARE(sync.outLines().size(), 2);
        const QString sentDate = sync.outLines()[0].section(QLatin1Char('\t'), 1);
        QVERIFY2(sentDate == before.toString(QStringLiteral("dd/MM/yyyy"))
                     || sentDate == after.toString(QStringLiteral("dd/MM/yyyy")),
                 qPrintable(sync.out));
        const CliResult synced = runOn(sim.path(), {"clock"});
        QVERIFY2(synced.outLines().value(0).section(QLatin1Char('\t'), 1) != QLatin1String("01/02/2020"),
                 qPrintable(synced.out));

        // The board keeps only the card bits after a clear; the disk word is emptied.
        QCOMPARE(runOn(sim.path(), {"clear-errors"}).exitCode, 0);
        const CliResult status = runOn(sim.path(), {"status"});
        QCOMPARE(status.outLines(), (QStringList{"general status\t0\t0H", "disk status\t0\t0H"}));

        const CliResult accepted = runOn(sim.path(), {"send", "v"});
        QCOMPARE(accepted.exitCode, 0);
        QCOMPARE(accepted.out, QStringLiteral("1 VEM02-B 2.07 >\n"));
        // A refused raw command still shows its reply.
        const CliResult refused = runOn(sim.path(), {"send", "x"});
        QCOMPARE(refused.exitCode, 1);
        QCOMPARE(refused.out, QStringLiteral("0 >\n"));
        QVERIFY(isOneErrorLine(refused));
        QVERIFY2(refused.err.contains(QLatin1String("refused \"x\" (reply \"0 >\")")), qPrintable(refused.err));
    }

    // One device's configuration saved, shown, written into another device and compared with it.
    void saveShowPutDiff()
    {
        SimProcess source;
        QVERIFY(source.start());
        const QList<QPair<QString, QString>> values{{"baud", "9600"},  {"parity", "O"},      {"timeout", "77"},
                                                    {"label", "PLANT-7"}, {"prefix", "\\d\\b"}, {"duration", "M"}};
        for (const auto &[name, value] : values)
            QCOMPARE(runOn(source.path(), {"set", name, value}).exitCode, 0);
        const QString path = filePath(QStringLiteral("plant.CNF"));
        QFile::remove(path);
        const CliResult save = runOn(source.path(), {"save", "all", path});
        QCOMPARE(save.exitCode, 0);
        QVERIFY(save.out.isEmpty());

        const CliResult sourceValues = runOn(source.path(), {"get", "all"});
        const CliResult show = runCli({"show", path});
        QCOMPARE(show.exitCode, 0);
        QCOMPARE(show.out, sourceValues.out);

        SimProcess target;
        QVERIFY(target.start());
        const CliResult before = runOn(target.path(), {"diff", path});
        QCOMPARE(before.exitCode, 1);
        QVERIFY2(before.outLines().contains(QStringLiteral("baud\tdevice \"19200\"\tfile \"9600\"")),
                 qPrintable(before.out));
        QCOMPARE(before.outLines().size(), 6);
        QVERIFY(before.err.isEmpty());

        const CliResult put = runOn(target.path(), {"put", "all", path});
        QCOMPARE(put.exitCode, 0);
        QVERIFY(put.out.isEmpty() && put.err.isEmpty());
        const CliResult after = runOn(target.path(), {"diff", path});
        QCOMPARE(after.exitCode, 0);
        QVERIFY(after.out.isEmpty());
        QCOMPARE(runOn(target.path(), {"get", "all"}).out, sourceValues.out);
    }

    void saveKeepsTheOtherSection()
    {
        const QString path = configFile(QStringLiteral("keep.CNF"), std::nullopt, savingTexts());
        const QByteArray savingBytes = fileBytes(path).mid(1000, 700);
        QCOMPARE(savingBytes.size(), 700);
        SimProcess sim;
        QVERIFY(sim.start());
        QCOMPARE(runOn(sim.path(), {"save", "comm", path}).exitCode, 0);
        const QByteArray saved = fileBytes(path);
        QCOMPARE(saved.mid(1000, 700), savingBytes);
        const CliResult show = runCli({"show", path});
        QCOMPARE(show.outLines().mid(0, 7), runOn(sim.path(), {"get", "comm"}).outLines());
        QVERIFY(show.outLines().contains(QStringLiteral("label\tPLANT-7")));
    }

    void saveLeavesTheFileAloneWhenTheDeviceFails()
    {
        const QString path = configFile(QStringLiteral("untouched.CNF"), communicationTexts(), savingTexts());
        const QByteArray bytes = fileBytes(path);
        SimProcess sim;
        QVERIFY(sim.start({"--refuse", "o"})); // the seventh read of the communication section
        const CliResult save = runOn(sim.path(), {"save", "all", path});
        QCOMPARE(save.exitCode, 1);
        QVERIFY(isOneErrorLine(save));
        QVERIFY2(save.err.contains(QLatin1String("cannot read timeout")), qPrintable(save.err));
        QCOMPARE(fileBytes(path), bytes);
    }

    void saveReportsAValueTooLongForItsRecord()
    {
        // Nine characters: a command carries them, a communication record holds eight.
        PtyDevice device;
        QVERIFY(device.isOpen());
        // The replies to "c", "r", "p", "s", "h", "a" and "o", in turn.
        for (const QByteArray reply : {"1 R >", "1 9600 >", "1 N >", "1 1 >", "1 N >", "1 123456789 >", "1 50 >"})
            device.queueReply(reply);
        const QString path = filePath(QStringLiteral("long.CNF"));
        QFile::remove(path);
        const CliResult save = runOn(device.slavePath(), {"save", "comm", path});
        QCOMPARE(save.exitCode, 3);
        QVERIFY(isOneErrorLine(save));
        QVERIFY2(save.err.contains(QLatin1String("slave does not fit")), qPrintable(save.err));
        // The other values are kept; the refused record reads back empty.
        const CliResult show = runCli({"show", path});
        QVERIFY2(show.outLines().contains(QStringLiteral("baud\t9600")), qPrintable(show.out));
        QVERIFY2(show.outLines().contains(QStringLiteral("slave\t")), qPrintable(show.out));
    }

    void showFileWithOneSection_data()
    {
        QTest::addColumn<bool>("communication");
        QTest::addColumn<QString>("missingNote");
        QTest::addColumn<QString>("presentLine");
        QTest::newRow("communication only") << true << "# no saving section in this file" << "baud\t9600";
        QTest::newRow("saving only") << false << "# no communication section in this file" << "label\tPLANT-7";
    }

    void showFileWithOneSection()
    {
        QFETCH(bool, communication);
        QFETCH(QString, missingNote);
        QFETCH(QString, presentLine);
        const QString path = communication ? configFile(QStringLiteral("one.CNF"), communicationTexts(), std::nullopt)
                                           : configFile(QStringLiteral("one.CNF"), std::nullopt, savingTexts());
        const CliResult show = runCli({"show", path});
        QCOMPARE(show.exitCode, 0);
        QCOMPARE(show.outLines().size(), 8);
        QVERIFY(show.outLines().contains(missingNote));
        QVERIFY(show.outLines().contains(presentLine));

        const QJsonObject json = runCli({"--json", "show", path}).json();
        const QString present = communication ? QStringLiteral("communication") : QStringLiteral("saving");
        const QString absent = communication ? QStringLiteral("saving") : QStringLiteral("communication");
        QVERIFY(json.value(absent).isNull());
        QCOMPARE(json.value(present).toObject().size(), 7);

        // diff compares what the file holds and says what it leaves out.
        SimProcess sim;
        QVERIFY(sim.start());
        const CliResult diff = runOn(sim.path(), {"diff", path});
        QCOMPARE(diff.exitCode, 1);
        QVERIFY(!diff.out.isEmpty());
        QVERIFY(isOneErrorLine(diff));
        QVERIFY2(diff.err.contains(QStringLiteral("holds no %1 section; it is not compared").arg(absent)),
                 qPrintable(diff.err));
    }

    void putStopsAtTheFirstRefusal()
    {
        const QString path = configFile(QStringLiteral("refused.CNF"), communicationTexts(), savingTexts());
        SimProcess sim;
        QVERIFY(sim.start({"--refuse", "P"}));
        const CliResult put = runOn(sim.path(), {"--log", "--json", "put", "all", path});
        QCOMPARE(put.exitCode, 1);
        const QJsonObject json = put.json();
        QCOMPARE(json.value("refused").toString(), QStringLiteral("parity"));
        QCOMPARE(json.value("written").toArray(), (QJsonArray{"line", "baud"}));
        QCOMPARE(json.value("ok").toBool(true), false);

        // The error line names the refused parameter; nothing after it was sent.
        const QStringList errors = put.errLines().filter(QRegularExpression(QStringLiteral("^korva-cli: ")));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(QLatin1String("stopped at parity (line baud written)")), qPrintable(errors[0]));
        QVERIFY2(errors[0].contains(QLatin1String("refused \"P E\"")), qPrintable(errors[0]));
        QCOMPARE(put.err.count(QLatin1String("PC -> KORVA :  ")), 3);
        QVERIFY(!put.err.contains(QLatin1String("PC -> KORVA :  S ")));
        // The refused write changed nothing: the baud went in, the parity stayed.
        const CliResult get = runOn(sim.path(), {"get", "comm"});
        QVERIFY(get.outLines().contains(QStringLiteral("baud\t9600")));
        QVERIFY(get.outLines().contains(QStringLiteral("parity\tN")));
    }

    void deviceFailures_data()
    {
        QTest::addColumn<QStringList>("simArguments");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");

        const QStringList silent{"--silent"};
        const QStringList quick{"--timeout", "300"};
        const QString noReply = QStringLiteral("within 300 ms");
        QTest::newRow("silent: versions") << silent << quick + QStringList{"versions"} << "no reply from the device";
        QTest::newRow("silent: status") << silent << quick + QStringList{"status"} << "to \"z\" " + noReply;
        QTest::newRow("silent: clear-errors") << silent << quick + QStringList{"clear-errors"} << "to \"Z\" " + noReply;
        QTest::newRow("silent: clock") << silent << quick + QStringList{"clock"} << "to \"t\" " + noReply;
        QTest::newRow("silent: clock sync") << silent << quick + QStringList{"clock", "sync"} << noReply;
        QTest::newRow("silent: get") << silent << quick + QStringList{"get", "saving"} << "cannot read file";
        QTest::newRow("silent: set") << silent << quick + QStringList{"set", "baud", "9600"} << "baud not written";
        QTest::newRow("silent: put") << silent << quick + QStringList{"put", "comm", "@FILE"} << "stopped at line";
        QTest::newRow("silent: diff") << silent << quick + QStringList{"diff", "@FILE"} << "cannot read line";
        QTest::newRow("silent: send") << silent << quick + QStringList{"send", "v"} << "to \"v\" " + noReply;
        QTest::newRow("refused clear") << QStringList{"--refuse", "Z"} << QStringList{"clear-errors"}
                                       << "refused \"Z\" (reply \"0 >\")";
        QTest::newRow("refused clock") << QStringList{"--refuse", "T"} << QStringList{"clock", "sync"}
                                       << "refused \"T ";
        QTest::newRow("date the device refuses")
            << QStringList{} << QStringList{"clock", "set", "31/04/2020", "10:00:00"}
            << "refused \"T 31/04/2020 10:00:00\"";
        QTest::newRow("garbled reply") << QStringList{"--wrong-first", "X"} << QStringList{"versions"}
                                       << "(reply \"X VEM02-B 2.07 >\")";
        QTest::newRow("reply without prompt") << QStringList{"--no-prompt", "150"} << quick + QStringList{"versions"}
                                              << "has no prompt within 100 bytes";
    }

    void deviceFailures()
    {
        QFETCH(QStringList, simArguments);
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        const QString path = configFile(QStringLiteral("failures.CNF"), communicationTexts(), savingTexts());
        arguments.replaceInStrings(QStringLiteral("@FILE"), path);
        SimProcess sim;
        QVERIFY(sim.start(simArguments));
        const CliResult result = runOn(sim.path(), arguments);
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(isOneErrorLine(result), qPrintable(result.err));
        QVERIFY2(result.err.contains(sim.path()), qPrintable(result.err));
        QVERIFY2(result.err.contains(says), qPrintable(result.err));
    }

    void unusablePortOrFile_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");

        QVERIFY(writeFile(filePath(QStringLiteral("damaged.CNF")), QByteArray("\x09\x00", 2) + QByteArray(68, 'R')));
        const QString cut = configFile(QStringLiteral("cut.CNF"), communicationTexts(), savingTexts());
        QVERIFY(writeFile(cut, fileBytes(cut).left(1050)));
        const QString commOnly = configFile(QStringLiteral("comm-only.CNF"), communicationTexts(), std::nullopt);
        const QString savingOnly = configFile(QStringLiteral("saving-only.CNF"), std::nullopt, savingTexts());
        SectionTexts badCode = communicationTexts();
        badCode[CommunicationText::CnfLine] = QStringLiteral("r");
        const QString badCodeFile = configFile(QStringLiteral("bad-code.CNF"), badCode, savingTexts());
        const QString longLabel = configFile(QStringLiteral("long-label.CNF"), communicationTexts(),
                                             savingTexts(QString(98, 'x')));
        SectionTexts noSlave = communicationTexts();
        noSlave[CommunicationText::CnfSla].clear();
        const QString noSlaveFile = configFile(QStringLiteral("no-slave.CNF"), noSlave, std::nullopt);

        QTest::newRow("port missing") << QStringList{"--port", "/nonexistent/tty", "versions"}
                                      << "cannot open /nonexistent/tty at ";
        QTest::newRow("Com number without device") << QStringList{"--port", "COM40", "status"}
                                                   << "COM40 names no serial device";
        QTest::newRow("file missing") << QStringList{"show", filePath("none.CNF")} << "no such file";
        QTest::newRow("folder for a file") << QStringList{"show", m_dir.path()} << "not a file";
        QTest::newRow("length field too big") << QStringList{"show", filePath("damaged.CNF")} << "record 1 (line)";
        QTest::newRow("file cut short") << QStringList{"show", cut} << "record 11 (file)";
        QTest::newRow("put: section missing") << QStringList{"@SIM", "put", "all", commOnly}
                                              << "holds no saving section; nothing written";
        QTest::newRow("put: unknown code") << QStringList{"@SIM", "put", "all", badCodeFile}
                                           << "line takes R or I, not \"r\"; nothing written";
        QTest::newRow("put: value too long to send") << QStringList{"@SIM", "put", "saving", longLabel}
                                                     << "98 characters";
        QTest::newRow("put: required value missing") << QStringList{"@SIM", "put", "comm", noSlaveFile}
                                                     << "slave needs a value";
        QTest::newRow("diff: section missing") << QStringList{"@SIM", "diff", savingOnly, "comm"}
                                               << "holds no communication section";
        QTest::newRow("save: folder missing") << QStringList{"@SIM", "save", "comm", filePath("none/x.CNF")}
                                              << "cannot write";
    }

    void unusablePortOrFile()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        SimProcess sim;
        if (arguments.first() == QLatin1String("@SIM")) {
            QVERIFY(sim.start());
            // With the traffic log on, the single error line also shows that no command was sent.
            arguments.replace(0, QStringLiteral("--port=") + sim.path());
            if (arguments[1] != QLatin1String("save"))
                arguments.prepend(QStringLiteral("--log"));
        }
        const CliResult result = runCli(arguments);
        QCOMPARE(result.exitCode, 3);
        QVERIFY2(isOneErrorLine(result), qPrintable(result.err));
        QVERIFY2(result.err.contains(says), qPrintable(result.err));
    }

    void jsonDocuments()
    {
        SimProcess sim;
        QVERIFY(sim.start());
        const auto json = [&](const QStringList &arguments) {
            const CliResult result = runOn(sim.path(), QStringList{"--json"} + arguments);
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(result.out.toUtf8(), &error);
            if (error.error != QJsonParseError::NoError || !document.isObject())
                qWarning("not one JSON document: %s", qPrintable(result.out));
            return document.object();
        };

        const QJsonObject versions = json({"versions"});
        QCOMPARE(versions.value("ok").toBool(), true);
        QCOMPARE(versions.value("command").toString(), QStringLiteral("versions"));
        QCOMPARE(versions.value("port").toString(), sim.path());
        QCOMPARE(versions.value("hardware").toString(), QStringLiteral("VEM02-B"));

        const QJsonObject status = json({"status"});
        QCOMPARE(status.value("general").toObject().value("decimal").toInt(), 256);
        QCOMPARE(status.value("general").toObject().value("hex").toString(), QStringLiteral("100H"));
        QCOMPARE(status.value("general").toObject().value("bits").toArray().first().toObject().value("bit").toInt(), 8);

        // The same values as the text lines.
        const QJsonObject get = json({"get", "all"}).value("parameters").toObject();
        const CliResult text = runOn(sim.path(), {"get", "all"});
        QCOMPARE(get.size(), 14);
        for (const QString &line : text.outLines())
            QCOMPARE(get.value(line.section('\t', 0, 0)).toString(), line.section('\t', 1));

        const QJsonObject send = json({"send", "x"});
        QCOMPARE(send.value("ok").toBool(true), false);
        QCOMPARE(send.value("accepted").toBool(true), false);
        QCOMPARE(send.value("reply").toString(), QStringLiteral("0 >"));
        QVERIFY(send.value("error").toString().contains(QLatin1String("refused \"x\"")));

        const QJsonObject usage = json({"get", "nothing"});
        QCOMPARE(usage.value("ok").toBool(true), false);
        QVERIFY(usage.value("error").toString().contains(QLatin1String("no section")));
    }

    void trafficLogOnStandardError_data()
    {
        QTest::addColumn<QStringList>("simArguments");
        QTest::addColumn<QString>("log");

        QTest::newRow("plain reply") << QStringList{} << "PC -> KORVA :  v\n\nKORVA -> PC :  1 VEM02-B 2.07 >\n";
        // Line ends inside a reply are line breaks, as in the main window.
        QTest::newRow("CR LF before the prompt") << QStringList{"--crlf"}
                                                 << "PC -> KORVA :  v\n\nKORVA -> PC :  1 VEM02-B 2.07 \n>\n";
    }

    void trafficLogOnStandardError()
    {
        QFETCH(QStringList, simArguments);
        QFETCH(QString, log);
        SimProcess sim;
        QVERIFY(sim.start(simArguments));
        const CliResult result = runOn(sim.path(), {"--log", "versions"});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err, log);
        QCOMPARE(result.out, QStringLiteral("hardware\tVEM02-B\nfirmware\t2.07\n"));
    }

    // A Com number goes through the program's port names; without --port the settings file beside the
    // program chooses the port, as the serial window last confirmed it.
    void portNumbersAndSettingsFile_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("settingsFile");
        QTest::addColumn<QString>("portName");

        const QByteArray com7 = "10000\r\n7,\"19200\",\"N\"\r\n\"1\",0\r\n";
        QTest::newRow("COM7") << QStringList{"--port", "COM7"} << QByteArray() << "COM7 (@SIM)";
        QTest::newRow("com7") << QStringList{"--port", "com7"} << QByteArray() << "COM7 (@SIM)";
        QTest::newRow("7") << QStringList{"--port", "7"} << QByteArray() << "COM7 (@SIM)";
        QTest::newRow("settings file") << QStringList{} << com7 << "COM7 (@SIM)";
        QTest::newRow("option over settings file") << QStringList{"--port", "5"} << com7 << "COM5 (@SIM)";
        QTest::newRow("no settings file: Com1") << QStringList{} << QByteArray() << "COM1 (@SIM)";
        QTest::newRow("unreadable settings file: Com1") << QStringList{} << QByteArray("7,\"19200\"") << "COM1 (@SIM)";
    }

    void portNumbersAndSettingsFile()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, settingsFile);
        QFETCH(QString, portName);
        SimProcess sim;
        QVERIFY(sim.start());

        // A copy of the program in a folder of its own, so that its settings file is the test's.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString program = folder.filePath(QStringLiteral("korva-cli"));
        QVERIFY(QFile::copy(QStringLiteral(KORVA_CLI_PATH), program));
        if (!settingsFile.isEmpty())
            QVERIFY(writeFile(folder.filePath(QStringLiteral("Conf_KORVA.CFG")), settingsFile));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString portNumber = portName.section(QLatin1Char(' '), 0, 0).mid(3);
        for (const char *n : {"1", "5", "7"})
            environment.remove(QStringLiteral("KORVA_COM") + QLatin1String(n));
        environment.insert(QStringLiteral("KORVA_COM") + portNumber, sim.path());
        const CliResult result = runProgram(program, QStringList{"--json"} + arguments + QStringList{"versions"},
                                            environment);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.json().value("port").toString(), QString(portName).replace(QLatin1String("@SIM"), sim.path()));
    }
};

QTEST_MAIN(TstCli)
#include "tst_cli.moc"
