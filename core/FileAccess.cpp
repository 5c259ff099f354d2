#include "core/FileAccess.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>

namespace FileAccess {

QString notAFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isFile())
        return QString();
    if (info.isDir())
        return QStringLiteral("%1 is a folder, not a file").arg(path);
    return QStringLiteral("%1 is not a regular file").arg(path);
}

bool openForReading(QFile &file, QString *error)
{
    QString refusal = notAFile(file.fileName());
    if (refusal.isEmpty() && !file.open(QIODevice::ReadOnly))
        refusal = QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
    if (refusal.isEmpty())
        return true;
    if (error)
        *error = refusal;
    return false;
}

bool openBounded(QFile &file, qint64 maxBytes, QString *error)
{
    if (!openForReading(file, error))
        return false;
    if (file.size() <= maxBytes)
        return true;
    file.close();
    if (error)
        *error = QStringLiteral("%1 is larger than %2 bytes, far more than any file of its kind; it is not read")
                     .arg(file.fileName())
                     .arg(maxBytes);
    return false;
}

bool readBounded(const QString &path, qint64 maxBytes, QByteArray &bytes, QString *error)
{
    QFile file(path);
    if (!openBounded(file, maxBytes, error))
        return false;
    bytes = file.read(maxBytes + 1);
    QString refusal;
    if (file.error() != QFileDevice::NoError)
        refusal = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
    else if (bytes.size() > maxBytes)
        refusal = QStringLiteral("%1 grew beyond %2 bytes while it was read; it is not used").arg(path).arg(maxBytes);
    if (refusal.isEmpty())
        return true;
    bytes.clear();
    if (error)
        *error = refusal;
    return false;
}

QString linkRefusal(const QString &path)
{
    return QFileInfo(path).isSymbolicLink() ? linkNotFollowed(path) : QString();
}

QString linkNotFollowed(const QString &path)
{
    return QStringLiteral("%1 is a symbolic link; it is not written through, so that the file it names is left "
                          "alone: name the file itself, or remove the link")
        .arg(path);
}

bool replaceWhole(const QString &path, QByteArrayView content, QString *error)
{
    const QFileInfo info(path);
    QString refusal;
    if (!info.isSymbolicLink())
        refusal = notAFile(path);
    if (!refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return false;
    }
    // The new file is made under a name of its own in the same folder (the system refuses to open an
    // existing name for it), so the rename below is one step on one file system.
    QTemporaryFile copy(QDir(info.absolutePath()).filePath(info.fileName() + QStringLiteral(".XXXXXX")));
    const auto failed = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, why);
        return false;
    };
    if (!copy.open())
        return failed(copy.errorString());
    if (!copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                             | QFileDevice::ReadOther)
        || copy.write(content.data(), content.size()) != content.size() || !copy.flush())
        return failed(copy.errorString());
    copy.close();
    QString why;
    if (!replaceFile(copy.fileName(), path, &why))
        return failed(why);
    copy.setAutoRemove(false); // it is the file at path now
    return true;
}

Writer::Writer(const QString &path) : m_path(path)
{
}

Writer::~Writer()
{
    // Content that was never committed must not stay: the copy is dropped by QSaveFile itself, the
    // file written in place gets its old bytes back.
    if (m_inPlace && m_file.isOpen())
        restoreInPlace();
}

bool Writer::fail(const QString &error)
{
    if (m_error.isEmpty())
        m_error = error;
    m_failed = true;
    if (m_copy)
        m_copy->cancelWriting();
    if (m_inPlace && m_file.isOpen())
        restoreInPlace();
    return false;
}

