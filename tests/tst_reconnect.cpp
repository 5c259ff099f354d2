// The line that comes and goes: korva-sim on a link that vanishes when the simulator stops and comes back
// when it starts again on the same link. The program tells the loss once, waits for the same adapter,
// reopens it by itself with the same settings and never takes another one.
#include "app/gui/FrmConf_KORVA.h"
#include "core/KorvaContext.h"
#include "link/gui/FrmPCSerial_KORVA.h"
#include "link/session/LineRecovery.h"
#include "tests/support/TestSupport.h"
#include "ui_FrmConf_KORVA.h"
#include "ui_FrmPCSerial_KORVA.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What the program says, in each language, with the link's path for %1.
struct Texts
{
    QString lost;        // the message box of the loss
    QString settings;    // the line settings part of the status line
    QString waiting;     // the state while the adapter is away
    QString reconnected; // the state once it is back, as a pattern (the time of day varies)
    QString logBack;     // the traffic log's line for the return
    QString sameDevice;  // the state's end when the same device answers, and the log's line for it (%1 path)
    QString logSame;
    QString otherDevice; // the state and the log's line when another device answers
    QString logOther;
};

Texts textsIn(int language)
{
    if (language == 0) {
        return {QStringLiteral(
                    "Linea seriale verso Com1 persa: l'adattatore \u00e8 stato scollegato o il dispositivo "
                    "non risponde pi\u00f9. Il programma la riapre da s\u00e9 appena lo stesso adattatore torna."),
                QStringLiteral("19200,N,8,1, controllo di flusso: Nessuno"),
                QStringLiteral("linea persa, in attesa dell'adattatore"),
                QStringLiteral("ricollegato alle "),
                QStringLiteral("Linea ripristinata: Com1 (%1) riaperta con 19200,N,8,1."),
                QStringLiteral(", stesso dispositivo (hardware HW-FIRST, firmware 2.07)"),
                QStringLiteral("Stesso dispositivo su Com1: hardware HW-FIRST, firmware 2.07 (confrontati hardware e "
                               "firmware: il dispositivo non ha numero di serie)."),
                QStringLiteral("ALTRO DISPOSITIVO (hardware HW-OTHER, firmware 9.99; prima hardware HW-FIRST, "
                               "firmware 2.07): confermare la porta in Programma, Seriale"),
                QStringLiteral("ALTRO DISPOSITIVO su Com1: hardware HW-OTHER, firmware 9.99; prima della perdita "
                               "hardware HW-FIRST, firmware 2.07 (confrontati hardware e firmware: il dispositivo non "
                               "ha numero di serie). Le finestre del dispositivo restano chiuse finch\u00e9 la porta "
                               "non viene confermata di nuovo in Programma, Seriale.")};
    }
    return {QStringLiteral("The serial line to Com1 was lost: the adapter was unplugged or the device side closed. "
                           "The program reopens it by itself as soon as the same adapter is back."),
            QStringLiteral("19200,N,8,1, flow control: None"),
            QStringLiteral("line lost, waiting for the adapter"),
            QStringLiteral("reconnected at "),
            QStringLiteral("Line back: Com1 (%1) reopened at 19200,N,8,1."),
            QStringLiteral(", same device (hardware HW-FIRST, firmware 2.07)"),
            QStringLiteral("Same device on Com1: hardware HW-FIRST, firmware 2.07 (hardware and firmware compared: the "
                           "device has no serial number)."),
            QStringLiteral("ANOTHER DEVICE (hardware HW-OTHER, firmware 9.99; before hardware HW-FIRST, firmware "
                           "2.07): confirm the port in Program, Serial line"),
            QStringLiteral("ANOTHER DEVICE on Com1: hardware HW-OTHER, firmware 9.99; before the loss hardware "
                           "HW-FIRST, firmware 2.07 (hardware and firmware compared: the device has no serial "
                           "number). The device windows stay closed until the port is confirmed again in Program, "
                           "Serial line.")};
}

QStringList simOn(const QString &link, const QString &hardware, const QString &firmware = QStringLiteral("2.07"))
{
    return {QStringLiteral("--link"),     link,     QStringLiteral("--hardware"), hardware,
            QStringLiteral("--firmware"), firmware, QStringLiteral("--log")};
}

void addLanguageRows()
{
    QTest::addColumn<int>("language");
    QTest::newRow("Italian") << 0;
    QTest::newRow("English") << 10000;
}

