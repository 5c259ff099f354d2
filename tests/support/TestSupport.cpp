#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>
#include <QtTest>

#include <memory>
#include <utility>

int RecordingPresenter::present(const QString &title, const QString &text, MessageIcon icon, MessageButtons buttons)
{
    const Shown box{title, text, icon, buttons};
    shown.append(box);
    if (onShow)
        onShow(box);
    return answers.isEmpty() ? MsgResultOk : answers.dequeue();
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
    if (m_process.start(program, arguments, 10000).isEmpty()) {
        qWarning("korva-sim printed no path: %s", qPrintable(m_process.standardError()));
        return false;
    }
    return true;
}

QString SimProcess::standardError()
{
    return std::exchange(m_errorTaken, QString()) + m_process.standardError();
}

void SimProcess::whenCommandArrives(int count, const std::function<void()> &act)
{
    auto log = std::make_shared<QString>();
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&m_process.process(), &QProcess::readyReadStandardError, [=, this] {
        const QString text = m_process.standardError();
        m_errorTaken += text;
        *log += text;
        if (log->count(QLatin1String("<- ")) < count)
            return;
        QObject::disconnect(*connection);
        act();
    });
}

QStringList ProgramRun::outLines() const
{
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList ProgramRun::errLines() const
{
    return err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QJsonObject ProgramRun::json() const
{
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

ProgramRun runProgram(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                      int limitMs, const std::function<void()> &whileRunning)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ProgramRun run;
    if (!process.waitForStarted(10000)) {
        qWarning("%s did not start", qPrintable(program));
        return run;
    }
    if (whileRunning)
        whileRunning();
    run.ended = waitUntil([&] { return process.state() == QProcess::NotRunning; }, limitMs);
    if (!run.ended) {
        process.kill();
        process.waitForFinished();
        qWarning("%s did not end: %s", qPrintable(program), qPrintable(arguments.join(QLatin1Char(' '))));
    }
    run.exitCode = run.ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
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
