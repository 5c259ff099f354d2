/*
 * Answers commands on a pseudo-terminal with correct replies delivered in a faulty way. The
 * constructor connects the terminal's commandReceived signal to answer(), which takes the text
 * from replyTo() and hands it to send() with the timing that the behaviour calls for. m_answered
 * singles out the first command, which two of the behaviours treat differently from the rest.
 */
#include "tests/support/HostileDevice.h"

#include <QTimer>

#include <map>

namespace {

// The simulated board's defaults, by read letter.
const std::map<char, QByteArray> &readValues()
{
    static const std::map<char, QByteArray> values{
        {'c', "R"},
        {'r', "19200"},
        {'p', "N"},
        {'s', "1"},
        {'h', "N"},
        {'a', "1"},
        {'o', "50"},
        {'f', "\\KORVA\\DATA.TXT"},
        {'d', "D"},
        {'i', "N"},
        {'g', "50"},
        {'l', "KORVA"},
        {'b', "\\d\\b\\h\\b"},
        {'e', "\\r\\n"},
        {'v', "VEM02-B 2.07"},
        {'z', "256 0"},
        {'t', "07/03/2009 09:05:03"},
    };
    return values;
}

} // namespace

HostileDevice::HostileDevice(Behaviour behaviour) : m_behaviour(behaviour)
{
    connect(&m_device, &PtyDevice::commandReceived, this, &HostileDevice::answer);
}

QByteArray HostileDevice::replyTo(const QByteArray &command)
{
    // A single letter is looked up as a read, so "r" gives "1 19200 >". "R 9600" passes the write
    // test below and gives "1 >", while a bare "R" fits neither and ends as "0 >".
    if (command.size() == 1) {
        const auto found = readValues().find(command[0]);
        if (found != readValues().end())
            return "1 " + found->second + " >";
    }
    if (command.size() >= 2 && command[1] == ' ' && QByteArray("CRPSHAOFDIGLBETZ").contains(command[0]))
        return "1 >";
    if (command == "Z")
        return "1 >";
    return "0 >";
}

QString HostileDevice::behaviourName(Behaviour behaviour)
{
    switch (behaviour) {
    case Behaviour::AnswersTwice: return QStringLiteral("answers every command twice");
    case Behaviour::LateReplyFirst: return QStringLiteral("a late reply arrives before the first reply");
    case Behaviour::HangsUpAfter1_19: return QStringLiteral("hangs up after \"1 19\"");
    }
    return QString();
}

void HostileDevice::answer(const QByteArray &command)
{
    const QByteArray reply = replyTo(command);
    const bool first = m_answered++ == 0;
    switch (m_behaviour) {
    case Behaviour::AnswersTwice: m_device.send(reply + reply); break;
    case Behaviour::LateReplyFirst:
        // Shaped like a good answer to the first read: only its timing gives it away.
        if (first)
            m_device.send("1 I >");
        // The 20 ms count from the last stale byte, so the true reply arrives as a separate burst.
        m_device.send(reply, first ? 20 : 0);
        break;
    case Behaviour::HangsUpAfter1_19:
        if (!first)
            break;
        // These bytes are also how the true answer to "r", "1 19200 >", begins, so a cut-off value
        // can look like a whole number.
        m_device.send("1 19");
        // Once the bytes are on their way to the program, the line goes dead.
        QTimer::singleShot(300, this, [this] { m_device.hangUp(); });
        break;
    }
}
