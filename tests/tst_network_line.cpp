// Network lines: the address forms, Telnet's framing and the Com Port Control client on their own; the
// faults that no real server makes on demand against a server played by the test; and everything else
// against the system's ser2net on 127.0.0.1 in front of korva-sim, through korva-cli, the program's link
// session and a configuration window.
#include "config/gui/FrmCnfCom_KORVA.h"
#include "link/line/ComPortControl.h"
#include "link/line/NetworkAddress.h"
#include "link/line/NetworkLine.h"
#include "link/line/TelnetCodec.h"
#include "link/session/LinkSession.h"
#include "link/session/LinkStatus.h"
#include "tests/support/DeviceServer.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Event = TelnetCodec::Event;
constexpr char Iac = char(0xff);

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (const int value : values)
        result.append(char(value));
    return result;
}

QByteArray subnegotiation(int code, const QByteArray &value)
{
    return TelnetCodec::subnegotiation(ComPortControl::ComPortOption, char(code) + value);
}

QByteArray baudValue(quint32 baud)
{
    return bytes({int(baud >> 24), int((baud >> 16) & 0xff), int((baud >> 8) & 0xff), int(baud & 0xff)});
}

LineSettings settings(qint32 baud, LineSettings::Flow flow = LineSettings::Flow::None)
{
    LineSettings result;
    result.baud = baud;
    result.flow = flow;
    return result;
}

// A device server played by the test, on the loopback: it answers the Com Port Control client as a
// well-behaved one would, except where a fault is asked for, and lets the test see what came and send
// what it likes.
class PlayedServer
{
public:
    enum class Fault {
        None,
        RefusesOption,
        Silent,
        OtherRate,
        NoFlowConfirmation,
        NoDataSizeConfirmation,
        SlowToAgree
    };

    explicit PlayedServer(Fault fault = Fault::None) : m_fault(fault)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // Each connection is agreed afresh.
            m_client = m_server.nextPendingConnection();
            m_codec = TelnetCodec();
            m_agreed = false;
            QObject::connect(m_client, &QTcpSocket::readyRead, [this] { take(m_client->readAll()); });
        });
    }
    QString address() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(m_server.serverPort()); }
    void send(const QByteArray &raw)
    {
        m_client->write(raw);
        m_client->flush();
    }
    // The connection drops, as when the server's host goes down.
    void dropClient() { m_client->abort(); }
    // Data bytes received once the line was agreed, as sent (escapes and all).
    QByteArray rawData() const { return m_rawData; }
    QByteArray data() const { return m_data; }
    // What to send when a data byte arrives: the device's reply, as the server frames it.
    QByteArray replyToData;

private:
    void take(const QByteArray &received)
    {
        if (m_fault == Fault::Silent)
            return;
        if (m_agreed)
            m_rawData += received;
        QByteArray data;
        QList<Event> events;
        m_codec.decode(received, data, events);
        m_data += m_agreed ? data : QByteArray();
        const bool agreedBefore = m_agreed;
        QByteArray answer;
        for (const Event &event : events)
            answer += answerTo(event);
        if (!data.isEmpty() && agreedBefore)
            answer += replyToData;
        if (answer.isEmpty())
            return;
        // A server far away, or busy: its answers to the agreement take longer than a second.
        if (m_fault == Fault::SlowToAgree && !agreedBefore) {
            QTimer::singleShot(1500, m_client, [this, answer, client = m_client] {
                if (client == m_client)
                    send(answer);
            });
            return;
        }
        send(answer);
    }

    QByteArray answerTo(const Event &event)
    {
        using Kind = Event::Kind;
        if (event.kind == Kind::Will && event.option == ComPortControl::ComPortOption)
            return TelnetCodec::request(m_fault == Fault::RefusesOption ? TelnetCodec::Dont : TelnetCodec::Do,
                                        event.option);
        if (event.kind == Kind::Will && event.option == ComPortControl::BinaryOption)
            return TelnetCodec::request(TelnetCodec::Do, event.option);
        if (event.kind == Kind::Do && event.option == ComPortControl::BinaryOption)
            return TelnetCodec::request(TelnetCodec::Will, event.option);
        if (event.kind != Kind::Subnegotiation || event.payload.isEmpty())
            return QByteArray();
        const int code = quint8(event.payload.at(0));
        QByteArray value = event.payload.mid(1);
        if (code == 1 && m_fault == Fault::OtherRate && value != baudValue(0))
            value = baudValue(9600);
        if (code == 1 && value == baudValue(0)) {
            m_agreed = true; // the client's last question: data may follow
            value = baudValue(m_lastBaud);
        } else if (code == 1) {
            m_lastBaud = quint32(quint8(value[0])) << 24 | quint32(quint8(value[1])) << 16
                         | quint32(quint8(value[2])) << 8 | quint32(quint8(value[3]));
        }
        if ((code == 5 && m_fault == Fault::NoFlowConfirmation)
            || (code == 2 && m_fault == Fault::NoDataSizeConfirmation))
            return QByteArray();
        return subnegotiation(code + 100, value);
    }

    Fault m_fault;
    QTcpServer m_server;
    QTcpSocket *m_client = nullptr;
    TelnetCodec m_codec;
    bool m_agreed = false;
    quint32 m_lastBaud = 0;
    QByteArray m_rawData;
    QByteArray m_data;
};

