/*
 * Judges the readings taken from one port and renders them as a JSON document, text lines or a CSV
 * row. HealthRules::apply compares the readings with its limits and appends to the port's list of
 * problems, so it has to run before the rendering methods, which show that list as they find it.
 * Readings are optional: a missing one becomes null in JSON, no line in the text and an empty cell
 * in CSV. The reason a port is down is kept apart from the problems, so code that looks for
 * failures has to consider both.
 */
#include "cli/PortHealth.h"

#include "cli/ConfigAccess.h"
#include "cli/DeviceLink.h"
#include "cli/DeviceReadings.h"
#include "cli/PortChoice.h"
#include "link/log/TrafficLogText.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

QString seconds(double value)
{
    return QString::number(value, 'f', 3);
}

QJsonValue wordJson(const DeviceReadings::StatusWordKind &kind, const std::optional<StatusWord> &word)
{
    if (!word)
        return QJsonValue::Null;
    QJsonArray bits;
    // Bits that are not set are listed too. "error" tells whether the bit is of the error kind,
    // not whether it is on: an error is present only where "set" and "error" are both true.
    for (int bit = 0; bit < kind.bitCount; ++bit) {
        bits.append(QJsonObject{{QStringLiteral("bit"), bit},
                                {QStringLiteral("name"), kind.bitName(bit)},
                                {QStringLiteral("set"), word->isSet(bit)},
                                {QStringLiteral("error"), bool((kind.errorBits >> bit) & 1U)}});
    }
    return QJsonObject{{QStringLiteral("decimal"), word->value()},
                       {QStringLiteral("hex"), word->hexText()},
                       {QStringLiteral("bits"), bits}};
}

// "general status<TAB>2049<TAB>801H<TAB>bits 0 11".
QString wordLine(const DeviceReadings::StatusWordKind &kind, const StatusWord &word)
{
    QStringList set;
    // 2049 is 2048 + 1, so bits 11 and 0 are set, listed from the lowest up.
    for (int bit = 0; bit < kind.bitCount; ++bit) {
        if (word.isSet(bit))
            set.append(QString::number(bit));
    }
    QString line =
        QStringLiteral("%1 status\t%2\t%3").arg(QLatin1String(kind.key)).arg(word.value()).arg(word.hexText());
    // With no bit set the last field is left out altogether, and the line ends after the
    // hexadecimal value.
    if (!set.isEmpty())
        line += QStringLiteral("\tbits ") + set.join(QLatin1Char(' '));
    return line;
}

// The names of the error bits set in a word.
QStringList errorBitsSet(const DeviceReadings::StatusWordKind &kind, const StatusWord &word)
{
    QStringList names;
    for (int bit = 0; bit < kind.bitCount; ++bit) {
        // A bit must be both set in the word and marked in errorBits. With errorBits 6 (bits 1 and
        // 2) and a word of 5 (bits 0 and 2), only bit 2 is named.
        if (word.isSet(bit) && (kind.errorBits >> bit) & 1U)
            names.append(QStringLiteral("bit %1 %2").arg(bit).arg(kind.bitName(bit)));
    }
    return names;
}

// Compares part by part as numbers, the first difference deciding: 1.9 is older than 1.10. Missing
// parts count as 0, so 2 and 2.0 are equal and neither is older.
bool olderThan(const QList<int> &version, const QList<int> &minimum)
{
    for (qsizetype i = 0; i < std::max(version.size(), minimum.size()); ++i) {
        const int have = version.value(i, 0);
        const int need = minimum.value(i, 0);
        if (have != need)
            return have < need;
    }
    return false;
}

} // namespace

bool PortHealth::has(FailureKind kind) const
{
    // The reason for being down is not among the problems, so it is looked at separately.
    if (downReason && downReason->kind == kind)
        return true;
    return std::any_of(problems.begin(), problems.end(),
                       [kind](const HealthProblem &problem) { return problem.kind == kind; });
}

