#include "sim/FaultOptions.h"

std::chrono::nanoseconds FaultOptions::byteSpacing() const
{
    using namespace std::chrono;
    nanoseconds spacing = gapBetweenBytes;
    if (paceBaud > 0)
        spacing += nanoseconds(seconds(10)) / paceBaud; // start bit, 8 data bits, stop bit
    return spacing;
}

QByteArray shapeReply(const FaultOptions &faults, const QByteArray &command, const QByteArray &reply)
{
    QByteArray shaped = reply;
    if (faults.noPromptBytes > 0) {
        // An accepted-looking reply that never ends: '1', a blank, then letters A to Z over and over.
        shaped = "1 ";
        for (int i = 0; shaped.size() < faults.noPromptBytes; ++i)
            shaped += char('A' + i % 26);
        shaped.truncate(faults.noPromptBytes);
    }
    if (faults.wrongFirstByte != 0 && !shaped.isEmpty())
        shaped[0] = faults.wrongFirstByte;
    if (faults.lineEndBeforePrompt && shaped.endsWith('>'))
        shaped.insert(shaped.size() - 1, "\r\n");
    if (faults.echo)
        shaped.prepend(command + '\r');
    if (faults.cutAfterBytes >= 0)
        shaped.truncate(faults.cutAfterBytes);
    return shaped;
}