// Com1 made the network line and confirmed in the serial window, as the program does.
void confirmCom1(LinkHarness &link, const QString &address)
{
    qputenv("KORVA_COM1", address.toLocal8Bit());
    const PcSerialChoice choice{1, QStringLiteral("19200"), QStringLiteral("N"), QStringLiteral("1"), 0};
    link.session.confirmed(choice, link.port.OpenPort(1, choice.lineSettings(), 0));
}

// The simulator's values, with the label given: a plant's file in the text form.
QByteArray plantFile(const QByteArray &label)
{
    return "[communication]\nline = R\nbaud = 19200\nparity = N\nstop = 1\nhandshake = N\nslave = 1\ntimeout = 50\n"
           "[saving]\nfile = \\KORVA\\DATA.TXT\nduration = D\naction = N\ngroup-time = 50\nlabel = "
           + label + "\nprefix = \\d\\b\\h\\b\nsuffix = \\r\\n\n";
}

ProgramRun runCli(const QStringList &arguments, const std::function<void()> &whileRunning = {})
{
    return runProgram(QStringLiteral(KORVA_CLI_PATH), arguments, QProcessEnvironment::systemEnvironment(), 60000,
                      whileRunning);
}

QStringList simArguments(const QString &link, const QStringList &more = {})
{
    return QStringList{QStringLiteral("--link"), link, QStringLiteral("--log")} + more;
}

// A korva-sim behind ser2net: the device at the end of a network line.
struct ServedDevice
{
    bool start(const QStringList &more = {}, bool tls = false)
    {
        if (tls && !server.makeCertificates())
            return false;
        return sim.start(simArguments(link(), more)) && server.start(link());
    }
    QString link() const { return folder.filePath(QStringLiteral("device")); }

    QTemporaryDir folder;
    SimProcess sim;
    DeviceServer server;
};

} // namespace

class TstNetworkLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        hideRealPorts();
        // The client's time to connect and agree, short enough that a silent server ends a test soon.
        qputenv("KORVA_CONNECT_TIMEOUT", "5");
    }

    void addressForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written"); // as written back, or "" when refused
        QTest::addColumn<QString>("why");     // part of the refusal
        QTest::newRow("telnet") << "rfc2217://127.0.0.1:4001"
                                << "rfc2217://127.0.0.1:4001"
                                << "";
        QTest::newRow("raw, any case") << "TCP://plant-gw.example:2001"
                                       << "tcp://plant-gw.example:2001"
                                       << "";
        QTest::newRow("tls") << "rfc2217+tls://gw:4443"
                             << "rfc2217+tls://gw:4443"
                             << "";
        QTest::newRow("ipv6") << "tcp+tls://[::1]:7000"
                              << "tcp+tls://[::1]:7000"
                              << "";
        QTest::newRow("no port") << "rfc2217://127.0.0.1"
                                 << ""
                                 << "no port";
        QTest::newRow("port 0") << "tcp://gw:0"
                                << ""
                                << "1 to 65535";
        QTest::newRow("port too large") << "tcp://gw:65536"
                                        << ""
                                        << "1 to 65535";
        QTest::newRow("a path after the port") << "tcp://gw:4001/x"
                                               << ""
                                               << "nothing may follow";
        QTest::newRow("credentials") << "rfc2217://tech:secret@gw:4001"
                                     << ""
                                     << "no user name";
        QTest::newRow("blank in the host") << "tcp://g w:4001"
                                           << ""
                                           << "not a host name";
        QTest::newRow("ipv6 without brackets") << "tcp://::1:4001"
                                               << ""
                                               << "not a host name";
        QTest::newRow("not an ipv6 address") << "tcp://[gw]:4001"
                                             << ""
                                             << "not an IPv6 address";
        QTest::newRow("another scheme") << "http://gw:80"
                                        << ""
                                        << "not a network line";
    }
    void addressForms()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QFETCH(QString, why);
        QString error;
        const std::optional<NetworkAddress> address = NetworkAddress::parse(text, &error);
        QCOMPARE(address.has_value(), !written.isEmpty());
        if (address)
            QCOMPARE(address->text(), written);
        else
            QVERIFY2(error.contains(why), qPrintable(error));
        // A secret in an address never comes back in the message.
        QVERIFY(!error.contains(QLatin1String("secret")));
    }

    // The network cuts the server's bytes anywhere: every cut gives the same data and events.
    void telnetFramingSurvivesEveryCut()
    {
        const QByteArray stream = QByteArray("1 A") + Iac + Iac + bytes({255, 251, 3}) + "B"
                                  + subnegotiation(106, bytes({0x08})) + bytes({255, 241}) // NOP
                                  + bytes({255, 250, 44, 101, 0, 0, 255, 255, 0, 255, 240}) + QByteArray("\r\0>", 3);
        for (int cut = 0; cut <= stream.size(); ++cut) {
            TelnetCodec codec;
            QByteArray data;
            QList<Event> events;
            codec.decode(stream.left(cut), data, events);
            codec.decode(stream.mid(cut), data, events);
            QCOMPARE(data, QByteArray("1 A\xff"
                                      "B\r>"));
            QCOMPARE(events.size(), 3);
            QCOMPARE(events[0].kind, Event::Kind::Will);
            QCOMPARE(events[0].option, quint8(3));
            QCOMPARE(events[1].payload, bytes({106, 0x08}));
            QCOMPARE(events[2].payload, bytes({101, 0, 0, 255, 0})); // the doubled 0xFF is one byte
        }
        // Once the peer sends in binary, a NUL after CR is data.
        TelnetCodec binary;
        binary.setPeerSendsBinary(true);
        QByteArray data;
        QList<Event> events;
        binary.decode(QByteArray("\r\0", 2), data, events);
        QCOMPARE(data, QByteArray("\r\0", 2));
        QCOMPARE(TelnetCodec::encodeData(QByteArray("\xff\r"), true), QByteArray("\xff\xff\r"));
        QCOMPARE(TelnetCodec::encodeData(QByteArray("a\r"), false), QByteArray("a\r\0", 3));
        // A subnegotiation that never ends is not kept whole, and what follows its end is read again.
        TelnetCodec flooded;
        data.clear();
        events.clear();
        flooded.decode(bytes({255, 250, 44}) + QByteArray(100000, 'x') + bytes({255, 240}) + "ok", data, events);
        QVERIFY(events.isEmpty());
        QCOMPARE(data, QByteArray("ok"));
    }

    // What the server confirms decides: a setting other than asked is a failure naming both values;
    // an unconfirmed flow control "none" is taken, any other unconfirmed setting is not.
    void confirmationsDecide_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("flow");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("said"); // in the failure, or in the opening's note
        using Fault = PlayedServer::Fault;
        QTest::newRow("all confirmed") << int(Fault::None) << int(LineSettings::Flow::RtsCts) << true << "";
        QTest::newRow("option refused") << int(Fault::RefusesOption) << 0 << false
                                        << "refuses the Com Port Control option";
        QTest::newRow("silent server") << int(Fault::Silent) << 0 << false << "did not answer the request";
        QTest::newRow("another rate") << int(Fault::OtherRate) << 0 << false
                                      << "set its far port to 9600 baud when 19200 baud was asked";
        QTest::newRow("flow none unconfirmed")
            << int(Fault::NoFlowConfirmation) << 0 << true << "did not confirm flow control";
        QTest::newRow("rts/cts unconfirmed") << int(Fault::NoFlowConfirmation) << int(LineSettings::Flow::RtsCts)
                                             << false << "did not confirm the flow control";
        QTest::newRow("data size unconfirmed")
            << int(Fault::NoDataSizeConfirmation) << 0 << false << "did not confirm the data size";
    }
    void confirmationsDecide()
    {
        QFETCH(int, fault);
        QFETCH(int, flow);
        QFETCH(bool, opens);
        QFETCH(QString, said);
        PlayedServer server{PlayedServer::Fault(fault)};
        NetworkLine line;
        NetworkOptions options;
        options.connectTimeoutMs = 1500;
        line.setOptions(options);
        QCOMPARE(line.open(server.address(), settings(19200, LineSettings::Flow(flow))), opens);
        QCOMPARE(line.isOpen(), opens);
        QVERIFY2((opens ? line.openingNote() : line.openFailure()).contains(said),
                 qPrintable(line.openFailure() + line.openingNote()));
        if (opens) {
            QCOMPARE(line.settingsInUse().baud, 19200);
            QCOMPARE(line.wireTimeMs(192), 100);
        }
    }

    // Data bytes 0xFF are doubled on the way out and undoubled on the way in; the far line's errors
    // reach whoever asks, once.
    void dataBytesAndLineErrors()
    {
        PlayedServer server;
        server.replyToData = QByteArray("1 \xff\xff") + subnegotiation(106, bytes({0x08 | 0x04})) + " >";
        NetworkLine line;
        QVERIFY(line.open(server.address(), settings(19200)));
        QCOMPARE(line.send(QByteArray("L \xff\r")), Line::SendResult::Sent);
        QVERIFY(waitUntil([&] { return line.bytesAvailable() == 5; }));
        QCOMPARE(server.rawData(), QByteArray("L \xff\xff\r"));
        QCOMPARE(line.readAll(), QByteArray("1 \xff >"));
        QCOMPARE(line.takeLineErrors(), QStringLiteral("framing errors, parity errors"));
        QCOMPARE(line.takeLineErrors(), QString());
    }

    // A device at another rate behind a server that reports the far line's errors: korva-cli names them.
    void farLineErrorsAreNamed()
    {
        PlayedServer server;
        server.replyToData = subnegotiation(106, bytes({0x08})) + QByteArray("\x93\x1c");
        const ProgramRun run = runCli({QStringLiteral("--port"), server.address(), QStringLiteral("--timeout"),
                                       QStringLiteral("500"), QStringLiteral("versions")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QLatin1String("the device server reported framing errors on the device's line")),
                 qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
    }

    void connectionRefusedNamesHostAndPort()
    {
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
        const quint16 port = taken.serverPort();
        taken.close(); // nothing listens there now
        for (const QString &scheme : {QStringLiteral("rfc2217"), QStringLiteral("tcp+tls")}) {
            const ProgramRun run =
                runCli({QStringLiteral("--port"), QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port),
                        QStringLiteral("--connect-timeout"), QStringLiteral("2"), QStringLiteral("versions")});
            QCOMPARE(run.exitCode, 3);
            QVERIFY2(run.err.contains(QStringLiteral("127.0.0.1 port %1 refused the connection").arg(port)),
                     qPrintable(run.err));
        }
    }

    // korva-cli's commands over ser2net, and the line settings asked for arrive at the far port.
    void commandsOverADeviceServer()
    {
        if (!DeviceServer::available())
            QSKIP("ser2net is not installed (scripts/deps installs it)");
        ServedDevice device;
        QVERIFY(device.start());
        const QString port = device.server.rfc2217();
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("plant.ini"));

        QVERIFY(writeFile(file, plantFile("PLANT-\xc3\xbf\xc3\xbf")));

        // apply writes only what differs, and 0xFF (ÿ in the device's code page) crosses doubled.
        const ProgramRun applied =
            runCli({QStringLiteral("--port"), port, QStringLiteral("--json"), QStringLiteral("apply"), file});
        QVERIFY2(applied.exitCode == 0, qPrintable(applied.err));
        // The device's log shows the two bytes 0xFF as it shows any byte beyond ASCII.
        QCOMPARE(device.sim.writesReceived(), QStringList{QStringLiteral("L PLANT-\\xff\\xff")});
        const ProgramRun saving =
            runCli({QStringLiteral("--port"), port, QStringLiteral("get"), QStringLiteral("saving")});
        QVERIFY2(saving.outLines().contains(QStringLiteral("label\tPLANT-\u00ff\u00ff")),
                 qPrintable(saving.out + saving.err));

        const ProgramRun put =
            runCli({QStringLiteral("--port"), port, QStringLiteral("put"), QStringLiteral("all"), file});
        QVERIFY2(put.exitCode == 0, qPrintable(put.err));
        QCOMPARE(device.sim.writesReceived().size(), 14);
        const ProgramRun all = runCli({QStringLiteral("--port"), port, QStringLiteral("get"), QStringLiteral("all")});
        QVERIFY2(all.exitCode == 0, qPrintable(all.err));
        QCOMPARE(all.outLines().size(), 14);

        const ProgramRun check = runCli({QStringLiteral("--port"), port, QStringLiteral("--json"),
                                         QStringLiteral("check"), QStringLiteral("--reference"), file});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));
        QCOMPARE(check.json().value(QStringLiteral("path")).toString(), port);

        // The settings asked for are those the device's terminal gets (a pseudo-terminal shows no even parity).
        device.sim.standardError();
        const ProgramRun versions =
            runCli({QStringLiteral("--port"), port, QStringLiteral("--baud"), QStringLiteral("9600"),
                    QStringLiteral("--parity"), QStringLiteral("O"), QStringLiteral("--stop"), QStringLiteral("2"),
                    QStringLiteral("--flow"), QStringLiteral("rtscts"), QStringLiteral("versions")});
        QVERIFY2(versions.exitCode == 0, qPrintable(versions.err));
        QVERIFY(
            device.sim.standardError().contains(QLatin1String("line: 9600 baud, parity O, stop bits 2, flow RTS/CTS")));
    }

    // A device that listens at another rate: the server sets the rate asked, the device hears noise.
    void aFarDeviceAtAnotherRateDoesNotAnswer()
    {
        if (!DeviceServer::available())
            QSKIP("ser2net is not installed (scripts/deps installs it)");
        ServedDevice device;
        QVERIFY(device.start({QStringLiteral("--line-baud"), QStringLiteral("9600")}));
        const QStringList port{QStringLiteral("--port"), device.server.rfc2217(), QStringLiteral("--timeout"),
                               QStringLiteral("1000")};
        const ProgramRun wrong =
            runCli(port + QStringList{QStringLiteral("--baud"), QStringLiteral("19200"), QStringLiteral("versions")});
        QCOMPARE(wrong.exitCode, 1);
        QVERIFY2(wrong.err.contains(QLatin1String("no reply")), qPrintable(wrong.err));
        const ProgramRun right =
            runCli(port + QStringList{QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("versions")});
        QVERIFY2(right.exitCode == 0, qPrintable(right.err));
    }

    // A raw line works, and claims no line settings.
    void aRawLineClaimsNoSettings()
    {
        if (!DeviceServer::available())
            QSKIP("ser2net is not installed (scripts/deps installs it)");
        ServedDevice device;
        QVERIFY(device.start());
        const ProgramRun versions = runCli(
            {QStringLiteral("--port"), device.server.raw(), QStringLiteral("--json"), QStringLiteral("versions")});
        QVERIFY2(versions.exitCode == 0, qPrintable(versions.err));
        QCOMPARE(versions.json().value(QStringLiteral("hardware")).toString(), QStringLiteral("VEM02-B"));

        QTemporaryDir home;
        const QString config = home.filePath(QStringLiteral("config/Conf_KORVA"));
        QVERIFY(QDir().mkpath(config));
        QVERIFY(
            writeFile(config + QStringLiteral("/ports.conf"), QStringLiteral("Com5 = %1\nCom6 = %2 9600,N,8,1 none\n")
                                                                  .arg(device.server.raw(), device.server.rfc2217())
                                                                  .toUtf8()));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.remove(QStringLiteral("KORVA_COM5")); // the ports file names them
        environment.remove(QStringLiteral("KORVA_COM6"));
        const ProgramRun ports = runProgram(QStringLiteral(KORVA_CLI_PATH),
                                            {QStringLiteral("--json"), QStringLiteral("ports")}, environment);
        QVERIFY2(ports.exitCode == 0, qPrintable(ports.err));
        QMap<QString, QString> settingsOf;
        for (const QJsonValue &entry : ports.json().value(QStringLiteral("ports")).toArray())
            settingsOf.insert(entry[QStringLiteral("port")].toString(),
                              entry[QStringLiteral("line_settings")].toString());
        QCOMPARE(settingsOf.value(QStringLiteral("COM5")), QStringLiteral("set at the device server"));
        QCOMPARE(settingsOf.value(QStringLiteral("COM6")), QStringLiteral("9600,N,8,1 none"));

        // The program's status line says the same of a raw line.
        LinkHarness link;
        LinkStatus status(link.context, link.session);
        confirmCom1(link, device.server.raw());
        QCOMPARE(link.session.state(), LinkSession::State::Answering);
        QVERIFY2(status.text().contains(QLatin1String("line settings set at the device server")),
                 qPrintable(status.text()));
        QVERIFY(!status.text().contains(QLatin1String("19200")));
    }

    // TLS: the server's certificate is checked against the authority and the host name; a client
    // certificate is presented when the server wants one.
    void encryptedLines()
    {
        if (!DeviceServer::available())
            QSKIP("ser2net is not installed (scripts/deps installs it)");
        ServedDevice device;
        QVERIFY(device.start({}, true));
        const QStringList ca{QStringLiteral("--ca"), device.server.caFile()};
        const QStringList clientCertificate{QStringLiteral("--cert"), device.server.clientCertFile(),
                                            QStringLiteral("--key"), device.server.clientKeyFile()};
        struct Case
        {
            QString port;
            QStringList options;
            int exitCode;
            QString said;
        };
        const QList<Case> cases{
            {device.server.rfc2217Tls(), ca, 0, QString()},
            {device.server.rawTls(), ca, 0, QString()},
            {device.server.rfc2217Tls(QStringLiteral("127.0.0.1")), ca, 3,
             QStringLiteral("The host name did not match any of the valid hosts for this certificate")},
            {device.server.rfc2217Tls(), {}, 3, QStringLiteral("TLS handshake with localhost port")},
            {device.server.rfc2217ClientAuth(), ca + clientCertificate, 0, QString()},
            {device.server.rfc2217ClientAuth(), ca, 3, QStringLiteral("cannot open")},
        };
        for (const Case &one : cases) {
            const ProgramRun run = runCli(QStringList{QStringLiteral("--port"), one.port} + one.options
                                          + QStringList{QStringLiteral("versions")});
            QVERIFY2(run.exitCode == one.exitCode,
                     qPrintable(one.port + QLatin1Char(' ') + run.err + device.server.messages()));
            QVERIFY2(run.err.contains(one.said), qPrintable(run.err));
            if (one.exitCode == 0)
                QVERIFY(run.out.contains(QLatin1String("VEM02-B")));
        }
    }

    // The server stopped in the middle of put all: every value reported as written reached the device,
    // and the run fails.
    void serverStoppedDuringPutAll()
    {
        if (!DeviceServer::available())
            QSKIP("ser2net is not installed (scripts/deps installs it)");
        ServedDevice device;
        QVERIFY(device.start());
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("plant.ini"));
        QVERIFY(writeFile(file, plantFile("PLANT-7")));
        device.sim.whenCommandArrives(4, [&] { device.server.stop(); });
        const ProgramRun put = runCli({QStringLiteral("--port"), device.server.rfc2217(), QStringLiteral("--json"),
                                       QStringLiteral("put"), QStringLiteral("all"), file});
        QCOMPARE(put.exitCode, 3);
        QVERIFY2(put.err.contains(QLatin1String("line lost")), qPrintable(put.err));
        const QStringList reached = device.sim.writesReceived();
        const QJsonArray written = put.json().value(QStringLiteral("written")).toArray();
        QVERIFY(!written.isEmpty());
        QVERIFY(written.size() <= reached.size());
        QVERIFY(reached.size() < 14);
        // Each value reported as written is one that reached the device, in order.
        const QStringList letters{"C ", "R ", "P ", "S ", "H ", "A ", "O "};
        for (int i = 0; i < written.size(); ++i)
            QVERIFY2(reached[i].startsWith(letters[i]), qPrintable(reached.join(QLatin1Char(','))));
    }

    // The program's session waits for a server that went away and takes the line back by itself;
    // korva-cli's --wait waits for a server that is not there yet.
    void serverComesBack()
    {
        if (!DeviceServer::available())
            QSKIP("ser2net is not installed (scripts/deps installs it)");
        ServedDevice device;
        QVERIFY(device.start());
        LinkHarness link;
        confirmCom1(link, device.server.rfc2217());
        QCOMPARE(link.session.state(), LinkSession::State::Answering);

        device.server.stop();
        QVERIFY(waitUntil([&] { return link.session.state() == LinkSession::State::LostWaiting; }));
        QTest::qWait(1500); // a few looks find nothing
        QCOMPARE(link.session.state(), LinkSession::State::LostWaiting);
        QVERIFY(device.server.start(device.link()));
        QElapsedTimer back;
        back.start();
        QVERIFY(waitUntil([&] { return link.session.state() == LinkSession::State::Reconnected; }, 15000));
        qInfo("the session took the line back %lld ms after the server's return", back.elapsed());
        QCOMPARE(link.session.deviceCheck(), LinkSession::DeviceCheck::Same);

        link.session.close();
        device.server.stop();
        const ProgramRun waited = runCli({QStringLiteral("--port"), device.server.rfc2217(), QStringLiteral("--wait"),
                                          QStringLiteral("30"), QStringLiteral("versions")},
                                         [&] {
                                             QTest::qWait(1500);
                                             device.server.start(device.link());
                                         });
        QVERIFY2(waited.exitCode == 0, qPrintable(waited.err));
    }

    // A server that takes longer than the interval of the looks to agree on the line: the session still
    // takes the line back after a loss.
    void aSlowServerIsWaitedForAfterALoss()
    {
        PlayedServer server{PlayedServer::Fault::SlowToAgree};
        server.replyToData = "1 VEM02-B 2.07 >";
        LinkHarness link;
        confirmCom1(link, server.address());
        QCOMPARE(link.session.state(), LinkSession::State::Answering);
        server.dropClient();
        QVERIFY(waitUntil([&] { return link.session.state() == LinkSession::State::LostWaiting; }));
        QVERIFY(waitUntil([&] { return link.session.state() == LinkSession::State::Reconnected; }, 15000));
        QCOMPARE(link.session.deviceCheck(), LinkSession::DeviceCheck::Same);
    }

    // The communication window reads and writes the device over a network line as over a serial port.
    void theWindowsSequences()
    {
        if (!DeviceServer::available())
            QSKIP("ser2net is not installed (scripts/deps installs it)");
        ServedDevice device;
        QVERIFY(device.start());
        LinkHarness link;
        QVERIFY(link.openOn(device.server.rfc2217()));
        FrmCnfCom_KORVA window(link.context, link.exchange);
        window.findChild<QPushButton *>(QStringLiteral("CmdBtnGetCnf"))->click();
        QCOMPARE(link.log.entries.size(), 14); // seven commands, seven replies
        QCOMPARE(QStringList(window.texts().begin(), window.texts().end()),
                 (QStringList{"R", "19200", "N", "1", "N", "1", "50"}));
        window.findChild<QPushButton *>(QStringLiteral("CmdBtnSetCnf"))->click();
        for (const RecordingPresenter::Shown &shown : link.presenter.shown)
            QVERIFY2(shown.icon != MessageIcon::Error, qPrintable(shown.text));
        // The device's own terminal is read directly once the server has let it go.
        link.port.close();
        QTest::qWait(200);
        QCOMPARE(device.sim.writesReceived(), (QStringList{"C R", "R 19200", "P N", "S 1", "H N", "A 1", "O 50"}));
    }
};

QTEST_MAIN(TstNetworkLine)
#include "tst_network_line.moc"