QJsonObject PortHealth::toJson() const
{
    const auto orNull = [](const QString &text) { return text.isEmpty() ? QJsonValue() : QJsonValue(text); };
    QJsonObject status;
    status.insert(QStringLiteral("general"), wordJson(DeviceReadings::GeneralWord, general));
    status.insert(QStringLiteral("disk"), wordJson(DeviceReadings::DiskWord, disk));
    // Stays empty both when there was no comparison and when nothing differed. The document tells
    // these apart below: null for the first, an empty array and a count of 0 for the second.
    QJsonArray differing;
    if (differences) {
        for (const ConfigDifference &difference : *differences)
            differing.append(
                QJsonObject{{QStringLiteral("name"), difference.parameter->name},
                            {QStringLiteral("device"), jsonValue(*difference.parameter, difference.device)},
                            {QStringLiteral("reference"), jsonValue(*difference.parameter, difference.file)}});
    }
    // The problems are given twice in the same order, as plain messages and with their kinds, so
    // that entry n of one list matches entry n of the other.
    QStringList messages;
    QJsonArray details;
    for (const HealthProblem &problem : problems) {
        messages.append(problem.message);
        details.append(QJsonObject{{QStringLiteral("kind"), kindName(problem.kind)},
                                   {QStringLiteral("message"), problem.message}});
    }
    // Rounded to the millisecond, as the text shows it.
    const auto offset = clockOffsetSeconds ? QJsonValue(toThousandths(*clockOffsetSeconds)) : QJsonValue();
    // The port goes through portMembers, so one typed as "5" appears as "COM5".
    QJsonObject document{
        {QStringLiteral("command"), QStringLiteral("check")},
        {QStringLiteral("port"), portMembers(port).value(QStringLiteral("port"))},
        {QStringLiteral("path"), path},
        {QStringLiteral("up"), up},
        {QStringLiteral("hardware"), orNull(hardware)},
        {QStringLiteral("firmware"), orNull(firmware)},
        {QStringLiteral("status"), status},
        {QStringLiteral("clock_offset_seconds"), offset},
        {QStringLiteral("config_differences"),
         differences ? QJsonValue(int(differences->size())) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("differing_parameters"), differences ? QJsonValue(differing) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("problems"), QJsonArray::fromStringList(messages)},
        {QStringLiteral("problem_details"), details},
        {QStringLiteral("time"), checkedAt.toString(Qt::ISODateWithMs)},
        {QStringLiteral("ok"), healthy()},
    };
    // As in every document: the error line only where there is one.
    if (downReason) {
        document.insert(QStringLiteral("error"), downReason->message);
        document.insert(QStringLiteral("error_kind"), kindName(downReason->kind));
    }
    return document;
}

QStringList PortHealth::textLines() const
{
    // A port that is down gets this single line; readings and problems are not listed for it.
    if (!up)
        return {QStringLiteral("down\t%1\t%2").arg(path, downReason ? downReason->message : QString())};
    QStringList lines{QStringLiteral("up\t%1\thardware %2\tfirmware %3").arg(path, hardware, firmware)};
    if (general)
        lines.append(wordLine(DeviceReadings::GeneralWord, *general));
    if (disk)
        lines.append(wordLine(DeviceReadings::DiskWord, *disk));
    if (clockOffsetSeconds)
        lines.append(QStringLiteral("clock offset\t%1 s").arg(seconds(*clockOffsetSeconds)));
    // A comparison without differences still prints its line with a count of 0, which sets it
    // apart from no comparison at all.
    if (differences) {
        lines.append(QStringLiteral("config differences\t%1").arg(differences->size()));
        for (const ConfigDifference &difference : *differences)
            lines.append(QStringLiteral("\t%1\tdevice \"%2\"\treference \"%3\"")
                             .arg(difference.parameter->name, visible(difference.device), visible(difference.file)));
    }
    for (const HealthProblem &problem : problems)
        lines.append(QStringLiteral("problem\t") + problem.message);
    return lines;
}

// The names must stay in step with csvCells, which returns its values by position: a column added,
// removed or moved here needs the same change there.
QStringList PortHealth::csvHeader()
{
    return {QStringLiteral("port"),
            QStringLiteral("path"),
            QStringLiteral("adapter_serial"),
            QStringLiteral("up"),
            QStringLiteral("hardware"),
            QStringLiteral("firmware"),
            QStringLiteral("general_status"),
            QStringLiteral("disk_status"),
            QStringLiteral("clock_offset_seconds"),
            QStringLiteral("config_differences"),
            QStringLiteral("differences"),
            QStringLiteral("problems")};
}

