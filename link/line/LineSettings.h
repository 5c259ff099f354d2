#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

// How characters travel on the line: rate, parity, data bits, stop bits and flow control. A serial port
// applies them itself; a network line asks the device server to apply them at its far port.
struct LineSettings
{
    enum class Parity { None, Even, Odd };
    enum class Flow { None, XonXoff, RtsCts };

    qint32 baud = 0;
    Parity parity = Parity::None;
    int dataBits = 8;
    int stopBits = 1;
    Flow flow = Flow::None;

    // Reads the four comma-separated items of a settings text ("19200,N,8,1") and a flow control index
    // (0 none, 1 XON/XOFF, 2 RTS/CTS); nothing when either is not valid.
    static std::optional<LineSettings> parse(const QString &text, qint16 flowControl = 0);
    // The settings text again: "19200,N,8,1".
    QString text() const;
    // "N", "E" or "O".
    QString parityLetter() const;
    // "none", "XON/XOFF flow control"... as the traffic log's header names the flow control.
    QString flowName() const;

    // The rates of the serial window's list: those the device speaks.
    static constexpr std::array<qint32, 10> DeviceRates{300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    static bool isDeviceRate(qint32 rate);

    // The words of the flow controls, as korva-cli's --flow and the ports file write them: "none",
    // "xonxoff", "rtscts" (in any case when read); nothing for another word.
    static std::optional<Flow> flowFromWord(const QString &word);
    QString flowWord() const;

    // Time that n characters take on the line (start, data, parity and stop bits), in milliseconds,
    // rounded up; 0 when the rate is not known.
    int wireTimeMs(qint64 characters) const;

    bool operator==(const LineSettings &) const = default;
};
