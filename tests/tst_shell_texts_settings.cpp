// The text table and the settings file: what every window and every run of the program stands on.
#include "core/AnsiText.h"
#include "core/KorvaContext.h"
#include "core/Settings.h"
#include "core/SettingsLocation.h"
#include "core/TextIds.h"
#include "core/TextTable.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Checks the bilingual text table, the settings file with its choice of folder, and the
// Windows-1252 conversion, through the same calls the program makes. Texts are looked up by
// number: an Italian text sits at its plain id and its English partner 10000 higher, and the
// language offset kept in the context selects between them. Settings are written, compared byte
// for byte and read back in temporary folders, so a run leaves no file behind in the user's own
// configuration. Qt Test runs the private slots in turn and calls a slot once per row of the slot
// with the same name ending in _data. The slots that redirect XDG_CONFIG_HOME change it for the
// whole process and put the earlier value back.
class TstShellTextsSettings : public QObject
{
    Q_OBJECT

private:
    // Replaces whatever the file held, since WriteOnly truncates. A failed QVERIFY returns from
    // this helper only: the test is marked as failed, but its caller goes on with the next line.
    // The file is flushed and closed when the QFile goes out of scope, so the caller can read it
    // straight away.
    static void writeFile(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

private slots:
    void tableHoldsEveryItemInBothLanguages()
    {
        const TextTable &table = TextTable::instance();
        // The program's own texts, beyond the table's items, have ids of their own from 6000 on.
        int programTexts = 0;
        // Looks from the Italian side: 6400 found demands 16400. An English text with no Italian
        // partner is not seen here, but it adds one entry that programTexts does not count, so the
        // total below no longer fits.
        for (int id = 6000; id < 10000; ++id) {
            if (table.lookup(id).has_value()) {
                QVERIFY2(table.lookup(id + 10000).has_value(), qPrintable(QString::number(id + 10000)));
                ++programTexts;
            }
        }
        // 334 is 167 items in two languages. The ranges below add up to 174 because they include
        // the seven ids 6400 to 6406, which are counted here through programTexts instead. A new
        // text from 6000 on needs no change to this number, while a new one below 6000 does.
        QCOMPARE(table.entryCount(), 334 + 2 * programTexts);
        // Both ends of a pair belong to the range, so {300, 300} is one id and {100, 115} is
        // sixteen.
        const QList<QPair<int, int>> ranges = {{100, 115},
                                               {200, 216},
                                               {300, 300},
                                               {400, 404},
                                               {500, 531},
                                               {600, 623},
                                               {700, 707},
                                               {800, 803},
                                               {900, 931},
                                               {4900, 4912},
                                               {5000, 5007},
                                               {5100, 5103},
                                               {5200, 5202},
                                               // the program's own: the ports file's warning
                                               {6400, 6406}};
        int items = 0;
        for (const auto &[first, last] : ranges) {
            for (int id = first; id <= last; ++id, ++items) {
                QVERIFY2(table.lookup(id).has_value(), qPrintable(QString::number(id)));
                QVERIFY2(table.lookup(id + 10000).has_value(), qPrintable(QString::number(id + 10000)));
            }
        }
        // Guards the list above rather than the table: a range dropped or mistyped there would
        // otherwise just check fewer ids and still pass.
        QCOMPARE(items, 174);
        // The ids just outside a range must stay empty: 99 lies before 100 to 115, and 301 follows
        // the single 300. 20100 is 100 with the language offset added twice, which must not lead
        // to a text.
        QVERIFY(!table.lookup(99).has_value());
        QVERIFY(!table.lookup(301).has_value());
        QVERIFY(!table.lookup(20100).has_value());
    }

    // Goes from the names to the table, where the previous test goes from the numbers. A name
    // whose id has no text, or only blanks, in one of the languages fails with its name in the
    // message.
    void everyNamedTextIsInBothLanguages()
    {
        const TextTable &table = TextTable::instance();
        QSet<int> ids;
        for (const TextId::Named &named : TextId::All) {
            const QString name = QString::fromLatin1(named.name);
            // A name copied with the id of its neighbour would still find a text: no two names share one.
            QVERIFY2(!ids.contains(named.id), qPrintable(name + QStringLiteral(" repeats an id")));
            ids.insert(named.id);
            for (const int offset : {ItalianOffset, EnglishOffset}) {
                const std::optional<QString> text = table.lookup(named.id + offset);
                QVERIFY2(text.has_value() && !text->trimmed().isEmpty(),
                         qPrintable(QStringLiteral("%1: no text %2").arg(name).arg(named.id + offset)));
            }
        }
        // With an empty list of names the loop would check nothing and the test would pass, so at
        // least one is required.
        QVERIFY(!ids.isEmpty());
    }

    // The expected texts are exact, with their double blanks, blanks at the ends and misspellings.
    // Correcting one in the table alone makes its row fail. Ids below 10000 are the Italian texts;
    // 14908, for example, is the English side of 4908.
    void textsKeepTheirBlanksAndSpelling_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("text");
        QTest::newRow("caption 100 it") << 100 << QStringLiteral("  ");
        QTest::newRow("caption 100 en") << 10100 << QStringLiteral("  ");
        QTest::newRow("log heading") << 10103 << QStringLiteral("Comunicated data");
        QTest::newRow("not found") << 109 << QStringLiteral(" non trovato!");
        QTest::newRow("version label") << 10402 << QStringLiteral("Version  ");
        QTest::newRow("serial ok") << 215
                                   << QStringLiteral(
                                          "Configurazione ed apertura linea seriale avvenuti correttamente. ");
        QTest::newRow("i2c line") << 604 << QStringLiteral("Seriale sincrona (I2C BUS) ");
        QTest::newRow("clock button") << 704 << QStringLiteral("Setta orologio  su KORVA");
        QTest::newRow("escape legend") << 911 << QStringLiteral("\\r = a capo riga (CR)");
        QTest::newRow("caption typo") << 10900 << QStringLiteral(": KORVA saving configuartion");
        QTest::newRow("help timeout")
            << 14908 << QStringLiteral("The help file could not be opened due to time out.  Please try again later");
        QTest::newRow("accented") << 4903 << QStringLiteral("Il file esguibile per l'aiuto è corrotto o non è valido");
        QTest::newRow("menu") << 15101 << QStringLiteral("Status and Errors");
    }
    void textsKeepTheirBlanksAndSpelling()
    {
        QFETCH(int, id);
        QFETCH(QString, text);
        QCOMPARE(TextTable::instance().lookup(id).value_or(QStringLiteral("<missing>")), text);
    }

