// The pictures and the korva-cli session that the build puts into the manuals: every one is made, in the
// manual's language, and a window or a command that does not do what it should stops them being made.
#include "tests/support/TestSupport.h"
#include "tools/shots/CliSession.h"
#include "tools/shots/ShotSession.h"

#include <QDir>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// 2306 is 2048 + 256 + 2, or 902 in hexadecimal. cliSession() looks for both forms in one line of
// its text, so a change of this number must be made there too.
const QStringList kStatusOptions{QStringLiteral("--general-status"), QStringLiteral("2306"),
                                 QStringLiteral("--disk-status"), QStringLiteral("32")};

// How many colours a picture holds; a window drawn with text and frames holds many, an empty drawing few.
int colourCount(const QImage &image)
{
    // Only every second pixel of every second line is looked at, a quarter of the picture, so the
    // result can be too low but never too high. A picture that failed to load has no width or
    // height and gives 0.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    }
    return int(colours.size());
}

// The order by name matters: the callers compare this list as a whole with one that is sorted or
// has a single entry.
QStringList picturesIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
}

} // namespace

class TestShots : public QObject
{
    Q_OBJECT

private slots:
    void picturesOfEveryWindowInBothLanguages();
    void aSceneThatGoesWrongWritesNoPicture_data();
    void aSceneThatGoesWrongWritesNoPicture();
    void cliSession();
    void cliSessionFailsWhenACommandDoes();
    void tabsAsATerminalSetsThem_data();
    void tabsAsATerminalSetsThem();
};

// Makes the whole set of pictures once for each language, then compares the two folders file by
// file. Each language gets a device process of its own, so the second session does not meet a
// board already used by the first.
void TestShots::picturesOfEveryWindowInBothLanguages()
{
    QTemporaryDir output;
    QVERIFY(output.isValid());
    const QString italian = output.filePath(QStringLiteral("it"));
    const QString english = output.filePath(QStringLiteral("en"));
    for (const auto &[language, folder] :
         {std::pair{ShotSession::Language::Italian, italian}, std::pair{ShotSession::Language::English, english}}) {
        // The temporary folder starts empty, so the language's folder has to be made before the
        // session writes into it.
        QVERIFY(QDir().mkpath(folder));
        SimProcess device;
        QVERIFY(device.start(kStatusOptions));
        ShotSession session(language, device.path(), QStringLiteral(KORVA_SIM_PATH), folder);
        QVERIFY2(session.run(), qPrintable(session.error()));
    }

    QStringList expected;
    for (const QString &name : ShotSession::pictureNames())
        expected.append(name + QStringLiteral(".png"));
    // pictureNames() need not be in alphabetical order, while picturesIn() returns its names
    // sorted. Comparing the whole lists then catches a missing picture and an extra one alike.
    expected.sort();
    QCOMPARE(picturesIn(italian), expected);
    QCOMPARE(picturesIn(english), expected);
    for (const QString &file : expected) {
        const QImage it(QDir(italian).filePath(file));
        const QImage en(QDir(english).filePath(file));
        // A file that exists but cannot be decoded gives a null image, and two null images would
        // tell nothing in the checks that follow.
        QVERIFY2(!it.isNull() && !en.isNull(), qPrintable(file));
        QVERIFY2(it.width() >= 150 && it.height() >= 80, qPrintable(file));
        QVERIFY2(colourCount(it) > 16 && colourCount(en) > 16, qPrintable(file + QStringLiteral(" is nearly blank")));
        // Each window speaks the manual's language, so the two pictures of a window differ.
        QVERIFY2(it != en, qPrintable(file + QStringLiteral(" is the same in both languages")));
    }
}

void TestShots::aSceneThatGoesWrongWritesNoPicture_data()
{
    QTest::addColumn<QStringList>("deviceOptions"); // empty: no device at all on Com1
    // The scene's name, which the session's error must start with, followed by a colon and a
    // blank.
    QTest::addColumn<QString>("failedScene");
    // The pictures made before the failure stay in the folder. In the second row pc_serial comes
    // out first, then versions fails and leaves no file.
    QTest::addColumn<QStringList>("written");

    // The serial window cannot open a port, so no device window can open after it.
    QTest::newRow("no device") << QStringList() << QStringLiteral("pc_serial") << QStringList();
    // The versions window opens with message 105 and empty boxes: not a picture for a manual.
    QTest::newRow("device that never answers") << QStringList{QStringLiteral("--silent")} << QStringLiteral("versions")
                                               << QStringList{QStringLiteral("pc_serial.png")};
}

