#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <QtTest>

int RecordingPresenter::present(const QString &title, const QString &text, MessageIcon icon, MessageButtons buttons)
{
    const Shown box{title, text, icon, buttons};
    shown.append(box);
    if (onShow)
        onShow(box);
    return answers.isEmpty() ? MsgResultOk : answers.dequeue();
}

SimProcess::~SimProcess()
{
    stop();
}

bool SimProcess::start(const QStringList &arguments)
{
    // This library is compiled without the suites' tool paths; the simulated device is built beside
    // the suites.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/korva-sim");
    if (!QFileInfo::exists(program)) {
        qWarning("korva-sim is not part of this build");
        return false;
    }
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    m_process->start();
    if (!m_process->waitForStarted(10000)) {
        qWarning("korva-sim did not start");
        return false;
    }
    QDeadlineTimer deadline(10000);
    while (!m_process->canReadLine() && !deadline.hasExpired()) {
        if (m_process->state() != QProcess::Running)
            break;
        m_process->waitForReadyRead(100);
    }
    if (!m_process->canReadLine()) {
        qWarning("korva-sim printed no path: %s", m_process->readAllStandardError().constData());
        return false;
    }
    m_path = QString::fromLocal8Bit(m_process->readLine()).trimmed();
    return !m_path.isEmpty();
}

void SimProcess::stop()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000))
            m_process->kill();
        m_process->waitForFinished(5000);
    }
}

QString SimProcess::standardError()
{
    return m_process ? QString::fromLocal8Bit(m_process->readAllStandardError()) : QString();
}

LinkHarness::LinkHarness() : context(&presenter), exchange(context, port, &log)
{
    context.Settings.LanguageOffset = 10000;
}

bool LinkHarness::openOn(const QString &devicePath, const QString &lineSettings, qint16 flowControl)
{
    qputenv("KORVA_COM1", devicePath.toLocal8Bit());
    context.PortReady = port.OpenPort(1, lineSettings, flowControl);
    return context.PortReady;
}

bool waitUntil(const std::function<bool()> &condition, int limitMs)
{
    QDeadlineTimer deadline(limitMs);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return condition();
}
