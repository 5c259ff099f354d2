#include "cli/CommissionBench.h"

#include "cli/CliOutput.h"
#include "cli/PortChoice.h"
#include "link/line/PortLine.h"
#include "link/line/SerialPort.h"
#include "link/ports/AdapterIdentity.h"
#include "link/ports/PortInventory.h"
#include "link/ports/PortNames.h"
#include "link/ports/PortWatcher.h"

#include <QFileInfo>
#include <QThread>

namespace {

// The device that a port as given names: the one of Com n, or the path itself.
QString devicePathOf(const QString &port)
{
    if (const std::optional<QString> digits = comNumberDigits(port))
        return SerialPort::portNameFor(qint16(digits->toInt()));
    return port;
}

// What tells one unit from the next on the same port: the adapter (its serial number, where it has one)
// and the device it leads to (a link names a new terminal for each simulated unit).
QString unitIdentity(const QString &path)
{
    return AdapterIdentity::of(path).describe() + QLatin1Char('\t') + QFileInfo(path).canonicalFilePath();
}

// Whether a port of the machine's list can hold a unit that comes and goes. A built-in port, there all
// the time with no adapter behind it, is left out unless the user named it (KORVA_COM<n>, ports.conf):
// it would otherwise be tried at every rate and recorded as a silent unit at each start of the bench.
// Where the system does not tell adapters apart, every port can.
bool mayHoldUnits(const PortEntry &entry)
{
    return !AdapterIdentity::tellsAdapters() || entry.identity.isUsb() || PortLine::isNetworkName(entry.identity.path)
           || PortNames::namedByUser(entry.problem.number);
}

// The output of one unit's run, on its thread: each whole line goes to the bench on the main thread.
class UnitOutput : public CliOutput
{
public:
    UnitOutput(const QString &port, CommissionBench *bench) : m_port(port), m_bench(bench) {}

    void out(const QString &text) override { passOn(text); }
    void err(const QString &text) override { passOn(text); }

    // A last line without its line end is still a line.
    void flush()
    {
        if (!m_pending.isEmpty())
            passOn(QStringLiteral("\n"));
    }

private:
    void passOn(const QString &text)
    {
        for (const QString &line : takeWholeLines(m_pending, text))
            QMetaObject::invokeMethod(
                m_bench, [bench = m_bench, port = m_port, line] { emit bench->unitSaid(port, line); },
                Qt::QueuedConnection);
    }

    QString m_port;
    CommissionBench *m_bench;
    QString m_pending;
};

} // namespace

CommissionBench::CommissionBench(const BenchPlan &plan, const CliOptions &options, const AppSettings &settings,
                                 bool once, QObject *parent)
    : QObject(parent), m_plan(plan), m_options(options), m_settings(settings), m_once(once)
{
    // A port given by a path of its own raises no change: it is looked at as often as the named ones.
    connect(&m_look, &QTimer::timeout, this, &CommissionBench::look);
}

CommissionBench::~CommissionBench()
{
    for (QThread *thread : std::as_const(m_working)) {
        thread->wait();
        delete thread;
    }
}

bool CommissionBench::openRecords(const QStringList &paths, QString &error)
{
    for (const QString &path : paths) {
        auto record = std::make_unique<BenchRecord>(path);
        if (!record->open(error)) {
            error = QStringLiteral("cannot open the record %1: %2").arg(path, error);
            m_records.clear();
            return false;
        }
        m_records.push_back(std::move(record));
    }
    return true;
}

void CommissionBench::start()
{
    if (m_phase != Phase::NotStarted)
        return;
    m_phase = Phase::Taking;
    m_watcher = std::make_unique<PortWatcher>();
    connect(m_watcher.get(), &PortWatcher::portsChanged, this, &CommissionBench::look);
    m_look.start(PortWatcher::LookIntervalMs);
    QTimer::singleShot(0, this, &CommissionBench::look);
}

void CommissionBench::stop()
{
    if (m_phase == Phase::NotStarted || m_phase == Phase::Taking) {
        m_phase = Phase::Finishing;
        m_look.stop();
        m_watcher.reset();
        endIfDone();
    }
}

