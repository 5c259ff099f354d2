// Line settings given per port in ports.conf, as korva-cli uses them: two simulated boards that hear
// only their own rate (korva-sim --line-baud) are reached by one check and one apply over both ports
// without any rate option; each option given still wins over the file, the file over the settings file
// beside the program, and a line of the file that cannot be used whole keeps its port closed.
// korva-sim's log names the settings of the terminal each command arrived on; a pseudo-terminal forces
// 8 data bits and no parity, so of the parity only "odd" can show.

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int RunLimitMs = 90000;
const QString SlowSettings = QStringLiteral("9600 baud, parity N or E, stop bits 1, flow none");
const QString FastSettings = QStringLiteral("57600 baud, parity N or E, stop bits 2, flow RTS/CTS");

// The settings of the terminal that korva-sim's log names last: "9600 baud, parity N or E, ...". The
// board logs them when they change, whether or not it hears what comes at them.
QString currentSettings(const QString &log)
{
    const qsizetype at = log.lastIndexOf(QLatin1String(" line: "));
    return at < 0 ? QString() : log.mid(at + 7).section(QLatin1Char('\n'), 0, 0);
}

} // namespace

class TstCliPortSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    SimProcess m_slow; // hears only 9600 baud
    SimProcess m_fast; // hears only 57600 baud
    QString m_program;
    QString m_slowLog;
    QString m_fastLog;
    qsizetype m_slowRunStart = 0; // where the logs stood when the last run began
    qsizetype m_fastRunStart = 0;

    QString portsFile() const { return m_dir.filePath(QStringLiteral("config/Conf_KORVA/ports.conf")); }
    QString slowLink() const { return m_dir.filePath(QStringLiteral("korva-slow")); }
    QString fastLink() const { return m_dir.filePath(QStringLiteral("korva-fast")); }

    // The tool copied beside a settings file of its own, which asks for yet another rate (38400, odd
    // parity, 2 stop bits, RTS/CTS): the ports file must win over it. Com3 and Com4 come from the ports
    // file alone.
    ProgramRun run(const QStringList &arguments, const QMap<QString, QString> &extra = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (int n = 1; n <= 16; ++n)
            environment.remove(QStringLiteral("KORVA_COM%1").arg(n));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        for (auto it = extra.begin(); it != extra.end(); ++it)
            environment.insert(it.key(), it.value());
        readLogs();
        m_slowRunStart = m_slowLog.size();
        m_fastRunStart = m_fastLog.size();
        return runProgram(m_program, arguments, environment, RunLimitMs);
    }

    // Reads both boards' logs so far.
    void readLogs()
    {
        m_slowLog += m_slow.standardError();
        m_fastLog += m_fast.standardError();
    }

    // Reads the boards' logs until the one of the slow board (or the fast one) shows the settings asked
    // as its current ones, and what it logged since the last run began holds heard.
    bool boardShows(bool slow, const QString &settings, const QString &heard)
    {
        const QString &log = slow ? m_slowLog : m_fastLog;
        const qsizetype runStart = slow ? m_slowRunStart : m_fastRunStart;
        return waitUntil([&] {
            readLogs();
            return currentSettings(log) == settings && log.indexOf(heard, runStart) >= 0;
        });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_program = m_dir.filePath(QStringLiteral("korva-cli"));
        QVERIFY(QFile::copy(QStringLiteral(KORVA_CLI_PATH), m_program));
        QVERIFY(
            writeFile(m_dir.filePath(QStringLiteral("Conf_KORVA.CFG")), "10000\r\n1,\"38400\",\"O\"\r\n\"2\",2\r\n"));
        QVERIFY(m_slow.start({"--log", "--line-baud", "9600", "--link", slowLink(), "--firmware", "2.05"}));
        QVERIFY(m_fast.start({"--log", "--line-baud", "57600", "--link", fastLink(), "--firmware", "3.10"}));
        QVERIFY(QDir().mkpath(QFileInfo(portsFile()).path()));
        QVERIFY(writeFile(portsFile(), QStringLiteral("# the bench: two loggers at their own rates\n"
                                                      "Com3 = %1 9600,N,8,1 none\n"
                                                      "COM4=%2   57600,N,8,2 rtscts\n")
                                           .arg(slowLink(), fastLink())
                                           .toLocal8Bit()));
    }
    void oneCheckReadsBothAtTheirRates()
    {
        const ProgramRun check = run({"--port", "COM3,COM4", "--json", "check"});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));
        const QJsonArray ports = QJsonDocument::fromJson(check.out.toUtf8()).array();
        QCOMPARE(ports.size(), 2);
        QMap<QString, QString> firmware;
        for (const QJsonValue &port : ports) {
            QVERIFY2(port[QLatin1String("up")].toBool(), qPrintable(check.out));
            firmware.insert(port[QLatin1String("port")].toString(), port[QLatin1String("firmware")].toString());
        }
        QCOMPARE(firmware, (QMap<QString, QString>{{"COM3", "2.05"}, {"COM4", "3.10"}}));
        QVERIFY(boardShows(true, SlowSettings, QStringLiteral("<- \"z\"")));
        QVERIFY(boardShows(false, FastSettings, QStringLiteral("<- \"z\"")));
    }

    void oneApplyWritesBothAtTheirRates()
    {
        // The boards' saving values but for the label.
        const QString plant = m_dir.filePath(QStringLiteral("plant.ini"));
        QVERIFY(writeFile(plant, "[saving]\nfile = \\KORVA\\DATA.TXT\nduration = D\naction = N\ngroup-time = 50\n"
                                 "label = PLANT\nprefix = \\d\\b\\h\\b\nsuffix = \\r\\n\n"));
        const ProgramRun apply = run({"--port", "COM3,COM4", "--json", "apply", plant, "saving"});
        QVERIFY2(apply.exitCode == 0, qPrintable(apply.out + apply.err));
        const QJsonArray ports = QJsonDocument::fromJson(apply.out.toUtf8()).array();
        QCOMPARE(ports.size(), 2);
        for (const QJsonValue &port : ports)
            QVERIFY2(port[QLatin1String("changed")].toBool(), qPrintable(apply.out));
        QVERIFY(boardShows(true, SlowSettings, QStringLiteral("<- \"L PLANT\"")));
        QVERIFY(boardShows(false, FastSettings, QStringLiteral("<- \"L PLANT\"")));
    }

    // Each option replaces its own setting of the file, the others stay; a path given with --port, or a
    // Com number that KORVA_COM<n> points elsewhere, is not the file's line and takes the settings file.
    void optionsOverTheFile_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("toSlow"); // which board the run reaches
        QTest::addColumn<bool>("viaEnvironment");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("settings"); // as the board's log shows them

        // Each row's settings differ from those its board was left with before, so that each shows anew.
        QTest::newRow("--baud over the file: the board does not hear it")
            << QStringList{"--port", "COM4", "--baud", "9600"} << false << false << 1
            << "9600 baud, parity N or E, stop bits 2, flow RTS/CTS";
        QTest::newRow("--stop and --flow over the file")
            << QStringList{"--port", "COM4", "--stop", "1", "--flow", "xonxoff"} << false << false << 0
            << "57600 baud, parity N or E, stop bits 1, flow XON/XOFF";
        QTest::newRow("--parity over the file") << QStringList{"--port", "COM3", "--parity", "O"} << true << false << 0
                                                << "9600 baud, parity O, stop bits 1, flow none";
        QTest::newRow("a path given: the settings file") << QStringList{"--port", "<slow>"} << true << false << 1
                                                         << "38400 baud, parity O, stop bits 2, flow RTS/CTS";
        QTest::newRow("KORVA_COM3 set, the options given")
            << QStringList{"--port", "COM3", "--baud", "9600", "--parity", "N", "--stop", "1", "--flow", "none"} << true
            << true << 0 << "9600 baud, parity N or E, stop bits 1, flow none";
        QTest::newRow("KORVA_COM3 set: the settings file")
            << QStringList{"--port", "COM3"} << true << true << 1 << "38400 baud, parity O, stop bits 2, flow RTS/CTS";
    }
    void optionsOverTheFile()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, toSlow);
        QFETCH(bool, viaEnvironment);
        QFETCH(int, exitCode);
        QFETCH(QString, settings);
        arguments.replaceInStrings(QStringLiteral("<slow>"), slowLink());
        QMap<QString, QString> environment;
        if (viaEnvironment)
            environment.insert(QStringLiteral("KORVA_COM3"), slowLink());
        const ProgramRun versions = run(arguments + QStringList{"--timeout", "300", "versions"}, environment);
        QVERIFY2(versions.exitCode == exitCode, qPrintable(versions.err));
        // A board that hears the command logs it; one that does not logs the settings all the same.
        QVERIFY(boardShows(toSlow, settings, exitCode == 0 ? QStringLiteral("<- \"v\"") : QStringLiteral(" line: ")));
    }

    // A mistaken line leaves its Com number unused: nothing goes out, and the error names the line.
    void aMistakenLineKeepsThePortClosed()
    {
        const QByteArray before = fileBytes(portsFile());
        QVERIFY(writeFile(
            portsFile(),
            QStringLiteral("Com3 = %1 9600,N,8,1\nCom5 = %1 9600,N,7,1 none\n").arg(slowLink()).toLocal8Bit()));
        const ProgramRun versions = run({"--port", "COM5", "versions"});
        QVERIFY(writeFile(portsFile(), before));
        QCOMPARE(versions.exitCode, 3);
        QVERIFY2(versions.err.contains(QStringLiteral("COM5 is not used: in the ports file %1, line 2 \"Com5 = %2 "
                                                      "9600,N,7,1 none\": line settings are written rate,parity,8,stop")
                                           .arg(portsFile(), slowLink())),
                 qPrintable(versions.err));
        QVERIFY2(versions.err.contains(QLatin1String("Com5 stays unused until the line is mended")),
                 qPrintable(versions.err));
        // Nothing reached the board: its log gains no line at all.
        QTest::qWait(200);
        const QString log = m_slow.standardError();
        QVERIFY2(log.isEmpty(), qPrintable(log));
    }
};

QTEST_GUILESS_MAIN(TstCliPortSettings)
#include "tst_cli_port_settings.moc"
