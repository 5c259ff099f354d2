#include "config/ConfigFile.h"

#include "core/AnsiText.h"
#include "core/FileAccess.h"
#include "core/LineValue.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

// The bytes of one record, or nothing when the text cannot be stored in it.
std::optional<QByteArray> encodeRecord(const QString &text, int recordLength)
{
    bool lossless = false;
    const QByteArray bytes = AnsiText::encode(text, &lossless);
    // A character that Windows-1252 lacks would come back as another one: refusing the record keeps
    // the file from holding a value that differs from what the user sees. A value that the device
    // could never be given would make the file one that no load accepts.
    if (!lossless || LineValue::check(text) || bytes.size() > recordLength - 2)
        return std::nullopt;
    QByteArray record(recordLength, '\0');
    record[0] = char(bytes.size() & 0xFF);
    record[1] = char((bytes.size() >> 8) & 0xFF);
    record.replace(2, bytes.size(), bytes);
    return record;
}

// Reads the record at offset into text. False, with text empty, when the record is bad.
bool readRecord(QIODevice &file, qint64 fileSize, qint64 offset, int recordLength, QString &text)
{
    text.clear();
    if (offset >= fileSize)
        return true; // beyond the end: an empty text, as in a file that holds only the other section
    if (fileSize - offset < recordLength || !file.seek(offset))
        return false;
    const QByteArray record = file.read(recordLength);
    if (record.size() != recordLength)
        return false;
    const int length = quint8(record[0]) | (quint8(record[1]) << 8);
    if (length > recordLength - 2)
        return false;
    text = AnsiText::decode(QByteArrayView(record).sliced(2, length));
    return true;
}

} // namespace

namespace ConfigFile {

bool exists(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isHidden();
}

ReadResult readSection(const QString &path, const ConfigSection &section)
{
    QFile file(path);
    ReadResult refused;
    if (!FileAccess::openBounded(file, MaxFileBytes, &refused.error))
        return refused;
    return readSection(file, section);
}

ReadResult readSection(QIODevice &file, const ConfigSection &section)
{
    ReadResult result;
    result.opened = true;
    const qint64 fileSize = file.size();
    for (int i = 0; i < SectionSize; ++i) {
        if (!readRecord(file, fileSize, section.recordOffset(i), section.recordLength, result.texts[i]))
            result.badRecords.append(section.parameters[i].record);
        else if (LineValue::check(result.texts[i]))
            result.refusedRecords.append(section.parameters[i].record);
    }
    return result;
}

WriteResult writeSection(const QString &path, const ConfigSection &section, const SectionTexts &texts)
{
    WriteResult result;
    std::array<std::optional<QByteArray>, SectionSize> records;
    for (int i = 0; i < SectionSize; ++i) {
        records[i] = encodeRecord(texts[i], section.recordLength);
        if (!records[i])
            result.refusedRecords.append(section.parameters[i].record);
    }

    // Where the folder allows it, the new content goes to a copy that replaces the file only once
    // complete, so the other section of an existing file survives a full disk or a crash.
    FileAccess::Writer out(path);
    bool written = out.open(FileAccess::Writer::Start::FromExisting);
    for (int i = 0; i < SectionSize && written; ++i) {
        if (records[i])
            written = out.writeAt(section.recordOffset(i), *records[i]);
    }
    if (!written || !out.commit()) {
        result.error = out.errorString();
        return result;
    }
    result.saved = true;
    return result;
}

} // namespace ConfigFile
