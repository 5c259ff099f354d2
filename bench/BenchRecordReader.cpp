/*
 * Reads a JSON Lines record back into entries. read fetches the file, up to a size limit, and
 * passes its bytes to parse, which hands each line's object to BenchEntry::fromJson and then keeps
 * the entry, counts a cut last line or gives up on the whole record.
 */
#include "bench/BenchRecordReader.h"

#include "core/FileAccess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace BenchRecordReader {

std::optional<BenchRecordContents> parse(const QByteArray &bytes, QString *error)
{
    BenchRecordContents contents;
    // Bytes that end with a line end give an empty last piece, which is skipped below, so two
    // ended lines make three pieces and two entries.
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
        QString problem;
        std::optional<BenchEntry> entry;
        if (parseError.error != QJsonParseError::NoError || !document.isObject())
            problem = QStringLiteral("not a JSON object");
        else
            entry = BenchEntry::fromJson(document.object(), &problem);
        // Tested before the position, so a last entry that lacks nothing but its line end is kept
        // and not counted as cut.
        if (entry) {
            contents.entries.append(*entry);
            continue;
        }
        // The last piece of the split is what follows the last line end: a line never ended.
        if (i == lines.size() - 1) {
            ++contents.cutLines;
            continue;
        }
        if (error)
            *error = QStringLiteral("line %1 is not an entry of the bench's record: %2").arg(i + 1).arg(problem);
        return std::nullopt;
    }
    return contents;
}

std::optional<BenchRecordContents> read(const QString &path, QString *error)
{
    QByteArray bytes;
    // Collected apart from *error so that the path can be put in front, and because error may be
    // null.
    QString problem;
    if (!FileAccess::readBounded(path, MaxBytes, bytes, &problem)) {
        if (error)
            *error = QStringLiteral("cannot read the record %1: %2").arg(path, problem);
        return std::nullopt;
    }
    auto contents = parse(bytes, &problem);
    if (!contents && error)
        *error = QStringLiteral("%1: %2").arg(path, problem);
    return contents;
}

} // namespace BenchRecordReader
