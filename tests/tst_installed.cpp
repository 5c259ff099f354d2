// An installed copy used by an ordinary user: the program and korva-cli started from a folder that user
// may not write to keep their settings in the user's configuration folder and find their ports by name
// there; a settings file beside the program still wins. Run as the unprivileged user 65534 when the
// suite runs as root (root may write anywhere), else as the user running it.
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

constexpr uid_t OtherUser = 65534;

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// A copy of the program and of korva-cli in a folder of their own ("bin"), and a home folder of the user
// who runs them. The bin folder belongs to root (or is read-only) unless it is meant to be writable.
class InstalledCopy
{
public:
    bool prepare(bool writableProgramFolder)
    {
        if (!m_base.isValid())
            return false;
        m_root = geteuid() == 0;
        // The temporary folder is private to its creator; the user must be able to reach inside.
        if (!QFile::setPermissions(m_base.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                      | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                      | QFile::ExeOther))
            return false;
        if (!QDir(m_base.path()).mkdir(QStringLiteral("bin")) || !QDir(m_base.path()).mkdir(QStringLiteral("home")))
            return false;
        if (!QFile::copy(QStringLiteral(KORVA_START_PROBE_PATH), program())
            || !QFile::copy(QStringLiteral(KORVA_CLI_PATH), cli())
            || !QFile::copy(QStringLiteral(KORVA_SIM_PATH), sim()))
            return false;
        // The suite's leak suppressions, where the user can read them.
        const QString suppressions = QStringLiteral(KORVA_SOURCE_DIR "/tests/lsan.supp");
        if (!QFile::copy(suppressions, m_base.filePath(QStringLiteral("lsan.supp"))))
            return false;
        if (m_root) {
            if (!giveToUser(home()) || (writableProgramFolder && !giveToUser(bin())))
                return false;
        } else if (!writableProgramFolder) {
            return QFile::setPermissions(bin(),
                                         QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
        }
        return true;
    }

    // Runs a program as the user, with HOME and XDG_CONFIG_HOME in the user's home folder.
    Run run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        prepareProcess(process, program, arguments);
        process.start();
        Run result;
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            result.err = QStringLiteral("did not finish");
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // Starts the simulated device as the user (the terminal it opens belongs to whoever opens it) with a
    // link in the user's home; true when the link is there.
    bool startSim()
    {
        prepareProcess(m_sim, sim(), {QStringLiteral("--link"), simLink()});
        m_sim.start();
        return m_sim.waitForStarted(10000)
               && waitUntil([&] { return QFileInfo(simLink()).isSymLink() || m_sim.state() != QProcess::Running; },
                            30000)
               && QFileInfo(simLink()).isSymLink();
    }

    ~InstalledCopy()
    {
        // A read-only folder would keep its files from being removed with the rest.
        QFile::setPermissions(bin(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (m_sim.state() != QProcess::NotRunning) {
            m_sim.terminate();
            if (!m_sim.waitForFinished(10000))
                m_sim.kill();
            m_sim.waitForFinished();
        }
    }

    QString bin() const { return m_base.filePath(QStringLiteral("bin")); }
    QString home() const { return m_base.filePath(QStringLiteral("home")); }
    QString configFolder() const { return home() + QStringLiteral("/.config/Conf_KORVA"); }
    QString program() const { return bin() + QStringLiteral("/korva_start_probe"); }
    QString cli() const { return bin() + QStringLiteral("/korva-cli"); }
    QString sim() const { return bin() + QStringLiteral("/korva-sim"); }
    QString simLink() const { return home() + QStringLiteral("/korva-com"); }
    bool asOtherUser() const { return m_root; }

private:
    static bool giveToUser(const QString &path)
    {
        return chown(QFile::encodeName(path).constData(), OtherUser, OtherUser) == 0;
    }

    void prepareProcess(QProcess &process, const QString &program, const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/.config"));
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (int n = 1; n <= 16; ++n)
            environment.remove(QStringLiteral("KORVA_COM%1").arg(n));
        if (environment.contains(QStringLiteral("LSAN_OPTIONS")))
            environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=%1:print_suppressions=0")
                                                                   .arg(m_base.filePath(QStringLiteral("lsan.supp"))));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(home());
        if (m_root) {
            process.setProgram(QStringLiteral("setpriv"));
            process.setArguments(QStringList{QStringLiteral("--reuid=%1").arg(OtherUser),
                                             QStringLiteral("--regid=%1").arg(OtherUser),
                                             QStringLiteral("--clear-groups"), program}
                                 + arguments);
        } else {
            process.setProgram(program);
            process.setArguments(arguments);
        }
    }

    QTemporaryDir m_base{QDir::tempPath() + QStringLiteral("/korva-installed-XXXXXX")};
    QProcess m_sim;
    bool m_root = false;
};

const QByteArray EnglishCom2 = "10000\r\n2,\"19200\",\"N\"\r\n\"1\",0\r\n";
const QByteArray ItalianCom3 = "0\r\n3,\"19200\",\"N\"\r\n\"1\",0\r\n";

} // namespace

class TstInstalled : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (geteuid() == 0 && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("running as root without setpriv: no other user to run the programs as");
    }

