// The parameter definitions and the configuration file: record layout, reading rules, writing in
// place, and failures that must leave an existing file whole.
#include "config/ConfigFile.h"
#include "config/ConfigParameters.h"
#include "config/ConfigSequence.h"
#include "core/AnsiText.h"
#include "core/FileChooser.h"
#include "core/TextTable.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// A record as this program writes it: length, text, zero padding.
QByteArray record(const QByteArray &text, int recordLength)
{
    // The length takes two bytes, low byte first, so "R" in a record of 10 gives 01 00 52 and
    // seven zeros. The text must fit in recordLength - 2 bytes; a longer one would make the array
    // grow past the record's size.
    QByteArray bytes(recordLength, '\0');
    bytes[0] = char(text.size() & 0xFF);
    bytes[1] = char(text.size() >> 8);
    bytes.replace(2, text.size(), text);
    return bytes;
}

// Section texts as a list, so that a failing comparison prints them.
QStringList listed(const SectionTexts &texts)
{
    return QStringList(texts.begin(), texts.end());
}

// The values stand in record order: index 0 goes to the section's first record, index 6 to its
// seventh.
const SectionTexts SampleCommunication{"R", "9600", "E", "2", "R", "12", "150"};
const SectionTexts SampleSaving{"\\KORVA\\LOG.TXT", "M", "V", "25", "Caldaia-3", "\\d\\b\\h\\b", "\\r\\n"};

} // namespace

// QTest keeps the values of a data column by their meta type, which the "texts" column of
// SectionTexts needs. The macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(SectionTexts)

class TstConfigFile : public QObject
{
    Q_OBJECT

private slots:
    // Walks both section tables once and checks the rules that tie their entries together, then
    // tries a few lookups with values that must and must not be found.
    void parametersAreDefinedOnceForBothSections()
    {
        // Sets drop duplicates, so the sizes compared after the loop reach 2 * SectionSize only if
        // no letter and no name is used twice across the two sections.
        QSet<QChar> letters;
        QSet<QString> names;
        int expectedRecord = 1;
        for (const ConfigSection *section : allSections()) {
            for (const ConfigParameter &parameter : section->parameters) {
                QCOMPARE(parameter.readLetter, parameter.writeLetter.toLower());
                letters.insert(parameter.writeLetter);
                names.insert(parameter.name);
                // Record numbers run on without gaps within a section: 1 to 7 for communication,
                // then 11 to 17 for saving. A record starts at (number - 1) * record length, so
                // record 7 of 10 bytes is at 60 and record 11 of 100 bytes at 1000.
                QCOMPARE(parameter.record, expectedRecord++);
                // A parameter with a fixed set of codes has one entry text for each code, so an
                // index into one list is valid in the other.
                if (parameter.kind == ParameterKind::Codes)
                    QCOMPARE(parameter.entryTextIds.size(), parameter.values.size());
                const ConfigSection *found = nullptr;
                // The pointers themselves are compared: the lookup must return the table's own
                // entry, not an equal copy, and report the section it came from.
                QCOMPARE(findParameter(parameter.name, &found), &parameter);
                QCOMPARE(found, section);
            }
            expectedRecord = 11;
        }
        QCOMPARE(letters.size(), 2 * SectionSize);
        QCOMPARE(names.size(), 2 * SectionSize);
        // An undefined name gives null, and the section argument may be left out.
        QCOMPARE(findParameter(QStringLiteral("Baud")), nullptr);

        const ConfigParameter &handshake = communicationSection().parameters[CommunicationText::CnfHnd];
        // The lookup is exact and tells upper from lower case. An empty text or a value that is
        // not in the list gives -1, which a caller must test before using it as an index.
        QCOMPARE(handshake.indexOf(QStringLiteral("R")), 3);
        QCOMPARE(handshake.indexOf(QStringLiteral("r")), -1);
        QCOMPARE(handshake.indexOf(QString()), -1);
        QCOMPARE(communicationSection().parameters[CommunicationText::CnfBaud].indexOf(QStringLiteral("14400")), -1);
        // A command is the write letter, one blank and the value as it stands. Nothing is trimmed:
        // an empty value still leaves the blank after "L", and a value of one blank gives two
        // after "A".
        QCOMPARE(savingSection().parameters[SavingText::CnfLbl].writeCommand(QString()), QStringLiteral("L "));
        QCOMPARE(communicationSection().parameters[CommunicationText::CnfSla].writeCommand(QStringLiteral(" ")),
                 QStringLiteral("A  "));
    }

