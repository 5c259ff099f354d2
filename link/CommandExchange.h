#pragma once

#include "core/KorvaContext.h"
#include "link/SerialPort.h"
#include "link/TrafficLog.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <optional>

// Carries one command to the device and brings its reply back: the command's bytes go out in one write
// with a CR behind them, the reply is collected as it arrives until the prompt '>' or a silence of
// TimerOut's interval before any byte (for the first byte, counted from when the command has left the
// PC), both directions go to the traffic log, and the reply is judged by its first byte. After an
// accepted exchange the reply's fields are read with NextField and NextNumber from RxPos.
class CommandExchange : public QObject
{
    Q_OBJECT

public:
    // How the last exchange ended, recorded before its message is shown. Transact returns true for
    // Accepted and NoPrompt, false for every other outcome.
    enum class Outcome {
        Accepted,          // a reply that begins with '1' and ends with the prompt
        Refused,           // a reply whose first byte is not '1' (a refusal or a garbled reply)
        NoReply,           // not one byte before the reply timer ran out
        NoPrompt,          // a reply that begins with '1', ended by silence before its prompt; its
                           // fields are read as far as they came
        ReplyTooLong,      // the buffer filled without a prompt; the rest of the reply was dropped
        CommandTooLong,    // CommandText exceeds MaxCommandLength; nothing was sent
        HeldByFlowControl, // flow control kept the command from leaving within its sending bound
        PortNotOpen,       // the port was closed (not lost) before or during the exchange
        LineLost,          // the line went away before or during the exchange
    };
    Q_ENUM(Outcome)

    CommandExchange(KorvaContext &context, SerialPort &port, TrafficLog *log, QObject *parent = nullptr);

    static constexpr int BufferSize = 100;      // bytes of a command (CR included) or of a reply
    static constexpr int MaxCommandLength = 99; // characters of CommandText
    static constexpr int ReplyTimeoutMs = 5000;
    static constexpr quint8 Prompt = '>';
    static constexpr quint8 AcceptedMark = '1';
    static constexpr qint16 FirstFieldPos = 3; // past the result mark and the byte after it

    QString CommandText;
    std::array<quint8, BufferSize + 1> TxBuffer{}; // positions 1 to TxLength used
    qint16 TxLength = 0;
    std::array<quint8, BufferSize + 1> RxBuffer{}; // positions 1 to RxLength used
    qint16 RxLength = 0;
    qint16 RxPos = 0;
    quint8 LinkError = 0; // bit 0: a byte wait of the current exchange ended by time-out
    bool TimeoutElapsed = false;
    QTimer TimerOut; // the reply timer, running only while a byte is awaited

    // The whole exchange of CommandText. True when a reply arrived whose first byte is '1'; false
    // after a message has been shown: 105 for a refused, missing or overlong reply, a line held by flow
    // control or a port that is not open; the lost-line message when the line went away. A second
    // Transact while one runs returns false at once and leaves everything, outcome included, as it is.
    bool Transact();
    // Transact without a message box for a refused, missing or overlong reply: for the program's own
    // questions to the device (the versions after a confirmation), whose outcome the status line
    // shows. A lost line is still told.
    bool ask(const QString &command);

    // How the last exchange ended, and the command it carried (CommandText as it was then, without
    // its CR): enough to say what went wrong without reading the buffers.
    Outcome outcome() const { return m_outcome; }
    const QString &lastCommand() const { return m_lastCommand; }
    // How long the device took to start its reply to the last command: from the moment the command
    // had left the PC (its wire time after it was handed to the port) to the first byte received, in
    // whole milliseconds rounded up; 0 when nothing came.
    int answerTimeMs() const { return m_answerTimeMs; }
    // The message that tells the user that the line to the port went away, naming the port as it was
    // opened: Com n, or its path when it was opened by path.
    QString lineLostMessage() const;

    // True while an exchange runs; a second Transact meanwhile is refused.
    bool isRunning() const { return m_running; }
    // True while a sequence of exchanges runs (a window's load included) or a single exchange does:
    // no other sequence may start then.
    bool sequenceRunning() const { return m_context.Busy() || m_running; }

    // Sets RxPos on the first field of an accepted reply; every reading of a reply starts here.
    void startFields() { RxPos = FirstFieldPos; }
    // The field that begins at RxPos; RxPos then stands at the start of the following field.
    QString NextField();
    // The value of the next field: its longest decimal prefix, '.' always the point; 0 for none.
    float NextNumber();
    // The number at the start of a text, as NextNumber reads it.
    static float leadingNumber(const QString &text);

    // True when the reply holds more than blanks, CR and LF from RxPos to the byte before its last
    // (the prompt): fields that were not read.
    bool unreadFieldsRemain() const;

    // The reply as text (positions 1 to RxLength).
    QString replyText() const;

    void setLog(TrafficLog *log) { m_log = log; }
    SerialPort &port() { return m_port; }
    KorvaContext &context() { return m_context; }

signals:
    // The line went away while no exchange ran; the loss has been told to the user.
    void lineLostReported();
    // An exchange has ended and outcome() tells how; emitted before any message about it is shown.
    void exchangeEnded();

private:
    // The parts of an exchange, in the order Transact runs them.
    void SendCommandText();
    bool SendCommand();
    void ReadReply();
    bool CheckReply();
    void recordOutcome(Outcome outcome);
    void LogSent();
    void LogReceived();
    void LogExchange();

    // How a reply that has been read ended.
    Outcome judgedReply() const;
    bool refuseOverlongCommand();
    void discardOverflow();
    // Waits, processing events, until received bytes are waiting. The first wait of a reply lasts
    // until the command has left plus TimerOut's interval. False on time-out, loss or hold.
    bool awaitBytes(bool firstOfReply);
    bool waitForDeparture();
    void reportLostLine();

    KorvaContext &m_context;
    SerialPort &m_port;
    TrafficLog *m_log;
    bool m_running = false;
    bool m_quiet = false; // within ask(): no message box for a failed reply
    bool m_sendFailed = false;
    bool m_sendHeld = false;
    bool m_overflow = false;
    bool m_lossToReport = false;          // a loss noticed between exchanges, not yet told
    Outcome m_outcome = Outcome::NoReply; // before the first exchange nothing has answered
    QString m_lastCommand;
    QElapsedTimer m_sentAt; // since the command was handed to the port
    QDateTime m_sentTime;   // the same moment, for the traffic log
    QDateTime m_replyEndTime;
    std::optional<qint64> m_lastByteNs; // since m_sentAt, of the reply's last byte so far
    int m_answerTimeMs = 0;
    QTimer m_departureTimer; // runs while the command is still on its way out
};
