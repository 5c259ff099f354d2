// korva-cli against a device whose replies fall out of step with the commands: one that answers a
// command twice (at once, or a few milliseconds later) and a slow one that answers a command of an
// earlier run late, in the middle of the next run. Whatever the run reports, it never exits 0 with a
// value taken from another command's reply, prints no value when it fails, and a save that fails
// leaves its file byte for byte as it was. The device is played by the test on a pseudo-terminal.

#include "config/ConfigFile.h"
#include "config/ConfigParameters.h"
#include "tests/support/PtyDevice.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

#include <map>

namespace {

constexpr int RunLimitMs = 60000;

// The board's values. The last three of the saving section are free texts unlike each other, so that a
// value taken from its neighbour's reply fits its parameter and only the order of the replies can give
// the shift away.
const SectionTexts BoardCommunication{"R", "19200", "N", "1", "N", "1", "50"};
const SectionTexts BoardSaving{"\\A.TXT", "D", "N", "50", "L1", "P1", "S1"};
// What the file holds before a save: all unlike the board's.
const SectionTexts FileCommunication{"I", "9600", "E", "2", "H", "12", "77"};
const SectionTexts FileSaving{"\\LOG\\B.TXT", "H", "V", "25", "PLANT-7", "\\b", "\\t"};

QByteArray replyTo(const QByteArray &command)
{
    for (const auto &[section, texts] :
         {std::pair{&communicationSection(), BoardCommunication}, std::pair{&savingSection(), BoardSaving}})
        for (int i = 0; i < SectionSize; ++i)
            if (command == section->parameters[i].readCommand().toLatin1())
                return "1 " + texts[i].toLatin1() + " >";
    return "0 >";
}

QStringList boardLines(const QList<const ConfigSection *> &sections)
{
    QStringList lines;
    for (const ConfigSection *section : sections) {
        const SectionTexts &texts = section == &communicationSection() ? BoardCommunication : BoardSaving;
        for (int i = 0; i < SectionSize; ++i)
            lines << section->parameters[i].name + QLatin1Char('\t') + texts[i];
    }
    return lines;
}

// The board: each command answered answerMs after the one before has gone out, one command's reply sent
// a second time, or a reply held back from an earlier run sent in the middle of the next one.
class OutOfStepBoard : public QObject
{
public:
    int answerMs = 0;
    QByteArray doubledCommand;     // its reply goes out twice,
    int doubleAfterMs = 0;         // the copy this long after the first
    bool holdFirstCommand = false; // the first command of all is answered only later:
    int lateBeforeCommand = 0;     // just before the reply to this command of the next run (1 = its first),
    int lateAfterMs = 0;           // this long into the wait for it; beyond the last command, after its reply

    OutOfStepBoard() { connect(&device, &PtyDevice::commandReceived, this, &OutOfStepBoard::answer); }

    PtyDevice device;

private:
    void answer(const QByteArray &command)
    {
        const QByteArray reply = replyTo(command);
        if (holdFirstCommand && m_held.isEmpty()) {
            m_held = reply; // an earlier run's command, answered too late for it
            return;
        }
        ++m_commandOfRun;
        int delay = answerMs;
        if (!m_held.isEmpty() && m_commandOfRun == lateBeforeCommand) {
            device.send(m_held, lateAfterMs);
            delay = std::max(0, answerMs - lateAfterMs);
        }
        device.send(reply, delay);
        if (command == doubledCommand)
            device.send(reply, doubleAfterMs);
        if (!m_held.isEmpty() && lateBeforeCommand > SectionSize && m_commandOfRun == SectionSize)
            device.send(m_held, lateAfterMs);
    }

    QByteArray m_held;
    int m_commandOfRun = 0;
};

ProgramRun runCli(const QString &port, const QStringList &arguments)
{
    return runProgram(QStringLiteral(KORVA_CLI_PATH), QStringList{"--port", port} + arguments,
                      QProcessEnvironment::systemEnvironment(), RunLimitMs);
}

} // namespace

