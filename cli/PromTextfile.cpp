/*
 * Turns the results of a check into metrics text and puts that text in a folder. render() appends
 * to a single string which each Family holds by reference; a Family writes its header as soon as
 * it is constructed, so the samples of one must be added before the next is declared. A reading
 * that a port lacks gives no sample rather than a zero. write() takes the finished text as it is
 * and does not call fileNameProblem(), so the name has to be tested beforehand.
 */
#include "cli/PromTextfile.h"

#include "cli/DeviceReadings.h"
#include "core/AnsiText.h"
#include "core/FileAccess.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// A label value in double quotes: backslash, double quote and line feed escaped.
QString labelValue(QString text)
{
    // Backslashes must go first: the later replacements insert backslashes of their own, and
    // doubling those would turn an escaped quote into \\" and end the value early.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Only the values are escaped; names go in as given. The pair port and COM5 gives {port="COM5"}.
QString labels(const QList<std::pair<QString, QString>> &pairs)
{
    QStringList parts;
    for (const auto &[name, value] : pairs)
        parts.append(name + QLatin1Char('=') + labelValue(value));
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

// One metric family: its HELP and TYPE lines, then the samples that series() adds.
class Family
{
public:
    Family(QString &text, const char *name, const char *help) : m_text(text), m_name(QLatin1String(name))
    {
        // One arg() call with both texts fills the two %1 places and leaves any % within help
        // alone.
        m_text += QStringLiteral("# HELP %1 %2\n# TYPE %1 gauge\n").arg(m_name, QLatin1String(help));
    }
    void sample(const QList<std::pair<QString, QString>> &labelPairs, const QString &value)
    {
        m_text += m_name + (labelPairs.isEmpty() ? QString() : labels(labelPairs)) + QLatin1Char(' ') + value
                  + QLatin1Char('\n');
    }

private:
    // The caller's string, which must outlive the family.
    QString &m_text;
    QString m_name;
};

QString number(double value)
{
    // Fixed notation keeps a large timestamp out of exponent form; 1.5 gives "1.500".
    return QString::number(value, 'f', 3);
}

std::pair<QString, QString> portLabel(const PortHealth &port)
{
    return {QStringLiteral("port"), port.port};
}

} // namespace

QString PromTextfile::render(const QList<PortHealth> &ports, const QDateTime &checkedAt, qint64 durationMs,
                             bool withReference)
{
    QString text;
    Family up(text, "korva_up", "Whether the logger answered on its port (1) or not (0).");
    for (const PortHealth &port : ports)
        up.sample({portLabel(port)}, port.up ? QStringLiteral("1") : QStringLiteral("0"));

    Family info(text, "korva_info", "Hardware and firmware versions of the logger, always 1.");
    for (const PortHealth &port : ports) {
        // A port can be up and still have no firmware reading, and then gets no series here.
        // Missing hardware does not hold the series back: its label is just empty.
        if (port.up && !port.firmware.isEmpty())
            info.sample({portLabel(port),
                         {QStringLiteral("path"), port.path},
                         {QStringLiteral("hardware"), port.hardware},
                         {QStringLiteral("firmware"), port.firmware}},
                        QStringLiteral("1"));
    }

    Family bits(text, "korva_status_bit",
                "Defined bits of the logger's general and disk status words (1 set, 0 clear).");
    for (const PortHealth &port : ports) {
        for (const auto &[kind, word] :
             {std::pair{DeviceReadings::GeneralWord, port.general}, std::pair{DeviceReadings::DiskWord, port.disk}}) {
            // Each word is tested by itself, since one may have been read when the other was not.
            if (!word)
                continue;
            for (int bit = 0; bit < kind.bitCount; ++bit)
                bits.sample({portLabel(port),
                             {QStringLiteral("word"), QLatin1String(kind.key)},
                             {QStringLiteral("bit"), QString::number(bit)}},
                            word->isSet(bit) ? QStringLiteral("1") : QStringLiteral("0"));
        }
    }

    Family offset(text, "korva_clock_offset_seconds", "Logger clock minus the PC clock, in seconds.");
    for (const PortHealth &port : ports) {
        // The test is for a reading, not for its value: an offset of 0 is written as 0.000.
        if (port.clockOffsetSeconds)
            offset.sample({portLabel(port)}, number(*port.clockOffsetSeconds));
    }

    // Without a reference even the header is left out. With one, a port that matches it gives 0,
    // and a port that was not compared gives no sample.
    if (withReference) {
        Family differences(text, "korva_config_differences",
                           "Parameters of the logger whose values differ from the reference configuration.");
        for (const PortHealth &port : ports) {
            if (port.differences)
                differences.sample({portLabel(port)}, QString::number(port.differences->size()));
        }
    }

    // Every kind for every port, 0 or 1: an alert names the kind it watches and never needs a series to
    // appear first.
    Family problems(text, "korva_problem",
                    "Whether check found a problem of this kind on the port (1) or not (0); kinds as in check --json.");
    for (const PortHealth &port : ports) {
        for (const FailureKind kind : checkProblemKinds())
            problems.sample({portLabel(port), {QStringLiteral("kind"), kindName(kind)}},
                            port.has(kind) ? QStringLiteral("1") : QStringLiteral("0"));
    }

    Family timestamp(text, "korva_check_timestamp_seconds", "When the check ran, in seconds since the Unix epoch.");
    timestamp.sample({}, number(checkedAt.toMSecsSinceEpoch() / 1000.0));
    Family duration(text, "korva_check_duration_seconds", "How long the check of all ports took, in seconds.");
    // Dividing by 1000.0 rather than 1000 keeps the fraction: 2345 ms gives 2.345.
    duration.sample({}, number(durationMs / 1000.0));
    return text;
}

std::optional<QString> PromTextfile::fileNameProblem(const QString &name)
{
    // The first character may be neither '.' nor '-', and no slash is accepted anywhere. Up to 100
    // characters may stand before ".prom".
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]{0,99}\\.prom$"));
    if (plain.match(name).hasMatch())
        return std::nullopt;
    return QStringLiteral("--textfile-name takes a file name such as korva-plant2.prom (letters, digits, '_', "
                          "'-' and '.', ending in .prom, no folder), not \"%1\"")
        .arg(visible(name.left(120)));
}

bool PromTextfile::write(const QString &folder, const QString &fileName, const QString &text, QString &error)
{
    const QFileInfo info(folder);
    // isDir() follows links, so a link to a folder passes; a path that does not exist fails here
    // too.
    if (!info.isDir()) {
        error = QStringLiteral("%1 is no folder").arg(folder);
        return false;
    }
    // A link in the file's place is replaced by the file, never written through: check may run as root
    // in a folder that others can write to, and the collector reads only regular files anyway.
    return FileAccess::replaceWhole(QDir(folder).filePath(fileName), text.toUtf8(), &error);
}
