// The line as a technician's line behaves, through the real serial code path on pseudo-terminals: held by
// flow control, paced at a low baud rate, lost while the program runs, refused at open, and full of
// stale bytes when it is opened. The program's windows and korva-cli are driven as a user would.
#include "app/gui/FrmConf_KORVA.h"
#include "config/gui/FrmCnfCom_KORVA.h"
#include "core/KorvaContext.h"
#include "link/gui/FrmPCSerial_KORVA.h"
#include "link/ports/PcSerialChoice.h"
#include "tests/support/PtyDevice.h"
#include "tests/support/TestSupport.h"
#include "ui_FrmConf_KORVA.h"
#include "ui_FrmPCSerial_KORVA.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString CommandError = QStringLiteral("Command execution error!");
const QString LostCom1 = QStringLiteral("The serial line to Com1 was lost: the adapter was unplugged or the device "
                                        "side closed. The program reopens it by itself as soon as the same adapter "
                                        "is back.");
constexpr char Xoff = 0x13;
constexpr char Xon = 0x11;

QByteArray replyOf(const CommandExchange &exchange)
{
    return exchange.last().reply;
}

// The program's link on Com1, with a device played by the test at the other end.
struct ScriptedLine
{
    explicit ScriptedLine(const QString &settings = QStringLiteral("19200,N,8,1"), qint16 flow = 0,
                          int timeoutMs = 1000)
    {
        hideRealPorts();
        opened = device.isOpen() && link.openOn(device.slavePath(), settings, flow);
        link.exchange.TimerOut.setInterval(timeoutMs);
    }
    bool transact(const QString &command) { return link.exchange.Transact(command).accepted(); }

    PtyDevice device; // declared first, so the port closes before the terminal goes
    LinkHarness link;
    bool opened = false;
};

// The whole program, with Com1 on a device played by the test.
struct Program
{
    Program()
    {
        hideRealPorts();
        device->mapToPort(1);
        window = std::make_unique<FrmConf_KORVA>(context, folder.path());
        window->show();
    }

    bool confirmSerialWindow(QString *preselected = nullptr)
    {
        // After the confirmation the program asks the device for its versions: answered here, then
        // forgotten, so that each case sees only the commands of its own.
        device->queueReply("1 VEM02 2.1 >");
        const bool acted = actInWindow<FrmPCSerial_KORVA>(window->ui().MnuSeriale, [&](FrmPCSerial_KORVA &serial) {
            if (preselected)
                *preselected = serial.ui().CmbBoxPCLine->currentText();
            serial.ui().CmdBtnOk->click();
        });
        device->forgetReceived();
        return acted;
    }

    bool deviceMenusEnabled(bool enabled) const
    {
        for (QAction *entry : window->deviceMenuEntries()) {
            if (entry->isEnabled() != enabled)
                return false;
        }
        return true;
    }

    std::unique_ptr<PtyDevice> device = std::make_unique<PtyDevice>();
    QTemporaryDir folder;
    RecordingPresenter presenter;
    KorvaContext context{&presenter};
    std::unique_ptr<FrmConf_KORVA> window;
};

using CliResult = ProgramRun;

QString groupOf(const QString &path)
{
    struct stat status
    {
    };
    if (::stat(path.toLocal8Bit().constData(), &status) != 0)
        return QString();
    const group *entry = ::getgrgid(status.st_gid);
    return entry ? QString::fromLocal8Bit(entry->gr_name) : QString::number(status.st_gid);
}

// Runs one test function of this suite as the unprivileged user "nobody" (no groups), from a copy in a
// folder that user may enter: the build folder may lie where it cannot go. The run, or an empty one
// with *skipReason set when it could not be started.
ProgramRun runTestAsNobody(const QString &testFunction, QString *skipReason)
{
    QTemporaryDir folder;
    const QString copy = folder.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    if (!folder.isValid()
        || !QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                     | QFile::ReadOther | QFile::ExeOther)
        || !QFile::copy(QCoreApplication::applicationFilePath(), copy)) {
        *skipReason = QStringLiteral("no copy of the suite for another user");
        return {};
    }
    // The leak checker needs rights that nobody lacks; the home and runtime folders are not its own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    environment.insert(QStringLiteral("HOME"), folder.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const ProgramRun run =
        runProgram(QStringLiteral("setpriv"), {"--reuid=65534", "--regid=65534", "--clear-groups", copy, testFunction},
                   environment);
    if (run.exitCode == 126 || run.exitCode == 127 || run.exitCode == -1)
        *skipReason = QStringLiteral("the suite could not be started as nobody: ") + run.err;
    return run;
}

} // namespace

