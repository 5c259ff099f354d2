#pragma once

#include "cli/CliOutput.h"
#include "cli/CliReport.h"
#include "cli/PortChoice.h"
#include "cli/StderrTrafficLog.h"
#include "core/AnsiText.h"
#include "core/KorvaContext.h"
#include "core/Messages.h"
#include "link/CommandExchange.h"
#include "link/LinkSession.h"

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

// The device at the end of the chosen port, reached through a link session of the program's own.
class DeviceLink
{
public:
    // With log, every exchange goes to that output's standard error as --log shows it.
    DeviceLink(const PortChoice &choice, int timeoutMs, CliOutput *log);

    // Opens the port with the chosen settings; with waitSeconds, keeps trying that long while the port
    // is missing or cannot be opened. False with a one-line reason naming the port.
    bool open(QString &error, int waitSeconds = 0);

    CommandExchange &exchange() { return m_session.exchange(); }
    Line &line() { return m_session.port(); }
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
    // twice, or a late reply to an earlier command, would shift every later value by one). Nothing
    // waits here: the check is that no byte has come after the prompt so far, and it is made right
    // after each exchange, that is just before the next command goes out. Called once per exchange.
    // Why the last reply cannot be believed, or nothing.
    std::optional<QString> replyDoubt();
    // The same for a reply of which fieldsRead fields have been read, in this order: it is not whole, it
    // holds more than the fields read, its content does not fit (problem, found by the caller from the
    // fields), or a byte has come after it. A reply that does not fit often belongs to another command: the
    // run fails either way, and before saying why the tool listens briefly for what else the device
    // sends, to name replies out of step as such.
    std::optional<QString> fieldsReplyDoubt(int fieldsRead, const std::optional<QString> &problem = std::nullopt);
    // The one wait of a run, once its last reply has been checked and before any value is printed,
    // stored or compared: a reply still owed to a command of the run (every value would then have been
    // taken from the reply before its own) or a second copy of the last reply arrives within the
    // device's own answer time, so the tool listens for the longest answer time seen in this run,
    // doubled, plus a few characters' time on the line. Why the run's replies cannot be believed, or
    // nothing.
    std::optional<QString> endOfRunDoubt();
    // replyDoubt and endOfRunDoubt, for a run of one exchange.
    std::optional<QString> onlyReplyDoubt();
    // "the device on PORT sent "REPLY" to "COMMAND"", for a message about the last reply.
    QString lastReplyShown() const;

private:
    // Why the last reply is not whole, or nothing; notes its command and answer time for the run.
    std::optional<QString> wholeReplyDoubt();
    // Why the last reply holds more than fieldsRead fields, or nothing.
    std::optional<QString> extraFieldsDoubt(int fieldsRead) const;
    // Why a reply is not in step with its command, from a byte already come after its prompt.
    std::optional<QString> strayDoubt();
    // The message for a reply whose content does not fit (problem), after listening for more.
    QString contentDoubt(const QString &problem);
    // The bytes received after the last reply's prompt within listenMs (none at all: only those
    // already there). Once a byte has come, the rest of that reply is awaited up to its prompt for the
    // message, as long as the bytes keep coming.
    QByteArray bytesAfterReply(int listenMs);
    int endOfRunListenMs() const;
    // "the device on PORT sent "STRAY" after its reply to "COMMAND": its replies do not match ...".
    QString outOfStep(const QString &stray, const QString &command) const;
    // The COM ports 1 to 16 that exist, each with whether it opens or why not.
    QString portsPresent() const;

    PortChoice m_choice;
    int m_timeoutMs;
    RecordedMessages m_messages;
    KorvaContext m_context;
    std::unique_ptr<StderrTrafficLog> m_log;
    LinkSession m_session;
    int m_longestAnswerMs = 0; // of the replies of this run that replyDoubt has seen
    QString m_previousCommand; // of the exchange before the last one checked, if any
    QString m_checkedCommand;  // of the last exchange checked
};
