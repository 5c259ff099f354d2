/*
 * Pulls command and option names out of a program's help text by its layout alone, so the results
 * depend on headings, indentation and dashes. Both functions keep the order of finding and work
 * without shared state.
 */
#include "tests/support/CliHelp.h"

#include <QRegularExpression>

namespace CliHelp {

QStringList commands(const QString &generalHelp)
{
    QStringList names;
    // The marker is 11 characters long, hence the 11 skipped below; without it the result is
    // empty.
    const qsizetype list = generalHelp.indexOf(QLatin1String("\nCommands:\n"));
    if (list < 0)
        return names;
    // The list ends at its first line that is not indented.
    for (const QString &line : generalHelp.mid(list + 11).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("  ")))
            break;
        // Deeper lines carry on the entry above: the summary of a call too long for its column.
        if (line.startsWith(QLatin1String("   ")))
            continue;
        names.append(line.trimmed().section(QLatin1Char(' '), 0, 0));
    }
    return names;
}

QStringList options(const QString &help)
{
    QStringList names;
    // The lookbehind rejects dashes inside a word or a longer run: "a--bc" gives nothing.
    static const QRegularExpression longOption(QStringLiteral("(?<![\\w-])--[a-z][a-z0-9-]*[a-z0-9]"));
    for (const QRegularExpressionMatch &match : longOption.globalMatch(help)) {
        if (!names.contains(match.captured()))
            names.append(match.captured());
    }
    static const QRegularExpression shortOption(QStringLiteral("(?<![\\w-])-[a-zA-Z](?![\\w-])"));
    static const QRegularExpression optionLine(QStringLiteral("^ +-[a-zA-Z],"));
    for (const QString &line : help.split(QLatin1Char('\n'))) {
        // Short options count only on usage lines and entries such as "  -p, --port", so a dash
        // and letter in prose is not taken for one.
        if (!line.startsWith(QLatin1String("Usage:")) && !optionLine.match(line).hasMatch())
            continue;
        for (const QRegularExpressionMatch &match : shortOption.globalMatch(line)) {
            if (!names.contains(match.captured()))
                names.append(match.captured());
        }
    }
    return names;
}

} // namespace CliHelp
