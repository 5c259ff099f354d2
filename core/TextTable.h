#pragma once

#include <QHash>
#include <QString>
#include <optional>

// Program title shown in front of every window caption and as the title of every message box.
inline const QString AppTitle = QStringLiteral("Conf_KORVA 4.5");

// Offsets added to every text id to choose the language of a lookup.
constexpr int ItalianOffset = 0;
constexpr int EnglishOffset = 10000;

// The bilingual text table compiled into the program. Item N holds its Italian text under id N and its
// English text under id N + 10000.
class TextTable
{
public:
    static const TextTable &instance();

    // The text of a full id (the caller has already added the language offset), or nothing when the table
    // has no such entry.
    std::optional<QString> lookup(int fullId) const;

    int entryCount() const { return int(m_texts.size()); }

    // Builds a table from the tab-separated source (id, Italian, English per line). Lines that do not
    // hold three fields and a numeric id are skipped.
    static TextTable fromTsv(const QString &source);

private:
    QHash<int, QString> m_texts;
};
