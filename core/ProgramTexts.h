#pragma once

#include "core/KorvaContext.h"
#include "core/LineValue.h"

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
    return pick(context, QStringLiteral("Comando troppo lungo (%1 caratteri, al massimo 99): non inviato.").arg(length),
                QStringLiteral("Command too long (%1 characters, at most 99): not sent.").arg(length));
}

// A "z" reply field that cannot be a 16-bit status word; the reading is not shown.
inline QString statusOutOfRange(const KorvaContext &context, const QString &wordName, const QString &field)
{
    return pick(
        context,
        QStringLiteral("%1: il valore ricevuto \"%2\" non \u00e8 una parola di stato a 16 bit; lettura non mostrata.")
            .arg(wordName, field),
        QStringLiteral("%1: the received value \"%2\" is not a 16-bit status word; reading not shown.")
            .arg(wordName, field));
}

// Conferma of the serial window while one of its lists has no entry selected (no port found, or a
// stored value that none of the entries matches); nothing is opened. caption is the list's caption.
inline QString nothingChosen(const KorvaContext &context, const QString &caption)
{
    const QString label = LineValue::fieldName(caption);
    return pick(context,
                QStringLiteral("Nessun valore scelto per \"%1\": la linea seriale non \u00e8 stata aperta.").arg(label),
                QStringLiteral("No value chosen for \"%1\": the serial line was not opened.").arg(label));
}

} // namespace ProgramTexts
