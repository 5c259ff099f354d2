#include "sim/SimDevice.h"

SimDevice::SimDevice(DeviceClock clock) : m_clock(std::move(clock))
{
}

void SimDevice::setStatus(quint16 general, quint16 disk)
{
    m_generalStatus = general;
    m_diskStatus = disk;
}

void SimDevice::setVersions(const QByteArray &hardware, const QByteArray &firmware)
{
    m_hardwareVersion = hardware;
    m_firmwareVersion = firmware;
}

bool SimDevice::isValidVersionText(const QByteArray &text)
{
    if (text.isEmpty() || text.size() > 40)
        return false;
    for (const char c : text) {
        if (c == ' ' || c == '\r' || c == '\n' || c == '>')
            return false;
    }
    return true;
}

QByteArray SimDevice::accept(const QByteArrayList &fields)
{
    QByteArray reply = "1 ";
    for (const QByteArray &field : fields)
        reply += field + ' ';
    return reply + '>';
}

QByteArray SimDevice::refuse(quint16 generalBit)
{
    m_generalStatus |= generalBit;
    return "0 >";
}

QByteArray SimDevice::answerOverflow()
{
    return refuse(CommunicationOverflow);
}

// The first byte picks the command. A read takes nothing after its letter; a write takes one blank and
// then its value, which is everything up to the CR, blanks included. A known letter followed by
// anything else is a parameter error; an unknown letter, or no letter at all, is an unknown command.
QByteArray SimDevice::answer(const QByteArray &command)
{
    if (command.isEmpty())
        return refuse(UnknownCommand);
    const char letter = command[0];
    const QByteArray rest = command.mid(1);

    if (DeviceParameters::isWriteLetter(letter) || letter == 'T')
        return answerWrite(letter, rest);
    const bool isRead =
        DeviceParameters::isReadLetter(letter) || letter == 'z' || letter == 'Z' || letter == 't' || letter == 'v';
    if (!isRead)
        return refuse(UnknownCommand);
    if (!rest.isEmpty())
        return refuse(CommandParameters);

    switch (letter) {
    case 'z': return accept({QByteArray::number(m_generalStatus), QByteArray::number(m_diskStatus)});
    case 'Z':
        m_generalStatus &= KeptGeneralBits;
        m_diskStatus = 0;
        return accept();
    case 't': return accept({m_clock.dateText(), m_clock.timeText()});
    case 'v': return accept({m_hardwareVersion, m_firmwareVersion});
    default: return accept({m_parameters.value(char(letter - 'a' + 'A'))});
    }
}

QByteArray SimDevice::answerWrite(char letter, const QByteArray &argument)
{
    if (!argument.startsWith(' '))
        return refuse(CommandParameters);
    const QByteArray value = argument.mid(1);
    if (letter == 'T')
        return m_clock.set(value) ? accept() : refuse(CommandParameters);
    if (!m_parameters.write(letter, value))
        return refuse(CommandParameters);
    if (m_parametersChanged)
        m_parametersChanged();
    return accept();
}
