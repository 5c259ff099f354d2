#pragma once

#include "sim/DeviceClock.h"
#include "sim/DeviceParameters.h"

#include <QByteArray>
#include <QByteArrayList>

#include <functional>

// The board's command interpreter and the state behind it: it takes the bytes of one command (without
// its CR) and gives the reply bytes, as a careful firmware would. Faults are not its business.
class SimDevice
{
public:
    // Bits of the general status word.
    enum GeneralBit : quint16 {
        CommunicationOverflow = 1u << 0,
        UnknownCommand = 1u << 6,
        CommandParameters = 1u << 7,
        MemoryCardInserted = 1u << 8,
        MemoryCardWriteProtect = 1u << 9,
        ConfigurationMode = 1u << 10,
    };
    // Bits that describe the board rather than an error; "Z" keeps them.
    static constexpr quint16 KeptGeneralBits = MemoryCardInserted | MemoryCardWriteProtect | ConfigurationMode;

    static constexpr quint16 DefaultGeneralStatus = MemoryCardInserted;
    static constexpr const char *DefaultHardwareVersion = "VEM02-B";
    static constexpr const char *DefaultFirmwareVersion = "2.07";

    explicit SimDevice(DeviceClock clock = DeviceClock());

    // One command, without its CR. The reply always ends with the prompt '>'.
    QByteArray answer(const QByteArray &command);
    // A command that overflowed the receive buffer.
    QByteArray answerOverflow();

    const DeviceParameters &parameters() const { return m_parameters; }
    void setParameters(const DeviceParameters &parameters) { m_parameters = parameters; }
    // Called after every accepted parameter write, so that the owner can keep the parameters.
    void setParametersChangedHandler(std::function<void()> handler) { m_parametersChanged = std::move(handler); }

    quint16 generalStatus() const { return m_generalStatus; }
    quint16 diskStatus() const { return m_diskStatus; }
    void setStatus(quint16 general, quint16 disk);

    void setVersions(const QByteArray &hardware, const QByteArray &firmware);
    // A version text must read back as one reply field.
    static bool isValidVersionText(const QByteArray &text);

private:
    QByteArray accept(const QByteArrayList &fields = {});
    QByteArray refuse(quint16 generalBit);
    QByteArray answerWrite(char letter, const QByteArray &argument);

    DeviceParameters m_parameters;
    DeviceClock m_clock;
    quint16 m_generalStatus = DefaultGeneralStatus;
    quint16 m_diskStatus = 0;
    QByteArray m_hardwareVersion = DefaultHardwareVersion;
    QByteArray m_firmwareVersion = DefaultFirmwareVersion;
    std::function<void()> m_parametersChanged;
};
