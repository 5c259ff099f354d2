#include "cli/DeviceLink.h"

#include "core/AnsiText.h"
#include "core/ProgramTexts.h"
#include "core/TextTable.h"
#include "link/line/PortLine.h"
#include "link/ports/PortNames.h"
#include "link/ports/PortProblems.h"
#include "link/ports/PortWatcher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int MaxStrayBytesShown = 100;
// What a timer of this process may fire late on a busy machine, added to every listening time.
constexpr int SchedulingMarginMs = 2;
// How long a failing run listens for further replies to explain its failure: long enough for a
// device that sends its own reply a little after a stray one. Only a run that fails anyway waits it.
constexpr int ExplainListenMs = 30;

} // namespace

DeviceLink::DeviceLink(const PortChoice &choice, int timeoutMs, CliOutput *log)
    // No presenter: nobody is there to close a box, and the tool reports each failure as a line of its own.
    : m_choice(choice), m_timeoutMs(timeoutMs), m_context(nullptr),
      m_log(log ? std::make_unique<StderrTrafficLog>(*log) : nullptr), m_session(m_context, m_log.get())
{
    // The tool speaks English, whatever language the windows were last left in.
    m_context.setLanguageOffset(EnglishOffset);
    m_context.AppFolder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    m_session.exchange().TimerOut.setInterval(timeoutMs);
    m_session.port().setNetworkOptions(choice.network);
}

bool DeviceLink::open(QString &error, int waitSeconds)
{
    const QString path = m_choice.path.isEmpty() ? SerialPort::portNameFor(m_choice.portNumber) : m_choice.path;
    if (const std::optional<PortNames::Problem> unused =
            m_choice.path.isEmpty() ? PortNames::unusedBecause(m_choice.portNumber) : std::nullopt) {
        error = QStringLiteral("%1 is not used: in the ports file %2, %3")
                    .arg(m_choice.name, QDir::toNativeSeparators(PortNames::portsFilePath()),
                         PortNames::problemText(m_context, *unused));
        return false;
    }
    if (path.isEmpty()) {
        error = QStringLiteral("%1 names no serial device on this system; give its path with --port, set "
                               "KORVA_COM%2 to it, or map it in ports.conf")
                    .arg(m_choice.name)
                    .arg(m_choice.portNumber);
        m_portMissing = true;
        return false;
    }
    if (!LineSettings::parse(m_choice.lineSettings, m_choice.flowControl)) {
        error = QStringLiteral("cannot open %1: the line settings %2 are not valid (see --baud, --parity, --stop "
                               "and the settings file %3)")
                    .arg(m_choice.name, m_choice.lineSettings, SettingsFileName);
        return false;
    }
    const qint16 portNumber = m_choice.path.isEmpty() ? m_choice.portNumber : SerialPort::NoPortNumber;
    if (m_session.openUntil(portNumber, path, m_choice.lineSettings, m_choice.flowControl,
                            QDeadlineTimer(qint64(waitSeconds) * 1000)))
        return true;
    const QString waited = waitSeconds > 0 ? QStringLiteral(" within %1 s").arg(waitSeconds) : QString();
    // A network line's own failure says why (the server refused, did not answer, set another rate...).
    if (PortLine::isNetworkName(path)) {
        error = QStringLiteral("cannot open %1%2: %3").arg(m_choice.name, waited, m_session.port().openFailure());
        return false;
    }
    // The same reasons as the serial window gives, in English.
    const PortProblem problem =
        m_choice.path.isEmpty() ? PortProblem::diagnose(m_choice.portNumber) : PortProblem::diagnosePath(path);
    QString reason = problem.describe(m_context);
    if (problem.kind == PortProblem::Kind::None)
        reason = QStringLiteral("the port opens, but not with these settings (%1)").arg(m_session.port().openFailure());
    m_portMissing = problem.kind == PortProblem::Kind::Missing;
    error = QStringLiteral("cannot open %1 at %2%3: %4").arg(m_choice.name, m_choice.lineSettings, waited, reason);
    return false;
}

CliFailure DeviceLink::lastFailure() const
{
    CliFailure failure = exchangeFailure();
    const QString &errors = m_session.exchange().last().lineErrors;
    if (failure.status != ExitSuccess && !errors.isEmpty())
        failure.message += farLineErrorsNote(errors);
    return failure;
}

QString DeviceLink::farLineErrorsNote(const QString &errors) const
{
    return QStringLiteral("; the device server reported %1 on the device's line: is the device set to %2?")
        .arg(errors, m_choice.lineSettings);
}

