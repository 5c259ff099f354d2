#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The fourteen device parameters that the two configuration windows, the configuration file and the
// command-line tool handle, defined once as data. Every value travels as a text: the same text is the
// argument of the write command, the field of the read reply and the content of the file record.

// How a parameter's value is chosen in its window.
enum class ParameterKind {
    Codes,      // a list whose entry at index i stands for the one-letter code values[i]
    FixedTexts, // a list of fixed, untranslated entries that are their own values
    FreeText,   // a text box whose text is the value, as typed
};

// The whole numbers that a numeric parameter takes, as the device documents them.
struct NumberRange
{
    int minimum;
    int maximum;
};

struct ConfigParameter
{
    QString name;      // how korva-cli names it ("baud", "group-time"...)
    QChar readLetter;  // the read command
    QChar writeLetter; // the write command, followed by a blank and the value
    ParameterKind kind;
    QStringList values;               // Codes: the code of each entry; FixedTexts: the entries; FreeText: none
    QList<int> entryTextIds;          // Codes: the text id of each entry
    int labelTextId;                  // the text beside the control
    bool required;                    // a write or save needs a value
    int record;                       // record number in the configuration file
    std::optional<NumberRange> range; // a FreeText that the device takes only as a whole number

    bool isList() const { return kind != ParameterKind::FreeText; }
    // Whether value is a number of the range in the form in which the device gives it back: decimal
    // digits without sign, blank or leading zero (the device keeps "007" as 7, which would then
    // differ from what was written). True for a parameter without range.
    bool isInRange(const QString &value) const;
    // The list index that a value selects, or -1. Exact comparison, upper and lower case distinct.
    int indexOf(const QString &value) const { return isList() ? int(values.indexOf(value)) : -1; }
    QString readCommand() const { return QString(readLetter); }
    QString writeCommand(const QString &value) const { return writeLetter + QLatin1Char(' ') + value; }
    // The parameter's key in JSON documents and records: its name with every '-' an '_' ("group-time" is
    // "group_time"), as every key of the documents is written.
    QString jsonKey() const { return QString(name).replace(QLatin1Char('-'), QLatin1Char('_')); }
};

constexpr int SectionSize = 7;
using SectionTexts = std::array<QString, SectionSize>;

// One of the two parameter sets: its seven parameters in record order (which is also the order of the
// read and write commands) and where it lives in the configuration file.
struct ConfigSection
{
    QString name;      // "communication" or "saving"
    int recordLength;  // bytes of each record: a 2-byte length, the text, padding
    int refusalTextId; // shown when a required value is missing at a write or a save
    std::array<ConfigParameter, SectionSize> parameters;

    // The longest text, in bytes, that a record of this section can hold.
    int maxTextBytes() const { return recordLength - 2; }
    qint64 recordOffset(int position) const { return qint64(parameters[position].record - 1) * recordLength; }
};

const ConfigSection &communicationSection();
const ConfigSection &savingSection();
const std::array<const ConfigSection *, 2> &allSections();

// The parameter of either section with the given name, or nullptr; *section is set to its section.
const ConfigParameter *findParameter(const QString &name, const ConfigSection **section = nullptr);

// The parameter whose write command the command text is (its write letter, a blank and a value), or
// nullptr.
const ConfigParameter *findWrittenParameter(const QString &command);

// Positions of the texts within their section.
namespace CommunicationText {
enum : int { CnfLine, CnfBaud, CnfParity, CnfStop, CnfHnd, CnfSla, CnfTout };
}
namespace SavingText {
enum : int { CnfFile, CnfDur, CnfAct, CnfTGrp, CnfLbl, CnfPrx, CnfSfx };
}
