// The PC's serial port: which COM ports are found, how one is opened, and what the program leaves
// of the line when it probes or reopens it. Every case runs on pseudo-terminals.
#include "link/line/SerialPort.h"
#include "link/ports/PortNames.h"
#include "tests/support/PtyDevice.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

// Exercises port naming and the serial line itself, without touching a real port. Before each case
// the environment points the Com numbers at paths that do not exist and the ports file is removed;
// a case then unsets a variable to reach the file or the fixed table, or maps a pseudo-terminal to
// a number. The naming cases check which path or settings a number yields and how mistaken lines
// are reported. The line cases open, probe, reopen and lose a port, and the last one runs two
// exchanges at once.
class TstSerialPort : public QObject
{
    Q_OBJECT

private:
    // No COM port of the PC leaks into a test: every number names a path that does not exist.
    static void hideRealPorts()
    {
        // Goes one past the sixteen numbers of the list, so that 17 too starts out hidden; the
        // case that checks 17 unsets its variable first. A variable wins over the ports file and
        // the fixed table, which is why setting it is enough to hide a port.
        for (int n = 1; n <= 17; ++n)
            qputenv(QByteArray("KORVA_COM") + QByteArray::number(n), "/nonexistent/korva/" + QByteArray::number(n));
    }

    // The user's configuration folder of every case: an empty one, so no ports file of the machine counts.
    QTemporaryDir m_config;