CliFailure DeviceLink::exchangeFailure() const
{
    const CommandExchange::Result &last = m_session.exchange().last();
    const QString command = visible(last.command);
    switch (last.outcome) {
    case CommandExchange::Outcome::LineLost:
        return {ExitUnusable, FailureKind::PortUnusable,
                QStringLiteral("line lost: %1 went away during \"%2\" (adapter unplugged or device "
                               "side closed)")
                    .arg(m_choice.name, command)};
    case CommandExchange::Outcome::CommandTooLong:
        return {ExitDevice, FailureKind::Usage,
                QStringLiteral("\"%1\" on %2: %3")
                    .arg(command, m_choice.name, ProgramTexts::commandTooLong(m_context, last.command.size()))};
    case CommandExchange::Outcome::PortNotOpen:
        return {ExitUnusable, FailureKind::PortUnusable,
                QStringLiteral("the port %1 stopped working during \"%2\"").arg(m_choice.name, command)};
    case CommandExchange::Outcome::HeldByFlowControl:
        return {ExitDevice, FailureKind::LineHeld,
                QStringLiteral("flow control held the line on %1: \"%2\" could not be sent within %3 ms")
                    .arg(m_choice.name, command)
                    .arg(Line::HoldLimitMs + m_session.port().wireTimeMs(m_session.exchange().sentBytes().size()))};
    case CommandExchange::Outcome::NoReply:
        return {ExitDevice, FailureKind::NoReply,
                QStringLiteral("no reply from the device on %1 to \"%2\" within %3 ms")
                    .arg(m_choice.name, command)
                    .arg(m_timeoutMs)};
    case CommandExchange::Outcome::ReplyTooLong:
        return {ExitDevice, FailureKind::BadReply,
                QStringLiteral("the reply of the device on %1 to \"%2\" has no prompt within %3 bytes")
                    .arg(m_choice.name, command)
                    .arg(CommandExchange::BufferSize)};
    case CommandExchange::Outcome::Refused:
        if (last.refused())
            return {ExitDevice, FailureKind::Refused,
                    QStringLiteral("the device on %1 refused \"%2\" (reply \"%3\")")
                        .arg(m_choice.name, command, visible(last.replyText()))};
        if (last.replyText().startsWith(QLatin1Char('0')))
            return {ExitDevice, FailureKind::BadReply,
                    QStringLiteral("the reply of the device on %1 to \"%2\" ended before its prompt (reply \"%3\")")
                        .arg(m_choice.name, command, visible(last.replyText()))};
        // An echo of the command, or bytes that no reply begins with.
        return {ExitDevice, FailureKind::Refused,
                QStringLiteral("the reply of the device on %1 to \"%2\" does not begin with the result "
                               "mark 1 (reply \"%3\")")
                    .arg(m_choice.name, command, visible(last.replyText()))};
    case CommandExchange::Outcome::Busy:
        return {ExitDevice, FailureKind::PortUnusable,
                QStringLiteral("another exchange was running on %1 when \"%2\" was to be sent")
                    .arg(m_choice.name, command)};
    case CommandExchange::Outcome::Accepted:
    case CommandExchange::Outcome::NoPrompt: break;
    }
    return {ExitSuccess, FailureKind::Usage, QString()}; // the last exchange was accepted: nothing went wrong
}

QString DeviceLink::portsPresent()
{
    KorvaContext english(nullptr);
    english.setLanguageOffset(EnglishOffset);
    QStringList lines;
    for (qint16 number = PortNames::FirstPort; number <= PortNames::LastPort; ++number) {
        const PortProblem problem = PortProblem::diagnose(number);
        if (problem.kind == PortProblem::Kind::None)
            lines << QStringLiteral("Com%1 (%2) can be opened.").arg(number).arg(problem.path);
        else if (problem.kind != PortProblem::Kind::Missing)
            lines << problem.describe(english);
    }
    return lines.isEmpty() ? QStringLiteral("none among Com1 to Com16.") : lines.join(QLatin1Char(' '));
}

QString DeviceLink::lastReplyShown() const
{
    return QStringLiteral("the device on %1 sent \"%2\" to \"%3\"")
        .arg(m_choice.name, visible(m_session.exchange().last().replyText()),
             visible(m_session.exchange().last().command));
}

CliFailure DeviceLink::doubt(const QString &reason) const
{
    if (!m_session.port().isOpen())
        return {ExitUnusable, FailureKind::PortUnusable, reason};
    return {ExitDevice, FailureKind::BadReply, reason};
}

std::optional<CliFailure> DeviceLink::replyDoubt()
{
    if (auto doubt = wholeReplyDoubt())
        return doubt;
    return strayDoubt();
}

std::optional<CliFailure> DeviceLink::fieldsReplyDoubt(int fieldsRead, const std::optional<QString> &problem)
{
    if (auto doubt = wholeReplyDoubt())
        return doubt;
    if (holdsExtraFields(fieldsRead))
        return contentDoubt(lastReplyShown() + QStringLiteral(", which holds more fields than expected"));
    if (problem)
        return contentDoubt(*problem);
    return strayDoubt();
}

