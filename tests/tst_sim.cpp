// The simulated board: its interpreter, state, framing and faults on their own, and the korva-sim program
// over its real pseudo-terminal.

#include "sim/CommandFramer.h"
#include "sim/DeviceClock.h"
#include "sim/FaultOptions.h"
#include "sim/ReplyScheduler.h"
#include "sim/SimDevice.h"
#include "sim/SimOptions.h"
#include "sim/SimResponder.h"
#include "sim/StateFile.h"
#include "tests/support/TestSupport.h"
#include "tools/SimulatorProcess.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A reply that ends with the prompt is returned at once, so the long limit costs time only when
// something is missing. Tests that expect no prompt use a short quiet time instead.
constexpr int ReplyLimitMs = 5000; // generous: the board under the sanitizers on a busy machine

// korva-sim started for a test, with its terminal's path read from the first line it prints.
class RunningSim
{
public:
    // A program that does not come up is not reported here: slavePath() is then empty, and the
    // tests check that.
    explicit RunningSim(const QStringList &arguments) { m_sim.start(QStringLiteral(KORVA_SIM_PATH), arguments, 10000); }

    QString slavePath() const { return m_sim.path(); }
    QProcess &process() { return m_sim.process(); }

    // True once the program has ended by itself, waiting for it if need be.
    bool hasEnded() { return process().state() == QProcess::NotRunning || process().waitForFinished(10000); }

    // Sends signal and waits for the end; true when the program ended by itself with exit code 0.
    bool stopWith(int signal)
    {
        ::kill(pid_t(process().processId()), signal);
        // A program killed by the signal's default action would not count as a normal exit, so
        // true also shows that korva-sim handled the signal. The result is false as well when the
        // program had already ended before the wait began.
        return process().waitForFinished(10000) && process().exitStatus() == QProcess::NormalExit
               && process().exitCode() == 0;
    }

private:
    SimulatorProcess m_sim;
};

// The PC's side of the simulated line, opened raw the way a serial port would be.
class TerminalLine
{
public:
    // Bytes taken by one read share one time, and that time is noted after the read. It can be
    // later than the real arrival but not earlier, so tests may check only that a byte did not
    // come too soon.
    struct Arrival
    {
        char byte;
        qint64 afterSendNs; // from the moment the last send() began
    };

    // Closing at the end of the scope is part of some tests: a client declared inside a loop gives
    // up the terminal before the next one opens it.
    ~TerminalLine()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // Returns false if the path cannot be opened or is no terminal. A descriptor opened before a
    // later step failed is kept and closed by the destructor.
    bool open(const QString &path)
    {
        // O_NOCTTY keeps the line from becoming the test's controlling terminal. O_CLOEXEC keeps
        // it out of programs started later, which would otherwise hold the line open after this
        // client has closed it.
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0)
            return false;
        // Raw mode is needed for the protocol. In a terminal's usual line mode a reply such as "1
        // R >" would be held back for want of a line end, received bytes would be echoed to the
        // board, and a CR would be turned into a LF.
        termios mode{};
        if (::tcgetattr(m_fd, &mode) != 0)
            return false;
        ::cfmakeraw(&mode);
        // TCSANOW changes the mode without discarding bytes that already wait on the line.
        return ::tcsetattr(m_fd, TCSANOW, &mode) == 0;
    }

    void send(const QByteArray &bytes)
    {
        // The timer starts before the first byte is written. The board cannot have the command
        // earlier than that, so a delay measured from here is never shorter than the board's own.
        m_sentAt.start();
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
            // An interrupted write, or one the terminal has no room for at the moment, is tried
            // again. With another error the method gives up without a word, and the test notices
            // it by the reply that does not come.
            if (n < 0 && errno != EINTR && errno != EAGAIN)
                return;
            if (n > 0)
                done += n;
        }
    }

    // Bytes as they arrive, until complete(bytes so far) holds, or no first byte has come for
    // firstByteMs, or no further byte for quietMs.
    QList<Arrival> receive(const std::function<bool(const QByteArray &)> &complete, int quietMs,
                           int firstByteMs = ReplyLimitMs)
    {
        // complete() is asked before the first wait and again after each read, with all the bytes
        // so far. The limits apply to the silence before the next bytes and not to the whole
        // reply, so a slow reply may take longer than quietMs in total.
        QList<Arrival> arrivals;
        QByteArray bytes;
        while (!complete(bytes)) {
            pollfd fd{m_fd, POLLIN, 0};
            // Until something has arrived the limit for the first byte applies, afterwards the one
            // for a pause between bytes. A signal that interrupts the wait starts it again with
            // the full limit.
            const int ready = ::poll(&fd, 1, bytes.isEmpty() ? firstByteMs : quietMs);
            if (ready < 0 && errno == EINTR)
                continue;
            // Zero means that the time ran out, a negative value that poll failed. Either way the
            // bytes received so far are returned, and the caller judges them.
            if (ready <= 0)
                break;
            char buffer[256];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            // One time for the whole block: with 256 bytes of room, a reply sent in one piece
            // usually gets a single time. gapSeparatesTheBytes() relies on this.
            const qint64 at = m_sentAt.nsecsElapsed();
            for (ssize_t i = 0; i < n; ++i)
                arrivals.append({buffer[i], at});
            bytes.append(buffer, n);
        }
        return arrivals;
    }

    // Everything up to and with the prompt, or what came before the board fell silent.
    QByteArray readReply(int quietMs = ReplyLimitMs)
    {
        // The prompt marks the end because the board refuses parameter texts that contain '>'. The
        // test looks at the last byte received, so of several replies read together, as in "1 R >1
        // VEM", the first prompt would be missed. Use readUntilQuiet() for those.
        return bytesOf(receive([](const QByteArray &b) { return b.endsWith('>'); }, quietMs));
    }

    // Everything that arrives until the line has been quiet for quietMs after a first byte.
    QByteArray readUntilQuiet(int quietMs)
    {
        // The condition never holds, so the call always runs into its quiet time, even after a
        // complete reply. The first byte may still take ReplyLimitMs.
        return bytesOf(receive([](const QByteArray &) { return false; }, quietMs));
    }

    // Everything that arrives within ms, when nothing is expected.
    QByteArray readNothingFor(int ms)
    {
        // The same time is given for the first byte and for later pauses, so an expected silence
        // costs ms and not the five seconds allowed for a reply.
        return bytesOf(receive([](const QByteArray &) { return false; }, ms, ms));
    }

    QByteArray exchange(const QByteArray &command)
    {
        // The CR is what makes the board act on the bytes. Commands are passed to this method
        // without it, the same form that the interpreter takes directly.
        send(command + '\r');
        return readReply();
    }

    static QByteArray bytesOf(const QList<Arrival> &arrivals)
    {
        // Drops the times and joins the bytes in their order of arrival, for tests that care about
        // the content alone.
        QByteArray bytes;
        for (const Arrival &arrival : arrivals)
            bytes += arrival.byte;
        return bytes;
    }

private:
    // -1 until open() succeeds, so that the destructor closes nothing for a line that was never
    // opened.
    int m_fd = -1;
    // Restarted by each send(), so the times in receive() count from the latest command.
    QElapsedTimer m_sentAt;
};

// One way of talking to the board: straight to its interpreter, or over the program's terminal.
class BoardLink
{
public:
    virtual ~BoardLink() = default;
    virtual QByteArray exchange(const QByteArray &command) = 0;

    // The two status words, read with "z".
    std::pair<quint16, quint16> status()
    {
        // A good reply such as "1 256 0 >" splits into four fields: "1", "256", "0" and ">". The
        // general status comes first, the disk status second.
        const QList<QByteArray> fields = exchange("z").split(' ');
        // Anything else gives all bits set in both words. This fails a test that expects a bit to
        // be clear, so a garbled reply cannot pass for a clean status.
        if (fields.size() != 4 || fields[0] != "1" || fields[3] != ">")
            return {0xFFFF, 0xFFFF};
        return {quint16(fields[1].toUInt()), quint16(fields[2].toUInt())};
    }
};

// Calls the interpreter in the test's own process. No CR is added and no framing takes place, so
// limits of the receive buffer do not show on this way.
class DirectLink : public BoardLink
{
public:
    QByteArray exchange(const QByteArray &command) override { return device.answer(command); }
    // Open to the tests, which can set its status words without starting a program with options.
    SimDevice device;
};

// Starts a program and opens its terminal in one go. The constructor cannot fail visibly, so a
// test has to check opened before it trusts an exchange.
class TerminalLink : public BoardLink
{
public:
    explicit TerminalLink(const QStringList &arguments = {}) : sim(arguments)
    {
        // An empty path means the program printed none, and the line is then not opened at all.
        opened = !sim.slavePath().isEmpty() && line.open(sim.slavePath());
    }
    QByteArray exchange(const QByteArray &command) override { return line.exchange(command); }

