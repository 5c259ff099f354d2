#pragma once

#include "link/ports/PortNames.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class DeviceFinder;
class KorvaContext;
struct ProbeResult;
class PortLine;

// The PC's serial settings as the user picks them in the serial window, and what confirming them does:
// the port is opened with them, and only then do they become the program's settings and get saved.
struct PcSerialChoice
{
    qint16 port = 0;      // COM port number
    QString baud;         // "19200"
    QString parity;       // "N", "E" or "O"
    QString stopBits;     // "1" or "2"
    qint16 handshake = 0; // 0 none, 1 XON/XOFF, 2 RTS/CTS

    static constexpr qint16 FirstPort = PortNames::FirstPort;
    static constexpr qint16 LastPort = PortNames::LastPort;

    // The COM ports among 1 to 16 that can be opened now, in increasing order. The program's own port
    // is left as it was.
    static QList<qint16> findPorts(PortLine &port);

    // Parity list texts of the current language (texts 205, 206, 207) and their letters.
    static QString parityText(const KorvaContext &context, const QString &letter);
    static QString parityLetter(const KorvaContext &context, const QString &text);

    // The settings text that the port is opened with: "19200,N,8,1"; always 8 data bits.
    QString lineSettings() const;

    // Opens the port with this choice. On success PortReady is True, the choice is the program's
    // settings, they are saved and message 215 confirms it (unless saving failed and said so); on
    // failure PortReady is False, message 216 is shown with the reason and the settings stay as they were.
    bool apply(KorvaContext &context, PortLine &serialPort) const;

    // Sends "v" to the ports and reads their versions (DeviceFinder): at this choice's settings first,
    // then, on each port that gave no accepted reply, at the other baud rates, fastest first. The
    // program's own port, when it is among them, cannot be opened twice: it is let go for the search and
    // opened again afterwards with the program's settings, PortReady telling whether that worked. The
    // finder given tells its progress and can be cancelled.
    QList<ProbeResult> findDevices(KorvaContext &context, PortLine &serialPort, const QList<qint16> &ports,
                                   const QStringList &baudRates, DeviceFinder &finder) const;

    // The settings texts that a search tries, in order: this choice's, then its parity and stop bits
    // at each other baud rate, fastest first.
    QStringList settingsToTry(const QStringList &baudRates) const;

    // Text 216 followed by why the port that the last OpenPort tried could not be opened.
    static QString openFailureMessage(const KorvaContext &context, const PortLine &serialPort);
};
