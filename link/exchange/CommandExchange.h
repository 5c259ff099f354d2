#pragma once

#include "core/KorvaContext.h"
#include "link/exchange/ReplyFields.h"
#include "link/exchange/ReplyFramer.h"
#include "link/line/Line.h"
#include "link/log/TrafficLog.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <optional>

// Carries one command to the device and brings its reply back: the command's bytes go out in one write
// with a CR behind them, the reply is collected as it arrives until the prompt '>' or a silence of
// TimerOut's interval before any byte (for the first byte, counted from when the command has left the
// PC), both directions go to the traffic log, and the reply is judged by its first byte. Each exchange
// returns what happened as a value; the exchange tells nobody: the windows turn a failed result into
// their messages, korva-cli into its failure.
class CommandExchange : public QObject
{
    Q_OBJECT

public:
    // How an exchange ended.
    enum class Outcome {
        Accepted,          // a reply that begins with '1' and ends with the prompt
        Refused,           // a reply whose first byte is not '1' (a refusal or a garbled reply)
        NoReply,           // not one byte before the reply timer ran out
        NoPrompt,          // a reply that begins with '1', ended by silence before its prompt; its
                           // fields are read as far as they came
        ReplyTooLong,      // the buffer filled without a prompt; the rest of the reply was dropped
        CommandTooLong,    // the command exceeds MaxCommandLength; nothing was sent
        HeldByFlowControl, // flow control kept the command from leaving within its sending bound
        PortNotOpen,       // the line was closed (not lost) before or during the exchange
        LineLost,          // the line went away before or during the exchange
        Busy,              // another exchange was running on this line; nothing was sent
    };
    Q_ENUM(Outcome)

    // Who asked: the user through a window or a command, or the program itself (the versions after a
    // port is confirmed), whose failures only the status line shows.
    enum class Purpose { UserRequest, ProgramQuestion };

    // What one exchange did.
    struct Result
    {
        Outcome outcome = Outcome::NoReply;
        Purpose purpose = Purpose::UserRequest;
        QString command;  // as given, without its CR
        QByteArray reply; // the reply's bytes as far as they came, prompt included
        // How long the device took to start its reply: from the moment the command had left the PC to
        // the first byte received, in whole milliseconds rounded up; 0 when nothing came.
        int answerTimeMs = 0;
        int timeoutMs = 0;        // the reply timer's interval of this exchange
        bool commandLeft = false; // the whole command, its CR included, went out on the line
        // The errors that the far end of the line reported during the exchange ("framing errors"): a
        // device at another rate, a bad cable. "" when none were reported.
        QString lineErrors;

        // A reply that begins with '1': whole, or cut by silence before its prompt.
        bool accepted() const { return outcome == Outcome::Accepted || outcome == Outcome::NoPrompt; }
        // A whole reply that begins with '0': the device said no, and did nothing.
        bool refused() const;
        // The command reached the device, but what came back (nothing, a cut or garbled reply, a loss of
        // the line) says neither yes nor no: the device may or may not have carried it out.
        bool outcomeUnknown() const { return commandLeft && !accepted() && !refused(); }
        QString replyText() const;
        // The reply's fields, from the first.
        ReplyFields fields() const { return ReplyFields(reply); }
    };

    CommandExchange(KorvaContext &context, Line &line, TrafficLog *log, QObject *parent = nullptr);

    static constexpr int BufferSize = ReplyFramer::MaxReplyBytes; // bytes of a command (CR included) or of a reply
    static constexpr int MaxCommandLength = BufferSize - 1;       // characters of a command
    static constexpr int ReplyTimeoutMs = 5000;
    static constexpr quint8 Prompt = ReplyFramer::Prompt;
    static constexpr quint8 AcceptedMark = ReplyFramer::AcceptedMark;

    QTimer TimerOut; // the reply timer, running only while a byte is awaited

    // The whole exchange of one command. A second exchange while one runs returns Busy at once.
    Result Transact(const QString &command, Purpose purpose = Purpose::UserRequest);
    // The last exchange's result (Busy refusals aside).
    const Result &last() const { return m_last; }

    // The bytes of the last command sent, CR included (TxBuffer positions 1 to TxLength).
    QByteArray sentBytes() const;
    // Bit 0 set while a byte wait of the running exchange has timed out; 0 between exchanges.
    quint8 linkError() const { return LinkError; }

    // True while an exchange runs; a second Transact meanwhile is refused.
    bool isRunning() const { return m_running; }
    // True while a sequence of exchanges runs (a window's load included) or a single exchange does:
    // no other sequence may start then.
    bool sequenceRunning() const { return m_context.Busy() || m_running; }

    void setLog(TrafficLog *log) { m_log = log; }
    Line &line() { return m_line; }
    KorvaContext &context() { return m_context; }

signals:
    // An exchange has ended (Busy refusals aside): result tells how.
    void exchangeEnded(const CommandExchange::Result &result);

private:
    // The parts of an exchange, in the order Transact runs them.
    void SendCommandText(const QString &command);
    bool SendCommand();
    void ReadReply();
    Result finish(Outcome outcome);
    void LogSent();
    void LogReceived();
    void LogExchange();

    // How a reply that has been read ended.
    Outcome judgedReply() const;
    void discardOverflow();
    // Waits, processing events, until received bytes are waiting. The first wait of a reply lasts
    // until the command has left plus TimerOut's interval. False on time-out, loss or hold.
    bool awaitBytes(bool firstOfReply);
    bool waitForDeparture();

    KorvaContext &m_context;
    Line &m_line;
    TrafficLog *m_log;
    bool m_running = false;

    // The state of the running exchange.
    Result m_current;
    std::array<quint8, BufferSize + 1> TxBuffer{}; // positions 1 to TxLength used
    qint16 TxLength = 0;
    ReplyFramer m_reply;
    quint8 LinkError = 0; // bit 0: a byte wait of the current exchange ended by time-out
    bool TimeoutElapsed = false;
    Line::SendResult m_sendResult = Line::SendResult::Sent;
    bool m_overflow = false;
    QElapsedTimer m_sentAt; // since the command was handed to the line
    QDateTime m_sentTime;   // the same moment, for the traffic log
    QDateTime m_replyEndTime;
    std::optional<qint64> m_lastByteNs; // since m_sentAt, of the reply's last byte so far

    Result m_last;
    QTimer m_departureTimer; // runs while the command is still on its way out
};
