#pragma once

#include "link/exchange/CommandExchange.h"
#include "link/line/PortLine.h"
#include "link/ports/AdapterIdentity.h"
#include "link/ports/PcSerialChoice.h"
#include "link/session/LineRecovery.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTime>

#include <memory>

class DeviceEvents;
class KorvaContext;
class TrafficLog;

// The life of one connection to a device: it owns the line, the exchange that talks over it and the
// recovery that brings a lost line back, and keeps how things stand in one state, changed in one place
// (setState) with a signal for each change. The windows and korva-cli only show it. After every
// reconnection the device is asked who it is: the protocol gives no serial number, so its hardware and
// firmware are compared with those heard before the loss.
class LinkSession : public QObject
{
    Q_OBJECT

public:
    enum class State {
        NoPort,            // no port confirmed yet
        OpenFailed,        // the last confirmation could not open its port
        Opening,           // the port is open; the device has not answered yet
        Answering,         // the last exchange was accepted
        OpenWithoutAnswer, // the port is open, but the last exchange failed; lastFailure() tells how
        LostWaiting,       // the line was lost; the session waits for the same adapter
        OtherAdapter,      // as LostWaiting, and another adapter stands where the lost one was
        Reconnected,       // the same adapter came back and was reopened; deviceCheck() tells who answers
        OtherDevice,       // reopened, but the device that answers is not the one confirmed (or does not
                           // say who it is): nothing may be sent to it before the port is confirmed again
    };
    Q_ENUM(State)

    // Who answers after a reconnection, against the versions heard before the loss.
    enum class DeviceCheck {
        Same,             // the same hardware and firmware
        NothingToCompare, // no versions were heard before the loss
        Other,            // other hardware or firmware
        Unidentified,     // no valid reply to "v"
    };
    Q_ENUM(DeviceCheck)

    LinkSession(KorvaContext &context, TrafficLog *log = nullptr, QObject *parent = nullptr);
    ~LinkSession() override;

    State state() const { return m_state; }
    PortLine &port() { return m_port; }
    const PortLine &port() const { return m_port; }
    CommandExchange &exchange() { return m_exchange; }
    const CommandExchange &exchange() const { return m_exchange; }
    LineRecovery &recovery() { return m_recovery; }

    // The port that the user is choosing anew: a wait for a lost adapter ends, the user has the line in hand.
    void choosingAnew();
    // The user confirmed this choice, and the port was opened with it (opened) or not. An open port is
    // asked for the device's versions, without a message, so that the state tells an answering device
    // from a port that is merely open.
    void confirmed(const PcSerialChoice &choice, bool opened);
    // Opens the line at path (Com portNumber, or PortLine::NoPortNumber for a port named by its path),
    // trying again as ports change until the deadline. For the command line: nothing is asked.
    bool openUntil(qint16 portNumber, const QString &path, const QString &lineSettings, qint16 flowControl,
                   const QDeadlineTimer &deadline);
    // Ends the session: the wait for an adapter stops and the line is closed.
    void close();

    // What the state line tells beside the state.
    const PcSerialChoice &choice() const { return m_choice; }
    QString path() const { return m_path; }
    // The versions of the device the user confirmed (or the same one after a reconnection); "" when not
    // known. Another device that answers after a reconnection changes nothing of them.
    QString hardware() const { return m_hardware; }
    QString firmware() const { return m_firmware; }
    // After a reconnection: what was compared, and the versions heard then ("" when no valid reply).
    DeviceCheck deviceCheck() const { return m_deviceCheck; }
    QString heardHardware() const { return m_heardHardware; }
    QString heardFirmware() const { return m_heardFirmware; }
    const CommandExchange::Result &lastFailure() const { return m_failure; }
    const AdapterIdentity &otherAdapter() const { return m_other; }
    QTime reconnectedAt() const { return m_reconnectedAt; }
    // "Com n" as the user knows the port, or its path when it was opened by path.
    QString portName() const;

signals:
    void stateChanged(LinkSession::State state);
    // The line went away; menus that lead to the device go off. duringExchange: the exchange that was
    // running ends with the loss and reports it.
    void lineLost(bool duringExchange);
    // The adapter came back and the line is open again with the remembered settings; the device is asked
    // who it is next.
    void reconnected();
    // The device that answers after a reconnection has been compared with the one before the loss.
    void deviceChecked(LinkSession::DeviceCheck check);

private:
    // The one place where the state changes.
    void setState(State state);
    void onExchangeEnded(const CommandExchange::Result &result);
    void onLineLost();
    void onReconnected();
    // Asks "v" for the program itself; true when a whole reply with both versions came, then in
    // hardware and firmware.
    bool askVersions(QString &hardware, QString &firmware);
    void checkDeviceAfterReconnection();
    void startWatchingDevices();

    KorvaContext &m_context;
    PortLine m_port;
    CommandExchange m_exchange;
    LineRecovery m_recovery;
    std::unique_ptr<DeviceEvents> m_deviceEvents; // while waiting for an adapter: a look at once
    State m_state = State::NoPort;
    PcSerialChoice m_choice;
    QString m_path;
    QString m_hardware;
    QString m_firmware;
    CommandExchange::Result m_failure;
    AdapterIdentity m_other;
    QTime m_reconnectedAt;
    DeviceCheck m_deviceCheck = DeviceCheck::NothingToCompare;
    QString m_heardHardware;
    QString m_heardFirmware;
};