QStringList PortHealth::csvCells() const
{
    // The CSV carries a status word as its decimal value only, without the bits.
    const auto word = [](const std::optional<StatusWord> &read) {
        return read ? QString::number(read->value()) : QString();
    };
    QStringList differing;
    if (differences) {
        for (const ConfigDifference &difference : *differences)
            differing.append(
                QStringLiteral("%1: device \"%2\", reference \"%3\"")
                    .arg(difference.parameter->name, visible(difference.device), visible(difference.file)));
    }
    // The reason for being down comes first, then the problems, all in one cell, since the row has
    // no separate error column.
    QStringList messages;
    if (downReason)
        messages.append(downReason->message);
    for (const HealthProblem &problem : problems)
        messages.append(problem.message);
    return {portMembers(port).value(QStringLiteral("port")).toString(),
            path,
            adapterSerial,
            up ? QStringLiteral("yes") : QStringLiteral("no"),
            hardware,
            firmware,
            word(general),
            word(disk),
            clockOffsetSeconds ? seconds(*clockOffsetSeconds) : QString(),
            differences ? QString::number(differences->size()) : QString(),
            differing.join(QStringLiteral("; ")),
            messages.join(QStringLiteral("; "))};
}

// Takes the first run of digits and dots found anywhere in the text: "V2.10b" gives 2 and 10. A
// number standing before the version would be taken instead: "X100 2.5" gives 100.
std::optional<QList<int>> HealthRules::versionParts(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("[0-9]+(?:\\.[0-9]+)*"));
    const QRegularExpressionMatch match = digits.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QList<int> parts;
    for (const QString &part : match.captured().split(QLatin1Char('.'))) {
        bool ok = false;
        const int number = part.toInt(&ok);
        if (!ok)
            return std::nullopt; // more digits than a version ever has
        parts.append(number);
    }
    return parts;
}

// Stricter than versionParts: the version must fill the text, with no letters around it. Nine
// digits at most keep each part within an int (999999999 is below 2147483647), so versionParts can
// convert whatever passes here.
bool HealthRules::isMinimumVersion(const QString &text)
{
    static const QRegularExpression version(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9})*$"));
    return version.match(text).hasMatch();
}

// Each rule is applied only when its limit and its reading are both there. Problems are appended
// and earlier ones kept, so applying the rules twice to one port would list them twice.
void HealthRules::apply(PortHealth &health) const
{
    // A port that is down is described by its downReason; the rules add nothing to it.
    if (!health.up)
        return;
    if (minFirmware && !health.firmware.isEmpty()) {
        // A firmware text without a usable number is a problem of its own kind, as it can be
        // neither passed nor called too old.
        const auto parts = versionParts(health.firmware);
        if (!parts)
            health.problems.append({FailureKind::FirmwareUnversioned,
                                    QStringLiteral("firmware \"%1\" holds no version number to compare with %2")
                                        .arg(health.firmware, *minFirmware)});
        else if (olderThan(*parts, versionParts(*minFirmware).value_or(QList<int>())))
            health.problems.append({FailureKind::FirmwareBelowMinimum,
                                    QStringLiteral("firmware %1 is older than %2").arg(health.firmware, *minFirmware)});
    }
    // The offset counts in both directions, and the limit itself still passes: with a limit of 5,
    // -5 is accepted and -5.2 is reported, as "-5.200" with its sign.
    if (maxClockOffsetSeconds && health.clockOffsetSeconds
        && std::abs(*health.clockOffsetSeconds) > *maxClockOffsetSeconds)
        health.problems.append({FailureKind::ClockOffset, QStringLiteral("clock off by %1 s, more than %2 s")
                                                              .arg(seconds(*health.clockOffsetSeconds))
                                                              .arg(*maxClockOffsetSeconds)});
    // Each word is paired with the description of its bits, so that one loop handles both. A word
    // gives at most one problem, which names all of its error bits.
    for (const auto &[kind, word] :
         {std::pair{DeviceReadings::GeneralWord, health.general}, std::pair{DeviceReadings::DiskWord, health.disk}}) {
        if (!word)
            continue;
        const QStringList errors = errorBitsSet(kind, *word);
        if (!errors.isEmpty())
            health.problems.append(
                {FailureKind::ErrorBits, QStringLiteral("%1 status error: %2")
                                             .arg(QLatin1String(kind.key), errors.join(QStringLiteral(", ")))});
    }
    // All differing parameters go into one problem by name; their values appear only in the list
    // of differences.
    if (health.differences && !health.differences->isEmpty()) {
        QStringList names;
        for (const ConfigDifference &difference : *health.differences)
            names.append(difference.parameter->name);
        health.problems.append(
            {FailureKind::DiffersFromReference,
             QStringLiteral("configuration differs from the reference: %1").arg(names.join(QLatin1Char(' ')))});
    }
}
