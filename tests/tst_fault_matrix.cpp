// The fault matrix: every fault of the simulated board and every hostile device behaviour against the
// four commands of korva-cli that read or write values (versions, get, save, put), each run as a
// program. Whatever a run reports, it never reports success for a wrong result, and it never changes
// a file it should not have: a run that exits 0 printed, stored or wrote exactly the right values, and
// a save that failed left its file byte for byte as it was. Each run also ends with the exit status
// that the table of docs/reliability.md gives it.
//
// With KORVA_FAULT_MATRIX_TABLE set to a path, the matrix is also written there as Markdown, with the
// exit status and the message of every run (scripts/fault-matrix).

#include "config/ConfigFile.h"
#include "config/ConfigParameters.h"
#include "tests/support/HostileDevice.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <memory>

namespace {

constexpr int RunLimitMs = 60000;
const QString Timeout = QStringLiteral("1000"); // the tool's reply time-out in every run

// The board's values at start (the simulated board's defaults, which the hostile device also answers).
const SectionTexts DeviceCommunication{"R", "19200", "N", "1", "N", "1", "50"};
const SectionTexts DeviceSaving{"\\KORVA\\DATA.TXT", "D", "N", "50", "KORVA", "\\d\\b\\h\\b", "\\r\\n"};
// The values in the configuration file: all unlike the device's, so that any mix-up shows.
const SectionTexts FileCommunication{"I", "9600", "E", "2", "H", "12", "77"};
const SectionTexts FileSaving{"\\LOG\\A.TXT", "H", "V", "25", "PLANT-7", "\\b", "\\t"};

// The tool; the event loop turns meanwhile, so that a hostile device in this process can answer.
ProgramRun runCli(const QStringList &arguments)
{
    return runProgram(QStringLiteral(KORVA_CLI_PATH), arguments, QProcessEnvironment::systemEnvironment(), RunLimitMs);
}

// name<TAB>value lines, as get prints them.
QStringList valueLines(const ConfigSection &section, const SectionTexts &texts)
{
    QStringList lines;
    for (int i = 0; i < SectionSize; ++i)
        lines << section.parameters[i].name + QLatin1Char('\t') + texts[i];
    return lines;
}

// The simulated board's state file, as the parameters it holds.
std::map<QString, QString> stateValues(const QString &path)
{
    std::map<QString, QString> values;
    for (const QByteArray &line : fileBytes(path).split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0 && !line.startsWith('#'))
            values[QString::fromLatin1(line.left(equals))] =
                QString::fromLatin1(QByteArray::fromPercentEncoding(line.mid(equals + 1)));
    }
    return values;
}

// The exit statuses that docs/reliability.md gives each fault, in the order of Commands.
using Statuses = std::array<int, 4>;
constexpr Statuses AllSucceed{0, 0, 0, 0};
constexpr Statuses AllFail{1, 1, 1, 1};

struct Fault
{
    QString name;             // as the matrix shows it
    QStringList simArguments; // for the simulated board
    Statuses expected;        // the exit status of each command
    int hostile = -1;         // a HostileDevice::Behaviour instead
};

QList<Fault> faults()
{
    QList<Fault> list{
        {QStringLiteral("none (a healthy board)"), {}, AllSucceed},
        {QStringLiteral("`--silent`"), {"--silent"}, AllFail},
        {QStringLiteral("`--refuse vcC`"), {"--refuse", "vcC"}, AllFail},
        // The reply to a write, "1 >", is shorter than the cut: put succeeds, rightly.
        {QStringLiteral("`--cut 4`"), {"--cut", "4"}, {1, 1, 1, 0}},
        {QStringLiteral("`--wrong-first X`"), {"--wrong-first", "X"}, AllFail},
        {QStringLiteral("`--no-prompt 5`"), {"--no-prompt", "5"}, AllFail},
        {QStringLiteral("`--no-prompt 150`"), {"--no-prompt", "150"}, AllFail},
        {QStringLiteral("`--crlf`"), {"--crlf"}, AllSucceed},
        {QStringLiteral("`--echo`"), {"--echo"}, AllFail},
        {QStringLiteral("`--delay 200`"), {"--delay", "200"}, AllSucceed},
        {QStringLiteral("`--delay 1500` (beyond the time-out)"), {"--delay", "1500"}, AllFail},
        {QStringLiteral("`--gap 50`"), {"--gap", "50"}, AllSucceed},
        {QStringLiteral("`--pace 1200`"), {"--pace", "1200"}, AllSucceed},
    };
    for (const auto behaviour : {HostileDevice::Behaviour::AnswersTwice, HostileDevice::Behaviour::LateReplyFirst,
                                 HostileDevice::Behaviour::HangsUpAfter1_19})
        list.append({QStringLiteral("hostile device: ") + HostileDevice::behaviourName(behaviour),
                     {},
                     AllFail,
                     int(behaviour)});
    return list;
}

const QStringList Commands{"versions", "get", "save", "put"};

} // namespace