    // Has to be the path that PortNames works out from XDG_CONFIG_HOME; portsFileNamesComPorts
    // compares the two. If they parted, the cases would write a file that the port layer does not
    // read.
    QString portsFile() const { return m_config.filePath(QStringLiteral("Conf_KORVA/ports.conf")); }

private slots:
    // Qt Test runs this once, before the first case. The variable is set here so that no case can
    // look up the ports file in the real configuration folder; only the folder is made, as cases
    // without a ports file need it absent.
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        QVERIFY(QDir(m_config.path()).mkdir(QStringLiteral("Conf_KORVA")));
    }
    // Qt Test calls this before each test function and again before each data row, so variables
    // unset and files written by one row do not reach the next. The result of remove() is ignored
    // because the file is usually not there.
    void init()
    {
        hideRealPorts();
        QFile::remove(portsFile());
    }

    void portNamesComeFromTheEnvironmentOrTheFixedTable()
    {
        qputenv("KORVA_COM4", "/tmp/some-link");
        QCOMPARE(SerialPort::portNameFor(4), QStringLiteral("/tmp/some-link"));
        // Both ends of the table's three ranges: 1 to 8 are ttyUSB0 to ttyUSB7, 9 to 12 are
        // ttyACM0 to ttyACM3, 13 to 16 are ttyS0 to ttyS3. The device number is the Com number
        // less the first of its range, for example 12 - 9 = 3. An index that slips by one shows at
        // these ends.
        const QList<QPair<int, QString>> fixed = {{1, "/dev/ttyUSB0"},  {8, "/dev/ttyUSB7"}, {9, "/dev/ttyACM0"},
                                                  {12, "/dev/ttyACM3"}, {13, "/dev/ttyS0"},  {16, "/dev/ttyS3"}};
        for (const auto &[number, path] : fixed) {
            // The hidden path set by init() would win over the table, so the variable has to go
            // first.
            qunsetenv(QByteArray("KORVA_COM" + QByteArray::number(number)).constData());
            QCOMPARE(SerialPort::portNameFor(number), path);
        }
        // With its variable gone, 17 has no entry in the table and gives an empty name. Number 0
        // needs no unsetting, since hideRealPorts starts at 1.
        qunsetenv("KORVA_COM17");
        QCOMPARE(SerialPort::portNameFor(17), QString());
        QCOMPARE(SerialPort::portNameFor(0), QString());
    }

    // KORVA_COM<n> wins over the ports file, which wins over the fixed table; the file is read afresh.
    void portsFileNamesComPorts()
    {
        QCOMPARE(PortNames::portsFilePath(), portsFile());
        // Three spellings of the key, and blanks around the key and the path, must all be
        // accepted. The third path holds colons and dots, which must come through unchanged.
        QVERIFY(writeFile(portsFile(), "Com2=/dev/serial/by-id/usb-bench-if00-port0\n"
                                       "  com5 =  /dev/ttyUSB9  \n"
                                       "COM16=/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0\n"));
        // Number 9 is freed as well though the file does not name it: it shows that a number
        // absent from the file falls back to the fixed table.
        for (const int n : {2, 5, 9, 16})
            qunsetenv(QByteArray("KORVA_COM" + QByteArray::number(n)).constData());
        QCOMPARE(SerialPort::portNameFor(2), QStringLiteral("/dev/serial/by-id/usb-bench-if00-port0"));
        QCOMPARE(SerialPort::portNameFor(5), QStringLiteral("/dev/ttyUSB9"));
        QCOMPARE(SerialPort::portNameFor(16), QStringLiteral("/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"));
        QCOMPARE(SerialPort::portNameFor(9), QStringLiteral("/dev/ttyACM0"));
        qputenv("KORVA_COM2", "/tmp/from-the-environment");
        QCOMPARE(SerialPort::portNameFor(2), QStringLiteral("/tmp/from-the-environment"));

        // The new file no longer names Com5, so that number must return to the table's
        // /dev/ttyUSB4. A remembered copy of the first file would still give /dev/ttyUSB9.
        QVERIFY(writeFile(portsFile(), "Com2=/dev/ttyUSB3\n"));
        qunsetenv("KORVA_COM2");
        QCOMPARE(SerialPort::portNameFor(2), QStringLiteral("/dev/ttyUSB3"));
        QCOMPARE(SerialPort::portNameFor(5), QStringLiteral("/dev/ttyUSB4"));
    }

    void portsFileLinesThatAreSkipped_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("italian");
        QTest::newRow("no equals sign") << QByteArray("Com3 /dev/ttyUSB1")
                                        << "line 2 \"Com3 /dev/ttyUSB1\": not of the form ComN=path"
                                        << "riga 2 \"Com3 /dev/ttyUSB1\": non \u00e8 nella forma ComN=percorso";
        QTest::newRow("another name") << QByteArray("Port3=/dev/ttyUSB1")
                                      << "line 2 \"Port3=/dev/ttyUSB1\": not of the form ComN=path"
                                      << "riga 2 \"Port3=/dev/ttyUSB1\": non \u00e8 nella forma ComN=percorso";
        QTest::newRow("beyond the list") << QByteArray("Com17=/dev/ttyUSB1")
                                         << "line 2 \"Com17=/dev/ttyUSB1\": ports run from Com1 to Com16"
                                         << "riga 2 \"Com17=/dev/ttyUSB1\": le porte vanno da Com1 a Com16";
        QTest::newRow("Com0") << QByteArray("Com0=/dev/ttyUSB1")
                              << "line 2 \"Com0=/dev/ttyUSB1\": ports run from Com1 to Com16"
                              << "riga 2 \"Com0=/dev/ttyUSB1\": le porte vanno da Com1 a Com16";
        // The number does not fit in 32 bits. It must still be reported as out of range, not wrap
        // round to some valid port or count as a malformed line.
        QTest::newRow("huge number") << QByteArray("Com99999999999=/dev/ttyUSB1")
                                     << "line 2 \"Com99999999999=/dev/ttyUSB1\": ports run from Com1 to Com16"
                                     << "riga 2 \"Com99999999999=/dev/ttyUSB1\": le porte vanno da Com1 a Com16";
        QTest::newRow("no path") << QByteArray("Com3=") << "line 2 \"Com3=\": no path after \"=\""
                                 << "riga 2 \"Com3=\": manca il percorso dopo \"=\"";
        QTest::newRow("relative path") << QByteArray("Com3=ttyUSB1")
                                       << "line 2 \"Com3=ttyUSB1\": the path must start with /"
                                       << "riga 2 \"Com3=ttyUSB1\": il percorso deve iniziare con /";
        QTest::newRow("given twice")
            << QByteArray("com1=/dev/ttyS0") << "line 2 \"com1=/dev/ttyS0\": Com1 is already given on an earlier line"
            << "riga 2 \"com1=/dev/ttyS0\": Com1 \u00e8 gi\u00e0 indicata in una riga precedente";
        // Texts with %1 markers are filled in by QString::arg, so a line that holds markers itself
        // could be altered by a later replacement. It must be quoted exactly as it stands.
        QTest::newRow("markers in the line stay")
            << QByteArray("Com%1 %2 %3") << "line 2 \"Com%1 %2 %3\": not of the form ComN=path"
            << "riga 2 \"Com%1 %2 %3\": non \u00e8 nella forma ComN=percorso";
    }
    void portsFileLinesThatAreSkipped()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, english);
        QFETCH(QString, italian);
        // A good line before and after: both stay in use.
        QVERIFY(
            writeFile(portsFile(), "Com1=/dev/ttyUSB5\r\n" + line + "\r\n\n# Com4=/dev/ttyS9\nCom6=/dev/ttyUSB6\n"));
        qunsetenv("KORVA_COM1");
        qunsetenv("KORVA_COM6");
        // Com4 appears only in a commented-out line, so it must give the table's /dev/ttyUSB3 and
        // not the /dev/ttyS9 of the comment.
        qunsetenv("KORVA_COM4");
        QCOMPARE(SerialPort::portNameFor(1), QStringLiteral("/dev/ttyUSB5"));
        QCOMPARE(SerialPort::portNameFor(6), QStringLiteral("/dev/ttyUSB6"));
        QCOMPARE(SerialPort::portNameFor(4), QStringLiteral("/dev/ttyUSB3"));

        KorvaContext context(nullptr);
        context.setLanguageOffset(10000);
        // The list holds the heading and one entry, so this also checks that the good lines, the
        // empty line and the comment raise no warning, and that CR LF endings are accepted. Offset
        // 10000 selects the English texts, 0 the Italian ones.
        QCOMPARE(PortNames::portsFileWarning(context),
                 QStringList({QStringLiteral("Lines skipped in the ports file %1:").arg(portsFile()), english}));
        context.setLanguageOffset(0);
        QCOMPARE(PortNames::portsFileWarning(context),
                 QStringList({QStringLiteral("Righe ignorate nel file delle porte %1:").arg(portsFile()), italian}));
    }

    // A line may carry the line settings and flow control of its device after the path. A line whose
    // settings cannot be used whole leaves its Com number naming no device at all: neither the fixed
    // table's device nor the path are used, and the warning names the line and the Com number.
    void portsFileLineSettings_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("path");     // what Com3 names; empty: nothing
        QTest::addColumn<QString>("settings"); // "9600,N,8,1 none"; empty: none given
        QTest::addColumn<QString>("warning");  // the English warning line; empty: none

        const QString unused = QStringLiteral("; Com3 stays unused until the line is mended");
        const QString badSettings = QStringLiteral(": line settings are written rate,parity,8,stop (for example "
                                                   "9600,N,8,1), with a rate of the Serial line window's list, "
                                                   "parity N, E or O, 8 data bits, 1 or 2 stop bits")
                                    + unused;
        const QString badFlow =
            QStringLiteral(": the flow control after the line settings is none, xonxoff or rtscts") + unused;
        const QString tooMany = QStringLiteral(": after the path come only the line settings and the flow control "
                                               "(for example Com5=/dev/ttyUSB0 9600,N,8,1 none), and the path holds "
                                               "no blank")
                                + unused;
        // These rows write their line first in the file, so the number in the message is 1. The
        // line is quoted untouched, whereas accepted settings come back in one normal form.
        const auto skipped = [](const char *line, const QString &why) {
            return QStringLiteral("line 1 \"%1\"").arg(QLatin1String(line)) + why;
        };

        QTest::newRow("path alone") << QByteArray("Com3=/dev/ttyUSB7") << "/dev/ttyUSB7"
                                    << ""
                                    << "";
        QTest::newRow("settings, flow left out") << QByteArray("Com3=/dev/ttyUSB7 9600,N,8,1") << "/dev/ttyUSB7"
                                                 << "9600,N,8,1 none"
                                                 << "";
        // Tabs and runs of blanks separate the words, and case does not matter. What comes back is
        // normalised: "115200,e,8,2   RtsCts" reads as "115200,E,8,2 rtscts".
        QTest::newRow("settings and flow, blanks and case")
            << QByteArray("  COM3 =  /dev/ttyUSB7\t 115200,e,8,2   RtsCts ") << "/dev/ttyUSB7"
            << "115200,E,8,2 rtscts"
            << "";
        QTest::newRow("odd parity, XON/XOFF") << QByteArray("com3=/dev/ttyUSB7 300,O,8,1 xonxoff") << "/dev/ttyUSB7"
                                              << "300,O,8,1 xonxoff"
                                              << "";
        QTest::newRow("a rate the device does not speak")
            << QByteArray("Com3=/dev/ttyUSB7 9601,N,8,1 none") << ""
            << "" << skipped("Com3=/dev/ttyUSB7 9601,N,8,1 none", badSettings);
        QTest::newRow("seven data bits") << QByteArray("Com3=/dev/ttyUSB7 9600,N,7,1") << ""
                                         << "" << skipped("Com3=/dev/ttyUSB7 9600,N,7,1", badSettings);
        QTest::newRow("mark parity") << QByteArray("Com3=/dev/ttyUSB7 9600,M,8,1") << ""
                                     << "" << skipped("Com3=/dev/ttyUSB7 9600,M,8,1", badSettings);
        QTest::newRow("1.5 stop bits") << QByteArray("Com3=/dev/ttyUSB7 9600,N,8,1.5") << ""
                                       << "" << skipped("Com3=/dev/ttyUSB7 9600,N,8,1.5", badSettings);
        QTest::newRow("rate alone") << QByteArray("Com3=/dev/ttyUSB7 9600") << ""
                                    << "" << skipped("Com3=/dev/ttyUSB7 9600", badSettings);
        // QString's number conversion accepts a leading plus sign, so a rate that is only
        // converted would pass here; the line must be refused all the same.
        QTest::newRow("a sign before the rate") << QByteArray("Com3=/dev/ttyUSB7 +9600,N,8,1") << ""
                                                << "" << skipped("Com3=/dev/ttyUSB7 +9600,N,8,1", badSettings);
        QTest::newRow("an unknown flow word") << QByteArray("Com3=/dev/ttyUSB7 9600,N,8,1 hardware") << ""
                                              << "" << skipped("Com3=/dev/ttyUSB7 9600,N,8,1 hardware", badFlow);
        QTest::newRow("a word too many") << QByteArray("Com3=/dev/ttyUSB7 9600,N,8,1 none 5") << ""
                                         << "" << skipped("Com3=/dev/ttyUSB7 9600,N,8,1 none 5", tooMany);
        // A blank ends the path, so "port" is taken for the line settings, and the reason given is
        // the one about settings. The message about a blank in the path comes only with more than
        // three words, as in the row above.
        QTest::newRow("a path with a blank") << QByteArray("Com3=/dev/my port") << ""
                                             << "" << skipped("Com3=/dev/my port", badSettings);
        // The first line for a number holds, even one that leaves it unused: a later one cannot revive it.
        QTest::newRow("a good line after a mistaken one")
            << QByteArray("Com3=/dev/ttyUSB7 9600,X,8,1\nCom3=/dev/ttyUSB8") << ""
            << "" << skipped("Com3=/dev/ttyUSB7 9600,X,8,1", badSettings);
    }
    void portsFileLineSettings()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, path);
        QFETCH(QString, settings);
        QFETCH(QString, warning);
        QVERIFY(writeFile(portsFile(), line + '\n'));
        qunsetenv("KORVA_COM3");
        QCOMPARE(SerialPort::portNameFor(3), path);
        // The list of ports must agree with the lookup by number: a Com number left unused by its
        // line is missing from it, not present with an empty path.
        QCOMPARE(PortNames::allPortNames().contains(3), !path.isEmpty());
        const std::optional<LineSettings> given = PortNames::lineSettingsFor(3);
        // Without settings this is a null QString, which compares equal to the empty text in the
        // row. When the flow word is left out of the line, flowWord() still answers "none".
        QCOMPARE(given ? given->text() + QLatin1Char(' ') + given->flowWord() : QString(), settings);

        KorvaContext context(nullptr);
        context.setLanguageOffset(10000);
        const QStringList lines = PortNames::portsFileWarning(context);
        // Entry 0 is the heading and entry 1 the first skipped line. value(1) gives an empty
        // string when the list is shorter, which is what rows without a warning expect.
        QCOMPARE(lines.value(1), warning);
        QCOMPARE(PortNames::unusedBecause(3).has_value(), path.isEmpty());

        // KORVA_COM3 names another device: the file's settings, made for its own device, are not used.
        qputenv("KORVA_COM3", "/tmp/korva-elsewhere");
        // The variable also lifts the block left by a mistaken line: the number names a device
        // again, and neither the settings nor the reason for being unused is carried over from the
        // file.
        QCOMPARE(SerialPort::portNameFor(3), QStringLiteral("/tmp/korva-elsewhere"));
        QVERIFY(!PortNames::lineSettingsFor(3));
        QVERIFY(!PortNames::unusedBecause(3));
    }

    // Pinning a Com number whose line carries settings changes its path only.
    void pinningKeepsTheLineSettings()
    {
        QVERIFY(writeFile(portsFile(), "# bench\n com3 = /dev/ttyUSB0   57600,o,8,2 rtscts\n"));
        // pinPort returns a failure or nothing, so the negation means success. The line is found
        // although its key is in lower case with blanks round the equals sign, and it is written
        // back in normal form: "57600,o,8,2" becomes "57600,O,8,2". The comment line above it
        // stays.
        QVERIFY(!PortNames::pinPort(portsFile(), 3, QStringLiteral("/dev/serial/by-id/usb-A1-if00-port0")));
        QCOMPARE(fileBytes(portsFile()),
                 QByteArray("# bench\nCom3=/dev/serial/by-id/usb-A1-if00-port0 57600,O,8,2 rtscts\n"));
        // A path with a blank would read back as a path and settings: it is refused, the file unchanged.
        const std::optional<PortNames::PinFailure> failure =
            PortNames::pinPort(portsFile(), 3, QStringLiteral("/dev/my port"));
        QVERIFY(failure && failure->kind == PortNames::PinFailure::PathUnwritable);
        QCOMPARE(fileBytes(portsFile()),
                 QByteArray("# bench\nCom3=/dev/serial/by-id/usb-A1-if00-port0 57600,O,8,2 rtscts\n"));
    }

    void portsFileThatIsNoFile()
    {
        KorvaContext context(nullptr);
        // This context has no language offset set, and the warning further down is expected in
        // English.
        QVERIFY(PortNames::portsFileWarning(context).isEmpty()); // no file: nothing to say
        // A FIFO would block the reader for ever; it is refused unopened, as is a folder.
        QVERIFY(mkfifo(QFile::encodeName(portsFile()).constData(), 0600) == 0);
        qunsetenv("KORVA_COM1");
        // A file that cannot be used counts as no file: the number falls back to the fixed table.
        QCOMPARE(SerialPort::portNameFor(1), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(PortNames::portsFileWarning(context),
                 QStringList({QStringLiteral("Lines skipped in the ports file %1:").arg(portsFile()),
                              QStringLiteral("the file cannot be read or is not a short text file")}));
        // The FIFO has to go before the next step, which needs an ordinary file under the same
        // name.
        QVERIFY(QFile::remove(portsFile()));
        QByteArray huge(70 * 1024, '#');
        // Over 71,680 bytes, with a valid Com1 line at the start. The file is refused whole: Com1
        // must give the table's /dev/ttyUSB0 and not the /dev/ttyS3 of that line, and the warning
        // is again the heading and one reason.
        QVERIFY(writeFile(portsFile(), "Com1=/dev/ttyS3\n" + huge));
        QCOMPARE(SerialPort::portNameFor(1), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(PortNames::portsFileWarning(context).size(), 2);
    }

    void probeFindsOnlyThePortsThatExist()
    {
        PtyDevice three;
        QVERIFY(three.isOpen());
        // Mapping comes after init() has hidden the ports, which leaves 3 as the single number
        // with a device behind it.
        three.mapToPort(3);
        SerialPort port;
        QList<int> found;
        for (qint16 n = 1; n <= 16; ++n) {
            if (port.ProbePort(n))
                found << n;
        }
        QCOMPARE(found, QList<int>{3});
        // The port object is as it was: closed, its number untouched.
        QVERIFY(!port.isOpen());
        // 1 is the number of a port object that was never opened. The loop ended with 16, so a
        // probe that stored its number would show here.
        QCOMPARE(port.portNumber(), qint16(1));
    }

    void probingTheOpenPortLeavesItOpenWithItsSettings()
    {
        PtyDevice one;
        PtyDevice two;
        one.mapToPort(1);
        two.mapToPort(2);
        SerialPort port;
        // Settings unlike the 19200,N,8,1 start-up defaults, so that a probe that reopened the
        // line with defaults would be noticed below.
        QVERIFY(port.OpenPort(1, QStringLiteral("9600,E,8,2"), 0));
        // The port is held by this very object, yet the probe has to succeed: the object's own
        // open line counts as found. A plain attempt to open it a second time would be refused, as
        // the next case shows for two objects.
        QVERIFY(port.ProbePort(1));
        QVERIFY(port.ProbePort(2));
        QVERIFY(!port.ProbePort(5));
        QVERIFY(port.isOpen());
        QCOMPARE(port.portNumber(), qint16(1));
        QCOMPARE(port.settingsInUse().baud, 9600);
        QCOMPARE(port.settingsInUse().parity, LineSettings::Parity::Even);
        QCOMPARE(port.settingsInUse().stopBits, 2);

        // The line still reaches the same device after the probes.
        QVERIFY(port.SendByte('k'));
        QVERIFY(waitUntil([&] { return one.received() == "k"; }, 2000));
    }

    void aPortHeldElsewhereProbesFalseAndDoesNotOpen()
    {
        PtyDevice device;
        device.mapToPort(2);
        SerialPort holder; // the line as another program holds it
        // A second object in the same process is enough to hold the line, because the claim
        // belongs to the open port and not to the program. Once holder closes, the same probe
        // succeeds.
        QVERIFY(holder.OpenPort(2, QStringLiteral("19200,N,8,1"), 0));
        SerialPort port;
        QVERIFY(!port.ProbePort(2));
        QVERIFY(!port.OpenPort(2, QStringLiteral("19200,N,8,1"), 0));
        QVERIFY(!port.isOpen());
        holder.close();
        QVERIFY(port.ProbePort(2));
    }

    // Flow codes 0, 1 and 2 mean none, XON/XOFF and RTS/CTS; 3 and -1 lie just outside and must
    // refuse the opening. In rows that do not open, the columns after "opens" are fillers that the
    // test does not read. Enum values travel as int, so the columns need no metatype of their own.
    void openPortAppliesTheLineSettings_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<int>("flow");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("stopBits");
        QTest::addColumn<int>("flowControl");
        using P = LineSettings::Parity;
        using F = LineSettings::Flow;
        QTest::newRow("start-up defaults") << "19200,N,8,1" << 0 << true << 19200 << int(P::None) << 1 << int(F::None);
        QTest::newRow("even, two stops, xon/xoff")
            << "9600,E,8,2" << 1 << true << 9600 << int(P::Even) << 2 << int(F::XonXoff);
        QTest::newRow("odd, rts/cts") << "115200,O,8,1" << 2 << true << 115200 << int(P::Odd) << 1 << int(F::RtsCts);
        QTest::newRow("slowest") << "300,N,8,1" << 0 << true << 300 << int(P::None) << 1 << int(F::None);
        QTest::newRow("unknown parity") << "19200,X,8,1" << 0 << false << 0 << 0 << 0 << 0;
        QTest::newRow("empty parity") << "19200,,8,1" << 0 << false << 0 << 0 << 0 << 0;
        QTest::newRow("baud not a number") << "fast,N,8,1" << 0 << false << 0 << 0 << 0 << 0;
        QTest::newRow("three stop bits") << "19200,N,8,3" << 0 << false << 0 << 0 << 0 << 0;
        QTest::newRow("missing item") << "19200,N,8" << 0 << false << 0 << 0 << 0 << 0;
        QTest::newRow("empty text") << "" << 0 << false << 0 << 0 << 0 << 0;
        QTest::newRow("flow control 3") << "19200,N,8,1" << 3 << false << 0 << 0 << 0 << 0;
        QTest::newRow("flow control -1") << "19200,N,8,1" << -1 << false << 0 << 0 << 0 << 0;
    }
    void openPortAppliesTheLineSettings()
    {
        QFETCH(QString, settings);
        QFETCH(int, flow);
        QFETCH(bool, opens);
        PtyDevice device;
        device.mapToPort(1);
        SerialPort port;
        QCOMPARE(port.OpenPort(1, settings, qint16(flow)), opens);
        QCOMPARE(port.isOpen(), opens);
        // A refused opening ends here: there is no line whose settings could be read back.
        if (!opens)
            return;
        QFETCH(int, baud);
        QFETCH(int, parity);
        QFETCH(int, stopBits);
        QFETCH(int, flowControl);
        // What the system reports back for the open port.
        const LineSettings line = port.settingsInUse();
        QCOMPARE(line.baud, baud);
        QCOMPARE(int(line.parity), parity);
        QCOMPARE(line.dataBits, 8);
        QCOMPARE(line.stopBits, stopBits);
        QCOMPARE(int(line.flow), flowControl);
        QCOMPARE(port.bytesAvailable(), qint64(0));
        // The line reaches this device.
        QVERIFY(port.SendByte('x'));
        QVERIFY(waitUntil([&] { return device.received() == "x"; }, 2000));
    }

    void openPortFailsOnAMissingPortAndAfterAFailedReopenTheLineIsClosed()
    {
        PtyDevice device;
        device.mapToPort(1);
        SerialPort port;
        QVERIFY(port.OpenPort(1, QStringLiteral("19200,N,8,1"), 0));
        // Com6 is still hidden, so the opening fails. The line open on Com1 is given up all the
        // same: a caller must not expect the old port to survive a failed OpenPort.
        QVERIFY(!port.OpenPort(6, QStringLiteral("19200,N,8,1"), 0));
        QVERIFY(!port.isOpen());
        QVERIFY(port.OpenPort(1, QStringLiteral("19200,N,8,1"), 0));
        // Unusable settings close the line too, even though the device is present and was open a
        // moment before.
        QVERIFY(!port.OpenPort(1, QStringLiteral("19200,Q,8,1"), 0));
        QVERIFY(!port.isOpen());
    }

    // A device that is not there is missing, also while another program looking for the same name
    // holds the lock that the port layer would take for it.
    void aMissingDeviceIsMissingWhileItsLockIsHeld()
    {
        const QString lockFolder = QStringLiteral("/var/lock");
        // The lock file made below must lie where the port layer keeps its own, so a machine that
        // forbids writing there skips the case rather than failing it.
        if (!QFileInfo(lockFolder).isWritable())
            QSKIP("the port layer's lock folder /var/lock cannot be written here");
        // The port layer names the lock after the path, its separators made underscores.
        QLockFile lock(lockFolder + QStringLiteral("/LCK.._nonexistent_korva-missing"));
        QVERIFY(lock.tryLock(0));
        SerialPort port;
        QVERIFY(!port.openPath(QStringLiteral("/nonexistent/korva-missing"), QStringLiteral("19200,N,8,1"), 0));
        // A held lock would normally be reported as a permission error. The missing device has to
        // win, or the user would be told that the port is busy when nothing is plugged in.
        QCOMPARE(port.openError(), QSerialPort::DeviceNotFoundError);
    }

    void reopeningDiscardsWhatCameBefore()
    {
        PtyDevice device;
        device.mapToPort(1);
        SerialPort port;
        QVERIFY(port.OpenPort(1, QStringLiteral("19200,N,8,1"), 0));
        device.send("stale bytes");
        // Waits until all 11 bytes have reached the port. Reopening earlier could let some arrive
        // afterwards, and the check for an empty input would then depend on timing.
        QVERIFY(waitUntil([&] { return port.bytesAvailable() == 11; }, 2000));
        QVERIFY(port.OpenPort(1, QStringLiteral("9600,N,8,1"), 0));
        QCOMPARE(port.bytesAvailable(), qint64(0));

        // What comes afterwards stays for the next reader, one byte per read.
        device.send("ok");
        QVERIFY(waitUntil([&] { return port.bytesAvailable() == 2; }, 2000));
        quint8 byte = 0;
        QVERIFY(port.readByte(byte));
        QCOMPARE(byte, quint8('o'));
        // Of the two bytes waiting, one read takes just the 'o'; the 'k' stays for the next call.
        QCOMPARE(port.bytesAvailable(), qint64(1));
    }

    void flushInputDropsOnlyWhatIsWaiting()
    {
        PtyDevice device;
        device.mapToPort(1);
        SerialPort port;
        QVERIFY(port.OpenPort(1, QStringLiteral("19200,N,8,1"), 0));
        port.FlushInput(); // nothing waiting: returns at once
        QCOMPARE(port.bytesAvailable(), qint64(0));
        device.send("abc");
        QVERIFY(waitUntil([&] { return port.bytesAvailable() == 3; }, 2000));
        port.FlushInput();
        QCOMPARE(port.bytesAvailable(), qint64(0));
        device.send("d");
        // Input that arrives after the flush must still come through, so flushing neither closes
        // the line nor keeps discarding.
        QVERIFY(waitUntil([&] { return port.bytesAvailable() == 1; }, 2000));
    }

    void sendByteFailsOnAClosedPort()
    {
        // Never opened: both calls must report failure through their result.
        SerialPort port;
        QVERIFY(!port.SendByte('x'));
        quint8 byte = 0;
        QVERIFY(!port.readByte(byte));
    }

    void aVanishedDeviceClosesTheLine()
    {
        PtyDevice device;
        device.mapToPort(1);
        SerialPort port;
        QVERIFY(port.OpenPort(1, QStringLiteral("19200,N,8,1"), 0));
        device.hangUp();
        // No call on the port asks it to close; it has to notice the loss by itself while the test
        // waits, for at most three seconds.
        QVERIFY(waitUntil([&] { return !port.isOpen(); }, 3000));
    }

    // A device path opens without any Com number standing for it (every Com number is hidden here);
    // an unusable path is refused with the port layer's reason.
    void openPathNeedsNoComNumber_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("error");
        // The pseudo-terminal's path is known only once the test has created the device, so the
        // row carries a marker that the test replaces with slavePath().
        QTest::newRow("terminal") << QStringLiteral("<terminal>") << true << int(QSerialPort::NoError);
        QTest::newRow("no such device") << QStringLiteral("/nonexistent/korva/tty") << false
                                        << int(QSerialPort::DeviceNotFoundError);
        // An empty path is refused without an error from the port layer, so openError() alone does
        // not tell whether opening failed. The test therefore also demands a text from
        // openFailure() in every row that does not open.
        QTest::newRow("empty path") << QString() << false << int(QSerialPort::NoError);
    }
    void openPathNeedsNoComNumber()
    {
        QFETCH(QString, path);
        QFETCH(bool, opens);
        QFETCH(int, error);
        PtyDevice device;
        if (path == QLatin1String("<terminal>"))
            path = device.slavePath();
        SerialPort port;
        QCOMPARE(port.openPath(path, QStringLiteral("9600,E,8,1"), 0), opens);
        QCOMPARE(port.isOpen(), opens);
        QCOMPARE(int(port.openError()), error);
        QCOMPARE(port.openFailure().isEmpty(), opens);
        // The path is kept after a refused opening too, so a caller can still name the device that
        // failed.
        QCOMPARE(port.path(), path);
        QCOMPARE(port.portNumber(), SerialPort::NoPortNumber);
        // No Com number is taken for the open port: probing one tries that port itself.
        QVERIFY(!port.ProbePort(SerialPort::NoPortNumber));
        if (!opens)
            return;
        QCOMPARE(port.settingsInUse().baud, 9600);
        QVERIFY(port.SendByte('p'));
        QVERIFY(waitUntil([&] { return device.received() == "p"; }, 2000));
    }

    // Two ports of one process, each opened by its path against a simulated device of its own, each
    // with its own exchange: exchanges alternate between them, and one runs on the second port while
    // the first waits for its reply.
    void twoPortsOpenByPathExchangeAtOnce()
    {
        SimProcess first;
        SimProcess second;
        // The 400 ms delay opens the window in which the second exchange must start and finish;
        // the second device has no delay set.
        QVERIFY(first.start({"--hardware", "FIRST-HW", "--firmware", "1.01", "--delay", "400"}));
        QVERIFY(second.start({"--hardware", "SECOND-HW", "--firmware", "2.02"}));
        LinkHarness one;
        LinkHarness two;
        QVERIFY2(one.port.openPath(first.path(), QStringLiteral("19200,N,8,1"), 0), qPrintable(one.port.openFailure()));
        QVERIFY2(two.port.openPath(second.path(), QStringLiteral("19200,N,8,1"), 0),
                 qPrintable(two.port.openFailure()));
        // Each harness has a context of its own, so the flag is set on both, and before the first
        // exchange.
        one.context.PortReady = two.context.PortReady = true;
        const QByteArray firstReply = "1 FIRST-HW 1.01 >";
        const QByteArray secondReply = "1 SECOND-HW 2.02 >";
        // A refused exchange gives a text that matches neither expected reply, so the comparison
        // fails and shows what happened.
        const auto versions = [](LinkHarness &link) {
            const CommandExchange::Result result = link.exchange.Transact(QStringLiteral("v"));
            return result.accepted() ? result.reply : QByteArray("<refused>");
        };

        // Alternating three times would show a reply, or a remainder of one, that ended up with
        // the wrong port.
        for (int round = 0; round < 3; ++round) {
            QCOMPARE(versions(one), firstReply);
            QCOMPARE(versions(two), secondReply);
        }

        // The first device answers only after its delay; the second port's exchange starts meanwhile
        // from the first one's wait, and ends before it.
        QByteArray nestedReply;
        bool firstStillWaiting = false;
        // Armed before the first exchange starts and due 50 ms later, well inside its 400 ms
        // delay. It can fire only if the waiting exchange lets events run. The second exchange
        // then runs nested in the first one's wait, so it has to end before the first can return.
        QTimer::singleShot(50, this, [&] {
            firstStillWaiting = one.exchange.isRunning();
            nestedReply = versions(two);
        });
        QCOMPARE(versions(one), firstReply);
        // Checked out here because a QVERIFY in the callback would leave only the callback. If the
        // timer had not fired, the flag would still be false and nestedReply empty, and the case
        // would fail.
        QVERIFY(firstStillWaiting);
        QCOMPARE(nestedReply, secondReply);
        // Neither exchange may have shown the user a message, for instance about a port in use or
        // a late reply.
        QVERIFY(one.presenter.shown.isEmpty());
        QVERIFY(two.presenter.shown.isEmpty());
        QVERIFY(one.port.isOpen() && two.port.isOpen());
    }
};

QTEST_MAIN(TstSerialPort)
#include "tst_serial_port.moc"
