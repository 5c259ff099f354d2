/*
 * Keeps the board's parameters between runs as text, one name=value line each. Loading reads the
 * whole content before any value is written to the caller's parameters, so a file that cannot be
 * read changes none of them. Saving builds the whole text first and hands it over in one piece.
 * The percent-encoding applied on the way out is undone on the way in.
 */
#include "sim/StateFile.h"

#include "core/FileAccess.h"

#include <QFile>

namespace {

// Printable bytes written as they are; a blank is encoded so that no editor can strip it off a value's end.
const QByteArray KeptAsTyped = QByteArray("!\"#$&'()*+,-./:;<=>?@[\\]^_`{|}~");

} // namespace

StateFile::StateFile(QString path) : m_path(std::move(path))
{
}

bool StateFile::load(DeviceParameters &parameters, QStringList *warnings, QString *error) const
{
    QFile file(m_path);
    // A missing file is no error: the parameters stay as the caller passed them.
    if (!file.exists())
        return true;
    QString why;
    if (!FileAccess::openForReading(file, &why)) {
        *error = QStringLiteral("state file: %1").arg(why);
        return false;
    }
    const QByteArray content = file.readAll();
    // readAll() returns whatever it got even when reading fails, so only this check tells a
    // truncated read from a short file.
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("state file: cannot read %1: %2").arg(m_path, file.errorString());
        return false;
    }
    parse(content, m_path, parameters, warnings);
    return true;
}

void StateFile::parse(const QByteArray &content, const QString &name, DeviceParameters &parameters,
                      QStringList *warnings)
{
    const QList<QByteArray> lines = content.split('\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        QByteArray line = lines[index];
        // With CRLF line ends, the carriage return would otherwise become part of the value.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // The first '=' splits the line, so a value may itself contain '=', which is written
        // unencoded.
        const qsizetype equals = line.indexOf('=');
        const char letter = equals < 0 ? 0 : DeviceParameters::letterNamed(line.left(equals));
        const QString where = QStringLiteral("%1 line %2").arg(name).arg(index + 1);
        if (letter == 0) {
            warnings->append(QStringLiteral("%1: not a parameter, skipped").arg(where));
            continue;
        }
        const QByteArray value = QByteArray::fromPercentEncoding(line.mid(equals + 1));
        if (!parameters.write(letter, value))
            warnings->append(QStringLiteral("%1: the board would refuse this %2, the default is kept")
                                 .arg(where, QLatin1String(DeviceParameters::nameOf(letter))));
    }
}

QByteArray StateFile::text(const DeviceParameters &parameters)
{
    QByteArray text = "# korva-sim: the parameters of the simulated board\n";
    for (const char letter : DeviceParameters::WriteLetters) {
        text += DeviceParameters::nameOf(letter);
        text += '=';
        // '%' is not among the kept characters, so "5% a" goes out as "5%25%20a"; a line feed
        // becomes %0A and cannot split the line.
        text += parameters.value(letter).toPercentEncoding(KeptAsTyped);
        text += '\n';
    }
    return text;
}

bool StateFile::save(const DeviceParameters &parameters, QString *error) const
{
    QString why;
    if (!FileAccess::writeWhole(m_path, text(parameters), &why)) {
        *error = QStringLiteral("state file: %1; the file keeps its previous content").arg(why);
        return false;
    }
    return true;
}