    // The program in a folder its user may not write: no 104, the settings go to the user's configuration
    // folder (created there when first needed) and the next start reads them back.
    void languageSwitchKeepsSettingsInTheUserFolder()
    {
        InstalledCopy copy;
        QVERIFY(copy.prepare(false));
        QVERIFY(!QFileInfo::exists(copy.configFolder()));

        const Run first = copy.run(copy.program(), {QStringLiteral("italian")});
        QVERIFY2(first.exitCode == 0, qPrintable(first.err));
        QCOMPARE(first.out,
                 QStringLiteral("start language 10000 port 1\nsettings folder %1/\n").arg(copy.configFolder()));
        QCOMPARE(fileBytes(copy.configFolder() + QStringLiteral("/Conf_KORVA.CFG")),
                 QByteArray("0\r\n1,\"19200\",\"N\"\r\n\"1\",0\r\n"));
        QVERIFY(!QFileInfo::exists(copy.bin() + QStringLiteral("/Conf_KORVA.CFG")));
        if (copy.asOtherUser())
            QCOMPARE(QFileInfo(copy.configFolder() + QStringLiteral("/Conf_KORVA.CFG")).ownerId(), uint(OtherUser));

        const Run second = copy.run(copy.program(), {QStringLiteral("english")});
        QVERIFY2(second.exitCode == 0, qPrintable(second.err));
        QVERIFY2(second.out.startsWith(QStringLiteral("start language 0 port 1\n")), qPrintable(second.out));
        QVERIFY2(!second.out.contains(QStringLiteral("message")), qPrintable(second.out));
        QVERIFY(fileBytes(copy.configFolder() + QStringLiteral("/Conf_KORVA.CFG")).startsWith("10000\r\n"));
    }

