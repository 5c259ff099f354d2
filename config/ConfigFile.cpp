#include "config/ConfigFile.h"

#include "core/AnsiText.h"
#include "core/LineValue.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
    if (!lossless || LineValue::Check(text) || bytes.size() > recordLength - 2)
        return std::nullopt;
    QByteArray record(recordLength, '\0');
    record[0] = char(bytes.size() & 0xFF);
    record[1] = char((bytes.size() >> 8) & 0xFF);
    record.replace(2, bytes.size(), bytes);
    return record;
}

// Reads the record at offset into text. False, with text empty, when the record is bad.
bool readRecord(QFile &file, qint64 fileSize, qint64 offset, int recordLength, QString &text)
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

// Copies the whole existing file, if any, into out; size is set to the bytes copied.
bool copyExisting(const QString &path, QSaveFile &out, qint64 &size, QString &error)
{
    size = 0;
    QFile in(path);
    if (!in.exists())
        return true;
    if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
        return false;
    }
    constexpr qint64 ChunkSize = 64 * 1024;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(ChunkSize);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            error = in.errorString();
            return false;
        }
        if (out.write(chunk) != chunk.size()) {
            error = out.errorString();
            return false;
        }
        size += chunk.size();
    }
    return true;
}

// Writes bytes at offset; a gap between the current end and offset is filled with zero bytes.
bool writeAt(QSaveFile &out, qint64 &size, qint64 offset, const QByteArray &bytes)
{
    if (offset > size) {
        const QByteArray gap(offset - size, '\0');
        if (!out.seek(size) || out.write(gap) != gap.size())
            return false;
        size = offset;
    }
    if (!out.seek(offset) || out.write(bytes) != bytes.size())
        return false;
    size = std::max(size, offset + bytes.size());
    return true;
}

} // namespace

namespace ConfigFile {

bool Exists(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isHidden();
}

ReadResult ReadSection(const QString &path, const ConfigSection &section)
{
    ReadResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    result.opened = true;
    const qint64 fileSize = file.size();
    for (int i = 0; i < SectionSize; ++i) {
        if (!readRecord(file, fileSize, section.recordOffset(i), section.recordLength, result.texts[i]))
            result.badRecords.append(section.parameters[i].record);
        else if (LineValue::Check(result.texts[i]))
            result.refusedRecords.append(section.parameters[i].record);
    }
    return result;
}

WriteResult WriteSection(const QString &path, const ConfigSection &section, const SectionTexts &texts)
{
    WriteResult result;
    std::array<std::optional<QByteArray>, SectionSize> records;
    for (int i = 0; i < SectionSize; ++i) {
        records[i] = encodeRecord(texts[i], section.recordLength);
        if (!records[i])
            result.refusedRecords.append(section.parameters[i].record);
    }

    // The new content goes to a copy that replaces the file only once complete: the other section of
    // an existing file survives a full disk or a crash in the middle.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        result.error = out.errorString();
        return result;
    }
    qint64 size = 0;
    if (!copyExisting(path, out, size, result.error)) {
        out.cancelWriting();
        return result;
    }
    for (int i = 0; i < SectionSize; ++i) {
        if (records[i] && !writeAt(out, size, section.recordOffset(i), *records[i])) {
            result.error = out.errorString();
            out.cancelWriting();
            return result;
        }
    }
    if (!out.commit()) {
        result.error = out.errorString();
        return result;
    }
    result.saved = true;
    return result;
}

} // namespace ConfigFile