class TstShiftedReplies : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString freshFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("shift.CNF"));
        QFile::remove(path);
        if (!ConfigFile::writeSection(path, communicationSection(), FileCommunication).ok()
            || !ConfigFile::writeSection(path, savingSection(), FileSaving).ok())
            return QString();
        return path;
    }

    // The rule of every run: success only with the board's own values; a failure is one error line,
    // prints no value and leaves the file as it was.
    void checkRun(const ProgramRun &run, const QString &command, const QList<const ConfigSection *> &sections,
                  const QString &path, const QByteArray &fileBefore)
    {
        QVERIFY2(run.ended, "the run did not end");
        if (run.exitCode != 0) {
            QVERIFY2(run.exitCode == 1 && run.errLines().size() == 1
                         && run.err.startsWith(QLatin1String("korva-cli: ")),
                     qPrintable(QString::number(run.exitCode) + QLatin1Char(' ') + run.err));
            QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
            QCOMPARE(fileBytes(path), fileBefore);
            return;
        }
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        if (command == QLatin1String("get")) {
            QCOMPARE(run.outLines(), boardLines(sections));
        } else if (command == QLatin1String("save")) {
            for (const ConfigSection *section : sections)
                QCOMPARE(ConfigFile::readSection(path, *section).texts,
                         section == &communicationSection() ? BoardCommunication : BoardSaving);
        } else {
            QCOMPARE(run.out, QString()); // the file holds the board's values: no difference
            QCOMPARE(fileBytes(path), fileBefore);
        }
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // A second copy of one reply, 0, 2 or 15 ms after the first, on the first, a middle or the last
    // parameter; and on the parameter before the last, whose copy fits the last one's definition. The
    // board takes 5 ms to answer, so that the replies after a copy come apart from it.
    void aReplySentTwiceShiftsNothing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("doubled");
        QTest::addColumn<int>("afterMs");
        for (const QString command : {"save", "get", "diff"})
            for (const QByteArray doubled : {"c", "l", "b", "e"})
                for (const int afterMs : {0, 2, 15})
                    QTest::addRow("%s: \"%s\" twice, %d ms apart", qPrintable(command), doubled.constData(), afterMs)
                        << command << doubled << afterMs;
    }

    void aReplySentTwiceShiftsNothing()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, doubled);
        QFETCH(int, afterMs);
        OutOfStepBoard board;
        QVERIFY(board.device.isOpen());
        board.answerMs = 5;
        board.doubledCommand = doubled;
        board.doubleAfterMs = afterMs;
        const QString path = freshFile();
        QVERIFY(!path.isEmpty());
        if (command == QLatin1String("diff")) {
            QVERIFY(ConfigFile::writeSection(path, communicationSection(), BoardCommunication).ok());
            QVERIFY(ConfigFile::writeSection(path, savingSection(), BoardSaving).ok());
        }
        const QByteArray before = fileBytes(path);
        QStringList arguments{"--timeout", "1000", command, "all", path};
        if (command == QLatin1String("get"))
            arguments.removeLast();
        else if (command == QLatin1String("diff"))
            arguments = QStringList{"--timeout", "1000", command, path, "all"};
        const ProgramRun run = runCli(board.device.slavePath(), arguments);
        checkRun(run, command, {&communicationSection(), &savingSection()}, path, before);
        // A copy that comes before the next reply always shifts the replies after it: such a run fails.
        if (doubled != "e")
            QVERIFY2(run.exitCode == 1, qPrintable(run.out));
    }

    // A slow board (110 ms an answer) answers the command of an earlier run, which gave up after
    // 100 ms, in the middle of the next run's sequence: before the reply to its first, second... or
    // seventh command, or after its last reply.
    void aLateReplyFromAnEarlierRunShiftsNothing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("point");
        for (const QString command : {"get", "save"})
            for (const int point : {1, 2, 4, 5, 6, 7, 8})
                QTest::addRow("%s saving: late reply at %d", qPrintable(command), point) << command << point;
    }

    void aLateReplyFromAnEarlierRunShiftsNothing()
    {
        QFETCH(QString, command);
        QFETCH(int, point);
        OutOfStepBoard board;
        QVERIFY(board.device.isOpen());
        board.answerMs = 110;
        board.holdFirstCommand = true;
        board.lateBeforeCommand = point;
        board.lateAfterMs = 50;
        // The earlier run asked for what the board will be asked at that point, so that the late reply
        // fits there too.
        const int asked = std::min(point, SectionSize) - 1;
        const ProgramRun earlier = runCli(
            board.device.slavePath(), {"--timeout", "100", "send", savingSection().parameters[asked].readCommand()});
        QCOMPARE(earlier.exitCode, 1);

        const QString path = freshFile();
        QVERIFY(!path.isEmpty());
        const QByteArray before = fileBytes(path);
        QStringList arguments{"--timeout", "1000", command, "saving", path};
        if (command == QLatin1String("get"))
            arguments.removeLast();
        const ProgramRun run = runCli(board.device.slavePath(), arguments);
        checkRun(run, command, {&savingSection()}, path, before);
        // Every value after the late reply came from the reply before its own.
        QVERIFY2(run.exitCode == 1, qPrintable(run.out));
    }

    // At 1200 baud a long write takes most of a second to leave the PC. An earlier run's late reply that
    // comes meanwhile passes for its acceptance; the board's own reply, here a refusal, can come only
    // once it has the whole command, and the run must still be listening then.
    void aLateReplyWhileTheCommandLeavesShiftsNothing()
    {
        PtyDevice device;
        QVERIFY(device.isOpen());
        const QByteArray label(90, 'x');
        // "L", the label and CR at 10 bits a character: when the board has the whole command.
        const int wireMs = int(label.size() + 2) * 10 * 1000 / 1200;
        connect(&device, &PtyDevice::commandReceived, &device, [&device, wireMs](const QByteArray &) {
            device.send("1 >");
            device.send("0 >", wireMs + 5);
        });
        const ProgramRun run = runCli(
            device.slavePath(), {"--baud", "1200", "--timeout", "3000", "set", "label", QString::fromLatin1(label)});
        QVERIFY2(run.ended, "the run did not end");
        QVERIFY2(run.exitCode == 1, qPrintable(QString::number(run.exitCode) + QLatin1Char(' ') + run.out + run.err));
        QVERIFY2(run.err.contains(QLatin1String("its replies do not match the commands")), qPrintable(run.err));
        QCOMPARE(run.out, QString());
    }
};

QTEST_MAIN(TstShiftedReplies)
#include "tst_shifted_replies.moc"
