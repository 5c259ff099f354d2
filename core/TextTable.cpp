/*
 * Loads the compiled-in tab-separated resource into one hash keyed by text id plus language
 * offset, and answers lookups from it.
 */
#include "core/TextTable.h"

#include <QFile>
#include <QStringList>

const TextTable &TextTable::instance()
{
    // Built on the first call and shared from then on. If the resource cannot be opened the table
    // stays empty and lookups find nothing.
    static const TextTable table = [] {
        QFile file(QStringLiteral(":/texts.tsv"));
        if (!file.open(QIODevice::ReadOnly))
            return TextTable();
        return fromTsv(QString::fromUtf8(file.readAll()));
    }();
    return table;
}

std::optional<QString> TextTable::lookup(int fullId) const
{
    const auto it = m_texts.constFind(fullId);
    if (it == m_texts.constEnd())
        return std::nullopt;
    return *it;
}

TextTable TextTable::fromTsv(const QString &source)
{
    TextTable table;
    const QStringList lines = source.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() != 3)
            continue;
        bool ok = false;
        const int id = fields[0].toInt(&ok);
        if (!ok)
            continue;
        // Row 12 is stored under 12 and 10012; a later row with the same id replaces both.
        table.m_texts.insert(ItalianOffset + id, fields[1]);
        table.m_texts.insert(EnglishOffset + id, fields[2]);
    }
    return table;
}
