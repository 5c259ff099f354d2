#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// Telnet's framing of a byte stream, as a device server speaks it on its Com Port Control ports: data
// bytes, with 0xFF doubled; commands that start with IAC (0xFF); option requests (WILL, WONT, DO, DONT
// and an option code); and subnegotiations (IAC SB option ... IAC SE). The decoder keeps its place
// between chunks, since a command may be cut anywhere by the network. It only frames: which options to
// take is the business of whoever reads the events.
class TelnetCodec
{
public:
    enum Byte : quint8 {
        Se = 240,
        Nop = 241,
        Sb = 250,
        Will = 251,
        Wont = 252,
        Do = 253,
        Dont = 254,
        Iac = 255,
    };

    struct Event
    {
        enum class Kind { Will, Wont, Do, Dont, Subnegotiation };
        Kind kind = Kind::Will;
        quint8 option = 0;
        QByteArray payload; // a subnegotiation's bytes between its option code and IAC SE, unescaped
    };

    // Longest subnegotiation kept; the longest that this line reads (a line-state notice) is one byte, so
    // anything much longer is dropped whole rather than letting a peer grow a buffer without end.
    static constexpr int MaxPayload = 256;

    // Splits received bytes: data goes to the end of data, commands to the end of events. Commands
    // that carry no meaning here (NOP, a break, a go-ahead...) are dropped. Until the peer sends in
    // binary, a CR it sends is followed by a NUL that is not data: it is dropped.
    void decode(const QByteArray &received, QByteArray &data, QList<Event> &events);
    void setPeerSendsBinary(bool binary) { m_peerBinary = binary; }

    // Data for the peer: every 0xFF doubled, and unless the line is binary each CR followed by NUL.
    static QByteArray encodeData(const QByteArray &data, bool binary);
    static QByteArray request(Byte verb, quint8 option);
    static QByteArray subnegotiation(quint8 option, const QByteArray &payload);

private:
    enum class State {
        Data,
        AfterCr,    // a CR of a peer not sending binary: a NUL here is dropped
        AfterIac,   // IAC seen in the data
        AfterVerb,  // WILL, WONT, DO or DONT seen: the option code comes next
        Sub,        // inside a subnegotiation
        SubAfterIac // IAC seen inside a subnegotiation
    };

    State m_state = State::Data;
    bool m_peerBinary = false;
    quint8 m_verb = 0;
    bool m_subOverflow = false;
    QByteArray m_sub; // option code first, then the payload
};
