#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// What the commissioning bench keeps of one unit: who did it, which port and adapter, what the device
// is and held, what was written, and how it ended. One entry per unit, appended to the batch record
// the moment the unit ends (BenchRecord), and read back for the batch report (BenchRecordReader).
struct BenchEntry
{
    // How a unit ended.
    static constexpr const char *Pass = "PASS";
    static constexpr const char *Fail = "FAIL";

    QDateTime time; // UTC, when the unit ended
    QString operatorName;
    QString batch;
    QString golden;   // the golden configuration file
    QString sections; // "comm", "saving" or "all"

    QString port; // as the bench names it: "COM5" or the device path
    QString path; // the device behind it
    QString adapterSerial;
    QString adapterName;  // the adapter's stable name (/dev/serial/by-id/...) or description
    QString lineSettings; // the rate the device answered at ("19200,N,8,1"); empty when none

    QString hardware;
    QString firmware;
    std::optional<int> generalStatus;
    std::optional<int> diskStatus;

    QJsonObject before; // by section, as show gives them: the values the device held
    QJsonObject after;  // the values read back after the writes
    QStringList written;
    QStringList uncertain; // writes whose outcome the device never told

    std::optional<double> clockOffsetBefore; // device minus PC, in seconds
    std::optional<double> clockOffsetAfter;
    bool clockSet = false;

    bool passed = false;
    QString kind;   // why it failed, in the error_kind vocabulary ("no_reply"); empty on a pass
    QString reason; // one sentence; empty on a pass
    double durationSeconds = 0;

    QString result() const { return QLatin1String(passed ? Pass : Fail); }
    // What became of the unit in a few words: on a pass what was written ("nothing written", "written:
    // label; clock set"), else why it failed.
    QString outcome() const;

    // One line of JSON Lines, without its line end (docs/schema/commission-record.schema.json).
    QByteArray toJsonLine() const;
    // An entry from an object that toJsonLine wrote; nothing, with *error, for one that is not such.
    static std::optional<BenchEntry> fromJson(const QJsonObject &object, QString *error);

    // The record's CSV: the header line and an entry's line, without line ends; fields quoted when they
    // need it (RFC 4180), values of both sections in the fourteen columns before_NAME and after_NAME.
    // A cell that a spreadsheet would take for a formula gets a leading quote (CsvTable::neutralised).
    static QByteArray csvHeader();
    QByteArray csvLine() const;
};
