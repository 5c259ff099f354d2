// The main window's status line: which port, with which settings, and how the device behaves, from the
// confirmation of the serial window on, through the real serial code path against korva-sim and against
// a device played by the test, in both languages.
#include "app/gui/FrmConf_KORVA.h"
#include "core/KorvaContext.h"
#include "link/gui/FrmPCSerial_KORVA.h"
#include "link/session/LinkStatus.h"
#include "tests/support/PtyDevice.h"
#include "tests/support/TestSupport.h"
#include "ui_FrmConf_KORVA.h"
#include "ui_FrmPCSerial_KORVA.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString Confirmed = QStringLiteral("Configuration and open serial line correctly executed.");
const QString CommandError = QStringLiteral("Command execution error!");
constexpr int ShortReplyLimitMs = 400;

// The whole program with Com1 on the device at devicePath; no settings file, so English and 19200,N,8,1.
struct Program
{
    explicit Program(const QString &devicePath)
    {
        hideRealPorts();
        qputenv("KORVA_COM1", devicePath.toLocal8Bit());
        window = std::make_unique<FrmConf_KORVA>(context, folder.path());
        window->exchange().TimerOut.setInterval(ShortReplyLimitMs);
        window->show();
    }
    bool confirm()
    {
        return actInWindow<FrmPCSerial_KORVA>(window->ui().MnuSeriale,
                                              [](FrmPCSerial_KORVA &serial) { serial.ui().CmdBtnOk->click(); });
    }
    QString status() const { return window->ui().LblLinkStatus->fullText(); }
    // What the status line shows at the window's present width.
    QString shownStatus() const { return window->ui().LblLinkStatus->text(); }

    QTemporaryDir folder;
    RecordingPresenter presenter;
    KorvaContext context{&presenter};
    std::unique_ptr<FrmConf_KORVA> window;
};

QString englishLine(const QString &path, const QString &state)
{
    return QStringLiteral("%2 \u2014 Com1 (%1) 19200,N,8,1, flow control: None").arg(path, state);
}

QString italianLine(const QString &path, const QString &state)
{
    return QStringLiteral("%2 \u2014 Com1 (%1) 19200,N,8,1, controllo di flusso: Nessuno").arg(path, state);
}

} // namespace

class TstLinkStatus : public QObject
{
    Q_OBJECT

    // At the window's default size the status line shows its state first: whole when it names the
    // device's versions (their end, the firmware, is the point of the line), and otherwise at least as
    // far as the window allows, its end marked by "…" and the whole line in the tooltip. Nothing is
    // clipped unmarked.
    static void expectStateSeen(const Program &program, const QString &state)
    {
        const ElidedLabel &label = *program.window->ui().LblLinkStatus;
        QCOMPARE(program.window->size(), QSize(629, 380));
        const QString shown = program.shownStatus();
        QVERIFY2(label.fontMetrics().horizontalAdvance(shown) <= label.contentsRect().width(), qPrintable(shown));
        const QString whole = program.status();
        QCOMPARE(label.toolTip(), whole);
        if (shown != whole) {
            QVERIFY2(shown.endsWith(QChar(0x2026)) && whole.startsWith(shown.chopped(1)), qPrintable(shown));
            qInfo("cut at %lld of %lld characters: \"%s\"", qlonglong(shown.size() - 1), qlonglong(whole.size()),
                  qPrintable(shown));
        }
        if (state.contains(QLatin1String("hardware")))
            QVERIFY2(shown.startsWith(state), qPrintable(shown));
    }

private slots:
    void beforeAnyConfirmationNoPortIsChosen()
    {
        Program program(QStringLiteral("/nonexistent/korva/1"));
        QCOMPARE(program.status(), QStringLiteral("No port chosen: choose one in Program, Serial line"));
        program.window->ui().MnuItaliano->trigger();
        QCOMPARE(program.status(), QStringLiteral("Nessuna porta scelta: sceglierla in Programma, Seriale"));
    }

