/*
 * Turns one bench entry into a line of JSON, reads such an object back, and turns the same entry
 * into a line of CSV. The JSON side goes both ways, so the member names and value kinds in
 * toJsonLine and fromJson must change together. MemberReader carries the checks of fromJson: it
 * remembers the first mismatch while the reading goes on, and the entry is handed out only if
 * there was none. csvHeader and csvLine build their lists separately, and the shared order of the
 * two is what ties a value to its column.
 */
#include "bench/BenchEntry.h"

#include "config/ConfigParameters.h"
#include "core/CsvTable.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

// A reading that was not taken is written as null rather than left out, because numberOrNull
// accepts null but refuses an object that lacks the member.
QJsonValue optionalNumber(const std::optional<double> &number)
{
    return number ? QJsonValue(*number) : QJsonValue(QJsonValue::Null);
}

// The same for the status words, which wordOrNull reads back.
QJsonValue optionalNumber(const std::optional<int> &number)
{
    return number ? QJsonValue(*number) : QJsonValue(QJsonValue::Null);
}

// Reads the members of an object written by toJsonLine, each of the type it must have; the first one
// that is not is named in the error.
class MemberReader
{
public:
    // Keeps a reference to the object, not a copy, so the object must outlive the reader. error
    // may be null; a failure is then remembered without a message.
    MemberReader(const QJsonObject &object, QString *error) : m_object(object), m_error(error) {}

    // To be asked once the members have been read: after a failure the readers still return
    // something, such as an empty text or 0, and that counts for nothing unless this is true.
    bool ok() const { return m_ok; }

    QString text(const char *key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        // A missing member comes back as undefined, which is not a string, so it fails just like
        // one of the wrong type.
        if (!value.isString())
            fail(key, "a text");
        return value.toString();
    }
    bool flag(const char *key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (!value.isBool())
            fail(key, "true or false");
        return value.toBool();
    }
    double number(const char *key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (!value.isDouble())
            fail(key, "a number");
        return value.toDouble();
    }
    std::optional<double> numberOrNull(const char *key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        // Null is the written form of a reading not taken. A missing member is undefined, not
        // null, and goes on to the failure below.
        if (value.isNull())
            return std::nullopt;
        if (!value.isDouble())
            fail(key, "a number or null");
        return value.toDouble();
    }
    std::optional<int> wordOrNull(const char *key)
    {
        // A member of the wrong type has already failed in here and comes back as 0, which passes
        // the range test below; the failure stands all the same.
        const std::optional<double> value = numberOrNull(key);
        if (!value)
            return std::nullopt;
        // Compared as a number before it is made an int: a number beyond the int's range has no int.
        if (*value < 0 || *value > 0xFFFF || *value != std::floor(*value)) {
            // 65535 passes the test; 65536, -1 and 3.5 end here.
            fail(key, "a 16-bit status word");
            return std::nullopt;
        }
        return int(*value);
    }
    QJsonObject object(const char *key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (!value.isObject())
            fail(key, "an object");
        return value.toObject();
    }
    QStringList texts(const char *key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        QStringList list;
        if (!value.isArray())
            fail(key, "a list of texts");
        // For anything but an array toArray gives an empty one, so the loop does not run after the
        // failure above. An item that is no text joins the list as an empty text, but the failure
        // it causes makes fromJson drop the entry.
        for (const QJsonValue &item : value.toArray()) {
            if (!item.isString())
                fail(key, "a list of texts");
            list.append(item.toString());
        }
        return list;
    }
    void fail(const char *key, const char *what)
    {
        // Only the first failure writes the message, so that it names the member where the trouble
        // began; later ones change nothing.
        if (m_ok && m_error)
            *m_error = QStringLiteral("\"%1\" is not %2").arg(QLatin1String(key), QLatin1String(what));
        m_ok = false;
    }

private:
    const QJsonObject &m_object;
    QString *m_error;
    bool m_ok = true;
};

// Three decimals, so 1.5 gives 1.500. A reading not taken gives an empty cell, which keeps it
// apart from a measured 0.000.
QString numberText(const std::optional<double> &number)
{
    return number ? QString::number(*number, 'f', 3) : QString();
}

