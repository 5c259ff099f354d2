#pragma once

#include "link/exchange/CommandExchange.h"

#include <QObject>

class KorvaContext;
class LinkSession;

// Tells the user, in a message box, how an exchange of the session failed: message 105 for a refused,
// missing or overlong reply, a held line or a port that is not open, the command-too-long message, and
// the lost-line message naming the port. A loss between exchanges is told as soon as the event that
// brought it has been handled, unless the session waits for the adapter (the status line and the log
// tell it then). The program's own questions fail silently (the status line shows them), but for a
// lost line.
class ExchangeMessages : public QObject
{
    Q_OBJECT

public:
    ExchangeMessages(KorvaContext &context, LinkSession &session, QObject *parent = nullptr);

    // The message that tells the user that the line to the port went away, naming the port as it was
    // opened: Com n, or its path when it was opened by path.
    QString lineLostMessage() const;

private:
    void onExchangeEnded(const CommandExchange::Result &result);
    void onLineLost(bool duringExchange);
    void tellLostLine();

    KorvaContext &m_context;
    LinkSession &m_session;
    bool m_lossToTell = false; // a loss noticed between exchanges, not yet told
};
