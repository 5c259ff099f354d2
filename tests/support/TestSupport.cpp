/*
 * Holds the helpers the suites share: scripted message boxes, a simulated device process, a runner
 * for other programs, and small file, colour and waiting functions. Much of it rests on
 * waitUntil(), which keeps this process's event loop turning while a child process or a device
 * played by the test makes progress. The device's error output can be read only once, so
 * SimProcess puts aside what one method has read for another to return.
 */
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

#include <cmath>
#include <memory>
#include <utility>

// The box is recorded before onShow runs, so the callback already finds it in the list. Each box
// uses up one scripted answer, and the callback can still add one for the box being shown.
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

// Text put aside by whenCommandArrives() is older than what the process still holds, so it comes
// first. The exchange empties the store, so the same text is not returned twice.
QString SimProcess::standardError()
{
    return std::exchange(m_errorTaken, QString()) + m_process.standardError();
}

void SimProcess::whenCommandArrives(int count, const std::function<void()> &act)
{
    // Both objects are shared because the handler outlives this call. The connection needs a
    // holder of its own, since its value is known only after the handler has been built.
    auto log = std::make_shared<QString>();
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&m_process.process(), &QProcess::readyReadStandardError, [=, this] {
        const QString text = m_process.standardError();
        m_errorTaken += text;
        *log += text;
        // The count runs over the text gathered since this call, and one chunk may hold several
        // commands, hence the test for fewer instead of for an exact number.
        if (log->count(QLatin1String("<- ")) < count)
            return;
        // Disconnecting first keeps act to one call, even if it turns the event loop and more log
        // text arrives meanwhile.
        QObject::disconnect(*connection);
        act();
    });
}

namespace {

// A command as the device's log shows it, with \\, \", \r and \n for the backslash, the quote, CR
// and LF, back to its characters. A byte outside printable ASCII stays \xNN, as logged.
QString unescaped(const QString &logged)
{
    QString text;
    for (qsizetype i = 0; i < logged.size(); ++i) {
        if (logged[i] != QLatin1Char('\\') || i + 1 == logged.size()) {
            text += logged[i];
            continue;
        }
        // The character after the backslash is consumed with it, so a logged \\r gives a backslash
        // and the letter r, not a CR. A lone backslash at the very end is kept by the test above.
        const QChar escaped = logged[++i];
        if (escaped == QLatin1Char('r'))
            text += QLatin1Char('\r');
        else if (escaped == QLatin1Char('n'))
            text += QLatin1Char('\n');
        else if (escaped == QLatin1Char('x'))
            text += QStringLiteral("\\x"); // the byte's code stays as the log wrote it
        else
            text += escaped;
    }
    return text;
}

} // namespace

QStringList SimProcess::commandsReceived()
{
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/korva-cli");
    // The closing read marks the end of the log. If it fails, the list holds one explanatory
    // entry, so a comparison with the expected commands fails and shows why.
    if (runProgram(cli, {QStringLiteral("--port"), path(), QStringLiteral("versions")}).exitCode != 0)
        return {QStringLiteral("<no answer to the closing read of the versions>")};
    // Each line of the log: the time, "<-" and the command as it came, between quotes.
    static const QRegularExpression received(QStringLiteral("^\\S+ <- \"(.*)\"(  \\(silent: no reply\\))?$"),
                                             QRegularExpression::MultilineOption);
    QString log;
    QStringList commands;
    // The log is parsed again from its start in each round, because a line may arrive in pieces
    // and match only once it is complete.
    const bool complete = waitUntil([&] {
        log += standardError();
        commands.clear();
        for (auto match = received.globalMatch(log); match.hasNext();)
            commands << unescaped(match.next().captured(1));
        return !commands.isEmpty() && commands.last() == QLatin1String("v");
    });
    if (!complete)
        return commands << QStringLiteral("<the log did not show the closing read>");
    commands.removeLast();
    return commands;
}

QStringList SimProcess::writesReceived()
{
    // "R 9600" passes, while the read "r" and a bare "Z" do not. The log is used up here as in
    // commandsReceived(), so a second call to either sees only later commands.
    static const QRegularExpression write(QStringLiteral("^[A-Z] "));
    return commandsReceived().filter(write);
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
    // Output that is not valid JSON, or is not an object, gives an empty object.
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
    // This runs to its end before the wait begins, so its duration does not count towards limitMs.
    if (whileRunning)
        whileRunning();
    run.ended = waitUntil([&] { return process.state() == QProcess::NotRunning; }, limitMs);
    if (!run.ended) {
        process.kill();
        process.waitForFinished();
        qWarning("%s did not end: %s", qPrintable(program), qPrintable(arguments.join(QLatin1Char(' '))));
    }
    // The process's own code is used only after a normal exit; a crash or a kill gives -1. The
    // output is still collected in those cases, to help explain the failure.
    run.exitCode = run.ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QStringList textsOf(const RecordingPresenter &presenter)
{
    QStringList texts;
    for (const auto &box : presenter.shown)
        texts << box.text;
    return texts;
}

double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &colour) {
        // Undoes the sRGB gamma curve, since luminance is a weighted sum of linear light. Black on
        // white gives (1 + 0.05) / (0 + 0.05) = 21, the highest ratio possible.
        const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
    };
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    // The lighter colour is always the numerator, so the order of the arguments does not matter.
    return std::max(la, lb) / std::min(la, lb);
}

void hideRealPorts()
{
    // This also overwrites KORVA_COM1, so it has to run before openOn() or mapToPort(), not after
    // them.
    for (int n = 1; n <= 16; ++n)
        qputenv(QByteArray("KORVA_COM") + QByteArray::number(n), "/nonexistent/korva/" + QByteArray::number(n));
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

// Members are built in the order of their declaration, and each one here uses earlier ones: the
// session needs the context and the log, and the port and the exchange are references into the
// session. Reordering the declarations would break this.
LinkHarness::LinkHarness()
    : context(&presenter), session(context, &log), port(session.port()), exchange(session.exchange()),
      messages(context, session)
{
    context.Settings.LanguageOffset = 10000;
}

bool LinkHarness::openOn(const QString &devicePath, const QString &lineSettings, qint16 flowControl)
{
    // The variable has to be set before OpenPort(), which is given only the number 1 and not the
    // path.
    qputenv("KORVA_COM1", devicePath.toLocal8Bit());
    context.PortReady = port.OpenPort(1, lineSettings, flowControl);
    return context.PortReady;
}

bool waitUntil(const std::function<bool()> &condition, int limitMs)
{
    QDeadlineTimer deadline(limitMs);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The short sleep keeps the loop from using a whole processor while no events are pending.
        QThread::msleep(5);
    }
    // The condition is evaluated once more here, even after it has held, so it has to bear being
    // repeated.
    return condition();
}
