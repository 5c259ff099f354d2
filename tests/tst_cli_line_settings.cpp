// The line settings korva-cli opens its port with, from its options and from the settings file beside
// it, as the simulated board meets them: korva-sim's log names the settings of the terminal each
// command arrived on. A pseudo-terminal forces 8 data bits and no parity, so of the parity only "odd"
// can show; baud rate, stop bits and flow control show as the program set them.

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int RunLimitMs = 60000;

// The settings file's three lines: language, port and baud rate, parity, stop bits and handshake.
QByteArray settingsFile(const char *baud, const char *parity, const char *stop, int handshake)
{
    return QByteArray("10000\r\n1,\"") + baud + "\",\"" + parity + "\"\r\n\"" + stop + "\","
           + QByteArray::number(handshake) + "\r\n";
}

} // namespace

class TstCliLineSettings : public QObject
{
    Q_OBJECT

private slots:
    void portIsOpenedWithTheSettingsAsked_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("settings"); // empty: no settings file
        QTest::addColumn<QString>("line");        // as korva-sim's log shows it

        QTest::newRow("defaults") << QStringList{} << QByteArray()
                                  << "19200 baud, parity N or E, stop bits 1, flow none";
        QTest::newRow("options: odd, 2 stop bits, RTS/CTS")
            << QStringList{"--baud", "9600", "--parity", "O", "--stop", "2", "--flow", "rtscts"} << QByteArray()
            << "9600 baud, parity O, stop bits 2, flow RTS/CTS";
        QTest::newRow("options: even, XON/XOFF")
            << QStringList{"--baud", "2400", "--parity", "E", "--stop", "1", "--flow", "xonxoff"} << QByteArray()
            << "2400 baud, parity N or E, stop bits 1, flow XON/XOFF";
        QTest::newRow("settings file: odd, 2 stop bits, RTS/CTS")
            << QStringList{} << settingsFile("38400", "O", "2", 2) << "38400 baud, parity O, stop bits 2, flow RTS/CTS";
        QTest::newRow("settings file: none, 1 stop bit, XON/XOFF")
            << QStringList{} << settingsFile("4800", "N", "1", 1)
            << "4800 baud, parity N or E, stop bits 1, flow XON/XOFF";
        QTest::newRow("options over the settings file")
            << QStringList{"--baud", "1200", "--parity", "N", "--stop", "1", "--flow", "none"}
            << settingsFile("38400", "O", "2", 2) << "1200 baud, parity N or E, stop bits 1, flow none";
        QTest::newRow("one option over the settings file")
            << QStringList{"--stop", "1"} << settingsFile("57600", "O", "2", 2)
            << "57600 baud, parity O, stop bits 1, flow RTS/CTS";
    }

    void portIsOpenedWithTheSettingsAsked()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, settings);
        QFETCH(QString, line);
        SimProcess sim;
        QVERIFY(sim.start({QStringLiteral("--log")}));

        // A copy of the tool in a folder of its own, so that the settings file beside it is the test's.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString program = folder.filePath(QStringLiteral("korva-cli"));
        QVERIFY(QFile::copy(QStringLiteral(KORVA_CLI_PATH), program));
        if (!settings.isEmpty())
            QVERIFY(writeFile(folder.filePath(QStringLiteral("Conf_KORVA.CFG")), settings));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KORVA_COM1"), sim.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));

        const ProgramRun run = runProgram(program, options + QStringList{"versions"}, environment, RunLimitMs);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QString log;
        QVERIFY(waitUntil([&] {
            log += sim.standardError();
            return log.contains(QLatin1String("<- \"v\""));
        }));
        // Every settings line before the command, the last one being the settings it arrived with.
        QStringList seen;
        for (const QString &entry : log.split(QLatin1Char('\n'))) {
            const qsizetype at = entry.indexOf(QLatin1String(" line: "));
            if (at >= 0)
                seen << entry.mid(at + 7);
            if (entry.contains(QLatin1String("<- \"v\"")))
                break;
        }
        QVERIFY2(!seen.isEmpty(), qPrintable(log));
        QCOMPARE(seen.last(), line);
    }
};

QTEST_GUILESS_MAIN(TstCliLineSettings)
#include "tst_cli_line_settings.moc"
