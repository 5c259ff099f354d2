// The files the tools keep (the settings file, configuration files, the simulated device's state file)
// on real file systems: a write that fails on a full disk is reported and leaves the old file as it
// was; a writable file in a folder the user may not write to is written in place; a path that is not
// a file is refused at once; settings values with double quotes read back the same after a write.
// Through the program's own code, the windows, korva-cli and korva-sim as processes.
#include "config/ConfigFile.h"
#include "config/gui/FrmCnfCom_KORVA.h"
#include "config/gui/FrmCnfSave_KORVA.h"
#include "core/FileChooser.h"
#include "core/Settings.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int RunLimitMs = 60000; // a whole run of a tool, generous for the sanitizers
// A refusal of a path that is not a file comes at once; a hang is a wait of this long for nothing.
constexpr int HangLimitMs = 8000;

const SectionTexts ComValues{"I", "9600", "E", "2", "R", "12", "150"};
const SectionTexts SaveValues{"\\LOG\\T1.TXT", "M", "V", "25", "Caldaia3", "\\d\\b", "\\r\\n"};

bool isRoot()
{
    return ::geteuid() == 0;
}

bool isFifo(const QString &path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

using RunResult = ProgramRun;

// Runs a program to its end, the event loop turning meanwhile; a run that does not end within
// limitMs is killed and reported as not ended.
RunResult run(const QString &program, const QStringList &arguments, int limitMs = RunLimitMs,
              const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    return runProgram(program, arguments, environment, limitMs);
}

// The arguments that run a program as the unprivileged user "nobody".
QStringList asNobody(const QString &program, const QStringList &arguments)
{
    return QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", program} + arguments;
}

// The environment of a program run as nobody: the leak checker of a sanitizer build needs rights that
// user may lack, and the home folder is not that user's.
QProcessEnvironment nobodyEnvironment(const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    return environment;
}

// A folder that the user "nobody" can enter, with copies of the tools: the build folder may lie
// where that user cannot go.
struct NobodyFolder
{
    bool prepare(QString *reason)
    {
        if (!isRoot()) {
            *reason = QStringLiteral("only root can run programs as another user");
            return false;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) {
            *reason = QStringLiteral("setpriv is not installed");
            return false;
        }
        if (!folder.isValid() || ::chmod(QFile::encodeName(folder.path()).constData(), 0755) != 0) {
            *reason = QStringLiteral("no folder for the copies");
            return false;
        }
        const QStringList tools{KORVA_CLI_PATH, KORVA_SIM_PATH, QCoreApplication::applicationFilePath()};
        for (const QString &tool : tools) {
            if (!QFile::copy(tool, folder.filePath(QFileInfo(tool).fileName()))) {
                *reason = QStringLiteral("cannot copy %1").arg(tool);
                return false;
            }
        }
        const RunResult probe = run(QStringLiteral("setpriv"), asNobody(cli(), {"--help"}), RunLimitMs, environment());
        if (probe.exitCode != 0) {
            *reason = QStringLiteral("korva-cli does not run as nobody: %1").arg(probe.err);
            return false;
        }
        return true;
    }
    QString cli() const { return folder.filePath(QStringLiteral("korva-cli")); }
    QString sim() const { return folder.filePath(QStringLiteral("korva-sim")); }
    QString suite() const { return folder.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName()); }
    QProcessEnvironment environment() const { return nobodyEnvironment(folder.path()); }
    // A folder of root's that nobody may enter but not change, holding a file that nobody may write.
    QString lockedFolderWithFile(const QString &name, const QByteArray &content)
    {
        const QString locked = folder.filePath(QStringLiteral("locked"));
        const QString file = locked + QLatin1Char('/') + name;
        if (!QDir().mkpath(locked) || !writeFile(file, content)
            || ::chmod(QFile::encodeName(locked).constData(), 0755) != 0
            || ::chmod(QFile::encodeName(file).constData(), 0666) != 0)
            return QString();
        return file;
    }

    QTemporaryDir folder;
};

// What a child run of this suite as another user is to write (see writeAsChild).
const char *const ChildVariable = "KORVA_TEST_CHILD_WRITE";

