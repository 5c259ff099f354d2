// One line, one program: a port opened through a link and through the device it points to takes one
// lock; korva-sim keeps a program's exclusive claim on its line until that program is gone, whatever
// other programs open and close meanwhile; and it stops taking commands from a program that never
// reads the replies instead of queueing them without end, and carries out what it was sent, its
// replies going to nobody, once that program has gone. Against korva-sim on a pseudo-terminal,
// korva-cli as a process and the program's own serial code.
#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int RunLimitMs = 60000; // a whole run of korva-cli, generous for the sanitizers

ProgramRun runCli(const QStringList &arguments)
{
    return runProgram(QStringLiteral(KORVA_CLI_PATH), arguments, QProcessEnvironment::systemEnvironment(), RunLimitMs);
}

int openLine(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

// True while some program holds an exclusive claim on the terminal. Another user cannot open it then;
// root can, and asks the terminal itself.
bool claimed(const QString &path)
{
    const int fd = openLine(path);
    if (fd < 0)
        return errno == EBUSY;
    int exclusive = 0;
    const bool asked = ::ioctl(fd, TIOCGEXCL, &exclusive) == 0;
    ::close(fd);
    return asked && exclusive != 0;
}

// Reads until the prompt, count bytes, or two seconds without a byte.
QByteArray readReply(int fd, qsizetype count)
{
    QByteArray bytes;
    while (bytes.size() < count && !bytes.endsWith('>')) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 2000) <= 0)
            break;
        char byte = 0;
        if (::read(fd, &byte, 1) == 1)
            bytes.append(byte);
    }
    return bytes;
}

} // namespace

class TstLineSharing : public QObject
{
    Q_OBJECT

private slots:
    void linkAndDeviceTakeOneLock_data()
    {
        QTest::addColumn<bool>("holdThroughLink");
        QTest::newRow("held through the link, asked through the device") << true;
        QTest::newRow("held through the device, asked through the link") << false;
    }

    void linkAndDeviceTakeOneLock()
    {
        QFETCH(bool, holdThroughLink);
        if (::geteuid() != 0)
            qInfo("not root: the terminal's own exclusive mode already keeps a second program out");
        QTemporaryDir folder;
        const QString link = folder.filePath(QStringLiteral("korva-port"));
        SimProcess sim;
        QVERIFY(sim.start({"--link", link}));
        const QString device = sim.path();

        LinkHarness program;
        QVERIFY(program.openOn(holdThroughLink ? link : device));
        const QString other = holdThroughLink ? device : link;
        const ProgramRun second = runCli({"--port", other, "versions"});
        QVERIFY(second.ended);
        QCOMPARE(second.exitCode, 3);
        QVERIFY2(second.err.contains(QLatin1String("cannot open")), qPrintable(second.err));

        // The line itself is fine: once the program lets go, the other name opens.
        program.port.close();
        const ProgramRun after = runCli({"--port", other, "versions"});
        QCOMPARE(after.exitCode, 0);
    }

    void simKeepsAClaimUntilItsHolderIsGone()
    {
        SimProcess sim;
        QVERIFY(sim.start({"--silent"}));
        // A program that had the line open before the claim, and closes it while the claim stands.
        const int earlier = openLine(sim.path());
        QVERIFY(earlier >= 0);

        QProcess holder;
        holder.start(QStringLiteral(KORVA_CLI_PATH), {"--port", sim.path(), "--timeout", "60000", "versions"});
        QVERIFY(holder.waitForStarted(10000));
        QVERIFY(waitUntil([&] { return claimed(sim.path()); }, 20000));

        ::close(earlier);
        // Every look at the claim is itself an open and close by another program.
        for (int look = 0; look < 10; ++look) {
            QThread::msleep(100);
            QVERIFY2(claimed(sim.path()), qPrintable(QStringLiteral("claim lost at look %1").arg(look)));
        }
        QCOMPARE(holder.state(), QProcess::Running);

        // A holder that dies gives nothing back itself: the claim ends with it.
        holder.kill();
        QVERIFY(holder.waitForFinished(10000));
        QVERIFY(waitUntil([&] { return !claimed(sim.path()); }, 10000));
    }

