#pragma once

#include "cli/CliOutput.h"
#include "cli/CliReport.h"
#include "cli/PortChoice.h"
#include "cli/StderrTrafficLog.h"
#include "core/KorvaContext.h"
#include "core/Messages.h"
#include "link/CommandExchange.h"
#include "link/SerialPort.h"

#include <QStringList>

#include <memory>
#include <optional>

// Keeps the messages that the core would show in a box: nobody is there to close a box, and the tool
// reports each failure as one line of its own.
class RecordedMessages : public MessagePresenter
{
public:
    int present(const QString &title, const QString &text, MessageIcon icon, MessageButtons buttons) override;
    QStringList texts;
};

// The device at the end of the chosen port, reached through the program's own port and exchange.
class DeviceLink
{
public:
    // With log, every exchange goes to that output's standard error as --log shows it.
    DeviceLink(const PortChoice &choice, int timeoutMs, CliOutput *log);

    // Opens the port with the chosen settings. False with a one-line reason naming the port.
    bool open(QString &error);

    CommandExchange &exchange() { return m_exchange; }
    KorvaContext &context() { return m_context; }
    const QString &portName() const { return m_choice.name; }

    struct Failure
    {
        ExitStatus status;
        QString message; // "the device on /dev/ttyUSB0 refused "P X" (reply "0 >")"
    };
    // What went wrong with the last exchange, by how it ended; ExitSuccess and no message when
    // Transact accepted it.
    Failure lastFailure() const;

    // The tool believes an accepted reply only when it is whole and answers its own command: it ended
    // with its prompt, and the device said nothing more before the next command (a device that answers
    // twice, or a late reply to an earlier command, would shift every later value by one). Why the
    // last reply cannot be believed, or nothing. Waits briefly for bytes after the prompt.
    std::optional<QString> replyDoubt();
    // Why the last reply holds more than the fields read so far, or nothing.
    std::optional<QString> extraFieldsDoubt() const;
    // Why a reply whose fields have been read cannot be believed: extraFieldsDoubt, else replyDoubt.
    std::optional<QString> fieldsReplyDoubt();
    // "the device on PORT sent "REPLY" to "COMMAND"", for a message about the last reply.
    QString lastReplyShown() const;

private:
    // The bytes that arrive within a short quiet time after a reply's prompt; none from a device in
    // step with its commands.
    QByteArray bytesAfterReply();
    // The COM ports 1 to 16 that exist, each with whether it opens or why not.
    QString portsPresent() const;

    PortChoice m_choice;
    int m_timeoutMs;
    RecordedMessages m_messages;
    KorvaContext m_context;
    SerialPort m_port;
    std::unique_ptr<StderrTrafficLog> m_log;
    CommandExchange m_exchange;
};

// A text from the device or the command line made safe for a one-line message: control characters are
// written as \r, \n or \xNN.
QString visible(const QString &text);