// A small file system of its own, mounted for one test and filled up on demand.
struct SmallDisk
{
    ~SmallDisk()
    {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), folder.path()});
    }
    bool mount(QString *reason)
    {
        if (!isRoot()) {
            *reason = QStringLiteral("only root can mount a small file system to fill up");
            return false;
        }
        const int status = QProcess::execute(QStringLiteral("mount"),
                                             {"-t", "tmpfs", "-o", "size=256k,mode=0755", "tmpfs", folder.path()});
        mounted = status == 0;
        if (!mounted)
            *reason = QStringLiteral("mount -t tmpfs failed (status %1)").arg(status);
        return mounted;
    }
    // Takes every free byte; what was there stays.
    bool fill()
    {
        QFile filler(folder.filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        const QByteArray byte(1, 'f');
        while (filler.write(byte) == 1) {
        }
        return true;
    }
    QString path(const QString &name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    bool mounted = false;
};

// Answers every file dialog with one path.
class FixedChooser : public FileChooser
{
public:
    explicit FixedChooser(QString path) : m_path(std::move(path)) {}
    Choice choose(const QString &, const QString &, const QString &) override { return {Outcome::Chosen, m_path}; }

private:
    QString m_path;
};

// A configuration window whose controls hold the given values, saving to or loading from one path.
struct WindowBench
{
    WindowBench(bool saving, const QString &path) : chooser(path)
    {
        if (saving)
            window = std::make_unique<FrmCnfSave_KORVA>(link.context, link.exchange);
        else
            window = std::make_unique<FrmCnfCom_KORVA>(link.context, link.exchange);
        window->setFileChooser(&chooser);
        fill(saving ? SaveValues : ComValues);
    }
    void fill(const SectionTexts &values)
    {
        static const QStringList ComControls{"CmbBoxVEMLine", "CmbBoxVEMBaud", "CmbBoxVEMParity", "CmbBoxVEMStop",
                                             "CmbBoxVEMHnd",  "TxtBoxVEMSla",  "TxtBoxVEMTout"};
        static const QStringList SaveControls{"TxtBoxKORVAFile", "CmbBoxKORVADur", "CmbBoxKORVAAct", "TxtBoxKORVATGrp",
                                              "TxtBoxKORVALbl",  "TxtBoxKORVAPrx", "TxtBoxKORVASfx"};
        const ConfigSection &section = window->section();
        const QStringList &names = &section == &savingSection() ? SaveControls : ComControls;
        for (int i = 0; i < SectionSize; ++i) {
            QWidget *input = window->findChild<QWidget *>(names[i]);
            if (auto *list = qobject_cast<QComboBox *>(input))
                list->setCurrentIndex(section.parameters[i].indexOf(values[i]));
            else
                qobject_cast<QLineEdit *>(input)->setText(values[i]);
        }
    }
    void click(const char *name) { window->findChild<QPushButton *>(QLatin1String(name))->click(); }
    QString lastMessage() const
    {
        return link.presenter.shown.isEmpty() ? QString() : link.presenter.shown.last().text;
    }
    QString text(int id) const { return link.context.text(id).value_or(QString()); }

    LinkHarness link;
    FixedChooser chooser;
    std::unique_ptr<ConfigWindow> window;
};

// Opens the other end of a FIFO after a while, so that code stuck in opening it goes on and the test
// can fail instead of hanging.
class FifoUnblocker : public QThread
{
public:
    explicit FifoUnblocker(QString path) : m_path(std::move(path)) { start(); }
    ~FifoUnblocker() override
    {
        m_stop = true;
        wait();
    }

private:
    void run() override
    {
        QDeadlineTimer deadline(HangLimitMs);
        while (!m_stop && !deadline.hasExpired())
            msleep(20);
        if (m_stop)
            return;
        // Either end, without blocking: a reader lets a stuck writer go on and the other way round.
        // The writer goes again soon, so that a stuck reader then reads the end of the file; the
        // reader stays, so that a writer's bytes have somewhere to go.
        const QByteArray name = QFile::encodeName(m_path);
        const int reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
        const int writer = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
        msleep(200);
        if (writer >= 0)
            ::close(writer);
        while (!m_stop)
            msleep(20);
        if (reader >= 0)
            ::close(reader);
    }

    QString m_path;
    std::atomic<bool> m_stop{false};
};

// Every program that writes a file that matters, as rows of a table: the settings, a configuration
// file from either window or from korva-cli, the simulated board's state.
void addWriterRows()
{
    QTest::addColumn<QString>("writer");
    QTest::newRow("settings file, program") << "settings";
    QTest::newRow("configuration file, communication window") << "communication window";
    QTest::newRow("configuration file, saving window") << "saving window";
    QTest::newRow("configuration file, korva-cli save") << "korva-cli";
    QTest::newRow("state file, korva-sim") << "korva-sim";
}

} // namespace

