// The configuration file reader and writer. For each section:
// - the reader never looks outside its records: changing every other byte of the file (its size kept)
//   changes nothing that is read;
// - what reads without error is written back, to a real file in a scratch folder, and read again to
//   the same texts, and the write leaves every byte outside the section's records as it was (for one
//   input in sixteen: files are slow).

#include "FuzzCheck.h"
#include "config/ConfigFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

QString scratchFolder()
{
    // Memory-backed when the system has it: the harness writes a few files for every input.
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                    ? QStringLiteral("/dev/shm/korva-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/korva-fuzz-XXXXXX"));
    return folder.path();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size(),
               "the scratch file cannot be written");
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly), "the scratch file cannot be read");
    return file.readAll();
}

bool insideRecords(const ConfigSection &section, qint64 offset)
{
    for (int i = 0; i < SectionSize; ++i) {
        const qint64 start = section.recordOffset(i);
        if (offset >= start && offset < start + section.recordLength)
            return true;
    }
    return false;
}

ConfigFile::ReadResult readBytes(const QByteArray &content, const ConfigSection &section)
{
    QBuffer buffer;
    buffer.setData(content);
    FUZZ_CHECK(buffer.open(QIODevice::ReadOnly), "a buffer does not open");
    return ConfigFile::readSection(buffer, section);
}

void checkSection(const QString &path, const QByteArray &content, const ConfigSection &section)
{
    const ConfigFile::ReadResult read = readBytes(content, section);

    QByteArray elsewhere = content;
    for (qsizetype i = 0; i < elsewhere.size(); ++i) {
        if (!insideRecords(section, i))
            elsewhere[i] = char(~elsewhere[i]);
    }
    const ConfigFile::ReadResult again = readBytes(elsewhere, section);
    FUZZ_CHECK(again.texts == read.texts && again.badRecords == read.badRecords,
               "the reader took bytes from outside its records");

    // Written back through the file code, on a real file. Files cost a thousand times what the reader
    // does, so one input in sixteen is written back, chosen by its content so that a finding repeats.
    if (!read.ok() || qHash(content) % 16 != 0)
        return;
    writeFile(path, content);
    const ConfigFile::WriteResult written = ConfigFile::writeSection(path, section, read.texts);
    FUZZ_CHECK(written.ok(), "texts that were read cannot be written back");
    const QByteArray after = readFile(path);
    const qint64 sectionEnd = section.recordOffset(SectionSize - 1) + section.recordLength;
    FUZZ_CHECK(after.size() == std::max<qint64>(content.size(), sectionEnd), "the write changed the file's size");
    for (qsizetype i = 0; i < content.size(); ++i) {
        if (!insideRecords(section, i))
            FUZZ_CHECK(after[i] == content[i], "the write changed a byte outside its records");
    }
    const ConfigFile::ReadResult reread = ConfigFile::readSection(path, section);
    FUZZ_CHECK(reread.ok() && reread.texts == read.texts, "texts written back read differently");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString path = scratchFolder() + QStringLiteral("/fuzz.CNF");
    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const ConfigSection *section : allSections())
        checkSection(path, content, *section);
    return 0;
}
