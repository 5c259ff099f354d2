#pragma once

#include "app/KorvaContext.h"

#include <QString>

// Messages of the program that the text table does not hold: refusals that protect the device link
// from texts it cannot carry. Italian when the language offset is 0, English otherwise.
namespace ProgramTexts {

inline QString pick(const KorvaContext &context, const QString &italian, const QString &english)
{
    return context.LanguageOffset() == 0 ? italian : english;
}

inline QString commandTooLong(const KorvaContext &context, qsizetype length)
{
    return pick(context,
                QStringLiteral("Comando troppo lungo (%1 caratteri, al massimo 99): non inviato.").arg(length),
                QStringLiteral("Command too long (%1 characters, at most 99): not sent.").arg(length));
}

// A value typed into a configuration window that one command cannot carry.
inline QString valueTooLong(const KorvaContext &context, const QString &label, qsizetype maxLength)
{
    return pick(context,
                QStringLiteral("Valore troppo lungo per \"%1\" (al massimo %2 caratteri): configurazione non inviata.")
                    .arg(label)
                    .arg(maxLength),
                QStringLiteral("Value too long for \"%1\" (at most %2 characters): configuration not sent.")
                    .arg(label)
                    .arg(maxLength));
}

} // namespace ProgramTexts