    RunningSim sim;
    // Declared after sim and therefore destroyed before it: the client closes the terminal first,
    // then the program's object goes.
    TerminalLine line;
    bool opened = false;
};

// A plain enum converts to int, the type of the "way" column in the test tables, so it needs no
// registration with the meta-type system.
enum Way { Direct, OverTerminal };

// Adds one row for the interpreter itself and one for the program over its terminal.
template<typename... Values>
void addBothWays(const char *name, const Values &...values)
{
    ((QTest::addRow("direct: %s", name) << int(Direct)) << ... << values);
    ((QTest::addRow("terminal: %s", name) << int(OverTerminal)) << ... << values);
}

QByteArray readLetterOf(char writeLetter)
{
    // Works for upper-case letters only: 'R' is 82, and 82 - 65 + 97 gives 114, which is 'r'. The
    // board reads with the small letter what it writes with the capital one.
    return QByteArray(1, char(writeLetter - 'A' + 'a'));
}

// Short names for the three general status bits that tell refusals apart: a command too long for
// the buffer, an unknown letter, and a known letter with a bad argument.
constexpr quint16 Bit0 = SimDevice::CommunicationOverflow;
constexpr quint16 Bit6 = SimDevice::UnknownCommand;
constexpr quint16 Bit7 = SimDevice::CommandParameters;

} // namespace

// Lets a test table hold FaultOptions in a column. The macro specialises a Qt template and so has
// to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(FaultOptions)

class TestSim : public QObject
{
    Q_OBJECT

private:
    // Chooses the board for a row. The direct one is new for each row; the one over the terminal
    // is shared and keeps what earlier rows did to it, which is why many tests begin with "Z".
    BoardLink &link(int way)
    {
        if (way == Direct)
            return *m_direct;
        return *m_terminal;
    }

    std::unique_ptr<DirectLink> m_direct;
    std::unique_ptr<TerminalLink> m_terminal;  // one program for the table-driven tests
    std::unique_ptr<TerminalLink> m_untouched; // one that no test writes to
    // One folder for the whole run, so the tests that put files or links in it use different names
    // or remove them again.
    QTemporaryDir m_temp;

private slots:
    void initTestCase()
    {
        QVERIFY(m_temp.isValid());
        // One program serves the table-driven tests, because starting a process for each of their
        // many rows would take far longer.
        m_terminal = std::make_unique<TerminalLink>();
        QVERIFY2(m_terminal->opened, "korva-sim did not come up on a terminal");
    }

    // Qt calls this before each row and not just before each test function, so each direct row
    // starts with default values and the default status.
    void init() { m_direct = std::make_unique<DirectLink>(); }

    void cleanupTestCase()
    {
        m_terminal.reset();
        // Does nothing if no terminal row of defaultsAreReadBack() ran and the program was never
        // started.
        m_untouched.reset();
    }

    // ---- the command set, both straight to the interpreter and over the terminal ----