    // Whatever a program leaves when it closes the line (a command not answered yet, the rest of a
    // reply, or nothing) reaches nobody: the next program's first reply is its own. A close that
    // leaves nothing is decided on without looking for other programs that hold the line, as the
    // board's log says; the others get that look.
    void whatALeavingProgramLeftReachesNobody_data()
    {
        QTest::addColumn<QString>("pace");          // the board's rate, or "" for replies at once
        QTest::addColumn<int>("readBeforeClosing"); // bytes of the reply read before the close
        QTest::newRow("command sent, closed at once") << QString() << 0;
        QTest::newRow("command sent, closed at once, paced") << QStringLiteral("19200") << 0;
        QTest::newRow("first byte of the reply read, paced") << QStringLiteral("19200") << 1;
        QTest::newRow("whole reply read") << QString() << 16;
        QTest::newRow("whole reply read, paced") << QStringLiteral("19200") << 16;
    }
    void whatALeavingProgramLeftReachesNobody()
    {
        QFETCH(QString, pace);
        QFETCH(int, readBeforeClosing);
        const QByteArray versions = "1 VEM02-B 2.07 >";
        const bool leavesNothing = readBeforeClosing == versions.size();
        const QLatin1String quietClose("line closed: nothing left to clear");
        SimProcess sim;
        QVERIFY(sim.start(pace.isEmpty() ? QStringList{"--log"} : QStringList{"--log", "--pace", pace}));
        QString log;
        const auto logHolds = [&](QLatin1String text, qsizetype count) {
            return waitUntil(
                [&] {
                    log += sim.standardError();
                    return log.count(text) >= count;
                },
                10000);
        };
        for (int round = 0; round < 20; ++round) {
            const int leaving = openLine(sim.path());
            QVERIFY(leaving >= 0);
            QCOMPARE(::write(leaving, "v\r", 2), ssize_t(2));
            QCOMPARE(readReply(leaving, readBeforeClosing), versions.left(readBeforeClosing));
            ::close(leaving);
            if (leavesNothing) {
                QVERIFY2(logHolds(quietClose, 2 * round + 1), qPrintable(log.right(400)));
            } else {
                // The board answers the command and the rest of its reply goes out at its pace, as a
                // device's would; the next program comes once that is over.
                QVERIFY2(logHolds(QLatin1String("-> "), 2 * round + 1), qPrintable(log.right(400)));
                QThread::msleep(100);
            }

            const int next = openLine(sim.path());
            QVERIFY(next >= 0);
            QCOMPARE(::write(next, "v\r", 2), ssize_t(2));
            const QByteArray reply = readReply(next, versions.size());
            ::close(next);
            QVERIFY2(
                reply == versions,
                qPrintable(
                    QStringLiteral("round %1: \"%2\"\n%3").arg(round).arg(QString::fromLatin1(reply), log.right(400))));
            // A program that reads its whole reply leaves nothing, whenever it closes.
            QVERIFY2(logHolds(quietClose, leavesNothing ? 2 * round + 2 : round + 1), qPrintable(log.right(400)));
        }
        // The board looked for other programs only after the closes that left something.
        const qsizetype looks = log.count(QLatin1String("line closed: no program holds it"));
        QVERIFY2(leavesNothing ? looks == 0 : looks >= 1, qPrintable(log.right(400)));
    }

    // A program that sends a command and closes the line before the board's answer is due, and the next
    // one that opens it 0 to 10 ms later: the next one's first reply is its own, never the one owed to
    // the program that left. (The board must have read the command first: bytes that two programs wrote
    // in turn and that reach it together cannot be told apart, see docs/reliability.md.)
    void aLeavingProgramsReplyNeverReachesTheNext()
    {
        SimProcess sim;
        QVERIFY(sim.start({"--log", "--delay", "100"}));
        const QByteArray versions = "1 VEM02-B 2.07 >";
        QString log;
        QStringList wrong;
        for (int round = 0; round < 40; ++round) {
            const int leaving = openLine(sim.path());
            QVERIFY(leaving >= 0);
            QCOMPARE(::write(leaving, "a\r", 2), ssize_t(2)); // answered "1 1 >" 100 ms later
            QVERIFY(waitUntil(
                [&] {
                    log += sim.standardError();
                    return log.count(QLatin1String("<- \"a\"")) > round;
                },
                10000));
            ::close(leaving);
            QThread::usleep(ulong(round % 11) * 1000);
            const int next = openLine(sim.path());
            QVERIFY(next >= 0);
            QCOMPARE(::write(next, "v\r", 2), ssize_t(2));
            const QByteArray reply = readReply(next, versions.size());
            ::close(next);
            if (reply != versions)
                wrong << QStringLiteral("round %1: \"%2\"").arg(round).arg(QString::fromLatin1(reply));
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n')) + QLatin1Char('\n') + log.right(600)));
    }

    void simBoundsWhatItQueuesForAProgramThatNeverReads()
    {
        SimProcess sim;
        QVERIFY(sim.start({"--log"}));
        const int line = openLine(sim.path());
        QVERIFY(line >= 0);

        // Commands go out as fast as the line takes them, and no reply is ever read. Once the board
        // stops taking commands, the line fills up and refuses more.
        constexpr qint64 Cap = 2 * 1024 * 1024;
        const QByteArray commands = QByteArray("v\r").repeated(2048);
        qint64 sent = 0;
        qsizetype commandsSent = 0; // CRs that reached the line
        QElapsedTimer sinceProgress;
        sinceProgress.start();
        while (sent < Cap && sinceProgress.elapsed() < 3000) {
            const ssize_t written = ::write(line, commands.constData(), size_t(commands.size()));
            if (written > 0) {
                sent += written;
                commandsSent += commands.left(written).count('\r');
                sinceProgress.restart();
            } else {
                QThread::msleep(20);
            }
        }
        qInfo("the line took %lld bytes of commands before it refused more", sent);
        QVERIFY2(sent < 256 * 1024, "the board kept taking commands whose replies nobody reads");
        ::close(line);
        // The board learns of the close from the system, a moment later (a program that opens the
        // line within that moment counts as the same session), and still carries out every command
        // that reached it, its replies going to nobody. Its log shows both.
        QString log;
        QVERIFY2(waitUntil(
                     [&] {
                         log += sim.standardError();
                         return log.contains(QLatin1String("line closed"))
                                && log.count(QLatin1String("<- ")) >= commandsSent;
                     },
                     60000),
                 qPrintable(QStringLiteral("%1 commands sent, %2 taken in; closed: %3")
                                .arg(commandsSent)
                                .arg(log.count(QLatin1String("<- ")))
                                .arg(log.contains(QLatin1String("line closed")))));

        // The next program finds the line clean: its reply is its own.
        LinkHarness program;
        QVERIFY(program.openOn(sim.path()));
        QVERIFY(program.exchange.Transact(QStringLiteral("z")).accepted());
        QCOMPARE(program.exchange.last().replyText(), QStringLiteral("1 256 0 >"));
    }
};

QTEST_MAIN(TstLineSharing)
#include "tst_line_sharing.moc"
