// The files the tools write and read, run as programs against korva-sim on a pseudo-terminal where a
// device is involved: no writer goes through a symbolic link, backups of runs at once never share a
// file, files far larger than any configuration are refused by their size, text from outside reaches
// messages and the terminal escaped, and a traffic log that cannot be written never hides that the
// device was changed.

#include "config/ConfigFile.h"
#include "config/ConfigParameters.h"
#include "link/log/TrafficLogText.h"
#include "tests/support/HostileDevice.h"
#include "tests/support/PtyDevice.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

constexpr int RunLimitMs = 90000; // a whole run, generous for the sanitizers and a loaded machine

QProcessEnvironment cliEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (int n = 1; n <= 16; ++n)
        environment.insert(QStringLiteral("KORVA_COM%1").arg(n), QStringLiteral("/nonexistent/korva"));
    return environment;
}

ProgramRun runCli(const QStringList &arguments)
{
    return runProgram(QStringLiteral(KORVA_CLI_PATH), arguments, cliEnvironment(), RunLimitMs);
}

// The text form with the simulated device's values at start, but for the label.
QByteArray textFormWithLabel(const QString &label)
{
    return "[communication]\nline = R\nbaud = 19200\nparity = N\nstop = 1\nhandshake = N\nslave = 1\ntimeout = 50\n"
           "[saving]\nfile = \\KORVA\\DATA.TXT\nduration = D\naction = N\ngroup-time = 50\nlabel = "
           + label.toLatin1() + "\nprefix = \\d\\b\\h\\b\nsuffix = \n";
}

// How a writer given a link must end: the link replaced by a file of its own, or the write refused.
enum class LinkOutcome { Replaced, Refused };

// One writer of the tools, made to write to path. True when it reports success; message: what it said.
using WriteThrough = std::function<bool(const QString &simPath, const QString &path, QString &message)>;

} // namespace

Q_DECLARE_METATYPE(LinkOutcome)
Q_DECLARE_METATYPE(WriteThrough)

namespace {

bool cliWrites(const QStringList &arguments, QString &message)
{
    const ProgramRun run = runCli(arguments);
    message = run.err;
    return run.exitCode == 0;
}

} // namespace

