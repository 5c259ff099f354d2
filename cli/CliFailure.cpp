/*
 * Gives failures the forms that leave the program: a fixed word for each kind, and a message that
 * can gain context on its way up. The words come from a switch over the enumeration, the kinds
 * that check can find from one shared list. A failure itself is never changed here; adding context
 * makes a copy.
 */
#include "cli/CliFailure.h"

QString kindName(FailureKind kind)
{
    switch (kind) {
    case FailureKind::Usage: return QStringLiteral("usage");
    case FailureKind::FileUnusable: return QStringLiteral("file_unusable");
    case FailureKind::PortUnusable: return QStringLiteral("port_unusable");
    case FailureKind::LineHeld: return QStringLiteral("line_held");
    case FailureKind::NoReply: return QStringLiteral("no_reply");
    case FailureKind::Refused: return QStringLiteral("refused");
    case FailureKind::BadReply: return QStringLiteral("bad_reply");
    case FailureKind::ValueNotTaken: return QStringLiteral("value_not_taken");
    case FailureKind::ClockOffset: return QStringLiteral("clock_offset");
    case FailureKind::ClockInvalid: return QStringLiteral("clock_invalid");
    case FailureKind::FirmwareBelowMinimum: return QStringLiteral("firmware_below_minimum");
    case FailureKind::FirmwareUnversioned: return QStringLiteral("firmware_unversioned");
    case FailureKind::ErrorBits: return QStringLiteral("error_bits");
    case FailureKind::DiffersFromReference: return QStringLiteral("differs_from_reference");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // that warns of unhandled enumerators can point at a new kind without a word.
    return QString();
}

const QList<FailureKind> &checkProblemKinds()
{
    // Built at the first call and shared from then on, so the returned reference stays valid.
    // Usage, FileUnusable and ValueNotTaken are left out.
    static const QList<FailureKind> kinds{
        FailureKind::PortUnusable,
        FailureKind::LineHeld,
        FailureKind::NoReply,
        FailureKind::Refused,
        FailureKind::BadReply,
        FailureKind::ClockOffset,
        FailureKind::ClockInvalid,
        FailureKind::FirmwareBelowMinimum,
        FailureKind::FirmwareUnversioned,
        FailureKind::ErrorBits,
        FailureKind::DiffersFromReference,
    };
    return kinds;
}

CliFailure CliFailure::within(const QString &context) const
{
    // A failure without a message stays one: it has nothing to report.
    if (context.isEmpty() || message.isEmpty())
        return *this;
    // "no reply" within "clock not read" becomes "clock not read: no reply"; status and kind stay,
    // so the exit status does not change.
    return {status, kind, context + QStringLiteral(": ") + message};
}
