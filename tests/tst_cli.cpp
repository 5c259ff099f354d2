// korva-cli run as a program against korva-sim on a pseudo-terminal (and, for replies the simulated
// board never gives, against a device played by the test): every command, its output in text and JSON, the
// traffic log and each exit status.

#include "config/ConfigFile.h"
#include "config/ConfigParameters.h"
#include "config/ConfigText.h"
#include "tests/support/HostileDevice.h"
#include "tests/support/PtyDevice.h"
#include "tests/support/TestSupport.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int RunLimitMs = 60000; // a whole run of the tool, generous for the sanitizers

using CliResult = ProgramRun;

// The child inherits the whole environment of the test run, so a KORVA_COM variable set on the
// machine reaches the tool too. portNumbersAndSettingsFile, whose result hangs on these variables,
// calls runProgram itself with a cleaned copy instead.
CliResult runCli(const QStringList &arguments)
{
    return runProgram(QStringLiteral(KORVA_CLI_PATH), arguments, QProcessEnvironment::systemEnvironment(), RunLimitMs);
}

// The tool on the given device path.
CliResult runOn(const QString &port, const QStringList &arguments)
{
    // The port goes in front of the caller's arguments because the tool takes options before the
    // command only ("option after command" in usageErrors). For the same reason a caller that
    // wants more options puts them at the head of its list, as in {"--log", "versions"}.
    return runCli(QStringList{QStringLiteral("--port"), port} + arguments);
}

// An error is one line on standard error, and nothing else is written there.
bool isOneErrorLine(const CliResult &result)
{
    // The traffic log also goes to standard error, so in a run with --log this check proves two
    // things at once: there is one message, and no traffic was logged beside it.
    // expectRefusedBeforeSending and unusablePortOrFile rely on that.
    return result.errLines().size() == 1 && result.err.startsWith(QLatin1String("korva-cli: "));
}

// Texts are matched to parameters by position: line, baud, parity, stop, handshake, slave,
// timeout. Baud 9600, parity E and time-out 77 differ from the simulated board's 19200, N and 50,
// so a save or diff that took the wrong side's values shows up. A change that made them equal to
// the board's would blunt those tests.
SectionTexts communicationTexts(const QString &baud = QStringLiteral("9600"))
{
    return {
        QStringLiteral("R"), baud, QStringLiteral("E"), QStringLiteral("2"), QStringLiteral("H"), QStringLiteral("12"),
        QStringLiteral("77")};
}

// By position: file, duration, action, group-time, label, prefix, suffix. The label is the one
// argument because diffTwoFiles needs two files that differ in exactly one value, PLANT-7 against
// PLANT-8.
SectionTexts savingTexts(const QString &label = QStringLiteral("PLANT-7"))
{
    return {QStringLiteral("\\LOG\\A.TXT"), QStringLiteral("H"),     QStringLiteral("V"), QStringLiteral("25"), label,
            QStringLiteral("\\d\\b"),       QStringLiteral("\\r\\n")};
}

// Puts text, with its length field, into the record at offset, as a writer other than ours might.
bool patchRecord(const QString &path, qint64 offset, const QByteArray &text)
{
    // Writes straight into the file, past the checks of the program's writer, which is how the
    // tests get records holding a CR, a ">" or 98 characters. The file must already hold the
    // section; the caller picks the offset so that the new text stays within its record.
    QFile file(path);
    // The length field is two bytes, low byte first, and the high byte is fixed at zero, so text
    // must stay below 256 bytes. "1\rC I" at offset 50 gives 05 00 and five characters, bytes 50
    // to 56, which ends before the next record at 60. What the old value left behind the new text
    // stays there, outside the stated length.
    const QByteArray record = QByteArray(1, char(text.size())) + '\0' + text;
    // ReadWrite opens the file without truncating it, so the other records keep their bytes. The
    // chain stops at the first step that fails, and a short write counts as failure as well.
    return file.open(QIODevice::ReadWrite) && file.seek(offset) && file.write(record) == record.size();
}

} // namespace

// Each test starts its own simulated board or scripted device, runs the tool as a separate process
// and judges it by exit status, standard output and standard error. The statuses are 0 for done or
// equal, 1 for a device failure or a difference found, 2 for a usage error and 3 for a port or
// file that cannot be used. Qt Test runs the slots in the order declared and calls NAME_data first
// to fill the rows that NAME fetches by column name.
class TstCli : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests and removed with the object. Some file names serve several tests or rows
    // (kept.CNF, cut.CNF, one.CNF), so a test must create its file afresh and not count on what an
    // earlier one left.
    QTemporaryDir m_dir;

    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // A configuration file written by the program's own file code.
    QString configFile(const QString &name, const std::optional<SectionTexts> &communication,
                       const std::optional<SectionTexts> &saving)
    {
        const QString path = filePath(name);
        // Sections are added to whatever file is there, which is how the two calls below build one
        // file. Without the removal a section from an earlier row would survive:
        // showFileWithOneSection writes one.CNF first with communication alone, then with saving
        // alone, and the second row would find both.
        QFile::remove(path);
        if (communication)
            ConfigFile::writeSection(path, communicationSection(), *communication);
        if (saving)
            ConfigFile::writeSection(path, savingSection(), *saving);
        return path;
    }

