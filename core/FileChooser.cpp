/*
 * Cuts a stored filter string at its bars, takes the parts in pairs and builds one dialog filter
 * from each pair that has a pattern.
 */
#include "core/FileChooser.h"

#include <QStringList>

QStringList fileDialogFilters(const QString &barSeparated)
{
    QStringList filters;
    const QStringList parts = barSeparated.split(QLatin1Char('|'));
    // A last description without a pattern part is left out: "Log|*.log|All" gives one entry.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        // Several patterns of one entry are separated by semicolons in the stored form.
        QStringList patternList;
        for (const QString &pattern : parts[i + 1].split(QLatin1Char(';'))) {
            if (!pattern.trimmed().isEmpty())
                patternList.append(pattern.trimmed());
        }
        const QString patterns = patternList.join(QLatin1Char(' '));
        if (patterns.isEmpty())
            continue;
        const QString bracketed = QStringLiteral("(%1)").arg(patterns);
        // The trim serves an empty description: "(*.log)" then has no leading blank.
        filters.append(description.endsWith(bracketed) ? description
                                                       : QStringLiteral("%1 %2").arg(description, bracketed).trimmed());
    }
    return filters;
}
