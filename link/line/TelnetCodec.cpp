/*
 * Turns a received Telnet stream into plain data and events, and builds the escaped bytes for the
 * other direction. Decoding is a state machine run byte by byte: m_state, m_verb and m_sub outlive
 * the call, so a command cut between two chunks resumes where it stopped. One decoder therefore
 * serves one stream, fed in order. The encoding functions are static and share no state with it.
 */
#include "link/line/TelnetCodec.h"

namespace {

constexpr char Cr = '\r';
constexpr char Nul = '\0';

TelnetCodec::Event::Kind kindOf(quint8 verb)
{
    switch (verb) {
    case TelnetCodec::Will: return TelnetCodec::Event::Kind::Will;
    case TelnetCodec::Wont: return TelnetCodec::Event::Kind::Wont;
    case TelnetCodec::Do: return TelnetCodec::Event::Kind::Do;
    // decode stores only Will to Dont in m_verb, so Dont is the one value left here.
    default: return TelnetCodec::Event::Kind::Dont;
    }
}

} // namespace

void TelnetCodec::decode(const QByteArray &received, QByteArray &data, QList<Event> &events)
{
    for (const char c : received) {
        const auto byte = quint8(c);
        switch (m_state) {
        case State::AfterCr:
            m_state = State::Data;
            if (c == Nul)
                break;
            // A byte other than NUL is handled as ordinary input, so in CR CR NUL the second CR
            // waits for its NUL again.
            [[fallthrough]];
        case State::Data:
            if (byte == Iac) {
                m_state = State::AfterIac;
            } else {
                data.append(c);
                if (c == Cr && !m_peerBinary)
                    m_state = State::AfterCr;
            }
            break;
        case State::AfterIac:
            if (byte == Iac) {
                data.append(c);
                m_state = State::Data;
            } else if (byte >= Will && byte <= Dont) {
                m_verb = byte;
                m_state = State::AfterVerb;
            } else if (byte == Sb) {
                m_sub.clear();
                m_subOverflow = false;
                m_state = State::Sub;
            } else {
                m_state = State::Data; // a command of one byte that carries nothing for a serial line
            }
            break;
        case State::AfterVerb:
            events.append(Event{kindOf(m_verb), byte, QByteArray()});
            m_state = State::Data;
            break;
        case State::Sub:
            if (byte == Iac) {
                m_state = State::SubAfterIac;
            } else if (m_sub.size() <= MaxPayload) {
                // The size counts the option code too, so at most 257 bytes gather: the code and
                // 256 of payload.
                m_sub.append(c);
            } else {
                m_subOverflow = true;
            }
            break;
        case State::SubAfterIac:
            if (byte == Iac) {
                if (m_sub.size() <= MaxPayload)
                    m_sub.append(c);
                else
                    m_subOverflow = true;
                m_state = State::Sub;
            } else if (byte == Se) {
                // An empty or overlong subnegotiation yields no event; gathered bytes 2C 07 give
                // option 0x2C with payload 07.
                if (!m_sub.isEmpty() && !m_subOverflow)
                    events.append(Event{Event::Kind::Subnegotiation, quint8(m_sub.at(0)), m_sub.mid(1)});
                m_sub.clear();
                m_state = State::Data;
            } else {
                // A peer that breaks a subnegotiation off with another command: what was gathered is not
                // a whole message, and the command is read as such.
                m_sub.clear();
                m_state = State::AfterIac;
                // The nested call goes one level deep at most, since AfterIac never calls decode:
                // IAC SB 2C IAC WILL 01 ends as a Will event for option 1.
                const char again[1] = {c};
                decode(QByteArray(again, 1), data, events);
            }
            break;
        }
    }
}

QByteArray TelnetCodec::encodeData(const QByteArray &data, bool binary)
{
    QByteArray encoded;
    encoded.reserve(data.size() + 4);
    // 0D FF becomes 0D 00 FF FF, or 0D FF FF when binary.
    for (const char c : data) {
        encoded.append(c);
        if (quint8(c) == Iac)
            encoded.append(c);
        else if (c == Cr && !binary)
            encoded.append(Nul);
    }
    return encoded;
}

QByteArray TelnetCodec::request(Byte verb, quint8 option)
{
    const char bytes[] = {char(Iac), char(verb), char(option)};
    return QByteArray(bytes, sizeof bytes);
}

QByteArray TelnetCodec::subnegotiation(quint8 option, const QByteArray &payload)
{
    const char start[] = {char(Iac), char(Sb), char(option)};
    QByteArray message(start, sizeof start);
    // Left single, a payload's FF F0 would read as IAC SE and end the message early.
    for (const char c : payload) {
        message.append(c);
        if (quint8(c) == Iac)
            message.append(c);
    }
    message.append(char(Iac));
    message.append(char(Se));
    return message;
}
