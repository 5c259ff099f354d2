// korva-cli's configuration text form and apply, run as programs against korva-sim on a pseudo-terminal:
// every value the line can carry goes through the text form unchanged, malformed files are refused by
// line, and apply writes only what differs, previews with --check, backs up and overrides per device.

#include "config/ConfigFile.h"
#include "config/ConfigParameters.h"
#include "tests/support/PtyDevice.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int RunLimitMs = 60000; // a whole run of the tool, generous for the sanitizers

// KORVA_CLI_PATH has to be a macro that expands to a string literal, because QStringLiteral builds
// its string at compile time. The tool inherits the whole environment of the test run.
ProgramRun runCli(const QStringList &arguments)
{
    return runProgram(QStringLiteral(KORVA_CLI_PATH), arguments, QProcessEnvironment::systemEnvironment(), RunLimitMs);
}

// The port goes in front of everything else, so the arguments may begin with further options that
// stand before the command, such as --json, and then the command itself.
ProgramRun runOn(const QString &port, const QStringList &arguments)
{
    return runCli(QStringList{QStringLiteral("--port"), port} + arguments);
}

// Both halves matter: the prefix shows that the tool itself reported the error, and the count of
// one shows that no second message or stray library warning came with it.
bool isOneErrorLine(const ProgramRun &result)
{
    return result.errLines().size() == 1 && result.err.startsWith(QLatin1String("korva-cli: "));
}

// The values as the JSON documents give them: keys with '_' for '-', the numbers of numeric parameters
// (written as the device writes them) as numbers.
QJsonObject valuesObject(const ConfigSection &section, const SectionTexts &texts)
{
    QJsonObject values;
    for (int i = 0; i < SectionSize; ++i) {
        // The texts are matched to the parameters by position alone, so they must be in the order
        // of the section's parameter table.
        const ConfigParameter &parameter = section.parameters[i];
        const QString &text = texts[size_t(i)];
        // A text counts as a number only if writing the number again gives the same text: "50"
        // does, while "" becomes "0" and "007" becomes "7", so both stay strings. The four
        // free-text parameters are excluded by name, since a label of "12" would pass the test and
        // still has to be a JSON string.
        const bool number = text == QString::number(text.toInt()) && parameter.name != QLatin1String("label")
                            && parameter.name != QLatin1String("prefix") && parameter.name != QLatin1String("suffix")
                            && parameter.name != QLatin1String("file");
        values.insert(QString(parameter.name).replace(QLatin1Char('-'), QLatin1Char('_')),
                      number ? QJsonValue(text.toInt()) : QJsonValue(text));
    }
    return values;
}

QStringList namesOf(const QJsonArray &changes)
{
    // The order of the changes is kept, so a comparison with this list also checks the order in
    // which the tool reports them.
    QStringList names;
    for (const QJsonValue &change : changes)
        names << change.toObject().value(QStringLiteral("name")).toString();
    return names;
}

