/*
 * Reads the text of a network line into protocol, TLS flag, host and port, and writes it back. One
 * table of schemes decides both whether a text is a network line and which protocol it names.
 * parse() then checks what follows the scheme for credentials, host and port, and stops at the
 * first fault with a reason for the user. Nothing is resolved or connected here, so a result says
 * only that the address is well written.
 */
#include "link/line/NetworkAddress.h"

#include <QHostAddress>

namespace {

struct Scheme
{
    const char *name;
    NetworkAddress::Protocol protocol;
    bool tls;
};

// Each name runs through "://", so no entry is the beginning of another and their order does not
// matter.
constexpr Scheme Schemes[] = {
    {"rfc2217://", NetworkAddress::Protocol::Rfc2217, false},
    {"rfc2217+tls://", NetworkAddress::Protocol::Rfc2217, true},
    {"tcp://", NetworkAddress::Protocol::RawTcp, false},
    {"tcp+tls://", NetworkAddress::Protocol::RawTcp, true},
};

const Scheme *schemeOf(const QString &text)
{
    for (const Scheme &scheme : Schemes) {
        if (text.startsWith(QLatin1String(scheme.name), Qt::CaseInsensitive))
            return &scheme;
    }
    return nullptr;
}

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// A host name as the resolver takes it: letters, digits, '-' and '.', each label 1 to 63 characters.
bool isHostName(const QString &host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    for (const QString &label : host.split(QLatin1Char('.'))) {
        // Two dots in a row, or one at either end, leave an empty label and are refused. An IPv4
        // address passes as four labels of digits.
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-')))
            return false;
        for (const QChar c : label) {
            const bool allowed = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                                 || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                                 || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
            if (!allowed)
                return false;
        }
    }
    return true;
}

} // namespace

bool NetworkAddress::looksLikeNetwork(const QString &text)
{
    return schemeOf(text) != nullptr;
}

std::optional<NetworkAddress> NetworkAddress::parse(const QString &text, QString *error)
{
    const Scheme *scheme = schemeOf(text);
    if (!scheme) {
        fail(error, QStringLiteral("not a network line: write rfc2217://HOST:PORT, tcp://HOST:PORT, or either with "
                                   "+tls after the scheme"));
        return std::nullopt;
    }
    NetworkAddress address;
    address.protocol = scheme->protocol;
    address.tls = scheme->tls;
    const QString rest = text.mid(qsizetype(qstrlen(scheme->name)));
    // Credentials in the address would end up in logs and process lists, and the servers take none.
    if (rest.contains(QLatin1Char('@'))) {
        fail(error, QStringLiteral("a network line takes no user name or password in its address; a server that "
                                   "wants to know the client checks its certificate (--cert, --key)"));
        return std::nullopt;
    }
    qsizetype colon = -1;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        // For "[::1]:4001" the bracket closes at 4, the host is "::1" and the colon stands at 5.
        // With nothing after the bracket mid() is empty, so a missing port is refused here.
        if (close < 0 || rest.mid(close + 1, 1) != QLatin1String(":")) {
            fail(error, QStringLiteral("an IPv6 address is written in brackets followed by the port: [::1]:4001"));
            return std::nullopt;
        }
        address.host = rest.mid(1, close - 1);
        if (QHostAddress(address.host).protocol() != QAbstractSocket::IPv6Protocol) {
            fail(error, QStringLiteral("\"%1\" is not an IPv6 address").arg(address.host));
            return std::nullopt;
        }
        colon = close + 1;
    } else {
        // The last colon splits host and port, so an IPv6 address without brackets leaves colons
        // in the host, which isHostName() refuses.
        colon = rest.lastIndexOf(QLatin1Char(':'));
        if (colon < 0) {
            fail(error, QStringLiteral("the address gives no port: write HOST:PORT"));
            return std::nullopt;
        }
        address.host = rest.left(colon);
        if (!isHostName(address.host)) {
            fail(error, QStringLiteral("\"%1\" is not a host name or an IPv4 address").arg(address.host));
            return std::nullopt;
        }
    }
    const QString portText = rest.mid(colon + 1);
    // At most five digits, so the conversion cannot overflow; signs, blanks and a trailing path
    // fail as well. The 0 that stands for bad text then falls to the range check, as 65536 does.
    bool digitsOnly = !portText.isEmpty() && portText.size() <= 5;
    for (const QChar c : portText)
        digitsOnly = digitsOnly && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const uint port = digitsOnly ? portText.toUInt() : 0;
    if (port < 1 || port > 65535) {
        fail(error, QStringLiteral("the port must be a number from 1 to 65535, and nothing may follow it"));
        return std::nullopt;
    }
    address.port = quint16(port);
    return address;
}

QString NetworkAddress::text() const
{
    QString scheme = protocol == Protocol::Rfc2217 ? QStringLiteral("rfc2217") : QStringLiteral("tcp");
    if (tls)
        scheme += QStringLiteral("+tls");
    // The host is kept without brackets; an IPv6 one, known by its colons, needs them back for
    // parse() to read the text again.
    const QString shownHost = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return QStringLiteral("%1://%2:%3").arg(scheme, shownHost).arg(port);
}
