#pragma once

#include "core/KorvaContext.h"
#include "link/SerialPort.h"
#include "link/TrafficLog.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <array>

// Carries one command to the device and brings its reply back: the command's bytes go out in one write
// with a CR behind them, the reply is collected as it arrives until the prompt '>' or a silence of
// TimerOut's interval before any byte (for the first byte, counted from when the command has left the
// PC), both directions go to the traffic log, and the reply is judged by its first byte. After an
// accepted exchange the reply's fields are read with NextField and NextNumber from RxPos.
class CommandExchange : public QObject
{
    Q_OBJECT

public:
    CommandExchange(KorvaContext &context, SerialPort &port, TrafficLog *log, QObject *parent = nullptr);

    static constexpr int BufferSize = 100;      // bytes of a command (CR included) or of a reply
    static constexpr int MaxCommandLength = 99; // characters of CommandText
    static constexpr int ReplyTimeoutMs = 5000;
    static constexpr quint8 Prompt = '>';
    static constexpr quint8 AcceptedMark = '1';

    QString CommandText;
    std::array<quint8, BufferSize + 1> TxBuffer{}; // positions 1 to TxLength used
    qint16 TxLength = 0;
    std::array<quint8, BufferSize + 1> RxBuffer{}; // positions 1 to RxLength used
    qint16 RxLength = 0;
    qint16 RxPos = 0;
    quint8 LinkError = 0;       // bit 0: a byte wait of the current exchange ended by time-out
    bool TimeoutElapsed = false;
    QTimer TimerOut;            // the reply timer, running only while a byte is awaited

    // The whole exchange of CommandText. True when a reply arrived whose first byte is '1'; false
    // after a message has been shown: 105 for a refused, missing or overlong reply, a line held by flow
    // control or a port that is not open; the lost-line message when the line went away.
    bool Transact();

    // True when the command of the last exchange could not leave because flow control held the line.
    bool lastSendHeld() const { return m_sendHeld; }
    // The message that tells the user that the line to the port went away.
    QString lineLostMessage() const;

    // True while an exchange runs; a second Transact meanwhile is refused.
    bool isRunning() const { return m_running; }
    // True while a sequence of exchanges runs (a window's load included) or a single exchange does:
    // no other sequence may start then.
    bool sequenceRunning() const { return m_context.Busy() || m_running; }

    // The field that begins at RxPos; RxPos then stands at the start of the following field.
    QString NextField();
    // The value of the next field: its longest decimal prefix, '.' always the point; 0 for none.
    float NextNumber();
    // The number at the start of a text, as NextNumber reads it.
    static float LeadingNumber(const QString &text);

    // The reply as text (positions 1 to RxLength), and the command that was sent, without its CR.
    QString replyText() const;

    void setLog(TrafficLog *log) { m_log = log; }
    SerialPort &port() { return m_port; }
    KorvaContext &context() { return m_context; }

    // The parts of an exchange, in the order Transact runs them.
    void SendCommandText();
    bool SendCommand();
    void ReadReply();
    bool CheckReply();
    void LogSent();
    void LogReceived();
    void LogExchange();

signals:
    // The line went away while no exchange ran; the loss has been told to the user.
    void lineLostReported();

private:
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
    bool m_sendFailed = false;
    bool m_sendHeld = false;
    bool m_overflow = false;
    bool m_lossToReport = false; // a loss noticed between exchanges, not yet told
    QTimer m_departureTimer;     // runs while the command is still on its way out
};