QMap<QString, std::pair<BenchTarget, QString>> CommissionBench::portsPresent() const
{
    QMap<QString, std::pair<BenchTarget, QString>> present;
    const auto leftOut = [this](const QString &path) {
        const QString device = QFileInfo(path).canonicalFilePath();
        return m_leftOut.contains(path) || (!device.isEmpty() && m_leftOut.contains(device));
    };
    if (!m_options.ports.isEmpty()) {
        for (const QString &port : m_options.ports) {
            const BenchTarget target{port, devicePathOf(port)};
            if (leftOut(target.path))
                continue;
            if (target.isNetworkLine())
                present.insert(port, {target, port});
            else if (!target.path.isEmpty() && QFileInfo::exists(target.path))
                present.insert(port, {target, unitIdentity(target.path)});
        }
        return present;
    }
    // Looked at without opening any port: a unit under way must not see its port opened by the look.
    for (const PortEntry &entry : PortInventory::listed()) {
        const QString &path = entry.identity.path;
        if (!mayHoldUnits(entry) || leftOut(path))
            continue;
        const QString name = entry.problem.number > 0 ? QStringLiteral("COM%1").arg(entry.problem.number) : path;
        present.insert(name, {BenchTarget{name, path}, unitIdentity(path)});
    }
    return present;
}

void CommissionBench::look()
{
    if (m_phase != Phase::Taking)
        return;
    const auto present = portsPresent();
    for (auto port = m_ports.begin(); port != m_ports.end(); ++port) {
        if (present.contains(port.key()))
            continue;
        const BenchPortState::State before = port->state();
        port->noUnitSeen();
        if (before == BenchPortState::State::Passed || before == BenchPortState::State::Failed)
            emit unitRemoved(port.key());
        setPortState(port.key(), before);
    }
    for (auto unit = present.begin(); unit != present.end(); ++unit) {
        const bool known = m_ports.contains(unit.key());
        BenchPortState &port = m_ports[unit.key()];
        const BenchPortState::State before = port.state();
        if (!known)
            emit portChanged(unit.key(), before);
        if (port.unitSeen(unit->second))
            startUnit(unit->first);
        setPortState(unit.key(), before);
    }
    // --once: the units found now are all there is to do.
    if (m_once)
        stop();
}

void CommissionBench::setPortState(const QString &port, BenchPortState::State before)
{
    const BenchPortState::State now = m_ports.value(port).state();
    if (now != before)
        emit portChanged(port, now);
}

void CommissionBench::startUnit(const BenchTarget &target)
{
    QThread *thread = QThread::create([this, target] {
        UnitOutput output(target.port, this);
        const BenchEntry entry = commissionUnit(m_plan, target, m_options, m_settings, output);
        output.flush();
        // Queued behind the unit's last line of output.
        QMetaObject::invokeMethod(
            this, [this, port = target.port, entry] { onUnitEnded(port, entry); }, Qt::QueuedConnection);
    });
    m_working.insert(target.port, thread);
    thread->start();
    emit countsChanged();
}

void CommissionBench::onUnitEnded(const QString &port, const BenchEntry &entry)
{
    if (QThread *thread = m_working.take(port)) {
        thread->wait();
        delete thread;
    }
    const BenchPortState::State before = m_ports.value(port).state();
    m_ports[port].unitEnded(entry.passed);
    ++(entry.passed ? m_passed : m_failed);
    record(entry);
    emit unitEnded(entry);
    setPortState(port, before);
    emit countsChanged();
    endIfDone();
}

void CommissionBench::record(const BenchEntry &entry)
{
    if (m_recordError)
        return;
    for (const auto &record : m_records) {
        QString error;
        if (record->append(entry, error))
            continue;
        // Units done on without their entries would be lost to the batch: the bench stops here.
        m_recordError = error;
        const QStringList underWay = m_working.keys();
        emit recordFailed(QStringLiteral("%1; the bench stops: the units done before are recorded, the unit on %2 is "
                                         "not%3")
                              .arg(*m_recordError, entry.port,
                                   underWay.isEmpty() ? QString()
                                                      : QStringLiteral(", nor will be those under way (%1)")
                                                            .arg(underWay.join(QStringLiteral(", ")))));
        stop();
        return;
    }
}

void CommissionBench::endIfDone()
{
    if (m_phase == Phase::Finishing && m_working.isEmpty()) {
        m_phase = Phase::Ended;
        emit ended();
    }
}