class TstFaultMatrix : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QMap<int, QStringList> m_grid; // exit statuses by fault, in the order of Commands
    QStringList m_messages;        // Markdown rows of messages

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        for (int f = 0; f < faults().size(); ++f)
            m_grid[f] = QStringList(Commands.size(), QStringLiteral("?"));
    }

    void matrix_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("command");
        const QList<Fault> list = faults();
        for (int f = 0; f < list.size(); ++f)
            for (const QString &command : Commands)
                QTest::addRow("%s: %s", qPrintable(list[f].name), qPrintable(command)) << f << command;
    }

    void matrix()
    {
        QFETCH(int, fault);
        QFETCH(QString, command);
        const Fault row = faults().at(fault);

        const QString file = m_dir.filePath(QStringLiteral("matrix.CNF"));
        QFile::remove(file);
        QVERIFY(ConfigFile::writeSection(file, communicationSection(), FileCommunication).ok());
        QVERIFY(ConfigFile::writeSection(file, savingSection(), FileSaving).ok());
        const QByteArray fileBefore = fileBytes(file);
        const QString state = m_dir.filePath(QStringLiteral("board.state"));
        QFile::remove(state);

        SimProcess sim;
        std::unique_ptr<HostileDevice> hostile;
        QString port;
        if (row.hostile < 0) {
            QVERIFY(sim.start(row.simArguments + QStringList{"--state", state}));
            port = sim.path();
        } else {
            hostile = std::make_unique<HostileDevice>(HostileDevice::Behaviour(row.hostile));
            QVERIFY(hostile->isOpen());
            port = hostile->slavePath();
        }

        QStringList arguments{"--port", port, "--timeout", Timeout, command};
        if (command != QLatin1String("versions"))
            arguments << QStringLiteral("all");
        if (command == QLatin1String("save") || command == QLatin1String("put"))
            arguments << file;
        const ProgramRun run = runCli(arguments);
        QVERIFY2(run.exitCode >= 0, "the run did not end");

        const QStringList deviceLines =
            valueLines(communicationSection(), DeviceCommunication) + valueLines(savingSection(), DeviceSaving);
        const QStringList printed = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (command == QLatin1String("versions")) {
            // Success means the board's own versions; a failure prints nothing.
            QCOMPARE(run.out, run.exitCode == 0 ? QStringLiteral("hardware\tVEM02-B\nfirmware\t2.07\n") : QString());
        } else if (command == QLatin1String("get")) {
            // Every line printed is a value the board holds, in order; success means all fourteen.
            QCOMPARE(printed, deviceLines.mid(0, printed.size()));
            if (run.exitCode == 0)
                QCOMPARE(printed.size(), 14);
        } else if (command == QLatin1String("save")) {
            if (run.exitCode == 0) {
                QCOMPARE(ConfigFile::readSection(file, communicationSection()).texts, DeviceCommunication);
                QCOMPARE(ConfigFile::readSection(file, savingSection()).texts, DeviceSaving);
            } else {
                QCOMPARE(fileBytes(file), fileBefore);
            }
        } else {
            QCOMPARE(fileBytes(file), fileBefore); // put only reads its file
            if (run.exitCode == 0) {
                // The board holds the file's values: its state file says so, or, for a device played
                // here, it received the fourteen write commands in order.
                QStringList expected;
                for (const auto &[section, texts] :
                     {std::pair{&communicationSection(), FileCommunication}, std::pair{&savingSection(), FileSaving}})
                    for (int i = 0; i < SectionSize; ++i)
                        expected << section->parameters[i].writeCommand(texts[i]);
                if (hostile) {
                    QStringList received;
                    for (const QByteArray &sent : hostile->commands())
                        received << QString::fromLatin1(sent);
                    QCOMPARE(received, expected);
                } else {
                    const auto values = stateValues(state);
                    for (const auto &[section, texts] : {std::pair{&communicationSection(), FileCommunication},
                                                         std::pair{&savingSection(), FileSaving}})
                        for (int i = 0; i < SectionSize; ++i)
                            QCOMPARE(values.count(section->parameters[i].name) ? values.at(section->parameters[i].name)
                                                                               : QStringLiteral("<missing>"),
                                     texts[i]);
                }
            }
        }
        if (run.exitCode != 0)
            QVERIFY2(run.err.startsWith(QLatin1String("korva-cli: ")), qPrintable(run.err));

        // The row of the Markdown tables.
        QString message = run.err.section(QLatin1Char('\n'), 0, 0);
        message.remove(QStringLiteral("korva-cli: ")).replace(port, QStringLiteral("PORT"));
        message.replace(file, QStringLiteral("FILE")).replace(QLatin1Char('|'), QStringLiteral("\\|"));
        m_grid[fault][Commands.indexOf(command)] = QString::number(run.exitCode);
        m_messages << QStringLiteral("| %1 | %2 | %3 | %4 |")
                          .arg(row.name, command)
                          .arg(run.exitCode)
                          .arg(message.isEmpty() ? QStringLiteral("(none)")
                                                 : QLatin1Char('`') + message + QLatin1Char('`'));

        // And the other way round: each fault ends as the table of docs/reliability.md says, so that
        // neither a tool that fails every run nor a fault within what the line allows passes unseen.
        QVERIFY2(run.exitCode == row.expected[Commands.indexOf(command)],
                 qPrintable(QStringLiteral("exit %1, expected %2: %3")
                                .arg(run.exitCode)
                                .arg(row.expected[Commands.indexOf(command)])
                                .arg(run.err.trimmed())));
    }

    void cleanupTestCase()
    {
        const QString path = qEnvironmentVariable("KORVA_FAULT_MATRIX_TABLE");
        if (path.isEmpty())
            return;
        QString text = QStringLiteral("| Fault | versions | get all | save all | put all |\n|---|---|---|---|---|\n");
        for (auto row = m_grid.cbegin(); row != m_grid.cend(); ++row)
            text += QStringLiteral("| %1 | %2 |\n")
                        .arg(faults().at(row.key()).name, row.value().join(QStringLiteral(" | ")));
        text += QStringLiteral("\n| Fault | Command | Exit | Message |\n|---|---|---|---|\n");
        text += m_messages.join(QLatin1Char('\n')) + QLatin1Char('\n');
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text.toUtf8());
    }
};

QTEST_MAIN(TstFaultMatrix)
#include "tst_fault_matrix.moc"
