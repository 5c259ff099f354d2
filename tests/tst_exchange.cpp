// The command exchange, end to end through the real serial code path: the program's port opened on a
// pseudo-terminal whose other end plays the device byte by byte, with the timing each case needs.
#include "core/ProgramTexts.h"
#include "core/TextTable.h"
#include "link/exchange/CommandExchange.h"
#include "link/exchange/SequenceGuard.h"
#include "tests/support/PtyDevice.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QtTest>

#include <optional>

namespace {

// Short enough to keep the suite fast, long enough for a loaded machine to pass bytes within it.
constexpr int ShortTimeoutMs = 300;

// The program's link opened on Com1, with a scripted device at the other end.
struct ScriptedLine
{
    // A constructor cannot end a test, so the result of opening is kept in "opened" for the test
    // to check. If the pseudo-terminal could not be created, the && skips opening the port. The
    // interval replaces the exchange's own one before the first command is sent.
    explicit ScriptedLine(int timeoutMs = ShortTimeoutMs)
    {
        opened = device.isOpen() && link.openOn(device.slavePath());
        link.exchange.TimerOut.setInterval(timeoutMs);
    }

    // True for a reply that starts with "1", even when its prompt never came: both Accepted and
    // NoPrompt count. Tests that must tell these apart read last().outcome instead.
    bool transact(const QString &command) { return link.exchange.Transact(command).accepted(); }

    QByteArray reply() const
    {
        const CommandExchange &exchange = link.exchange;
        return exchange.last().reply;
    }

    // What the exchange itself holds as sent, with the closing CR, so that it can be compared with
    // what arrived at the device.
    QByteArray sent() const
    {
        const CommandExchange &exchange = link.exchange;
        return exchange.sentBytes();
    }

    // Taken from the recorded message boxes in the order they were shown; an empty list proves
    // that an exchange ended without telling the user anything.
    QStringList messages() const
    {
        QStringList texts;
        for (const auto &box : link.presenter.shown)
            texts << box.text;
        return texts;
    }

    PtyDevice device; // declared first, so the port closes before the terminal goes
    LinkHarness link;
    bool opened = false;
};

// The same sentence covers a refusal, silence, an overlong reply and a port that is not open, so
// this text alone does not show how an exchange ended.
const QString CommandError = QStringLiteral("Command execution error!");

} // namespace