// A value of a section object as the CSV shows it: the number or the text, empty when not read.
QString valueText(const QJsonObject &values, const ConfigSection &section, const ConfigParameter &parameter)
{
    // An absent section gives an empty object and an absent value gives undefined, whose text is
    // empty, so nothing has to be tested on the way.
    const QJsonValue value = values.value(section.name).toObject().value(parameter.jsonKey());
    return value.isDouble() ? QString::number(value.toInteger()) : value.toString();
}

} // namespace

// The object keeps its members sorted by name, so the order of this list does not show in the
// line. The compact form adds no line breaks and one inside a text is escaped, so the entry stays
// on a single line, as the record needs.
QByteArray BenchEntry::toJsonLine() const
{
    const QJsonObject object{
        {QStringLiteral("time"), time.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("operator"), operatorName},
        {QStringLiteral("batch"), batch},
        {QStringLiteral("golden"), golden},
        {QStringLiteral("sections"), sections},
        {QStringLiteral("port"), port},
        {QStringLiteral("path"), path},
        {QStringLiteral("adapter_serial"), adapterSerial},
        {QStringLiteral("adapter_name"), adapterName},
        {QStringLiteral("line_settings"), lineSettings},
        {QStringLiteral("hardware"), hardware},
        {QStringLiteral("firmware"), firmware},
        {QStringLiteral("general_status"), optionalNumber(generalStatus)},
        {QStringLiteral("disk_status"), optionalNumber(diskStatus)},
        {QStringLiteral("before"), before},
        {QStringLiteral("after"), after},
        {QStringLiteral("written"), QJsonArray::fromStringList(written)},
        {QStringLiteral("uncertain"), QJsonArray::fromStringList(uncertain)},
        {QStringLiteral("clock_offset_before_seconds"), optionalNumber(clockOffsetBefore)},
        {QStringLiteral("clock_offset_after_seconds"), optionalNumber(clockOffsetAfter)},
        {QStringLiteral("clock_set"), clockSet},
        {QStringLiteral("result"), result()},
        {QStringLiteral("error_kind"), passed ? QJsonValue(QJsonValue::Null) : QJsonValue(kind)},
        {QStringLiteral("reason"), reason},
        {QStringLiteral("duration_seconds"), durationSeconds},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Goes through the members without stopping at a failure and asks ok once at the end. On success
// *error is left as it was.
std::optional<BenchEntry> BenchEntry::fromJson(const QJsonObject &object, QString *error)
{
    MemberReader read(object, error);
    BenchEntry entry;
    entry.time = QDateTime::fromString(read.text("time"), Qt::ISODateWithMs);
    // If the member was no text, the empty string it gave is no valid time either; this second
    // failure then leaves the first message in place.
    if (!entry.time.isValid())
        read.fail("time", "a date and time (RFC 3339)");
    entry.operatorName = read.text("operator");
    entry.batch = read.text("batch");
    entry.golden = read.text("golden");
    entry.sections = read.text("sections");
    entry.port = read.text("port");
    entry.path = read.text("path");
    entry.adapterSerial = read.text("adapter_serial");
    entry.adapterName = read.text("adapter_name");
    entry.lineSettings = read.text("line_settings");
    entry.hardware = read.text("hardware");
    entry.firmware = read.text("firmware");
    entry.generalStatus = read.wordOrNull("general_status");
    entry.diskStatus = read.wordOrNull("disk_status");
    entry.before = read.object("before");
    entry.after = read.object("after");
    entry.written = read.texts("written");
    entry.uncertain = read.texts("uncertain");
    entry.clockOffsetBefore = read.numberOrNull("clock_offset_before_seconds");
    entry.clockOffsetAfter = read.numberOrNull("clock_offset_after_seconds");
    entry.clockSet = read.flag("clock_set");
    const QString result = read.text("result");
    // Any other word is refused here; the comparison below would otherwise take it for a failed
    // unit.
    if (result != QLatin1String(Pass) && result != QLatin1String(Fail))
        read.fail("result", "PASS or FAIL");
    entry.passed = result == QLatin1String(Pass);
    // toJsonLine writes null as the kind of a passed unit, which text would refuse, so the member
    // is read for a failed unit alone.
    if (!entry.passed)
        entry.kind = read.text("error_kind");
    entry.reason = read.text("reason");
    entry.durationSeconds = read.number("duration_seconds");
    if (!read.ok())
        return std::nullopt;
    return entry;
}

// BenchRecord compares the start of an existing CSV with these bytes, so adding, renaming or
// moving a column makes it refuse files begun with the former header. The names are joined without
// quoting and so must hold no comma, quote or line break.
QByteArray BenchEntry::csvHeader()
{
    QStringList columns{QStringLiteral("time"),
                        QStringLiteral("operator"),
                        QStringLiteral("batch"),
                        QStringLiteral("golden"),
                        QStringLiteral("sections"),
                        QStringLiteral("port"),
                        QStringLiteral("path"),
                        QStringLiteral("adapter_serial"),
                        QStringLiteral("adapter_name"),
                        QStringLiteral("line_settings"),
                        QStringLiteral("hardware"),
                        QStringLiteral("firmware"),
                        QStringLiteral("general_status"),
                        QStringLiteral("disk_status"),
                        QStringLiteral("clock_offset_before_seconds"),
                        QStringLiteral("clock_offset_after_seconds"),
                        QStringLiteral("clock_set"),
                        QStringLiteral("written"),
                        QStringLiteral("uncertain"),
                        QStringLiteral("result"),
                        QStringLiteral("error_kind"),
                        QStringLiteral("reason"),
                        QStringLiteral("duration_seconds")};
    // The before columns all come ahead of the first after column; csvLine walks its two objects
    // in the same nesting.
    for (const char *when : {"before", "after"}) {
        for (const ConfigSection *section : allSections()) {
            for (const ConfigParameter &parameter : section->parameters)
                columns.append(QLatin1String(when) + QLatin1Char('_') + parameter.jsonKey());
        }
    }
    return columns.join(QLatin1Char(',')).toUtf8();
}

QString BenchEntry::outcome() const
{
    if (!passed)
        return reason;
    // Only the writes known to have been made are named; those listed in uncertain are not
    // mentioned.
    QString what = written.isEmpty() ? QStringLiteral("nothing written")
                                     : QStringLiteral("written: ") + written.join(QLatin1Char(' '));
    if (clockSet)
        what += QStringLiteral("; clock set");
    return what;
}

// The 23 fixed fields stand in the order of the 23 names csvHeader starts with. A field added to
// one list must be added to the other at the same place, or the values after it slip under the
// wrong headings.
QByteArray BenchEntry::csvLine() const
{
    QStringList fields{time.toUTC().toString(Qt::ISODateWithMs),
                       operatorName,
                       batch,
                       golden,
                       sections,
                       port,
                       path,
                       adapterSerial,
                       adapterName,
                       lineSettings,
                       hardware,
                       firmware,
                       generalStatus ? QString::number(*generalStatus) : QString(),
                       diskStatus ? QString::number(*diskStatus) : QString(),
                       numberText(clockOffsetBefore),
                       numberText(clockOffsetAfter),
                       clockSet ? QStringLiteral("yes") : QStringLiteral("no"),
                       written.join(QLatin1Char(' ')),
                       uncertain.join(QLatin1Char(' ')),
                       result(),
                       kind,
                       reason,
                       QString::number(durationSeconds, 'f', 3)};
    // A unit without values has empty objects here, and valueText turns them into empty cells, so
    // the row keeps its full width.
    for (const QJsonObject *values : {&before, &after}) {
        for (const ConfigSection *section : allSections()) {
            for (const ConfigParameter &parameter : section->parameters)
                fields.append(valueText(*values, *section, parameter));
        }
    }
    // A name or a value that a spreadsheet would run as a formula is kept as text.
    return CsvTable::row(fields).toUtf8();
}
