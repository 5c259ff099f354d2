// Which adapter stands behind a port, read from a tree of plain files laid out as the kernel's device
// tree and /dev are, so that USB adapters with serial numbers can be tried without any plugged in.
#include "link/AdapterIdentity.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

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

} // namespace

class TstAdapters : public QObject
{
    Q_OBJECT

private slots:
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
};

QTEST_GUILESS_MAIN(TstAdapters)
#include "tst_adapters.moc"
