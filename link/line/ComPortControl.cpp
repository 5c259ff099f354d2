/*
 * Drives one connection from option negotiation to a checked far port, as a state machine without
 * I/O of its own: the bytes to send are returned. start() gives the opening requests; handle()
 * then takes the server's events, and once the options are answered it returns the whole batch of
 * settings. Acknowledgments are compared one by one with what was asked, and a differing value
 * fails the connection. A closing rate query, or timeIsUp(), makes finishSettings() decide between
 * Ready and Failed. No code leaves Failed, so a new connection needs a new object.
 */
#include "link/line/ComPortControl.h"

#include <QStringList>
#include <QtEndian>

namespace {

// The option's codes for the values of a setting.
constexpr quint8 ParityNone = 1;
constexpr quint8 ParityOdd = 2;
constexpr quint8 ParityEven = 3;
constexpr quint8 ControlNone = 1;
constexpr quint8 ControlXonXoff = 2;
constexpr quint8 ControlHardware = 3;
constexpr quint8 PurgeBoth = 3;

quint8 parityCode(LineSettings::Parity parity)
{
    switch (parity) {
    case LineSettings::Parity::Odd: return ParityOdd;
    case LineSettings::Parity::Even: return ParityEven;
    case LineSettings::Parity::None: break;
    }
    return ParityNone;
}

quint8 controlCode(LineSettings::Flow flow)
{
    switch (flow) {
    case LineSettings::Flow::XonXoff: return ControlXonXoff;
    case LineSettings::Flow::RtsCts: return ControlHardware;
    case LineSettings::Flow::None: break;
    }
    return ControlNone;
}

// Names codes 4 and 5 too: parityCode() never asks for them, but a server may answer with them and
// the failure message should say which it was.
QString parityName(quint8 code)
{
    switch (code) {
    case ParityNone: return QStringLiteral("none");
    case ParityOdd: return QStringLiteral("odd");
    case ParityEven: return QStringLiteral("even");
    case 4: return QStringLiteral("mark");
    case 5: return QStringLiteral("space");
    default: return QStringLiteral("code %1").arg(code);
    }
}

QString controlName(quint8 code)
{
    switch (code) {
    case ControlNone: return QStringLiteral("none");
    case ControlXonXoff: return QStringLiteral("XON/XOFF");
    case ControlHardware: return QStringLiteral("RTS/CTS");
    default: return QStringLiteral("code %1").arg(code);
    }
}

QString stopName(quint8 code)
{
    switch (code) {
    case 1: return QStringLiteral("1");
    case 2: return QStringLiteral("2");
    case 3: return QStringLiteral("1.5");
    default: return QStringLiteral("code %1").arg(code);
    }
}

// Four bytes, highest first: 9600 is 0x2580 and gives 00 00 25 80. A rate of 0 asks for the
// current rate and changes nothing.
QByteArray baudBytes(quint32 baud)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(baud, bytes.data());
    return bytes;
}

} // namespace

QByteArray ComPortControl::start()
{
    // Binary both ways: every command ends in CR, which a line not in binary would have to follow by NUL.
    return TelnetCodec::request(TelnetCodec::Will, ComPortOption)
           + TelnetCodec::request(TelnetCodec::Will, BinaryOption)
           + TelnetCodec::request(TelnetCodec::Do, BinaryOption);
}

bool ComPortControl::negotiationDone() const
{
    // Binary transmission only has to be answered, not granted: after a No the settings still go
    // out, and sendsBinary() or receivesBinary() tells the caller.
    return m_comPort == Answer::Yes && m_binaryOut != Answer::Pending && m_binaryIn != Answer::Pending;
}

QByteArray ComPortControl::handle(const TelnetCodec::Event &event)
{
    // After a failure nothing more is answered or recorded, so the first reason stays in
    // failure().
    if (m_stage == Stage::Failed)
        return QByteArray();
    if (event.kind != TelnetCodec::Event::Kind::Subnegotiation) {
        QByteArray reply = answerOption(event);
        // The three answers may come in any order; whichever completes them sends the settings.
        // sendSettings() changes the stage, so this happens once.
        if (m_stage == Stage::Negotiating && negotiationDone())
            reply += sendSettings();
        return reply;
    }
    if (event.option == ComPortOption && !event.payload.isEmpty())
        takeAcknowledgment(quint8(event.payload.at(0)), event.payload.mid(1));
    return QByteArray();
}