    void defaultsAreReadBack_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("reply");
        // Replies have the form "1", a blank, the value, a blank and the prompt. The "z" reply
        // carries two values: 256 is bit 8 of the general status, followed by a disk status of 0.
        // Backslashes are doubled for C++ only.
        const std::pair<const char *, const char *> defaults[] = {
            {"c", "1 R >"},
            {"r", "1 19200 >"},
            {"p", "1 N >"},
            {"s", "1 1 >"},
            {"h", "1 N >"},
            {"a", "1 1 >"},
            {"o", "1 50 >"},
            {"f", "1 \\KORVA\\DATA.TXT >"},
            {"d", "1 D >"},
            {"i", "1 N >"},
            {"g", "1 50 >"},
            {"l", "1 KORVA >"},
            {"b", "1 \\d\\b\\h\\b >"},
            {"e", "1 \\r\\n >"},
            {"z", "1 256 0 >"},
            {"v", "1 VEM02-B 2.07 >"},
        };
        for (const auto &[command, reply] : defaults)
            addBothWays(command, QByteArray(command), QByteArray(reply));
    }
    void defaultsAreReadBack()
    {
        QFETCH(int, way);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, reply);
        // init() has just made this device, so nothing can have changed its values.
        if (way == Direct) {
            QCOMPARE(link(way).exchange(command), reply);
            return;
        }
        // The shared program's parameters are changed by other tests: a fresh one holds the defaults.
        if (!m_untouched)
            m_untouched = std::make_unique<TerminalLink>();
        // Rows share this program, since a read changes no parameter. If it did not come up it is
        // not started again, and each terminal row fails here.
        QVERIFY(m_untouched->opened);
        QCOMPARE(m_untouched->exchange(command), reply);
    }

    void acceptedWritesAreStored_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("stored");
        // With the letter and the blank this makes a command of 99 bytes, the longest that fits
        // the receive buffer before its CR. The long rows therefore work over the terminal too.
        const QByteArray longest(DeviceParameters::MaxValueBytes, 'x');
        // Numbers are stored without leading zeros ("A 007" becomes "7", "G 00050" becomes "50").
        // Texts are kept byte for byte: the blanks around "two  blanks" stay, "\\t" remains a
        // backslash and a t, and a byte above 127 is accepted. L and B may be empty.
        const std::pair<QByteArray, QByteArray> writes[] = {
            {"C I", "I"},
            {"C R", "R"},
            {"R 300", "300"},
            {"R 600", "600"},
            {"R 1200", "1200"},
            {"R 2400", "2400"},
            {"R 4800", "4800"},
            {"R 9600", "9600"},
            {"R 19200", "19200"},
            {"R 38400", "38400"},
            {"R 57600", "57600"},
            {"R 115200", "115200"},
            {"P E", "E"},
            {"P O", "O"},
            {"P N", "N"},
            {"S 2", "2"},
            {"S 1", "1"},
            {"H H", "H"},
            {"H S", "S"},
            {"H R", "R"},
            {"H N", "N"},
            {"A 0", "0"},
            {"A 127", "127"},
            {"A 007", "7"},
            {"O 1", "1"},
            {"O 65535", "65535"},
            {"F A", "A"},
            {"F \\LOG\\GIORNO 1.TXT", "\\LOG\\GIORNO 1.TXT"},
            {"F " + longest, longest},
            {"D N", "N"},
            {"D H", "H"},
            {"D M", "M"},
            {"D Y", "Y"},
            {"D D", "D"},
            {"I V", "V"},
            {"I F", "F"},
            {"I N", "N"},
            {"G 1", "1"},
            {"G 65535", "65535"},
            {"G 00050", "50"},
            {"L ", ""},
            {"L  two  blanks ", " two  blanks "},
            {"L " + longest, longest},
            {"B \\t", "\\t"},
            {"B ", ""},
            {"E \\r\\n", "\\r\\n"},
            {"E \xe8", "\xe8"},
        };
        // The row's name is cut to 24 bytes so that the longest values do not fill the test's
        // output. The full command still goes into the row.
        for (const auto &[command, stored] : writes)
            addBothWays(command.left(24).constData(), command, stored);
    }
    void acceptedWritesAreStored()
    {
        QFETCH(int, way);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, stored);
        BoardLink &board = link(way);
        // Clears the error bits left by earlier rows on the shared program. Without this the last
        // check could fail for a refusal that was not this row's.
        QCOMPARE(board.exchange("Z"), QByteArray("1 >"));
        QCOMPARE(board.exchange(command), QByteArray("1 >"));
        // The stored value, not the text that was sent, has to come back. For "L " the value is
        // empty, and the reply is "1  >" with two blanks.
        QCOMPARE(board.exchange(readLetterOf(command[0])), "1 " + stored + " >");
        QCOMPARE(board.status().first & (Bit6 | Bit7), 0);
    }

    void refusedWritesKeepTheValue_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<QByteArray>("command");
        // One byte more than a value may have. With letter and blank it makes 100 bytes, one too
        // many for the buffer, and that sets bit 0 where this test wants bit 7. Hence the direct
        // rows only.
        const QByteArray tooLong(DeviceParameters::MaxValueBytes + 1, 'x');
        // Values must match exactly: case counts, and so do extra blanks before or after. A baud
        // rate is compared as text, so "R 09600" is refused although "A 007" is not. A '>' would
        // end a later reply too early. The last four have no blank after the letter, which is a
        // bad argument and not an unknown command.
        const QByteArray refused[] = {
            "C r",   "C X",     "C RI", "C ",   "C  R", "R 14400", "R 09600", "R 9600 ",
            "R ",    "P n",     "P X",  "P ",   "S 0",  "S 3",     "S 1.5",   "H X",
            "H h",   "A 128",   "A -1", "A +5", "A  5", "A 5a",    "A ",      "A 1234567890",
            "O 0",   "O 65536", "O x",  "O ",   "F ",   "F a>b",   "D d",     "D W",
            "D ",    "I f",     "I X",  "I ",   "G 0",  "G 65536", "G 2.5",   "G ",
            "L a>b", "B >",     "E >",  "C",    "RX",   "L",       "Fpath",
        };
        for (const QByteArray &command : refused)
            addBothWays(command.constData(), command);
        // Values one byte beyond the limit: the interpreter refuses them itself; over the terminal the
        // command no longer fits the receive buffer (see overlongCommandIsRefused).
        for (const char letter : {'F', 'L', 'B', 'E'})
            QTest::addRow("direct: %c with 98 bytes", letter) << int(Direct) << (letter + (' ' + tooLong));
    }
    void refusedWritesKeepTheValue()
    {
        QFETCH(int, way);
        QFETCH(QByteArray, command);
        BoardLink &board = link(way);
        const QByteArray read = readLetterOf(command[0]);
        QCOMPARE(board.exchange("Z"), QByteArray("1 >"));
        // The value is read from the board rather than assumed, because on the shared program it
        // depends on the rows that ran before.
        const QByteArray before = board.exchange(read);
        QCOMPARE(board.exchange(command), QByteArray("0 >"));
        QCOMPARE(board.exchange(read), before);
        // The read just above was accepted, and an accepted command clears no bit, so the
        // refusal's bit is still there to be seen.
        const quint16 general = board.status().first;
        QVERIFY2(general & Bit7, "a refused write sets general status bit 7");
        QVERIFY2(!(general & Bit6), "a refused write is not an unknown command");
    }

    // The empty command is a CR on its own. A blank before a letter is not skipped, so " c" is
    // unknown, and "V" is unknown because the versions can only be read.
    void unknownCommandsSetBit6_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<QByteArray>("command");
        for (const char *command : {"", "x", "?", "1", "Q 5", "y", "\x01", " c", "V"})
            addBothWays(command, QByteArray(command));
    }
    void unknownCommandsSetBit6()
    {
        QFETCH(int, way);
        QFETCH(QByteArray, command);
        // The empty row has no first letter, so this test does not read back a value as the
        // neighbouring ones do.
        BoardLink &board = link(way);
        QCOMPARE(board.exchange("Z"), QByteArray("1 >"));
        QCOMPARE(board.exchange(command), QByteArray("0 >"));
        const quint16 general = board.status().first;
        QVERIFY(general & Bit6);
        QVERIFY(!(general & Bit7));
    }

    void argumentsAfterAReadAreRefused_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<QByteArray>("command");
        // These letters are known, so the fault lies in what follows them. "Z x" is refused like
        // the others, and "T" needs its blank: without it the date is not looked at as a date.
        for (const char *command : {"c x", "r ", "a 5", "z 0", "Z x", "t now", "v 1", "T", "T01/01/2024 00:00:00"})
            addBothWays(command, QByteArray(command));
    }
    void argumentsAfterAReadAreRefused()
    {
        QFETCH(int, way);
        QFETCH(QByteArray, command);
        BoardLink &board = link(way);
        QCOMPARE(board.exchange("Z"), QByteArray("1 >"));
        QCOMPARE(board.exchange(command), QByteArray("0 >"));
        // For "Z x" this also shows that the status was not cleared after the refusal.
        QVERIFY(board.status().first & Bit7);
    }

    void clearingKeepsTheBoardBits_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<quint16>("general");
        QTest::addColumn<quint16>("disk");
        QTest::addColumn<quint16>("generalAfter");
        // Bits 8, 9 and 10 of the general status, 0x0700, survive "Z"; the others are cleared, and
        // so is the whole disk status. In the last row 2049 | 256 is 0x0901, bits 0, 8 and 11, and
        // only bit 8, value 256, remains.
        addBothWays("every bit", quint16(0xFFFF), quint16(0x03FF), quint16(0x0700));
        addBothWays("errors only", quint16(0x08FF), quint16(0x0001), quint16(0));
        addBothWays("card and mode", quint16(0x0700), quint16(0), quint16(0x0700));
        addBothWays("card, overflow, timeout", quint16(2049 | 256), quint16(512), quint16(256));
    }
    void clearingKeepsTheBoardBits()
    {
        QFETCH(int, way);
        QFETCH(quint16, general);
        QFETCH(quint16, disk);
        QFETCH(quint16, generalAfter);
        // The starting status of a program can be given only through its options, so each terminal
        // row needs one of its own. It lives until the end of the row.
        std::unique_ptr<TerminalLink> own;
        BoardLink *board = m_direct.get();
        if (way == Direct) {
            m_direct->device.setStatus(general, disk);
        } else {
            own =
                std::make_unique<TerminalLink>(QStringList{QStringLiteral("--general-status"), QString::number(general),
                                                           QStringLiteral("--disk-status"), QString::number(disk)});
            QVERIFY(own->opened);
            board = own.get();
        }
        // Shows that the words really were set. Without it, a row whose bits never got there could
        // pass the check after clearing.
        QCOMPARE(board->exchange("z"),
                 QByteArray("1 " + QByteArray::number(general) + ' ' + QByteArray::number(disk) + " >"));
        QCOMPARE(board->exchange("Z"), QByteArray("1 >"));
        QCOMPARE(board->status(), std::make_pair(generalAfter, quint16(0)));
    }

    void statusBitsAccumulateUntilCleared_data()
    {
        QTest::addColumn<int>("way");
        addBothWays("status");
    }
    // Raises two different errors one after the other, with an accepted read behind them, and
    // expects both bits to be still set before "Z" and clear after it.
    void statusBitsAccumulateUntilCleared()
    {
        QFETCH(int, way);
        BoardLink &board = link(way);
        QCOMPARE(board.exchange("Z"), QByteArray("1 >"));
        QCOMPARE(board.exchange("q"), QByteArray("0 >"));
        QCOMPARE(board.exchange("R 1"), QByteArray("0 >"));
        QVERIFY(board.exchange("r").startsWith("1 ")); // an accepted command clears no bit
        const quint16 general = board.status().first;
        // The unknown "q" has set bit 6 and the bad rate bit 7. The second refusal must not
        // replace the bit of the first.
        QCOMPARE(general & (Bit6 | Bit7), Bit6 | Bit7);
        QCOMPARE(board.exchange("Z"), QByteArray("1 >"));
        QCOMPARE(board.status().first & (Bit6 | Bit7), 0);
    }

    void clockRefusesWhatDoesNotExist_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<QByteArray>("command");
        // Covers the calendar and the form. 2023 is no leap year, nor is 1900, which divides by
        // 100 but not by 400. Hours end at 23, seconds at 59, and the year 0000 is refused. Each
        // field has a fixed number of digits, with one blank between date and time and none at the
        // end.
        const char *refused[] = {
            "T 31/04/2024 10:00:00",
            "T 29/02/2023 10:00:00",
            "T 29/02/1900 10:00:00",
            "T 00/01/2024 10:00:00",
            "T 01/00/2024 10:00:00",
            "T 01/13/2024 10:00:00",
            "T 32/01/2024 10:00:00",
            "T 01/01/0000 10:00:00",
            "T 01/01/2024 24:00:00",
            "T 01/01/2024 23:60:00",
            "T 01/01/2024 23:59:60",
            "T 1/1/2024 10:00:00",
            "T 01-01-2024 10:00:00",
            "T 01/01/24 10:00:00",
            "T 01/01/2024 10:00",
            "T 01/01/2024  10:00:00",
            "T 01/01/2024 10:00:00 ",
            "T 01/01/2024",
            "T ",
            "T aa/bb/cccc dd:ee:ff",
            "T 01/01/2024 1a:00:00",
        };
        for (const char *command : refused)
            addBothWays(command, QByteArray(command));
    }
    void clockRefusesWhatDoesNotExist()
    {
        QFETCH(int, way);
        QFETCH(QByteArray, command);
        BoardLink &board = link(way);
        // Gives the clock a date far from today's, so a refused command that changed it after all
        // would show. "Z" follows, so that bit 7 below can come only from the command under test.
        QCOMPARE(board.exchange("T 15/06/2011 08:00:00"), QByteArray("1 >"));
        QCOMPARE(board.exchange("Z"), QByteArray("1 >"));
        QCOMPARE(board.exchange(command), QByteArray("0 >"));
        QVERIFY(board.status().first & Bit7);
        // Still the clock that was set: the same day, within the minute.
        QVERIFY(board.exchange("t").startsWith("1 15/06/2011 08:00:"));
    }

    // The rows take in a real 29 February and the year 1, the first one possible since 0000 is
    // refused.
    void clockIsSetAndRead_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<QByteArray>("setTo");
        addBothWays("leap day", QByteArray("29/02/2024 13:45:10"));
        addBothWays("first day", QByteArray("01/01/0001 00:00:00"));
        addBothWays("last day", QByteArray("31/12/9998 23:59:58"));
        addBothWays("the manual's example", QByteArray("07/03/2009 09:05:03"));
    }
    void clockIsSetAndRead()
    {
        QFETCH(int, way);
        QFETCH(QByteArray, setTo);
        BoardLink &board = link(way);
        QCOMPARE(board.exchange("T " + setTo), QByteArray("1 >"));
        const QByteArray reply = board.exchange("t");
        // The clock runs on from the value set: within the same minute of the same day.
        QCOMPARE(reply.left(2 + 17), "1 " + setTo.left(17));
        // The date and time take 19 bytes; "1 " before and " >" after add four. The comparison
        // above stops after 17 of the 19, just before the seconds.
        QCOMPARE(reply.size(), setTo.size() + 4);
        QVERIFY(reply.endsWith(" >"));
    }

    // ---- the clock's arithmetic, with a PC clock under the test's control ----

    void clockRunsFromTheValueSet()
    {
        // The device asks the lambda for the time and the lambda looks at this variable, so
        // changing it moves the PC's clock without waiting. The 250 ms matter for the steps below.
        QDateTime pcNow(QDate(2009, 3, 7), QTime(9, 5, 3, 250));
        SimDevice device{DeviceClock([&pcNow] { return pcNow; })};
        // A clock that was never set shows the PC's time, with the fraction of the second dropped.
        QCOMPARE(device.answer("t"), QByteArray("1 07/03/2009 09:05:03 >"));

        QCOMPARE(device.answer("T 31/12/2023 23:59:59"), QByteArray("1 >"));
        QCOMPARE(device.answer("t"), QByteArray("1 31/12/2023 23:59:59 >"));
        // The PC goes from 3.250 s to 4.249 s. Its own seconds have moved on, yet the device must
        // still show 59, so the clock has to remember the setting more finely than in whole
        // seconds.
        pcNow = pcNow.addMSecs(999); // not yet a whole second since the clock was set
        QCOMPARE(device.answer("t"), QByteArray("1 31/12/2023 23:59:59 >"));
        pcNow = pcNow.addMSecs(1);
        // Exactly 1000 ms after the setting the second turns, and with it the day, the month and
        // the year.
        QCOMPARE(device.answer("t"), QByteArray("1 01/01/2024 00:00:00 >"));
        pcNow = pcNow.addDays(60);
        // January has 31 days and February 2024 has 29, together 60, so the date reached is 1
        // March.
        QCOMPARE(device.answer("t"), QByteArray("1 01/03/2024 00:00:00 >"));

        // A refused setting leaves the offset alone.
        QCOMPARE(device.answer("T 30/02/2024 00:00:00"), QByteArray("0 >"));
        QCOMPARE(device.answer("t"), QByteArray("1 01/03/2024 00:00:00 >"));
    }

    void clockStartsAtItsOffset_data()
    {
        QTest::addColumn<qint64>("offsetSeconds");
        QTest::addColumn<QByteArray>("reply");
        // 23:59:10 plus 90 seconds is 00:00:40 on the next day. In the last row 365 days lead from
        // 7 March 2009 to 7 March 2010, and the 366th to the 8th.
        QTest::newRow("ahead across midnight") << qint64(90) << QByteArray("1 08/03/2009 00:00:40 >");
        QTest::newRow("behind") << qint64(-3600) << QByteArray("1 07/03/2009 22:59:10 >");
        QTest::newRow("a year ahead") << qint64(366 * 24 * 3600) << QByteArray("1 08/03/2010 23:59:10 >");
    }
    void clockStartsAtItsOffset()
    {
        QFETCH(qint64, offsetSeconds);
        QFETCH(QByteArray, reply);
        QDateTime pcNow(QDate(2009, 3, 7), QTime(23, 59, 10, 400));
        SimDevice device{DeviceClock([&pcNow] { return pcNow; }, offsetSeconds)};
        QCOMPARE(device.answer("t"), reply);
        // Setting the clock replaces the offset it started with.
        QCOMPARE(device.answer("T 07/03/2009 23:59:10"), QByteArray("1 >"));
        QCOMPARE(device.answer("t"), QByteArray("1 07/03/2009 23:59:10 >"));
    }

    void versionsAreAnsweredAsTwoFields()
    {
        SimDevice device;
        // A blank separates the two versions in the reply and '>' ends it, which is why neither
        // may occur in a version text. An empty text would leave a field out and is refused as
        // well.
        device.setVersions("VEM02-C", "3.10b");
        QCOMPARE(device.answer("v"), QByteArray("1 VEM02-C 3.10b >"));
        QVERIFY(!SimDevice::isValidVersionText("A B"));
        QVERIFY(!SimDevice::isValidVersionText("A>"));
        QVERIFY(!SimDevice::isValidVersionText(""));
    }

    void acceptedWritesAreReported()
    {
        SimDevice device;
        int reported = 0;
        device.setParametersChangedHandler([&] { ++reported; });
        device.answer("R 9600");
        device.answer("R 1"); // refused
        device.answer("T 01/01/2024 00:00:00");
        device.answer("r");
        // Of the four commands only "R 9600" counts: the second is refused, the clock is not one
        // of the parameters, and a read changes nothing.
        QCOMPARE(reported, 1);
    }

    // ---- framing of the received bytes ----

    void framerCutsCommands_data()
    {
        QTest::addColumn<QByteArrayList>("chunks");
        QTest::addColumn<QByteArrayList>("commands"); // "!" stands for an overflow
        QTest::addColumn<bool>("partialLeft");
        // 99 bytes, the most that fit before the CR. The rows below add one or more bytes to it to
        // cross the limit.
        const QByteArray longest(CommandFramer::MaxCommandBytes - 1, 'L');
        QTest::newRow("one") << QByteArrayList{"v\r"} << QByteArrayList{"v"} << false;
        QTest::newRow("two in one read") << QByteArrayList{"c\rR 9600\r"} << QByteArrayList{"c", "R 9600"} << false;
        QTest::newRow("split over reads") << QByteArrayList{"R 96", "00", "\r"} << QByteArrayList{"R 9600"} << false;
        // A LF is dropped wherever it stands, also inside a text: "L a", LF, "b" becomes "L ab".
        QTest::newRow("LF ignored") << QByteArrayList{"\nr\r\n", "L a\nb\r"} << QByteArrayList{"r", "L ab"} << false;
        QTest::newRow("CR alone") << QByteArrayList{"\r"} << QByteArrayList{""} << false;
        QTest::newRow("no CR yet") << QByteArrayList{"R 9600"} << QByteArrayList{} << true;
        QTest::newRow("99 bytes fit") << QByteArrayList{longest + '\r'} << QByteArrayList{longest} << false;
        QTest::newRow("100 bytes overflow") << QByteArrayList{longest + "L\r"} << QByteArrayList{"!"} << false;
        // An overflow is reported when the CR comes and not when the buffer is full. An overlong
        // command thus gives one frame, and until then it counts as a partial command.
        QTest::newRow("overflow waits for CR") << QByteArrayList{longest, "LLLL"} << QByteArrayList{} << true;
        // The rest of the overlong command is thrown away up to its CR, also when it comes in a
        // later chunk. The "v" behind it is a command of its own again.
        QTest::newRow("next command after overflow")
            << QByteArrayList{longest + "LLLL", "LL\rv\r"} << QByteArrayList{"!", "v"} << false;
    }
    void framerCutsCommands()
    {
        QFETCH(QByteArrayList, chunks);
        QFETCH(QByteArrayList, commands);
        QFETCH(bool, partialLeft);
        // One framer takes all the chunks of a row, because an unfinished command has to be kept
        // from one call of feed() to the next.
        CommandFramer framer;
        QByteArrayList got;
        for (const QByteArray &chunk : chunks) {
            for (const CommandFramer::Frame &frame : framer.feed(chunk))
                got.append(frame.overflow ? QByteArray("!") : frame.command);
        }
        QCOMPARE(got, commands);
        QCOMPARE(framer.hasPartialCommand(), partialLeft);
    }

    // ---- faults on their own ----

    void faultsShapeTheReply_data()
    {
        QTest::addColumn<FaultOptions>("faults");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("sent");
        // Starts from a healthy board and applies the row's change, so a row names only the faults
        // it is about.
        const auto with = [](auto change) {
            FaultOptions faults;
            change(faults);
            return faults;
        };
        QTest::newRow("healthy") << FaultOptions{} << QByteArray("1 R >") << QByteArray("1 R >");
        QTest::newRow("wrong first") << with([](FaultOptions &f) { f.wrongFirstByte = 'X'; }) << QByteArray("1 R >")
                                     << QByteArray("X R >");
        QTest::newRow("CR LF") << with([](FaultOptions &f) { f.lineEndBeforePrompt = true; }) << QByteArray("1 R >")
                               << QByteArray("1 R \r\n>");
        QTest::newRow("echo") << with([](FaultOptions &f) { f.echo = true; }) << QByteArray("1 R >")
                              << QByteArray("c\r1 R >");
        QTest::newRow("cut") << with([](FaultOptions &f) { f.cutAfterBytes = 3; }) << QByteArray("1 R >")
                             << QByteArray("1 R");
        // 0 is a real cut that leaves nothing. A board without this fault has a negative number
        // here.
        QTest::newRow("cut to nothing") << with([](FaultOptions &f) { f.cutAfterBytes = 0; }) << QByteArray("1 R >")
                                        << QByteArray();
        QTest::newRow("cut longer than reply")
            << with([](FaultOptions &f) { f.cutAfterBytes = 50; }) << QByteArray("1 R >") << QByteArray("1 R >");
        // The reply is replaced, not lengthened: "1 " and then letters from A on, up to the number
        // of bytes asked for. With 30 bytes there are 28 letters, so after Z come A and B again.
        QTest::newRow("no prompt, short")
            << with([](FaultOptions &f) { f.noPromptBytes = 5; }) << QByteArray("1 R >") << QByteArray("1 ABC");
        QTest::newRow("no prompt, past Z") << with([](FaultOptions &f) { f.noPromptBytes = 30; }) << QByteArray("0 >")
                                           << QByteArray("1 ABCDEFGHIJKLMNOPQRSTUVWXYZAB");
        // The echo is put in front before the cut is made, and its bytes count: of "c", CR, "1 R
        // >" the first three are left.
        QTest::newRow("echo then cut") << with([](FaultOptions &f) {
            f.echo = true;
            f.cutAfterBytes = 3;
        }) << QByteArray("1 R >") << QByteArray("c\r1");
        // The two faults work together on a refusal: the 0 is replaced and the line end goes
        // directly before the prompt.
        QTest::newRow("wrong first and CR LF on a refusal") << with([](FaultOptions &f) {
            f.wrongFirstByte = '?';
            f.lineEndBeforePrompt = true;
        }) << QByteArray("0 >") << QByteArray("? \r\n>");
        QTest::newRow("wrong first on no prompt") << with([](FaultOptions &f) {
            f.wrongFirstByte = '#';
            f.noPromptBytes = 4;
        }) << QByteArray("1 R >") << QByteArray("# AB");
    }
    void faultsShapeTheReply()
    {
        QFETCH(FaultOptions, faults);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, sent);
        // The command is given without its CR; an echo adds it.
        QCOMPARE(shapeReply(faults, "c", reply), sent);
    }

    void pacingCountsTenBitsAByte()
    {
        FaultOptions faults;
        faults.paceBaud = 1200;
        // Ten bits at 1200 baud take 10 / 1200 s, which is 8,333,333 ns with the fraction dropped.
        // The gap of 2 ms is added to this time and does not replace it.
        QCOMPARE(faults.byteSpacing(), std::chrono::nanoseconds(8'333'333));
        faults.gapBetweenBytes = std::chrono::milliseconds(2);
        QCOMPARE(faults.byteSpacing(), std::chrono::nanoseconds(10'333'333));
    }

    void schedulerKeepsDelaysAndOrder()
    {
        using namespace std::chrono_literals;
        // The times are passed in as arguments, so the test neither waits nor depends on the
        // machine's speed.
        const ReplyScheduler::Clock::time_point t0{};
        // Each reply waits 100 ms from its command, and its bytes follow 10 ms apart: 'a' is due
        // at 100 ms and 'b' at 110 ms.
        ReplyScheduler scheduler(100ms, 10ms);
        QVERIFY(!scheduler.nextDue());
        scheduler.schedule("ab", t0);
        // By its own delay 'c' would be due at 105 ms, between the bytes of the first reply. It
        // has to queue behind 'b' instead, which puts it at 120 ms and 'd' at 130 ms.
        scheduler.schedule("cd", t0 + 5ms); // received while "ab" waits: follows it
        QCOMPARE(scheduler.nextDue(), std::optional(t0 + 100ms));
        QCOMPARE(scheduler.due(t0 + 99ms), QByteArray());
        QCOMPARE(scheduler.due(t0 + 100ms), QByteArray("a"));
        // due() returns what may be sent by now and removes nothing, so the 'a' seen at 100 ms is
        // still included. Only consume() takes bytes away, which allows for a write that accepts
        // fewer bytes than were offered.
        QCOMPARE(scheduler.due(t0 + 125ms), QByteArray("abc"));
        scheduler.consume(2);
        QCOMPARE(scheduler.nextDue(), std::optional(t0 + 120ms));
        QCOMPARE(scheduler.due(t0 + 1s), QByteArray("cd"));
        scheduler.consume(2);
        QVERIFY(scheduler.isEmpty());
        // Long after the last byte, a new reply waits its own delay again.
        scheduler.schedule("e", t0 + 2s);
        // The queue is empty, so the new reply is timed from its own command and not from the last
        // byte sent.
        QCOMPARE(scheduler.nextDue(), std::optional(t0 + 2s + 100ms));
    }

    void refusalOnDemandCarriesNothingOut()
    {
        SimDevice device;
        FaultOptions faults;
        faults.refusedLetters = "Rv";
        SimResponder responder(device, faults);
        // The second member of the frame tells whether the command overflowed the buffer; here it
        // did not.
        QCOMPARE(responder.respond({"R 9600", false}), QByteArray("0 >"));
        QCOMPARE(responder.respond({"v", false}), QByteArray("0 >"));
        // The letters to refuse are matched with their case, so 'R' in the list does not stop 'r'.
        // The old rate shows that the refused write was not carried out.
        QCOMPARE(responder.respond({"r", false}), QByteArray("1 19200 >"));
        // A refusal on demand sets neither bit 6 nor bit 7, unlike a refusal by the interpreter
        // itself.
        QCOMPARE(device.generalStatus(), SimDevice::DefaultGeneralStatus);
    }

    void silenceCarriesNothingOut()
    {
        SimDevice device;
        FaultOptions faults;
        faults.silent = true;
        QStringList logged;
        SimResponder responder(device, faults, [&](const QString &line) { logged.append(line); });
        QCOMPARE(responder.respond({"R 9600", false}), QByteArray());
        QCOMPARE(device.parameters().value('R'), QByteArray("19200"));
        // The command is logged although it gets no reply, and no line for a reply follows it.
        QCOMPARE(logged.size(), 1);
        QVERIFY(logged.first().contains(QLatin1String("<- \"R 9600\"")));
    }

    void overflowIsRefusedWithBit0()
    {
        SimDevice device;
        SimResponder responder(device, FaultOptions{});
        // A frame that overflowed is marked as such and needs no text. The responder refuses it by
        // the mark alone.
        QCOMPARE(responder.respond({{}, true}), QByteArray("0 >"));
        QVERIFY(device.generalStatus() & Bit0);
    }

    void logShowsBytesReadably()
    {
        // The backslash of the input comes out doubled, which keeps it apart from the backslashes
        // that printable() adds itself.
        QCOMPARE(SimResponder::printable("1 \\KORVA >\r\n\x01\xe8\""),
                 QStringLiteral("1 \\\\KORVA >\\r\\n\\x01\\xe8\\\""));
    }

    // ---- the state file ----

    void stateFileKeepsEveryValue()
    {
        DeviceParameters written;
        // Each value differs from the default, so one that was lost on the way would show in the
        // comparison. The texts hold what could upset a file of name=value lines: '=', '#', '%',
        // blanks at both ends, a tab and a byte above 127.
        const std::pair<char, QByteArray> values[] = {
            {'C', "I"},     {'R', "115200"},
            {'P', "O"},     {'S', "2"},
            {'H', "R"},     {'A', "127"},
            {'O', "65535"}, {'F', "\\DATI 2024\\100%.TXT"},
            {'D', "Y"},     {'I', "F"},
            {'G', "1"},     {'L', " blanks at both ends "},
            {'B', "a=b#c"}, {'E', "\xe8\t\\r\\n"},
        };
        for (const auto &[letter, value] : values)
            QVERIFY(written.write(letter, value));
        const StateFile file(m_temp.filePath(QStringLiteral("every-value.state")));
        QString error;
        QVERIFY2(file.save(written, &error), qPrintable(error));

        DeviceParameters read;
        QStringList warnings;
        QVERIFY2(file.load(read, &warnings, &error), qPrintable(error));
        QCOMPARE(warnings, QStringList());
        QVERIFY(read == written);
    }

    void stateFileSkipsWhatTheBoardWouldRefuse()
    {
        const QString path = m_temp.filePath(QStringLiteral("hand-edited.state"));
        QFile edited(path);
        QVERIFY(edited.open(QIODevice::WriteOnly));
        // Three lines are bad: a rate the board does not know, an unknown name, and a line without
        // '='. The comment and the empty line are allowed and give no warning. In the label %41 is
        // 'A' and %20 a blank, and the CR before the line end is not part of the value.
        edited.write("# edited by hand\n\nparity=E\nbaud=14400\ncolour=red\nno equals sign\nlabel=%41%20B\r\n");
        // Closing writes the buffered text out before the file is read below.
        edited.close();

        DeviceParameters read;
        QStringList warnings;
        QString error;
        // Bad lines do not make the load fail. They are skipped with a warning each, and the good
        // ones around them still count.
        QVERIFY(StateFile(path).load(read, &warnings, &error));
        QCOMPARE(read.value('P'), QByteArray("E"));
        QCOMPARE(read.value('R'), QByteArray("19200"));
        QCOMPARE(read.value('L'), QByteArray("A B"));
        QCOMPARE(warnings.size(), 3);
    }

    void stateFileProblems()
    {
        DeviceParameters parameters;
        QStringList warnings;
        QString error;
        // A missing file is a first run: the defaults stay.
        QVERIFY(StateFile(m_temp.filePath(QStringLiteral("missing.state"))).load(parameters, &warnings, &error));
        // The load returned true without a file, so the caller can go on with the defaults.
        QVERIFY(parameters == DeviceParameters());
        // A file that cannot be read or written is an error, said in words.
        QVERIFY(!StateFile(m_temp.path()).load(parameters, &warnings, &error));
        QVERIFY(!error.isEmpty());
        // Otherwise the message of the first failure would satisfy the last check, even if save()
        // said nothing. The folder in the path does not exist, and save() does not create it.
        error.clear();
        QVERIFY(!StateFile(m_temp.filePath(QStringLiteral("no-such-dir/x.state"))).save(parameters, &error));
        QVERIFY(!error.isEmpty());
    }

    // ---- options ----

    void optionsAreRead()
    {
        SimOptions options;
        QString error;
        // Switches such as "--log" and "--silent" stand directly before other options here, which
        // shows that they take no value from the next argument.
        QVERIFY2(parseSimOptions({"korva-sim", "--link",
                                  "/tmp/k",    "--state",
                                  "s.txt",     "--log",
                                  "--delay",   "250",
                                  "--gap",     "5",
                                  "--pace",    "9600",
                                  "--silent",  "--refuse",
                                  "Rv",        "--cut",
                                  "3",         "--wrong-first",
                                  "?",         "--no-prompt",
                                  "120",       "--crlf",
                                  "--echo",    "--hardware",
                                  "HW-9",      "--firmware",
                                  "9.9",       "--general-status",
                                  "2049",      "--disk-status",
                                  "1023"},
                                 &options, &error),
                 qPrintable(error));
        QCOMPARE(options.linkPath, QStringLiteral("/tmp/k"));
        QCOMPARE(options.statePath, QStringLiteral("s.txt"));
        QVERIFY(options.log);
        QCOMPARE(options.faults.delayBeforeReply, std::chrono::milliseconds(250));
        QCOMPARE(options.faults.gapBetweenBytes, std::chrono::milliseconds(5));
        QCOMPARE(options.faults.paceBaud, 9600);
        QVERIFY(options.faults.silent);
        QCOMPARE(options.faults.refusedLetters, QByteArray("Rv"));
        QCOMPARE(options.faults.cutAfterBytes, 3);
        QCOMPARE(options.faults.wrongFirstByte, '?');
        QCOMPARE(options.faults.noPromptBytes, 120);
        QVERIFY(options.faults.lineEndBeforePrompt);
        QVERIFY(options.faults.echo);
        QCOMPARE(options.hardwareVersion, QByteArray("HW-9"));
        QCOMPARE(options.firmwareVersion, QByteArray("9.9"));
        QCOMPARE(options.generalStatus, quint16(2049));
        QCOMPARE(options.diskStatus, quint16(1023));

        SimOptions plain;
        QVERIFY(parseSimOptions({"korva-sim"}, &plain, &error));
        QCOMPARE(plain.hardwareVersion, QByteArray(SimDevice::DefaultHardwareVersion));
        QCOMPARE(plain.generalStatus, SimDevice::DefaultGeneralStatus);
        // A negative number means that the fault is off. 0 could not serve for this, since a cut
        // after 0 bytes is a fault of its own.
        QVERIFY(!plain.faults.silent && plain.faults.cutAfterBytes < 0 && plain.faults.noPromptBytes < 0);
    }

    void clockOffsetIsRead_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<qint64>("offsetSeconds");
        QTest::newRow("none") << QStringList{} << qint64(0);
        QTest::newRow("ahead") << QStringList{"--clock-offset", "90"} << qint64(90);
        // "-90" begins like an option but has to be taken as the value of the one before it.
        QTest::newRow("behind, as the next argument") << QStringList{"--clock-offset", "-90"} << qint64(-90);
        QTest::newRow("behind, after =") << QStringList{"--clock-offset=-3600"} << qint64(-3600);
    }
    void clockOffsetIsRead()
    {
        QFETCH(QStringList, arguments);
        QFETCH(qint64, offsetSeconds);
        SimOptions options;
        QString error;
        QVERIFY2(parseSimOptions(QStringList{"korva-sim"} + arguments, &options, &error), qPrintable(error));
        QCOMPARE(options.clockOffsetSeconds, offsetSeconds);
    }

    void badOptionsAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Some rows protect a meaning used inside: a negative cut would switch the fault off, '1'
        // is the right first byte and no fault, and a blank in a version would give the "v" reply
        // a third field. 65536 does not fit 16 bits, and 3200000000 seconds are about 101 years.
        QTest::newRow("negative delay") << QStringList{"--delay", "-1"};
        QTest::newRow("delay not a number") << QStringList{"--delay", "x"};
        QTest::newRow("gap not a number") << QStringList{"--gap", "5ms"};
        QTest::newRow("zero baud") << QStringList{"--pace", "0"};
        QTest::newRow("negative cut") << QStringList{"--cut", "-2"};
        QTest::newRow("no prompt of zero") << QStringList{"--no-prompt", "0"};
        QTest::newRow("right first byte") << QStringList{"--wrong-first", "1"};
        QTest::newRow("two first bytes") << QStringList{"--wrong-first", "ab"};
        QTest::newRow("version with a blank") << QStringList{"--hardware", "VEM 02"};
        QTest::newRow("status too big") << QStringList{"--general-status", "65536"};
        QTest::newRow("empty link") << QStringList{"--link", ""};
        QTest::newRow("clock offset in minutes") << QStringList{"--clock-offset", "5m"};
        QTest::newRow("clock offset beyond a century") << QStringList{"--clock-offset", "3200000000"};
        QTest::newRow("unknown option") << QStringList{"--loud"};
        QTest::newRow("stray argument") << QStringList{"COM1"};
    }
    void badOptionsAreRefused()
    {
        QFETCH(QStringList, arguments);
        SimOptions options;
        QString error;
        QVERIFY(!parseSimOptions(QStringList{"korva-sim"} + arguments, &options, &error));
        // A refusal has to come with a text, as the program needs something to tell its user.
        QVERIFY(!error.isEmpty());
    }

    // ---- the program ----

    void programRefusesBadOptionsBeforeOpeningATerminal()
    {
        QProcess sim;
        sim.start(QStringLiteral(KORVA_SIM_PATH), {QStringLiteral("--delay"), QStringLiteral("soon")});
        QVERIFY(sim.waitForFinished(10000));
        QCOMPARE(sim.exitCode(), 2);
        // The terminal's path would be the first line printed, so an empty output shows that the
        // program gave up before it announced one.
        QCOMPARE(sim.readAllStandardOutput(), QByteArray());
        QVERIFY(sim.readAllStandardError().contains("--delay"));
    }

    void helpNamesEveryOption()
    {
        QProcess sim;
        sim.start(QStringLiteral(KORVA_SIM_PATH), {QStringLiteral("--help")});
        QVERIFY(sim.waitForFinished(10000));
        QCOMPARE(sim.exitCode(), 0);
        const QByteArray help = sim.readAllStandardOutput();
        for (const char *option : {"--link", "--state", "--log", "--delay", "--gap", "--pace", "--silent", "--refuse",
                                   "--cut", "--wrong-first", "--no-prompt", "--crlf", "--echo", "--hardware",
                                   "--firmware", "--general-status", "--disk-status"})
            QVERIFY2(help.contains(option), option);

        // The parameter table keeps its columns: every text in the default column starts under its
        // heading, with a blank before it, so that no value runs into the accepted values.
        const QList<QByteArray> lines = help.split('\n');
        // The heading is found by its text, so the help may gain or lose lines above the table.
        const auto heading = std::find_if(lines.begin(), lines.end(),
                                          [](const QByteArray &line) { return line.contains("accepted values"); });
        QVERIFY(heading != lines.end());
        const qsizetype defaultColumn = heading->indexOf("default");
        // Besides the heading being there, this makes sure that the column before it, read for
        // each row below, exists.
        QVERIFY(defaultColumn > 0);
        // The table ends at the first blank line. A line that stops before the default column has
        // no text there to check and is passed over.
        for (auto line = heading + 1; line != lines.end() && !line->trimmed().isEmpty(); ++line) {
            if (line->size() > defaultColumn)
                QVERIFY2(line->at(defaultColumn - 1) == ' ' && line->at(defaultColumn) != ' ', line->constData());
        }
    }

    void overlongCommandIsRefused()
    {
        TerminalLine &line = m_terminal->line;
        // The shared program may have error bits from earlier tests, and the check below is about
        // bit 0 alone.
        QCOMPARE(line.exchange("Z"), QByteArray("1 >"));
        const QByteArray before = line.exchange("f");
        // 99 bytes before the CR fit the board's buffer; 100 do not.
        const QByteArray fits = "F " + QByteArray(DeviceParameters::MaxValueBytes, 'p');
        const QByteArray overflows = "F " + QByteArray(DeviceParameters::MaxValueBytes + 1, 'q');
        QCOMPARE(line.exchange(overflows), QByteArray("0 >"));
        QCOMPARE(line.exchange("f"), before);
        // Bit 7 must stay clear: the command is refused for its length before the interpreter
        // looks at its value. The bits are compared as int because the & of two 16-bit values
        // gives one.
        QCOMPARE(m_terminal->status().first & (Bit0 | Bit7), int(Bit0));
        // 300 bytes are three times the buffer but still one command. Had they caused more than
        // one refusal, the next exchange would read a left-over "0 >" in place of its "1 >".
        QCOMPARE(line.exchange(QByteArray(300, 'x')), QByteArray("0 >"));
        QCOMPARE(line.exchange(fits), QByteArray("1 >"));
        QCOMPARE(line.exchange("f"), "1 " + fits.mid(2) + " >");
    }

    void lineFeedsAreIgnoredAndCommandsQueue()
    {
        TerminalLine &line = m_terminal->line;
        // Besides trying the line feeds, this sets the value that "c" has to return next, whatever
        // earlier tests stored in the shared program.
        QCOMPARE(line.exchange("\nC R\n"), QByteArray("1 >"));
        // Three commands in one write: three replies, in order, each one whole.
        line.send("c\r\nv\rz\r");
        // readReply() could stop after the first or second reply, depending on how the bytes come
        // in, so the test waits for the line to fall quiet.
        const QByteArray replies = line.readUntilQuiet(300);
        // Of the third reply just the start is checked, because the status words depend on the
        // tests that ran before. Counting the prompts shows that it came whole.
        QVERIFY2(replies.startsWith("1 R >1 VEM02-B 2.07 >1 "), replies.constData());
        QCOMPARE(replies.count('>'), 3);
    }

    void delayComesBeforeTheFirstByte()
    {
        TerminalLink board({QStringLiteral("--delay"), QStringLiteral("250")});
        QVERIFY(board.opened);
        board.line.send("v\r");
        const auto arrivals = board.line.receive([](const QByteArray &b) { return b.endsWith('>'); }, ReplyLimitMs);
        QCOMPARE(TerminalLine::bytesOf(arrivals), QByteArray("1 VEM02-B 2.07 >"));
        // 250 ms in nanoseconds. There is no upper limit, since a busy machine may add any delay
        // of its own. The comparison before has made sure that there is a first byte.
        QVERIFY2(arrivals.first().afterSendNs >= 250'000'000, "the first byte came before the delay");
    }

    void gapSeparatesTheBytes()
    {
        constexpr qint64 gapNs = 60'000'000;
        TerminalLink board({QStringLiteral("--gap"), QStringLiteral("60")});
        QVERIFY(board.opened);
        board.line.send("c\r");
        const auto arrivals = board.line.receive([](const QByteArray &b) { return b.endsWith('>'); }, ReplyLimitMs);
        QCOMPARE(TerminalLine::bytesOf(arrivals), QByteArray("1 R >"));
        // Byte k cannot have been sent before k gaps had passed.
        QSet<qint64> readMoments;
        for (int k = 0; k < arrivals.size(); ++k) {
            // The first byte may come at once and the fifth, the prompt, after 240 ms at the
            // earliest.
            QVERIFY2(arrivals[k].afterSendNs >= k * gapNs, qPrintable(QStringLiteral("byte %1 came early").arg(k)));
            readMoments.insert(arrivals[k].afterSendNs);
        }
        // A reply held back and then sent in one block late enough would pass the checks in the
        // loop. Different read times show that the bytes really came apart.
        QVERIFY2(readMoments.size() > 1, "the reply came in one piece");
    }

    void pacingFollowsTheLineRate()
    {
        // Ten bits a byte at 600 baud make about 16.7 ms. The LL is needed, as ten thousand
        // million does not fit a 32-bit int. The last of the 16 bytes can then come after about
        // 250 ms at the earliest.
        constexpr qint64 byteNs = 10 * 1'000'000'000LL / 600;
        TerminalLink board({QStringLiteral("--pace"), QStringLiteral("600")});
        QVERIFY(board.opened);
        board.line.send("v\r");
        const auto arrivals = board.line.receive([](const QByteArray &b) { return b.endsWith('>'); }, ReplyLimitMs);
        QCOMPARE(TerminalLine::bytesOf(arrivals), QByteArray("1 VEM02-B 2.07 >"));
        for (int k = 0; k < arrivals.size(); ++k)
            QVERIFY2(arrivals[k].afterSendNs >= k * byteNs, qPrintable(QStringLiteral("byte %1 came early").arg(k)));
    }

    void silentBoardAnswersNothing()
    {
        TerminalLink board({QStringLiteral("--silent"), QStringLiteral("--log")});
        QVERIFY(board.opened);
        board.line.send("v\r");
        QCOMPARE(board.line.readNothingFor(500), QByteArray());
        // It did hear the command: the log says so.
        QByteArray log;
        // The log comes through a pipe and may arrive in pieces, so it is collected over several
        // rounds and searched as a whole each time.
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Lets the process object take in what the program has written. The result is not
                // used, because the text is examined in each round anyway.
                board.sim.process().waitForReadyRead(50);
                log += board.sim.process().readAllStandardError();
                return log.contains("<- \"v\"  (silent");
            },
            ReplyLimitMs));
        // A program that had ended would be silent too.
        QCOMPARE(board.sim.process().state(), QProcess::Running);
    }

    void refusedLettersGetAZero()
    {
        TerminalLink board({QStringLiteral("--refuse"), QStringLiteral("Rv")});
        QVERIFY(board.opened);
        QCOMPARE(board.exchange("v"), QByteArray("0 >"));
        QCOMPARE(board.exchange("R 9600"), QByteArray("0 >"));
        QCOMPARE(board.exchange("r"), QByteArray("1 19200 >"));
        // A letter that is not in the list is still carried out as usual.
        QCOMPARE(board.exchange("P E"), QByteArray("1 >"));
        // Neither the refusals nor the accepted commands have touched the status: it is what the
        // program started with.
        QCOMPARE(board.status(), std::make_pair(SimDevice::DefaultGeneralStatus, quint16(0)));
    }

    void repliesAreCut()
    {
        TerminalLink board({QStringLiteral("--cut"), QStringLiteral("4")});
        QVERIFY(board.opened);
        board.line.send("r\r");
        // The full reply would be "1 19200 >"; its first four bytes are left. There is no prompt
        // to wait for, so the test reads until the line is quiet.
        QCOMPARE(board.line.readUntilQuiet(300), QByteArray("1 19"));
        board.line.send("P E\r"); // carried out although its reply is cut
        // This reply has three bytes and so stays within the limit of four.
        QCOMPARE(board.line.readUntilQuiet(300), QByteArray("1 >"));
        board.line.send("p\r");
        // The new value shows that the write before was carried out. The cut takes away just the
        // prompt.
        QCOMPARE(board.line.readUntilQuiet(300), QByteArray("1 E "));
    }

    void wrongFirstByte()
    {
        TerminalLink board({QStringLiteral("--wrong-first"), QStringLiteral("?")});
        QVERIFY(board.opened);
        QCOMPARE(board.exchange("v"), QByteArray("? VEM02-B 2.07 >"));
        // A refusal has its first byte replaced as well, so the reply no longer tells whether the
        // command was accepted.
        QCOMPARE(board.exchange("x"), QByteArray("? >"));
    }

    void replyWithoutPrompt()
    {
        TerminalLink board({QStringLiteral("--no-prompt"), QStringLiteral("120")});
        QVERIFY(board.opened);
        board.line.send("v\r");
        const QByteArray reply = board.line.readUntilQuiet(300);
        // The count includes the "1 " at the start.
        QCOMPARE(reply.size(), 120);
        QVERIFY(reply.startsWith("1 ABC"));
        QVERIFY(!reply.contains('>'));
    }

    void lineEndBeforeThePrompt()
    {
        TerminalLink board({QStringLiteral("--crlf")});
        QVERIFY(board.opened);
        QCOMPARE(board.exchange("r"), QByteArray("1 19200 \r\n>"));
        QCOMPARE(board.exchange("R 4800"), QByteArray("1 \r\n>"));
    }

    void echoOfTheCommand()
    {
        TerminalLink board({QStringLiteral("--echo")});
        QVERIFY(board.opened);
        // The echo ends with the command's CR and has no prompt, so exchange() reads on and
        // returns echo and reply together.
        QCOMPARE(board.exchange("r"), QByteArray("r\r1 19200 >"));
        QCOMPARE(board.exchange("L a b"), QByteArray("L a b\r1 >"));
    }

    void linkPointsAtTheTerminalUntilTheEnd_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void linkPointsAtTheTerminalUntilTheEnd()
    {
        QFETCH(int, signal);
        const QString linkPath = m_temp.filePath(QStringLiteral("com1"));
        // The target does not exist, so the link dangles. Creating it also requires that the path
        // is free: on the second row this works only because the program of the first row removed
        // its link.
        QVERIFY(QFile::link(QStringLiteral("/nonexistent/left-behind"), linkPath)); // a stale link from a crash
        RunningSim sim({QStringLiteral("--link"), linkPath});
        QVERIFY(!sim.slavePath().isEmpty());
        QCOMPARE(QFileInfo(linkPath).symLinkTarget(), sim.slavePath());

        TerminalLine line;
        // The client goes through the link, as a program given that path would, and not to the
        // terminal's own path.
        QVERIFY(line.open(linkPath));
        QCOMPARE(line.exchange("v"), QByteArray("1 VEM02-B 2.07 >"));

        QVERIFY2(sim.stopWith(signal), "the program did not end cleanly");
        // isSymLink() looks at the link itself. A check for existence would follow it, and a
        // dangling link would then pass for a removed one.
        QVERIFY(!QFileInfo(linkPath).isSymLink());
    }

    void exclusiveClaimEndsWithTheClient()
    {
        RunningSim sim({});
        QVERIFY(!sim.slavePath().isEmpty());
        const QByteArray path = QFile::encodeName(sim.slavePath());
        // A serial port library claims the terminal and crashes before giving the claim back.
        const int crashed = ::open(path.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(crashed >= 0);
        // After this call further opens of the terminal are refused. The mark belongs to the
        // terminal and not to the descriptor, and the board keeps its own side open, so closing
        // the client alone does not lift it.
        QCOMPARE(::ioctl(crashed, TIOCEXCL), 0);
        ::close(crashed);
        // The board lets the claim go with its client, so the next program can open the port.
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The board notices the close in its own time, so the open is tried until it works
                // or the limit is reached.
                const int next = ::open(path.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
                // Starts as claimed, so that a query that fails cannot be taken for a free
                // terminal.
                int exclusive = 1;
                // Opening is not proof enough: a privileged process may open a claimed terminal.
                // The state of the claim is therefore asked for as well.
                const bool asked = next >= 0 && ::ioctl(next, TIOCGEXCL, &exclusive) == 0;
                if (next >= 0)
                    ::close(next);
                return asked && exclusive == 0;
            },
            ReplyLimitMs));
    }

    // Programs that open the line, send one command and close it, one right after the other: each
    // must be answered, however soon its open follows the close before it. Whatever a program sent
    // or was sent stays on the line when another one closes the port. The raw clients open at once
    // or up to 10 ms after the close before, so that some open while the board is still taking note
    // of that close.
    void shortClientsBackToBackAreAllAnswered_data()
    {
        QTest::addColumn<bool>("throughTheTool");
        QTest::addColumn<int>("clients");
        QTest::newRow("raw client: open, one command, read to the prompt, close") << false << 400;
        QTest::newRow("korva-cli versions") << true << 60;
    }
    void shortClientsBackToBackAreAllAnswered()
    {
        QFETCH(bool, throughTheTool);
        QFETCH(int, clients);
        // One program for all the clients, since the test is about what happens between one
        // client's close and the next one's open.
        RunningSim sim({});
        QVERIFY(!sim.slavePath().isEmpty());
        // Failures are collected instead of ending the test at the first, so the report shows how
        // many clients were affected and which.
        QStringList unanswered;
        for (int client = 0; client < clients; ++client) {
            if (throughTheTool) {
                const ProgramRun run =
                    runProgram(QStringLiteral(KORVA_CLI_PATH),
                               {QStringLiteral("--port"), sim.slavePath(), QStringLiteral("versions")});
                // The output has to match as a whole, so bytes left on the line by another client
                // would be noticed too.
                if (run.exitCode != 0 || run.out != QLatin1String("hardware\tVEM02-B\nfirmware\t2.07\n"))
                    unanswered
                        << QStringLiteral("run %1: exit %2, %3").arg(client).arg(run.exitCode).arg(run.err.trimmed());
            } else {
                // The pause grows from 0 to 9.8 ms in steps of 0.2 ms and starts again after 50
                // clients, so 400 clients go through it eight times.
                QThread::usleep(ulong(client % 50) * 200);
                // Destroyed at the end of this branch, and that close is the one which the next
                // client follows.
                TerminalLine line;
                QVERIFY(line.open(sim.slavePath()));
                const QByteArray reply = line.exchange("v");
                if (reply != "1 VEM02-B 2.07 >")
                    unanswered << QStringLiteral("client %1: \"%2\"").arg(client).arg(QString::fromLatin1(reply));
            }
        }
        qInfo("%lld of %d clients unanswered", qlonglong(unanswered.size()), clients);
        QVERIFY2(unanswered.isEmpty(), qPrintable(unanswered.join(QLatin1Char('\n'))));
    }

    void linkNeverReplacesAFile()
    {
        const QString path = m_temp.filePath(QStringLiteral("precious.txt"));
        QFile precious(path);
        QVERIFY(precious.open(QIODevice::WriteOnly));
        precious.write("keep me");
        precious.close();
        RunningSim sim({QStringLiteral("--link"), path});
        // An empty path shows that the program gave up before it offered a terminal. A dangling
        // link at the same place would have been replaced, an ordinary file is not.
        QVERIFY(sim.slavePath().isEmpty());
        QVERIFY(sim.hasEnded());
        QVERIFY(sim.process().exitCode() != 0);
        QVERIFY(precious.open(QIODevice::ReadOnly));
        // The program failing is not enough: the content must be untouched too.
        QCOMPARE(precious.readAll(), QByteArray("keep me"));
    }

    void stateSurvivesARestart()
    {
        const QString statePath = m_temp.filePath(QStringLiteral("board.state"));
        const QStringList arguments{QStringLiteral("--state"), statePath};
        {
            // The block ends the first program's life before the second starts, so the two never
            // use the state file at the same time.
            TerminalLink board(arguments);
            QVERIFY(board.opened);
            QVERIFY(QFile::exists(statePath)); // written at start, so a bad path fails at once
            QCOMPARE(board.exchange("R 9600"), QByteArray("1 >"));
            QCOMPARE(board.exchange("L two words"), QByteArray("1 >"));
            // Sent after the good write to show that a refused value does not reach the file.
            QCOMPARE(board.exchange("R 1"), QByteArray("0 >"));
            QVERIFY(board.sim.stopWith(SIGTERM));
        }
        TerminalLink again(arguments);
        QVERIFY(again.opened);
        QCOMPARE(again.exchange("r"), QByteArray("1 9600 >"));
        QCOMPARE(again.exchange("l"), QByteArray("1 two words >"));
        // A parameter that was never written comes back with its default.
        QCOMPARE(again.exchange("p"), QByteArray("1 N >"));
    }

    void stateInAPlaceThatCannotBeWritten()
    {
        RunningSim sim({QStringLiteral("--state"), m_temp.filePath(QStringLiteral("no-such-dir/board.state"))});
        // The state file is written at the start, so the failure shows before any client could use
        // the board.
        QVERIFY(sim.slavePath().isEmpty());
        QVERIFY(sim.hasEnded());
        QVERIFY(sim.process().exitCode() != 0);
        QVERIFY(sim.process().readAllStandardError().contains("state file"));
    }

    void logShowsCommandsAndReplies()
    {
        TerminalLink board({QStringLiteral("--log")});
        QVERIFY(board.opened);
        QCOMPARE(board.exchange("r"), QByteArray("1 19200 >"));
        QCOMPARE(board.exchange("R 1"), QByteArray("0 >"));
        QByteArray log;
        // Waits for the last entry expected. The commands were answered one after the other, so
        // the entries checked below come before it in the log.
        QVERIFY(QTest::qWaitFor(
            [&] {
                board.sim.process().waitForReadyRead(50);
                log += board.sim.process().readAllStandardError();
                return log.contains("-> \"0 >\"");
            },
            ReplyLimitMs));
        QVERIFY(log.contains("<- \"r\""));
        QVERIFY(log.contains("-> \"1 19200 >\""));
        QVERIFY(log.contains("<- \"R 1\""));
    }
};

// Creates a core application without a GUI, so this test needs no display.
QTEST_GUILESS_MAIN(TestSim)
#include "tst_sim.moc"