// The text form with the simulated device's values at start, but for the values given.
QByteArray textForm(const QMap<QString, QString> &changed = {})
{
    // A list and not a map, because the order of the lines counts: each parameter has to follow
    // the header of its section. A name with a bracket in front marks a header, and its second
    // half is not used.
    const QList<QPair<QString, QString>> defaults{{"[communication]", ""},
                                                  {"line", "R"},
                                                  {"baud", "19200"},
                                                  {"parity", "N"},
                                                  {"stop", "1"},
                                                  {"handshake", "N"},
                                                  {"slave", "1"},
                                                  {"timeout", "50"},
                                                  {"[saving]", ""},
                                                  {"file", "\\KORVA\\DATA.TXT"},
                                                  {"duration", "D"},
                                                  {"action", "N"},
                                                  {"group-time", "50"},
                                                  {"label", "KORVA"},
                                                  {"prefix", "\\d\\b\\h\\b"},
                                                  {"suffix", "\\r\\n"}};
    QByteArray text = "# a KORVA of the plant\n";
    // Only names in the list are looked up in the map, so a misspelt key in changed has no effect
    // and the default value is written. An empty value still gives a line, such as "prefix = ".
    for (const auto &[name, value] : defaults) {
        if (name.startsWith(QLatin1Char('[')))
            text += name.toUtf8() + '\n';
        else
            text += name.toUtf8() + " = " + changed.value(name, value).toUtf8() + '\n';
    }
    return text;
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot with the suffix
// _data first to fill the table for the test of the same name. Outside the round trips, each test
// that needs a device starts one of its own, so the values and the command log of one test cannot
// reach another.
class TstCliApply : public QObject
{
    Q_OBJECT

private:
    // One folder serves all tests and is deleted with the object. Files therefore outlive the data
    // row that wrote them, which is why tests that build a record file remove the old one first.
    QTemporaryDir m_dir;
    SimProcess m_sim; // a device shared by the round trips, each of which writes every value it checks

    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // The result is a null string if the file could not be written.
    QString textFile(const QString &name, const QByteArray &content)
    {
        const QString path = filePath(name);
        return writeFile(path, content) ? path : QString();
    }

private slots:
    // Qt Test calls this once before the first test, and a failure here keeps the tests from
    // running at all.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_sim.start());
    }

    // Every kind of value that the line can carry, in the parameters that can hold it: the text form
    // gives each back as it was, from a record file through show --format ini to show, put and get.
    void textFormRoundTripsEveryValue_data()
    {
        // The columns have to be declared before the first row, with the types and names that
        // QFETCH uses in the test.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        // Backslashes are doubled for C++ only: the value is \\server\share\A.TXT, with two
        // backslashes in front. It would come back shorter if the text form treated a backslash as
        // an escape.
        QTest::newRow("backslashes") << "file"
                                     << "\\\\server\\share\\A.TXT";
        QTest::newRow("one backslash") << "label"
                                       << "\\";
        // These are pairs of a backslash and a letter, 18 characters in all, and not control
        // characters. The text form has to leave them as they are.
        QTest::newRow("device escapes") << "prefix"
                                        << "\\r\\n\\t\\b\\h\\d\\e\\f\\m";
        QTest::newRow("equals sign alone") << "label"
                                           << "=";
        QTest::newRow("equals signs inside") << "suffix"
                                             << "a=b==c=";
        // The line in the text form reads "prefix = =x", so only the first equals sign may end the
        // name.
        QTest::newRow("equals sign first") << "prefix"
                                           << "=x";
        // The line reads "label = #not-a-comment": a hash or semicolon opens a comment only where
        // the line starts with it, not where a value does.
        QTest::newRow("hash first") << "label"
                                    << "#not-a-comment";
        QTest::newRow("semicolon first") << "suffix"
                                         << ";not-a-comment";
        QTest::newRow("hash inside") << "file"
                                     << "\\LOG#1\\A.TXT";
        QTest::newRow("double quotes") << "label"
                                       << "\"quoted\"";
        QTest::newRow("single quote") << "prefix"
                                      << "'";
        QTest::newRow("unbalanced quote") << "suffix"
                                          << "\"";
        // Written out, the line starts with "label", so the brackets in the value must not be
        // taken for the header of the other section.
        QTest::newRow("brackets of a header") << "label"
                                              << "[saving]";
        // Three letters outside ASCII that Windows-1252 holds in one byte each. The euro sign is
        // the telling one, since Windows-1252 has it at 0x80 and Latin-1 lacks it.
        QTest::newRow("Windows-1252 letters") << "label" << QStringLiteral("Citt\u00e0-\u20ac-\u00ff");
        QTest::newRow("empty") << "prefix"
                               << "";
        // 96 characters is the upper limit; the malformed rows further down show that 97 are
        // refused.
        QTest::newRow("longest label") << "label" << QString(96, QLatin1Char('L'));
        // The string has 31 signs, so four copies make 124 characters and the cut at 96 leaves
        // three whole copies and the first three signs of the fourth. The sign > is left out
        // because a value may not hold the prompt character.
        QTest::newRow("longest, every sign")
            << "file" << QStringLiteral("\\=#;\"'[]%$!~`{}|^&*()+,-./:<?@_").repeated(4).left(96);
        QTest::newRow("lowest slave address") << "slave"
                                              << "0";
        // The largest value of 16 bits. Together with slave 0 it checks that the ends of the
        // ranges are accepted.
        QTest::newRow("highest time-out") << "timeout"
                                          << "65535";
    }

    // The value under test goes into one parameter while the other 13 hold fixed values, so a
    // shift of values between parameters would show as well. The same two sets of texts are the
    // measure for each later step.
    void textFormRoundTripsEveryValue()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        const ConfigSection *section = nullptr;
        // The lookup also gives the section the parameter belongs to, through its second argument.
        const ConfigParameter *parameter = findParameter(name, &section);
        QVERIFY(parameter);
        // Apart from the suffix, these values differ from those the simulator starts with, so a
        // put that wrote nothing could not pass on a fresh device.
        SectionTexts communication{"I", "9600", "E", "2", "H", "12", "77"};
        SectionTexts saving{"\\A.TXT", "H", "V", "25", "PLANT-7", "\\d", "\\r\\n"};
        // The section is recognised by its address, which works because communicationSection()
        // gives a reference to the same object at each call.
        SectionTexts &texts = section == &communicationSection() ? communication : saving;
        // The difference of the record numbers is the position inside the section, counted from 0.
        // This relies on the records of a section following one another without gaps, in the order
        // of the texts.
        texts[size_t(parameter->record - section->parameters[0].record)] = value;

        const QString record = filePath(QStringLiteral("values.CNF"));
        // Each row uses the same file name. Removing the old file makes the row start afresh, and
        // the two writes below then put both sections into one file.
        QFile::remove(record);
        QVERIFY(ConfigFile::writeSection(record, communicationSection(), communication).ok());
        QVERIFY(ConfigFile::writeSection(record, savingSection(), saving).ok());
        const ProgramRun ini = runCli({"show", "--format", "ini", record});
        QCOMPARE(ini.exitCode, 0);
        QVERIFY(ini.err.isEmpty());
        // The output is stored as UTF-8, the only encoding the reader of the text form accepts;
        // this matters for the row with letters outside ASCII.
        const QString text = textFile(QStringLiteral("values.ini"), ini.out.toUtf8());

        // Read back, the text form holds what the record file holds, and writes itself the same way.
        const QJsonObject expected{{"communication", valuesObject(communicationSection(), communication)},
                                   {"saving", valuesObject(savingSection(), saving)}};
        const ProgramRun fromText = runCli({"--json", "show", text});
        QCOMPARE(fromText.exitCode, 0);
        // Only the two section members are compared, so other members of the JSON document do not
        // affect the test.
        QCOMPARE(fromText.json().value("communication"), expected.value("communication"));
        QCOMPARE(fromText.json().value("saving"), expected.value("saving"));
        // Reading the text form and writing it again has to give the same text to the last
        // character, so formatting cannot drift from one pass to the next.
        QCOMPARE(runCli({"show", "--format", "ini", text}).out, ini.out);

        // put reads the same values from the text form, and the device gives them back.
        QCOMPARE(runOn(m_sim.path(), {"put", "all", text}).exitCode, 0);
        const ProgramRun get = runOn(m_sim.path(), {"--json", "get", "all"});
        QCOMPARE(get.exitCode, 0);
        // get all returns both sections in one flat object, so the expected values are merged
        // here. Nothing is overwritten, because no parameter name occurs in both sections.
        QJsonObject parameters = valuesObject(communicationSection(), communication);
        const QJsonObject savingValues = valuesObject(savingSection(), saving);
        for (auto value = savingValues.begin(); value != savingValues.end(); ++value)
            parameters.insert(value.key(), value.value());
        QCOMPARE(get.json().value("parameters").toObject(), parameters);
    }

    // A file that is not the text form is refused with the line at fault (and status 3), before the
    // device is touched; nothing of it is used.
    void malformedTextIsRefusedByLine_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("says");
        const QByteArray comm = "[communication]\nline = R\nbaud = 9600\nparity = N\nstop = 1\nhandshake = N\n"
                                "slave = 1\ntimeout = 50\n";
        QTest::newRow("no equals sign") << comm + "[saving]\nfile \\A.TXT\n"
                                        << "line 10: \"file \\A.TXT\" is neither a comment, a section header nor "
                                           "name = value";
        QTest::newRow("unknown parameter") << "# x\n" + comm + "colour = red\n"
                                           << "line 10: \"colour\" is no parameter";
        QTest::newRow("unknown section") << QByteArray("[network]\n") << "line 1: \"[network]\" is no section header";
        QTest::newRow("header left open") << QByteArray("[saving\n") << "line 1: \"[saving\" is no section header";
        QTest::newRow("value before any header")
            << QByteArray("line = R\n") << "line 1: line belongs under [communication]";
        QTest::newRow("value under the other header") << comm + "label = X\n"
                                                      << "line 9: label belongs under [saving]";
        QTest::newRow("value given twice") << comm + "baud = 300\n"
                                           << "line 9: baud is given a second time (first on line 3)";
        QTest::newRow("section given twice") << comm + "\n[communication]\n"
                                             << "line 10: [communication] is given a second time (first on line 1)";
        // A missing value has no line of its own, so the message names the section and the line of
        // its header, here 2 after the blank line, and lists all missing parameters at once.
        QTest::newRow("section not whole") << QByteArray("\n[communication]\nline = R\nbaud = 9600\n")
                                           << "[communication] (line 2) lacks parity stop handshake slave timeout";
        QTest::newRow("no section") << QByteArray("# nothing but a comment\n\n") << "no section";
        // From here on the sections are incomplete as well, yet the message expected is the one
        // about the value: a bad value has to be reported before the section is checked for
        // missing parameters.
        QTest::newRow("blank inside a value")
            << QByteArray("[saving]\nlabel = TWO WORDS\n") << "line 2: The value of \"label\" holds a blank";
        QTest::newRow("number out of range")
            << QByteArray("[communication]\nslave = 128\n") << "line 2: slave takes a whole number from 0 to 127";
        QTest::newRow("code in lower case") << QByteArray("[communication]\nline = r\n") << "line 2: line takes R or I";
        // An empty value is refused for file, while prefix may be empty, as the round trip shows.
        QTest::newRow("required value empty") << QByteArray("[saving]\nfile =\n") << "line 2: file needs a value";
        // The device ends its replies with >, so that character cannot be part of a value.
        QTest::newRow("prompt character")
            << QByteArray("[saving]\nprefix = a>b\n") << "line 2: The value of \"prefix\" holds";
        QTest::newRow("value too long") << "[saving]\nlabel = " + QByteArray(97, 'x') + "\n"
                                        << "line 2: The value of \"label\" is too long: 97 characters, at most 96.";
        // The escape \x01 ends before the z, which is no hexadecimal digit, so the value is three
        // characters long with code 1 in the middle.
        QTest::newRow("control character") << QByteArray("[saving]\nlabel = a\x01z\n")
                                           << "line 2: The value of \"label\" holds a "
                                              "control character (code 1)";
        QTest::newRow("not UTF-8") << QByteArray("# ok\n[saving]\nlabel = Citt\xe0\n") << "line 3: not UTF-8 text";
        // The three bytes are valid UTF-8 for U+2603, so decoding succeeds and the value is
        // refused only because the device's character set has no such character.
        QTest::newRow("outside Windows-1252")
            << QByteArray("[saving]\nlabel = snow\xe2\x98\x83\n")
            << QStringLiteral(
                   "line 2: The value of \"label\" holds the character \"\u2603\", which Windows-1252 lacks");
    }

    void malformedTextIsRefusedByLine()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, says);
        const QString path = textFile(QStringLiteral("malformed.ini"), content);
        const ProgramRun show = runCli({"show", path});
        // Status 3 stands for a file that cannot be used; wrong arguments give status 2 in the
        // tests below.
        QCOMPARE(show.exitCode, 3);
        QVERIFY(show.out.isEmpty());
        QVERIFY2(isOneErrorLine(show), qPrintable(show.err));
        // The message has to give the path of the file, then the line and the reason.
        QVERIFY2(show.err.contains(path + QStringLiteral(": ") + says), qPrintable(show.err));

        // apply reads the file with the same reader and sends nothing.
        SimProcess sim;
        // The simulator is started with --log wherever a test asks afterwards which commands
        // reached it.
        QVERIFY(sim.start({"--log"}));
        const ProgramRun apply = runOn(sim.path(), {"apply", path});
        QCOMPARE(apply.exitCode, 3);
        QVERIFY2(apply.err.contains(says), qPrintable(apply.err));
        // The list of all commands is empty, not only that of the writes: the file has to be read
        // and checked before the first query goes to the device.
        QCOMPARE(sim.commandsReceived(), QStringList());
    }

    // What editors and other INI writers add: a byte order mark, CR LF line ends, blanks and tabs
    // around names and values, comments of both kinds, the sections in the other order, one left out.
    void textFormAsEditorsWriteIt()
    {
        // The first three bytes are the UTF-8 byte order mark. The semicolon directly after them
        // must still be seen as the first character of its line, or the comment would be refused
        // as an unknown line.
        const QByteArray text = "\xEF\xBB\xBF; written on a Windows PC\r\n"
                                "[saving]\r\n"
                                "  file\t=\t\\A.TXT  \r\n"
                                "duration=H\r\n"
                                "action =V\r\n"
                                "\t# the group time is in 20 ms units\r\n"
                                "group-time= 25\r\n"
                                "label =\r\n"
                                "prefix = #1\r\n"
                                "suffix = ;\r\n";
        const ProgramRun show = runCli({"--json", "show", textFile(QStringLiteral("editor.ini"), text)});
        QCOMPARE(show.exitCode, 0);
        // isNull() is false for a member that is missing altogether, so the document must name the
        // section and give it as null. A section left out whole is allowed, unlike one with some
        // values missing.
        QVERIFY(show.json().value("communication").isNull());
        // Blanks and tabs around the values are gone, group_time is a number, and the values "#1"
        // and ";" have not been taken for comments.
        QCOMPARE(show.json().value("saving").toObject(), (QJsonObject{{"file", "\\A.TXT"},
                                                                      {"duration", "H"},
                                                                      {"action", "V"},
                                                                      {"group_time", 25},
                                                                      {"label", ""},
                                                                      {"prefix", "#1"},
                                                                      {"suffix", ";"}}));
    }

    void showFormats()
    {
        const QString record = filePath(QStringLiteral("comm.CNF"));
        QFile::remove(record);
        QVERIFY(
            ConfigFile::writeSection(record, communicationSection(), {"R", "9600", "E", "2", "H", "12", "77"}).ok());
        const ProgramRun ini = runCli({"show", "--format", "ini", record});
        QCOMPARE(ini.exitCode, 0);
        // The section that is missing is mentioned in a comment line, so the output as a whole can
        // still be read as the text form.
        QCOMPARE(ini.out, QStringLiteral("[communication]\nline = R\nbaud = 9600\nparity = E\nstop = 2\n"
                                         "handshake = H\nslave = 12\ntimeout = 77\n"
                                         "# no saving section in this file\n"));
        // text is the format used when none is given.
        QCOMPARE(runCli({"show", "--format", "text", record}).out, runCli({"show", record}).out);

        const ProgramRun unknown = runCli({"show", "--format", "yaml", record});
        QCOMPARE(unknown.exitCode, 2);
        QVERIFY2(unknown.err.contains(QLatin1String("--format takes text or ini, not \"yaml\"")),
                 qPrintable(unknown.err));
        // --json and --format each choose the form of the output, so both together are refused,
        // even though each is valid alone.
        const ProgramRun withJson = runCli({"--json", "show", "--format", "ini", record});
        QCOMPARE(withJson.exitCode, 2);
        QVERIFY2(withJson.err.contains(QLatin1String("give one of them")), qPrintable(withJson.err));
    }

    // Only the parameters that differ are written; a second run finds nothing to do and writes nothing.
    void applyWritesOnlyTheDifferences()
    {
        SimProcess sim;
        QVERIFY(sim.start({"--log"}));
        // Three of the 14 values differ from the device's: two in the communication section and
        // one in the saving section.
        const QString path = textFile(QStringLiteral("plant.ini"),
                                      textForm({{"baud", "9600"}, {"timeout", "77"}, {"label", "PLANT-7"}}));

        const ProgramRun first = runOn(sim.path(), {"--json", "apply", path});
        QCOMPARE(first.exitCode, 0);
        const QJsonObject json = first.json();
        QCOMPARE(json.value("changed").toBool(), true);
        // The member has to be present and null. A missing one would be Undefined, which does not
        // compare equal to Null.
        QCOMPARE(json.value("backup"), QJsonValue(QJsonValue::Null));
        QCOMPARE(namesOf(json.value("changes").toArray()), (QStringList{"baud", "timeout", "label"}));
        // Numeric parameters appear as JSON numbers on both sides of the change.
        QCOMPARE(json.value("changes").toArray().first().toObject(),
                 (QJsonObject{{"name", "baud"}, {"section", "communication"}, {"before", 19200}, {"after", 9600}}));
        QCOMPARE(json.value("before").toObject().value("communication").toObject().value("baud").toInt(), 19200);
        // before holds whole sections, not just what changes: all seven saving values are there,
        // although only the label differs.
        QCOMPARE(json.value("before").toObject().value("saving").toObject().size(), 7);
        QCOMPARE(json.value("after").toObject().value("saving").toObject().value("label").toString(),
                 QStringLiteral("PLANT-7"));
        // A write is the parameter's command letter, a blank and the value. The writes go out in
        // the order of the parameters, with none for the 11 values that already match.
        QCOMPARE(sim.writesReceived(), (QStringList{"R 9600", "O 77", "L PLANT-7"}));
        // Status 0 from diff confirms through another command that device and file now agree.
        QCOMPARE(runOn(sim.path(), {"diff", path}).exitCode, 0);
        sim.commandsReceived(); // what came before

        const ProgramRun second = runOn(sim.path(), {"apply", path});
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(second.out, QStringLiteral("unchanged (14 parameters)\n"));
        QVERIFY(second.err.isEmpty());
        QCOMPARE(sim.writesReceived(), QStringList());
        // The default of true makes the comparison fail if the member is missing or no boolean,
        // where a plain toBool() would give false and pass.
        QCOMPARE(runOn(sim.path(), {"--json", "apply", path}).json().value("changed").toBool(true), false);
    }

    void applyTextOutput()
    {
        SimProcess sim;
        QVERIFY(sim.start());
        // An empty prefix is a real change from the device's value, not a request to leave it
        // alone.
        const QString path = textFile(QStringLiteral("text.ini"), textForm({{"parity", "E"}, {"prefix", ""}}));
        const ProgramRun preview = runOn(sim.path(), {"apply", "--check", path});
        QCOMPARE(preview.exitCode, 0);
        QCOMPARE(preview.outLines(), (QStringList{"parity\t\"N\" -> \"E\"", "prefix\t\"\\d\\b\\h\\b\" -> \"\"",
                                                  "would change 2 of 14 parameters"}));
        const ProgramRun apply = runOn(sim.path(), {"apply", path});
        QCOMPARE(apply.exitCode, 0);
        QCOMPARE(apply.outLines().last(), QStringLiteral("changed 2 of 14 parameters"));
        // The preview wrote nothing, so apply starts from the same device values and must list the
        // same two changes in the same words.
        QCOMPARE(apply.outLines().mid(0, 2), preview.outLines().mid(0, 2));
    }

    // --check reads and tells, and writes nothing: the device keeps every value.
    void checkWritesNothing()
    {
        SimProcess sim;
        QVERIFY(sim.start({"--log"}));
        const QString before = runOn(sim.path(), {"get", "all"}).out;
        const QString path = textFile(QStringLiteral("check.ini"), textForm({{"handshake", "H"}, {"suffix", "#"}}));
        sim.commandsReceived(); // what came before
        const QString backups = filePath(QStringLiteral("check-backups"));
        // A backup folder is given along with --check on purpose: the option must have no effect
        // in a preview.
        const ProgramRun check = runOn(sim.path(), {"--json", "apply", "--check", "--backup", backups, path});
        QCOMPARE(check.exitCode, 0);
        // With --check, changed tells what an apply would do; the check member marks the document
        // as a preview.
        QCOMPARE(check.json().value("changed").toBool(), true);
        QCOMPARE(check.json().value("check").toBool(), true);
        QCOMPARE(namesOf(check.json().value("changes").toArray()), (QStringList{"handshake", "suffix"}));
        QCOMPARE(check.json().value("backup"), QJsonValue(QJsonValue::Null));
        // Only writes are excluded here, since a preview has to read the device to find the
        // differences.
        QCOMPARE(sim.writesReceived(), QStringList());
        // Not even the empty folder may have been made.
        QVERIFY(!QFileInfo::exists(backups));
        QCOMPARE(runOn(sim.path(), {"get", "all"}).out, before);
    }

    // The backup holds the device's values from before the apply, and put brings them back.
    void backupRestoresTheFormerState()
    {
        SimProcess sim;
        QVERIFY(sim.start());
        // The label is moved off its start value first, so that restoring the backup cannot be
        // confused with a device that merely has its start values.
        QCOMPARE(runOn(sim.path(), {"set", "label", "BEFORE"}).exitCode, 0);
        const QString before = runOn(sim.path(), {"get", "all"}).out;
        // Neither folder of this path exists yet, so apply has to create both levels.
        const QString backups = filePath(QStringLiteral("backups/new"));
        const QString path = textFile(QStringLiteral("backup.ini"), textForm({{"stop", "2"}, {"label", "AFTER"}}));

        const ProgramRun apply = runOn(sim.path(), {"--json", "apply", "--backup", backups, path});
        QCOMPARE(apply.exitCode, 0);
        const QString backup = apply.json().value("backup").toString();
        // The name ends in a UTC time to the second, in the form 20240131T235959Z, with the
        // extension of a record file. The part before it may hold no slash, so the file lies
        // directly in the folder given.
        QVERIFY2(
            QRegularExpression(QStringLiteral("/backups/new/[^/]+-\\d{8}T\\d{6}Z\\.CNF$")).match(backup).hasMatch(),
            qPrintable(backup));
        QVERIFY(QFileInfo(backup).isFile());
        // Without this check the comparison after the restore would also hold if apply had changed
        // nothing.
        QVERIFY(runOn(sim.path(), {"get", "all"}).out != before);

        const ProgramRun restore = runOn(sim.path(), {"put", "all", backup});
        QCOMPARE(restore.exitCode, 0);
        QCOMPARE(runOn(sim.path(), {"get", "all"}).out, before);

        // A second apply, in the same second or not, keeps the first backup and makes one of its own.
        const ProgramRun again = runOn(sim.path(), {"--json", "apply", "--backup", backups, path});
        // The restore above put the old values back, so this run has something to write again and
        // makes a backup. As the name has only whole seconds, two runs within one second need
        // another way to keep their names apart.
        QCOMPARE(again.exitCode, 0);
        QVERIFY(again.json().value("backup").toString() != backup);
        QCOMPARE(QDir(backups).entryList(QDir::Files).size(), 2);

        // Nothing to write: no backup.
        const ProgramRun unchanged = runOn(sim.path(), {"--json", "apply", "--backup", backups, path});
        // The device already holds the values of the file after the run before, so the count of
        // backups stays at two.
        QCOMPARE(unchanged.json().value("backup"), QJsonValue(QJsonValue::Null));
        QCOMPARE(QDir(backups).entryList(QDir::Files).size(), 2);
    }

    // A record file serves apply as the text form does; one section can be applied alone.
    void applyFromARecordFileAndOneSection()
    {
        SimProcess sim;
        QVERIFY(sim.start({"--log"}));
        const QString record = filePath(QStringLiteral("apply.CNF"));
        QFile::remove(record);
        // Compared with the simulator's start values, only the baud rate differs in this section
        // and only the file name in the next.
        QVERIFY(ConfigFile::writeSection(record, communicationSection(), {"R", "9600", "N", "1", "N", "1", "50"}).ok());
        QVERIFY(ConfigFile::writeSection(record, savingSection(),
                                         {"\\B.TXT", "D", "N", "50", "KORVA", "\\d\\b\\h\\b", "\\r\\n"})
                    .ok());
        const ProgramRun saving = runOn(sim.path(), {"--json", "apply", record, "saving"});
        QCOMPARE(saving.exitCode, 0);
        QCOMPARE(namesOf(saving.json().value("changes").toArray()), QStringList{"file"});
        // The section that was not asked for is absent from the document, and the different baud
        // rate is neither reported nor written.
        QCOMPARE(saving.json().value("before").toObject().keys(), QStringList{"saving"});
        QCOMPARE(sim.writesReceived(), QStringList{"F \\B.TXT"});
        const ProgramRun comm = runOn(sim.path(), {"--json", "apply", record, "comm"});
        QCOMPARE(namesOf(comm.json().value("changes").toArray()), QStringList{"baud"});
        // Only the new write is listed, because the call above has already taken the first one
        // from the log.
        QCOMPARE(sim.writesReceived(), QStringList{"R 9600"});
    }

    // --set gives one device its own value for a parameter of the shared file.
    void setOverridesTheFile()
    {
        SimProcess sim;
        QVERIFY(sim.start({"--log"}));
        const QString path = textFile(QStringLiteral("fleet.ini"), textForm({{"label", "PLANT"}}));
        // Both spellings of the option are used. In --set=slave=42 the first equals sign ends the
        // option and the second one separates name and value.
        const ProgramRun apply =
            runOn(sim.path(), {"--json", "apply", "--set", "label=UNIT-2", "--set=slave=42", path, "all"});
        QCOMPARE(apply.exitCode, 0);
        // The writes follow the order of the parameters, not of the options: slave goes before
        // label. The file's own label, PLANT, is never sent, so the overrides are merged in before
        // the comparison with the device.
        QCOMPARE(sim.writesReceived(), (QStringList{"A 42", "L UNIT-2"}));
        // With the same overrides the device matches in all 14 values. Without them the file's
        // label and slave address would be written back.
        QCOMPARE(runOn(sim.path(), {"apply", "--set", "label=UNIT-2", "--set", "slave=42", path}).out,
                 QStringLiteral("unchanged (14 parameters)\n"));
    }

    // Overrides that cannot be used, and options that make no sense, are refused before anything is
    // sent.
    void unusableApplyArguments_data()
    {
        // @FILE, @DIR and @RANGE are placeholders, which the test replaces with real paths once it
        // has written the files.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        QTest::newRow("no file") << QStringList{"--check"} << 2 << "missing argument";
        QTest::newRow("unknown option") << QStringList{"--force", "@FILE"} << 2 << "Unknown option 'force'";
        QTest::newRow("unknown section") << QStringList{"@FILE", "network"} << 2 << "\"network\" is no section";
        QTest::newRow("set without equals") << QStringList{"--set", "label", "@FILE"} << 2 << "--set takes NAME=VALUE";
        QTest::newRow("set of no parameter")
            << QStringList{"--set", "colour=red", "@FILE"} << 2 << "not \"colour=red\"";
        QTest::newRow("set twice") << QStringList{"--set", "label=A", "--set", "label=B", "@FILE"} << 2
                                   << "--set label is given more than once";
        QTest::newRow("set with a blank")
            << QStringList{"--set", "label=A B", "@FILE"} << 2 << "--set: The value of \"label\" holds a blank";
        QTest::newRow("set out of range")
            << QStringList{"--set", "slave=128", "@FILE"} << 2 << "--set: slave takes a whole number from 0 to 127";
        // The text after the carriage return has the form of a write of the baud rate. The value
        // is refused for the control character, so no part of it reaches the device.
        QTest::newRow("set with CR") << QStringList{"--set", "label=A\rR 300", "@FILE"} << 2 << "(code 13)";
        // The override itself is valid, but label belongs to the saving section and only comm is
        // applied. It is refused rather than silently ignored.
        QTest::newRow("set of a section not applied") << QStringList{"--set", "label=A", "@FILE", "comm"} << 2
                                                      << "--set label: the saving section is not applied";
        QTest::newRow("check twice") << QStringList{"--check", "--check", "@FILE"} << 2 << "given once at most";
        QTest::newRow("no such file") << QStringList{"@DIR/none.ini"} << 3 << "no such file";
        // The first @FILE is taken as the backup folder and the second as the configuration. The
        // file matches the device, so no backup would be made, yet the folder is still checked
        // before anything is sent.
        QTest::newRow("backup folder is a file") << QStringList{"--backup", "@FILE", "@FILE"} << 3 << "is not a folder";
        QTest::newRow("record file out of range") << QStringList{"@RANGE", "comm"} << 3 << "slave takes a whole number";
    }

    void unusableApplyArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        const QString range = filePath(QStringLiteral("range.CNF"));
        QFile::remove(range);
        // writeSection stores the slave address 200 without complaint, so the range has to be
        // checked when the tool reads the record file.
        QVERIFY(
            ConfigFile::writeSection(range, communicationSection(), {"R", "9600", "N", "1", "N", "200", "50"}).ok());
        // QFETCH gives a local copy of the row's list, so the replacement does not change the
        // table.
        arguments.replaceInStrings(QStringLiteral("@FILE"), textFile(QStringLiteral("args.ini"), textForm()));
        arguments.replaceInStrings(QStringLiteral("@DIR"), m_dir.path());
        arguments.replaceInStrings(QStringLiteral("@RANGE"), range);
        SimProcess sim;
        QVERIFY(sim.start({"--log"}));
        const ProgramRun apply = runOn(sim.path(), QStringList{"apply"} + arguments);
        QCOMPARE(apply.exitCode, exitCode);
        QVERIFY2(isOneErrorLine(apply), qPrintable(apply.err));
        QVERIFY2(apply.err.contains(says), qPrintable(apply.err));
        QCOMPARE(sim.commandsReceived(), QStringList());
    }

    // A refused write stops the run: the writes before it are named and the device reports the change.
    void applyStopsAtARefusal()
    {
        SimProcess sim;
        // --refuse L makes the simulator turn down the write of the label, the second of the three
        // changes.
        QVERIFY(sim.start({"--log", "--refuse", "L"}));
        const QString path =
            textFile(QStringLiteral("refused.ini"), textForm({{"baud", "9600"}, {"label", "NEW"}, {"suffix", "\\n"}}));
        const ProgramRun apply = runOn(sim.path(), {"--json", "apply", path});
        QCOMPARE(apply.exitCode, 1);
        const QJsonObject json = apply.json();
        // The run fails, but the baud rate has been written by then, so the document must still
        // say that the device was changed.
        QCOMPARE(json.value("changed").toBool(), true);
        QCOMPARE(json.value("written").toArray(), QJsonArray{"baud"});
        QVERIFY2(json.value("error").toString().contains(QLatin1String("stopped at label (baud written)")),
                 qPrintable(apply.err));
        // The refused write was sent and is in the log; the suffix, which comes after the label,
        // was never tried.
        QCOMPARE(sim.writesReceived(), (QStringList{"R 9600", "L NEW"}));
    }

    // A write whose reply is lost or garbled may have been made: it is reported as uncertain and the device
    // as perhaps changed, never as untouched. A plain refusal is certain: nothing written, nothing changed.
    void writesWithoutAnAnswerAreUncertain_data()
    {
        // written lists the writes that were confirmed and uncertain those without a usable
        // answer. baudAfter is what the device must hold afterwards; an empty text skips that
        // check.
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QStringList>("uncertain");
        QTest::addColumn<QString>("says");
        QTest::addColumn<QString>("baudAfter");
        const QStringList lost{"--lose-reply", "R"};
        const QString unknown = QStringLiteral("stopped at baud, which the device may or may not hold now");
        QTest::newRow("apply, reply lost") << lost << QStringList{"apply", "@FILE", "comm"} << QStringList{}
                                           << QStringList{"baud"} << unknown + " (nothing written before it)"
                                           << "9600";
        // put writes each parameter, equal or not, so the line is confirmed before the baud rate
        // loses its reply. apply in the row above writes only the baud rate and has nothing before
        // it.
        QTest::newRow("put, reply lost") << lost << QStringList{"put", "comm", "@FILE"} << QStringList{"line"}
                                         << QStringList{"baud"} << unknown + " (line written)"
                                         << "9600";
        QTest::newRow("set, reply lost") << lost << QStringList{"set", "baud", "9600"} << QStringList{}
                                         << QStringList{"baud"} << "baud perhaps not written"
                                         << "9600";
        // Here the first write of the run is already the one in doubt, so nothing is confirmed and
        // the baud rate is not looked at.
        QTest::newRow("put, garbled reply")
            << QStringList{"--wrong-first", "X"} << QStringList{"put", "comm", "@FILE"} << QStringList{}
            << QStringList{"line"} << "stopped at line, which the device may or may not hold now"
            << "";
        // The counterpart with a clear answer: both lists are empty and the device keeps 19200.
        QTest::newRow("apply, refused") << QStringList{"--refuse", "R"} << QStringList{"apply", "@FILE", "comm"}
                                        << QStringList{} << QStringList{}
                                        << "stopped at baud (nothing written before it)"
                                        << "19200";
    }
    void writesWithoutAnAnswerAreUncertain()
    {
        QFETCH(QStringList, simOptions);
        QFETCH(QStringList, command);
        QFETCH(QStringList, written);
        QFETCH(QStringList, uncertain);
        QFETCH(QString, says);
        QFETCH(QString, baudAfter);
        SimProcess sim;
        QVERIFY(sim.start(simOptions));
        const QString path = textFile(QStringLiteral("uncertain.ini"), textForm({{"baud", "9600"}}));
        command.replaceInStrings(QStringLiteral("@FILE"), path);
        const ProgramRun run = runOn(sim.path(), QStringList{"--timeout", "500", "--json"} + command);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(isOneErrorLine(run) && run.err.contains(says), qPrintable(run.err));
        const QJsonObject json = run.json();
        // The written list is not checked for set, which writes a single parameter.
        if (command.first() != "set")
            QCOMPARE(json.value("written").toArray(), QJsonArray::fromStringList(written));
        QCOMPARE(json.value("uncertain").toArray(), QJsonArray::fromStringList(uncertain));
        // In the apply rows nothing is confirmed, so changed depends on the doubtful write alone:
        // true when the reply was lost, false when the write was refused.
        if (command.first() == "apply")
            QCOMPARE(json.value("changed").toBool(), !uncertain.isEmpty());
        // The right side is true only for a put with no write in doubt. In the rows above it is
        // false each time, so the member must be absent from all these documents.
        QCOMPARE(json.contains("refused"), command.first() == "put" && uncertain.isEmpty());
        // What the board holds: the write whose reply was lost was carried out, the refused one was not.
        if (!baudAfter.isEmpty()) {
            const ProgramRun get = runOn(sim.path(), {"get", "comm"});
            // outLines() holds whole lines, so the name, the tab and the value must match exactly.
            QVERIFY2(get.outLines().contains("baud\t" + baudAfter), qPrintable(get.out + get.err));
        }
    }

    // A device that takes a write but then gives back another value fails the run.
    void readBackMustMatch()
    {
        // The device here is a script and not the simulator: it gives the queued replies in order,
        // whatever is asked. The queue must therefore match the tool's commands one for one: seven
        // reads, one write and seven reads to check, 15 replies in all.
        PtyDevice device;
        QVERIFY(device.isOpen());
        // The values are in the order of the section's parameters, and only the second, the baud
        // rate, differs from the file.
        const QList<QByteArray> communication{"1 R >", "1 19200 >", "1 N >", "1 1 >", "1 N >", "1 1 >", "1 50 >"};
        for (const QByteArray &reply : communication)
            device.queueReply(reply);
        device.queueReply("1 >"); // the write of the baud rate
        for (const QByteArray &reply : communication)
            device.queueReply(reply); // the baud rate unchanged
        QString path = filePath(QStringLiteral("readback.ini"));
        QVERIFY(writeFile(path, textForm({{"baud", "9600"}})));
        const ProgramRun apply = runOn(device.slavePath(), {"apply", path, "comm"});
        QCOMPARE(apply.exitCode, 1);
        QVERIFY2(isOneErrorLine(apply), qPrintable(apply.err));
        QVERIFY2(apply.err.contains(QLatin1String("baud reads \"19200\" after writing \"9600\"")),
                 qPrintable(apply.err));
        // Commands 0 to 6 are the first reads, so the write is the command with index 7.
        QCOMPARE(device.commands().mid(7, 1), QList<QByteArray>{"R 9600"});
    }
};

// The macro supplies main() with an application object. The moc file is included below because a
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TstCliApply)
#include "tst_cli_apply.moc"
