// The life of a connection without any window: a link session on korva-sim links that come and go, as
// the program drives it (a confirmed port, asked for its versions, waited for after a loss) and as
// korva-cli drives it (opened by path, waiting for the port to appear, no recovery).
#include "core/KorvaContext.h"
#include "link/gui/ExchangeMessages.h"
#include "link/session/LinkSession.h"
#include "tests/support/TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using State = LinkSession::State;

QStringList simOn(const QString &link, const QString &hardware, const QStringList &more = {})
{
    return QStringList{QStringLiteral("--link"),     link,
                       QStringLiteral("--hardware"), hardware,
                       QStringLiteral("--firmware"), QStringLiteral("2.07"),
                       QStringLiteral("--log")}
           + more;
}

// A session as the main window holds it, with its states recorded as they change.
struct Session
{
    Session()
    {
        hideRealPorts();
        qputenv("KORVA_COM1", link().toLocal8Bit());
        context.setLanguageOffset(10000);
        QObject::connect(&session, &LinkSession::stateChanged, [this](State state) { states.append(state); });
    }
    QString link() const { return links.filePath(QStringLiteral("adapter")); }

    // The serial window's confirmation of Com1: the port opened, then the session told.
    void confirm()
    {
        PcSerialChoice choice;
        choice.port = 1;
        choice.baud = QStringLiteral("19200");
        choice.parity = QStringLiteral("N");
        choice.stopBits = QStringLiteral("1");
        const bool opened = session.port().OpenPort(1, choice.lineSettings(), 0);
        session.confirmed(choice, opened);
    }
    QList<State> takeStates() { return std::exchange(states, {}); }

    QTemporaryDir links;
    RecordingPresenter presenter;
    KorvaContext context{&presenter};
    LinkSession session{context};
    ExchangeMessages messages{context, session};
    QList<State> states;
};

} // namespace