    // Compares with bytes spelled out in hex rather than with record(), so that a layout mistake
    // shared by the helper and the program cannot pass.
    void recordsMatchTheByteExamples()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("new.CNF"));
        const ConfigFile::WriteResult result =
            ConfigFile::writeSection(path, communicationSection(), SampleCommunication);
        QVERIFY(result.ok());

        const QByteArray bytes = fileBytes(path);
        // Seven records of 10 bytes. The last starts at 60 and is padded to its full length,
        // though "150" needs only five bytes of it.
        QCOMPARE(bytes.size(), 70);
        QCOMPARE(bytes.left(10), QByteArray::fromHex("01005200000000000000"));
        QCOMPARE(bytes.mid(10, 6), QByteArray::fromHex("040039363030"));
        QCOMPARE(bytes.mid(60, 5), QByteArray::fromHex("0300313530"));
    }

    // Writes the saving section alone, without the communication section ever having been there,
    // and checks that its records still land at their fixed offsets.
    void savingSectionInANewFileLeavesZerosBeforeIt()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("saving.CNF"));
        QVERIFY(ConfigFile::writeSection(path, savingSection(), SampleSaving).ok());

        const QByteArray bytes = fileBytes(path);
        // Records 11 to 17 of 100 bytes take up 1000 to 1699. The 1000 bytes before them are
        // filled with zeros, which stand for zero lengths in the communication records.
        QCOMPARE(bytes.size(), 1700);
        QCOMPARE(bytes.left(1000), QByteArray(1000, '\0'));
        QCOMPARE(bytes.mid(1000, 100), record("\\KORVA\\LOG.TXT", 100));

        // The other section of such a file reads as seven empty texts, without error.
        const ConfigFile::ReadResult other = ConfigFile::readSection(path, communicationSection());
        QVERIFY(other.ok());
        QCOMPARE(listed(other.texts), listed(SectionTexts()));
        const ConfigFile::ReadResult own = ConfigFile::readSection(path, savingSection());
        QVERIFY(own.ok());
        QCOMPARE(listed(own.texts), listed(SampleSaving));
    }

    // Writes each section in turn over a file full of known bytes and compares all that lies
    // outside the two sections: the gap between them and the tail after them.
    void writingASectionLeavesEveryOtherByte()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("both.CNF"));
        QByteArray original(2000, '\0');
        // Neighbouring bytes differ by 7 and the values repeat only after 256 bytes, so a zeroed
        // or slightly shifted stretch shows up. The file is 2000 bytes long, past the 1700 that
        // the sections need, so a write that cut the file would show too.
        for (int i = 0; i < original.size(); ++i)
            original[i] = char(i * 7 + 3);
        QVERIFY(writeFile(path, original));

        QVERIFY(ConfigFile::writeSection(path, communicationSection(), SampleCommunication).ok());
        QByteArray bytes = fileBytes(path);
        QCOMPARE(bytes.size(), original.size());
        QCOMPARE(bytes.mid(70), original.mid(70));

        QVERIFY(ConfigFile::writeSection(path, savingSection(), SampleSaving).ok());
        bytes = fileBytes(path);
        QCOMPARE(bytes.size(), original.size());
        // The gap runs from the end of the communication section at 70 to the start of the saving
        // section at 1000, which is 930 bytes.
        QCOMPARE(bytes.mid(70, 930), original.mid(70, 930));
        QCOMPARE(bytes.mid(1700), original.mid(1700));
        QCOMPARE(listed(ConfigFile::readSection(path, communicationSection()).texts), listed(SampleCommunication));
        QCOMPARE(listed(ConfigFile::readSection(path, savingSection()).texts), listed(SampleSaving));
    }

    void textsRoundTripInWindows1252()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("texts.CNF"));
        // The longest texts written (a saving record would hold 98 bytes, the device gives back 96),
        // backslashes and characters beyond ASCII.
        const SectionTexts saving{QString(96, QLatin1Char('x')), "N",      "F", "7", QStringLiteral("Città€½"),
                                  QStringLiteral("\\t"),         QString()};
        // Eight characters are the most that a communication record holds: 10 bytes less the two
        // of the length.
        const SectionTexts communication{"I", "115200", "O", "1", "N", QStringLiteral("12345678"), QStringLiteral("è")};
        QVERIFY(ConfigFile::writeSection(path, savingSection(), saving).ok());
        QVERIFY(ConfigFile::writeSection(path, communicationSection(), communication).ok());

        QCOMPARE(listed(ConfigFile::readSection(path, savingSection()).texts), listed(saving));
        QCOMPARE(listed(ConfigFile::readSection(path, communicationSection()).texts), listed(communication));
        // Record 15 starts at (15 - 1) * 100 = 1400. Seven characters become seven bytes, one
        // each, so the length is 7. The size 9 is passed because the literal holds a zero byte,
        // where a plain conversion would stop. The literal is split because C is a hex digit and
        // would otherwise be taken into the escape \x00.
        QCOMPARE(fileBytes(path).mid(1400, 9), QByteArray("\x07\x00"
                                                          "Citt\xE0\x80\xBD",
                                                          9));
    }

    // The rows separate two cases: a record that is missing altogether reads as empty without
    // error, while one that is begun but incomplete, or whose length cannot fit, is listed as bad
    // and leaves its text empty.
    void readingHandlesShortAndDamagedFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("saving");
        QTest::addColumn<QList<int>>("badRecords");
        QTest::addColumn<SectionTexts>("texts");

        const QByteArray communication = record("R", 10) + record("9600", 10) + record("E", 10) + record("2", 10)
                                         + record("H", 10) + record("5", 10) + record("50", 10);
        QTest::newRow("empty file") << QByteArray() << false << QList<int>() << SectionTexts();
        QTest::newRow("empty file, saving") << QByteArray() << true << QList<int>() << SectionTexts();
        // The length and the text "R" are both there, but the record stops after 5 of its 10
        // bytes, so it is bad. Records 2 to 7 are not there at all and are not listed.
        QTest::newRow("five bytes") << QByteArray("\x01\x00R\x00\x00", 5) << false << QList<int>{1} << SectionTexts();
        QTest::newRow("zero length fields") << QByteArray(70, '\0') << false << QList<int>() << SectionTexts();
        // Record 3 starts at 20. Its length of 200 exceeds the 8 bytes available, yet the records
        // after it are still read, because their places are fixed and do not depend on that
        // length.
        QTest::newRow("length 200 in record 3")
            << QByteArray(communication).replace(20, 2, QByteArray("\xC8\x00", 2)) << false << QList<int>{3}
            << SectionTexts{"R", "9600", "", "2", "H", "5", "50"};
        // The smallest length that is too large: one more than the 8 bytes of text a record of 10
        // can hold.
        QTest::newRow("length 9 in a record of 10")
            << QByteArray(communication).replace(0, 2, QByteArray("\x09\x00", 2)) << false << QList<int>{1}
            << SectionTexts{"", "9600", "E", "2", "H", "5", "50"};
        // Record 7 starts at 60, so 63 bytes leave its length and one of the two characters of
        // "50".
        QTest::newRow("last record cut inside its text")
            << communication.left(63) << false << QList<int>{7} << SectionTexts{"R", "9600", "E", "2", "H", "5", ""};
        // One byte more completes the text "50", but the record is still short of its padding and
        // counts as bad.
        QTest::newRow("last record without its padding")
            << communication.left(64) << false << QList<int>{7} << SectionTexts{"R", "9600", "E", "2", "H", "5", ""};

        QByteArray saving = QByteArray(1000, '\0') + record("F", 100) + record("D", 100);
        QTest::newRow("saving section, length 200") << QByteArray(saving).replace(1100, 2, QByteArray("\xC8\x00", 2))
                                                    << true << QList<int>{12} << SectionTexts{"F"};
        // 0x63 is 99, one more than the 98 bytes of text that a record of 100 can hold.
        QTest::newRow("saving section, length 99") << QByteArray(saving).replace(1000, 2, QByteArray("\x63\x00", 2))
                                                   << true << QList<int>{11} << SectionTexts{"", "D"};
        // The file ends at 1200, exactly between records 12 and 13, so the five missing records
        // read as empty and the section is in order.
        QTest::newRow("saving section ends after two records")
            << saving << true << QList<int>() << SectionTexts{"F", "D"};
    }

    // Writes the row's bytes to a file and reads one section from it. However short the file, it
    // must count as opened; damage shows in badRecords.
    void readingHandlesShortAndDamagedFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, saving);
        QFETCH(QList<int>, badRecords);
        QFETCH(SectionTexts, texts);

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("read.CNF"));
        QVERIFY(writeFile(path, content));
        const ConfigFile::ReadResult result =
            ConfigFile::readSection(path, saving ? savingSection() : communicationSection());
        QVERIFY(result.opened);
        QCOMPARE(result.badRecords, badRecords);
        QCOMPARE(result.ok(), badRecords.isEmpty());
        // Texts not listed in a row are empty strings, so this also checks that nothing turns up
        // in the missing or bad records.
        QCOMPARE(listed(result.texts), listed(texts));
    }

    void readingAMissingFileFails()
    {
        QTemporaryDir folder;
        const ConfigFile::ReadResult result =
            ConfigFile::readSection(folder.filePath(QStringLiteral("none.CNF")), communicationSection());
        // The opened flag tells a missing file from an empty one: the empty one opens and reads as
        // seven empty texts without error.
        QVERIFY(!result.opened);
        QVERIFY(!result.ok());
    }

    // Each row puts one unfit text at one position (0 to 6) of a section, in a file that is new or
    // already holds the sample values.
    void textsARecordCannotHoldAreNotWritten_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("saving");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("text");

        QTest::newRow("9-character slave address, new file") << false << false << 5 << QStringLiteral("123456789");
        QTest::newRow("9-character slave address, existing file") << true << false << 5 << QStringLiteral("123456789");
        // Seven letters followed by one character that takes two 16-bit units in a QString and has
        // no Windows-1252 byte.
        QTest::newRow("character beyond 16 bits") << true << false << 6 << QStringLiteral("abcdefg\U0001F600");
        QTest::newRow("99-character path") << true << true << 0 << QString(99, QLatin1Char('p'));
        QTest::newRow("character outside Windows-1252") << true << true << 4 << QStringLiteral("Linea \u2192 3");
        QTest::newRow("last record, new file") << false << true << 6 << QString(99, QLatin1Char('s'));
    }

    // Writes a section with a single unfit text among six good ones and checks that the refusal
    // stays with that one record.
    void textsARecordCannotHoldAreNotWritten()
    {
        QFETCH(bool, existing);
        QFETCH(bool, saving);
        QFETCH(int, position);
        QFETCH(QString, text);

        const ConfigSection &section = saving ? savingSection() : communicationSection();
        const SectionTexts before = saving ? SampleSaving : SampleCommunication;
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("refused.CNF"));
        if (existing)
            QVERIFY(ConfigFile::writeSection(path, section, before).ok());
        const QByteArray oldBytes = fileBytes(path);

        // Both lists differ from the sample values at every position, so a record that was wrongly
        // left with its old text would be noticed.
        SectionTexts texts = {"I", "1200", "O", "1", "S", "7", "9"};
        if (saving)
            texts = {"A.TXT", "Y", "F", "3", "L", "P", "S"};
        texts[position] = text;
        const ConfigFile::WriteResult result = ConfigFile::writeSection(path, section, texts);
        // A refused text does not stop the save: saved is true because the file was written, while
        // ok() is false because a record was left out. A caller must look at both to tell the
        // cases apart.
        QVERIFY(result.saved);
        QVERIFY(!result.ok());
        // The result lists record numbers, not positions: position 5 of communication is record 6,
        // and position 4 of saving is record 15.
        QCOMPARE(result.refusedRecords, QList<int>{section.parameters[position].record});

        // The refused record keeps its old bytes (none in a new file: it reads back empty); the
        // others hold the new texts.
        const qint64 offset = section.recordOffset(position);
        if (existing)
            QCOMPARE(fileBytes(path).mid(offset, section.recordLength), oldBytes.mid(offset, section.recordLength));
        SectionTexts expected = texts;
        expected[position] = existing ? before[position] : QString();
        const ConfigFile::ReadResult reread = ConfigFile::readSection(path, section);
        QVERIFY(reread.ok());
        QCOMPARE(listed(reread.texts), listed(expected));
    }

    // Starts from a file of 70 bytes and makes the write of the saving section, which needs 1700,
    // break off at a size limit.
    void aFailedWriteLeavesTheOldFileWhole()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("whole.CNF"));
        QVERIFY(ConfigFile::writeSection(path, communicationSection(), SampleCommunication).ok());
        const QByteArray before = fileBytes(path);

        // The disk fills up in the middle of the write: the process may not write past 1200 bytes.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write beyond the limit returns an error to the program; the
        // signal's default action would end the whole test process.
        rlimit previousLimit{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
        rlimit limit = previousLimit;
        // Only the soft limit is lowered. The hard one stays, so the process may raise the soft
        // limit again afterwards.
        limit.rlim_cur = 1200;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
        const ConfigFile::WriteResult result = ConfigFile::writeSection(path, savingSection(), SampleSaving);
        // The limit and the handler are put back before the checks, because a failing QVERIFY or
        // QCOMPARE returns at once and would leave later tests with the limit in force.
        setrlimit(RLIMIT_FSIZE, &previousLimit);
        std::signal(SIGXFSZ, previousHandler);

        QVERIFY(!result.saved);
        QVERIFY(!result.error.isEmpty());
        QCOMPARE(fileBytes(path), before);
        // Hidden files are listed as well, so a temporary file left behind by the failed write
        // would be found under a dotted name too.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("whole.CNF")});
    }

    void aFileThatCannotBeCreatedIsReported_data()
    {
        QTest::addColumn<QString>("relativePath");
        QTest::newRow("missing folder") << QStringLiteral("missing/CONF_KORVA.CNF");
        QTest::newRow("a folder") << QStringLiteral("folder.CNF");
    }

    // The folder is made for both rows, but the first row's path lies in another folder that does
    // not exist, and the second row's path is the folder itself.
    void aFileThatCannotBeCreatedIsReported()
    {
        QFETCH(QString, relativePath);
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("folder.CNF")));
        const ConfigFile::WriteResult result =
            ConfigFile::writeSection(folder.filePath(relativePath), communicationSection(), SampleCommunication);
        QVERIFY(!result.saved);
        QVERIFY(!result.ok());
        QVERIFY(!result.error.isEmpty());
        // The failed write must not have replaced the folder with a file of the same name.
        QVERIFY(QFileInfo(folder.filePath(QStringLiteral("folder.CNF"))).isDir());
    }

    // The hidden file and the folder are both on the disk, yet exists() must answer false for them
    // just as for the missing name.
    void onlyVisibleOrdinaryFilesExist()
    {
        QTemporaryDir folder;
        QVERIFY(writeFile(folder.filePath(QStringLiteral("plain.CNF")), "x"));
        QVERIFY(writeFile(folder.filePath(QStringLiteral(".hidden.CNF")), "x"));
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("folder.CNF")));

        QVERIFY(ConfigFile::exists(folder.filePath(QStringLiteral("plain.CNF"))));
        QVERIFY(!ConfigFile::exists(folder.filePath(QStringLiteral(".hidden.CNF"))));
        QVERIFY(!ConfigFile::exists(folder.filePath(QStringLiteral("folder.CNF"))));
        QVERIFY(!ConfigFile::exists(folder.filePath(QStringLiteral("missing.CNF"))));
    }

    // What a value may hold to reach the device and come back: the rule that every path applies.
    void lineValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("problem"); // a LineValue::Problem::Kind, or -1 for none
        // The column holds a part of the English message, searched for with contains(), so a row
        // may give just the words that matter to it.
        QTest::addColumn<QString>("english");
        const int none = -1;
        QTest::newRow("empty") << QString() << none << QString();
        QTest::newRow("backslash escapes") << QStringLiteral("\\d\\bA.TXT") << none << QString();
        // A field of a read reply ends at a blank: such a value would come back cut or split.
        QTest::newRow("inner blank") << QStringLiteral("\\d\\b A.TXT") << int(LineValue::Problem::Blank)
                                     << "The value of \"F\" holds a blank, where KORVA's read reply would cut it";
        QTest::newRow("leading blank") << QStringLiteral(" a") << int(LineValue::Problem::Blank) << "holds a blank";
        QTest::newRow("trailing blank") << QStringLiteral("a ") << int(LineValue::Problem::Blank) << "holds a blank";
        QTest::newRow("only blanks") << QStringLiteral("  ") << int(LineValue::Problem::Blank) << "holds a blank";
        // Two problems in one value: the blank is reported because it comes before the CR. The row
        // "CR" below has them the other way round, with the CR before the blank, and gives the CR.
        QTest::newRow("CR after a blank")
            << QStringLiteral("a \r") << int(LineValue::Problem::Blank) << "holds a blank";
        QTest::newRow("Windows-1252 letters and signs")
            << QStringLiteral("\u00e8\u20ac\u0160\u00ff~") << none << QString();
        QTest::newRow("96 characters: its reply holds 100 bytes") << QString(96, 'x') << none << QString();
        QTest::newRow("97 characters") << QString(97, 'x') << int(LineValue::Problem::TooLong)
                                       << "The value of \"F\" is too long: 97 characters, at most 96.";
        QTest::newRow("CR") << QStringLiteral("1\rC I") << int(LineValue::Problem::ControlCharacter)
                            << "The value of \"F\" holds a control character (code 13).";
        QTest::newRow("LF") << QStringLiteral("a\n") << int(LineValue::Problem::ControlCharacter) << "(code 10)";
        QTest::newRow("NUL") << QString(QChar(0)) << int(LineValue::Problem::ControlCharacter) << "(code 0)";
        // Codes 31 and 127 are the edges: 31 is the last control code before the blank, and 127 is
        // the one just after the printable ASCII characters.
        QTest::newRow("code 31") << QStringLiteral("\x1f") << int(LineValue::Problem::ControlCharacter) << "(code 31)";
        QTest::newRow("DEL") << QStringLiteral("\x7f") << int(LineValue::Problem::ControlCharacter) << "(code 127)";
        QTest::newRow("prompt") << QStringLiteral("a>b") << int(LineValue::Problem::Prompt)
                                << "The value of \"F\" holds the character \">\"";
        // This code is a control character in Unicode, but it is reported as lacking in
        // Windows-1252 and not as a control character.
        QTest::newRow("byte 0x81, undefined")
            << QStringLiteral("\u0081") << int(LineValue::Problem::OutsideWindows1252) << "holds the character";
        QTest::newRow("snowman") << QStringLiteral("\u2603") << int(LineValue::Problem::OutsideWindows1252)
                                 << "The value of \"F\" holds the character \"\u2603\", which Windows-1252 lacks.";
        // The message must show the character whole and not one half of its pair of 16-bit units.
        QTest::newRow("character beyond 16 bits")
            << QStringLiteral("a\U0001F600") << int(LineValue::Problem::OutsideWindows1252)
            << "the character \"\U0001F600\"";
        // With 121 characters the value is also too long, but a forbidden character is reported
        // ahead of the length.
        QTest::newRow("CR in an overlong value")
            << QString(120, 'x') + QLatin1Char('\r') << int(LineValue::Problem::ControlCharacter) << "(code 13)";
    }

    void lineValues()
    {
        QFETCH(QString, value);
        QFETCH(int, problem);
        QFETCH(QString, english);
        const auto found = LineValue::check(value);
        // Maps "no problem" to -1, the mark the rows use. Rows with an accepted value end after
        // this check, since there is no message to describe.
        QCOMPARE(found ? int(found->kind) : -1, problem);
        if (!found)
            return;
        const QString text = LineValue::describe(*found, QStringLiteral("F"), EnglishOffset);
        QVERIFY2(text.contains(english), qPrintable(text));
        const QString italian = LineValue::describe(*found, QStringLiteral("F"), ItalianOffset);
        QVERIFY2(italian.startsWith(QLatin1String("Il valore di \"F\"")), qPrintable(italian));

        // A section's first such text is found before anything is sent.
        SectionTexts texts{"a", "b", "c", "d", "e", "f", "g"};
        // The value under test goes to position 4 and a second bad one to position 6, so the
        // search has to stop at the first and return 4.
        texts[4] = value;
        texts[6] = QStringLiteral("\r");
        const auto unsendable = ConfigSequence::firstUnsendableText(texts);
        QVERIFY(unsendable);
        QCOMPARE(unsendable->position, 4);
    }

    // A file holding a value that the device could never be given is not loaded, and the program
    // never writes one.
    void recordsTheLineCannotCarry_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("refused");
        QTest::newRow("plain") << QByteArray("TANK-3") << false;
        QTest::newRow("inner blank") << QByteArray("TANK 3") << true;
        QTest::newRow("leading blank") << QByteArray(" TANK") << true;
        QTest::newRow("trailing blank") << QByteArray("TANK ") << true;
        QTest::newRow("only blanks") << QByteArray("   ") << true;
        // 96 and 97 bytes both fit the record, which has room for 98. The line between them comes
        // from what the device can give back, not from the file's layout.
        QTest::newRow("96 bytes") << QByteArray(96, 'x') << false;
        QTest::newRow("97 bytes") << QByteArray(97, 'x') << true;
        QTest::newRow("CR") << QByteArray("1\rC I") << true;
        QTest::newRow("prompt") << QByteArray("a>b") << true;
        QTest::newRow("byte 0x9D, undefined") << QByteArray("a\x9d") << true;
    }

    // Builds the file by hand, since writeSection would refuse such texts, reads it, and then
    // tries to write what was read into a second file.
    void recordsTheLineCannotCarry()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, refused);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("values.CNF"));
        QByteArray bytes(1700, '\0');
        // Record 15, the label, starts at 1400 with its text at 1402. The row texts are at most 97
        // bytes long, so the low length byte is enough and the high one stays zero.
        bytes[1400] = char(text.size());
        bytes.replace(1402, text.size(), text);
        QVERIFY(writeFile(path, bytes));

        const ConfigFile::ReadResult read = ConfigFile::readSection(path, savingSection());
        // Bad and refused are separate lists: bad means that the record's layout is broken,
        // refused that it was read properly but holds a value the line cannot carry. Either one
        // makes ok() false.
        QVERIFY(read.opened && read.badRecords.isEmpty());
        QCOMPARE(read.refusedRecords, refused ? QList<int>{15} : QList<int>{});
        QCOMPARE(read.ok(), !refused);
        // The refused text is kept as the file holds it, to be named; the rest of the section is read.
        QCOMPARE(read.texts[SavingText::CnfLbl], AnsiText::decode(text));

        const QString written = folder.filePath(QStringLiteral("written.CNF"));
        const ConfigFile::WriteResult write = ConfigFile::writeSection(written, savingSection(), read.texts);
        QVERIFY(write.saved);
        // Writing applies the same rule as reading and refuses the same record. The six empty
        // texts around it are accepted.
        QCOMPARE(write.refusedRecords, refused ? QList<int>{15} : QList<int>{});
    }

    // The stored form alternates descriptions and patterns, parted by "|". Where the description
    // already shows its pattern, as in the first two rows, the pattern is not added again.
    void dialogFiltersComeFromTheStoredForm_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("filters");
        QTest::newRow("Italian") << QStringLiteral("Files configurazione (*.CNF)|*.CNF|Tutti i files (*.*)|*.*")
                                 << QStringList{"Files configurazione (*.CNF)", "Tutti i files (*.*)"};
        QTest::newRow("English") << QStringLiteral("Configuration files (*.CNF)|*.CNF|All files (*.*)|*.*")
                                 << QStringList{"Configuration files (*.CNF)", "All files (*.*)"};
        QTest::newRow("description without its pattern")
            << QStringLiteral("Configurations|*.CNF") << QStringList{"Configurations (*.CNF)"};
        // Semicolons between patterns become blanks, the form in which Qt's file dialogs separate
        // the patterns of one filter.
        QTest::newRow("several patterns") << QStringLiteral("Texts|*.TXT; *.LOG") << QStringList{"Texts (*.TXT *.LOG)"};
        // "B" has no pattern after it and is dropped, without spoiling the complete pair before
        // it.
        QTest::newRow("description left without pattern") << QStringLiteral("A|*.A|B") << QStringList{"A (*.A)"};
        QTest::newRow("empty") << QString() << QStringList();
    }

    void dialogFiltersComeFromTheStoredForm()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, filters);
        QCOMPARE(fileDialogFilters(stored), filters);
    }
};

// Runs the tests under a QCoreApplication, so they need no display. A test added here that creates
// a widget would need QTEST_MAIN instead.
QTEST_GUILESS_MAIN(TstConfigFile)
#include "tst_config_file.moc"