class TstFileIntegrity : public QObject
{
    Q_OBJECT

private slots:
    // ---- a full disk ----

    void fullDiskKeepsTheOldFile_data() { addWriterRows(); }

    void fullDiskKeepsTheOldFile()
    {
        QFETCH(QString, writer);
        SmallDisk disk;
        QString reason;
        if (!disk.mount(&reason))
            QSKIP(qPrintable(reason));

        if (writer == QLatin1String("settings")) {
            const QString folder = disk.folder.path() + QLatin1Char('/');
            AppSettings old;
            old.PcPort = 3;
            QVERIFY(writeSettingsFile(folder, old));
            const QByteArray before = fileBytes(folder + SettingsFileName);
            QVERIFY(disk.fill());
            LinkHarness program;
            program.context.AppFolder = folder;
            program.context.Settings.LanguageOffset = 0;
            QVERIFY(!program.context.SaveSettings());
            QCOMPARE(program.presenter.shown.size(), 1);
            QCOMPARE(program.presenter.shown[0].text, program.context.text(104).value());
            QCOMPARE(program.presenter.shown[0].icon, MessageIcon::Error);
            QCOMPARE(fileBytes(folder + SettingsFileName), before);
        } else if (writer.endsWith(QLatin1String("window"))) {
            const bool saving = writer.startsWith(QLatin1String("saving"));
            const QString path = disk.path(QStringLiteral("CONF_KORVA.CNF"));
            // The other section is in the file already; both must survive.
            QVERIFY(
                ConfigFile::writeSection(path, communicationSection(), {"R", "19200", "N", "1", "N", "1", "50"}).ok());
            QVERIFY(ConfigFile::writeSection(path, savingSection(), {"\\A.TXT", "D", "N", "50", "K", "", ""}).ok());
            const QByteArray before = fileBytes(path);
            QVERIFY(disk.fill());
            WindowBench bench(saving, path);
            bench.click("CmdBtnSaveCnf");
            QCOMPARE(bench.lastMessage(), bench.text(115));
            QCOMPARE(bench.link.presenter.shown.last().icon, MessageIcon::Warning);
            QCOMPARE(fileBytes(path), before);
        } else if (writer == QLatin1String("korva-cli")) {
            SimProcess sim;
            QVERIFY(sim.start());
            const QString path = disk.path(QStringLiteral("plant.CNF"));
            QVERIFY(ConfigFile::writeSection(path, savingSection(), SaveValues).ok());
            const QByteArray before = fileBytes(path);
            QVERIFY(disk.fill());
            const RunResult result = run(QStringLiteral(KORVA_CLI_PATH), {"--port", sim.path(), "save", "comm", path});
            QVERIFY(result.ended);
            QCOMPARE(result.exitCode, 3);
            QVERIFY2(result.err.contains(path), qPrintable(result.err));
            QVERIFY2(result.err.count(path) == 1 && result.err.contains(QLatin1String("No space left on device")),
                     qPrintable(result.err));
            QCOMPARE(fileBytes(path), before);
        } else {
            const QString path = disk.path(QStringLiteral("board.state"));
            QVERIFY(writeFile(path, "baud=9600\nlabel=OLD\n"));
            SimulatorProcess sim; // korva-sim itself, or setpriv running it
            QVERIFY(!sim.start(QStringLiteral(KORVA_SIM_PATH), {"--state", path}).isEmpty());
            const QByteArray before = fileBytes(path);
            QVERIFY(before.contains("baud=9600"));
            QVERIFY(disk.fill());
            LinkHarness link;
            QVERIFY(link.openOn(sim.path()));
            QVERIFY(link.exchange.Transact(QStringLiteral("L NEW")).accepted());
            QString warnings;
            QVERIFY(waitUntil([&] {
                warnings += sim.standardError();
                return warnings.contains(QLatin1String("state file"));
            }));
            QVERIFY2(warnings.count(path) == 1 && warnings.contains(QLatin1String("No space left on device")),
                     qPrintable(warnings));
            QCOMPARE(fileBytes(path), before);
        }
    }