    // Where the settings are read from, for the program and for korva-cli alike: the Com port of the
    // file that was read shows in korva-cli's answer, found through the user's ports file.
    void settingsFileChoice_data()
    {
        QTest::addColumn<bool>("writableProgramFolder");
        QTest::addColumn<bool>("fileBeside");
        QTest::addColumn<QString>("start"); // what the program reads at start-up
        QTest::addColumn<QString>("where"); // "bin" or "config"
        QTest::newRow("program folder read-only, no file there: user folder")
            << false << false << "start language 0 port 3"
            << "config";
        QTest::newRow("program folder read-only, a file there: that file")
            << false << true << "start language 10000 port 2"
            << "bin";
        QTest::newRow("program folder writable, a file there: that file")
            << true << true << "start language 10000 port 2"
            << "bin";
        QTest::newRow("program folder writable, no file: the program folder")
            << true << false << "start language 10000 port 1"
            << "bin";
    }
    void settingsFileChoice()
    {
        QFETCH(bool, writableProgramFolder);
        QFETCH(bool, fileBeside);
        QFETCH(QString, start);
        QFETCH(QString, where);
        InstalledCopy copy;
        QVERIFY(copy.prepare(writableProgramFolder));
        QVERIFY(QDir().mkpath(copy.configFolder()));
        QVERIFY(writeFile(copy.configFolder() + QStringLiteral("/Conf_KORVA.CFG"), ItalianCom3));
        if (fileBeside)
            QVERIFY(writeFile(copy.bin() + QStringLiteral("/Conf_KORVA.CFG"), EnglishCom2));
        // Every port the file could name leads to the simulated device; a mistyped line is named and skipped.
        const QByteArray ports = "# adapters of the bench\nCom1=" + copy.simLink().toUtf8()
                                 + "\nCom2 = " + copy.simLink().toUtf8()
                                 + "\nCom 3 /dev/ttyUSB9\nCom3=" + copy.simLink().toUtf8() + "\n";
        QVERIFY(writeFile(copy.configFolder() + QStringLiteral("/ports.conf"), ports));
        const QString folder = where == QLatin1String("bin") ? copy.bin() : copy.configFolder();

        const Run program = copy.run(copy.program(), {});
        QVERIFY2(program.exitCode == 0, qPrintable(program.err));
        QCOMPARE(program.out, start + QStringLiteral("\nsettings folder %1/\n").arg(folder));

        QVERIFY(copy.startSim());
        // {port} in a file name stands for the port of the same settings file.
        const QString logPattern = copy.home() + QStringLiteral("/log-{port}.txt");
        const Run cli = copy.run(copy.cli(), {QStringLiteral("--json"), QStringLiteral("--log-file"), logPattern,
                                              QStringLiteral("versions")});
        QVERIFY2(cli.exitCode == 0, qPrintable(cli.err + cli.out));
        const QJsonObject json = QJsonDocument::fromJson(cli.out.toUtf8()).object();
        const QString port = start.section(QLatin1Char(' '), -1);
        QCOMPARE(json.value(QStringLiteral("port")).toString(), QStringLiteral("COM%1").arg(port));
        QCOMPARE(json.value(QStringLiteral("path")).toString(), copy.simLink());
        QVERIFY2(QFileInfo::exists(QString(logPattern).replace(QStringLiteral("{port}"), QStringLiteral("COM") + port)),
                 qPrintable(QDir(copy.home()).entryList(QDir::Files).join(QLatin1Char(' '))));
        QCOMPARE(json.value(QStringLiteral("hardware")).toString(), QStringLiteral("VEM02-B"));
        QVERIFY2(cli.err.contains(QStringLiteral("line 4 \"Com 3 /dev/ttyUSB9\": not of the form ComN=path")),
                 qPrintable(cli.err));
        QVERIFY2(cli.err.contains(copy.configFolder() + QStringLiteral("/ports.conf")), qPrintable(cli.err));
        // Nothing was written by reading.
        QCOMPARE(fileBytes(copy.configFolder() + QStringLiteral("/Conf_KORVA.CFG")), ItalianCom3);
    }

    // Files in the folder a program is started from, named as the libraries it needs, are not loaded:
    // a copy that looked there first would not start, or would run whatever such a file holds.
    void librariesAreNotTakenFromTheWorkingFolder()
    {
        InstalledCopy copy;
        QVERIFY(copy.prepare(false));
        for (const char *library : {"libQt6Core.so.6", "libQt6Gui.so.6", "libQt6Widgets.so.6", "libQt6SerialPort.so.6",
                                    "libudev.so.1", "libstdc++.so.6"})
            QVERIFY(writeFile(copy.home() + QLatin1Char('/') + QLatin1String(library), "not a library\n"));
        for (const QString &program : {copy.cli(), copy.sim()}) {
            const Run run = copy.run(program, {QStringLiteral("--version")});
            QVERIFY2(run.exitCode == 0, qPrintable(program + QStringLiteral(": ") + run.err));
            QVERIFY2(run.out.contains(QStringLiteral("(Conf_KORVA)")), qPrintable(run.out));
        }
        const Run windows = copy.run(copy.program(), {});
        QVERIFY2(windows.exitCode == 0, qPrintable(windows.err));
        QVERIFY2(windows.out.startsWith(QStringLiteral("start language")), qPrintable(windows.out));
    }
};

QTEST_MAIN(TstInstalled)
#include "tst_installed.moc"