class TstLinkSession : public QObject
{
    Q_OBJECT

private slots:
    // Open, answer, fail, lose, wait, another adapter, back: each change once, in order, with what the
    // state line needs to say it.
    void theProgramsSessionFromConfirmationToReconnection()
    {
        Session s;
        SimProcess first;
        QVERIFY(first.start(
            simOn(s.link(), QStringLiteral("HW-FIRST"), {QStringLiteral("--refuse"), QStringLiteral("A")})));
        s.confirm();
        QCOMPARE(s.takeStates(), (QList<State>{State::Opening, State::Answering}));
        QVERIFY(s.context.PortReady);
        QCOMPARE(s.session.hardware(), QStringLiteral("HW-FIRST"));
        QVERIFY(s.presenter.shown.isEmpty()); // the program's own question shows no box

        // A refusal: open, but not answering; the next accepted exchange answers again.
        QVERIFY(!s.session.exchange().Transact(QStringLiteral("A 200")).accepted());
        QCOMPARE(s.session.state(), State::OpenWithoutAnswer);
        QCOMPARE(s.session.lastFailure().outcome, CommandExchange::Outcome::Refused);
        QCOMPARE(s.session.lastFailure().command, QStringLiteral("A 200"));
        QCOMPARE(textsOf(s.presenter), QStringList{QStringLiteral("Command execution error!")});
        QVERIFY(s.session.exchange().Transact(QStringLiteral("c")).accepted());
        QCOMPARE(s.takeStates(), (QList<State>{State::OpenWithoutAnswer, State::Answering}));
        s.presenter.shown.clear();

        // Lost between exchanges: the wait for the same adapter begins, with no box (the state says it).
        QSignalSpy lost(&s.session, &LinkSession::lineLost);
        first.stop();
        QVERIFY(waitUntil([&] { return s.session.state() == State::LostWaiting; }, 5000));
        QTest::qWait(100);
        QCOMPARE(lost.size(), 1);
        QCOMPARE(lost.first().first().toBool(), false);
        QVERIFY(!s.context.PortReady);
        QVERIFY(s.session.recovery().isWaiting());
        QCOMPARE(textsOf(s.presenter), QStringList{});

        // Another adapter where the lost one stood is reported and not taken; when it goes, the wait goes on.
        AdapterIdentity other;
        other.path = s.link();
        other.description = QStringLiteral("another adapter");
        emit s.session.recovery().otherAdapterFound(other);
        QCOMPARE(s.session.otherAdapter().description, QStringLiteral("another adapter"));
        emit s.session.recovery().otherAdapterGone();

        // The same device comes back on the same link: reopened by itself, asked who it is, trusted.
        QSignalSpy checked(&s.session, &LinkSession::deviceChecked);
        SimProcess again;
        QVERIFY(again.start(simOn(s.link(), QStringLiteral("HW-FIRST"))));
        QVERIFY(waitUntil([&] { return checked.size() == 1; }, 3000));
        QCOMPARE(s.session.deviceCheck(), LinkSession::DeviceCheck::Same);
        QCOMPARE(s.session.state(), State::Reconnected);
        QVERIFY(s.context.PortReady);
        QVERIFY(!s.session.recovery().isWaiting());
        QCOMPARE(s.session.port().settingsInUse().text(), QStringLiteral("19200,N,8,1"));
        QVERIFY(s.session.exchange().Transact(QStringLiteral("c")).accepted());
        QCOMPARE(s.takeStates(), (QList<State>{State::LostWaiting, State::OtherAdapter, State::LostWaiting,
                                               State::Reconnected, State::Reconnected, State::Answering}));
        QCOMPARE(textsOf(s.presenter), QStringList{}); // no box for the loss nor for the return

        // Another device on the same link: not trusted, and no exchange makes it the confirmed one.
        again.stop();
        QVERIFY(waitUntil([&] { return s.session.state() == State::LostWaiting; }, 5000));
        SimProcess swapped;
        QVERIFY(swapped.start(simOn(s.link(), QStringLiteral("HW-OTHER"))));
        QVERIFY(waitUntil([&] { return checked.size() == 2; }, 3000));
        QCOMPARE(s.session.deviceCheck(), LinkSession::DeviceCheck::Other);
        QCOMPARE(s.session.state(), State::OtherDevice);
        QCOMPARE(s.session.heardHardware(), QStringLiteral("HW-OTHER"));
        QCOMPARE(s.session.hardware(), QStringLiteral("HW-FIRST"));
        QVERIFY(!s.context.PortReady);
        QVERIFY(s.session.exchange().Transact(QStringLiteral("v")).accepted());
        QCOMPARE(s.session.state(), State::OtherDevice);

        // The confirmed device comes back after the other one: compared with the confirmed device, not
        // with the one that answered meanwhile; and the other one back again is still another device.
        swapped.stop();
        QVERIFY(waitUntil([&] { return s.session.state() == State::LostWaiting; }, 5000));
        SimProcess original;
        QVERIFY(original.start(simOn(s.link(), QStringLiteral("HW-FIRST"))));
        QVERIFY(waitUntil([&] { return checked.size() == 3; }, 3000));
        QCOMPARE(s.session.deviceCheck(), LinkSession::DeviceCheck::Same);
        QVERIFY(s.context.PortReady);
        original.stop();
        QVERIFY(waitUntil([&] { return s.session.state() == State::LostWaiting; }, 5000));
        SimProcess swappedAgain;
        QVERIFY(swappedAgain.start(simOn(s.link(), QStringLiteral("HW-OTHER"))));
        QVERIFY(waitUntil([&] { return checked.size() == 4; }, 3000));
        QCOMPARE(s.session.deviceCheck(), LinkSession::DeviceCheck::Other);
        QVERIFY(!s.context.PortReady);
    }