    // ---- a writable file in a folder the user may not write to ----

    void writableFileInALockedFolder_data() { addWriterRows(); }

    void writableFileInALockedFolder()
    {
        QFETCH(QString, writer);
        NobodyFolder nobody;
        QString reason;
        if (!nobody.prepare(&reason))
            QSKIP(qPrintable(reason));
        const QProcessEnvironment environment = nobody.environment();

        if (writer == QLatin1String("settings") || writer.endsWith(QLatin1String("window"))) {
            const bool settings = writer == QLatin1String("settings");
            const bool saving = writer.startsWith(QLatin1String("saving"));
            const QString path =
                settings ? nobody.lockedFolderWithFile(SettingsFileName, serializeSettings({}))
                         : nobody.lockedFolderWithFile(QStringLiteral("CONF_KORVA.CNF"), QByteArray(1700, '\0'));
            QVERIFY(!path.isEmpty());
            // The same suite, run as nobody, writes through the program's own code.
            QProcessEnvironment child = environment;
            child.insert(QLatin1String(ChildVariable), writer + QLatin1Char('|') + path);
            child.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            const RunResult result =
                run(QStringLiteral("setpriv"), asNobody(nobody.suite(), {"writeAsChild"}), RunLimitMs, child);
            QVERIFY2(result.ended && result.exitCode == 0, qPrintable(result.out + result.err));
            QVERIFY2(!result.out.contains(QLatin1String("SKIP")), qPrintable(result.out));
            if (settings) {
                AppSettings read;
                QVERIFY(LoadSettings(QFileInfo(path).path() + QLatin1Char('/'), read));
                QCOMPARE(read.LanguageOffset, qint16(0));
            } else {
                const ConfigSection &section = saving ? savingSection() : communicationSection();
                const ConfigFile::ReadResult read = ConfigFile::readSection(path, section);
                QVERIFY(read.ok());
                QCOMPARE(read.texts, saving ? SaveValues : ComValues);
                QCOMPARE(fileBytes(path).size(), 1700);
            }
        } else if (writer == QLatin1String("korva-cli")) {
            const QString path = nobody.lockedFolderWithFile(QStringLiteral("plant.CNF"), QByteArray());
            QVERIFY(!path.isEmpty());
            QVERIFY(ConfigFile::writeSection(path, savingSection(), SaveValues).ok());
            SimulatorProcess sim; // korva-sim itself, or setpriv running it
            QVERIFY(!sim.start(QStringLiteral("setpriv"), asNobody(nobody.sim(), {})).isEmpty());
            const RunResult result =
                run(QStringLiteral("setpriv"), asNobody(nobody.cli(), {"--port", sim.path(), "save", "comm", path}),
                    RunLimitMs, environment);
            QVERIFY2(result.ended && result.exitCode == 0, qPrintable(result.err));
            QCOMPARE(ConfigFile::readSection(path, communicationSection()).texts,
                     SectionTexts({"R", "19200", "N", "1", "N", "1", "50"}));
            QCOMPARE(ConfigFile::readSection(path, savingSection()).texts, SaveValues);
        } else {
            const QString path = nobody.lockedFolderWithFile(QStringLiteral("board.state"), "label=OLD\n");
            QVERIFY(!path.isEmpty());
            SimulatorProcess sim; // korva-sim itself, or setpriv running it
            sim.process().setProcessEnvironment(environment);
            QVERIFY2(!sim.start(QStringLiteral("setpriv"), asNobody(nobody.sim(), {"--state", path})).isEmpty(),
                     qPrintable(sim.standardError()));
            LinkHarness link;
            QVERIFY(link.openOn(sim.path()));
            QVERIFY(link.exchange.Transact(QStringLiteral("L NEW")).accepted());
            QVERIFY(waitUntil([&] { return fileBytes(path).contains("label=NEW\n"); }));
            QVERIFY(sim.standardError().isEmpty());
        }
    }

