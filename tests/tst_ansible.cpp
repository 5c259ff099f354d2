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

} // namespace

class TstAnsible : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    SimProcess m_unitA;
    SimProcess m_unitB;
    QString m_playbook;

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
        return environment;
    }

    ProgramRun playbook(const QString &file, const QStringList &extra = {})
    {
        // Extra variables as JSON, so that no path is split or read as anything else.
        const QJsonObject variables{{"plant_file", m_dir.filePath(QStringLiteral("plant.ini"))},
                                    {"backup_dir", m_dir.filePath(QStringLiteral("backups"))},
                                    {"korva_cli", QStringLiteral(KORVA_CLI_PATH)}};
        const QStringList arguments =
            QStringList{QStringLiteral("-i"), m_dir.filePath(QStringLiteral("inventory.ini")), QStringLiteral("-e"),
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
                                      << QStringList{"= port", "= config",   "- section", "- overrides", "- backup_dir",
                                                     "- cli",  "check_mode", "diff_mode", "backup_file"};
        QTest::newRow("korva_facts") << "korva.device.korva_facts"
                                     << QStringList{"= port", "- cli", "clock_offset_seconds", "firmware"};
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
