// The Ansible collection korva.device (ansible/) run by ansible-playbook over two inventory hosts on the
// local connection, each with a korva-sim of its own behind a link, as a fleet would run it: the preview
// in check and diff mode writes nothing, the first run changes both devices, the second changes nothing,
// and the facts carry each device's versions.

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// ansible-playbook starts Python and the modules for every task: generous, for a busy machine.
constexpr int PlaybookLimitMs = 300000;

// "changed=N" of each host in the play recap.
QMap<QString, int> changedPerHost(const QString &output)
{
    static const QRegularExpression recap(QStringLiteral("^(unit-[ab])\\s+:\\s+ok=\\d+\\s+changed=(\\d+)\\s+"
                                                         "unreachable=0\\s+failed=0"),
                                          QRegularExpression::MultilineOption);
    QMap<QString, int> changed;
    for (auto match = recap.globalMatch(output); match.hasNext();) {
        const auto found = match.next();
        changed.insert(found.captured(1), found.captured(2).toInt());
    }
    return changed;
}

const QByteArray Playbook = R"(- name: KORVA loggers as the plant's file says
  hosts: loggers
  gather_facts: false
  tasks:
    - name: Configuration
      korva.device.korva_config:
        port: "{{ korva_port }}"
        config: "{{ plant_file }}"
        overrides:
          label: "{{ korva_label }}"
        backup_dir: "{{ backup_dir }}/{{ inventory_hostname }}"
        cli: "{{ korva_cli }}"
)";

const QByteArray FactsPlaybook = R"(- name: KORVA facts
  hosts: loggers
  gather_facts: false
  tasks:
    - name: Facts
      korva.device.korva_facts:
        port: "{{ korva_port }}"
        cli: "{{ korva_cli }}"
    - name: Firmware
      ansible.builtin.debug:
        msg: "firmware of {{ inventory_hostname }} is {{ korva.firmware }}, hardware {{ ansible_facts.korva.hardware }}, general status {{ korva.status.general.decimal }}"
    - name: Clock
      ansible.builtin.assert:
        that: (korva.clock_offset_seconds - expected_offset | float) | abs < 1.5
        fail_msg: "the clock of {{ inventory_hostname }} is {{ korva.clock_offset_seconds }} s off"
)";

// The kinds of the problems, for conditions that match no text: unit-b has error bits set, unit-a none.
const QByteArray KindsPlaybook = R"(- name: KORVA problem kinds
  hosts: loggers
  gather_facts: false
  tasks:
    - name: Facts
      korva.device.korva_facts:
        port: "{{ korva_port }}"
        cli: "{{ korva_cli }}"
    - name: Kinds
      ansible.builtin.debug:
        msg: "kinds of {{ inventory_hostname }}: {{ korva.problem_details | map(attribute='kind') | join(',') }}."
)";

// Two loggers that hear only their own rate, on Com3 and Com4 of one host, whose ports.conf gives each
// its settings: no task names a rate.
const QByteArray RatesPlaybook = R"(- name: KORVA loggers at their own rates
  hosts: loggers
  gather_facts: false
  tasks:
    - name: Facts
      korva.device.korva_facts:
        port: "{{ korva_port }}"
        cli: "{{ korva_cli }}"
    - name: Firmware
      ansible.builtin.debug:
        msg: "firmware of {{ inventory_hostname }} is {{ korva.firmware }}."
    - name: Saving configuration
      korva.device.korva_config:
        port: "{{ korva_port }}"
        config: "{{ plant_file }}"
        section: saving
        cli: "{{ korva_cli }}"
)";

// The rate given in the task wins over ports.conf; check's rules reach korva-cli.
const QByteArray RulesPlaybook = R"(- name: KORVA rules at a rate given
  hosts: loggers
  gather_facts: false
  tasks:
    - name: Facts at 9600 baud with the plant's rules
      korva.device.korva_facts:
        port: "{{ korva_port }}"
        cli: "{{ korva_cli }}"
        baud: 9600
        timeout: 300
        min_firmware: "3.00"
        max_clock_offset: 5
        reference: "{{ plant_file }}"
      register: found
      ignore_errors: true
    - name: Kinds
      ansible.builtin.debug:
        msg: "kinds of {{ inventory_hostname }}: {{ found.ansible_facts.korva.problem_details | map(attribute='kind') | join(',') }}."
      when: found is succeeded
)";

