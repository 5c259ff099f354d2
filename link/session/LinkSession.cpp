#include "link/session/LinkSession.h"

#include "core/KorvaContext.h"
#include "link/exchange/SequenceGuard.h"
#include "link/ports/DeviceEvents.h"
#include "link/ports/DeviceFinder.h"
#include "link/ports/PortWatcher.h"

LinkSession::LinkSession(KorvaContext &context, TrafficLog *log, QObject *parent)
    : QObject(parent), m_context(context), m_exchange(context, m_port, log), m_recovery(m_port, m_exchange)
{
    connect(&m_exchange, &CommandExchange::exchangeEnded, this, &LinkSession::onExchangeEnded);
    connect(&m_port, &Line::lineLost, this, &LinkSession::onLineLost);
    connect(&m_recovery, &LineRecovery::reconnected, this, &LinkSession::onReconnected);
    connect(&m_recovery, &LineRecovery::otherAdapterFound, this, [this](const AdapterIdentity &other) {
        m_other = other;
        setState(State::OtherAdapter);
    });
    connect(&m_recovery, &LineRecovery::otherAdapterGone, this, [this] { setState(State::LostWaiting); });
}

LinkSession::~LinkSession() = default;

void LinkSession::setState(State state)
{
    m_state = state;
    if (state == State::Reconnected)
        m_reconnectedAt = QTime::currentTime();
    emit stateChanged(state);
}

QString LinkSession::portName() const
{
    if (m_port.portNumber() == PortLine::NoPortNumber)
        return m_port.path();
    return QStringLiteral("Com%1").arg(m_port.portNumber());
}

void LinkSession::choosingAnew()
{
    m_recovery.stopWaiting();
    m_deviceEvents.reset();
}

void LinkSession::confirmed(const PcSerialChoice &choice, bool opened)
{
    // Versions heard on another port say nothing of the device on this one.
    if (choice.port != m_choice.port || m_port.path() != m_path) {
        m_hardware.clear();
        m_firmware.clear();
    }
    m_choice = choice;
    m_path = m_port.path();
    m_context.PortReady = opened;
    if (!opened)
        return setState(State::OpenFailed);
    m_recovery.remember(choice);
    setState(State::Opening);
    QString hardware;
    QString firmware;
    const bool identified = askVersions(hardware, firmware);
    const CommandExchange::Outcome outcome = m_exchange.last().outcome;
    if (outcome == CommandExchange::Outcome::LineLost)
        return; // the loss has its own state
    if (outcome != CommandExchange::Outcome::Accepted) {
        m_failure = m_exchange.last();
        return setState(State::OpenWithoutAnswer);
    }
    // An accepted reply without two versions still shows a device that answers.
    m_hardware = identified ? hardware : QString();
    m_firmware = identified ? firmware : QString();
    setState(State::Answering);
}

bool LinkSession::askVersions(QString &hardware, QString &firmware)
{
    const SequenceGuard sequence(m_exchange);
    if (!sequence)
        return false;
    const CommandExchange::Result result =
        m_exchange.Transact(QStringLiteral("v"), CommandExchange::Purpose::ProgramQuestion);
    return result.outcome == CommandExchange::Outcome::Accepted
           && DeviceFinder::versionsInReply(result.reply, hardware, firmware);
}

bool LinkSession::openUntil(qint16 portNumber, const QString &path, const QString &lineSettings, qint16 flowControl,
                            const QDeadlineTimer &deadline)
{
    const auto openNow = [&] {
        return portNumber == PortLine::NoPortNumber ? m_port.openPath(path, lineSettings, flowControl)
                                                    : m_port.openPortAt(portNumber, path, lineSettings, flowControl);
    };
    const bool opened = PortWatcher::waitUntil(openNow, deadline);
    m_path = path;
    m_context.PortReady = opened;
    setState(opened ? State::Opening : State::OpenFailed);
    return opened;
}

void LinkSession::close()
{
    choosingAnew();
    m_port.close();
}

void LinkSession::onExchangeEnded(const CommandExchange::Result &result)
{
    using Outcome = CommandExchange::Outcome;
    // The program's own questions are judged where they are asked; a device not yet known to be the
    // confirmed one stays so, whatever it answers.
    if (result.purpose == CommandExchange::Purpose::ProgramQuestion || m_state == State::OtherDevice)
        return;
    if (result.outcome == Outcome::Accepted) {
        if (result.command == QLatin1String("v"))
            DeviceFinder::versionsInReply(result.reply, m_hardware, m_firmware);
        return setState(State::Answering);
    }
    // The loss is the session's to tell (it then waits for the adapter); an exchange tried meanwhile on
    // the closed port changes nothing of that.
    if (result.outcome == Outcome::LineLost
        || (result.outcome == Outcome::PortNotOpen
            && (m_state == State::LostWaiting || m_state == State::OtherAdapter))) {
        return;
    }
    m_failure = result;
    setState(State::OpenWithoutAnswer);
}

void LinkSession::onLineLost()
{
    // Settings stay, so the serial window offers the lost port again.
    m_context.PortReady = false;
    const bool duringExchange = m_exchange.isRunning();
    if (m_recovery.hasAdapter()) {
        setState(State::LostWaiting);
        m_recovery.startWaiting();
        startWatchingDevices();
    } else {
        setState(State::NoPort);
    }
    emit lineLost(duringExchange);
}

void LinkSession::startWatchingDevices()
{
    // The system's notice of a new device starts a look at once; the once-a-second look stays for
    // what raises no notice (links, pseudo-terminals).
    m_deviceEvents = DeviceEvents::start();
    if (m_deviceEvents)
        connect(m_deviceEvents.get(), &DeviceEvents::serialDeviceChanged, &m_recovery, &LineRecovery::lookNow);
}

void LinkSession::onReconnected()
{
    m_deviceEvents.reset();
    m_path = m_port.path();
    m_deviceCheck = DeviceCheck::NothingToCompare;
    setState(State::Reconnected);
    emit reconnected();
    checkDeviceAfterReconnection();
}

void LinkSession::checkDeviceAfterReconnection()
{
    // A logger swapped on a cable whose adapter stayed put comes back on the same adapter: only the
    // device itself can tell, and it tells its versions, not a serial number. The versions compared with are always those of the device the user confirmed: another device that
    // answered after an earlier reconnection never becomes the reference.
    m_heardHardware.clear();
    m_heardFirmware.clear();
    const bool identified = askVersions(m_heardHardware, m_heardFirmware);
    if (!identified && m_exchange.last().outcome == CommandExchange::Outcome::LineLost)
        return; // lost again: the wait has begun anew
    if (!identified) {
        m_heardHardware.clear();
        m_heardFirmware.clear();
    }
    const bool knownBefore = !m_hardware.isEmpty() || !m_firmware.isEmpty();
    if (!knownBefore) {
        m_deviceCheck = DeviceCheck::NothingToCompare;
        m_hardware = m_heardHardware;
        m_firmware = m_heardFirmware;
    } else if (!identified) {
        m_deviceCheck = DeviceCheck::Unidentified;
    } else if (m_heardHardware == m_hardware && m_heardFirmware == m_firmware) {
        m_deviceCheck = DeviceCheck::Same;
    } else {
        m_deviceCheck = DeviceCheck::Other;
    }

    const bool trusted = m_deviceCheck == DeviceCheck::Same || m_deviceCheck == DeviceCheck::NothingToCompare;
    m_context.PortReady = trusted;
    setState(trusted ? State::Reconnected : State::OtherDevice);
    emit deviceChecked(m_deviceCheck);
}