class TstExchange : public QObject
{
    Q_OBJECT

private slots:
    void commandGoesOutByteByByteWithItsCr_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("read versions") << "v" << QByteArray("v\r");
        // No text is no reason to send nothing: the CR goes out alone.
        QTest::newRow("empty command") << "" << QByteArray("\r");
        QTest::newRow("write with argument") << "C R" << QByteArray("C R\r");
        QTest::newRow("backslashes kept") << "F \\KORVA\\DATA.TXT" << QByteArray("F \\KORVA\\DATA.TXT\r");
        // One byte per character: U+00E8 becomes E8 and the euro sign 80, as in Windows-1252.
        // UTF-8 would send two and three bytes instead, and the length limit would be reached
        // sooner.
        QTest::newRow("accented letter in the code page")
            << QStringLiteral("L caff\u00e8 \u20ac") << QByteArray("L caff\xe8 \x80\r");
        // 99 characters and the CR make 100 bytes, the most that is sent. One character more is
        // refused, as a later test shows.
        QTest::newRow("longest command") << QString(99, QLatin1Char('x')) << QByteArray(99, 'x') + '\r';
    }
    void commandGoesOutByteByByteWithItsCr()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, wire);
        ScriptedLine line;
        QVERIFY(line.opened);
        // Queued before the command goes out, so the exchange ends at the prompt and not at the
        // time-out.
        line.device.queueReply("1 >");
        QVERIFY(line.transact(command));
        // The device's view is compared first and the exchange's own record after it, so a wrong
        // record cannot hide a wrong transmission.
        QCOMPARE(line.device.received(), wire);
        QCOMPARE(line.link.exchange.sentBytes().size(), qsizetype(wire.size()));
        QCOMPARE(line.sent(), wire);
    }

    void replyIsCollectedAndJudged_data()
    {
        QTest::addColumn<QByteArray>("replyBytes");
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QByteArray>("kept");

        // The first byte decides: "1" is accepted and anything else refused. The prompt ends the
        // reply and is kept as its last byte.
        QTest::newRow("eight-byte reply") << QByteArray("1 A1 B2>") << 0 << true << QByteArray("1 A1 B2>");
        QTest::newRow("refused") << QByteArray("0 E>") << 0 << false << QByteArray("0 E>");
        QTest::newRow("garbled first byte") << QByteArray("X 12>") << 0 << false << QByteArray("X 12>");
        QTest::newRow("silent device") << QByteArray() << 0 << false << QByteArray();
        // No prompt arrives, so the time-out ends the exchange, yet the reply is accepted because
        // it begins with "1".
        QTest::newRow("cut after 1 12") << QByteArray("1 12") << 0 << true << QByteArray("1 12");
        QTest::newRow("prompt alone") << QByteArray(">") << 0 << false << QByteArray(">");
        // Four bytes with three gaps of 120 ms take 360 ms, longer than the 300 ms time-out. The
        // row passes only if the timer starts anew with each byte.
        QTest::newRow("bytes paced below the time-out") << QByteArray("1 7>") << 120 << true << QByteArray("1 7>");
        // The CR and LF are kept as data and do not end the reply.
        QTest::newRow("line ends before the prompt") << QByteArray("1 A\r\n>") << 0 << true << QByteArray("1 A\r\n>");
        // Reading stops at the prompt: the "B" behind it is not part of this reply.
        QTest::newRow("bytes after the prompt wait") << QByteArray("1 A>B") << 0 << true << QByteArray("1 A>");
    }
    void replyIsCollectedAndJudged()
    {
        QFETCH(QByteArray, replyBytes);
        QFETCH(int, gapMs);
        QFETCH(bool, accepted);
        QFETCH(QByteArray, kept);
        ScriptedLine line;
        QVERIFY(line.opened);
        line.device.queueReply(replyBytes, 0, gapMs);

        QCOMPARE(line.transact(QStringLiteral("v")), accepted);
        CommandExchange &exchange = line.link.exchange;
        QCOMPARE(exchange.last().reply.size(), qsizetype(kept.size()));
        QCOMPARE(line.reply(), kept);
        // Holds for the silent row too: a time-out is an outcome of the exchange, not an error of
        // the line.
        QCOMPARE(exchange.linkError(), quint8(0));
        // A timer left running could fire during the next exchange and cut that one short.
        QVERIFY(!exchange.TimerOut.isActive());
        // Exactly one message on failure and none on success, so a failure reported twice would
        // show here.
        QCOMPARE(line.messages(), accepted ? QStringList() : QStringList{CommandError});
        if (!accepted) {
            QCOMPARE(line.link.presenter.shown.first().icon, MessageIcon::Error);
            QCOMPARE(line.link.presenter.shown.first().title, AppTitle);
            QCOMPARE(line.link.context.MessageText, CommandError);
        }

        // Both directions are logged, whatever the outcome, the reply as far as it came.
        const auto &entries = line.link.log.entries;
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].prefix, QStringLiteral("PC -> KORVA :  "));
        // The first CR is the one sent with the command; the CR LF after it is the log's own line
        // end.
        QCOMPARE(entries[0].data, QStringLiteral("v\r\r\n"));
        QCOMPARE(entries[0].color, QColor(255, 0, 0));
        QCOMPARE(entries[1].prefix, QStringLiteral("KORVA -> PC :  "));
        QCOMPARE(entries[1].data, QString::fromLatin1(kept) + QStringLiteral("\r\n"));
        QCOMPARE(entries[1].color, QColor(0, 0, 255));
    }

    // Uses the interval the program works with, so this test takes about five seconds.
    void theRealTimeoutEndsACutReply()
    {
        ScriptedLine line(CommandExchange::ReplyTimeoutMs);
        QVERIFY(line.opened);
        QCOMPARE(line.link.exchange.TimerOut.interval(), 5000);
        line.device.queueReply("1 12");
        QElapsedTimer clock;
        clock.start();
        QVERIFY(line.transact(QStringLiteral("t")));
        const qint64 waited = clock.elapsed();
        qInfo("the last byte was followed by %lld ms of waiting", static_cast<long long>(waited));
        // The clock starts before the command is sent, so the measured time also contains sending
        // and receiving. The bound lies 10 ms below the interval to allow for a timer that fires a
        // little early.
        QVERIFY(waited >= 4990);
        QCOMPARE(line.link.exchange.last().reply.size(), qsizetype(4));
        QCOMPARE(line.reply(), QByteArray("1 12"));
        QCOMPARE(line.link.exchange.linkError(), quint8(0));
    }

    // The first byte comes after 4 s and the second 4 s later, 8 s in all against a time-out of 5
    // s. The limit applies to the silence between bytes, not to the length of the whole reply.
    void bytesFourSecondsApartNeverTimeOut()
    {
        ScriptedLine line(CommandExchange::ReplyTimeoutMs);
        QVERIFY(line.opened);
        line.device.queueReply("1>", 4000, 4000);
        QVERIFY(line.transact(QStringLiteral("z")));
        QCOMPARE(line.reply(), QByteArray("1>"));
    }

    void bytesAfterATimeoutStartTheNextReply()
    {
        ScriptedLine line;
        QVERIFY(line.opened);
        // No prompt, so the first exchange ends after 300 ms of silence, well before the late
        // bytes leave at 900 ms.
        line.device.queueReply("1 1");
        connect(&line.device, &PtyDevice::commandReceived, this, [&](const QByteArray &command) {
            // Limited to "z", because the two "v" commands below raise the same signal and must
            // not release more late bytes.
            if (command == "z")
                line.device.send("2>", 3 * ShortTimeoutMs); // the rest of the reply, too late
        });
        QVERIFY(line.transact(QStringLiteral("z")));
        QCOMPARE(line.reply(), QByteArray("1 1"));

        // Without this wait the "v" could go out before the late bytes, and which reply comes
        // first would depend on chance.
        QVERIFY(line.device.waitUntilSent(5000));
        line.device.queueReply("1 A>");
        // "2>" is a complete reply to the exchange, since it ends in a prompt; it is refused for
        // its first byte.
        QVERIFY(!line.transact(QStringLiteral("v"))); // no drain before sending: the late bytes come first
        QCOMPARE(line.reply(), QByteArray("2>"));
        QCOMPARE(line.messages(), QStringList{CommandError});

        QVERIFY(line.transact(QStringLiteral("v"))); // and the answer to the first "v" comes now
        QCOMPARE(line.reply(), QByteArray("1 A>"));
        // All three commands reached the device, so the mix-up lies in how the replies line up and
        // not in a command that was held back.
        QCOMPARE(line.device.commands(), (QList<QByteArray>{"z", "v", "v"}));
    }

    void anOverlongCommandIsNeverSent()
    {
        ScriptedLine line;
        QVERIFY(line.opened);
        // Two characters and 98 more make 100; with the CR that would be 101 bytes, one over the
        // limit.
        const QString command = QStringLiteral("L ") + QString(98, QLatin1Char('k'));
        QVERIFY(!line.transact(command));
        QCOMPARE(line.messages(), QStringList{ProgramTexts::commandTooLong(line.link.context, 100)});
        QCOMPARE(line.link.presenter.shown.first().icon, MessageIcon::Error);
        // The length is checked before anything is logged or written, so a refused command leaves
        // no trace in the log.
        QVERIFY(line.link.log.entries.isEmpty());
        // Bytes sent by mistake need a moment to cross the terminal; without the pause an empty
        // result would prove little.
        QTest::qWait(50);
        QCOMPARE(line.device.received(), QByteArray());
        // The refusal concerns the command and not the line, which stays open and ready for the
        // next one.
        QVERIFY(line.link.context.PortReady);
        QVERIFY(line.link.port.isOpen());
    }

    void aReplyThatOverrunsTheBufferIsRefusedWithoutOverflow_data()
    {
        QTest::addColumn<QByteArray>("replyBytes");
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<bool>("stillTalking");
        // Starts with "1", so the refusal comes from the length and not from the first byte. The
        // letters after it change from place to place, beginning with C at index 2, so that lost
        // or shifted bytes show in the comparison. None of them is a prompt.
        QByteArray hundred = "1 ";
        while (hundred.size() < 100)
            hundred += char('A' + hundred.size() % 26);
        QTest::newRow("100 bytes, then silence") << hundred << 0 << false;
        // 100 bytes, 49 more and the prompt make 150.
        QTest::newRow("150 bytes, then the prompt") << hundred + QByteArray(49, 'z') + '>' << 0 << false;
        // The exchange gives up on it while it still talks.
        QTest::newRow("a device that never stops") << hundred + QByteArray(4000, 'z') << 1 << true;
    }
    void aReplyThatOverrunsTheBufferIsRefusedWithoutOverflow()
    {
        QFETCH(QByteArray, replyBytes);
        QFETCH(int, gapMs);
        QFETCH(bool, stillTalking);
        ScriptedLine line;
        QVERIFY(line.opened);
        line.device.queueReply(replyBytes, 0, gapMs);
        QVERIFY(!line.transact(QStringLiteral("v")));
        // Exactly the first BufferSize bytes are kept; what follows must neither be appended nor
        // overwrite them.
        QCOMPARE(line.link.exchange.last().reply.size(), qsizetype(CommandExchange::BufferSize));
        QCOMPARE(line.reply(), replyBytes.left(CommandExchange::BufferSize));
        QCOMPARE(line.messages(), QStringList{CommandError});
        // The logged reply has 100 characters, and the line end adds two.
        QCOMPARE(line.link.log.entries.last().data.size(), CommandExchange::BufferSize + 2);
        QVERIFY(!line.link.exchange.isRunning());
        // True for the endless device alone, which proves that the exchange returned before the
        // sending was over.
        QCOMPARE(line.device.sending(), stillTalking);

        // Once the device is quiet, the next exchange starts clean.
        QVERIFY(line.device.waitUntilSent(20000));
        QTest::qWait(50);
        // What the device sent after the exchange gave up is still in the input. Unless it is
        // dropped here, the next exchange would read it ahead of "1 ok>".
        line.link.port.FlushInput();
        line.device.queueReply("1 ok>");
        QVERIFY(line.transact(QStringLiteral("v")));
        QCOMPARE(line.reply(), QByteArray("1 ok>"));
    }

    void theRestOfAnOverlongReplyDoesNotLeakIntoTheNext()
    {
        ScriptedLine line;
        QVERIFY(line.opened);
        // 2 + 150 + 1 bytes make 153, so 53 lie beyond the buffer.
        line.device.queueReply("1 " + QByteArray(150, 'q') + '>');
        line.device.queueReply("1 next>");
        QVERIFY(!line.transact(QStringLiteral("f")));
        // Nothing is flushed in between: the first exchange itself has to read on to the prompt.
        // Otherwise this reply would begin with a leftover "q" and be refused.
        QVERIFY(line.transact(QStringLiteral("d")));
        QCOMPARE(line.reply(), QByteArray("1 next>"));
    }

    void anExchangeOnAClosedPortFailsWithoutTouchingIt()
    {
        PtyDevice device;
        // Com1 does lead to a device, so the failure comes from the port being closed and not from
        // a missing one. The exchange must not open it by itself.
        device.mapToPort(1);
        LinkHarness link; // the port was never opened
        QVERIFY(!link.exchange.Transact(QStringLiteral("v")).accepted());
        QCOMPARE(link.presenter.shown.size(), 1);
        QCOMPARE(link.presenter.shown.first().text, CommandError);
        QCOMPARE(link.presenter.shown.first().icon, MessageIcon::Error);
        QVERIFY(!link.port.isOpen());
        QTest::qWait(50);
        QCOMPARE(device.received(), QByteArray());
    }

    void aSecondExchangeWhileOneWaitsIsRefused()
    {
        ScriptedLine line;
        QVERIFY(line.opened);
        // The delay of 150 ms keeps the first exchange waiting, below its time-out of 300 ms,
        // while the handler tries to start the second.
        line.device.queueReply("1 A>", 150);
        line.device.queueReply("1 B>");
        // Starts as true so that a handler that never ran makes the test fail.
        bool secondResult = true;
        // Runs inside the first exchange's wait, which processes events; this is how a click
        // during a running command would arrive.
        connect(&line.device, &PtyDevice::commandReceived, this, [&] {
            if (line.link.exchange.isRunning()) {
                secondResult = line.link.exchange.Transact(QStringLiteral("z")).accepted();
            }
        });
        QVERIFY(line.transact(QStringLiteral("v")));
        QVERIFY(!secondResult);
        // The refused exchange must leave the reply, the sent bytes and the log of the running one
        // as they are, and "z" must never reach the device.
        QCOMPARE(line.reply(), QByteArray("1 A>"));
        QCOMPARE(line.sent(), QByteArray("v\r"));
        QCOMPARE(line.device.commands(), QList<QByteArray>{"v"});
        QCOMPARE(line.link.log.entries.size(), 2);
    }

    void aSequenceGuardKeepsEverySecondSequenceOut_data()
    {
        QTest::addColumn<bool>("underGuard"); // the running exchange is part of a guarded sequence
        // With a guard held, both the guard and the running exchange stand in the way of a second
        // sequence; in the other row a bare exchange has to be enough.
        QTest::newRow("sequence") << true;
        QTest::newRow("lone exchange") << false;
    }
    void aSequenceGuardKeepsEverySecondSequenceOut()
    {
        QFETCH(bool, underGuard);
        ScriptedLine line;
        QVERIFY(line.opened);
        line.device.queueReply("1 A>", 150);
        KorvaContext &context = line.link.context;
        int idleSignals = 0;
        connect(&context, &KorvaContext::becameIdle, this, [&] { ++idleSignals; });

        // A click handled inside the wait tries to start a sequence of its own.
        bool secondStarted = true;
        bool busyAfterRefusal = false;
        // The second guard lives in a block of its own, so its destructor has run when Busy is
        // read. A refused guard that cleared Busy on its way out would be caught here.
        connect(&line.device, &PtyDevice::commandReceived, this, [&] {
            {
                const SequenceGuard second(line.link.exchange);
                secondStarted = bool(second);
            }
            busyAfterRefusal = context.Busy();
        });
        {
            // The optional makes the guard depend on the row, while its life still ends at the
            // closing brace of this block, where Busy must be released.
            std::optional<SequenceGuard> first;
            if (underGuard) {
                first.emplace(line.link.exchange);
                QVERIFY(bool(*first));
                QVERIFY(context.Busy());
            }
            QVERIFY(line.transact(QStringLiteral("v")));
            QVERIFY(!secondStarted);
            // The refused guard leaves Busy as the running sequence set it.
            QCOMPARE(busyAfterRefusal, underGuard);
            // The first guard is still alive, so a signal at this point could only have come from
            // the refused one.
            QCOMPARE(idleSignals, 0);
        }
        QVERIFY(!context.Busy());
        // The guard that held the sequence signals once when it ends. The lone exchange never set
        // Busy, so there is nothing to signal.
        QCOMPARE(idleSignals, underGuard ? 1 : 0);
        QCOMPARE(line.device.commands(), QList<QByteArray>{"v"});

        // Once nothing runs, a sequence starts again and ends Busy on an early way out too.
        const auto earlyReturn = [&] {
            // The return value is worked out before the guard is destroyed, so it sees Busy set,
            // while the check after the call sees it cleared.
            const SequenceGuard sequence(line.link.exchange);
            return bool(sequence) && context.Busy();
        };
        QVERIFY(earlyReturn());
        QVERIFY(!context.Busy());
    }

    void aLineThatGoesAwayEndsTheWait()
    {
        // A time-out of one minute cannot be what ends this exchange, since the line is cut after
        // 200 ms.
        ScriptedLine line(60000);
        QVERIFY(line.opened);
        line.device.queueReply("1 1");
        // The single shot fires from within the wait of the exchange below, so the line goes while
        // "1 1" has arrived and the prompt is still awaited.
        QTimer::singleShot(200, &line.device, &PtyDevice::hangUp);
        // What came before the loss is no reply to rely on: the exchange fails and says why.
        QVERIFY(!line.transact(QStringLiteral("z")));
        QCOMPARE(line.reply(), QByteArray("1 1"));
        QCOMPARE(line.link.exchange.last().outcome, CommandExchange::Outcome::LineLost); // not the reply timer
        // The loss closes the port, so the program does not go on holding a dead line.
        QVERIFY(!line.link.port.isOpen());
        const QString lost = line.link.messages.lineLostMessage();
        QVERIFY(lost.contains(QStringLiteral("Com1 was lost")));
        // One message for one loss: the port and the exchange must not both report it.
        QCOMPARE(line.messages(), QStringList{lost});

        // A later exchange on the lost line says the same, never "Command execution error!".
        QVERIFY(!line.transact(QStringLiteral("z")));
        QCOMPARE(line.messages(), (QStringList{lost, lost}));
    }

    // A port opened by its path has no Com number: the loss names the path, in both languages.
    void theLossOfAPortOpenedByPathNamesThePath_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("message");
        // The number is the language offset, 0 for Italian and 10000 for English. The %1 is left
        // open here and filled with the device path in the test.
        QTest::newRow("Italian") << 0
                                 << QStringLiteral(
                                        "Linea seriale verso %1 persa: l'adattatore \u00e8 stato scollegato o "
                                        "il dispositivo non risponde pi\u00f9.");
        QTest::newRow("English") << 10000
                                 << QStringLiteral("The serial line to %1 was lost: the adapter was unplugged or the "
                                                   "device side closed.");
    }
    void theLossOfAPortOpenedByPathNamesThePath()
    {
        QFETCH(int, language);
        QFETCH(QString, message);
        PtyDevice device;
        LinkHarness link;
        link.context.setLanguageOffset(qint16(language));
        QVERIFY(link.port.openPath(device.slavePath(), QStringLiteral("19200,N,8,1"), 0));
        // No exchange is running, so the port has to notice the loss and have it reported by
        // itself.
        device.hangUp();
        // The loss is noticed through the event loop, so the test waits for the message, for at
        // most 5 s.
        QVERIFY(waitUntil([&] { return !link.presenter.shown.isEmpty(); }, 5000));
        QCOMPARE(link.presenter.shown.size(), 1);
        QCOMPARE(link.presenter.shown[0].text, message.arg(device.slavePath()));
    }

    // Each way an exchange can end is told by its outcome, which always agrees with the result and with
    // the message shown: a caller can say what went wrong without reading the buffers.
    void everyEndingHasItsOutcome_data()
    {
        using Outcome = CommandExchange::Outcome;
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("replyBytes");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<bool>("accepted");
        // Grows to exactly BufferSize bytes without a prompt and begins with "1", so the rows
        // built from it differ in length and ending alone.
        QByteArray hundred = "1 ";
        while (hundred.size() < CommandExchange::BufferSize)
            hundred += 'x';
        QTest::newRow("accepted") << "v" << QByteArray("1 A1 B2>") << Outcome::Accepted << true;
        QTest::newRow("refused") << "v" << QByteArray("0 E>") << Outcome::Refused << false;
        QTest::newRow("garbled first byte") << "v" << QByteArray("X 12>") << Outcome::Refused << false;
        // The first byte outweighs the missing prompt: this is Refused, while the same cut after a
        // "1" is NoPrompt.
        QTest::newRow("refused, cut before its prompt") << "v" << QByteArray("0 E") << Outcome::Refused << false;
        QTest::newRow("prompt alone") << "v" << QByteArray(">") << Outcome::Refused << false;
        QTest::newRow("silent device") << "v" << QByteArray() << Outcome::NoReply << false;
        QTest::newRow("accepted, cut before its prompt") << "t" << QByteArray("1 12") << Outcome::NoPrompt << true;
        QTest::newRow("100 bytes without a prompt") << "f" << hundred << Outcome::ReplyTooLong << false;
        QTest::newRow("accepted and overlong") << "f" << hundred + "yy>" << Outcome::ReplyTooLong << false;
        // The upper edge: 99 bytes and the prompt as the hundredth still fit. Without a prompt in
        // that place, the reply is too long.
        QTest::newRow("exactly 100 bytes with the prompt")
            << "f" << hundred.left(CommandExchange::BufferSize - 1) + '>' << Outcome::Accepted << true;
        // One character above the longest command; the reply is left empty because nothing is sent
        // that a device could answer.
        QTest::newRow("command of 100 characters")
            << QString(100, QLatin1Char('k')) << QByteArray() << Outcome::CommandTooLong << false;
    }
    void everyEndingHasItsOutcome()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, replyBytes);
        QFETCH(CommandExchange::Outcome, outcome);
        QFETCH(bool, accepted);
        ScriptedLine line;
        QVERIFY(line.opened);
        if (!replyBytes.isEmpty())
            line.device.queueReply(replyBytes);
        QCOMPARE(line.transact(command), accepted);
        QCOMPARE(line.link.exchange.last().outcome, outcome);
        // The command is kept in the result even when it was too long to be sent, so a caller can
        // name it.
        QCOMPARE(line.link.exchange.last().command, command);
        QCOMPARE(line.messages().size(), accepted ? 0 : 1);
    }

    void aClosedOrLostPortHasItsOutcome()
    {
        using Outcome = CommandExchange::Outcome;
        ScriptedLine line(60000);
        QVERIFY(line.opened);
        line.device.queueReply("1 A>");
        QVERIFY(line.transact(QStringLiteral("v")));
        QCOMPARE(line.link.exchange.last().outcome, Outcome::Accepted);

        // Closed by the program: no line was lost.
        line.link.port.close();
        // The port is closed here and also after the loss below, yet the outcomes differ: what
        // counts is whether the program closed it or the line went away.
        QVERIFY(!line.transact(QStringLiteral("z")));
        QCOMPARE(line.link.exchange.last().outcome, Outcome::PortNotOpen);
        QCOMPARE(line.messages(), QStringList{CommandError});

        // Lost during an exchange, and still lost at the next.
        QVERIFY(line.link.openOn(line.device.slavePath()));
        line.device.queueReply("1 1");
        QTimer::singleShot(200, &line.device, &PtyDevice::hangUp);
        QVERIFY(!line.transact(QStringLiteral("z")));
        QCOMPARE(line.link.exchange.last().outcome, Outcome::LineLost);
        // Without reopening, the loss still holds, and the outcome does not fall back to
        // PortNotOpen.
        QVERIFY(!line.transact(QStringLiteral("t")));
        QCOMPARE(line.link.exchange.last().outcome, Outcome::LineLost);
        // Shows that the second failure has a result of its own and is not the one left from "z".
        QCOMPARE(line.link.exchange.last().command, QStringLiteral("t"));
        const QString lost = line.link.messages.lineLostMessage();
        QCOMPARE(line.messages(), (QStringList{CommandError, lost, lost}));
    }

    // A second exchange refused while one waits leaves the running one's outcome and command alone.
    void aRefusedSecondExchangeLeavesTheOutcomeAlone()
    {
        ScriptedLine line;
        QVERIFY(line.opened);
        // The delay gives the handler time to try its exchange. The missing prompt gives the
        // running one NoPrompt, an outcome that neither a plain success nor Busy could be mistaken
        // for.
        line.device.queueReply("1 A", 150); // cut: no prompt
        CommandExchange::Result second;
        connect(&line.device, &PtyDevice::commandReceived, this, [&] {
            if (line.link.exchange.isRunning())
                second = line.link.exchange.Transact(QStringLiteral("z"));
        });
        QVERIFY(line.transact(QStringLiteral("v")));
        QCOMPARE(line.link.exchange.last().outcome, CommandExchange::Outcome::NoPrompt);
        QCOMPARE(line.link.exchange.last().command, QStringLiteral("v"));
        // Busy is told in the returned result alone; last() goes on describing the exchange that
        // was running.
        QCOMPARE(second.outcome, CommandExchange::Outcome::Busy);
        QCOMPARE(second.command, QStringLiteral("z"));
    }

    void theSimulatedDeviceAnswersItsVersions()
    {
#ifndef KORVA_SIM_PATH
        // Without the simulator the test is reported as skipped, not as passed.
        QSKIP("korva-sim is not part of this build");
#else
        SimProcess sim;
        QVERIFY(sim.start({QStringLiteral("--hardware"), QStringLiteral("VEM02-T"), QStringLiteral("--firmware"),
                           QStringLiteral("3.14")}));
        LinkHarness link;
        QVERIFY(link.openOn(sim.path()));
        QVERIFY(link.exchange.Transact(QStringLiteral("v")).accepted());
        // The fields start behind the leading "1" and are taken in order, one per call, so the
        // sequence of the calls below matters.
        ReplyFields fields = link.exchange.last().fields();
        QCOMPARE(fields.NextField(), QStringLiteral("VEM02-T"));
        QCOMPARE(fields.NextField(), QStringLiteral("3.14"));
        // After the last field the result is an empty string; the closing prompt is not handed out
        // as a field.
        QCOMPARE(fields.NextField(), QString());
#endif
    }
};

// The macro creates the application object, which the timers, the waits and the device's signals
// above need for their event loop.
QTEST_MAIN(TstExchange)
#include "tst_exchange.moc"