// "changed=N failed=M" of each host in the play recap.
QMap<QString, QString> recapPerHost(const QString &output)
{
    static const QRegularExpression recap(QStringLiteral("^(unit-\\w+)\\s+:\\s+ok=\\d+\\s+(changed=\\d+)\\s+"
                                                         "unreachable=0\\s+(failed=\\d+)"),
                                          QRegularExpression::MultilineOption);
    QMap<QString, QString> found;
    for (auto match = recap.globalMatch(output); match.hasNext();) {
        const auto host = match.next();
        found.insert(host.captured(1), host.captured(2) + QLatin1Char(' ') + host.captured(3));
    }
    return found;
}

} // namespace

class TstAnsible : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    SimProcess m_unitA;
    SimProcess m_unitB;
    SimProcess m_slowUnit; // hears only 9600 baud, on Com3
    SimProcess m_fastUnit; // hears only 57600 baud, on Com4
    QString m_playbook;

    // Reads a board's log until it shows what is asked; the log read so far is kept in log.
    static bool logShows(SimProcess &sim, QString &log, const QString &text)
    {
        return waitUntil([&] {
            log += sim.standardError();
            return log.contains(text);
        });
    }

    QProcessEnvironment ansibleEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ANSIBLE_COLLECTIONS_PATH"), QStringLiteral(KORVA_SOURCE_DIR "/ansible"));
        // Ansible's own files of this run stay in the test's folder.
        environment.insert(QStringLiteral("ANSIBLE_HOME"), m_dir.filePath(QStringLiteral("ansible-home")));
        environment.insert(QStringLiteral("ANSIBLE_LOCAL_TEMP"), m_dir.filePath(QStringLiteral("ansible-tmp")));
        environment.insert(QStringLiteral("ANSIBLE_REMOTE_TEMP"), m_dir.filePath(QStringLiteral("ansible-tmp")));
        environment.insert(QStringLiteral("ANSIBLE_NOCOLOR"), QStringLiteral("1"));
        environment.insert(QStringLiteral("ANSIBLE_RETRY_FILES_ENABLED"), QStringLiteral("0"));
        // The ports file of the user that runs the modules: Com3 and Com4 with their rates.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        for (int n = 1; n <= 16; ++n)
            environment.remove(QStringLiteral("KORVA_COM%1").arg(n));
        return environment;
    }

    ProgramRun playbook(const QString &file, const QStringList &extra = {},
                        const QString &inventory = QStringLiteral("inventory.ini"))
    {
        // Extra variables as JSON, so that no path is split or read as anything else.
        const QJsonObject variables{{"plant_file", m_dir.filePath(QStringLiteral("plant.ini"))},
                                    {"backup_dir", m_dir.filePath(QStringLiteral("backups"))},
                                    {"korva_cli", QStringLiteral(KORVA_CLI_PATH)}};
        const QStringList arguments =
            QStringList{QStringLiteral("-i"), m_dir.filePath(inventory), QStringLiteral("-e"),
                        QString::fromUtf8(QJsonDocument(variables).toJson(QJsonDocument::Compact))}
            + extra + QStringList{file};
        return runProgram(m_playbook, arguments, ansibleEnvironment(), PlaybookLimitMs);
    }

    QString playbookFile(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir.filePath(name);
        return writeFile(path, content) ? path : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_playbook = QStandardPaths::findExecutable(QStringLiteral("ansible-playbook"));
        QVERIFY2(!m_playbook.isEmpty(), "ansible-playbook is missing: scripts/deps installs ansible-core");
        const QString linkA = m_dir.filePath(QStringLiteral("korva-a"));
        const QString linkB = m_dir.filePath(QStringLiteral("korva-b"));
        QVERIFY(m_unitA.start({"--log", "--link", linkA, "--firmware", "2.05", "--clock-offset", "90"}));
        QVERIFY(m_unitB.start(
            {"--log", "--link", linkB, "--firmware", "3.10", "--hardware", "VEM02-B", "--general-status", "2049"}));
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("inventory.ini")),
                          QStringLiteral("[loggers]\n"
                                         "unit-a korva_port=%1 korva_label=UNIT-A expected_offset=90\n"
                                         "unit-b korva_port=%2 korva_label=UNIT-B expected_offset=0\n"
                                         "[loggers:vars]\n"
                                         "ansible_connection=local\n"
                                         "ansible_python_interpreter=/usr/bin/python3\n")
                              .arg(linkA, linkB)
                              .toUtf8()));
        const QString slowLink = m_dir.filePath(QStringLiteral("korva-slow"));
        const QString fastLink = m_dir.filePath(QStringLiteral("korva-fast"));
        QVERIFY(m_slowUnit.start(
            {"--log", "--line-baud", "9600", "--link", slowLink, "--firmware", "2.05", "--clock-offset", "90"}));
        QVERIFY(m_fastUnit.start({"--log", "--line-baud", "57600", "--link", fastLink, "--firmware", "3.10"}));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("config/Conf_KORVA"))));
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("config/Conf_KORVA/ports.conf")),
                          QStringLiteral("Com3=%1 9600,N,8,1 none\nCom4=%2 57600,N,8,2 rtscts\n")
                              .arg(slowLink, fastLink)
                              .toLocal8Bit()));
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("rates.ini")),
                          "[loggers]\n"
                          "unit-slow korva_port=COM3\n"
                          "unit-fast korva_port=COM4\n"
                          "[loggers:vars]\n"
                          "ansible_connection=local\n"
                          "ansible_python_interpreter=/usr/bin/python3\n"));
        // The simulated board's values at start, but for the baud rate, the time-out and the prefix.
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("plant.ini")),
                          "# the plant's loggers\n"
                          "[communication]\n"
                          "line = R\nbaud = 9600\nparity = N\n"
                          "stop = 1\nhandshake = N\nslave = 1\n"
                          "timeout = 77\n"
                          "[saving]\n"
                          "file = \\KORVA\\DATA.TXT\nduration = D\n"
                          "action = N\ngroup-time = 50\n"
                          "label = PLANT\nprefix = #=\\d\nsuffix = \\r\\n\n"));
    }

    // ansible-doc finds both modules through the collection path and renders their documentation.
    void documentationRenders_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("korva_config") << "korva.device.korva_config"
                                      << QStringList{"= port",       "= config",   "- section", "- overrides",
                                                     "- backup_dir", "- cli",      "- baud",    "- flow",
                                                     "- timeout",    "check_mode", "diff_mode", "backup_file"};
        QTest::newRow("korva_facts") << "korva.device.korva_facts"
                                     << QStringList{"= port",
                                                    "- cli",
                                                    "- baud",
                                                    "- parity",
                                                    "- stop",
                                                    "- flow",
                                                    "- timeout",
                                                    "- min_firmware",
                                                    "- max_clock_offset",
                                                    "- reference",
                                                    "clock_offset_seconds",
                                                    "firmware",
                                                    "`decimal', `hex'",
                                                    "ports.conf"};
    }

    void documentationRenders()
    {
        QFETCH(QString, module);
        QFETCH(QStringList, options);
        const QString doc = QStandardPaths::findExecutable(QStringLiteral("ansible-doc"));
        QVERIFY2(!doc.isEmpty(), "ansible-doc is missing: scripts/deps installs ansible-core");
        const ProgramRun run = runProgram(doc, {module}, ansibleEnvironment(), PlaybookLimitMs);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.startsWith(QLatin1String("> ") + module.toUpper()), qPrintable(run.out));
        for (const QString &text : QStringList{"OPTIONS", "EXAMPLES", "RETURN VALUES"} + options)
            QVERIFY2(run.out.contains(text), qPrintable(text + QStringLiteral(" not in:\n") + run.out));
        QVERIFY2(!run.err.contains(QLatin1String("WARNING")), qPrintable(run.err));
    }

    // The preview: what would change, shown as a difference, and nothing written.
    void checkAndDiffWriteNothing()
    {
        const ProgramRun run = playbook(playbookFile(QStringLiteral("config.yml"), Playbook), {"--check", "--diff"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QCOMPARE(changedPerHost(run.out), (QMap<QString, int>{{"unit-a", 1}, {"unit-b", 1}}));
        for (const char *line : {"-baud = 19200", "+baud = 9600", "-label = KORVA", "+label = UNIT-A",
                                 "+label = UNIT-B", "+prefix = #=\\d", "-timeout = 50", "+timeout = 77"})
            QVERIFY2(run.outLines().contains(line), qPrintable(line + QStringLiteral(" not in:\n") + run.out));
        QCOMPARE(m_unitA.writesReceived(), QStringList());
        QCOMPARE(m_unitB.writesReceived(), QStringList());
        QVERIFY(!QDir(m_dir.filePath(QStringLiteral("backups"))).exists());
    }

    void firstRunChangesBoth()
    {
        const ProgramRun run = playbook(playbookFile(QStringLiteral("config.yml"), Playbook));
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QCOMPARE(changedPerHost(run.out), (QMap<QString, int>{{"unit-a", 1}, {"unit-b", 1}}));
        QCOMPARE(m_unitA.writesReceived(), (QStringList{"R 9600", "O 77", "L UNIT-A", "B #=\\d"}));
        QCOMPARE(m_unitB.writesReceived(), (QStringList{"R 9600", "O 77", "L UNIT-B", "B #=\\d"}));
        // Each host's backup holds its device's values from before the run.
        for (const QString &host : {QStringLiteral("unit-a"), QStringLiteral("unit-b")}) {
            const QStringList backups =
                QDir(m_dir.filePath(QStringLiteral("backups/") + host)).entryList({"*.CNF"}, QDir::Files);
            QCOMPARE(backups.size(), 1);
        }
    }

    void secondRunChangesNothing()
    {
        const ProgramRun run = playbook(playbookFile(QStringLiteral("config.yml"), Playbook));
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QCOMPARE(changedPerHost(run.out), (QMap<QString, int>{{"unit-a", 0}, {"unit-b", 0}}));
        QCOMPARE(m_unitA.writesReceived(), QStringList());
        QCOMPARE(m_unitB.writesReceived(), QStringList());
    }

    // The facts: versions, status words and the clock offset of each device, 90 s ahead on unit-a.
    void factsCarryTheVersions()
    {
        const ProgramRun run = playbook(playbookFile(QStringLiteral("facts.yml"), FactsPlaybook));
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains(QLatin1String("firmware of unit-a is 2.05, hardware VEM02-B, general status 256")),
                 qPrintable(run.out));
        // Error bits set: korva-cli check reports a problem, and the facts are there all the same.
        QVERIFY2(run.out.contains(QLatin1String("firmware of unit-b is 3.10, hardware VEM02-B, general status 2049")),
                 qPrintable(run.out));
        QCOMPARE(changedPerHost(run.out), (QMap<QString, int>{{"unit-a", 0}, {"unit-b", 0}}));
    }

    void factsCarryTheProblemKinds()
    {
        const ProgramRun run = playbook(playbookFile(QStringLiteral("kinds.yml"), KindsPlaybook));
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains(QLatin1String("kinds of unit-a: .")), qPrintable(run.out));
        QVERIFY2(run.out.contains(QLatin1String("kinds of unit-b: error_bits.")), qPrintable(run.out));
    }

    // One play over two loggers at different rates, with no rate in any task: each port's line in
    // ports.conf gives its own.
    void eachPortAtItsRateFromThePortsFile()
    {
        const ProgramRun run =
            playbook(playbookFile(QStringLiteral("rates.yml"), RatesPlaybook), {}, QStringLiteral("rates.ini"));
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QCOMPARE(recapPerHost(run.out),
                 (QMap<QString, QString>{{"unit-slow", "changed=1 failed=0"}, {"unit-fast", "changed=1 failed=0"}}));
        QVERIFY2(run.out.contains(QLatin1String("firmware of unit-slow is 2.05.")), qPrintable(run.out));
        QVERIFY2(run.out.contains(QLatin1String("firmware of unit-fast is 3.10.")), qPrintable(run.out));
        QString slowLog;
        QString fastLog;
        QVERIFY(logShows(m_slowUnit, slowLog, QStringLiteral("<- \"L PLANT\"")));
        QVERIFY(logShows(m_fastUnit, fastLog, QStringLiteral("<- \"L PLANT\"")));
        QVERIFY2(slowLog.contains(QLatin1String("line: 9600 baud, parity N or E, stop bits 1, flow none")),
                 qPrintable(slowLog));
        QVERIFY2(fastLog.contains(QLatin1String("line: 57600 baud, parity N or E, stop bits 2, flow RTS/CTS")),
                 qPrintable(fastLog));
    }

    // A rate in the task wins over ports.conf (the board at 57600 does not hear 9600), and the rules of
    // check reach korva-cli: the board at 9600 breaks all three.
    void theTaskRateWinsAndTheRulesApply()
    {
        const ProgramRun run =
            playbook(playbookFile(QStringLiteral("rules.yml"), RulesPlaybook), {}, QStringLiteral("rates.ini"));
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        const QStringList kinds = run.out.section(QStringLiteral("kinds of unit-slow: "), 1)
                                      .section(QLatin1Char('.'), 0, 0)
                                      .split(QLatin1Char(','));
        QCOMPARE(QSet<QString>(kinds.begin(), kinds.end()),
                 (QSet<QString>{"firmware_below_minimum", "clock_offset", "differs_from_reference"}));
        QVERIFY2(run.out.contains(QLatin1String("no reply from the device on COM4")), qPrintable(run.out));
        QVERIFY2(!run.out.contains(QLatin1String("kinds of unit-fast")), qPrintable(run.out));
    }

    // Task options that no korva-cli call could carry are refused by the module, before korva-cli runs.
    void refusedTaskOptions_data()
    {
        QTest::addColumn<QByteArray>("task"); // in place of the label's override; a task option may follow
        QTest::addColumn<QString>("says");
        QTest::newRow("an override name holding '='")
            << QByteArray("\"label=x\": \"y\"") << "overrides: 'label=x' is not a parameter name: a name holds no '='";
        QTest::newRow("a rate the device does not speak")
            << QByteArray("label: \"{{ korva_label }}\"\n        baud: 1920") << "value of baud must be one of";
        QTest::newRow("a flow control word of another kind")
            << QByteArray("label: \"{{ korva_label }}\"\n        flow: hardware") << "value of flow must be one of";
        QTest::newRow("no time at all") << QByteArray("label: \"{{ korva_label }}\"\n        timeout: 0")
                                        << "timeout: a number of milliseconds above 0 is needed";
    }
    void refusedTaskOptions()
    {
        QFETCH(QByteArray, task);
        QFETCH(QString, says);
        QByteArray bad = Playbook;
        bad.replace("label: \"{{ korva_label }}\"", task);
        m_unitA.commandsReceived(); // what earlier cases sent is set aside
        const ProgramRun run = playbook(playbookFile(QStringLiteral("refused.yml"), bad), {"--limit", "unit-a"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.out.contains(says), qPrintable(run.out));
        QCOMPARE(m_unitA.commandsReceived(), QStringList());
    }

    // A value the device cannot take fails the task with korva-cli's reason, and nothing is written.
    void refusedOverrideFailsTheTask()
    {
        QByteArray bad = Playbook;
        bad.replace("label: \"{{ korva_label }}\"", "label: \"TWO WORDS\"");
        const ProgramRun run = playbook(playbookFile(QStringLiteral("bad.yml"), bad), {"--limit", "unit-a"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.out.contains(QLatin1String("--set: The value of \\\"label\\\" holds a blank")),
                 qPrintable(run.out));
        QCOMPARE(m_unitA.writesReceived(), QStringList());
    }

    // A write whose reply is lost may have been made: the task fails, counts as changed and names the
    // write as uncertain, never as unchanged.
    void aLostWriteReplyIsReportedAsUncertain()
    {
        const QString link = m_dir.filePath(QStringLiteral("korva-lossy"));
        SimProcess lossy;
        QVERIFY(lossy.start({"--link", link, "--lose-reply", "R"}));
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("lossy.ini")),
                          QStringLiteral("[loggers]\n"
                                         "unit-lossy korva_port=%1 korva_label=LOSSY\n"
                                         "[loggers:vars]\n"
                                         "ansible_connection=local\n"
                                         "ansible_python_interpreter=/usr/bin/python3\n")
                              .arg(link)
                              .toUtf8()));
        const ProgramRun run =
            playbook(playbookFile(QStringLiteral("config.yml"), Playbook), {"-v"}, QStringLiteral("lossy.ini"));
        QCOMPARE(run.exitCode, 2);
        // Ansible's recap counts changes of tasks that succeeded only: the task's own result says it.
        QCOMPARE(recapPerHost(run.out), (QMap<QString, QString>{{"unit-lossy", "changed=0 failed=1"}}));
        QVERIFY2(run.out.contains(QLatin1String("FAILED! => {\"changed\": true")), qPrintable(run.out));
        QVERIFY2(run.out.contains(QLatin1String("stopped at baud, which the device may or may not hold now")),
                 qPrintable(run.out));
        QVERIFY2(QRegularExpression(QStringLiteral("\"uncertain\": \\[\\s*\"baud\"\\s*\\]")).match(run.out).hasMatch(),
                 qPrintable(run.out));
    }

    // A configuration file far beyond any real one (20 MB here) fails the task at once with a message of
    // one short line, and nothing is written.
    void oversizedConfigurationFailsTheTaskShortly()
    {
        const QString huge = m_dir.filePath(QStringLiteral("huge.ini"));
        QVERIFY(writeFile(huge, QByteArray()));
        QFile file(huge);
        QVERIFY(file.resize(20 * 1024 * 1024));
        const QJsonObject hugeFile{{"plant_file", huge}};
        const ProgramRun run = playbook(
            playbookFile(QStringLiteral("config.yml"), Playbook),
            {"--limit", "unit-a", "-e", QString::fromUtf8(QJsonDocument(hugeFile).toJson(QJsonDocument::Compact))});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.out.contains(QLatin1String("is larger than 65536 bytes")), qPrintable(run.out));
        QVERIFY2(run.out.size() + run.err.size() < 20000, qPrintable(QString::number(run.out.size())));
        QCOMPARE(m_unitA.writesReceived(), QStringList());
    }
};

QTEST_MAIN(TstAnsible)
#include "tst_ansible.moc"