// The program with Com1 and Com2 on two links of a temporary folder, the other ports hidden.
struct Program
{
    Program()
    {
        for (int n = 3; n <= 16; ++n)
            qputenv(QByteArray("KORVA_COM") + QByteArray::number(n), "/nonexistent/korva/" + QByteArray::number(n));
        qputenv("KORVA_COM1", firstLink().toLocal8Bit());
        qputenv("KORVA_COM2", secondLink().toLocal8Bit());
        window = std::make_unique<FrmConf_KORVA>(context, folder.path());
        window->show();
    }
    QString firstLink() const { return links.filePath(QStringLiteral("adapter-1")); }
    QString secondLink() const { return links.filePath(QStringLiteral("adapter-2")); }

    // Confirms the serial window on Com n with the preselected settings.
    bool confirm(const QString &port = QStringLiteral("Com1"))
    {
        return actInWindow<FrmPCSerial_KORVA>(window->ui().MnuSeriale, [&](FrmPCSerial_KORVA &serial) {
            serial.ui().CmbBoxPCLine->setCurrentIndex(serial.ui().CmbBoxPCLine->findText(port));
            serial.ui().CmdBtnOk->click();
        });
    }
    bool deviceMenusEnabled(bool enabled) const
    {
        for (QAction *entry : window->deviceMenuEntries()) {
            if (entry->isEnabled() != enabled)
                return false;
        }
        return true;
    }
    // In the language given, Com1 confirmed on the device first started on the first link ("HW-FIRST").
    bool confirmFirstDevice(int language, SimProcess &first)
    {
        if (language == 0)
            window->ui().MnuItaliano->trigger();
        return first.start(simOn(firstLink(), QStringLiteral("HW-FIRST"))) && confirm();
    }
    QString status() const { return window->ui().LblLinkStatus->fullText(); }
    bool exchangeWorks(const QString &hardware)
    {
        return window->exchange().Transact(QStringLiteral("v")).accepted()
               && window->exchange().last().replyText().contains(hardware);
    }

    QTemporaryDir links;
    QTemporaryDir folder;
    RecordingPresenter presenter;
    KorvaContext context{&presenter};
    std::unique_ptr<FrmConf_KORVA> window;
};

} // namespace

class TstReconnect : public QObject
{
    Q_OBJECT

private slots:
    void theSameAdapterComesBackWithoutAClick_data() { addLanguageRows(); }
    void theSameAdapterComesBackWithoutAClick()
    {
        QFETCH(int, language);
        const Texts texts = textsIn(language);
        Program program;
        SimProcess first;
        QVERIFY(program.confirmFirstDevice(language, first));
        QVERIFY(program.context.PortReady);
        program.presenter.shown.clear();

        // The simulator stops: its link and its terminal go away. No box: the status line and the log say it.
        first.stop();
        QVERIFY(waitUntil([&] { return !program.context.PortReady; }, 5000));
        QTest::qWait(200);
        QCOMPARE(textsOf(program.presenter), QStringList{});
        QVERIFY(!program.context.PortReady);
        QVERIFY(program.deviceMenusEnabled(false));
        const QString port = QStringLiteral(" \u2014 Com1 (%1) %2").arg(program.firstLink(), texts.settings);
        QCOMPARE(program.status(), texts.waiting + port);

        // Another device appears on another link meanwhile: it is not taken.
        SimProcess stranger;
        QVERIFY(stranger.start(simOn(program.secondLink(), QStringLiteral("HW-STRANGER"))));
        QTest::qWait(2 * LineRecovery::PollIntervalMs + 500);
        QVERIFY(!program.window->port().isOpen());
        QCOMPARE(program.status(), texts.waiting + port);
        QVERIFY2(!stranger.standardError().contains(QLatin1String("<- ")), "the other device got a command");

        // The same device comes back on the same link: reopened within 3 s, no click, no box, and asked
        // who it is.
        SimProcess again;
        QVERIFY(again.start(simOn(program.firstLink(), QStringLiteral("HW-FIRST"))));
        QElapsedTimer sinceReturn;
        sinceReturn.start();
        QVERIFY(waitUntil([&] { return program.context.PortReady; }, 3000));
        qInfo("reopened %lld ms after the device came back", static_cast<long long>(sinceReturn.elapsed()));
        QVERIFY(program.deviceMenusEnabled(true));
        QVERIFY(program.window->port().isOpen());
        QCOMPARE(program.window->port().path(), program.firstLink());
        QVERIFY2(program.status().startsWith(texts.reconnected), qPrintable(program.status()));
        QVERIFY(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d:\\d\\d")
                                   + QRegularExpression::escape(texts.sameDevice + port) + "$")
                    .match(program.status())
                    .hasMatch());
        const QString log = program.window->ui().RichTxtComm->toPlainText();
        QVERIFY(log.contains(texts.logBack.arg(program.firstLink())));
        QVERIFY2(log.contains(texts.logSame), qPrintable(log));
        QCOMPARE(textsOf(program.presenter), QStringList{}); // no box for the loss nor for the return