std::optional<CliFailure> DeviceLink::wholeReplyDoubt()
{
    const CommandExchange::Result &last = m_session.exchange().last();
    m_previousCommand = m_checkedCommand;
    m_checkedCommand = last.command;
    m_longestAnswerMs = std::max(m_longestAnswerMs, last.answerTimeMs);
    // Bytes that crossed a line with errors may not be the bytes the device sent.
    if (last.outcome == CommandExchange::Outcome::Accepted && !last.lineErrors.isEmpty())
        return doubt(lastReplyShown() + QStringLiteral(", which cannot be believed")
                     + farLineErrorsNote(last.lineErrors));
    if (last.outcome == CommandExchange::Outcome::Accepted)
        return std::nullopt;
    if (!m_session.port().isOpen())
        return doubt(QStringLiteral("the port %1 stopped working during \"%2\" (reply so far \"%3\")")
                         .arg(m_choice.name, visible(last.command), visible(last.replyText())));
    return doubt(lastReplyShown()
                 + QStringLiteral(", which did not end with the prompt '>' within %1 ms").arg(m_timeoutMs));
}

std::optional<CliFailure> DeviceLink::strayDoubt()
{
    const QByteArray stray = bytesAfterReply(0);
    if (!stray.isEmpty())
        return doubt(outOfStep(AnsiText::decode(stray), m_session.exchange().last().command));
    return std::nullopt;
}

CliFailure DeviceLink::contentDoubt(const QString &problem)
{
    const QByteArray stray =
        bytesAfterReply(std::max(ExplainListenMs + m_session.port().wireTimeMs(4), endOfRunListenMs()));
    if (stray.isEmpty())
        return doubt(problem);
    // Replies out of step: this one most likely answered the command before, whose own reply came
    // first; for the first command of the run, what followed is named.
    if (m_previousCommand.isEmpty())
        return doubt(outOfStep(AnsiText::decode(stray), m_session.exchange().last().command));
    return doubt(outOfStep(m_session.exchange().last().replyText(), m_previousCommand));
}

std::optional<CliFailure> DeviceLink::endOfRunDoubt()
{
    const QByteArray stray = bytesAfterReply(endOfRunListenMs());
    if (!stray.isEmpty())
        return doubt(outOfStep(AnsiText::decode(stray), m_session.exchange().last().command));
    return std::nullopt;
}

std::optional<CliFailure> DeviceLink::onlyReplyDoubt()
{
    if (auto doubt = replyDoubt())
        return doubt;
    return endOfRunDoubt();
}

int DeviceLink::endOfRunListenMs() const
{
    // The device answers the last command only once it has all of it: a reply taken while the command
    // was still leaving (a late or doubled one) leaves the window to start when the command has left.
    const Line &line = m_session.port();
    return line.msUntilSent() + 2 * m_longestAnswerMs + line.wireTimeMs(4) + SchedulingMarginMs;
}

QString DeviceLink::outOfStep(const QString &stray, const QString &command) const
{
    return QStringLiteral("the device on %1 sent \"%2\" after its reply to \"%3\": its replies do not match the "
                          "commands")
        .arg(m_choice.name, visible(stray), visible(command));
}

bool DeviceLink::holdsExtraFields(int fieldsRead) const
{
    // The last field read has taken its one blank with it: a further blank starts another field (an
    // empty one, or the rest of a value with blanks), and only the line ends may come before the prompt.
    ReplyFields fields = m_session.exchange().last().fields();
    for (int i = 0; i < fieldsRead; ++i)
        fields.NextField();
    return fields.moreThanLineEndsRemain();
}

QByteArray DeviceLink::bytesAfterReply(int listenMs)
{
    Line &line = m_session.port();
    line.collectPending();
    QDeadlineTimer quiet(listenMs, Qt::PreciseTimer);
    ReplyFramer stray(MaxStrayBytesShown);
    for (;;) {
        // A reply under way is awaited while its bytes keep coming, so that the message shows it whole.
        if (stray.takeFrom(line) > 0)
            quiet = QDeadlineTimer(std::max<qint64>(quiet.remainingTime(), line.wireTimeMs(4) + SchedulingMarginMs),
                                   Qt::PreciseTimer);
        if (stray.done() || !line.isOpen() || quiet.hasExpired())
            return stray.bytes();
        QEventLoop loop;
        QTimer::singleShot(std::max<qint64>(1, quiet.remainingTime()), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        QObject::connect(&line, &Line::activity, &loop, &QEventLoop::quit);
        loop.exec();
    }
}
