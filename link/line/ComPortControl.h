#pragma once

#include "link/line/LineSettings.h"
#include "link/line/TelnetCodec.h"

#include <QByteArray>
#include <QString>

// The client's side of Telnet's Com Port Control option (RFC 2217) for one connection: it asks the
// server for the option and for binary transmission both ways, sets the far port's rate, data size,
// parity, stop size and flow control in the order the option numbers them, and checks each
// acknowledgment, which carries the value the far port now uses. It then purges the server's buffers
// and asks to be told of the far line's errors. It only decides: the network line feeds it the events
// the server sends and sends what it returns.
//
// What an acknowledgment that never comes means differs by setting. Rate, data size, parity and stop
// size decide whether a single byte arrives whole: unless the server confirms each, the line cannot be
// trusted. Flow control "none" only asks the far port to do nothing, and some servers (one in front of
// a pseudo-terminal, for one) never confirm flow control: "none" unconfirmed is taken, XON/XOFF or
// RTS/CTS unconfirmed is not. To know when nothing more will be confirmed, a request for the current
// rate follows the settings: a server answers in order, so once that answer is in, every confirmation
// that will come has come.
class ComPortControl
{
public:
    static constexpr quint8 ComPortOption = 44;
    static constexpr quint8 BinaryOption = 0;
    static constexpr quint8 SuppressGoAheadOption = 3;

    // The far line's error bits of a line-state notice.
    enum LineErrors : quint8 {
        Overrun = 0x02,
        ParityError = 0x04,
        FramingError = 0x08,
        BreakDetected = 0x10,
    };
    static constexpr quint8 ErrorBits = Overrun | ParityError | FramingError | BreakDetected;

    enum class Stage {
        Negotiating, // waiting for the server to take the option and binary transmission
        Setting,     // settings sent; waiting for their confirmations
        Ready,       // every setting confirmed as asked: data may flow
        Failed,      // failure() tells why
    };

    explicit ComPortControl(const LineSettings &wanted) : m_wanted(wanted) {}

    // The first requests of a connection.
    QByteArray start();
    // Takes one event from the server; returns what to send back (perhaps nothing).
    QByteArray handle(const TelnetCodec::Event &event);
    // The time for the server's answers is up: settings confirmed so far decide, as above.
    void timeIsUp();

    Stage stage() const { return m_stage; }
    QString failure() const { return m_failure; }
    // Whether data goes to the server, and comes from it, in binary (else a CR travels as CR NUL).
    bool sendsBinary() const { return m_binaryOut == Answer::Yes; }
    bool receivesBinary() const { return m_binaryIn == Answer::Yes; }
    // The settings as the server confirmed them (flow control as asked when none was confirmed).
    LineSettings settingsInUse() const { return m_confirmed; }
    // The far line's error bits noticed since the last call, and clears them.
    quint8 takeLineErrors();
    // What was taken without confirmation, for the traffic log ("" when everything was confirmed).
    QString unconfirmedNote() const;

    // "framing errors, parity errors", for messages.
    static QString errorNames(quint8 errors);

private:
    enum class Answer { Pending, Yes, No };
    // The settings, in the option's order, each with its own code.
    enum Setting : quint8 {
        SetBaud = 1,
        SetDataSize = 2,
        SetParity = 3,
        SetStopSize = 4,
        SetControl = 5,
        NotifyLineState = 6,
        SetLineStateMask = 10,
        PurgeData = 12,
    };
    static constexpr quint8 ServerOffset = 100; // a server's answer to code n carries n + 100

    QByteArray answerOption(const TelnetCodec::Event &event);
    QByteArray sendSettings();
    void takeAcknowledgment(quint8 code, const QByteArray &value);
    void finishSettings();
    void fail(const QString &why);
    bool negotiationDone() const;

    LineSettings m_wanted;
    LineSettings m_confirmed;
    Stage m_stage = Stage::Negotiating;
    QString m_failure;
    Answer m_comPort = Answer::Pending;
    Answer m_binaryOut = Answer::Pending; // the server's DO or DONT to our WILL BINARY
    Answer m_binaryIn = Answer::Pending;  // the server's WILL or WONT to our DO BINARY
    bool m_baudConfirmed = false;
    bool m_dataSizeConfirmed = false;
    bool m_parityConfirmed = false;
    bool m_stopSizeConfirmed = false;
    bool m_controlConfirmed = false;
    quint8 m_lineErrors = 0;
};