        // The next exchange works, on the device that came back, at the same settings.
        QVERIFY(program.exchangeWorks(QStringLiteral("HW-FIRST")));
        QCOMPARE(program.window->port().settingsInUse().baud, 19200);
        QVERIFY(!stranger.standardError().contains(QLatin1String("<- ")));
    }

    // A logger swapped on a cable whose adapter stays put: the link comes back with another device
    // behind it. The program says so in words that cannot be missed and sends it nothing until the
    // user confirms the port again.
    void anotherDeviceInThePlaceOfTheConfirmedOne_data() { addLanguageRows(); }
    void anotherDeviceInThePlaceOfTheConfirmedOne()
    {
        QFETCH(int, language);
        const Texts texts = textsIn(language);
        Program program;
        SimProcess first;
        QVERIFY(program.confirmFirstDevice(language, first));
        first.stop();
        QVERIFY(waitUntil([&] { return !program.context.PortReady; }, 5000));

        SimProcess other;
        QVERIFY(other.start(simOn(program.firstLink(), QStringLiteral("HW-OTHER"), QStringLiteral("9.99"))));
        QVERIFY(waitUntil([&] { return program.window->session().state() == LinkSession::State::OtherDevice; }, 3000));
        const QString port = QStringLiteral(" \u2014 Com1 (%1) %2").arg(program.firstLink(), texts.settings);
        QCOMPARE(program.status(), texts.otherDevice + port);
        QVERIFY2(program.window->ui().RichTxtComm->toPlainText().contains(texts.logOther),
                 qPrintable(program.window->ui().RichTxtComm->toPlainText()));
        QVERIFY(!program.context.PortReady);
        QVERIFY(program.deviceMenusEnabled(false));

        // Nothing reaches the other device from the windows: their menu entries do nothing.
        program.window->ui().MnuCnfCom->trigger();
        program.window->ui().MnuOrologio->trigger();
        QTest::qWait(300);
        const QString received = other.standardError(); // the device's log: one "<-" line a command
        QCOMPARE(received.count(QLatin1String("<- ")), 1);
        QVERIFY2(received.contains(QLatin1String("<- \"v\"")), qPrintable(received)); // only the program's question

        // A new Confirm takes it as the device of this port.
        QVERIFY(program.confirm());
        QVERIFY(program.context.PortReady);
        QVERIFY(program.deviceMenusEnabled(true));
        QVERIFY2(program.status().contains(QLatin1String("HW-OTHER")), qPrintable(program.status()));
        QCOMPARE(program.window->session().state(), LinkSession::State::Answering);
    }

    // Choosing a port anew in the serial window ends the wait for the lost one.
    void aPortChosenAnewEndsTheWait()
    {
        Program program;
        SimProcess first;
        QVERIFY(first.start(simOn(program.firstLink(), QStringLiteral("HW-FIRST"))));
        SimProcess second;
        QVERIFY(second.start(simOn(program.secondLink(), QStringLiteral("HW-SECOND"))));
        QVERIFY(program.confirm());
        first.stop();
        QVERIFY(waitUntil([&] { return !program.context.PortReady && !program.presenter.shown.isEmpty(); }, 5000));
        QVERIFY(program.window->lineRecovery().isWaiting());

        QVERIFY(program.confirm(QStringLiteral("Com2")));
        QVERIFY(!program.window->lineRecovery().isWaiting());
        QVERIFY(program.context.PortReady);
        QCOMPARE(program.window->port().path(), program.secondLink());

        // The first device comes back: the program stays where the user put it.
        SimProcess again;
        QVERIFY(again.start(simOn(program.firstLink(), QStringLiteral("HW-AGAIN"))));
        QTest::qWait(2 * LineRecovery::PollIntervalMs + 500);
        QCOMPARE(program.window->port().path(), program.secondLink());
        QVERIFY(program.exchangeWorks(QStringLiteral("HW-SECOND")));
        QVERIFY(!again.standardError().contains(QLatin1String("<- ")));
        QVERIFY2(program.status().contains(QStringLiteral(" \u2014 Com2 (%1)").arg(program.secondLink())),
                 qPrintable(program.status()));
    }

    // Which adapter is the one that was lost: by serial number for a USB adapter that has one, by path
    // for anything else. A different serial number under the same device name is another adapter.
    void onlyTheSameAdapterIsTaken_data()
    {
        QTest::addColumn<QStringList>("remembered"); // path, serial number, vendor, product
        QTest::addColumn<QStringList>("now");        // the same; empty for nothing there
        QTest::addColumn<int>("finding");
        const auto usb = [](const char *path, const char *serial) { return QStringList{path, serial, "0403", "6001"}; };
        QTest::newRow("nothing there") << usb("/dev/ttyUSB0", "A1") << QStringList{}
                                       << int(LineRecovery::Finding::Absent);
        QTest::newRow("same USB adapter, same name")
            << usb("/dev/ttyUSB0", "A1") << usb("/dev/ttyUSB0", "A1") << int(LineRecovery::Finding::Same);
        QTest::newRow("same USB adapter, another name")
            << usb("/dev/ttyUSB0", "A1") << usb("/dev/ttyUSB3", "A1") << int(LineRecovery::Finding::Same);
        QTest::newRow("another USB adapter, same name")
            << usb("/dev/ttyUSB0", "A1") << usb("/dev/ttyUSB0", "B2") << int(LineRecovery::Finding::Other);
        QTest::newRow("another product, same serial number")
            << usb("/dev/ttyUSB0", "A1") << QStringList{"/dev/ttyUSB0", "A1", "067b", "2303"}
            << int(LineRecovery::Finding::Other);
        QTest::newRow("USB without serial number, same name")
            << usb("/dev/ttyUSB0", "") << usb("/dev/ttyUSB0", "") << int(LineRecovery::Finding::Same);
        QTest::newRow("no serial number where a USB adapter with one was")
            << usb("/dev/ttyUSB0", "A1") << usb("/dev/ttyUSB0", "") << int(LineRecovery::Finding::Other);
        QTest::newRow("a path, back") << QStringList{"/tmp/link", "", "", ""} << QStringList{"/tmp/link", "", "", ""}
                                      << int(LineRecovery::Finding::Same);
        QTest::newRow("a path, another one")
            << QStringList{"/tmp/link", "", "", ""} << QStringList{"/tmp/other", "", "", ""}
            << int(LineRecovery::Finding::Other);
    }
    void onlyTheSameAdapterIsTaken()
    {
        QFETCH(QStringList, remembered);
        QFETCH(QStringList, now);
        QFETCH(int, finding);
        const auto identity = [](const QStringList &fields) {
            AdapterIdentity adapter;
            adapter.path = fields[0];
            adapter.serialNumber = fields[1];
            adapter.vendorId = fields[2];
            adapter.productId = fields[3];
            return adapter;
        };
        std::optional<AdapterIdentity> present;
        if (!now.isEmpty())
            present = identity(now);
        QCOMPARE(int(LineRecovery::judge(identity(remembered), present)), finding);
    }

    // Another adapter where the lost one was (a USB adapter with another serial number under the same
    // /dev/ttyUSBn: no simulated device can be one) is named in the status line, and not taken.
    void anotherAdapterIsNamedInTheStatusLine()
    {
        Program program;
        AdapterIdentity other;
        other.path = QStringLiteral("/dev/ttyUSB0");
        other.serialNumber = QStringLiteral("B2");
        other.vendorId = QStringLiteral("0403");
        other.productId = QStringLiteral("6001");
        emit program.window->lineRecovery().otherAdapterFound(other);
        QVERIFY2(program.status().startsWith(QStringLiteral("line lost, waiting for the adapter; another adapter is on "
                                                            "/dev/ttyUSB0 (%1): not taken")
                                                 .arg(other.describe())),
                 qPrintable(program.status()));
        program.window->ui().MnuItaliano->trigger();
        QVERIFY2(program.status().startsWith(QStringLiteral("linea persa, in attesa dell'adattatore; su /dev/ttyUSB0 "
                                                            "c'\u00e8 un altro adattatore (%1): non usato")
                                                 .arg(other.describe())),
                 qPrintable(program.status()));
        QVERIFY(!program.context.PortReady);

        // It goes away again: the plain wait is shown.
        emit program.window->lineRecovery().otherAdapterGone();
        QVERIFY(program.status().startsWith(QStringLiteral("linea persa, in attesa dell'adattatore")));
    }
};

QTEST_MAIN(TstReconnect)
#include "tst_reconnect.moc"
