#pragma once

#include <QString>

#include <optional>

// Where a network line leads: a device server's serial port reached over TCP, written as
// "rfc2217://HOST:PORT" (Telnet with the Com Port Control option, so that the line settings reach the
// far port), "tcp://HOST:PORT" (raw bytes; the line settings are those set at the server), and the same
// with "+tls" after the scheme for a server that encrypts. HOST is a name, an IPv4 address or an IPv6
// address in brackets. Nothing else may follow the port: a path, a query or a user name would be
// silently ignored, so they are refused.
struct NetworkAddress
{
    enum class Protocol { Rfc2217, RawTcp };

    Protocol protocol = Protocol::Rfc2217;
    bool tls = false;
    QString host; // without brackets
    quint16 port = 0;

    // True when the text is written as a network line (by its scheme), valid or not: such a text is
    // never taken for a device path.
    static bool looksLikeNetwork(const QString &text);
    // The address, or nothing with why in error.
    static std::optional<NetworkAddress> parse(const QString &text, QString *error = nullptr);

    // The address as it is written back: "rfc2217+tls://[::1]:4001".
    QString text() const;
    // Whether the line settings travel to the far port.
    bool carriesSettings() const { return protocol == Protocol::Rfc2217; }
};