class TstLine : public QObject
{
    Q_OBJECT

private slots:
    void init() { hideRealPorts(); }

    // XOFF from the device holds the line; the program waits within the sending bound for XON.
    void flowControlHoldsAreWaitedFor_data()
    {
        QTest::addColumn<int>("xonAfterMs");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("released within the bound") << 500 << true;
        QTest::newRow("held past the bound") << SerialPort::HoldLimitMs + 1500 << false;
    }
    void flowControlHoldsAreWaitedFor()
    {
        QFETCH(int, xonAfterMs);
        QFETCH(bool, accepted);
        ScriptedLine line(QStringLiteral("19200,N,8,1"), 1);
        QVERIFY(line.opened);
        line.device.send(QByteArray(1, Xoff));
        QVERIFY(line.device.waitUntilSent(2000));
        QTest::qWait(50); // the terminal has taken the XOFF in
        line.device.queueReply("1 A>");
        line.device.send(QByteArray(1, Xon), xonAfterMs);

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(line.transact(QStringLiteral("v")), accepted);
        const qint64 waited = clock.elapsed();
        qInfo("the exchange ended after %lld ms", static_cast<long long>(waited));
        QVERIFY(line.link.port.isOpen()); // a hold is no lost line
        QVERIFY(line.link.context.PortReady);
        QVERIFY(!line.link.port.lineWasLost());
        if (accepted) {
            QVERIFY(waited >= xonAfterMs - 50);
            QCOMPARE(replyOf(line.link.exchange), QByteArray("1 A>"));
            QVERIFY(line.link.presenter.shown.isEmpty());
            QCOMPARE(line.device.commands(), QList<QByteArray>{"v"});
            return;
        }
        QVERIFY(waited >= SerialPort::HoldLimitMs - 50);
        QVERIFY(line.link.exchange.last().outcome == CommandExchange::Outcome::HeldByFlowControl);
        QCOMPARE(textsOf(line.link.presenter), QStringList{CommandError});
        QCOMPARE(line.link.log.entries.size(), 2);

        // Once released, the next exchange works, and the held command never reaches the device.
        QVERIFY(line.device.waitUntilSent(10000));
        QTest::qWait(50);
        QVERIFY(line.transact(QStringLiteral("z")));
        QCOMPARE(replyOf(line.link.exchange), QByteArray("1 A>"));
        QCOMPARE(line.device.commands(), QList<QByteArray>{"z"});
    }

    // At 600 baud a 97-character command takes 1.6 s on the wire: the reply timer starts only then.
    void theReplyTimerStartsWhenTheCommandHasLeft_data()
    {
        QTest::addColumn<int>("thinkingMs");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("answer within the time-out of its departure") << 500 << true;
        QTest::newRow("answer after it") << 2500 << false;
    }
    void theReplyTimerStartsWhenTheCommandHasLeft()
    {
        QFETCH(int, thinkingMs);
        QFETCH(bool, accepted);
        const int timeoutMs = 1000;
        ScriptedLine line(QStringLiteral("600,N,8,1"), 0, timeoutMs);
        QVERIFY(line.opened);
        const QString command = QStringLiteral("L ") + QString(95, QLatin1Char('k'));
        const int wireMs = line.link.port.wireTimeMs(command.size() + 1);
        QCOMPARE(wireMs, 1634); // 98 characters of 10 bits at 600 baud
        // A pseudo-terminal passes the command at once; the device answers as if it had come at 600 baud.
        line.device.queueReply("1 >", wireMs + thinkingMs);

        int ticks = 0; // the event loop keeps turning while the command is on its way
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(50);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(line.transact(command), accepted);
        const qint64 waited = clock.elapsed();
        ticker.stop();
        qInfo("ended after %lld ms, %d ticks", static_cast<long long>(waited), ticks);
        QVERIFY(ticks >= 10);
        if (accepted) {
            // Well past the plain time-out; the device's own timer may fire a little early.
            QVERIFY(waited >= (wireMs + thinkingMs) * 9 / 10);
            QVERIFY(waited > timeoutMs + thinkingMs);
            QCOMPARE(replyOf(line.link.exchange), QByteArray("1 >"));
        } else {
            QVERIFY(waited >= wireMs + timeoutMs - 50);
            QCOMPARE(line.link.exchange.last().reply.size(), qsizetype(0));
            QCOMPARE(textsOf(line.link.presenter), QStringList{CommandError});
            QVERIFY(line.device.waitUntilSent(10000));
        }
    }

