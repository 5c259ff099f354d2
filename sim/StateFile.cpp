#include "sim/StateFile.h"

#include <QFile>
#include <QSaveFile>

namespace {

// Printable bytes written as they are; a blank is encoded so that no editor can strip it off a value's end.
const QByteArray KeptAsTyped = QByteArray("!\"#$&'()*+,-./:;<=>?@[\\]^_`{|}~");

} // namespace

StateFile::StateFile(QString path)
    : m_path(std::move(path))
{
}

bool StateFile::load(DeviceParameters &parameters, QStringList *warnings, QString *error) const
{
    QFile file(m_path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the state file %1: %2").arg(m_path, file.errorString());
        return false;
    }
    int lineNumber = 0;
    while (!file.atEnd()) {
        ++lineNumber;
        QByteArray line = file.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype equals = line.indexOf('=');
        const char letter = equals < 0 ? 0 : DeviceParameters::letterNamed(line.left(equals));
        const QString where = QStringLiteral("%1 line %2").arg(m_path).arg(lineNumber);
        if (letter == 0) {
            warnings->append(QStringLiteral("%1: not a parameter, skipped").arg(where));
            continue;
        }
        const QByteArray value = QByteArray::fromPercentEncoding(line.mid(equals + 1));
        if (!parameters.write(letter, value))
            warnings->append(QStringLiteral("%1: the board would refuse this %2, the default is kept")
                                 .arg(where, QLatin1String(DeviceParameters::nameOf(letter))));
    }
    return true;
}

bool StateFile::save(const DeviceParameters &parameters, QString *error) const
{
    QByteArray text = "# korva-sim: the parameters of the simulated board\n";
    for (const char letter : DeviceParameters::WriteLetters) {
        text += DeviceParameters::nameOf(letter);
        text += '=';
        text += parameters.value(letter).toPercentEncoding(KeptAsTyped);
        text += '\n';
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        *error = QStringLiteral("cannot write the state file %1: %2").arg(m_path, file.errorString());
        return false;
    }
    return true;
}
