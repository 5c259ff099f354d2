#pragma once

#include "link/CommandExchange.h"
#include "link/PcSerialChoice.h"

#include <QObject>
#include <QString>
#include <QTime>

class KorvaContext;

// What the main window's status line says of the link: the port in use with its device path and line
// settings, and how things stand with the device. It follows every exchange by itself (the kind of a
// failure comes from the exchange's outcome); the program tells it of the rest (a port confirmed, the
// line lost and back). Its text is made afresh in the current language each time it is asked for.
class LinkStatus : public QObject
{
    Q_OBJECT

public:
    enum class State {
        NoPort,       // no port confirmed yet
        OpenFailed,   // the last confirmation could not open its port
        Asking,       // the program asks the device for its versions
        Answering,    // the last exchange was accepted
        Failed,       // the last exchange failed; failure() tells how
        Waiting,      // the line was lost; the program waits for the same adapter
        OtherAdapter, // as Waiting, and another adapter stands where the lost one was
        Reconnected,  // the same adapter came back and was reopened
    };
    Q_ENUM(State)

    LinkStatus(const KorvaContext &context, const CommandExchange &exchange, QObject *parent = nullptr);

    // The port that a confirmation tried, opened or not, and its device path.
    void setPort(const PcSerialChoice &choice, const QString &path);
    void setState(State state);
    // Another adapter than the lost one stands at path; description says which.
    void setOtherAdapter(const QString &path, const QString &description);

    State state() const { return m_state; }
    CommandExchange::Outcome failure() const { return m_failure.outcome; }
    QString hardware() const { return m_hardware; }
    QString firmware() const { return m_firmware; }
    // The whole line in the current language, and its part that tells the state.
    QString text() const;
    QString stateText() const;

signals:
    void changed();

private:
    void onExchangeEnded();
    QString failureText() const;

    // What an exchange that failed left to tell.
    struct Failure
    {
        CommandExchange::Outcome outcome = CommandExchange::Outcome::NoReply;
        QString command;
        QString reply;
        int timeoutMs = 0;
    };

    const KorvaContext &m_context;
    const CommandExchange &m_exchange;
    State m_state = State::NoPort;
    PcSerialChoice m_choice;
    QString m_path;
    QString m_hardware; // from the last accepted "v"; "" when not known
    QString m_firmware;
    Failure m_failure;
    QString m_otherPath;
    QString m_otherDescription;
    QTime m_reconnectedAt;
};