    // After Confirm the program asks the device for its versions once, without a box of its own, and the
    // line tells an answering device from a port that is merely open.
    void theConfirmationTellsHowTheDeviceAnswers_data()
    {
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("italian");
        QTest::newRow("answering") << QStringList{"--hardware", "HW-7", "--firmware", "FW-8"}
                                   << "device answering (hardware HW-7, firmware FW-8)"
                                   << "il dispositivo risponde (hardware HW-7, firmware FW-8)";
        const QString silentEnglish = QStringLiteral("port open but no answer: no reply within %1 ms to \"v\" (device "
                                                     "off or unplugged, or another baud rate?)")
                                          .arg(ShortReplyLimitMs);
        const QString silentItalian = QStringLiteral("porta aperta, nessuna risposta entro %1 ms a \"v\" (dispositivo "
                                                     "spento o scollegato, o un altro baud rate?)")
                                          .arg(ShortReplyLimitMs);
        QTest::newRow("silent") << QStringList{"--silent"} << silentEnglish << silentItalian;
        // A board set to another rate takes the command for noise: the same silence.
        QTest::newRow("wrong baud") << QStringList{"--line-baud", "9600"} << silentEnglish << silentItalian;
        QTest::newRow("refusing") << QStringList{"--refuse", "v"} << "the device refused \"v\" (reply \"0 >\")"
                                  << "il dispositivo ha rifiutato \"v\" (risposta \"0 >\")";
        QTest::newRow("garbled") << QStringList{"--wrong-first", "X"}
                                 << "the reply to \"v\" does not begin with 1 (reply \"X VEM02-B 2.07 >\"): another "
                                    "baud rate or parity?"
                                 << "la risposta a \"v\" non inizia con 1 (risposta \"X VEM02-B 2.07 >\"): un altro "
                                    "baud rate o parit\u00e0?";
    }
    void theConfirmationTellsHowTheDeviceAnswers()
    {
        QFETCH(QStringList, simOptions);
        QFETCH(QString, english);
        QFETCH(QString, italian);
        SimProcess sim;
        QVERIFY(sim.start(simOptions));
        Program program(sim.path());

        QVERIFY(program.confirm());
        QVERIFY(program.context.PortReady);
        QCOMPARE(textsOf(program.presenter), QStringList{Confirmed}); // no box beyond the confirmation
        QCOMPARE(program.status(), englishLine(sim.path(), english));
        // The question is in the traffic log like every exchange.
        QVERIFY(program.window->ui().RichTxtComm->toPlainText().startsWith(QStringLiteral("PC -> KORVA :  v")));

        // The line follows the language at once.
        program.window->ui().MnuItaliano->trigger();
        QCOMPARE(program.status(), italianLine(sim.path(), italian));
        expectStateSeen(program, italian);
        program.window->ui().MnuInglese->trigger();
        QCOMPARE(program.status(), englishLine(sim.path(), english));
        expectStateSeen(program, english);
    }