    // A loss in the middle of an exchange is that exchange's to tell: once, when it ends.
    void aLossDuringAnExchangeIsToldOnceByIt()
    {
        Session s;
        SimProcess sim;
        QVERIFY(sim.start(simOn(s.link(), QStringLiteral("HW"), {QStringLiteral("--silent")})));
        s.confirm();
        QCOMPARE(s.session.state(), State::OpenWithoutAnswer); // silent: the versions never came
        QSignalSpy lost(&s.session, &LinkSession::lineLost);
        s.session.exchange().TimerOut.setInterval(60000);
        QTimer::singleShot(300, [&] { sim.stop(); });
        const CommandExchange::Result result = s.session.exchange().Transact(QStringLiteral("z"));
        QCOMPARE(result.outcome, CommandExchange::Outcome::LineLost);
        QCOMPARE(lost.size(), 1);
        QCOMPARE(lost.first().first().toBool(), true);
        QCOMPARE(s.session.state(), State::LostWaiting);
        QTest::qWait(100); // nothing queued tells it a second time
        QCOMPARE(textsOf(s.presenter), QStringList{s.messages.lineLostMessage()});
        QVERIFY(s.messages.lineLostMessage().contains(QLatin1String("reopens it by itself")));
    }

    // The user takes the line in hand: the wait ends and the old port is not reopened behind their back.
    void aPortChosenAnewEndsTheWait()
    {
        Session s;
        SimProcess first;
        QVERIFY(first.start(simOn(s.link(), QStringLiteral("HW-FIRST"))));
        s.confirm();
        first.stop();
        QVERIFY(waitUntil([&] { return s.session.state() == State::LostWaiting; }, 5000));
        s.session.choosingAnew();
        QVERIFY(!s.session.recovery().isWaiting());
        SimProcess again;
        QVERIFY(again.start(simOn(s.link(), QStringLiteral("HW-AGAIN"))));
        QTest::qWait(2 * LineRecovery::PollIntervalMs + 300);
        QVERIFY(!s.session.port().isOpen());
        QCOMPARE(s.session.state(), State::LostWaiting);
    }

    void aConfirmationThatCannotOpenLeavesNoPortReady()
    {
        Session s; // nothing at the link
        s.confirm();
        QCOMPARE(s.takeStates(), QList<State>{State::OpenFailed});
        QVERIFY(!s.context.PortReady);
        QVERIFY(!s.session.recovery().hasAdapter());
    }

    // korva-cli's use: a port named by its path, waited for until it appears; a loss ends the session's
    // line without any recovery, and the exchange says so.
    void theCommandLinesSessionWaitsForItsPortAndReportsALoss()
    {
        Session s;
        SimProcess sim;
        QTimer::singleShot(500, [&] { sim.start(simOn(s.link(), QStringLiteral("HW-CLI"))); });
        QVERIFY(s.session.openUntil(SerialPort::NoPortNumber, s.link(), QStringLiteral("9600,E,8,2"), 0,
                                    QDeadlineTimer(10000)));
        QCOMPARE(s.session.state(), State::Opening);
        QCOMPARE(s.session.portName(), s.link());
        QCOMPARE(s.session.port().settingsInUse().text(), QStringLiteral("9600,E,8,2"));
        QVERIFY(s.session.exchange().Transact(QStringLiteral("v")).accepted());
        QCOMPARE(s.session.state(), State::Answering);

        sim.stop();
        QVERIFY(waitUntil([&] { return s.session.state() == State::NoPort; }, 5000));
        QVERIFY(!s.session.recovery().isWaiting()); // nothing confirmed, nothing to wait for
        QCOMPARE(s.session.exchange().Transact(QStringLiteral("v")).outcome, CommandExchange::Outcome::LineLost);

        // A port that never comes: the wait ends at its deadline.
        QElapsedTimer waited;
        waited.start();
        QVERIFY(!s.session.openUntil(SerialPort::NoPortNumber, s.links.filePath(QStringLiteral("never")),
                                     QStringLiteral("19200,N,8,1"), 0, QDeadlineTimer(1200)));
        QVERIFY(waited.elapsed() >= 1100);
        QCOMPARE(s.session.state(), State::OpenFailed);
    }
};

QTEST_MAIN(TstLinkSession)
#include "tst_link_session.moc"
