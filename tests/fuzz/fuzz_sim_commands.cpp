// The simulated board's command stream: bytes from the PC are framed into commands and answered. The
// answers must not depend on how the stream is cut into reads: the whole stream at once, one byte at
// a time and two pieces split anywhere give the same bytes back. Every answer ends with the prompt.

#include "FuzzCheck.h"
#include "sim/CommandFramer.h"
#include "sim/SimDevice.h"
#include "sim/SimResponder.h"

#include <QDateTime>

#include <cstddef>
#include <cstdint>

namespace {

class Board
{
public:
    Board()
        : m_device(DeviceClock([] { return QDateTime(QDate(2009, 3, 7), QTime(9, 5, 3)); })),
          m_responder(m_device, FaultOptions())
    {
    }

    void feed(QByteArrayView bytes)
    {
        for (const CommandFramer::Frame &frame : m_framer.feed(bytes)) {
            const QByteArray answer = m_responder.respond(frame);
            FUZZ_CHECK(answer.endsWith('>'), "an answer without its prompt");
            m_answers += answer;
        }
    }
    const QByteArray &answers() const { return m_answers; }

private:
    SimDevice m_device;
    SimResponder m_responder;
    CommandFramer m_framer;
    QByteArray m_answers;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks where the stream is split in two; the rest is the stream.
    const QByteArrayView stream(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const qsizetype split = stream.isEmpty() ? 0 : data[0] % (stream.size() + 1);

    Board whole;
    whole.feed(stream);

    Board byByte;
    for (qsizetype i = 0; i < stream.size(); ++i)
        byByte.feed(stream.sliced(i, 1));
    FUZZ_CHECK(byByte.answers() == whole.answers(), "one byte at a time gives other answers");

    Board twoPieces;
    twoPieces.feed(stream.first(split));
    twoPieces.feed(stream.sliced(split));
    FUZZ_CHECK(twoPieces.answers() == whole.answers(), "a stream split in two gives other answers");
    return 0;
}