bool Writer::open(Start start)
{
    QString refusal = linkRefusal(m_path);
    if (refusal.isEmpty())
        refusal = notAFile(m_path);
    if (!refusal.isEmpty())
        return fail(refusal);

    const bool exists = QFileInfo::exists(m_path);
    m_copy = std::make_unique<QSaveFile>(m_path);
    if (m_copy->open(QIODevice::WriteOnly))
        return start == Start::Empty || !exists || copyExistingContent();

    // The folder refuses the copy (the user may not create files there), but the file itself may
    // still be writable. Unbuffered, so that every failure shows at the write that meets it.
    const QString copyError = QStringLiteral("cannot write %1: %2").arg(m_path, m_copy->errorString());
    m_copy.reset();
    if (!exists)
        return fail(copyError);
    m_file.setFileName(m_path);
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return fail(copyError);
    m_inPlace = true;
    m_oldSize = m_file.size();
    m_size = start == Start::FromExisting ? m_oldSize : 0;
    return true;
}

bool Writer::copyExistingContent()
{
    QFile in(m_copy->fileName());
    QString error;
    if (!openForReading(in, &error))
        return fail(error);
    constexpr qint64 ChunkSize = 64 * 1024;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(ChunkSize);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return fail(QStringLiteral("cannot read %1: %2").arg(m_path, in.errorString()));
        if (m_copy->write(chunk) != chunk.size())
            return fail(QStringLiteral("cannot write %1: %2").arg(m_path, m_copy->errorString()));
        m_size += chunk.size();
    }
    return true;
}

bool Writer::writeAt(qint64 offset, QByteArrayView bytes)
{
    if (m_failed || (!m_copy && !m_inPlace))
        return false;
    if (offset > m_size && !writeAt(m_size, QByteArray(offset - m_size, '\0')))
        return false;
    QFileDevice &out = m_inPlace ? static_cast<QFileDevice &>(m_file) : *m_copy;
    if (m_inPlace) {
        const qint64 oldEnd = std::min(offset + bytes.size(), m_oldSize);
        if (oldEnd > offset) {
            if (!m_file.seek(offset))
                return fail(QStringLiteral("cannot write %1: %2").arg(m_path, m_file.errorString()));
            const QByteArray old = m_file.read(oldEnd - offset);
            if (old.size() != oldEnd - offset)
                return fail(QStringLiteral("cannot read %1: %2").arg(m_path, m_file.errorString()));
            m_oldBytes.append(OldBytes{offset, old});
        }
    }
    if (!out.seek(offset) || out.write(bytes.data(), bytes.size()) != bytes.size())
        return fail(QStringLiteral("cannot write %1: %2").arg(m_path, out.errorString()));
    m_size = std::max(m_size, offset + bytes.size());
    return true;
}

bool Writer::commit()
{
    if (m_failed || (!m_copy && !m_inPlace))
        return false;
    if (m_copy) {
        // Bytes still in the write buffer meet a full disk only here; the copy must not replace the
        // file unless they all reached it.
        if (!m_copy->flush())
            return fail(QStringLiteral("cannot write %1: %2").arg(m_path, m_copy->errorString()));
        if (!m_copy->commit())
            return fail(QStringLiteral("cannot replace %1: %2").arg(m_path, m_copy->errorString()));
        m_copy.reset();
        return true;
    }
    if (m_size != m_oldSize && !m_file.resize(m_size))
        return fail(QStringLiteral("cannot write %1: %2").arg(m_path, m_file.errorString()));
    m_file.close();
    m_inPlace = false;
    return true;
}

void Writer::restoreInPlace()
{
    // Best effort: the old bytes go back where they were (they need no new room on the disk), then
    // the file is cut back to its old size.
    for (auto old = m_oldBytes.crbegin(); old != m_oldBytes.crend(); ++old) {
        if (m_file.seek(old->offset))
            m_file.write(old->bytes);
    }
    m_file.resize(m_oldSize);
    m_file.close();
    m_oldBytes.clear();
}

bool writeWhole(const QString &path, QByteArrayView content, QString *error)
{
    Writer writer(path);
    if (writer.open(Writer::Start::Empty) && writer.writeAt(0, content) && writer.commit())
        return true;
    if (error)
        *error = writer.errorString();
    return false;
}

} // namespace FileAccess
