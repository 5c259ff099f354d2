#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QList>
#include <QSaveFile>
#include <QString>

#include <memory>

// The small files the tools keep (settings, configuration records, the simulated board's state) are
// read and written through here, so that a path that is not a file is refused before anything opens
// it (a FIFO would block the open for ever), and a write that fails leaves the old file as it was and
// is reported, never taken for success.
namespace FileAccess {

// Empty when path names a regular file, a link to one, or nothing yet; otherwise why it is no file.
QString notAFile(const QString &path);

// Opens an existing regular file for reading; false, with *error set, for anything else.
bool openForReading(QFile &file, QString *error);

// Writes the new content of one file. Where the folder allows it, the content goes to a copy that
// replaces the file in one step once complete; where the folder refuses new files but the file
// itself may be written, the file is written in place, and on a failure its old bytes are put back.
class Writer
{
public:
    enum class Start {
        Empty,        // the file gets exactly the bytes written
        FromExisting, // the file keeps its bytes where none are written
    };

    explicit Writer(const QString &path);
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    bool open(Start start);
    // Bytes at offset; a gap between the current end and offset is filled with zero bytes.
    bool writeAt(qint64 offset, QByteArrayView bytes);
    // True only when every byte reached the file; otherwise the old file is left (or put back).
    bool commit();

    const QString &errorString() const { return m_error; }

private:
    bool fail(const QString &error);
    bool copyExistingContent();
    void restoreInPlace();

    struct OldBytes
    {
        qint64 offset;
        QByteArray bytes;
    };

    QString m_path;
    std::unique_ptr<QSaveFile> m_copy; // the safe replace
    QFile m_file;                      // the file itself, when written in place
    bool m_inPlace = false;
    bool m_failed = false;
    qint64 m_oldSize = 0;
    qint64 m_size = 0;          // the size the new content has so far
    QList<OldBytes> m_oldBytes; // in place: what the writes covered, to put back on a failure
    QString m_error;
};

// Replaces the whole file with content.
bool writeWhole(const QString &path, QByteArrayView content, QString *error);

} // namespace FileAccess