class TstFileSafety : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    SimProcess m_sim;

    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_sim.start());
    }

    // Each writer given a link, to a file or to nothing, leaves whatever the link names as it was.
    void writersLeaveWhatALinkNamesAlone_data()
    {
        QTest::addColumn<WriteThrough>("write");
        QTest::addColumn<QString>("linkName");
        QTest::addColumn<bool>("dangling");
        QTest::addColumn<LinkOutcome>("outcome");

        const WriteThrough metrics = [](const QString &sim, const QString &path, QString &message) {
            return cliWrites({"--port", sim, "check", "--textfile", QFileInfo(path).path()}, message);
        };
        const WriteThrough logFile = [](const QString &sim, const QString &path, QString &message) {
            return cliWrites({"--port", sim, "--log-file", path, "get", "comm"}, message);
        };
        const WriteThrough savedRecords = [](const QString &sim, const QString &path, QString &message) {
            return cliWrites({"--port", sim, "save", "comm", path}, message);
        };
        // The configuration windows save through the same writer as korva-cli save.
        const WriteThrough windowSave = [](const QString &, const QString &path, QString &message) {
            SectionTexts texts{"R", "19200", "N", "1", "N", "1", "50"};
            const ConfigFile::WriteResult result = ConfigFile::writeSection(path, communicationSection(), texts);
            message = result.error;
            return result.ok();
        };
        const WriteThrough savedLog = [](const QString &, const QString &path, QString &message) {
            return saveTrafficLogText(path, QStringLiteral("PC -> KORVA :  v\n"), message);
        };
        const struct
        {
            const char *name;
            WriteThrough write;
            const char *linkName;
            LinkOutcome outcome;
        } writers[] = {
            {"metrics file", metrics, "korva.prom", LinkOutcome::Replaced},
            {"traffic log file", logFile, "traffic.log", LinkOutcome::Refused},
            {"saved record file", savedRecords, "SAVED.CNF", LinkOutcome::Refused},
            {"record file saved by a window", windowSave, "WINDOW.CNF", LinkOutcome::Refused},
            {"traffic log saved by the window", savedLog, "saved.log", LinkOutcome::Refused},
        };
        for (const auto &writer : writers) {
            const QString linkName = QLatin1String(writer.linkName);
            QTest::addRow("%s, link to a file", writer.name) << writer.write << linkName << false << writer.outcome;
            QTest::addRow("%s, dangling link", writer.name) << writer.write << linkName << true << writer.outcome;
        }
    }

    void writersLeaveWhatALinkNamesAlone()
    {
        QFETCH(WriteThrough, write);
        QFETCH(QString, linkName);
        QFETCH(bool, dangling);
        QFETCH(LinkOutcome, outcome);
        QTemporaryDir place(filePath(QStringLiteral("links-XXXXXX")));
        const QString folder = place.filePath(QStringLiteral("written"));
        QVERIFY(QDir().mkpath(folder));
        const QString target = place.filePath(QStringLiteral("precious"));
        const QByteArray precious("not to be touched\n");
        if (!dangling)
            QVERIFY(writeFile(target, precious));
        const QString link = folder + QLatin1Char('/') + linkName;
        QVERIFY(QFile::link(target, link));

        QString message;
        const bool succeeded = write(m_sim.path(), link, message);

        if (dangling)
            QVERIFY2(!QFileInfo::exists(target) && !QFileInfo(target).isSymbolicLink(), qPrintable(message));
        else
            QCOMPARE(fileBytes(target), precious);
        if (outcome == LinkOutcome::Replaced) {
            QVERIFY2(succeeded, qPrintable(message));
            QVERIFY(!QFileInfo(link).isSymbolicLink());
            QVERIFY(QFileInfo(link).isFile());
            QVERIFY(fileBytes(link).startsWith("# HELP"));
        } else {
            QVERIFY(!succeeded);
            QVERIFY2(message.contains(link + QStringLiteral(" is a symbolic link")), qPrintable(message));
            QCOMPARE(QFileInfo(link).symLinkTarget(), target);
        }
    }

    // Links, to a file and to nothing, under every name that a backup of the next minute may take: the
    // backup is made beside them, inside the folder, and the files they name are left alone.
    void backupsAreNeverMadeThroughALink()
    {
        QTemporaryDir place(filePath(QStringLiteral("backup-links-XXXXXX")));
        const QString folder = place.filePath(QStringLiteral("backups"));
        QVERIFY(QDir().mkpath(folder));
        const QString existing = place.filePath(QStringLiteral("existing"));
        const QString missing = place.filePath(QStringLiteral("missing"));
        QVERIFY(writeFile(existing, "keep\n"));
        SimProcess sim;
        const QString port = place.filePath(QStringLiteral("port"));
        QVERIFY(sim.start({"--link", port}));
        const QString stem = QSysInfo::machineHostName() + QLatin1Char('-')
                             + port.mid(1).replace(QLatin1Char('/'), QLatin1Char('_')) + QLatin1Char('-');
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int second = 0; second < 60; ++second) {
            const QString name = stem + now.addSecs(second).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
            QVERIFY(QFile::link(existing, QDir(folder).filePath(name + QStringLiteral(".CNF"))));
            QVERIFY(QFile::link(missing, QDir(folder).filePath(name + QStringLiteral("-2.CNF"))));
        }
        const QString file = place.filePath(QStringLiteral("wanted.ini"));
        QVERIFY(writeFile(file, textFormWithLabel(QStringLiteral("LINKED"))));

        const ProgramRun apply = runCli({"--port", port, "--json", "apply", "--backup", folder, file});

        QVERIFY2(apply.exitCode == 0, qPrintable(apply.err));
        const QString backup = apply.json().value(QStringLiteral("backup")).toString();
        QCOMPARE(QFileInfo(backup).path(), folder);
        QVERIFY(QFileInfo(backup).isFile() && !QFileInfo(backup).isSymbolicLink());
        QVERIFY2(backup.endsWith(QLatin1String("-3.CNF")), qPrintable(backup));
        QCOMPARE(fileBytes(existing), QByteArray("keep\n"));
        QVERIFY(!QFileInfo::exists(missing));
        const ConfigFile::ReadResult saving = ConfigFile::readSection(backup, savingSection());
        QVERIFY(saving.ok());
        QCOMPARE(saving.texts[4], QStringLiteral("KORVA"));
    }

    // Pairs of apply --backup at once, on two devices whose port paths give one file name part: every
    // run keeps a backup of its own, whole, holding what its device held.
    void backupsOfRunsAtOnceAreKeptApart()
    {
        constexpr int Pairs = 20;
        QTemporaryDir place(filePath(QStringLiteral("pairs-XXXXXX")));
        const QString folder = place.filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkpath(place.filePath(QStringLiteral("x/a"))));
        // "x/a_b" and "x/a/b" both become "..._x_a_b" in a file name.
        const QStringList ports{place.filePath(QStringLiteral("x/a_b")), place.filePath(QStringLiteral("x/a/b"))};
        SimProcess first;
        SimProcess second;
        QVERIFY(first.start({"--link", ports[0]}));
        QVERIFY(second.start({"--link", ports[1]}));
        const auto allValues = [&](int device) {
            return runCli({"--port", ports[device], "--json", "get", "all"}).json().value(QStringLiteral("parameters"));
        };
        const QJsonValue before[2] = {allValues(0), allValues(1)};
        QVERIFY(before[0].isObject());

        // Run n writes label D<device>-<n>: its backup must hold D<device>-<n - 1>.
        const auto label = [](int device, int run) {
            return run == 0 ? QStringLiteral("KORVA") : QStringLiteral("D%1-%2").arg(device).arg(run);
        };
        QSet<QString> backups;
        QString firstBackup[2];
        int collisions = 0;
        for (int run = 1; run <= Pairs; ++run) {
            QProcess processes[2];
            QString backupOf[2];
            for (int device = 0; device < 2; ++device) {
                const QString file = place.filePath(QStringLiteral("d%1-%2.ini").arg(device).arg(run));
                QVERIFY(writeFile(file, textFormWithLabel(label(device, run))));
                processes[device].setProcessEnvironment(cliEnvironment());
                processes[device].start(QStringLiteral(KORVA_CLI_PATH),
                                        {"--port", ports[device], "--json", "apply", "--backup", folder, file});
            }
            for (int device = 0; device < 2; ++device) {
                QVERIFY(processes[device].waitForFinished(RunLimitMs));
                const QByteArray out = processes[device].readAllStandardOutput();
                QVERIFY2(processes[device].exitCode() == 0, processes[device].readAllStandardError().constData());
                backupOf[device] = QJsonDocument::fromJson(out).object().value(QStringLiteral("backup")).toString();
                QVERIFY2(!backups.contains(backupOf[device]), qPrintable(backupOf[device]));
                backups.insert(backupOf[device]);
                collisions += backupOf[device].endsWith(QLatin1String("-2.CNF")) ? 1 : 0;
                if (run == 1)
                    firstBackup[device] = backupOf[device];
            }
            for (int device = 0; device < 2; ++device) {
                const ConfigFile::ReadResult comm = ConfigFile::readSection(backupOf[device], communicationSection());
                const ConfigFile::ReadResult saving = ConfigFile::readSection(backupOf[device], savingSection());
                QVERIFY(comm.ok() && saving.ok());
                QCOMPARE(comm.texts, (SectionTexts{"R", "19200", "N", "1", "N", "1", "50"}));
                QCOMPARE(saving.texts[4], label(device, run - 1));
                QCOMPARE(fileBytes(backupOf[device]).size(), qsizetype(1700));
            }
        }
        QCOMPARE(backups.size(), 2 * Pairs);
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2 * Pairs);
        qInfo("%d of %d backups took a second name: their first was taken by the other run", collisions, 2 * Pairs);

        // The first backup of each device puts its board back as it was before the first run.
        for (int device = 0; device < 2; ++device) {
            QVERIFY(allValues(device) != before[device]);
            QVERIFY(runCli({"--port", ports[device], "put", "all", firstBackup[device]}).exitCode == 0);
            QCOMPARE(allValues(device), before[device]);
        }
    }

    // Files far beyond any configuration, or that are none, are refused at once with a short message
    // that holds no control character; korva-cli's time and memory for them are in the report of
    // scripts/bench, not here.
    void filesThatAreNoConfigurationAreRefusedShortly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size"); // of zero bytes, made sparse
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("says");

        const QString tooLarge = QStringLiteral("is larger than 65536 bytes");
        QTest::newRow("100 MB record file") << "big.CNF" << qint64(100) * 1024 * 1024 << QByteArray() << tooLarge;
        QTest::newRow("100 MB text form") << "big.ini" << qint64(100) * 1024 * 1024 << QByteArray() << tooLarge;
        QTest::newRow("one byte too many") << "over.ini" << qint64(64 * 1024 + 1) << QByteArray() << tooLarge;
        QByteArray binary(4096, '\0');
        QRandomGenerator generator(7);
        for (char &byte : binary)
            byte = char(generator.bounded(256));
        binary.prepend("\x1b[2J\x1b]0;title\x07");
        QTest::newRow("binary text form") << "binary.ini" << qint64(0) << binary << "binary.ini";
        QTest::newRow("binary record file") << "binary.CNF" << qint64(0) << binary << "binary.CNF";
        QTest::newRow("one long line") << "long.ini" << qint64(0) << QByteArray(60000, 'x')
                                       << "x... (60000 characters)";
    }

    void filesThatAreNoConfigurationAreRefusedShortly()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, says);
        const QString path = filePath(name);
        QVERIFY(writeFile(path, bytes));
        if (size > 0) {
            QFile file(path);
            QVERIFY(file.resize(size));
        }
        for (const QString &command : {QStringLiteral("show"), QStringLiteral("put")}) {
            const QStringList arguments =
                command == QLatin1String("show") ? QStringList{"show", path} : QStringList{"put", "all", path};
            const ProgramRun run = runCli(QStringList{"--port", m_sim.path()} + arguments);
            QCOMPARE(run.exitCode, 3);
            QVERIFY2(run.err.contains(says), qPrintable(run.err));
            QCOMPARE(run.errLines().size(), 1);
            QVERIFY2(run.err.size() < 600, qPrintable(QString::number(run.err.size())));
            for (const QChar c : run.err.chopped(1))
                QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x7F, qPrintable(run.err));
        }
        QFile::remove(path);
    }

    // send prints the reply as the traffic log writes it: no control character of the device reaches
    // the terminal.
    void sendShowsTheReplyEscaped_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("shown");

        QTest::newRow("plain") << QByteArray("1 A1 B2>") << "1 A1 B2>";
        QTest::newRow("line ends") << QByteArray("1 A\r\nB>") << "1 A<CR><LF>B>";
        QTest::newRow("NUL, ESC and BEL") << QByteArray("1 \x1b[2J\0x\a>", 10) << "1 \\x1b[2J\\x00x\\x07>";
    }

    void sendShowsTheReplyEscaped()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, shown);
        PtyDevice device;
        QVERIFY(device.isOpen());
        device.queueReply(reply);
        const ProgramRun run = runProgram(QStringLiteral(KORVA_CLI_PATH), {"--port", device.slavePath(), "send", "v"},
                                          cliEnvironment(), RunLimitMs);
        QCOMPARE(run.outLines(), QStringList{shown});
    }

    // A traffic log that fills the disk while set writes: the failure says what was written. The run's
    // limit on the size of the files it writes stands for the disk, since a small file system cannot be
    // mounted on every machine: the log already holds more than the limit, so that every write to it
    // fails as on a full disk, while the small lock file of the port can still be made. SIGXFSZ is
    // ignored, so that the write fails instead of the signal ending the run.
    void aLogThatCannotBeWrittenStillSaysTheDeviceChanged()
    {
        SimProcess sim;
        QVERIFY(sim.start());
        const QString log = filePath(QStringLiteral("full.log"));
        const QByteArray earlier(1024,
                                 '#'); // at least the limit of one block, of 512 or 1024 bytes as the shell counts
        QVERIFY(writeFile(log, earlier));
        QProcess shell;
        shell.setProcessEnvironment(cliEnvironment());
        shell.start(QStringLiteral("/bin/sh"),
                    {"-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"", QStringLiteral(KORVA_CLI_PATH), "--port",
                     sim.path(), "--log-file", log, "set", "label", "FULLDISK"});
        QVERIFY(shell.waitForFinished(RunLimitMs));
        const QString err = QString::fromUtf8(shell.readAllStandardError());
        QCOMPARE(shell.exitCode(), 3);
        QVERIFY2(err.contains(QLatin1String("the device was changed (label written as \"FULLDISK\")")),
                 qPrintable(err));
        QVERIFY2(err.contains(QLatin1String("cannot write the traffic log to ") + log), qPrintable(err));
        QCOMPARE(fileBytes(log), earlier);
        const ProgramRun get = runCli({"--port", sim.path(), "--json", "get", "saving"});
        QCOMPARE(get.json().value(QStringLiteral("parameters")).toObject().value(QStringLiteral("label")).toString(),
                 QStringLiteral("FULLDISK"));
    }
};

QTEST_GUILESS_MAIN(TstFileSafety)
#include "tst_file_safety.moc"