    // Each command's departure counts from its own sending: answers that came early (a pseudo-terminal
    // passes bytes at once) must not pile up wire time until a silent device looks like a held line.
    void aSilentDeviceAfterQuickAnswersTimesOutAndIsNotTakenForAHold()
    {
        ScriptedLine line(QStringLiteral("600,N,8,1"), 0, 300);
        QVERIFY(line.opened);
        const QString command = QStringLiteral("L ") + QString(95, QLatin1Char('k'));
        line.device.queueReply("1 >");
        line.device.queueReply("1 >");
        QVERIFY(line.transact(command));
        QVERIFY(line.transact(command));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!line.transact(command));
        const qint64 waited = clock.elapsed();
        QVERIFY(line.link.exchange.last().outcome != CommandExchange::Outcome::HeldByFlowControl);
        QVERIFY(waited >= line.link.port.wireTimeMs(command.size() + 1) + 300 - 50);
        QCOMPARE(textsOf(line.link.presenter), QStringList{CommandError});
    }

    void bytesQueuedBeforeTheFirstOpenAreDropped()
    {
        PtyDevice device;
        QVERIFY(device.isOpen());
        device.send("1 stale reply>0 half");
        QVERIFY(device.waitUntilSent(2000));
        LinkHarness link;
        link.exchange.TimerOut.setInterval(1000);
        QVERIFY(link.openOn(device.slavePath()));
        device.queueReply("1 VEM02 2.1 >");
        QVERIFY(link.exchange.Transact(QStringLiteral("v")).accepted());
        QCOMPARE(replyOf(link.exchange), QByteArray("1 VEM02 2.1 >"));
        QVERIFY(link.presenter.shown.isEmpty());
    }

    void aLossDuringAnExchangeEndsItAndIsToldOnce()
    {
        ScriptedLine line(QStringLiteral("19200,N,8,1"), 0, 60000);
        QVERIFY(line.opened);
        line.device.queueReply("1 1");
        QTimer::singleShot(200, &line.device, &PtyDevice::hangUp);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!line.transact(QStringLiteral("z")));
        QVERIFY(clock.elapsed() < 30000); // ended by the loss, not by the reply timer
        QVERIFY(!line.link.port.isOpen());
        QVERIFY(line.link.port.lineWasLost());
        QTest::qWait(200);
        QCOMPARE(textsOf(line.link.presenter), QStringList{LostCom1});
        QCOMPARE(line.link.presenter.shown.first().icon, MessageIcon::Error);
        QCOMPARE(line.link.log.entries.last().data, QStringLiteral("1 1\r\n"));
    }

    void aLossBetweenExchangesIsToldWhenItHappens()
    {
        ScriptedLine line;
        QVERIFY(line.opened);
        QSignalSpy reported(&line.link.session, &LinkSession::lineLost);
        line.device.queueReply("1 A>");
        QVERIFY(line.transact(QStringLiteral("v")));
        line.device.hangUp();
        QVERIFY(waitUntil([&] { return !line.link.presenter.shown.isEmpty(); }, 5000));
        QTest::qWait(200);
        QCOMPARE(textsOf(line.link.presenter), QStringList{LostCom1});
        QCOMPARE(reported.size(), 1);
        QCOMPARE(reported.first().first().toBool(), false); // not during an exchange
        QVERIFY(!line.link.port.isOpen());
    }

    // The program as the user sees it: no box (the status line and the log say it while the program
    // waits for the adapter), the device menus off, and one Confirm of the serial window, which offers
    // the same port, brings everything back.
    void theProgramRecoversFromALostAdapter()
    {
        Program program;
        QVERIFY(program.confirmSerialWindow());
        QVERIFY(program.context.PortReady);
        QVERIFY(program.deviceMenusEnabled(true));
        program.presenter.shown.clear();

        program.device->hangUp();
        QVERIFY(waitUntil([&] { return !program.context.PortReady; }, 5000));
        QTest::qWait(200);
        QCOMPARE(textsOf(program.presenter), QStringList{});
        QVERIFY(!program.context.PortReady);
        QVERIFY(program.deviceMenusEnabled(false));

        // The adapter comes back on the same port.
        program.device = std::make_unique<PtyDevice>();
        program.device->mapToPort(1);
        QString preselected;
        QVERIFY(program.confirmSerialWindow(&preselected));
        QCOMPARE(preselected, QStringLiteral("Com1"));
        QVERIFY(program.context.PortReady);
        QVERIFY(program.deviceMenusEnabled(true));
        program.device->queueReply("1 VEM02 2.1 >");
        QVERIFY(program.window->exchange().Transact(QStringLiteral("v")).accepted());
    }

    void anOpenWindowEndsItsSequenceWhenTheLineGoesAway()
    {
        Program program;
        QVERIFY(program.confirmSerialWindow());
        program.presenter.shown.clear();
        program.device->queueReply("1 A >");
        program.device->queueReply("1 19200 >");
        connect(program.device.get(), &PtyDevice::commandReceived, this, [&](const QByteArray &command) {
            if (command == "p")
                QTimer::singleShot(100, program.device.get(), &PtyDevice::hangUp);
        });
        QVERIFY(actInWindow<FrmCnfCom_KORVA>(program.window->ui().MnuCnfCom, [&](FrmCnfCom_KORVA &window) {
            QPushButton *read = window.findChild<QPushButton *>(QStringLiteral("CmdBtnGetCnf"));
            QVERIFY(read);
            read->click();
        }));
        QCOMPARE(program.device->commands(), (QList<QByteArray>{"c", "r", "p"}));
        QTest::qWait(200);
        QCOMPARE(textsOf(program.presenter), QStringList{LostCom1});
        QVERIFY(!program.context.PortReady);
        QVERIFY(program.deviceMenusEnabled(false));
        QVERIFY(!program.context.Busy());
    }

    // A port held by another program is named as such, at opening (empty list) and at Confirm (216).
    void theSerialWindowSaysWhyAPortWillNotOpen()
    {
        PtyDevice device;
        device.mapToPort(1);
        const QString held =
            QStringLiteral("Com1 (%1): in use by another program; close it and try again.").arg(device.slavePath());
        RecordingPresenter presenter;
        KorvaContext context(&presenter);
        context.Settings.LanguageOffset = 10000;
        PortLine port;
        {
            SerialPort other;
            QVERIFY(other.OpenPort(1, QStringLiteral("19200,N,8,1"), 0));
            FrmPCSerial_KORVA window(context, port);
            QCOMPARE(window.ui().CmbBoxPCLine->count(), 0);
            window.show();
            QVERIFY(waitUntil([&] { return !presenter.shown.isEmpty(); }, 5000));
            QCOMPARE(textsOf(presenter), QStringList{QStringLiteral("No serial line can be opened:\n") + held});
            window.ui().CmdBtnOk->click();
            QCOMPARE(presenter.shown.size(), 2);
            QCOMPARE(presenter.shown[1].text, presenter.shown[0].text);
            QVERIFY(window.isVisible());
        }
        presenter.shown.clear();
        FrmPCSerial_KORVA window(context, port);
        QCOMPARE(window.ui().CmbBoxPCLine->currentText(), QStringLiteral("Com1"));
        SerialPort other; // takes the port between the listing and the confirmation
        QVERIFY(other.OpenPort(1, QStringLiteral("19200,N,8,1"), 0));
        window.ui().CmdBtnOk->click();
        QCOMPARE(textsOf(presenter), QStringList{QStringLiteral("Open serial line error!\n\n") + held});
        QVERIFY(!context.PortReady);
    }

    void aPermissionProblemNamesTheGroupToJoin()
    {
        if (::geteuid() == 0) {
            // Root opens any device: the window is tried by this suite itself, run as nobody.
            QString skipReason;
            const ProgramRun child =
                runTestAsNobody(QStringLiteral("aPermissionProblemNamesTheGroupToJoin"), &skipReason);
            if (!skipReason.isEmpty())
                QSKIP(qPrintable(skipReason));
            QVERIFY2(child.exitCode == 0, qPrintable(child.out + child.err));
            QVERIFY2(child.out.contains(QLatin1String("PASS   : TstLine::aPermissionProblemNamesTheGroupToJoin()")),
                     qPrintable(child.out));
            return;
        }
        PtyDevice device;
        device.mapToPort(2);
        // Owner shut out, group allowed: the account is told to join the group.
        QVERIFY(QFile::setPermissions(device.slavePath(), QFileDevice::ReadGroup | QFileDevice::WriteGroup));
        RecordingPresenter presenter;
        KorvaContext context(&presenter);
        context.Settings.LanguageOffset = 0;
        PortLine port;
        FrmPCSerial_KORVA window(context, port);
        window.show();
        QVERIFY(waitUntil([&] { return !presenter.shown.isEmpty(); }, 5000));
        const QString text = presenter.shown.first().text;
        QVERIFY2(text.contains(QStringLiteral("Com2 (%1): accesso negato").arg(device.slavePath())), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("gruppo \"%1\"").arg(groupOf(device.slavePath()))), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("uscire dalla sessione e rientrare")), qPrintable(text));
    }

    void korvaCliExplainsAPortItMayNotOpen()
    {
        PtyDevice device;
        const QString cli = QStringLiteral(KORVA_CLI_PATH);
        QStringList command{cli, QStringLiteral("--port"), device.slavePath(), QStringLiteral("versions")};
        QString program;
        if (::geteuid() == 0) {
            // As nobody, on a device that its group may read and write, as serial devices are.
            QVERIFY(QFile::setPermissions(device.slavePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                  | QFileDevice::ReadGroup | QFileDevice::WriteGroup));
            program = QStringLiteral("setpriv");
            command = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                  QStringLiteral("--clear-groups")}
                      + command;
        } else {
            QVERIFY(QFile::setPermissions(device.slavePath(), QFileDevice::ReadGroup | QFileDevice::WriteGroup));
            program = command.takeFirst();
        }
        const CliResult result = runProgram(program, command);
        if (result.exitCode == 126 || result.exitCode == 127 || result.exitCode == -1)
            QSKIP(qPrintable(QStringLiteral("korva-cli could not be started as another user: ") + result.err));
        QCOMPARE(result.exitCode, 3);
        QVERIFY2(result.err.contains(QStringLiteral("access denied")), qPrintable(result.err));
        QVERIFY2(result.err.contains(QStringLiteral("group \"%1\"").arg(groupOf(device.slavePath()))),
                 qPrintable(result.err));
        QVERIFY2(result.err.contains(QStringLiteral("log out and log in again")), qPrintable(result.err));
    }

    void korvaCliExplainsAHeldPort()
    {
        PtyDevice device;
        device.mapToPort(1);
        SerialPort other;
        QVERIFY(other.OpenPort(1, QStringLiteral("19200,N,8,1"), 0));
        const CliResult result = runProgram(QStringLiteral(KORVA_CLI_PATH),
                                            {QStringLiteral("--port"), device.slavePath(), QStringLiteral("versions")});
        QCOMPARE(result.exitCode, 3);
        QVERIFY2(result.err.contains(QStringLiteral("in use by another program, tst_line (process %1); close it")
                                         .arg(QCoreApplication::applicationPid())),
                 qPrintable(result.err));
    }

    // Where the system tells who has the port open, the message names each of them: here another
    // korva-cli that pings the simulated board, and the board itself, which keeps its end open.
    void korvaCliNamesTheProgramsHoldingAPort()
    {
        SimProcess sim;
        QVERIFY(sim.start());
        QProcess holder;
        holder.start(QStringLiteral(KORVA_CLI_PATH), {QStringLiteral("--port"), sim.path(), QStringLiteral("ping"),
                                                      QStringLiteral("-c"), QStringLiteral("600")});
        QVERIFY(holder.waitForReadyRead(20000)); // its first round trip is done: it holds the port
        const qint64 holderId = holder.processId();
        const CliResult result = runProgram(QStringLiteral(KORVA_CLI_PATH),
                                            {QStringLiteral("--port"), sim.path(), QStringLiteral("versions")});
        holder.terminate();
        QVERIFY(holder.waitForFinished(20000));
        QCOMPARE(result.exitCode, 3);
        for (const QString &named : {QStringLiteral("korva-cli (process %1)").arg(holderId),
                                     QStringLiteral("korva-sim (process %1)").arg(sim.processId())})
            QVERIFY2(result.err.contains(named), qPrintable(named + QStringLiteral(" not in: ") + result.err));
        QVERIFY2(result.err.contains(QStringLiteral("in use by another program, ")), qPrintable(result.err));
    }

    void pingTimesEachRoundTrip_data()
    {
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("summary");
        QTest::newRow("answering device") << QStringList{} << 0 << "3 sent, 3 answered, 0 lost (0%)";
        QTest::newRow("silent device") << QStringList{QStringLiteral("--silent")} << 1
                                       << "3 sent, 0 answered, 3 lost (100%)";
    }
    void pingTimesEachRoundTrip()
    {
        QFETCH(QStringList, simOptions);
        QFETCH(int, exitCode);
        QFETCH(QString, summary);
        SimProcess sim;
        QVERIFY(sim.start(simOptions));
        const CliResult result = runProgram(QStringLiteral(KORVA_CLI_PATH),
                                            {QStringLiteral("--port"), sim.path(), QStringLiteral("--timeout"),
                                             QStringLiteral("300"), QStringLiteral("ping"), QStringLiteral("-c"),
                                             QStringLiteral("3"), QStringLiteral("-i"), QStringLiteral("0")});
        QCOMPARE(result.exitCode, exitCode);
        const QStringList lines = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(lines.contains(summary), qPrintable(result.out));
        const qsizetype replies =
            lines.filter(QRegularExpression(QStringLiteral("^reply from .*: seq=\\d time=[0-9.]+ ms$"))).size();
        QCOMPARE(replies, exitCode == 0 ? 3 : 0);
        if (exitCode == 0) {
            const QRegularExpression statistics(
                QStringLiteral("^round-trip min/avg/max/mdev = ([0-9.]+)/([0-9.]+)/([0-9.]+)/([0-9.]+) ms$"));
            const QStringList found = lines.filter(statistics);
            QCOMPARE(found.size(), 1);
            const QRegularExpressionMatch match = statistics.match(found.first());
            QVERIFY(match.captured(1).toDouble() <= match.captured(2).toDouble());
            QVERIFY(match.captured(2).toDouble() <= match.captured(3).toDouble());
            QVERIFY(result.err.isEmpty());
        } else {
            QVERIFY2(result.err.contains(QStringLiteral("3 of 3 sent got no accepted reply")), qPrintable(result.err));
        }
    }

    void pingRefusesBadArguments()
    {
        for (const QStringList &arguments :
             {QStringList{"-c", "0"}, QStringList{"-c"}, QStringList{"-x", "1"}, QStringList{"-i", "-5"}}) {
            const CliResult result =
                runProgram(QStringLiteral(KORVA_CLI_PATH), QStringList{QStringLiteral("ping")} + arguments);
            QCOMPARE(result.exitCode, 2);
        }
    }

    void korvaCliReportsALostLine()
    {
        SimProcess sim;
        QVERIFY(sim.start());
        const CliResult result =
            runProgram(QStringLiteral(KORVA_CLI_PATH),
                       {QStringLiteral("--port"), sim.path(), QStringLiteral("ping"), QStringLiteral("-c"),
                        QStringLiteral("1000"), QStringLiteral("-i"), QStringLiteral("20")},
                       QProcessEnvironment::systemEnvironment(), 60000, [&] {
                           QTest::qWait(1500); // some round trips first
                           sim.stop();
                       });
        QCOMPARE(result.exitCode, 3);
        QVERIFY2(result.err.contains(QStringLiteral("line lost")), qPrintable(result.err));
        QVERIFY2(result.out.contains(QStringLiteral("reply from")), qPrintable(result.out));
    }
};

QTEST_MAIN(TstLine)
#include "tst_line.moc"