void TestShots::aSceneThatGoesWrongWritesNoPicture()
{
    QFETCH(QStringList, deviceOptions);
    QFETCH(QString, failedScene);
    QFETCH(QStringList, written);

    QTemporaryDir output;
    QVERIFY(output.isValid());
    SimProcess device;
    // The folder has just been created and is empty, so this path is sure not to exist. It is
    // replaced below when the row asks for a device.
    QString devicePath = output.filePath(QStringLiteral("no-such-port"));
    if (!deviceOptions.isEmpty()) {
        QVERIFY(device.start(deviceOptions));
        devicePath = device.path();
    }
    ShotSession session(ShotSession::Language::English, devicePath, QStringLiteral(KORVA_SIM_PATH), output.path());
    QVERIFY(!session.run());
    QVERIFY2(session.error().startsWith(failedScene + QStringLiteral(": ")), qPrintable(session.error()));
    QCOMPARE(picturesIn(output.path()), written);
}

void TestShots::cliSession()
{
    SimProcess device;
    QVERIFY(device.start(kStatusOptions));
    CliSession session(QStringLiteral(KORVA_CLI_PATH), device.path());
    QVERIFY2(session.run(), qPrintable(session.error()));

    const QStringList lines = session.markdown().split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("```"));
    // The text shows COM1 although the program really talks to the path of the simulated terminal,
    // which differs from run to run.
    QCOMPARE(lines.at(1), QStringLiteral("$ korva-cli --port COM1 versions"));
    // korva-cli puts a tab after "hardware". The word fills eight columns, so the value starts at
    // column 16, after eight blanks.
    QCOMPARE(lines.at(2), QStringLiteral("hardware        VEM02-B"));
    QVERIFY(lines.contains(QStringLiteral("general status  2306    902H")));
    QVERIFY(lines.contains(QStringLiteral("timeout device \"100\"    file \"50\"")));
    // A command that is meant to be refused belongs to the session: its message is in the text,
    // and run() has still returned true.
    QVERIFY(lines.contains(QStringLiteral("korva-cli: set: parity takes N, E or O, not \"Even\"")));
    // The text ends with a line end, so splitting it leaves an empty last entry, and the closing
    // fence is the one before it.
    QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("```"));
}

void TestShots::cliSessionFailsWhenACommandDoes()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    CliSession session(QStringLiteral(KORVA_CLI_PATH), folder.filePath(QStringLiteral("no-such-port")));
    QVERIFY(!session.run());
    // The error quotes the command as the manual would show it, with COM1 in place of the path
    // that could not be opened.
    QVERIFY2(session.error().startsWith(QStringLiteral("\"korva-cli --port COM1 versions\" ended with status 3")),
             qPrintable(session.error()));
}

// Tab stops lie eight columns apart. "baud" ends at column 4 and gets four blanks; "timeout1" ends
// exactly on a stop and still gets eight. After a leading tab, "bit 0" ends at column 13 and gets
// three.
void TestShots::tabsAsATerminalSetsThem_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no tab") << QStringLiteral("line R") << QStringLiteral("line R");
    QTest::newRow("short field") << QStringLiteral("baud\t19200") << QStringLiteral("baud    19200");
    QTest::newRow("field of eight") << QStringLiteral("timeout1\t5") << QStringLiteral("timeout1        5");
    QTest::newRow("leading tab") << QStringLiteral("\tbit 0\tx") << QStringLiteral("        bit 0   x");
}

void TestShots::tabsAsATerminalSetsThem()
{
    QFETCH(QString, line);
    QFETCH(QString, shown);
    QCOMPARE(CliSession::expandTabs(line), shown);
}

// The sessions draw windows, so this test needs the application object with a GUI that QTEST_MAIN
// creates.
QTEST_MAIN(TestShots)
#include "tst_shots.moc"