    void contextLooksUpInTheCurrentLanguage()
    {
        RecordingPresenter presenter;
        KorvaContext context(&presenter);
        // The offset is added to the id at lookup: 105 stays 105 in Italian and becomes 10105 in
        // English. For 30000 the sum would be 40000, above the 32767 that a signed 16-bit number
        // can hold.
        context.setLanguageOffset(0);
        QCOMPARE(context.text(105).value(), QStringLiteral("Errore esecuzione comando!"));
        context.setLanguageOffset(10000);
        QCOMPARE(context.text(105).value(), QStringLiteral("Command execution error!"));
        // The sum is a 16-bit one: beyond it nothing is found.
        QVERIFY(!context.text(30000).has_value());
        // 4999 has no text in the table, so showText leaves MessageText as it was and the message
        // appears with the earlier words. Without this line there would be nothing to tell a kept
        // text from an empty one.
        context.MessageText = QStringLiteral("earlier");
        context.showText(4999, MessageIcon::Error);
        QCOMPARE(presenter.shown.last().text, QStringLiteral("earlier"));
        QCOMPARE(presenter.shown.last().title, QStringLiteral("Conf_KORVA 4.5"));
    }

    // The layout is three lines ending in CR LF: the language offset, then port, baud and parity,
    // then stop bits and handshake. Texts are quoted and numbers are not.
    void settingsFileBytes_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("baud");
        QTest::addColumn<QString>("parity");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<int>("handshake");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("defaults") << 10000 << 1 << "19200"
                                  << "N"
                                  << "1" << 0 << QByteArray("10000\r\n1,\"19200\",\"N\"\r\n\"1\",0\r\n");
        QTest::newRow("italian com3") << 0 << 3 << "9600"
                                      << "E"
                                      << "2" << 2 << QByteArray("0\r\n3,\"9600\",\"E\"\r\n\"2\",2\r\n");
    }
    void settingsFileBytes()
    {
        QFETCH(int, language);
        QFETCH(int, port);
        QFETCH(QString, baud);
        QFETCH(QString, parity);
        QFETCH(QString, stop);
        QFETCH(int, handshake);
        QFETCH(QByteArray, bytes);
        // The values are given by position, so their order must follow the order of the fields in
        // AppSettings.
        AppSettings settings{qint16(language), qint16(port), baud, parity, stop, qint16(handshake)};
        QTemporaryDir folder;
        const QString appFolder = folder.path() + QDir::separator();
        QVERIFY(writeSettingsFile(appFolder, settings));
        const QByteArray written = fileBytes(appFolder + SettingsFileName);
        QCOMPARE(written, bytes);
        // The default file is 7 + 15 + 7 bytes, line ends included. The number is a second check,
        // independent of the literal in the row.
        if (language == 10000)
            QCOMPARE(written.size(), 29);
        AppSettings loaded;
        // A value no row uses, so the comparison below can succeed only if loading really replaces
        // the field.
        loaded.PcBaud = QStringLiteral("untouched");
        QVERIFY(LoadSettings(appFolder, loaded));
        QCOMPARE(loaded, settings);
    }

    // The line layout is free when reading: a comma and a line end both separate items, and LF
    // alone will do. What counts is six items of the right kind, so "five items", which lacks the
    // handshake, is refused. 70000 is refused because the port must fit in 16 bits, whose signed
    // limit is 32767.
    void settingsReading_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<int>("port");
        QTest::newRow("one line") << QByteArray("0,4,\"9600\",\"O\",\"2\",1") << true << 4;
        QTest::newRow("LF line ends") << QByteArray("0\n4,\"9600\",\"O\"\n\"2\",1\n") << true << 4;
        QTest::newRow("six lines") << QByteArray("0\r\n4\r\n\"9600\"\r\n\"O\"\r\n\"2\"\r\n1\r\n") << true << 4;
        QTest::newRow("first line only") << QByteArray("0\r\n") << false << 0;
        QTest::newRow("five items") << QByteArray("0\r\n4,\"9600\",\"O\"\r\n\"2\"\r\n") << false << 0;
        QTest::newRow("letters for port") << QByteArray("0\r\nX,\"9600\",\"O\"\r\n\"2\",1\r\n") << false << 0;
        QTest::newRow("port beyond 16 bits") << QByteArray("0\r\n70000,\"9600\",\"O\"\r\n\"2\",1\r\n") << false << 0;
        QTest::newRow("missing quote") << QByteArray("0\r\n4,\"9600,\"O\"\r\n\"2\",1\r\n") << false << 0;
        QTest::newRow("unclosed quote at end") << QByteArray("0\r\n4,\"9600\",\"O\"\r\n\"2,1\r\n") << false << 0;
        QTest::newRow("unknown language") << QByteArray("5\r\n4,\"9600\",\"O\"\r\n\"2\",1\r\n") << false << 0;
        QTest::newRow("empty") << QByteArray() << false << 0;
        // Starts with six valid items, so it is the 1048576 blanks after them that make the file
        // unreadable.
        QTest::newRow("huge") << QByteArray("0\r\n4,\"9600\",\"O\"\r\n\"2\",1\r\n") + QByteArray(1 << 20, ' ') << false
                              << 0;
    }
    void settingsReading()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, readable);
        QFETCH(int, port);
        QTemporaryDir folder;
        const QString appFolder = folder.path() + QDir::separator();
        writeFile(appFolder + SettingsFileName, content);
        AppSettings settings;
        // No row has port 9, so finding it afterwards shows that a refused file left the settings
        // alone. The rows with a bad last item matter most here, as their port has already been
        // passed when the error comes up.
        settings.PcPort = 9;
        QCOMPARE(LoadSettings(appFolder, settings), readable);
        // A file that cannot be read whole changes nothing: no half-applied values.
        QCOMPARE(int(settings.PcPort), readable ? port : 9);
        if (readable) {
            QCOMPARE(settings.PcBaud, QStringLiteral("9600"));
            QCOMPARE(settings.PcParity, QStringLiteral("O"));
            QCOMPARE(settings.PcStopBits, QStringLiteral("2"));
            QCOMPARE(int(settings.PcHandshake), 1);
            QCOMPARE(int(settings.LanguageOffset), 0);
        }
    }

    void missingFileIsNotReadable()
    {
        QTemporaryDir folder;
        AppSettings settings;
        QVERIFY(!LoadSettings(folder.path() + QDir::separator(), settings));
    }

    void failedSaveShowsMessage104AndKeepsThePreviousFile()
    {
        RecordingPresenter presenter;
        KorvaContext context(&presenter);
        context.setLanguageOffset(0);
        // No program folder to write in, and a file where the user's configuration folder should be.
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("config")));
        // A plain file under this name stops the folder from being created there, so the fallback
        // fails as well as the program folder. Permissions would not do, since root may write
        // regardless of them.
        writeFile(home.filePath(QStringLiteral("config/Conf_KORVA")), "not a folder");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
        context.AppFolder = QStringLiteral("/nonexistent-folder-of-korva/");
        const bool saved = context.SaveSettings();
        // Put back before the checks, because a failing QVERIFY leaves the slot at once and later
        // tests would then run with the redirected folder.
        qputenv("XDG_CONFIG_HOME", oldConfig);
        QVERIFY(!saved);
        // Exactly one message, although two places could not be written. The check also protects
        // the access to element 0 below.
        QCOMPARE(presenter.shown.size(), 1);
        QCOMPARE(presenter.shown[0].text, QStringLiteral("Errore nel salvataggio configurazione!"));
        QCOMPARE(presenter.shown[0].icon, MessageIcon::Error);
        QCOMPARE(context.MsgResult, MsgResultOk);

        // Where the name is taken by a folder, the save fails and nothing is destroyed.
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(SettingsFileName));
        context.AppFolder = folder.path() + QDir::separator();
        QVERIFY(!context.SaveSettings());
        QVERIFY(QFileInfo(folder.path() + QDir::separator() + SettingsFileName).isDir());
    }

    // Which folder's settings file is used: the program's when the file is there or the folder may be
    // written, else the user's configuration folder. (A program folder that its user may not write is
    // shown by tst_installed, as another user than root.)
    void settingsFolderChoice()
    {
        QTemporaryDir home;
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
        const QString user = home.filePath(QStringLiteral("config/Conf_KORVA")) + QDir::separator();
        QTemporaryDir program;
        // The folder choice answers with native separators and one at the end, ready for the file
        // name to be appended. Passing in a path that already ends in one must not double it,
        // which the second settingsFolder check shows.
        const QString beside = QDir::toNativeSeparators(program.path()) + QDir::separator();

        QCOMPARE(userConfigFolder(), home.filePath(QStringLiteral("config/Conf_KORVA")));
        QCOMPARE(settingsFolder(program.path()), beside);
        QCOMPARE(settingsFolder(beside), beside);
        QCOMPARE(settingsFolder(program.filePath(QStringLiteral("missing"))), user);

        // The user's folder is created by the first save that needs it.
        RecordingPresenter presenter;
        KorvaContext context(&presenter);
        // AppFolder keeps naming the missing program folder; the save itself turns to the user's
        // folder. No message may appear, as this is a successful save and not an error.
        context.AppFolder = program.filePath(QStringLiteral("missing")) + QDir::separator();
        context.setLanguageOffset(0);
        QVERIFY(context.SaveSettings());
        QVERIFY(presenter.shown.isEmpty());
        QCOMPARE(fileBytes(user + SettingsFileName), QByteArray("0\r\n1,\"19200\",\"N\"\r\n\"1\",0\r\n"));
        AppSettings read;
        // Reading must go through the same choice of folder as saving, or the file just written
        // would not be found at the next start.
        QVERIFY(LoadSettings(settingsFolder(context.AppFolder), read));
        QCOMPARE(read.LanguageOffset, qint16(0));
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }

    void windows1252RoundTrip()
    {
        // Every byte value must survive, including 0x81, 0x8D, 0x8F, 0x90 and 0x9D, to which
        // Windows-1252 assigns no character. Decoding gives one character per byte, so a byte's
        // value is also its index in the text: 0x80 becomes the euro sign U+20AC, while 0xE8 keeps
        // its number.
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        const QString text = AnsiText::decode(all);
        QCOMPARE(text[0x80], QChar(0x20AC));
        QCOMPARE(text[0xE8], QChar(0xE8));
        // Starts as false so that encode has to set it to true, and is true when the second call
        // begins, so that encode has to clear it too. A character outside the code page becomes a
        // question mark and the rest of the text is kept.
        bool lossless = false;
        QCOMPARE(AnsiText::encode(text, &lossless), all);
        QVERIFY(lossless);
        QCOMPARE(AnsiText::encode(QStringLiteral("a\u4e2d"), &lossless), QByteArray("a?"));
        QVERIFY(!lossless);
    }
};

// Runs with a QCoreApplication, so no display is needed; messages go to the RecordingPresenter
// instead of a window. The .moc include after it is required because the Q_OBJECT class is
// declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TstShellTextsSettings)
#include "tst_shell_texts_settings.moc"
