// The ports present and the adapters behind them. Which adapter a port is, read from a tree of plain
// files laid out as the kernel's device tree and /dev are, so that USB adapters with serial numbers can
// be tried without any plugged in; the inventory, the watcher, korva-cli ports and --wait against
// pseudo-terminals and korva-sim; pinning a port in the ports file.
#include "link/line/SerialPort.h"
#include "link/ports/AdapterIdentity.h"
#include "link/ports/PortInventory.h"
#include "link/ports/PortNames.h"
#include "link/ports/PortWatcher.h"
#include "tests/support/PtyDevice.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A machine's /sys and /dev in a temporary folder: USB serial adapters and plain ports can be plugged
// in and pulled out under their kernel names.
class FakeSystem
{
public:
    QString sysRoot() const { return m_root.filePath(QStringLiteral("sys")); }
    QString devRoot() const { return m_root.filePath(QStringLiteral("dev")); }
    QString device(const QString &name) const { return devRoot() + QLatin1Char('/') + name; }
    bool isValid() const { return m_root.isValid(); }

    // A USB adapter on ttyName: the device's attributes two levels above the port, as the kernel has
    // them (device, interface, port), and its by-id link when it has a serial number.
    void plugUsb(const QString &ttyName, const QMap<QString, QByteArray> &attributes, const QString &byIdName = {})
    {
        const QString usb = sysRoot() + QStringLiteral("/devices/pci0000:00/usb1/1-2");
        const QString port = usb + QStringLiteral("/1-2:1.0/") + ttyName;
        QVERIFY(QDir().mkpath(port));
        for (auto it = attributes.begin(); it != attributes.end(); ++it)
            QVERIFY(write(usb + QLatin1Char('/') + it.key(), it.value() + '\n'));
        plugPlain(ttyName, port);
        if (!byIdName.isEmpty()) {
            QVERIFY(QDir().mkpath(devRoot() + QStringLiteral("/serial/by-id")));
            QVERIFY(QFile::link(device(ttyName), devRoot() + QStringLiteral("/serial/by-id/") + byIdName));
        }
    }

    // A port the kernel knows by ttyName, whose device folder is deviceFolder ("" for none, as a
    // pseudo-terminal).
    void plugPlain(const QString &ttyName, const QString &deviceFolder = {})
    {
        const QString classFolder = sysRoot() + QStringLiteral("/class/tty/") + ttyName;
        QVERIFY(QDir().mkpath(classFolder));
        if (!deviceFolder.isEmpty())
            QVERIFY(QFile::link(deviceFolder, classFolder + QStringLiteral("/device")));
        QVERIFY(QDir().mkpath(devRoot()));
        QVERIFY(write(device(ttyName), QByteArray()));
    }

    // Everything plugged in goes, as when adapters are pulled out.
    void unplugAll()
    {
        QVERIFY(QDir(sysRoot()).removeRecursively());
        QVERIFY(QDir(devRoot()).removeRecursively());
    }

    AdapterIdentity identityOf(const QString &path) const { return AdapterIdentity::of(path, sysRoot(), devRoot()); }

private:
    static bool write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    QTemporaryDir m_root;
};

const QMap<QString, QByteArray> Ftdi{{"idVendor", "0403"},
                                     {"idProduct", "6001"},
                                     {"serial", "A10K1234"},
                                     {"manufacturer", "FTDI"},
                                     {"product", "FT232R USB UART"}};

constexpr int RunLimitMs = 60000;

ProgramRun cli(const QStringList &arguments,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
               const std::function<void()> &whileRunning = {})
{
    return runProgram(QStringLiteral(KORVA_CLI_PATH), arguments, environment, RunLimitMs, whileRunning);
}

// The line of korva-cli ports that lists port, or "" when none does.
QString portsLine(const ProgramRun &run, const QString &port)
{
    for (const QString &line : run.outLines()) {
        if (line.startsWith(port + QLatin1Char('\t')))
            return line;
    }
    return QString();
}