// Records the server's answers to start() without replying, because answering an answer could go
// round for ever. Other options are settled on the spot: a request or an offer gets a yes or a no.
QByteArray ComPortControl::answerOption(const TelnetCodec::Event &event)
{
    using Kind = TelnetCodec::Event::Kind;
    const quint8 option = event.option;
    switch (event.kind) {
    case Kind::Do:
    case Kind::Dont: {
        const bool yes = event.kind == Kind::Do;
        if (option == ComPortOption) {
            // Asked for at the start, so either answer needs no answer of ours.
            m_comPort = yes ? Answer::Yes : Answer::No;
            // Once Ready, a later refusal is recorded but does not fail the connection.
            if (!yes && m_stage != Stage::Ready)
                fail(QStringLiteral("the server refuses the Com Port Control option (RFC 2217): it cannot set the "
                                    "line; use tcp:// if its port is set by hand"));
            return QByteArray();
        }
        if (option == BinaryOption) {
            m_binaryOut = yes ? Answer::Yes : Answer::No;
            return QByteArray();
        }
        // Leaving out go-ahead signals is what a full-duplex line does anyway; nothing else is offered:
        // a request to do something is declined (a refusal needs no answer).
        if (option == SuppressGoAheadOption)
            return yes ? TelnetCodec::request(TelnetCodec::Will, option) : QByteArray();
        return yes ? TelnetCodec::request(TelnetCodec::Wont, option) : QByteArray();
    }
    case Kind::Will:
    case Kind::Wont: {
        const bool yes = event.kind == Kind::Will;
        if (option == BinaryOption) {
            m_binaryIn = yes ? Answer::Yes : Answer::No;
            return QByteArray();
        }
        // Go-ahead signals mean nothing on a full-duplex line; taking the server's offer to leave them
        // out is harmless. Anything else it offers is declined.
        if (option == SuppressGoAheadOption)
            return yes ? TelnetCodec::request(TelnetCodec::Do, option) : QByteArray();
        return yes ? TelnetCodec::request(TelnetCodec::Dont, option) : QByteArray();
    }
    case Kind::Subnegotiation: break;
    }
    return QByteArray();
}

QByteArray ComPortControl::sendSettings()
{
    m_stage = Stage::Setting;
    const auto message = [](quint8 code, const QByteArray &value) {
        return TelnetCodec::subnegotiation(ComPortOption, char(code) + value);
    };
    QByteArray requests;
    requests += message(SetBaud, baudBytes(quint32(m_wanted.baud)));
    requests += message(SetDataSize, QByteArray(1, char(m_wanted.dataBits)));
    requests += message(SetParity, QByteArray(1, char(parityCode(m_wanted.parity))));
    // Any count but 2 is sent as 1; takeAcknowledgment() expects the same mapping.
    requests += message(SetStopSize, QByteArray(1, char(m_wanted.stopBits == 2 ? 2 : 1)));
    requests += message(SetControl, QByteArray(1, char(controlCode(m_wanted.flow))));
    // 0x02 | 0x04 | 0x08 | 0x10 is 0x1E, so notices are asked for the four error bits and no
    // others.
    requests += message(SetLineStateMask, QByteArray(1, char(ErrorBits)));
    // Whatever the far port gathered before this connection is not a reply to anything sent on it.
    requests += message(PurgeData, QByteArray(1, char(PurgeBoth)));
    // The fence: a question whose answer comes after every confirmation of the requests above.
    requests += message(SetBaud, baudBytes(0));
    return requests;
}

// Checks one answer against the wanted settings and marks it confirmed, or fails. The code is the
// request's plus 100, so 103 answers SetParity. Answers that are too short are ignored, which
// leaves the setting unconfirmed for finishSettings() to judge.
void ComPortControl::takeAcknowledgment(quint8 code, const QByteArray &value)
{
    // Errors can be reported at any time, so this comes before the stage check. Bits add up until
    // takeLineErrors() fetches them.
    if (code == NotifyLineState + ServerOffset) {
        if (!value.isEmpty())
            m_lineErrors |= quint8(value.at(0)) & ErrorBits;
        return;
    }
    if (m_stage != Stage::Setting || value.isEmpty())
        return;
    const auto byte = quint8(value.at(0));
    switch (code) {
    case SetBaud + ServerOffset: {
        if (value.size() < 4)
            return;
        const quint32 baud = qFromBigEndian<quint32>(value.constData());
        // Both rate answers carry code 101 and are told apart by order. With 9600 asked, the first
        // 9600 sets m_baudConfirmed and the second ends the stage. If just one comes, it counts as
        // the first, and the stage ends with timeIsUp().
        if (m_baudConfirmed) { // the answer to the fence
            if (baud != quint32(m_wanted.baud))
                fail(QStringLiteral("the server's far port runs at %1 baud, not at the %2 baud asked")
                         .arg(baud)
                         .arg(m_wanted.baud));
            else
                finishSettings();
            return;
        }
        if (baud != quint32(m_wanted.baud)) {
            fail(QStringLiteral("the server set its far port to %1 baud when %2 baud was asked")
                     .arg(baud)
                     .arg(m_wanted.baud));
            return;
        }
        m_confirmed.baud = qint32(baud);
        m_baudConfirmed = true;
        return;
    }
    case SetDataSize + ServerOffset:
        if (byte != m_wanted.dataBits) {
            fail(QStringLiteral("the server set %1 data bits when %2 were asked").arg(byte).arg(m_wanted.dataBits));
            return;
        }
        m_confirmed.dataBits = byte;
        m_dataSizeConfirmed = true;
        return;
    case SetParity + ServerOffset:
        if (byte != parityCode(m_wanted.parity)) {
            fail(QStringLiteral("the server set parity %1 when %2 was asked")
                     .arg(parityName(byte), parityName(parityCode(m_wanted.parity))));
            return;
        }
        m_confirmed.parity = m_wanted.parity;
        m_parityConfirmed = true;
        return;
    case SetStopSize + ServerOffset: {
        const quint8 wanted = m_wanted.stopBits == 2 ? 2 : 1;
        if (byte != wanted) {
            fail(
                QStringLiteral("the server set %1 stop bits when %2 were asked").arg(stopName(byte), stopName(wanted)));
            return;
        }
        m_confirmed.stopBits = m_wanted.stopBits;
        m_stopSizeConfirmed = true;
        return;
    }
    case SetControl + ServerOffset:
        // Only an answer about outbound flow control concerns the request; other control states
        // (break, DTR, RTS) may be reported on their own.
        if (byte < ControlNone || byte > ControlHardware)
            return;
        // Another mode reported outright is a failure even when none was asked; only silence is
        // accepted for none.
        if (byte != controlCode(m_wanted.flow)) {
            fail(QStringLiteral("the server set flow control %1 when %2 was asked")
                     .arg(controlName(byte), controlName(controlCode(m_wanted.flow))));
            return;
        }
        m_confirmed.flow = m_wanted.flow;
        m_controlConfirmed = true;
        return;
    default: return; // purge, masks and modem states need nothing
    }
}

