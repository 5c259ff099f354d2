#include "cli/DeviceReadings.h"

#include "cli/DeviceLink.h"
#include "core/AnsiText.h"
#include "core/LineValue.h"
#include "core/TextTable.h"
#include "link/exchange/CommandExchange.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace {

// Why a reply that carries fields cannot be believed: it is not whole, it holds more than the fields
// read, or one of them fails its own test. Nothing when it can.
std::optional<CliFailure> fieldsDoubt(DeviceLink &device,
                                      const QList<std::pair<QString, std::optional<QString>>> &tests)
{
    std::optional<QString> firstProblem;
    for (const auto &[name, problem] : tests) {
        if (problem && !firstProblem)
            firstProblem = device.lastReplyShown() + QStringLiteral(": the %1 %2").arg(name, *problem);
    }
    return device.fieldsReplyDoubt(int(tests.size()), firstProblem); // one field per test
}

// A text field of the device's that is printed: present, and plain text.
std::optional<QString> textFieldProblem(const QString &field)
{
    if (field.isEmpty())
        return QStringLiteral("is missing");
    if (LineValue::checkText(field, CommandExchange::BufferSize))
        return QStringLiteral("\"%1\" is no plain text").arg(visible(field));
    return std::nullopt;
}

// A field of the clock: its digits in the form the device uses, such as 07/03/2009 or 09:05:03.
std::optional<QString> clockFieldProblem(const QString &field, const QString &pattern, const QString &form)
{
    if (QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(field).hasMatch())
        return std::nullopt;
    return QStringLiteral("\"%1\" is not in the form %2").arg(visible(field), form);
}

// A status field: a whole decimal number, as the device writes its words.
std::optional<QString> statusFieldProblem(const QString &field)
{
    if (QRegularExpression(QStringLiteral("^-?[0-9]{1,6}$")).match(field).hasMatch())
        return std::nullopt;
    return QStringLiteral("\"%1\" is no whole number").arg(visible(field));
}

} // namespace

QString DeviceReadings::StatusWordKind::bitName(int bit) const
{
    return LineValue::fieldName(TextTable::instance().lookup(EnglishOffset + firstBitTextId + bit).value_or(QString()));
}

Result<DeviceVersions> DeviceReadings::versions(DeviceLink &device)
{
    const auto versions = DeviceCommands::readVersions(device.exchange());
    if (!versions)
        return device.lastFailure();
    if (const auto doubt =
            fieldsDoubt(device, {{QStringLiteral("hardware version"), textFieldProblem(versions->hardware)},
                                 {QStringLiteral("firmware version"), textFieldProblem(versions->firmware)}}))
        return *doubt;
    return *versions;
}

Result<StatusReading> DeviceReadings::status(DeviceLink &device)
{
    const auto reading = DeviceCommands::readStatus(device.exchange());
    if (!reading)
        return device.lastFailure();
    if (const auto doubt =
            fieldsDoubt(device, {{QStringLiteral("general status"), statusFieldProblem(reading->general.text)},
                                 {QStringLiteral("disk status"), statusFieldProblem(reading->disk.text)}}))
        return *doubt;
    // A number that no 16-bit word can hold would name bits the device never set.
    for (const auto &[kind, field] : {std::pair{DeviceReadings::GeneralWord, reading->general},
                                      std::pair{DeviceReadings::DiskWord, reading->disk}}) {
        if (!field.word)
            return CliFailure{ExitDevice, FailureKind::BadReply,
                              QStringLiteral("the device on %1 sent the %2 status \"%3\", which is no 16-bit status "
                                             "word")
                                  .arg(device.portName(), QLatin1String(kind.key), visible(field.text))};
    }
    return *reading;
}

Result<DeviceReadings::ClockReading> DeviceReadings::clock(DeviceLink &device)
{
    const QDateTime sent = QDateTime::currentDateTimeUtc();
    const auto clock = DeviceCommands::readClock(device.exchange());
    const QDateTime answered = QDateTime::currentDateTimeUtc();
    if (!clock)
        return device.lastFailure();
    const QString digits = QStringLiteral("[0-9][0-9]");
    if (const auto doubt = fieldsDoubt(
            device, {{QStringLiteral("date"), clockFieldProblem(clock->date, digits + "/" + digits + "/[0-9]{4}",
                                                                QStringLiteral("dd/mm/yyyy"))},
                     {QStringLiteral("time"), clockFieldProblem(clock->time, digits + ":" + digits + ":" + digits,
                                                                QStringLiteral("hh:mm:ss"))}}))
        return *doubt;
    return ClockReading{*clock, sent.addMSecs(sent.msecsTo(answered) / 2)};
}

std::optional<double> DeviceReadings::ClockReading::offsetSeconds(bool utc) const
{
    QDateTime device =
        QDateTime::fromString(texts.date + QLatin1Char(' ') + texts.time, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    if (!device.isValid())
        return std::nullopt;
    if (utc)
        device.setTimeZone(QTimeZone::utc());
    // A local time that does not exist is moved by Qt to one that does: that is no reading of the clock.
    if (device.time().toString(QStringLiteral("HH:mm:ss")) != texts.time)
        return std::nullopt;
    return (pcMidpoint.msecsTo(device) + 500) / 1000.0;
}
