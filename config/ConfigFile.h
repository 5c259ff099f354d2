#pragma once

#include "config/ConfigParameters.h"

#include <QIODevice>
#include <QList>
#include <QString>

// The configuration file (*.CNF): fixed-size records, one text each. Record n of length L starts at
// byte (n - 1) * L and holds a little-endian 16-bit byte count, the text in Windows-1252 and padding.
// The communication section is records 1-7 of 10 bytes (bytes 0-69), the saving section records
// 11-17 of 100 bytes (bytes 1000-1699); one file can hold both, and each is read and written without
// touching anything else in the file.
namespace ConfigFile {

inline const QString DefaultName = QStringLiteral("CONF_KORVA.CNF");

// The most that a configuration file of either form may hold. A record file holds at most 1,700 bytes
// and a text form a few hundred; a file many times that size is some other file named by mistake, and
// is refused by its size before it is read.
constexpr qint64 MaxFileBytes = 64 * 1024;

// True when path names an ordinary file that is not hidden; folders and hidden files count as absent.
bool exists(const QString &path);

struct ReadResult
{
    bool opened = false;
    QString error;         // why the file was not opened: not a file, larger than MaxFileBytes, ...
    SectionTexts texts;    // records beyond the end of the file, and records that failed, are empty
    QList<int> badRecords; // record numbers that could not be read
    // Records that read well but hold a value that the device can never be given (LineValue): a file
    // holding one is not loaded. Their texts are kept, to say what is wrong.
    QList<int> refusedRecords;
    bool ok() const { return opened && badRecords.isEmpty() && refusedRecords.isEmpty(); }
};

// Reads the section's seven records of a file of at most MaxFileBytes (a larger one is not opened). A
// record beyond the end of the file is an empty text. A record whose length field exceeds what the
// record can hold, or that the file holds only in part, is a bad record: nothing outside the record is
// ever read.
ReadResult readSection(const QString &path, const ConfigSection &section);
// The same from a file already open for reading.
ReadResult readSection(QIODevice &file, const ConfigSection &section);

struct WriteResult
{
    bool saved = false;        // the file now holds every record that was not refused
    QList<int> refusedRecords; // texts too long for their record, or that could never reach the device
    QString error;             // why the file could not be written, when not saved
    bool ok() const { return saved && refusedRecords.isEmpty(); }
};

// Writes the section's seven records in place: every other byte of an existing file keeps its value,
// a file too short is extended with zero bytes, a missing file is created. A refused record keeps its
// old bytes while the others are written. Where the folder allows it the new content replaces the
// file in one step; in a folder the user may not write to, a writable file is written in place. A
// failure at any point leaves the old file whole, and anything but a regular file is refused, a
// symbolic link included.
WriteResult writeSection(const QString &path, const ConfigSection &section, const SectionTexts &texts);

} // namespace ConfigFile
