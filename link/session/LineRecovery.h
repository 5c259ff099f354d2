#pragma once

#include "link/ports/AdapterIdentity.h"
#include "link/ports/PcSerialChoice.h"

#include <QObject>
#include <QTimer>
#include <optional>

class CommandExchange;
class PortLine;

// Brings a lost line back by itself: it remembers the adapter behind the port that the user confirmed,
// and after a loss looks once a second for that adapter, never another; when it is back, the port is
// reopened with the same settings. A search that finds another adapter in its place reports it and
// goes on waiting.
class LineRecovery : public QObject
{
    Q_OBJECT

public:
    static constexpr int PollIntervalMs = 1000;

    LineRecovery(PortLine &port, const CommandExchange &exchange, QObject *parent = nullptr);

    // The port has just been opened with this choice: its adapter is the one to wait for after a loss.
    void remember(const PcSerialChoice &choice);
    bool hasAdapter() const { return m_adapter.has_value(); }
    const AdapterIdentity &adapter() const { return *m_adapter; }
    // The settings the port is reopened with.
    const PcSerialChoice &choice() const { return m_choice; }

    // Starts or ends the wait for the remembered adapter; nothing happens without one.
    void startWaiting();
    void stopWaiting();
    bool isWaiting() const { return m_poll.isActive(); }

    // What stands where the remembered adapter was: nothing, that adapter, or another one.
    enum class Finding { Absent, Same, Other };
    static Finding judge(const AdapterIdentity &remembered, const std::optional<AdapterIdentity> &now);

    // One look, as the timer makes it; public so that a notice of a device event can ask at once.
    void lookNow();

signals:
    // The adapter is back and the port is open again with the remembered settings.
    void reconnected();
    // Another adapter stands where the remembered one was; it is not taken.
    void otherAdapterFound(const AdapterIdentity &other);
    // The other adapter reported has gone again.
    void otherAdapterGone();

private:
    // Where the adapter may show up again: for a USB adapter with a serial number its stable name first,
    // which follows it to whatever device name the system gives it this time, then the path it was
    // opened by.
    QStringList placesToLook() const;

    PortLine &m_port;
    const CommandExchange &m_exchange;
    std::optional<AdapterIdentity> m_adapter;
    PcSerialChoice m_choice;
    QTimer m_poll;
    QString m_otherReported; // the other adapter last reported, so that it is told once
    bool m_looking = false;  // a look is under way (an opening waits with events processed)
};
