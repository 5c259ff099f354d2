#pragma once

#include "cli/CliFailure.h"
#include "cli/CliOutput.h"
#include "cli/PortChoice.h"
#include "cli/StderrTrafficLog.h"
#include "core/AnsiText.h"
#include "core/KorvaContext.h"
#include "core/Messages.h"
#include "link/exchange/CommandExchange.h"
#include "link/session/LinkSession.h"

#include <QStringList>

#include <memory>
#include <optional>

// The device at the end of the chosen port, reached through a link session of the program's own.
class DeviceLink
{
public:
    // With log, every exchange goes to that output's standard error as --log shows it.
    DeviceLink(const PortChoice &choice, int timeoutMs, CliOutput *log);

    // Opens the port with the chosen settings; with waitSeconds, keeps trying that long while the port
    // is missing or cannot be opened. False with a one-line reason naming the port.
    bool open(QString &error, int waitSeconds = 0);
    // Whether the last open failed because nothing is at the port's path: portsPresent() then helps.
    bool portWasMissing() const { return m_portMissing; }
    // The Com ports 1 to 16 that exist, each with whether it opens or why not: one sentence, for a
    // person who gave a port that is not there. It tries every port, so it is said once per run.
    static QString portsPresent();

    CommandExchange &exchange() { return m_session.exchange(); }
    Line &line() { return m_session.port(); }
    KorvaContext &context() { return m_context; }
    const QString &portName() const { return m_choice.name; }

    // What went wrong with the last exchange, by how it ended ("the device on /dev/ttyUSB0 refused "P X"
    // (reply "0 >")"); ExitSuccess and no message when Transact accepted it.
    CliFailure lastFailure() const;

    // The tool believes an accepted reply only when it is whole and answers its own command: it ended
    // with its prompt, and the device said nothing more before the next command (a device that answers
    // twice, or a late reply to an earlier command, would shift every later value by one). Nothing
    // waits here: the check is that no byte has come after the prompt so far, and it is made right
    // after each exchange, that is just before the next command goes out. Called once per exchange.
    // Why the last reply cannot be believed (a bad reply while the line works, an unusable port once it
    // has gone), or nothing. So for every doubt below.
    std::optional<CliFailure> replyDoubt();
    // The same for a reply of which fieldsRead fields have been read, in this order: it is not whole, it
    // holds more than those fields, its content does not fit (problem, found by the caller from the fields),
    // or a byte has come after it. A reply that does not fit often belongs to another command: the
    // run fails either way, and before saying why the tool listens briefly for what else the device
    // sends, to name replies out of step as such.
    std::optional<CliFailure> fieldsReplyDoubt(int fieldsRead, const std::optional<QString> &problem = std::nullopt);
    // The one wait of a run, once its last reply has been checked and before any value is printed,
    // stored or compared: a reply still owed to a command of the run (every value would then have been
    // taken from the reply before its own) or a second copy of the last reply arrives within the
    // device's own answer time, so the tool listens for the longest answer time seen in this run,
    // doubled, plus a few characters' time on the line. Why the run's replies cannot be believed, or
    // nothing.
    std::optional<CliFailure> endOfRunDoubt();
    // replyDoubt and endOfRunDoubt, for a run of one exchange.
    std::optional<CliFailure> onlyReplyDoubt();
    // "the device on PORT sent "REPLY" to "COMMAND"", for a message about the last reply.
    QString lastReplyShown() const;

private:
    // What the last exchange's outcome says went wrong, without the far line's errors.
    CliFailure exchangeFailure() const;
    // "; the device server reported framing errors on the device's line: ...", for a failure's message.
    QString farLineErrorsNote(const QString &errors) const;
    // A reply that cannot be believed, for the reason given: the device's fault while the line still
    // works, the port's once it has gone.
    CliFailure doubt(const QString &reason) const;
    // Why the last reply is not whole, or nothing; notes its command and answer time for the run.
    std::optional<CliFailure> wholeReplyDoubt();
    // Whether the last reply holds more than fieldsRead fields.
    bool holdsExtraFields(int fieldsRead) const;
    // Why a reply is not in step with its command, from a byte already come after its prompt.
    std::optional<CliFailure> strayDoubt();
    // The doubt about a reply whose content does not fit (problem), after listening for more.
    CliFailure contentDoubt(const QString &problem);
    // The bytes received after the last reply's prompt within listenMs (none at all: only those
    // already there). Once a byte has come, the rest of that reply is awaited up to its prompt for the
    // message, as long as the bytes keep coming.
    QByteArray bytesAfterReply(int listenMs);
    int endOfRunListenMs() const;
    // "the device on PORT sent "STRAY" after its reply to "COMMAND": its replies do not match ...".
    QString outOfStep(const QString &stray, const QString &command) const;

    PortChoice m_choice;
    int m_timeoutMs;
    KorvaContext m_context;
    std::unique_ptr<StderrTrafficLog> m_log;
    LinkSession m_session;
    bool m_portMissing = false; // the last open found nothing at the port's path
    int m_longestAnswerMs = 0;  // of the replies of this run that replyDoubt has seen
    QString m_previousCommand;  // of the exchange before the last one checked, if any
    QString m_checkedCommand;   // of the last exchange checked
};
