#include "cli/CommissionBench.h"

#include "cli/MultiPort.h"
#include "cli/PortChoice.h"
#include "cli/ProgressLine.h"
#include "link/line/SerialPort.h"
#include "link/ports/AdapterIdentity.h"
#include "link/ports/PortInventory.h"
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

// "PASS<TAB>PORT<TAB>adapter SERIAL<TAB>hardware H<TAB>firmware F<TAB>WHAT<TAB>SECONDS s".
QString unitLine(const BenchEntry &entry)
{
    QString what = entry.reason;
    if (entry.passed)
        what = entry.written.isEmpty() ? QStringLiteral("nothing written")
                                       : QStringLiteral("written: ") + entry.written.join(QLatin1Char(' '));
    if (entry.passed && entry.clockSet)
        what += QStringLiteral("; clock set");
    const auto known = [](const QString &text) { return text.isEmpty() ? QStringLiteral("-") : text; };
    return QStringLiteral("%1\t%2\tadapter %3\thardware %4\tfirmware %5\t%6\t%7 s\n")
        .arg(entry.result(), entry.port, known(entry.adapterSerial), known(entry.hardware), known(entry.firmware), what)
        .arg(entry.durationSeconds, 0, 'f', 1);
}

} // namespace

CommissionBench::CommissionBench(const BenchPlan &plan, const CliOptions &options, const AppSettings &settings,
                                 bool once)
    : m_plan(plan), m_options(options), m_settings(settings), m_once(once)
{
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

QMap<QString, std::pair<BenchTarget, QString>> CommissionBench::portsPresent() const
{
    QMap<QString, std::pair<BenchTarget, QString>> present;
    if (!m_options.ports.isEmpty()) {
        for (const QString &port : m_options.ports) {
            const BenchTarget target{port, devicePathOf(port)};
            if (target.isNetworkLine())
                present.insert(port, {target, port});
            else if (!target.path.isEmpty() && QFileInfo::exists(target.path))
                present.insert(port, {target, unitIdentity(target.path)});
        }
        return present;
    }
    for (const PortEntry &entry : PortInventory::present()) {
        const QString &path = entry.identity.path;
        const QString name = entry.problem.number > 0 ? QStringLiteral("COM%1").arg(entry.problem.number) : path;
        present.insert(name, {BenchTarget{name, path}, unitIdentity(path)});
    }
    return present;
}

void CommissionBench::look()
{
    if (!m_takingUnits)
        return;
    const auto present = portsPresent();
    for (auto port = m_ports.begin(); port != m_ports.end(); ++port) {
        if (present.contains(port.key()))
            continue;
        const bool wasDone = port->state.state() == BenchPortState::State::Passed
                             || port->state.state() == BenchPortState::State::Failed;
        port->state.noUnitSeen();
        if (wasDone)
            writeErr(QStringLiteral("%1\tunit removed; waiting for the next one\n").arg(port.key()));
    }
    for (auto unit = present.begin(); unit != present.end(); ++unit) {
        BenchPort &port = m_ports[unit.key()];
        port.target = unit->first;
        if (port.state.unitSeen(unit->second))
            start(port.target);
    }
    // --once: the units found now are all there is to do.
    if (m_once)
        m_takingUnits = false;
    showCounts();
    endIfDone();
}

void CommissionBench::start(const BenchTarget &target)
{
    QThread *thread = QThread::create([this, target] {
        PortOutput output(target.port, this);
        const BenchEntry entry = commissionUnit(m_plan, target, m_options, m_settings, output);
        output.flush();
        // Queued behind the unit's last line of output.
        QMetaObject::invokeMethod(
            this, [this, port = target.port, entry] { unitEnded(port, entry); }, Qt::QueuedConnection);
    });
    m_working.insert(target.port, thread);
    thread->start();
}

void CommissionBench::unitEnded(const QString &port, const BenchEntry &entry)
{
    if (QThread *thread = m_working.take(port)) {
        thread->wait();
        delete thread;
    }
    m_ports[port].state.unitEnded(entry.passed);
    ++(entry.passed ? m_passed : m_failed);
    writeOut(m_options.json ? QString::fromUtf8(entry.toJsonLine()) + QLatin1Char('\n') : unitLine(entry));
    record(entry);
    showCounts();
    endIfDone();
}

void CommissionBench::record(const BenchEntry &entry)
{
    for (const auto &record : m_records) {
        QString error;
        if (m_recordFailed || record->append(entry, error))
            continue;
        // Units done on without their entries would be lost to the batch: the bench stops here.
        m_recordFailed = true;
        m_takingUnits = false;
        writeErr(QStringLiteral("korva-cli: commission: %1; the bench stops: the units done before are "
                                "recorded, the unit on %2 is not%3\n")
                     .arg(error, entry.port,
                          m_working.isEmpty() ? QString()
                                              : QStringLiteral(", nor will be those under way (%1)")
                                                    .arg(QStringList(m_working.keys()).join(QStringLiteral(", ")))));
    }
}

void CommissionBench::showCounts()
{
    if (m_progress)
        m_progress->setText(QStringLiteral("commission: %1 passed, %2 failed, %3 working")
                                .arg(m_passed)
                                .arg(m_failed)
                                .arg(m_working.size()));
}

void CommissionBench::endIfDone()
{
    if (!m_takingUnits && m_working.isEmpty())
        m_ended.quit();
}

int CommissionBench::run()
{
    m_progress = std::make_unique<ProgressLine>(m_options);
    m_watcher = std::make_unique<PortWatcher>();
    connect(m_watcher.get(), &PortWatcher::portsChanged, this, &CommissionBench::look);
    // A port given by a path of its own raises no change: it is looked at as often as the named ones.
    connect(&m_look, &QTimer::timeout, this, &CommissionBench::look);
    m_look.start(PortWatcher::LookIntervalMs);
    QTimer::singleShot(0, this, &CommissionBench::look);
    m_ended.exec();
    m_progress.reset();
    writeErr(QStringLiteral("commission: %1 passed, %2 failed\n").arg(m_passed).arg(m_failed));
    if (m_recordFailed)
        return ExitUnusable;
    if (m_passed + m_failed == 0) {
        writeErr(QStringLiteral("korva-cli: commission: no unit was found on the ports watched\n"));
        return ExitDevice;
    }
    return m_failed == 0 ? ExitSuccess : ExitDevice;
}
