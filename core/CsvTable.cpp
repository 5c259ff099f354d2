/*
 * Builds one CSV record from a list of cells. Each cell is neutralised before the quoting is
 * decided, so the added single quote ends up inside the double quotes: =A1,B1 is written as
 * "'=A1,B1".
 */
#include "core/CsvTable.h"

#include <QRegularExpression>

namespace CsvTable {

QString neutralised(const QString &cell)
{
    // Only a leading minus is accepted, so -5 stays a number while +5 gets the quote.
    static const QRegularExpression plainNumber(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    if (cell.isEmpty() || plainNumber.match(cell).hasMatch())
        return cell;
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!formulaStarts.contains(cell.front()))
        return cell;
    return QLatin1Char('\'') + cell;
}

QString row(const QStringList &cells)
{
    QStringList written;
    for (const QString &cell : cells) {
        QString text = neutralised(cell);
        if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\r'))
            || text.contains(QLatin1Char('\n'))) {
            text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            text = QLatin1Char('"') + text + QLatin1Char('"');
        }
        written.append(text);
    }
    return written.join(QLatin1Char(','));
}

} // namespace CsvTable