// Decides the outcome from the flags alone. Reached through the fence, the rate is already
// confirmed; reached through timeIsUp(), any flag may be unset. With rate and parity missing, the
// message names "rate, parity".
void ComPortControl::finishSettings()
{
    QStringList missing;
    if (!m_baudConfirmed)
        missing << QStringLiteral("rate");
    if (!m_dataSizeConfirmed)
        missing << QStringLiteral("data size");
    if (!m_parityConfirmed)
        missing << QStringLiteral("parity");
    if (!m_stopSizeConfirmed)
        missing << QStringLiteral("stop size");
    // XON/XOFF without an answer ends in Failed, none without an answer in Ready.
    if (!m_controlConfirmed && m_wanted.flow != LineSettings::Flow::None)
        missing << QStringLiteral("flow control");
    if (!missing.isEmpty()) {
        fail(QStringLiteral("the server did not confirm the %1 of its far port, so the line cannot be trusted")
                 .arg(missing.join(QStringLiteral(", "))));
        return;
    }
    if (!m_controlConfirmed)
        m_confirmed.flow = LineSettings::Flow::None;
    m_stage = Stage::Ready;
}

void ComPortControl::timeIsUp()
{
    switch (m_stage) {
    case Stage::Negotiating:
        // A refusal has already led to Failed, so here the option is either unanswered or granted;
        // if granted, a binary answer is what is missing.
        if (m_comPort == Answer::Pending)
            fail(QStringLiteral("the server did not answer the request for the Com Port Control option (RFC 2217) "
                                "in time: it may be a raw TCP port (tcp://) or not a device server"));
        else
            fail(QStringLiteral("the server did not answer the request for binary transmission in time"));
        return;
    case Stage::Setting: finishSettings(); return;
    case Stage::Ready:
    case Stage::Failed: return;
    }
}

void ComPortControl::fail(const QString &why)
{
    m_stage = Stage::Failed;
    m_failure = why;
}

// Reads and clears in one call, so an error is reported once; a second call gives 0 until a new
// notice comes.
quint8 ComPortControl::takeLineErrors()
{
    const quint8 errors = m_lineErrors;
    m_lineErrors = 0;
    return errors;
}

QString ComPortControl::unconfirmedNote() const
{
    // Ready without confirmed flow control can only mean that none was asked, since
    // finishSettings() fails the other modes.
    if (m_stage == Stage::Ready && !m_controlConfirmed)
        return QStringLiteral("the server did not confirm flow control; none is taken as set");
    return QString();
}

// The order is fixed by the tests below, not by bit value: 0x0C gives "framing errors, parity
// errors", and 0 gives an empty string.
QString ComPortControl::errorNames(quint8 errors)
{
    QStringList names;
    if (errors & FramingError)
        names << QStringLiteral("framing errors");
    if (errors & ParityError)
        names << QStringLiteral("parity errors");
    if (errors & Overrun)
        names << QStringLiteral("overruns");
    if (errors & BreakDetected)
        names << QStringLiteral("a break");
    return names.join(QStringLiteral(", "));
}
