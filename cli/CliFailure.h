#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Exit statuses of korva-cli.
enum ExitStatus : int {
    ExitSuccess = 0,
    ExitDevice = 1,   // the device refused or did not answer; diff found differences
    ExitUsage = 2,    // the command line cannot be understood
    ExitUnusable = 3, // the port or a file could not be used
};

// What went wrong, in a fixed vocabulary that programs read instead of the message: the "error_kind"
// of a JSON document, the kind of each problem that check finds and the label of its metrics.
enum class FailureKind {
    Usage,                // the command line cannot be understood
    FileUnusable,         // a file could not be read or written
    PortUnusable,         // the port cannot be opened, or went away
    LineHeld,             // flow control held the line: the command could not be sent
    NoReply,              // the device did not answer in time
    Refused,              // the device refused a command
    BadReply,             // a reply that cannot be believed: cut, malformed, or out of step with its command
    ValueNotTaken,        // the device took a write but reads back another value
    ClockOffset,          // the device's clock is further off the PC's than allowed
    ClockInvalid,         // the device's date and time name no moment of the PC's time zone
    FirmwareBelowMinimum, // the firmware is older than the minimum asked for
    FirmwareUnversioned,  // the firmware holds no version number to compare with the minimum
    ErrorBits,            // an error bit of a status word is set
    DiffersFromReference, // parameters differ from the reference configuration
};

// The kind as JSON and the metrics name it: "no_reply", "clock_offset".
QString kindName(FailureKind kind);

// The kinds of problem that check can find on a port, in the order the metrics file lists them: why a
// port is down or stopped answering, and the rules it breaks.
const QList<FailureKind> &checkProblemKinds();

// One failure of a run: how the process ends because of it, what kind it is and the one line that tells
// a person. Made where the failure happens and handed up to the end of the command, where it is
// reported once. An empty message reports nothing: the output has told it already (diff's differences).
struct CliFailure
{
    ExitStatus status = ExitSuccess;
    FailureKind kind = FailureKind::Usage;
    QString message;

    // The same failure with "context: " in front of its message (nothing added for an empty context or
    // to an empty message).
    CliFailure within(const QString &context) const;
};

inline CliFailure usageError(const QString &message)
{
    return {ExitUsage, FailureKind::Usage, message};
}

inline CliFailure fileError(const QString &message)
{
    return {ExitUnusable, FailureKind::FileUnusable, message};
}

// How a command ended: nothing when it succeeded, else its failure.
using CommandResult = std::optional<CliFailure>;

// A value, or the failure that kept it from being made.
template<typename T>
class Result
{
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(CliFailure failure) : m_failure(std::move(failure)) {}

    explicit operator bool() const { return m_value.has_value(); }
    T &operator*() { return *m_value; }
    const T &operator*() const { return *m_value; }
    T *operator->() { return &*m_value; }
    const T *operator->() const { return &*m_value; }

    // Only when there is no value.
    const CliFailure &failure() const { return m_failure; }

private:
    std::optional<T> m_value;
    CliFailure m_failure;
};
