// What a device server sends on a Com Port Control line, read by the client: the framing gives the same
// data and events however the network cuts the bytes; no subnegotiation kept is longer than the bound;
// the client's agreement never ends ready with a rate other than the one asked, nor failed without a
// reason; and data framed for the server reads back as it was.

#include "FuzzCheck.h"
#include "link/line/ComPortControl.h"
#include "link/line/TelnetCodec.h"

#include <cstddef>
#include <cstdint>

namespace {

struct Decoded
{
    QByteArray data;
    QList<TelnetCodec::Event> events;
};

bool sameEvents(const QList<TelnetCodec::Event> &a, const QList<TelnetCodec::Event> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].option != b[i].option || a[i].payload != b[i].payload)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte chooses where the network cuts the rest, and whether the peer sends in binary.
    const int cutEvery = 1 + (data[0] & 0x3f);
    const bool binary = (data[0] & 0x40) != 0;
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    Decoded whole;
    TelnetCodec one;
    one.setPeerSendsBinary(binary);
    one.decode(stream, whole.data, whole.events);

    Decoded pieces;
    TelnetCodec cut;
    cut.setPeerSendsBinary(binary);
    for (qsizetype at = 0; at < stream.size(); at += cutEvery)
        cut.decode(stream.mid(at, cutEvery), pieces.data, pieces.events);
    FUZZ_CHECK(pieces.data == whole.data, "data depends on where the network cut the bytes");
    FUZZ_CHECK(sameEvents(pieces.events, whole.events), "events depend on where the network cut the bytes");
    FUZZ_CHECK(whole.data.size() <= stream.size(), "more data than bytes received");

    LineSettings wanted;
    wanted.baud = 19200;
    ComPortControl control(wanted);
    control.start();
    for (const TelnetCodec::Event &event : whole.events) {
        FUZZ_CHECK(event.payload.size() <= TelnetCodec::MaxPayload, "a subnegotiation beyond the bound was kept");
        control.handle(event);
    }
    control.timeIsUp();
    if (control.stage() == ComPortControl::Stage::Ready)
        FUZZ_CHECK(control.settingsInUse().baud == wanted.baud, "ready at a rate other than the one asked");
    if (control.stage() == ComPortControl::Stage::Failed)
        FUZZ_CHECK(!control.failure().isEmpty(), "failed without saying why");
    FUZZ_CHECK(control.stage() != ComPortControl::Stage::Negotiating
                   && control.stage() != ComPortControl::Stage::Setting,
               "still waiting once the time is up");

    // What the client sends reads back as it was, at the server, in either mode.
    TelnetCodec server;
    server.setPeerSendsBinary(binary);
    Decoded back;
    server.decode(TelnetCodec::encodeData(stream, binary), back.data, back.events);
    FUZZ_CHECK(back.data == stream, "framed data does not read back as it was");
    FUZZ_CHECK(back.events.isEmpty(), "framed data reads as commands");
    return 0;
}
