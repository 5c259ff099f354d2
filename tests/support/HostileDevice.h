#pragma once

#include "tests/support/PtyDevice.h"

#include <QByteArray>
#include <QString>

// A device played by a test on a pseudo-terminal that knows the right answer to every command (the
// simulated board's defaults) but gives it in a way that a program must not believe. The program
// opens slavePath() as its port.
class HostileDevice : public QObject
{
    Q_OBJECT

public:
    enum class Behaviour {
        AnswersTwice,     // every reply is sent twice, back to back
        LateReplyFirst,   // a late reply to an earlier command arrives first, then every reply in turn
        HangsUpAfter1_19, // the first reply stops after "1 19" and the device goes away
    };

    explicit HostileDevice(Behaviour behaviour);

    bool isOpen() const { return m_device.isOpen(); }
    QString slavePath() const { return m_device.slavePath(); }
    QList<QByteArray> commands() const { return m_device.commands(); }

    // The healthy reply to a command: "1 value >" for a read, "1 >" for a write, "0 >" otherwise.
    static QByteArray replyTo(const QByteArray &command);

    static QString behaviourName(Behaviour behaviour);

private:
    void answer(const QByteArray &command);

    Behaviour m_behaviour;
    PtyDevice m_device;
    int m_answered = 0;
};