// Why programs cannot be run as the user nobody here, or "" when they can.
QString whyNotAsNobody()
{
    if (::geteuid() != 0)
        return QStringLiteral("only root can run programs as another user");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        return QStringLiteral("setpriv is not installed");
    return QString();
}

// The name of user 65534 on this machine, as the program names the account it runs as.
QString nobodyName()
{
    const passwd *entry = ::getpwuid(65534);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QStringLiteral("65534");
}

} // namespace

class TstAdapters : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config; // the user's configuration folder: no ports file of the machine counts

    // Com 1 to 16 name paths that do not exist, so that no port of the machine counts but those a case
    // maps itself.
    static void mapNoPorts()
    {
        for (int n = 1; n <= 16; ++n)
            qputenv(QByteArray("KORVA_COM") + QByteArray::number(n), "/nonexistent/korva/" + QByteArray::number(n));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }

    void init() { mapNoPorts(); }

    void aUsbAdapterIsKnownByItsAttributesAndItsStableName()
    {
        FakeSystem system;
        QVERIFY(system.isValid());
        system.plugUsb(QStringLiteral("ttyUSB0"), Ftdi, QStringLiteral("usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0"));
        const QString byId =
            system.devRoot() + QStringLiteral("/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0");

        // Opened by its kernel name or by its stable name, it is the same adapter with the same facts.
        for (const QString &path : {system.device(QStringLiteral("ttyUSB0")), byId}) {
            const AdapterIdentity identity = system.identityOf(path);
            QCOMPARE(identity.path, path);
            QVERIFY(identity.isUsb());
            QCOMPARE(identity.vendorId, QStringLiteral("0403"));
            QCOMPARE(identity.productId, QStringLiteral("6001"));
            QCOMPARE(identity.serialNumber, QStringLiteral("A10K1234"));
            QCOMPARE(identity.description, QStringLiteral("FTDI FT232R USB UART"));
            QCOMPARE(identity.stableName, byId);
        }
        QCOMPARE(system.identityOf(system.device(QStringLiteral("ttyUSB0"))).describe(),
                 system.device(QStringLiteral("ttyUSB0"))
                     + QStringLiteral(", FTDI FT232R USB UART, 0403:6001, A10K1234, ") + byId);
    }

    // What the adapter reports is its own text: only short printable lines and four-digit ids are taken.
    void attributesThatAreNotPlainLinesAreNotTaken_data()
    {
        QTest::addColumn<QByteArray>("vendor");
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<bool>("usb");
        QTest::addColumn<QString>("serialNumber");
        QTest::newRow("control characters in the serial")
            << QByteArray("0403") << QByteArray("A1\x1b[2J\x07Z") << true << QStringLiteral("A1[2JZ");
        QTest::newRow("vendor id not four hex digits") << QByteArray("04031") << QByteArray("A1") << false << QString();
        QTest::newRow("vendor id not hex") << QByteArray("04g3") << QByteArray("A1") << false << QString();
        QTest::newRow("a serial far too long") << QByteArray("0403") << QByteArray(5000, 'S') << true << QString();
        QTest::newRow("upper-case vendor id") << QByteArray("10C4") << QByteArray("B2") << true << QStringLiteral("B2");
    }
    void attributesThatAreNotPlainLinesAreNotTaken()
    {
        QFETCH(QByteArray, vendor);
        QFETCH(QByteArray, serial);
        QFETCH(bool, usb);
        QFETCH(QString, serialNumber);
        FakeSystem system;
        system.plugUsb(QStringLiteral("ttyUSB3"), {{"idVendor", vendor}, {"idProduct", "6001"}, {"serial", serial}});
        const AdapterIdentity identity = system.identityOf(system.device(QStringLiteral("ttyUSB3")));
        QCOMPARE(identity.isUsb(), usb);
        QCOMPARE(identity.serialNumber, serialNumber);
        if (usb)
            QCOMPARE(identity.vendorId, QString::fromLatin1(vendor).toLower());
    }

    // Ports that are not on USB, or not there at all, are known by their path only.
    void aPortOffUsbIsItsPath()
    {
        FakeSystem system;
        system.plugPlain(QStringLiteral("ttyS0"), system.sysRoot() + QStringLiteral("/devices/platform/serial8250"));
        QVERIFY(QDir().mkpath(system.sysRoot() + QStringLiteral("/devices/platform/serial8250")));
        system.plugPlain(QStringLiteral("pts7"));
        for (const QString &name : {QStringLiteral("ttyS0"), QStringLiteral("pts7"), QStringLiteral("ttyUSB9")}) {
            const AdapterIdentity identity = system.identityOf(system.device(name));
            QVERIFY2(!identity.isUsb(), qPrintable(name));
            QCOMPARE(identity.serialNumber, QString());
            QCOMPARE(identity.stableName, QString());
            QCOMPARE(identity.describe(), system.device(name));
        }
    }

    // The adapter that comes back is recognised by its serial number; another adapter that appears
    // under the same name is not taken for it, and one that comes back under another name is.
    void sameAdapterOnlyWithTheSameSerialNumber()
    {
        FakeSystem system;
        const QString usb0 = system.device(QStringLiteral("ttyUSB0"));
        system.plugUsb(QStringLiteral("ttyUSB0"), Ftdi, QStringLiteral("by-id-first"));
        const AdapterIdentity confirmed = system.identityOf(usb0);

        system.unplugAll();
        QVERIFY(!confirmed.sameAdapterAs(system.identityOf(usb0))); // nothing there now

        QMap<QString, QByteArray> other = Ftdi;
        other[QStringLiteral("serial")] = "B77Q0001";
        system.plugUsb(QStringLiteral("ttyUSB0"), other, QStringLiteral("by-id-second"));
        const AdapterIdentity stranger = system.identityOf(usb0);
        QCOMPARE(stranger.serialNumber, QStringLiteral("B77Q0001"));
        QVERIFY(!confirmed.sameAdapterAs(stranger));
        QVERIFY(!stranger.sameAdapterAs(confirmed));

        system.unplugAll();
        system.plugUsb(QStringLiteral("ttyUSB1"), Ftdi, QStringLiteral("by-id-first"));
        const AdapterIdentity back = system.identityOf(system.device(QStringLiteral("ttyUSB1")));
        QVERIFY(confirmed.sameAdapterAs(back));
        QVERIFY(back.sameAdapterAs(confirmed));

        // Same serial number from another vendor's chip is another adapter.
        QMap<QString, QByteArray> otherVendor = Ftdi;
        otherVendor[QStringLiteral("idVendor")] = "10c4";
        system.unplugAll();
        system.plugUsb(QStringLiteral("ttyUSB0"), otherVendor);
        QVERIFY(!confirmed.sameAdapterAs(system.identityOf(usb0)));
    }

    // Without a serial number the path is all there is: the same path is the same adapter.
    void withoutSerialNumberThePathDecides()
    {
        FakeSystem system;
        QMap<QString, QByteArray> noSerial = Ftdi;
        noSerial.remove(QStringLiteral("serial"));
        system.plugUsb(QStringLiteral("ttyUSB0"), noSerial);
        system.plugPlain(QStringLiteral("pts3"));
        const AdapterIdentity usb = system.identityOf(system.device(QStringLiteral("ttyUSB0")));
        QVERIFY(usb.isUsb());
        QCOMPARE(usb.serialNumber, QString());
        QVERIFY(usb.sameAdapterAs(system.identityOf(system.device(QStringLiteral("ttyUSB0")))));
        QVERIFY(!usb.sameAdapterAs(system.identityOf(system.device(QStringLiteral("pts3")))));
        const auto pathOnly = [](const char *path) {
            AdapterIdentity identity;
            identity.path = QString::fromLatin1(path);
            return identity;
        };
        QVERIFY(pathOnly("/tmp/korva-link").sameAdapterAs(pathOnly("/tmp/korva-link")));
        QVERIFY(!pathOnly("/tmp/korva-link").sameAdapterAs(pathOnly("/tmp/korva-other")));
    }

    // Pinning Com n rewrites only the line in force for it, or adds one; the rest of the file stays.
    void pinningKeepsTheRestOfThePortsFile_data()
    {
        QTest::addColumn<QByteArray>("before"); // "<none>": no file
        QTest::addColumn<QByteArray>("after");
        const QByteArray pinned = "Com3=/dev/serial/by-id/usb-FTDI_A10K1234-if00-port0";
        QTest::newRow("no file yet") << QByteArray("<none>") << pinned + '\n';
        QTest::newRow("the line in force replaced")
            << QByteArray("# bench 2\nCom1=/dev/ttyUSB4\n\n com3 = /dev/ttyUSB0\nCom3=/dev/ttyUSB9\nnot a line\n")
            << "# bench 2\nCom1=/dev/ttyUSB4\n\n" + pinned + "\nCom3=/dev/ttyUSB9\nnot a line\n";
        QTest::newRow("added after a last line without its end")
            << QByteArray("Com1=/dev/ttyUSB4") << "Com1=/dev/ttyUSB4\n" + pinned + '\n';
        QTest::newRow("a mistaken line for Com3 is not the one in force")
            << QByteArray("Com3=ttyUSB0\n") << "Com3=ttyUSB0\n" + pinned + '\n';
    }
    void pinningKeepsTheRestOfThePortsFile()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("Conf_KORVA/ports.conf"));
        if (before != "<none>") {
            QVERIFY(QDir().mkpath(QFileInfo(file).path()));
            QVERIFY(writeFile(file, before));
        }
        const QString path = QStringLiteral("/dev/serial/by-id/usb-FTDI_A10K1234-if00-port0");
        QVERIFY(!PortNames::pinPort(file, 3, path));
        QCOMPARE(fileBytes(file), after);
        QCOMPARE(PortNames::readPortsFile(file).paths.value(3), path);
    }

    // What cannot be pinned leaves the file exactly as it was, and says why.
    void pinningRefusesWhatWouldNotReadBack()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("ports.conf"));
        QVERIFY(writeFile(file, "# mine\nCom1=/dev/ttyUSB4\n"));
        for (const QString &path : {QStringLiteral("/dev/tty\nCom2=/dev/evil"), QStringLiteral("ttyUSB0"),
                                    QStringLiteral("/dev/ttyUSB0 "), QString()}) {
            const std::optional<PortNames::PinFailure> failure = PortNames::pinPort(file, 3, path);
            QVERIFY2(failure && failure->kind == PortNames::PinFailure::PathUnwritable, qPrintable(path));
        }
        QCOMPARE(fileBytes(file), QByteArray("# mine\nCom1=/dev/ttyUSB4\n"));

        // A ports file that is a folder is not replaced by a file.
        const QString notAFile = folder.filePath(QStringLiteral("folder.conf"));
        QVERIFY(QDir().mkpath(notAFile));
        const std::optional<PortNames::PinFailure> failure = PortNames::pinPort(notAFile, 3, QStringLiteral("/dev/x"));
        QVERIFY(failure && failure->kind == PortNames::PinFailure::Unreadable);
        QVERIFY(QFileInfo(notAFile).isDir());
    }

    // Ports named by Com numbers are listed when their device exists, with whether they open: one held
    // by another port object of the program is listed as held, one whose name leads nowhere not at all.
    void theInventoryListsPresentPortsAndWhyTheyDoNotOpen()
    {
        PtyDevice free;
        PtyDevice held;
        free.mapToPort(4);
        held.mapToPort(6);
        SerialPort other;
        QVERIFY(other.openPath(held.slavePath(), QStringLiteral("19200,N,8,1"), 0));

        const QList<PortEntry> entries = PortInventory::present();
        QMap<int, PortEntry> byNumber;
        for (const PortEntry &entry : entries) {
            if (entry.problem.number != 0)
                byNumber.insert(entry.problem.number, entry);
        }
        QCOMPARE(byNumber.keys(), (QList<int>{4, 6}));
        QCOMPARE(byNumber[4].identity.path, free.slavePath());
        QVERIFY(byNumber[4].canOpen());
        QCOMPARE(byNumber[6].identity.path, held.slavePath());
        QCOMPARE(byNumber[6].problem.kind, PortProblem::Kind::Held);
        QVERIFY(!byNumber[6].canOpen());
    }

    // The watcher tells when a port named by a Com number appears and when it goes: a simulated
    // device started and stopped on its link.
    void theWatcherSeesALinkedPortComeAndGo()
    {
        QTemporaryDir folder;
        const QString link = folder.filePath(QStringLiteral("korva-com5"));
        qputenv("KORVA_COM5", QFile::encodeName(link));
        PortWatcher watcher;
        QSignalSpy changes(&watcher, &PortWatcher::portsChanged);
        QTest::qWait(1500);
        QCOMPARE(changes.count(), 0); // nothing changes, nothing is told

        SimProcess sim;
        QVERIFY(sim.start({QStringLiteral("--link"), link}));
        QVERIFY(changes.wait(2000));
        sim.stop();
        QVERIFY(!QFileInfo::exists(link));
        QVERIFY(changes.wait(2000));
    }

    // korva-cli ports: a free port, one held by another program, one that the account may not open.
    void korvaCliPortsTellsWhichPortsOpenAndWhyNot()
    {
        PtyDevice free;
        PtyDevice held;
        SerialPort holder;
        QVERIFY(holder.openPath(held.slavePath(), QStringLiteral("19200,N,8,1"), 0));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KORVA_COM4"), free.slavePath());
        environment.insert(QStringLiteral("KORVA_COM6"), held.slavePath());

        const ProgramRun text = cli({QStringLiteral("ports")}, environment);
        QCOMPARE(text.exitCode, 0);
        QCOMPARE(portsLine(text, QStringLiteral("COM4")),
                 QStringLiteral("COM4\t%1\t-\t-\t-\tcan be opened").arg(free.slavePath()));
        QCOMPARE(
            portsLine(text, QStringLiteral("COM6")),
            QStringLiteral("COM6\t%1\t-\t-\t-\theld: Com6 (%1): in use by another program, tst_adapters (process %2); "
                           "close it and try again.")
                .arg(held.slavePath())
                .arg(QCoreApplication::applicationPid()));

        const ProgramRun json = cli({QStringLiteral("--json"), QStringLiteral("ports")}, environment);
        QCOMPARE(json.exitCode, 0);
        QMap<QString, QJsonObject> ports;
        for (const QJsonValue port : json.json().value(QStringLiteral("ports")).toArray())
            ports.insert(port[QStringLiteral("port")].toString(), port.toObject());
        QCOMPARE(ports[QStringLiteral("COM4")][QStringLiteral("can_open")], QJsonValue(true));
        QCOMPARE(ports[QStringLiteral("COM4")][QStringLiteral("path")], QJsonValue(free.slavePath()));
        QCOMPARE(ports[QStringLiteral("COM6")][QStringLiteral("can_open")], QJsonValue(false));
        QCOMPARE(ports[QStringLiteral("COM6")][QStringLiteral("state")], QJsonValue(QStringLiteral("held")));
        QVERIFY(ports[QStringLiteral("COM6")][QStringLiteral("reason")].toString().contains(
            QStringLiteral("in use by another program")));

        // The same listing by an account outside the device's group: not permitted, with the group to join.
        if (const QString reason = whyNotAsNobody(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        QVERIFY(::chmod(QFile::encodeName(free.slavePath()).constData(), 0660) == 0);
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        environment.insert(QStringLiteral("HOME"), QDir::tempPath());
        const ProgramRun nobody =
            runProgram(QStringLiteral("setpriv"),
                       {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                        QStringLiteral("--clear-groups"), QStringLiteral(KORVA_CLI_PATH), QStringLiteral("ports")},
                       environment, RunLimitMs);
        if (nobody.exitCode != 0 && nobody.out.isEmpty())
            QSKIP(qPrintable(QStringLiteral("korva-cli does not run as nobody here: ") + nobody.err));
        QCOMPARE(nobody.exitCode, 0);
        const QString group = QFileInfo(free.slavePath()).group();
        QCOMPARE(portsLine(nobody, QStringLiteral("COM4")),
                 QStringLiteral("COM4\t%1\t-\t-\t-\tnot permitted: Com4 (%1): access denied. The device belongs to the "
                                "group \"%2\": the account \"%3\" must join that group (the administrator does this), "
                                "then log out and log in again.")
                     .arg(free.slavePath(), group, nobodyName()));
    }

    // --wait: a device that comes two seconds after the command is waited for; one that never comes
    // ends the run with status 3, naming the port.
    void waitForAPortThatComesLater()
    {
        QTemporaryDir folder;
        const QString link = folder.filePath(QStringLiteral("korva-later"));
        SimProcess sim;
        const ProgramRun run = cli({QStringLiteral("--port"), link, QStringLiteral("--wait"), QStringLiteral("20"),
                                    QStringLiteral("versions")},
                                   QProcessEnvironment::systemEnvironment(), [&] {
                                       QTimer::singleShot(2000, [&] {
                                           QVERIFY(!QFileInfo::exists(link));
                                           QVERIFY(sim.start({QStringLiteral("--link"), link}));
                                       });
                                   });
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.outLines().size(), 2);
        QVERIFY(run.outLines()[0].startsWith(QStringLiteral("hardware\t")));

        // By Com number, mapped to a link where nothing ever comes.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString never = folder.filePath(QStringLiteral("korva-never"));
        environment.insert(QStringLiteral("KORVA_COM7"), never);
        const ProgramRun none = cli({QStringLiteral("--port"), QStringLiteral("COM7"), QStringLiteral("--wait"),
                                     QStringLiteral("2"), QStringLiteral("status")},
                                    environment);
        QCOMPARE(none.exitCode, 3);
        QVERIFY2(none.err.startsWith(
                     QStringLiteral("korva-cli: status: cannot open COM7 (%1) at 19200,N,8,1 within 2 s: ").arg(never)),
                 qPrintable(none.err));
    }

    void waitIsRefusedWhereNoPortIsOpened_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("ports") << QStringList{"--wait", "5", "ports"}
                               << "korva-cli: --wait is for commands that talk to the device on a port, not ports\n";
        QTest::newRow("scan") << QStringList{"--wait", "5", "scan"}
                              << "korva-cli: --wait is for commands that talk to the device on a port, not scan\n";
        QTest::newRow("not a number") << QStringList{"--wait", "5s", "versions"}
                                      << "korva-cli: --wait needs a number of seconds, not \"5s\" (korva-cli --help "
                                         "lists the options)\n";
        QTest::newRow("ports takes no port")
            << QStringList{"--port", "/dev/ttyUSB0", "ports"}
            << "korva-cli: ports: ports lists every port present; it takes no --port\n";
    }
    void waitIsRefusedWhereNoPortIsOpened()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        const ProgramRun run = cli(arguments);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, error);
        QCOMPARE(run.out, QString());
    }
};

QTEST_MAIN(TstAdapters)
#include "tst_adapters.moc"