    // A failed exchange of a window is still told by message 105, and the status line says what kind of
    // failure it was; the next accepted exchange brings "answering" back.
    void aFailedExchangeSaysWhichKindOfFailure_data()
    {
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("accepted"); // what Transact returns
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("italian");
        QTest::newRow("refused") << QStringList{"--refuse", "A"} << "A 200" << false
                                 << "the device refused \"A 200\" (reply \"0 >\")"
                                 << "il dispositivo ha rifiutato \"A 200\" (risposta \"0 >\")";
        QTest::newRow("no reply") << QStringList{"--silent"} << "c" << false
                                  << QStringLiteral("port open but no answer: no reply within %1 ms to \"c\" (device "
                                                    "off or unplugged, or another baud rate?)")
                                         .arg(ShortReplyLimitMs)
                                  << QStringLiteral("porta aperta, nessuna risposta entro %1 ms a \"c\" (dispositivo "
                                                    "spento o scollegato, o un altro baud rate?)")
                                         .arg(ShortReplyLimitMs);
        QTest::newRow("without prompt") << QStringList{"--no-prompt", "5"} << "c" << true
                                        << "reply to \"c\" without prompt (reply \"1 ABC\")"
                                        << "risposta a \"c\" senza prompt (risposta \"1 ABC\")";
    }
    void aFailedExchangeSaysWhichKindOfFailure()
    {
        QFETCH(QStringList, simOptions);
        QFETCH(QString, command);
        QFETCH(bool, accepted);
        QFETCH(QString, english);
        QFETCH(QString, italian);
        SimProcess sim;
        QVERIFY(sim.start(simOptions));
        LinkHarness link;
        LinkStatus status(link.context, link.session);
        QVERIFY(link.openOn(sim.path()));
        link.exchange.TimerOut.setInterval(ShortReplyLimitMs);

        QCOMPARE(link.exchange.Transact(command).accepted(), accepted);
        QCOMPARE(textsOf(link.presenter), accepted ? QStringList{} : QStringList{CommandError});
        QCOMPARE(link.session.state(), LinkSession::State::OpenWithoutAnswer);
        QCOMPARE(status.stateText(), english);
        link.context.setLanguageOffset(0);
        QCOMPARE(status.stateText(), italian);
    }

    void anAcceptedExchangeAfterAFailureShowsTheDeviceAnsweringAgain()
    {
        SimProcess sim;
        QVERIFY(sim.start(
            {QStringLiteral("--refuse"), QStringLiteral("A"), QStringLiteral("--hardware"), QStringLiteral("HW-3")}));
        Program program(sim.path());
        QVERIFY(program.confirm());
        QVERIFY(!program.window->exchange().Transact(QStringLiteral("A 200")).accepted());
        QCOMPARE(program.status(),
                 englishLine(sim.path(), QStringLiteral("the device refused \"A 200\" (reply \"0 >\")")));
        QCOMPARE(textsOf(program.presenter), (QStringList{Confirmed, CommandError}));

        // Versions heard at the confirmation are still known when "c" is accepted.
        QVERIFY(program.window->exchange().Transact(QStringLiteral("c")).accepted());
        QCOMPARE(program.status(),
                 englishLine(sim.path(), QStringLiteral("device answering (hardware HW-3, firmware 2.07)")));
    }

    // Flow control that keeps the command in the PC: the line says the line is held.
    void aHeldLineIsNamed()
    {
        PtyDevice device;
        LinkHarness link;
        LinkStatus status(link.context, link.session);
        hideRealPorts();
        QVERIFY(link.openOn(device.slavePath(), QStringLiteral("19200,N,8,1"), 1));
        device.send(QByteArray(1, 0x13)); // XOFF
        QVERIFY(device.waitUntilSent(2000));
        QTest::qWait(50); // the terminal has taken the XOFF in
        QVERIFY(!link.exchange.Transact(QStringLiteral("z")).accepted());
        QCOMPARE(link.exchange.last().outcome, CommandExchange::Outcome::HeldByFlowControl);
        QCOMPARE(textsOf(link.presenter), QStringList{CommandError});
        QCOMPARE(status.stateText(), QStringLiteral("line held by flow control: \"z\" could not be sent"));
    }

    // A failed opening names the port that was tried.
    void aConfirmationThatCannotOpenSaysSo()
    {
        PtyDevice device;
        Program program(device.slavePath());
        SerialPort other; // another program holds the port between the listing and the confirmation
        QVERIFY(actInWindow<FrmPCSerial_KORVA>(program.window->ui().MnuSeriale, [&](FrmPCSerial_KORVA &serial) {
            QVERIFY(other.OpenPort(1, QStringLiteral("19200,N,8,1"), 0));
            serial.ui().CmdBtnOk->click();
        }));
        QVERIFY(!program.context.PortReady);
        QCOMPARE(program.status(), englishLine(device.slavePath(), QStringLiteral("could not be opened")));
        QVERIFY(device.commands().isEmpty());
    }
};

QTEST_MAIN(TstLinkStatus)
#include "tst_link_status.moc"
