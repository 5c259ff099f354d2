#include "sim/SimResponder.h"

#include <QTime>

SimResponder::SimResponder(SimDevice &device, const FaultOptions &faults, LogSink log)
    : m_device(device), m_faults(faults), m_log(std::move(log))
{
}

QByteArray SimResponder::respond(const CommandFramer::Frame &frame)
{
    // The log's texts are made only when a log is kept: the board answers thousands of commands a
    // second when tests or fuzzers drive it.
    QString received;
    if (m_log)
        received = frame.overflow ? QStringLiteral("(more than %1 bytes)").arg(CommandFramer::MaxCommandBytes)
                                  : QLatin1Char('"') + printable(frame.command) + QLatin1Char('"');
    if (m_faults.silent) {
        log(QStringLiteral("<- %1  (silent: no reply)").arg(received));
        return {};
    }

    QByteArray reply;
    if (frame.overflow)
        reply = m_device.answerOverflow();
    else if (!frame.command.isEmpty() && m_faults.refusedLetters.contains(frame.command[0]))
        reply = "0 >"; // refused on demand: the board does nothing and records nothing
    else if (m_faults.clockKeepsItsTime && frame.command.startsWith('T'))
        reply = "1 >"; // a clock chip that does not take the time, behind a board that says it did
    else
        reply = m_device.answer(frame.command);
    if (!frame.command.isEmpty() && m_faults.lostReplyLetters.contains(frame.command[0])) {
        log(QStringLiteral("<- %1  (carried out, reply \"%2\" lost)").arg(received, printable(reply)));
        return {};
    }

    const QByteArray sent = shapeReply(m_faults, frame.command, reply);
    if (m_log) {
        log(QStringLiteral("<- %1").arg(received));
        log(QStringLiteral("-> \"%1\"").arg(printable(sent)));
    }
    return sent;
}

void SimResponder::noteLineSettings(const QString &settings)
{
    if (settings == m_loggedLineSettings)
        return;
    m_loggedLineSettings = settings;
    log(QStringLiteral("line: %1").arg(settings));
}

QString SimResponder::printable(const QByteArray &bytes)
{
    QString text;
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        if (byte == '\r')
            text += QLatin1String("\\r");
        else if (byte == '\n')
            text += QLatin1String("\\n");
        else if (byte == '\\' || byte == '"')
            text += QStringLiteral("\\%1").arg(QLatin1Char(byte));
        else if (code >= 0x20 && code < 0x7f)
            text += QLatin1Char(byte);
        else
            text += QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0'));
    }
    return text;
}

void SimResponder::log(const QString &line) const
{
    if (m_log)
        m_log(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz ")) + line);
}