private slots:
    // Qt Test calls this once before the other slots and runs none of them if it fails, so the
    // later tests may use m_dir without checking it.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // No run here names a port, so help has to work without a device. The help of a single command
    // is asked with --help behind the command, a place where other options are refused.
    void helpDescribesEveryCommand()
    {
        const CliResult general = runCli({QStringLiteral("--help")});
        QCOMPARE(general.exitCode, 0);
        QVERIFY(general.out.startsWith(QLatin1String("Usage: korva-cli [OPTIONS] COMMAND [ARGS]")));
        QVERIFY(general.err.isEmpty());
        const QStringList commands{"versions", "status", "clear-errors", "clock", "get", "set",
                                   "put",      "save",   "show",         "diff",  "send"};
        for (const QString &command : commands) {
            // The line break and two blanks in front and the blank behind tie the match to a whole
            // entry of the command list. A bare search for "set" or "show" could be satisfied by a
            // word in some description.
            QVERIFY2(general.out.contains(QLatin1String("\n  ") + command + QLatin1Char(' ')), qPrintable(command));
            const CliResult own = runCli({command, QStringLiteral("--help")});
            QCOMPARE(own.exitCode, 0);
            QVERIFY2(own.out.startsWith(QLatin1String("Usage: korva-cli [OPTIONS] ") + command), qPrintable(own.out));
        }
        // The parameter list comes from the parameter definitions: every name is there.
        const CliResult set = runCli({QStringLiteral("--help"), QStringLiteral("set")});
        // The loop walks the same definitions that the tool is built from, so a parameter added
        // there is asked of the help text without a change to this test.
        for (const ConfigSection *section : allSections())
            for (const ConfigParameter &parameter : section->parameters)
                QVERIFY2(set.out.contains(QLatin1String("\n  ") + parameter.name + QLatin1Char(' ')),
                         qPrintable(parameter.name));
    }

    // Each row gives a command line and a piece of the message it must cause; usageErrors then
    // expects status 2, one error line and empty output for all of them. New rows should use p
    // where a port is needed, so that a check made too late ends in status 3 for the missing port
    // and fails the row.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");

        // A port that does not exist: a usage error must be found before any port is touched.
        const QString p = QStringLiteral("--port=/nonexistent/tty");
        QTest::newRow("no command") << QStringList{} << "no command given";
        QTest::newRow("unknown command") << QStringList{p, "frob"} << "unknown command \"frob\"";
        QTest::newRow("unknown option") << QStringList{"--bogus", "versions"} << "bogus";
        // The same port named twice is the error. Two different ports in two options are a list
        // instead, as the row "-p with two ports" in shortOptionsMeanTheLongOnes_data expects.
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
        // The tool takes the device's code letters as they are: neither a word such as "Even" nor
        // the lower-case "r" of the next row is translated into a code.
        QTest::newRow("word for a code") << QStringList{p, "set", "parity", "Even"} << "parity takes N, E or O";
        QTest::newRow("lower-case code") << QStringList{p, "set", "line", "r"} << "line takes R or I";
        QTest::newRow("baud not in the list") << QStringList{p, "set", "baud", "14400"} << "baud takes 300";
        QTest::newRow("required value empty") << QStringList{p, "set", "slave", ""} << "slave needs a value";
        QTest::newRow("value of 98 characters") << QStringList{p, "set", "label", QString(98, 'x')} << "98 characters";
        // 97 is the first length over the limit, and here the whole sentence is checked with the
        // parameter's name, the length and the limit. longestValueRoundTrips covers the other side
        // of the edge, where 96 characters go out and come back.
        QTest::newRow("value of 97 characters") << QStringList{p, "set", "file", QString(97, 'x')}
                                                << "set: The value of \"file\" is too long: 97 characters, at most 96.";
        // A CR ends a command on the line. Sent as it stands, this label would set "x" and then
        // deliver "R 300" as a command of its own, which changes the baud rate. The rows for the
        // clock's DATE and TIME and for a raw TEXT apply the same rule to the other places where
        // free text reaches the line.
        QTest::newRow("CR and a second command") << QStringList{p, "set", "label", "x\rR 300"}
                                                 << "The value of \"label\" holds a control character (code 13).";
        QTest::newRow("LF in a value") << QStringList{p, "set", "prefix", "a\nb"} << "(code 10)";
        QTest::newRow("TAB in a value") << QStringList{p, "set", "suffix", "a\tb"} << "(code 9)";
        QTest::newRow("DEL in a value") << QStringList{p, "set", "timeout", "5\x7f"} << "(code 127)";
        // ">" is the prompt that closes a reply, so a stored value holding it would end its own
        // read too early and could not be read back.
        QTest::newRow("prompt in a value")
            << QStringList{p, "set", "label", "a>b"} << "The value of \"label\" holds the character \">\"";
        // U+0081 is a valid Unicode character, but byte 81H has no assignment in Windows-1252, so
        // it is refused like the snowman further down, which has no byte there at all.
        QTest::newRow("byte Windows-1252 leaves undefined")
            << QStringList{p, "set", "label", QStringLiteral("a\u0081")} << "which Windows-1252 lacks";
        QTest::newRow("clock time with CR") << QStringList{p, "clock", "set", "01/02/2020", "10:00:00\r"}
                                            << "The value of \"TIME\" holds a control character (code 13).";
        QTest::newRow("clock date with LF") << QStringList{p, "clock", "set", "01/02/2020\n", "10:00:00"}
                                            << "The value of \"DATE\" holds a control character (code 10).";
        QTest::newRow("raw command with CR")
            << QStringList{p, "send", "v\rR 300"} << "The value of \"TEXT\" holds a control character (code 13).";
        QTest::newRow("character outside Windows-1252")
            << QStringList{p, "set", "label", QStringLiteral("snow\u2603")} << "Windows-1252";
        QTest::newRow("raw command of 100 characters") << QStringList{p, "send", QString(100, 'v')} << "100 characters";
        // An empty date is refused although an empty value is allowed for some parameters:
        // setWritesOneParameter_data sets the label to nothing.
        QTest::newRow("clock date empty") << QStringList{p, "clock", "set", "", "10:00:00"} << "must not be empty";
        QTest::newRow("clock set without time") << QStringList{p, "clock", "set", "01/02/2020"} << "missing argument";
        QTest::newRow("clock verb") << QStringList{p, "clock", "stop"} << "neither set nor sync";
        QTest::newRow("diff without file") << QStringList{p, "diff"} << "missing argument";
        QTest::newRow("put without file") << QStringList{p, "put", "comm"} << "missing argument";
        // The expected list of rates is written once and used for both --baud and -b. The message
        // names --baud in either case, so a user of the short form reads the long name.
        const QString rates = QStringLiteral("takes 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200 (or "
                                             "auto with scan), not 1920");
        QTest::newRow("baud that no device speaks")
            << QStringList{p, "--baud", "1920", "versions"} << "--baud " + rates;
        QTest::newRow("-b that no device speaks") << QStringList{p, "-b", "1920", "versions"} << "--baud " + rates;
        // The rate is judged as text, not as a number: 09600 would convert to 9600, yet it is
        // refused and quoted as it was typed.
        QTest::newRow("baud with a leading zero") << QStringList{p, "-b", "09600", "versions"} << "not 09600";
        // Both forms count as one option. Giving -j and --json together is a repetition and is
        // reported under the long name, even though the two agree.
        QTest::newRow("short and long form of one option")
            << QStringList{p, "-j", "--json", "versions"} << "option --json is given more than once";
        QTest::newRow("-b and --baud") << QStringList{p, "-b", "9600", "--baud", "9600", "versions"}
                                       << "option --baud is given more than once";
        QTest::newRow("--json and --jsonl")
            << QStringList{p, "--json", "--jsonl", "versions"} << "--json and --jsonl exclude each other";
    }

    // The short options are the long ones, whatever else the run does.
    void shortOptionsMeanTheLongOnes_data()
    {
        // @SIM stands for the path of a simulated board, which is known only when the test has
        // started it; shortOptionsMeanTheLongOnes puts the path in. Both columns must describe the
        // same run, because the test compares them without knowing what either should print.
        QTest::addColumn<QStringList>("shortForm");
        QTest::addColumn<QStringList>("longForm");
        QTest::newRow("-p") << QStringList{"-p", "@SIM", "versions"} << QStringList{"--port", "@SIM", "versions"};
        QTest::newRow("-p -b -j") << QStringList{"-p", "@SIM", "-b", "19200", "-j", "get", "comm"}
                                  << QStringList{"--port", "@SIM", "--baud", "19200", "--json", "get", "comm"};
        // The point is that both forms end alike, whatever the result is. The time-out of 300 ms
        // keeps the two runs short if the board does not answer at this rate.
        QTest::newRow("-b at a rate the board does not use")
            << QStringList{"--timeout", "300", "-b", "9600", "-p", "@SIM", "versions"}
            << QStringList{"--timeout", "300", "--baud", "9600", "--port", "@SIM", "versions"};
        // The second port does not exist, so this row also compares error text and exit status of
        // a run in which one port of two cannot be used.
        QTest::newRow("-p with two ports") << QStringList{"-p", "@SIM", "-p", "/nonexistent/tty", "versions"}
                                           << QStringList{"--port", "@SIM,/nonexistent/tty", "versions"};
        QTest::newRow("-V") << QStringList{"-V"} << QStringList{"--version"};
        QTest::newRow("-h") << QStringList{"-h"} << QStringList{"--help"};
        QTest::newRow("-h before a command") << QStringList{"-h", "clock"} << QStringList{"clock", "--help"};
    }

    // Both runs go to the same board one after the other and must agree in status, output and
    // errors to the last character. That works because the commands in the rows only read: a row
    // with a writing command could change what the second run sees.
    void shortOptionsMeanTheLongOnes()
    {
        QFETCH(QStringList, shortForm);
        QFETCH(QStringList, longForm);
        SimProcess sim;
        QVERIFY(sim.start());
        shortForm.replaceInStrings(QStringLiteral("@SIM"), sim.path());
        longForm.replaceInStrings(QStringLiteral("@SIM"), sim.path());
        const CliResult shortRun = runCli(shortForm);
        const CliResult longRun = runCli(longForm);
        // Two runs that printed nothing at all would agree with each other, so the comparison
        // below counts only when the long form produced something.
        QVERIFY(!longRun.out.isEmpty() || !longRun.err.isEmpty());
        QCOMPARE(shortRun.exitCode, longRun.exitCode);
        QCOMPARE(shortRun.out, longRun.out);
        QCOMPARE(shortRun.err, longRun.err);
    }

    // --jsonl prints the documents that --json prints, each on a line of its own: one line for one port,
    // one per port in the order given, and for check the lines of its own --jsonl.
    void jsonLinesHoldTheJsonDocuments_data()
    {
        // The number of documents equals the number of ports named, whether or not a port works:
        // the row with a missing port between two boards still expects three, and a single failing
        // port still prints one.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("documents");
        QTest::newRow("one port") << QStringList{"--port", "@SIM", "get", "all"} << 1;
        QTest::newRow("one port that fails") << QStringList{"--port", "/nonexistent/tty", "versions"} << 1;
        QTest::newRow("several ports") << QStringList{"--port", "@SIM,/nonexistent/tty,@SECOND", "versions"} << 3;
        QTest::newRow("check of several ports") << QStringList{"--port", "@SIM,@SECOND", "check"} << 2;
    }

    // The --json run serves as the reference. Its documents are brought into a list, and each
    // --jsonl run must then give the same count, the same documents in the same order and the same
    // exit status.
    void jsonLinesHoldTheJsonDocuments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, documents);
        SimProcess sim;
        SimProcess second;
        QVERIFY(sim.start());
        QVERIFY(second.start());
        arguments.replaceInStrings(QStringLiteral("@SIM"), sim.path());
        arguments.replaceInStrings(QStringLiteral("@SECOND"), second.path());
        // What differs between two runs of the same command: the moment and the clock's offset.
        const auto steady = [](QJsonObject document) {
            document.remove(QStringLiteral("time"));
            document.remove(QStringLiteral("clock_offset_seconds"));
            return document;
        };
        const CliResult json = runCli(QStringList{"--json"} + arguments);
        const QJsonDocument whole = QJsonDocument::fromJson(json.out.toUtf8());
        QList<QJsonObject> expected;
        // One port gives a bare object and several give an array. Wrapping the single object in an
        // array lets the rest of the test treat both alike: "one port" ends in a list of 1, three
        // ports in a list of 3.
        for (const QJsonValue &document : whole.isArray() ? whole.array() : QJsonArray{whole.object()})
            expected.append(steady(document.toObject()));
        QCOMPARE(expected.size(), documents);

        QList<QStringList> lineRuns{QStringList{"--jsonl"} + arguments};
        // check also takes --jsonl behind its own name, so for it a second command line is tried
        // and held to the same documents. For the other commands an option in that place is a
        // usage error.
        if (arguments.contains("check"))
            lineRuns.append(arguments + QStringList{"--jsonl"});
        for (const QStringList &line : lineRuns) {
            const CliResult lines = runCli(line);
            QCOMPARE(lines.exitCode, json.exitCode);
            const QStringList texts = lines.outLines();
            QCOMPARE(texts.size(), documents);
            for (qsizetype i = 0; i < texts.size(); ++i) {
                // Each line is parsed on its own, which fails if a document were spread over
                // several lines or two shared one. The comparison goes by index, so the order of
                // the ports counts as well.
                const QJsonDocument one = QJsonDocument::fromJson(texts[i].toUtf8());
                QVERIFY2(one.isObject(), qPrintable(texts[i]));
                QCOMPARE(steady(one.object()), expected[i]);
            }
        }
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        const CliResult result = runCli(arguments);
        // A missing port on its own gives status 3 (see "port missing" in
        // unusablePortOrFile_data). Status 2 with the same path therefore shows that the arguments
        // were judged before the port was opened.
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(isOneErrorLine(result), qPrintable(result.err));
        QVERIFY2(result.err.contains(says), qPrintable(result.err));
        QVERIFY(result.out.isEmpty());
    }

    void readsTheDevice()
    {
        SimProcess sim;
        QVERIFY(
            sim.start({"--hardware", "HW-9", "--firmware", "3.14", "--general-status", "2049", "--disk-status", "5"}));

        const CliResult versions = runOn(sim.path(), {"versions"});
        QCOMPARE(versions.exitCode, 0);
        QCOMPARE(versions.out, QStringLiteral("hardware\tHW-9\nfirmware\t3.14\n"));
        QVERIFY(versions.err.isEmpty());

        const CliResult status = runOn(sim.path(), {"status"});
        QCOMPARE(status.exitCode, 0);
        // 2049 is 801H, 2048 + 1, which sets bits 11 and 0; 5 is 4 + 1, bits 2 and 0. Each word
        // prints its decimal and hexadecimal form, followed by one indented line for each set bit
        // that has a meaning, lowest bit first.
        QCOMPARE(status.outLines(), (QStringList{"general status\t2049\t801H", "\tbit 0\tCommunication overflow error",
                                                 "\tbit 11\tCommunication timeout elapsed error", "disk status\t5\t5H",
                                                 "\tbit 0\tDisk initialization error", "\tbit 2\tMake folder error"}));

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
        // This order is also the order of the texts in communicationTexts and savingTexts and of
        // the positions used in numbersOutOfRangeAreNotRead_data: seven parameters of
        // communication, then seven of saving.
        QCOMPARE(names, (QStringList{"line", "baud", "parity", "stop", "handshake", "slave", "timeout", "file",
                                     "duration", "action", "group-time", "label", "prefix", "suffix"}));
        const CliResult comm = runOn(sim.path(), {"get", "comm"});
        const CliResult saving = runOn(sim.path(), {"get", "saving"});
        QCOMPARE(comm.exitCode, 0);
        QCOMPARE(saving.exitCode, 0);
        // The two sections read one at a time must give the same lines as one read of all, so
        // "all" has no format or order of its own.
        QCOMPARE(comm.outLines() + saving.outLines(), all.outLines());
    }

    // Replies that the simulated board never gives, from a device played by the test.
    void statusWords_data()
    {
        // A reply is the result mark 1, the general word, the disk word and the prompt, separated
        // by blanks. lines holds the complete output expected, so an extra line fails a row as
        // much as a missing one; says is looked at only when the status is not 0.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("says"); // on a failure

        // 1023 is 3FFH, the ten bits 0 to 9 all set, so every disk message appears once and in bit
        // order. The general word 0 prints its numbers and no bit line.
        QTest::newRow("all defined disk bits") << QByteArray("1 0 1023 >") << 0
                                               << QStringList{"general status\t0\t0H",
                                                              "disk status\t1023\t3FFH",
                                                              "\tbit 0\tDisk initialization error",
                                                              "\tbit 1\tDisk format error",
                                                              "\tbit 2\tMake folder error",
                                                              "\tbit 3\tChange folder error",
                                                              "\tbit 4\tOpen data file error",
                                                              "\tbit 5\tWrite data file error",
                                                              "\tbit 6\tBuffer flush error on data file",
                                                              "\tbit 7\tWrite on protect disk error",
                                                              "\tbit 8\tData received and saved without disk error",
                                                              "\tbit 9\tClose data file error"}
                                               << "";
        // 4096 is 1000H, bit 12 alone, for which there is no message. The word is still reported
        // by its numbers, so a bit without a text is not lost from the output, and the status
        // stays 0.
        QTest::newRow("undefined bit: numbers only")
            << QByteArray("1 4096 0 >") << 0 << QStringList{"general status\t4096\t1000H", "disk status\t0\t0H"} << "";
        // The tool prints only words the device sent: a missing field is no word 0.
        QTest::newRow("fields missing") << QByteArray("1 >") << 1 << QStringList{}
                                        << "sent \"1 >\" to \"z\": the general status \"\" is no whole number";
        QTest::newRow("one field missing")
            << QByteArray("1 256 >") << 1 << QStringList{} << "the disk status \"\" is no whole number";
        QTest::newRow("number with letters")
            << QByteArray("1 7A 0 >") << 1 << QStringList{} << "the general status \"7A\" is no whole number";
        QTest::newRow("a third field") << QByteArray("1 256 0 9 >") << 1 << QStringList{}
                                       << "which holds more fields than expected";
        // The device may send the word as a signed number. -32768 has the sixteen bits 8000H: the
        // decimal is printed as sent, the hexadecimal shows the bit pattern, and bit 15 has no
        // message.
        QTest::newRow("negative word: sixteen bits")
            << QByteArray("1 -32768 0 >") << 0 << QStringList{"general status\t-32768\t8000H", "disk status\t0\t0H"}
            << "";
        // Sixteen bits end at 65535, so 70000 cannot be a status word. It is refused with the
        // number quoted rather than cut to its lower bits, which would be 4464.
        QTest::newRow("no 16-bit word") << QByteArray("1 70000 0 >") << 1 << QStringList{}
                                        << "\"70000\", which is no 16-bit status word";
    }

    void statusWords()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);
        QFETCH(QString, says);
        PtyDevice device;
        QVERIFY(device.isOpen());
        // One reply is enough because status asks the device a single question, "z", and gets both
        // words in the answer.
        device.queueReply(reply);
        const CliResult result = runOn(device.slavePath(), {"status"});
        QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(result.outLines(), lines);
        if (exitCode != 0) {
            QVERIFY(isOneErrorLine(result));
            QVERIFY2(result.err.contains(says), qPrintable(result.err));
        }
    }

    // Each row is a kind of value that is accepted; the refused ones are in
    // valuesOutsideTheRulesAreNeverSent_data.
    void setWritesOneParameter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("readBack");

        QTest::newRow("code") << "parity"
                              << "E"
                              << "E";
        QTest::newRow("fixed text") << "baud"
                                    << "9600"
                                    << "9600";
        QTest::newRow("number as text") << "timeout"
                                        << "77"
                                        << "77";
        // The backslash pairs travel as two characters each and come back the same way. Neither
        // set nor get may turn "\\t" into a real tab, which as a control character would be
        // refused in a value.
        QTest::newRow("backslashes kept") << "prefix"
                                          << "\\d\\t\\h"
                                          << "\\d\\t\\h";
        // An optional value may be empty, unlike the slave number, which "needs a value". Reading
        // it back gives the name and a tab with nothing behind it, so the line is there all the
        // same.
        QTest::newRow("empty optional value") << "label"
                                              << ""
                                              << "";
    }

    // The value is read back by a second run of the tool, so it must have reached the board and
    // cannot come from anything the first run remembered. A successful set prints nothing on
    // either stream.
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

    // A value that would carry a second command, or that the device could never give back, leaves the
    // device untouched: nothing at all goes out on the line.
    void valuesTheLineCannotCarryAreNeverSent_data()
    {
        // The status tells where the bad value came from: 2 when it was typed on the command line,
        // 3 when it was read from a file.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        QTest::newRow("set: CR and a baud command") << QStringList{"set", "label", "x\rR 300"} << 2 << "\"label\"";
        QTest::newRow("set: 97 characters") << QStringList{"set", "label", QString(97, 'l')} << 2 << "at most 96";
        QTest::newRow("clock set: time with CR")
            << QStringList{"clock", "set", "01/02/2020", "10:00:00\rR 300"} << 2 << "\"TIME\"";
        QTest::newRow("send: CR and a baud command") << QStringList{"send", "v\rR 300"} << 2 << "\"TEXT\"";
        QTest::newRow("put: slave record with CR")
            << QStringList{"put", "comm", "@CR-FILE"} << 3 << "\"slave\" holds a control character (code 13)";
    }

    // Runs korva-cli with the traffic log against a fresh device and expects it to refuse before sending:
    // the exit status and the reason given, the single error line, no command seen by the device, and the
    // device's values as they were.
    static void expectRefusedBeforeSending(const QStringList &arguments, int exitCode, const QString &says)
    {
        // A failing check in a helper leaves only the helper, and the test that called it would
        // run on. Both callers therefore call this as their last statement; a new caller with
        // steps after it has to ask QTest::currentTestFailed() first.
        SimProcess sim;
        QVERIFY(sim.start({"--log"}));
        const CliResult before = runOn(sim.path(), {"get", "all"});
        QCOMPARE(before.exitCode, 0);
        // Reading the board's log takes out what is there and drops it. The "get all" above has
        // filled the log with commands, and left in place they would make the check for "<-" below
        // fail.
        sim.standardError(); // what the device has seen so far

        // With the traffic log on, the single error line shows that nothing was sent.
        const CliResult result = runOn(sim.path(), QStringList{"--log"} + arguments);
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY2(isOneErrorLine(result), qPrintable(result.err));
        QVERIFY2(result.err.contains(says), qPrintable(result.err));
        // "<-" marks a command that the board received. This has to be checked before the last
        // "get all", which sends fourteen reads and would put such marks into the log itself.
        QVERIFY2(!sim.standardError().contains(QLatin1String("<-")), "the device received a command");
        QCOMPARE(runOn(sim.path(), {"get", "all"}).out, before.out);
    }

    void valuesTheLineCannotCarryAreNeverSent()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        const QString crFile = configFile(QStringLiteral("cr.CNF"), communicationTexts(), std::nullopt);
        // Puts "1\rC I" into the slave record, sixth in the section, at offset 50. Sent unchecked
        // it would set slave 1 and then switch the line setting with the command "C I".
        QVERIFY(patchRecord(crFile, 50, "1\rC I"));
        arguments.replaceInStrings(QStringLiteral("@CR-FILE"), crFile);
        expectRefusedBeforeSending(arguments, exitCode, says);
    }

    // Values that no read could give back as written (blanks: a reply's field ends at the first one),
    // numbers outside the device's ranges, and a raw write carrying such a value: refused before the
    // first byte goes out, for put before any section is written, with the reason named.
    void valuesOutsideTheRulesAreNeverSent_data()
    {
        // A row takes its value either from the command line, with recordOffset -1 and status 2,
        // or from a record patched into the file, with a real offset and status 3.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<qint64>("recordOffset"); // of the record patched in @FILE, which holds both sections
        QTest::addColumn<QString>("recordText");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        // The offsets follow from the file's layout. Communication records start at 0 and take 10
        // bytes each: slave is the sixth, at 50, and timeout the seventh, at 60. Saving records
        // start at 1000 and take 100 bytes each: group-time is the fourth, at 1300, and label the
        // fifth, at 1400.
        const qint64 label = 1400, slave = 50, timeout = 60, groupTime = 1300;
        const QString blank = QStringLiteral("The value of \"%1\" holds a blank");
        const QList<std::pair<const char *, QString>> blanks{
            {"leading blank", " a"}, {"inner blank", "a b"}, {"trailing blank", "a "}, {"only blanks", "  "}};
        // Each of the four values goes through three ways into the device, set, put and a raw "L"
        // command, which makes twelve rows. All three must refuse it with the same reason, so no
        // command is a way round the rule for labels.
        for (const auto &[name, value] : blanks) {
            QTest::addRow("set label: %s", name)
                << QStringList{"set", "label", value} << qint64(-1) << QString() << 2 << blank.arg("label");
            QTest::addRow("put, label in the file: %s", name)
                << QStringList{"put", "all", "@FILE"} << label << value << 3 << blank.arg("label");
            QTest::addRow("send L: %s", name)
                << QStringList{"send", "L " + value} << qint64(-1) << QString() << 2 << blank.arg("label");
        }
        QTest::newRow("set file: blank in a path")
            << QStringList{"set", "file", "\\DATA\\LOG 1.TXT"} << qint64(-1) << QString() << 2 << blank.arg("file");
        // "L " and 97 characters make a command of 99, less than the 100 that usageErrors refuses
        // as a raw command. The reason must therefore come from the label's own limit of 96.
        QTest::newRow("send: label of 97 characters") << QStringList{"send", "L " + QString(97, 'l')} << qint64(-1)
                                                      << QString() << 2 << "\"label\" is too long: 97 characters";
        QTest::newRow("send: blank in a path")
            << QStringList{"send", "F \\A B.TXT"} << qint64(-1) << QString() << 2 << blank.arg("file");

        // Builds the expected message from the parameter's limits and the refused text:
        // range("slave", 0, 127, "128") gives "slave takes a whole number from 0 to 127 written
        // without sign or leading zeros, not "128"".
        const auto range = [](const char *name, int minimum, int maximum, const QString &value) {
            return QStringLiteral("%1 takes a whole number from %2 to %3 written without sign or leading zeros, "
                                  "not \"%4\"")
                .arg(QLatin1String(name))
                .arg(minimum)
                .arg(maximum)
                .arg(value);
        };
        // 128, 0 and 65536 are the nearest numbers outside their ranges of 0 to 127 and 1 to
        // 65535. The good ends of the ranges are covered for reading in
        // numbersOutOfRangeAreNotRead_data.
        QTest::newRow("set slave 128") << QStringList{"set", "slave", "128"} << qint64(-1) << QString() << 2
                                       << range("slave", 0, 127, "128");
        QTest::newRow("set timeout 0") << QStringList{"set", "timeout", "0"} << qint64(-1) << QString() << 2
                                       << range("timeout", 1, 65535, "0");
        QTest::newRow("set group time 65536") << QStringList{"set", "group-time", "65536"} << qint64(-1) << QString()
                                              << 2 << range("group-time", 1, 65535, "65536");
        QTest::newRow("set slave 007: read back as 7")
            << QStringList{"set", "slave", "007"} << qint64(-1) << QString() << 2 << range("slave", 0, 127, "007");
        QTest::newRow("set slave -1") << QStringList{"set", "slave", "-1"} << qint64(-1) << QString() << 2
                                      << range("slave", 0, 127, "-1");
        // The saving section's value is checked before the communication section goes out.
        QTest::newRow("put all, group time B")
            << QStringList{"put", "all", "@FILE"} << groupTime << "B" << 3 << range("group-time", 1, 65535, "B");
        QTest::newRow("put all, group time 99999") << QStringList{"put", "all", "@FILE"} << groupTime << "99999" << 3
                                                   << range("group-time", 1, 65535, "99999");
        QTest::newRow("put comm, slave 500")
            << QStringList{"put", "comm", "@FILE"} << slave << "500" << 3 << range("slave", 0, 127, "500");
        QTest::newRow("put comm, slave B")
            << QStringList{"put", "comm", "@FILE"} << slave << "B" << 3 << range("slave", 0, 127, "B");
        QTest::newRow("put comm, time-out 0")
            << QStringList{"put", "comm", "@FILE"} << timeout << "0" << 3 << range("timeout", 1, 65535, "0");
    }

    void valuesOutsideTheRulesAreNeverSent()
    {
        QFETCH(QStringList, arguments);
        QFETCH(qint64, recordOffset);
        QFETCH(QString, recordText);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        // The file starts with good values in both sections, so the patched record is the one
        // thing put can object to. For a row without a patch the file is written as well but not
        // used.
        const QString path = configFile(QStringLiteral("outside.CNF"), communicationTexts(), savingTexts());
        if (recordOffset >= 0)
            QVERIFY(patchRecord(path, recordOffset, recordText.toLatin1()));
        arguments.replaceInStrings(QStringLiteral("@FILE"), path);
        expectRefusedBeforeSending(arguments, exitCode, says);
    }

    // A device that holds a value with blanks (written by another program) answers its read with the
    // value cut or split: get, save and diff fail naming the parameter, and print or store nothing of it.
    void blankValuesOnTheDeviceAreNeverTakenCut_data()
    {
        // In a reply "1 VALUE >" the blank is also what separates fields, so the label "a b" comes
        // back as two fields and " a" begins with an empty one. The tool cannot tell the true
        // value from such a reply and has to report a failed read.
        QTest::addColumn<QString>("label");
        QTest::newRow("leading blank") << " a";
        QTest::newRow("inner blank") << "a b";
        QTest::newRow("trailing blank") << "a ";
        QTest::newRow("only blanks") << "  ";
        QTest::newRow("one blank") << " ";
    }

    void blankValuesOnTheDeviceAreNeverTakenCut()
    {
        QFETCH(QString, label);
        const QString state = filePath(QStringLiteral("blank.state"));
        // Percent-encoding keeps the blanks visible in the state file: " a" is written as
        // label=%20a. This puts a value into the board that set would refuse to send.
        QVERIFY(writeFile(state, "label=" + label.toLatin1().toPercentEncoding() + "\n"));
        SimProcess sim;
        QVERIFY(sim.start({"--state", state}));
        const QString readFails = QStringLiteral("cannot read label: ");

        const CliResult get = runOn(sim.path(), {"get", "saving"});
        QCOMPARE(get.exitCode, 1);
        QVERIFY2(isOneErrorLine(get) && get.err.contains(readFails), qPrintable(get.err));
        // The label is the fifth parameter of its section, and get may print those read before it,
        // so only the label's own line is ruled out and not the whole output.
        QVERIFY2(!get.out.contains(QLatin1String("label\t")), qPrintable(get.out));

        const QString path = configFile(QStringLiteral("kept.CNF"), communicationTexts(), savingTexts());
        const QByteArray bytes = fileBytes(path);
        const CliResult save = runOn(sim.path(), {"save", "saving", path});
        QCOMPARE(save.exitCode, 1);
        QVERIFY2(isOneErrorLine(save) && save.err.contains(readFails), qPrintable(save.err));
        // The save had four good values in hand when the label failed, and the file's values
        // differ from the board's. Equal bytes show that nothing is written until the reading has
        // succeeded.
        QCOMPARE(fileBytes(path), bytes);

        // The file holds what the device would show if the blanks were cut: diff must not agree.
        const QString cut =
            configFile(QStringLiteral("cut.CNF"), std::nullopt,
                       SectionTexts{"\\KORVA\\DATA.TXT", "D", "N", "50", label.trimmed(), "\\d\\b\\h\\b", "\\r\\n"});
        const CliResult diff = runOn(sim.path(), {"diff", cut, "saving"});
        QCOMPARE(diff.exitCode, 1);
        // diff also ends with status 1 when it finds a difference, so the status alone would not
        // tell the two cases apart. The error line naming the label shows that the comparison was
        // given up.
        QVERIFY2(isOneErrorLine(diff) && diff.err.contains(readFails), qPrintable(diff.err));
    }

    // A number the device sent outside its parameter's range is never printed, saved or compared.
    void numbersOutOfRangeAreNotRead_data()
    {
        // position is the index within the section, counted from 0: slave is 5 and timeout 6 in
        // communication, group-time is 3 in saving. Rows with an empty says hold good values at
        // the edge of a range and keep the limits from being drawn too tight.
        QTest::addColumn<QString>("section");
        QTest::addColumn<int>("position");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("says"); // empty: the value is good
        QTest::newRow("slave 127") << "comm" << 5 << QByteArray("127") << QString();
        QTest::newRow("slave 0") << "comm" << 5 << QByteArray("0") << QString();
        QTest::newRow("slave 128") << "comm" << 5 << QByteArray("128") << "slave takes a whole number from 0 to 127";
        QTest::newRow("slave B") << "comm" << 5 << QByteArray("B") << "not \"B\"";
        QTest::newRow("time-out 99999") << "comm" << 6 << QByteArray("99999")
                                        << "timeout takes a whole number from 1 to 65535";
        QTest::newRow("time-out 0") << "comm" << 6 << QByteArray("0") << "not \"0\"";
        QTest::newRow("group time 65535") << "saving" << 3 << QByteArray("65535") << QString();
        QTest::newRow("group time B") << "saving" << 3 << QByteArray("B")
                                      << "group-time takes a whole number from 1 to 65535";
        QTest::newRow("group time +5") << "saving" << 3 << QByteArray("+5") << "not \"+5\"";
    }

    // Puts one value among six good replies and runs get, save and diff against it. The three
    // share the rule that a number is checked as it is read, so each must fail with the same
    // words.
    void numbersOutOfRangeAreNotRead()
    {
        QFETCH(QString, section);
        QFETCH(int, position);
        QFETCH(QByteArray, value);
        QFETCH(QString, says);
        const ConfigSection &parameters = section == QLatin1String("comm") ? communicationSection() : savingSection();
        const QString name = parameters.parameters[position].name;
        for (const QString &command : {QStringLiteral("get"), QStringLiteral("save"), QStringLiteral("diff")}) {
            // Values unlike the board's, so that a save or diff that took the wrong ones would show.
            const QString path = configFile(QStringLiteral("range.CNF"), communicationTexts(), savingTexts());
            const QByteArray bytes = fileBytes(path);
            // The board's defaults, with the value under test in its place.
            PtyDevice device;
            QVERIFY(device.isOpen());
            // Replies are queued in the order of the parameters, which is the order the tool reads
            // them in; they would land on the wrong parameters if either order changed. The device
            // is made anew for each command, because a run that stops early leaves replies unused.
            for (int i = 0; i < SectionSize; ++i) {
                const QByteArray reply = HostileDevice::replyTo(parameters.parameters[i].readCommand().toLatin1());
                device.queueReply(i == position ? "1 " + value + " >" : reply);
            }
            // The commands take their arguments differently: get SECTION, save SECTION FILE, diff
            // FILE SECTION. The list starts in the form for save and is changed for the other two.
            QStringList arguments{command, section, path};
            if (command == QLatin1String("get"))
                arguments.removeLast();
            else if (command == QLatin1String("diff"))
                arguments = QStringList{command, path, section};
            const CliResult result = runOn(device.slavePath(), arguments);
            if (says.isEmpty()) {
                // diff finds the file's values unlike the board's: status 1 without an error line.
                QCOMPARE(result.exitCode, command == QLatin1String("diff") ? 1 : 0);
                QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
                if (command == QLatin1String("get"))
                    QVERIFY2(result.outLines().contains(name + QLatin1Char('\t') + QString::fromLatin1(value)),
                             qPrintable(result.out));
                // For a good value the run has succeeded, and save has then rightly rewritten the
                // file, so the checks for a failed read and for unchanged bytes below do not
                // apply.
                continue;
            }
            QVERIFY2(result.exitCode == 1, qPrintable(command + QLatin1Char(' ') + result.err));
            QVERIFY2(isOneErrorLine(result), qPrintable(result.err));
            QVERIFY2(result.err.contains(QStringLiteral("cannot read %1: ").arg(name)) && result.err.contains(says),
                     qPrintable(result.err));
            QVERIFY2(!result.out.contains(name + QLatin1Char('\t')), qPrintable(result.out));
            QCOMPARE(fileBytes(path), bytes);
        }
    }

    // A write is accepted only by the result mark and its prompt: a reply with fields answers something
    // else, and set and put stop there as get does.
    void writeReplyIsTheResultMarkAlone_data()
    {
        // The replies differ by little: "1 >" and "1>" are accepted, and so are line ends before
        // the prompt. "1  >" with two blanks is not, because an empty field stands between them.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("1 >") << QByteArray("1 >") << true;
        QTest::newRow("1>") << QByteArray("1>") << true;
        QTest::newRow("1, CR LF, >") << QByteArray("1 \r\n>") << true;
        QTest::newRow("two extra fields") << QByteArray("1 x y >") << false;
        QTest::newRow("one extra field") << QByteArray("1 R >") << false;
        QTest::newRow("an empty extra field") << QByteArray("1  >") << false;
    }

    void writeReplyIsTheResultMarkAlone()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, accepted);
        const QString extra = QStringLiteral("which holds more fields than expected");
        {
            PtyDevice device;
            QVERIFY(device.isOpen());
            device.queueReply(reply);
            const CliResult set = runOn(device.slavePath(), {"set", "baud", "9600"});
            // A reply that does not fit leaves open whether the write was made, which is why the
            // message says "perhaps not written" instead of claiming that the old value still
            // stands.
            QCOMPARE(set.exitCode, accepted ? 0 : 1);
            if (!accepted)
                QVERIFY2(isOneErrorLine(set) && set.err.contains(QLatin1String("baud perhaps not written: "))
                             && set.err.contains(extra),
                         qPrintable(set.err));
        }
        const QString path = configFile(QStringLiteral("write.CNF"), communicationTexts(), std::nullopt);
        PtyDevice device;
        QVERIFY(device.isOpen());
        // A full put of the section sends seven writes and needs a reply for each. With a bad
        // reply the other six stay unused.
        for (int i = 0; i < SectionSize; ++i)
            device.queueReply(reply);
        const CliResult put = runOn(device.slavePath(), {"put", "comm", path});
        QCOMPARE(put.exitCode, accepted ? 0 : 1);
        // Seven commands if the replies are accepted, one if not: put must not go on writing after
        // an answer that it cannot trust to belong to its command.
        QCOMPARE(device.commands().size(), accepted ? SectionSize : 1);
        if (!accepted)
            QVERIFY2(isOneErrorLine(put)
                         && put.err.contains(QLatin1String(
                             "stopped at line, which the device may or may not hold now (nothing written before it)"))
                         && put.err.contains(extra),
                     qPrintable(put.err));
    }

    // The longest value allowed goes to the device and comes back whole, from the command line and
    // from a configuration file.
    void longestValueRoundTrips()
    {
        // Follows the value along its whole way: set and read back, saved to a file, put from
        // there into a second board that starts with its own values, and compared by get and diff.
        // A cut at any station changes the output of one of these.
        SimProcess sim;
        QVERIFY(sim.start());
        const QString label = QString(96, 'L');
        // The backslash counts as well: 1 + 95 characters make the 96 allowed.
        const QString file = QStringLiteral("\\") + QString(95, 'F');
        QCOMPARE(runOn(sim.path(), {"set", "label", label}).exitCode, 0);
        QCOMPARE(runOn(sim.path(), {"set", "file", file}).exitCode, 0);
        const CliResult get = runOn(sim.path(), {"get", "saving"});
        QCOMPARE(get.exitCode, 0);
        QVERIFY2(get.outLines().contains(QStringLiteral("label\t") + label), qPrintable(get.out));
        QVERIFY2(get.outLines().contains(QStringLiteral("file\t") + file), qPrintable(get.out));

        const QString path = filePath(QStringLiteral("longest.CNF"));
        QFile::remove(path);
        QCOMPARE(runOn(sim.path(), {"save", "saving", path}).exitCode, 0);
        SimProcess target;
        QVERIFY(target.start());
        QCOMPARE(runOn(target.path(), {"put", "saving", path}).exitCode, 0);
        QCOMPARE(runOn(target.path(), {"get", "saving"}).out, get.out);
        QCOMPARE(runOn(target.path(), {"diff", path, "saving"}).exitCode, 0);
    }

    // A value is stored, compared or printed only when it came in a whole reply, in step with its
    // command, and fits its parameter; otherwise the run fails naming the parameter and what came,
    // and the file it would have written keeps every byte.
    void unbelievableRepliesChangeNothing_data()
    {
        // hostile picks the device. With -1 the simulated board runs with simArguments; otherwise
        // the value is a HostileDevice behaviour and simArguments goes unused, which is why those
        // rows pass the empty list sim. @PORT in says is replaced when the path is known.
        QTest::addColumn<QStringList>("simArguments");
        QTest::addColumn<int>("hostile"); // a HostileDevice::Behaviour, or -1 for the simulated board
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");

        const QStringList sim;
        const int board = -1;
        const int twice = int(HostileDevice::Behaviour::AnswersTwice);
        const int late = int(HostileDevice::Behaviour::LateReplyFirst);
        const int hangUp = int(HostileDevice::Behaviour::HangsUpAfter1_19);
        const QStringList saveAll{"save", "all", "@FILE"};
        const QString noPrompt = QStringLiteral("which did not end with the prompt '>'");
        // The number counts bytes. The reply "1 R >" cut after 4 leaves "1 R ", which already
        // holds a complete and valid value. It must still be refused, as the prompt that proves it
        // complete is missing.
        QTest::newRow("cut after 4 bytes: save")
            << QStringList{"--cut", "4"} << board << saveAll << 1
            << "cannot read line: the device on @PORT sent \"1 R \" to \"c\", " + noPrompt;
        QTest::newRow("cut after 4 bytes: get")
            << QStringList{"--cut", "4"} << board << QStringList{"get", "comm"} << 1 << noPrompt;
        QTest::newRow("cut after 4 bytes: versions") << QStringList{"--cut", "4"} << board << QStringList{"versions"}
                                                     << 1 << "sent \"1 VE\" to \"v\", " + noPrompt;
        QTest::newRow("5 bytes, no prompt: save")
            << QStringList{"--no-prompt", "5"} << board << saveAll << 1 << "sent \"1 ABC\" to \"c\", " + noPrompt;
        QTest::newRow("5 bytes, no prompt: set")
            << QStringList{"--no-prompt", "5"} << board << QStringList{"set", "baud", "9600"} << 1
            << "baud perhaps not written: the device on @PORT sent \"1 ABC\"";
        // The board sends the command back before its answer, so the reply starts with "c" and a
        // CR where the result mark should be. It is refused, although a good reply stands behind
        // the echo.
        QTest::newRow("echo: save") << QStringList{"--echo"} << board << saveAll << 1
                                    << "to \"c\" does not begin with the result mark 1 (reply \"c\\r1 R >\")";
        // Each reply is good in itself, but two for one command mean that the next command would
        // read the answer to the one before. The run stops at the first surplus reply, before a
        // value can slip into the wrong parameter.
        QTest::newRow("answers twice: save") << sim << twice << saveAll << 1
                                             << "cannot read line: the device on @PORT sent \"1 R >\" after its reply "
                                                "to \"c\": its replies do not match the commands";
        QTest::newRow("answers twice: versions")
            << sim << twice << QStringList{"versions"} << 1 << "after its reply to \"v\"";
        QTest::newRow("answers twice: put")
            << sim << twice << QStringList{"put", "comm", "@FILE"} << 1
            << "stopped at line, which the device may or may not hold now (nothing written before it): the "
               "device on @PORT sent \"1 >\" after its reply to \"C R\"";
        // The reply quoted has the right form for its command and is refused all the same, since
        // it came after another one had already been taken as the answer.
        QTest::newRow("late reply first: save")
            << sim << late << QStringList{"save", "comm", "@FILE"} << 1 << "sent \"1 R >\" after its reply to \"c\"";
        QTest::newRow("late reply first: clock")
            << sim << late << QStringList{"clock"} << 1 << "sent \"1 07/03/2009 09:05:03 >\" after its reply to \"t\"";
        // "1 19" could be the beginning of a longer number, such as 19200, so what came before the
        // line broke must not pass for the value 19.
        QTest::newRow("hang-up after \"1 19\": status")
            << sim << hangUp << QStringList{"status"} << 1 << "sent \"1 19\" to \"z\", " + noPrompt;
        QTest::newRow("hang-up after \"1 19\": save")
            << sim << hangUp << saveAll << 1
            << "cannot read line: the device on @PORT sent \"1 19\" to \"c\", " + noPrompt;
        // Line ends before the prompt are part of the reply's form: the values are good.
        QTest::newRow("CR LF before the prompt: save") << QStringList{"--crlf"} << board << saveAll << 0 << "";
    }

    void unbelievableRepliesChangeNothing()
    {
        QFETCH(QStringList, simArguments);
        QFETCH(int, hostile);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, says);

        // The file holds values unlike the device's, so that a save that went wrong would show.
        const QString path = configFile(QStringLiteral("kept.CNF"), communicationTexts(), savingTexts());
        const QByteArray bytes = fileBytes(path);
        arguments.replaceInStrings(QStringLiteral("@FILE"), path);

        SimProcess sim;
        // Made only for the rows that ask for a behaviour, since a device needs that behaviour
        // when it is built. Both objects live to the end of the test, so the port stays open while
        // the tool runs.
        std::unique_ptr<HostileDevice> device;
        QString port;
        if (hostile < 0) {
            QVERIFY(sim.start(simArguments));
            port = sim.path();
        } else {
            device = std::make_unique<HostileDevice>(HostileDevice::Behaviour(hostile));
            QVERIFY(device->isOpen());
            port = device->slavePath();
        }
        says.replace(QLatin1String("@PORT"), port);

        const CliResult result = runOn(port, QStringList{"--timeout", "1000"} + arguments);
        // Checked with a message instead of QCOMPARE, so that a wrong status shows the tool's
        // error text along with it.
        QVERIFY2(result.exitCode == exitCode,
                 qPrintable(QString::number(result.exitCode) + QLatin1Char(' ') + result.err));
        if (exitCode == 0) {
            QVERIFY(result.err.isEmpty());
            const CliResult show = runCli({"show", path});
            // The file held baud 9600 before. 19200 is the board's value, so finding it proves
            // that the save went through and took the value without the line ends.
            QVERIFY2(show.outLines().contains(QStringLiteral("baud\t19200")), qPrintable(show.out));
            return;
        }
        QVERIFY2(isOneErrorLine(result), qPrintable(result.err));
        QVERIFY2(result.err.contains(says), qPrintable(result.err));
        QCOMPARE(fileBytes(path), bytes);
        // Nothing that came from the device was printed as a value.
        if (arguments.first() != QLatin1String("get"))
            QVERIFY2(result.out.isEmpty(), qPrintable(result.out));
    }

    void clockAndErrorsAndRawCommands()
    {
        SimProcess sim;
        QVERIFY(sim.start({"--general-status", "2049", "--disk-status", "5"}));

        QCOMPARE(runOn(sim.path(), {"clock", "set", "01/02/2020", "10:00:00"}).exitCode, 0);
        const CliResult set = runOn(sim.path(), {"clock"});
        // The clock runs on after being set, so the time is compared up to the minute only. The
        // date must match in full.
        QCOMPARE(set.outLines().value(0), QStringLiteral("date\t01/02/2020"));
        QVERIFY2(set.outLines().value(1).startsWith(QLatin1String("time\t10:00:")), qPrintable(set.out));

        // sync prints what it sent, and the device then runs on the PC's clock again.
        QElapsedTimer sinceSync;
        // Started before the sync run, so the measured span covers all that can pass between
        // sending the time and reading it back.
        sinceSync.start();
        const QDate before = QDate::currentDate();
        const CliResult sync = runOn(sim.path(), {"clock", "sync"});
        const QDate after = QDate::currentDate();
        QCOMPARE(sync.exitCode, 0);
        QCOMPARE(sync.outLines().size(), 2);
        const QString sentDate = sync.outLines()[0].section(QLatin1Char('\t'), 1);
        // Midnight may fall into the run, so the date before it and the date after it are both
        // accepted.
        QVERIFY2(sentDate == before.toString(QStringLiteral("dd/MM/yyyy"))
                     || sentDate == after.toString(QStringLiteral("dd/MM/yyyy")),
                 qPrintable(sync.out));
        const CliResult synced = runOn(sim.path(), {"clock"});
        QVERIFY2(synced.outLines().value(0).section(QLatin1Char('\t'), 1) != QLatin1String("01/02/2020"),
                 qPrintable(synced.out));
        // What is read back is the time sent, run on since: never earlier, and later by no more than
        // the time the two runs took (whole seconds, so one more for the cut-off fraction).
        const auto timeOf = [](const CliResult &run) {
            // Joins the values behind the tabs of the two lines, such as "01/02/2020" and
            // "10:00:05", into one moment. A difference taken from it stays right when the day
            // changes between the two runs, which a comparison of times alone would not.
            return QDateTime::fromString(run.outLines().value(0).section(QLatin1Char('\t'), 1) + QLatin1Char(' ')
                                             + run.outLines().value(1).section(QLatin1Char('\t'), 1),
                                         QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        };
        const QDateTime sent = timeOf(sync);
        const QDateTime readBack = timeOf(synced);
        QVERIFY2(sent.isValid() && readBack.isValid(), qPrintable(sync.out + synced.out));
        const qint64 ahead = sent.secsTo(readBack);
        // If 1400 ms have passed, 1400 / 1000 + 1 allows 2 seconds. That is needed: a moment 0.9 s
        // past a full second is sent without its fraction, and 1.2 s later the clock shows 2
        // seconds more.
        QVERIFY2(ahead >= 0 && ahead <= sinceSync.elapsed() / 1000 + 1,
                 qPrintable(QStringLiteral("sent %1, read back %2, %3 ms apart at most")
                                .arg(sync.out, synced.out)
                                .arg(sinceSync.elapsed())));

        // The board keeps only the card bits after a clear; the disk word is emptied.
        QCOMPARE(runOn(sim.path(), {"clear-errors"}).exitCode, 0);
        const CliResult status = runOn(sim.path(), {"status"});
        QCOMPARE(status.outLines(), (QStringList{"general status\t0\t0H", "disk status\t0\t0H"}));

        const CliResult accepted = runOn(sim.path(), {"send", "v"});
        QCOMPARE(accepted.exitCode, 0);
        // send prints the reply as it came, with result mark and prompt, while versions prints the
        // two values taken out of it.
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
        // The whole cycle between two boards. show and get print in the same format, so their
        // outputs can be compared as text, and at the end the second board must read exactly like
        // the first.
        SimProcess source;
        QVERIFY(source.start());
        const QList<QPair<QString, QString>> values{{"baud", "9600"},     {"parity", "O"},      {"timeout", "77"},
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
        // One line for each of the six values set above. All six differ from what a fresh board
        // holds, so a value equal to the default added to the list would break this count.
        QCOMPARE(before.outLines().size(), 6);
        QVERIFY(before.err.isEmpty());

        const CliResult put = runOn(target.path(), {"put", "all", path});
        QCOMPARE(put.exitCode, 0);
        QVERIFY(put.out.isEmpty() && put.err.isEmpty());
        const CliResult after = runOn(target.path(), {"diff", path});
        // diff with the same file gave status 1 before the put. Status 0 and no output now show
        // that the put closed all six differences.
        QCOMPARE(after.exitCode, 0);
        QVERIFY(after.out.isEmpty());
        QCOMPARE(runOn(target.path(), {"get", "all"}).out, sourceValues.out);
    }

    void saveKeepsTheOtherSection()
    {
        const QString path = configFile(QStringLiteral("keep.CNF"), std::nullopt, savingTexts());
        // The saving section is the seven records of 100 bytes from offset 1000 on. They are
        // compared as raw bytes, which also catches a rewrite that kept the values but changed the
        // filling behind them.
        const QByteArray savingBytes = fileBytes(path).mid(1000, 700);
        // mid() returns less when the file is too short, and two short or empty pieces would
        // compare as equal further down.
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
        // Six values have been read well when the seventh is refused. Unchanged bytes then show
        // that save collects its values first and does not write them as they come in.
        QVERIFY(sim.start({"--refuse", "o"})); // the seventh read of the communication section
        const CliResult save = runOn(sim.path(), {"save", "all", path});
        QCOMPARE(save.exitCode, 1);
        QVERIFY(isOneErrorLine(save));
        QVERIFY2(save.err.contains(QLatin1String("cannot read timeout")), qPrintable(save.err));
        QCOMPARE(fileBytes(path), bytes);
    }

    // Nine characters would not fit a communication record (eight bytes); no value of that section that
    // the device can hold is that long, so such a reply is a number out of range and nothing is saved.
    void saveRefusesAValueTooLongForItsRecord()
    {
        PtyDevice device;
        QVERIFY(device.isOpen());
        // The replies to "c", "r", "p", "s", "h", "a" and "o", then to the saving section's reads.
        for (const QByteArray reply : {"1 R >", "1 9600 >", "1 N >", "1 1 >", "1 N >", "1 123456789 >", "1 50 >"})
            device.queueReply(reply);
        // These replies are there so that the run cannot fail for want of an answer: if the long
        // slave number were accepted, the save would find everything it needs and create the file.
        for (const QByteArray reply : {"1 \\A.TXT >", "1 D >", "1 N >", "1 50 >", "1 TANK >", "1 P >", "1 S >"})
            device.queueReply(reply);
        const QString path = filePath(QStringLiteral("long.CNF"));
        QFile::remove(path);
        const CliResult save = runOn(device.slavePath(), {"--json", "save", "all", path});
        QCOMPARE(save.exitCode, 1);
        QVERIFY(isOneErrorLine(save));
        QVERIFY2(save.err.contains(QLatin1String("cannot read slave: "))
                     && save.err.contains(QLatin1String("slave takes a whole number from 0 to 127")),
                 qPrintable(save.err));
        // The file did not exist before, and a failed save must not leave an empty or partial one
        // behind.
        QVERIFY(!QFile::exists(path));
    }

    void showFileWithOneSection_data()
    {
        QTest::addColumn<bool>("communication");
        QTest::addColumn<QString>("missingNote");
        QTest::addColumn<QString>("presentLine");
        QTest::newRow("communication only") << true << "# no saving section in this file"
                                            << "baud\t9600";
        QTest::newRow("saving only") << false << "# no communication section in this file"
                                     << "label\tPLANT-7";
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
        // Seven parameters and the note on the absent section. The note stands in the output as a
        // line beginning with "#".
        QCOMPARE(show.outLines().size(), 8);
        QVERIFY(show.outLines().contains(missingNote));
        QVERIFY(show.outLines().contains(presentLine));

        const QJsonObject json = runCli({"--json", "show", path}).json();
        const QString present = communication ? QStringLiteral("communication") : QStringLiteral("saving");
        const QString absent = communication ? QStringLiteral("saving") : QStringLiteral("communication");
        // The absent section must be there as an explicit null: for a key left out, value()
        // returns an undefined value and isNull() is false. A reader of the JSON can so tell "not
        // in the file" from a missing key.
        QVERIFY(json.value(absent).isNull());
        QCOMPARE(json.value(present).toObject().size(), 7);

        // diff compares what the file holds and says what it leaves out.
        SimProcess sim;
        QVERIFY(sim.start());
        const CliResult diff = runOn(sim.path(), {"diff", path});
        QCOMPARE(diff.exitCode, 1);
        QVERIFY(!diff.out.isEmpty());
        // Here an error line accompanies a comparison that did take place. Status 1 comes from the
        // differences printed on standard output, and the line only notes the section left out.
        QVERIFY(isOneErrorLine(diff));
        QVERIFY2(diff.err.contains(QStringLiteral("holds no %1 section; it is not compared").arg(absent)),
                 qPrintable(diff.err));
    }

    // diff FILE FILE: two files of either form compared without a device, as diff compares a device with a
    // file. Each row names the two files (@RECORD and @OTHER are record files, @TEXT and @BAD the text
    // form), the section asked (empty for none), the status, and a line the output or the error holds.
    void diffTwoFiles_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("section");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        QTest::newRow("the same file") << QStringList{"@RECORD", "@RECORD"} << "" << 0 << "";
        QTest::newRow("one value differs")
            << QStringList{"@RECORD", "@OTHER"} << "" << 1 << "label\tfirst \"PLANT-7\"\tsecond \"PLANT-8\"";
        QTest::newRow("one value differs, the other way")
            << QStringList{"@OTHER", "@RECORD"} << "saving" << 1 << "label\tfirst \"PLANT-8\"\tsecond \"PLANT-7\"";
        QTest::newRow("record file and text form, same values") << QStringList{"@RECORD", "@TEXT"} << "" << 0 << "";
        QTest::newRow("text form and record file, one differs")
            << QStringList{"@TEXT", "@OTHER"} << "all" << 1 << "label\tfirst \"PLANT-7\"\tsecond \"PLANT-8\"";
        // Without a section named, diff compares what both files hold and only notes the rest: the
        // communication texts are equal, so the status is 0. The next row asks for the absent
        // section by name, and then its absence is an error with status 3.
        QTest::newRow("only the section both hold")
            << QStringList{"@COMM", "@OTHER"} << "" << 0 << "@COMM holds no saving section; it is not compared";
        QTest::newRow("a section one lacks, asked")
            << QStringList{"@OTHER", "@COMM"} << "saving" << 3 << "@COMM holds no saving section";
        QTest::newRow("malformed text form") << QStringList{"@RECORD", "@BAD"} << "" << 3 << "@BAD: line 4: ";
        QTest::newRow("missing file") << QStringList{"@RECORD", "@MISSING"} << "" << 3
                                      << "cannot read @MISSING: no such file";
    }

    void diffTwoFiles()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, section);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        const QMap<QString, QString> paths{
            {"@RECORD", configFile(QStringLiteral("record.CNF"), communicationTexts(), savingTexts())},
            {"@OTHER", configFile(QStringLiteral("other.CNF"), communicationTexts(), savingTexts("PLANT-8"))},
            {"@COMM", configFile(QStringLiteral("comm.CNF"), communicationTexts(), std::nullopt)},
            {"@TEXT", filePath(QStringLiteral("record.ini"))},
            {"@BAD", filePath(QStringLiteral("bad.ini"))},
            {"@MISSING", filePath(QStringLiteral("missing.CNF"))}};
        QFile text(paths["@TEXT"]);
        QVERIFY(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The same values as in @RECORD, in the text form, so that the row comparing the two shows
        // that the form of a file makes no difference.
        text.write(ConfigText::write({communicationTexts(), savingTexts()}));
        text.close();
        QFile bad(paths["@BAD"]);
        QVERIFY(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
        bad.write("# a hand-made file\n[communication]\nline = R\nbaud = fast\n");
        bad.close();
        QVERIFY(!QFile::exists(paths["@MISSING"]));

        QStringList arguments{QStringLiteral("diff"), paths[files[0]], paths[files[1]]};
        if (!section.isEmpty())
            arguments.append(section);
        // The placeholders in the expected text become real paths, since the tool's messages name
        // files by the path they were given.
        for (auto path = paths.begin(); path != paths.end(); ++path)
            says.replace(path.key(), path.value());
        // No --port: two files need no device, and a run that tried to open one would fail.
        const CliResult diff = runCli(arguments);
        QCOMPARE(diff.exitCode, exitCode);
        if (exitCode == 3) {
            QVERIFY(diff.out.isEmpty());
            QVERIFY2(isOneErrorLine(diff) && diff.err.contains(says), qPrintable(diff.err));
            return;
        }
        // The rows are built so that status and number of differences agree: 0 with none, 1 with
        // exactly one. A row with two differences would need a column of its own for the count,
        // here and for the JSON below.
        QCOMPARE(diff.outLines().size(), exitCode);
        QVERIFY2(says.isEmpty() || diff.out.contains(says) || diff.err.contains(says), qPrintable(diff.out + diff.err));
        if (exitCode == 1)
            QCOMPARE(diff.outLines().first(), says);

        const QJsonObject json = runCli(QStringList{QStringLiteral("--json")} + arguments).json();
        QCOMPARE(json.value("files").toArray(), (QJsonArray{paths[files[0]], paths[files[1]]}));
        QCOMPARE(json.value("differences").toArray().size(), exitCode);
        QCOMPARE(json.value("ok").toBool(), exitCode == 0);
        if (exitCode == 1) {
            const QJsonObject difference = json.value("differences").toArray().first().toObject();
            QCOMPARE(difference.value("name").toString(), QStringLiteral("label"));
            // The JSON is checked against the text line that the row expects: the values under
            // "first" and "second" must stand behind the same words there, so the two outputs
            // cannot swap the files.
            QVERIFY(says.contains(QStringLiteral("first \"%1\"").arg(difference.value("first").toString())));
            QVERIFY(says.contains(QStringLiteral("second \"%1\"").arg(difference.value("second").toString())));
        }
    }

    void putStopsAtTheFirstRefusal()
    {
        const QString path = configFile(QStringLiteral("refused.CNF"), communicationTexts(), savingTexts());
        SimProcess sim;
        // "P" is the write of the parity, third in the section after line and baud, so two writes
        // succeed before the refusal.
        QVERIFY(sim.start({"--refuse", "P"}));
        const CliResult put = runOn(sim.path(), {"--log", "--json", "put", "all", path});
        QCOMPARE(put.exitCode, 1);
        const QJsonObject json = put.json();
        QCOMPARE(json.value("refused").toString(), QStringLiteral("parity"));
        QCOMPARE(json.value("written").toArray(), (QJsonArray{"line", "baud"}));
        // The default is true so that a document without the key fails too; with the usual default
        // of false a missing "ok" would pass.
        QCOMPARE(json.value("ok").toBool(true), false);

        // The error line names the refused parameter; nothing after it was sent.
        const QStringList errors = put.errLines().filter(QRegularExpression(QStringLiteral("^korva-cli: ")));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(QLatin1String("stopped at parity (line baud written)")), qPrintable(errors[0]));
        QVERIFY2(errors[0].contains(QLatin1String("refused \"P E\"")), qPrintable(errors[0]));
        // The three commands are line, baud and the refused parity. The stop bits would come next
        // with "S", which the following check rules out.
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
        // A silent board makes the tool wait for its whole time-out, and 300 ms keep these rows
        // short. The same number appears in noReply, so the two have to be changed together.
        const QStringList quick{"--timeout", "300"};
        const QString noReply = QStringLiteral("within 300 ms");
        QTest::newRow("silent: versions") << silent << quick + QStringList{"versions"} << "no reply from the device";
        QTest::newRow("silent: status") << silent << quick + QStringList{"status"} << "to \"z\" " + noReply;
        QTest::newRow("silent: clear-errors") << silent << quick + QStringList{"clear-errors"} << "to \"Z\" " + noReply;
        QTest::newRow("silent: clock") << silent << quick + QStringList{"clock"} << "to \"t\" " + noReply;
        QTest::newRow("silent: clock sync") << silent << quick + QStringList{"clock", "sync"} << noReply;
        QTest::newRow("silent: get") << silent << quick + QStringList{"get", "saving"} << "cannot read file";
        // Without a reply the tool cannot know whether the value was taken, hence "perhaps not
        // written". Commands that only read simply report the missing reply.
        QTest::newRow("silent: set") << silent << quick + QStringList{"set", "baud", "9600"}
                                     << "baud perhaps not written";
        QTest::newRow("silent: put") << silent << quick + QStringList{"put", "comm", "@FILE"} << "stopped at line";
        QTest::newRow("silent: diff") << silent << quick + QStringList{"diff", "@FILE"} << "cannot read line";
        QTest::newRow("silent: send") << silent << quick + QStringList{"send", "v"} << "to \"v\" " + noReply;
        QTest::newRow("refused clear") << QStringList{"--refuse", "Z"} << QStringList{"clear-errors"}
                                       << "refused \"Z\" (reply \"0 >\")";
        QTest::newRow("refused clock") << QStringList{"--refuse", "T"} << QStringList{"clock", "sync"}
                                       << "refused \"T ";
        // April has 30 days. The tool sends the date as given and the device turns it down, so
        // this is a device failure with status 1 and not a usage error.
        QTest::newRow("date the device refuses")
            << QStringList{} << QStringList{"clock", "set", "31/04/2020", "10:00:00"}
            << "refused \"T 31/04/2020 10:00:00\"";
        // The clock is read back after every setting: a board may say yes and keep its time.
        const QStringList keepsTime{"--clock-keeps-time"};
        QTest::newRow("clock set, kept its time") << keepsTime << QStringList{"clock", "set", "01/01/2020", "10:00:00"}
                                                  << "took the time 01/01/2020 10:00:00 but reads ";
        // The offset of an hour is needed: a board that kept its time but agreed with the PC's
        // clock would read back right after a sync, and the unset clock would go unnoticed.
        QTest::newRow("clock sync, kept its time") << keepsTime + QStringList{"--clock-offset", "3600"}
                                                   << QStringList{"clock", "sync"} << "its clock was not set";
        QTest::newRow("garbled reply") << QStringList{"--wrong-first", "X"} << QStringList{"versions"}
                                       << "(reply \"X VEM02-B 2.07 >\")";
        // 150 bytes without a prompt are more than the 100 that the tool accepts for one reply, so
        // it gives up on the length.
        QTest::newRow("reply without prompt")
            << QStringList{"--no-prompt", "150"} << quick + QStringList{"versions"} << "has no prompt within 100 bytes";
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
        // Whatever went wrong, the message names the port, so that the failing device can be told
        // apart when several are attached.
        QVERIFY2(result.err.contains(sim.path()), qPrintable(result.err));
        QVERIFY2(result.err.contains(says), qPrintable(result.err));
    }

    // The files are made here and not in the test because the rows carry their paths. The test
    // then runs once per row and must leave them as they are for the rows that share one, such as
    // cr-slave.CNF.
    void unusablePortOrFile_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");

        // The length field says 9, one more than the eight bytes a communication record holds, and
        // 2 + 68 bytes give the section its full 70. The size 2 has to be passed because the
        // literal contains a zero byte, at which it would otherwise end.
        QVERIFY(writeFile(filePath(QStringLiteral("damaged.CNF")), QByteArray("\x09\x00", 2) + QByteArray(68, 'R')));
        const QString cut = configFile(QStringLiteral("cut.CNF"), communicationTexts(), savingTexts());
        // 1050 lies in the middle of the first saving record, 1000 to 1099, so the communication
        // section is whole and the error must name record 11. Saving records are numbered from 11
        // on, which makes the label record 15, while slave is record 6.
        QVERIFY(writeFile(cut, fileBytes(cut).left(1050)));
        const QString commOnly = configFile(QStringLiteral("comm-only.CNF"), communicationTexts(), std::nullopt);
        const QString savingOnly = configFile(QStringLiteral("saving-only.CNF"), std::nullopt, savingTexts());
        SectionTexts badCode = communicationTexts();
        badCode[CommunicationText::CnfLine] = QStringLiteral("r");
        const QString badCodeFile = configFile(QStringLiteral("bad-code.CNF"), badCode, savingTexts());
        // The program's own writer refuses such files; an older or foreign one may have written them.
        const QString longLabel = configFile(QStringLiteral("long-label.CNF"), communicationTexts(), savingTexts());
        // 98 characters are what a record of 100 bytes can hold beside its length field, but two
        // more than may be sent. The file is therefore sound in form and must be refused for the
        // value.
        QVERIFY(patchRecord(longLabel, 1400, QByteArray(98, 'x')));
        const QString crSlave = configFile(QStringLiteral("cr-slave.CNF"), communicationTexts(), savingTexts());
        QVERIFY(patchRecord(crSlave, 50, "1\rC I"));
        const QString promptLabel = configFile(QStringLiteral("prompt-label.CNF"), communicationTexts(), savingTexts());
        QVERIFY(patchRecord(promptLabel, 1400, "a>b"));
        SectionTexts noSlave = communicationTexts();
        noSlave[CommunicationText::CnfSla].clear();
        const QString noSlaveFile = configFile(QStringLiteral("no-slave.CNF"), noSlave, std::nullopt);

        QTest::newRow("port missing") << QStringList{"--port", "/nonexistent/tty", "versions"}
                                      << "cannot open /nonexistent/tty at ";
        QTest::newRow("Com number without device")
            << QStringList{"--port", "COM40", "status"} << "COM40 names no serial device";
        QTest::newRow("file missing") << QStringList{"show", filePath("none.CNF")} << "no such file";
        QTest::newRow("folder for a file") << QStringList{"show", m_dir.path()} << "not a file";
        QTest::newRow("length field too big") << QStringList{"show", filePath("damaged.CNF")} << "record 1 (line)";
        QTest::newRow("file cut short") << QStringList{"show", cut} << "record 11 (file)";
        // The communication section of this file is good, yet none of it may go out: put has to
        // find both sections before it writes the first value.
        QTest::newRow("put: section missing")
            << QStringList{"@SIM", "put", "all", commOnly} << "holds no saving section; nothing written";
        QTest::newRow("put: unknown code")
            << QStringList{"@SIM", "put", "all", badCodeFile} << "line takes R or I, not \"r\"; nothing written";
        QTest::newRow("put: value too long to send")
            << QStringList{"@SIM", "put", "saving", longLabel}
            << "record 15: The value of \"label\" is too long: 98 characters, at most 96.";
        QTest::newRow("put: CR in a record") << QStringList{"@SIM", "put", "all", crSlave}
                                             << "record 6: The value of \"slave\" holds a control character (code 13).";
        QTest::newRow("put: '>' in a record") << QStringList{"@SIM", "put", "saving", promptLabel}
                                              << "record 15: The value of \"label\" holds the character \">\"";
        QTest::newRow("show: CR in a record") << QStringList{"show", crSlave} << "record 6: The value of \"slave\"";
        QTest::newRow("diff: CR in a record") << QStringList{"@SIM", "diff", crSlave} << "code 13";
        QTest::newRow("put: required value missing")
            << QStringList{"@SIM", "put", "comm", noSlaveFile} << "slave needs a value";
        QTest::newRow("diff: section missing")
            << QStringList{"@SIM", "diff", savingOnly, "comm"} << "holds no communication section";
        QTest::newRow("save: folder missing")
            << QStringList{"@SIM", "save", "comm", filePath("none/x.CNF")} << "cannot write";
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
            // save reads the device before it writes its file, so its traffic would add lines to
            // standard error and break the check for a single one. The other commands here must
            // fail before any traffic.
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
        // Runs one command with --json against the shared board and returns its document. Output
        // that is no single JSON object gives a warning with the text and an empty object, on
        // which the caller's comparisons then fail.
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
        // A fresh board reports 256, which is 100H and has bit 8 alone, so the first entry of
        // "bits" must be bit 8.
        QCOMPARE(status.value("general").toObject().value("decimal").toInt(), 256);
        QCOMPARE(status.value("general").toObject().value("hex").toString(), QStringLiteral("100H"));
        QCOMPARE(status.value("general").toObject().value("bits").toArray().first().toObject().value("bit").toInt(), 8);

        // The same values as the text lines; keys in snake_case, numbers as numbers.
        const QJsonObject get = json({"get", "all"}).value("parameters").toObject();
        const CliResult text = runOn(sim.path(), {"get", "all"});
        QCOMPARE(get.size(), 14);
        for (const QString &line : text.outLines()) {
            // The text output writes group-time where the JSON key is group_time, so the name is
            // converted before the lookup.
            const QJsonValue value = get.value(line.section('\t', 0, 0).replace(QLatin1Char('-'), QLatin1Char('_')));
            // Numbers are turned back into text to compare them with the line; the other values
            // are strings in both outputs. A number stored as a string would pass here as well,
            // since only its text is compared.
            QCOMPARE(value.isDouble() ? QString::number(value.toInt()) : value.toString(), line.section('\t', 1));
        }

        const QJsonObject send = json({"send", "x"});
        QCOMPARE(send.value("ok").toBool(true), false);
        QCOMPARE(send.value("accepted").toBool(true), false);
        QCOMPARE(send.value("reply").toString(), QStringLiteral("0 >"));
        QVERIFY(send.value("error").toString().contains(QLatin1String("refused \"x\"")));

        // With --json a usage error still prints a document on standard output, whereas
        // usageErrors expects that stream to be empty without the option. A program reading the
        // JSON so gets the reason in the same place as any result.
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
        QTest::newRow("CR LF before the prompt")
            << QStringList{"--crlf"} << "PC -> KORVA :  v\n\nKORVA -> PC :  1 VEM02-B 2.07 \n>\n";
    }

    void trafficLogOnStandardError()
    {
        QFETCH(QStringList, simArguments);
        QFETCH(QString, log);
        SimProcess sim;
        QVERIFY(sim.start(simArguments));
        const CliResult result = runOn(sim.path(), {"--log", "versions"});
        QCOMPARE(result.exitCode, 0);
        // Compared in full, including the blank line between command and reply, so any other word
        // on standard error would fail the test.
        QCOMPARE(result.err, log);
        // The same two lines as without --log: the log must not change what a script reads from
        // standard output.
        QCOMPARE(result.out, QStringLiteral("hardware\tVEM02-B\nfirmware\t2.07\n"));
    }

    // A Com number goes through the program's port names; without --port the settings file beside the
    // program chooses the port, as the serial window last confirmed it.
    void portNumbersAndSettingsFile_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("settingsFile");
        QTest::addColumn<QString>("portName");

        // The second line begins with the port number, 7, and this is what the rows with this file
        // turn on. The unreadable file below has the same number in a text cut short, and there
        // the tool falls back to Com1.
        const QByteArray com7 = "10000\r\n7,\"19200\",\"N\"\r\n\"1\",0\r\n";
        QTest::newRow("COM7") << QStringList{"--port", "COM7"} << QByteArray() << "COM7";
        QTest::newRow("com7") << QStringList{"--port", "com7"} << QByteArray() << "COM7";
        QTest::newRow("7") << QStringList{"--port", "7"} << QByteArray() << "COM7";
        QTest::newRow("settings file") << QStringList{} << com7 << "COM7";
        QTest::newRow("option over settings file") << QStringList{"--port", "5"} << com7 << "COM5";
        QTest::newRow("no settings file: Com1") << QStringList{} << QByteArray() << "COM1";
        QTest::newRow("unreadable settings file: Com1") << QStringList{} << QByteArray("7,\"19200\"") << "COM1";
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
        // The copy keeps the permissions of the original, so it can be run from the new folder.
        // Running the built program in place would make the test depend on a settings file that
        // happens to lie beside it.
        QVERIFY(QFile::copy(QStringLiteral(KORVA_CLI_PATH), program));
        if (!settingsFile.isEmpty())
            QVERIFY(writeFile(folder.filePath(QStringLiteral("Conf_KORVA.CFG")), settingsFile));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString portNumber = portName.mid(3);
        // The three numbers are those that the rows can lead to. With all of them cleared and only
        // the expected one set to the board's path, a run that chose another port cannot reach
        // this board and fails.
        for (const char *n : {"1", "5", "7"})
            environment.remove(QStringLiteral("KORVA_COM") + QLatin1String(n));
        environment.insert(QStringLiteral("KORVA_COM") + portNumber, sim.path());
        const CliResult result =
            runProgram(program, QStringList{"--json"} + arguments + QStringList{"versions"}, environment, RunLimitMs);
        QCOMPARE(result.exitCode, 0);
        // The document keeps the two apart: "port" is the Com name, written in capitals even if
        // "com7" or "7" was given, and "path" is the device that it stands for.
        QCOMPARE(result.json().value("port").toString(), portName);
        QCOMPARE(result.json().value("path").toString(), sim.path());
    }
};

// Q_OBJECT is used in a class defined in this .cpp, so the code that moc generates for it must be
// included below, after the class definition; without it the program does not link.
QTEST_MAIN(TstCli)
#include "tst_cli.moc"
