#pragma once

#include "bench/BenchEntry.h"
#include "bench/BenchPortState.h"
#include "bench/BenchRecord.h"
#include "cli/BenchUnit.h"
#include "cli/CliOptions.h"
#include "core/Settings.h"

#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class PortWatcher;
class QThread;

// The bench itself: watches the ports, commissions every unit that appears on a thread of its own, so
// that units plugged in together are done together, and tells of each unit the moment it ends, after
// its entry is in every record. korva-cli commission prints what it tells; the Commissioning window
// shows it. Main thread only.
class CommissionBench : public QObject
{
    Q_OBJECT

public:
    enum class Phase {
        NotStarted,
        Taking,    // watching the ports, taking every unit that appears
        Finishing, // no new unit is taken; the units under way end
        Ended,     // nothing under way; ended() was emitted
    };
    Q_ENUM(Phase)

    // once: only the units there at the start are done, and the bench ends when they are. The options
    // are the command line's (the window makes its own); settings are the settings file's.
    CommissionBench(const BenchPlan &plan, const CliOptions &options, const AppSettings &settings, bool once,
                    QObject *parent = nullptr);
    // Waits for the units under way.
    ~CommissionBench() override;

    // Opens the records, all of them or none (false with the reason). Before start().
    bool openRecords(const QStringList &paths, QString &error);
    // Device paths (or network lines) that the bench never takes, such as the port another window holds.
    void leaveOut(const QStringList &paths) { m_leftOut = paths; }

    void start();
    // No unit is taken any more; ended() follows as soon as the units under way have ended.
    void stop();

    Phase phase() const { return m_phase; }
    int passed() const { return m_passed; }
    int failed() const { return m_failed; }
    int working() const { return int(m_working.size()); }
    // Why a record could not be written (naming it), when that stopped the bench.
    const std::optional<QString> &recordError() const { return m_recordError; }

signals:
    // A port of the bench now stands here: a port appears as Waiting the first time it is seen.
    void portChanged(const QString &port, BenchPortState::State state);
    // A unit ended; its entry is in the records, unless recordError() tells otherwise.
    void unitEnded(const BenchEntry &entry);
    // A line that a unit's work printed (a warning), without its line end.
    void unitSaid(const QString &port, const QString &line);
    // The unit of a port that had ended was taken out: the port waits for the next one.
    void unitRemoved(const QString &port);
    // A record could not be written: the bench takes no more units.
    void recordFailed(const QString &message);
    void countsChanged();
    void ended();

private:
    // The ports present now, each with what tells its unit from the next.
    QMap<QString, std::pair<BenchTarget, QString>> portsPresent() const;
    void look();
    void startUnit(const BenchTarget &target);
    void onUnitEnded(const QString &port, const BenchEntry &entry);
    // Writes the entry to every record; on the first failure the bench stops taking units.
    void record(const BenchEntry &entry);
    void setPortState(const QString &port, BenchPortState::State before);
    void endIfDone();

    const BenchPlan m_plan;
    const CliOptions m_options;
    const AppSettings m_settings;
    const bool m_once;
    Phase m_phase = Phase::NotStarted;
    QStringList m_leftOut;
    std::vector<std::unique_ptr<BenchRecord>> m_records;
    QMap<QString, BenchPortState> m_ports; // by port name
    QMap<QString, QThread *> m_working;
    std::unique_ptr<PortWatcher> m_watcher;
    QTimer m_look;
    std::optional<QString> m_recordError;
    int m_passed = 0;
    int m_failed = 0;
};