    // The metrics file is replaced in one step or not at all: node_exporter must never read half of it.
    // A folder in which the file may be written but no file made keeps the old file whole, and the
    // check says that it could not write.
    void metricsFileInALockedFolderIsKept()
    {
        NobodyFolder nobody;
        QString reason;
        if (!nobody.prepare(&reason))
            QSKIP(qPrintable(reason));
        const QByteArray before = "# HELP korva_up Whether the logger answered on its port (1) or not (0).\n"
                                  "# TYPE korva_up gauge\nkorva_up{port=\"COM1\"} 1\n";
        const QString path = nobody.lockedFolderWithFile(QStringLiteral("korva.prom"), before);
        QVERIFY(!path.isEmpty());
        const RunResult result =
            run(QStringLiteral("setpriv"),
                asNobody(nobody.cli(), {"--port", "/nonexistent/korva", "check", "--textfile", QFileInfo(path).path()}),
                RunLimitMs, nobody.environment());
        QVERIFY2(result.ended, qPrintable(result.err));
        QCOMPARE(result.exitCode, 3);
        QVERIFY2(result.err.contains(QStringLiteral("cannot write %1").arg(path)), qPrintable(result.err));
        QCOMPARE(fileBytes(path), before);
        QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"korva.prom"});
    }

    // Run only by writableFileInALockedFolder, as another user: writes what KORVA_TEST_CHILD_WRITE names.
    void writeAsChild()
    {
        const QStringList order = qEnvironmentVariable(ChildVariable).split(QLatin1Char('|'));
        if (order.size() != 2)
            QSKIP("run as a child of writableFileInALockedFolder only");
        const QString &writer = order[0];
        const QString &path = order[1];
        if (writer == QLatin1String("settings")) {
            LinkHarness program;
            program.context.AppFolder = QFileInfo(path).path() + QLatin1Char('/');
            program.context.Settings.LanguageOffset = 0;
            QVERIFY(program.context.SaveSettings());
            QVERIFY(program.presenter.shown.isEmpty());
            return;
        }
        WindowBench bench(writer.startsWith(QLatin1String("saving")), path);
        bench.link.presenter.answers.enqueue(MsgResultOk); // the file exists: overwrite it
        bench.click("CmdBtnSaveCnf");
        QCOMPARE(bench.lastMessage(), bench.text(114));
    }

    // ---- paths that are not files ----

    void pathThatIsNoFileIsRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::newRow("settings file, program start") << "settings load";
        QTest::newRow("settings file, program save") << "settings save";
        QTest::newRow("configuration file, communication window save") << "communication window save";
        QTest::newRow("configuration file, saving window load") << "saving window load";
        QTest::newRow("settings file beside korva-cli") << "korva-cli settings";
        QTest::newRow("configuration file, korva-cli save") << "korva-cli save";
        QTest::newRow("configuration file, korva-cli show") << "korva-cli show";
        QTest::newRow("state file, korva-sim") << "korva-sim";
    }

    void pathThatIsNoFileIsRefusedAtOnce()
    {
        QFETCH(QString, reader);
        QTemporaryDir folder;
        const bool settings =
            reader.startsWith(QLatin1String("settings")) || reader == QLatin1String("korva-cli settings");
        const QString fifo = folder.filePath(settings ? SettingsFileName : QStringLiteral("CONF_KORVA.CNF"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);
        const QString appFolder = folder.path() + QLatin1Char('/');
        FifoUnblocker unblocker(fifo);
        QElapsedTimer clock;
        clock.start();

        if (reader == QLatin1String("settings load")) {
            AppSettings read;
            QVERIFY(!LoadSettings(appFolder, read));
        } else if (reader == QLatin1String("settings save")) {
            LinkHarness program;
            program.context.AppFolder = appFolder;
            QVERIFY(!program.context.SaveSettings());
            QCOMPARE(program.presenter.shown.size(), 1);
            QCOMPARE(program.presenter.shown[0].text, program.context.text(104).value());
        } else if (reader.endsWith(QLatin1String("window save")) || reader.endsWith(QLatin1String("window load"))) {
            WindowBench bench(reader.startsWith(QLatin1String("saving")), fifo);
            const bool save = reader.endsWith(QLatin1String("save"));
            bench.click(save ? "CmdBtnSaveCnf" : "CmdBtnLoadCnf");
            QCOMPARE(bench.link.presenter.shown.size(), 1); // no question: a FIFO is no existing file
            QCOMPARE(bench.lastMessage(), save ? bench.text(115) : QDir::toNativeSeparators(fifo) + bench.text(109));
        } else if (reader == QLatin1String("korva-sim")) {
            const RunResult result = run(QStringLiteral(KORVA_SIM_PATH), {"--state", fifo}, HangLimitMs * 4);
            QVERIFY(result.ended);
            QCOMPARE(result.exitCode, 1);
            QVERIFY2(result.err.contains(fifo), qPrintable(result.err));
        } else {
            // korva-cli reads the settings file beside itself: a copy of it stands beside the FIFO.
            QString cli = QStringLiteral(KORVA_CLI_PATH);
            QStringList arguments;
            SimProcess sim;
            if (reader == QLatin1String("korva-cli settings")) {
                // The settings are read when a command opens the device.
                cli = folder.filePath(QStringLiteral("korva-cli"));
                QVERIFY(QFile::copy(QStringLiteral(KORVA_CLI_PATH), cli));
                QVERIFY(sim.start());
                arguments = QStringList{"--port", sim.path(), "versions"};
            } else if (reader == QLatin1String("korva-cli save")) {
                QVERIFY(sim.start());
                arguments = QStringList{"--port", sim.path(), "save", "comm", fifo};
            } else {
                arguments = QStringList{"show", fifo};
            }
            const RunResult result = run(cli, arguments, HangLimitMs * 4);
            QVERIFY2(result.ended, "korva-cli hung");
            if (reader == QLatin1String("korva-cli settings")) {
                QCOMPARE(result.exitCode, 0);
            } else {
                QCOMPARE(result.exitCode, 3);
                QVERIFY2(result.err.contains(fifo), qPrintable(result.err));
            }
        }
        QVERIFY2(clock.elapsed() < HangLimitMs, "waited on the FIFO instead of refusing it");
        QVERIFY(isFifo(fifo));
    }

    // ---- settings values with double quotes ----

    void quotedSettingsReadBackTheSame_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("baud"); // empty: the file is refused
        QTest::addColumn<QString>("parity");

        QTest::newRow("quote inside a quoted text")
            << QByteArray("10000\r\n1,\"19\"200\",\"N\"\r\n\"1\",0\r\n") << "19\"200"
            << "N";
        QTest::newRow("quote inside a bare text") << QByteArray("10000\r\n1,19\"200,N\r\n1,0\r\n") << "19\"200"
                                                  << "N";
        QTest::newRow("a text that is one quote") << QByteArray("0,2,\"\"\",\"E\",\"2\",1") << "\""
                                                  << "E";
        QTest::newRow("quotes at both ends of a text")
            << QByteArray("0\r\n3,\"\"9600\"\",E\r\n\"2\",2\r\n") << "\"9600\""
            << "E";
        QTest::newRow("blanks inside and around the quotes")
            << QByteArray("10000\r\n1,  \" 9600 \" ,\"N\"\r\n\"1\",0\r\n") << " 9600 "
            << "N";
        QTest::newRow("a quote never closed: refused") << QByteArray("10000\r\n1,\"19200,\"N\"\r\n\"1\",0\r\n") << ""
                                                       << "";
        QTest::newRow("a comma inside quotes ends the item: refused")
            << QByteArray("10000\r\n1,\"19,200\",\"N\"\r\n\"1\",0\r\n") << ""
            << "";
    }

    void quotedSettingsReadBackTheSame()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, baud);
        QFETCH(QString, parity);
        QTemporaryDir folder;
        const QString appFolder = folder.path() + QLatin1Char('/');
        QVERIFY(writeFile(appFolder + SettingsFileName, content));

        AppSettings read;
        const bool accepted = LoadSettings(appFolder, read);
        QCOMPARE(accepted, !baud.isEmpty());
        if (!accepted)
            return;
        QCOMPARE(read.PcBaud, baud);
        QCOMPARE(read.PcParity, parity);
        QVERIFY(writeSettingsFile(appFolder, read));
        AppSettings again;
        QVERIFY2(LoadSettings(appFolder, again), fileBytes(appFolder + SettingsFileName).constData());
        QVERIFY(again == read);
    }
};

QTEST_MAIN(TstFileIntegrity)
#include "tst_file_integrity.moc"
