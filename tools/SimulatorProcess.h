#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

// A korva-sim started by one of the project's own programs (benches, the picture program, the test
// fixtures). Its first output line is the path of its serial side; it is stopped when this object goes.
class SimulatorProcess
{
public:
    SimulatorProcess() = default;
    SimulatorProcess(const SimulatorProcess &) = delete;
    SimulatorProcess &operator=(const SimulatorProcess &) = delete;
    ~SimulatorProcess() { stop(); }

    // Starts the program and waits up to limitMs for its whole first line. The path, or empty when
    // it did not come up, ended early or printed no line.
    QString start(const QString &program, const QStringList &arguments, int limitMs = 30000)
    {
        stop();
        m_path.clear();
        m_process.start(program, arguments);
        if (!m_process.waitForStarted(limitMs))
            return QString();
        const QDeadlineTimer deadline(limitMs);
        while (!m_process.canReadLine() && m_process.state() == QProcess::Running && !deadline.hasExpired())
            m_process.waitForReadyRead(100);
        if (m_process.canReadLine())
            m_path = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        return m_path;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(10000);
    }

    QString path() const { return m_path; }
    // The process itself: to give it an environment before start(), or to signal it.
    QProcess &process() { return m_process; }
    // The system's id of the running process (0 when it does not run), to read what it costs.
    qint64 processId() const { return m_process.processId(); }
    // What it has written to standard error so far (its reasons when it did not come up).
    QString standardError() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    QString m_path;
};
