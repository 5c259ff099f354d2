#pragma once

#include <QString>
#include <QStringList>

// Rows of comma-separated values (RFC 4180) for the spreadsheets in which plants keep their inventories.
namespace CsvTable {

// A cell that a spreadsheet would take for a formula (one that begins with '=', '+', '-' or '@', or with
// a tab or a carriage return before such a character) shown as the text it is: a single quote is put in
// front, which spreadsheets take as "this cell is text" and do not show. A plain number ("-0.250") is
// left alone, so that a negative clock offset stays a number.
QString neutralised(const QString &cell);

// One record without its line end (CR LF, which the caller writes): every cell neutralised, a cell
// holding a comma, a double quote, a CR or an LF put in double quotes with its quotes doubled, the cells
// joined by commas.
QString row(const QStringList &cells);

} // namespace CsvTable
