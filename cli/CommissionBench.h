#pragma once

#include "bench/BenchPortState.h"
#include "bench/BenchRecord.h"
#include "cli/BenchUnit.h"
#include "cli/CliOptions.h"
#include "core/Settings.h"

#include <QEventLoop>
#include <QMap>
#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

class PortWatcher;
class ProgressLine;
class QThread;

// The bench itself: watches the ports, commissions every unit that appears on a thread of its own, so
// that units plugged in together are done together, and reports each unit the moment it ends: one line
// on standard output and one entry in each record. Main thread only.
class CommissionBench : public QObject
{
public:
    // once: only the units there at the start are done, and the bench ends when they are.
    CommissionBench(const BenchPlan &plan, const CliOptions &options, const AppSettings &settings, bool once);
    ~CommissionBench() override;

    // Opens the records, all of them or none (false with the reason).
    bool openRecords(const QStringList &paths, QString &error);

    // Runs the bench until it ends: with once, when the units found at the start are done; otherwise
    // only when a record cannot be written (or the process is ended). The exit status: 0 when every unit
    // passed, 1 when one failed or none was found, 3 when a record could not be written.
    int run();

private:
    // A port of the bench: as named, the device path behind it, and where it stands.
    struct BenchPort
    {
        BenchTarget target;
        BenchPortState state;
    };

    // The ports present now, each with the identity of the unit behind it.
    QMap<QString, std::pair<BenchTarget, QString>> portsPresent() const;
    void look();
    void start(const BenchTarget &target);
    void unitEnded(const QString &port, const BenchEntry &entry);
    // Writes the entry to every record; on the first failure the bench stops taking units.
    void record(const BenchEntry &entry);
    void showCounts();
    void endIfDone();

    const BenchPlan &m_plan;
    const CliOptions &m_options;
    const AppSettings &m_settings;
    bool m_once;
    std::vector<std::unique_ptr<BenchRecord>> m_records;
    QMap<QString, BenchPort> m_ports; // by port name
    QMap<QString, QThread *> m_working;
    std::unique_ptr<PortWatcher> m_watcher;
    std::unique_ptr<ProgressLine> m_progress;
    QTimer m_look;
    QEventLoop m_ended;
    bool m_takingUnits = true;
    bool m_recordFailed = false;
    int m_passed = 0;
    int m_failed = 0;
};
