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

// openForReading for a kind of file that no real one comes near maxBytes in size: a larger file is
// refused by its size before anything of it is read, so that a wrong file (a disk image, a log) costs
// neither time nor memory.
bool openBounded(QFile &file, qint64 maxBytes, QString *error);
// The whole content of such a file; one that has grown beyond maxBytes since it was opened is refused
// too, as no more than maxBytes + 1 bytes are ever read.
bool readBounded(const QString &path, qint64 maxBytes, QByteArray &bytes, QString *error);

// Why the tools will not write to path: its last part is a symbolic link, which would have them write
// to whatever file the link names. Empty when it is none.
QString linkRefusal(const QString &path);
// The words of that refusal, for a link that the system found.
QString linkNotFollowed(const QString &path);

// Opens path for appending, creating it. A link at the last part of path is refused, never followed,
// even one that appears after any earlier look (the system checks it as it opens).
bool openForAppend(QFile &file, QString *error);

// Asks the system to put what was written to the file on the disk itself before it returns, so that a
// power cut cannot lose it; false, with *error set, when the disk did not take it.
bool syncToDisk(QFile &file, QString *error);

// Puts the file at from in the place of to in one step: a reader of to sees the old file or the new
// one, never a part. A link at to is replaced itself; whatever it named is left as it was.
bool replaceFile(const QString &from, const QString &to, QString *error);

// Replaces the whole file at path with content in one step, through a new file of the same folder,
// readable by all (such as a file for another program to collect). A link at path is replaced itself,
// and so is never written through. Anything else that is no regular file is refused.
bool replaceWhole(const QString &path, QByteArrayView content, QString *error);

// Writes the new content of one file. A path whose last part is a link is refused (linkRefusal):
// whoever placed the link would decide which file is written. Where the folder allows it, the content
// goes to a copy that replaces the file in one step once complete; where the folder refuses new files
// but the file itself may be written, the file is written in place, and on a failure its old bytes
// are put back.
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
