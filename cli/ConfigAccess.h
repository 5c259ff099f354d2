#pragma once

#include "cli/CliFailure.h"
#include "config/ConfigParameters.h"
#include "config/ConfigText.h"
#include "config/ConfigValues.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class DeviceLink;

// What the configuration commands share: sections by name, the check of every value, reading the
// device's sections, and configuration files of both forms (*.CNF records and the text form).

using Sections = QList<const ConfigSection *>;

// "comm", "saving" or "all"; in the windows' order.
std::optional<Sections> sectionsNamed(const QString &name);
// The same, with a usage error for any other name.
Result<Sections> sectionsArgument(const QString &name);

QStringList allParameterNames();

// The place of the section in allSections(), and so in ConfigText::Sections.
size_t sectionIndex(const ConfigSection &section);

// Why the reply to a write cannot be taken as its acceptance, or nothing. A write's reply is the result
// mark, its blank and the prompt, with at most line ends before the prompt ("1 >", "1 \r\n>"): a field
// in it means that it answers something else.
std::optional<CliFailure> writeReplyDoubt(DeviceLink &device);

// Once every reply of a run has been checked, the run's one wait for a reply still owed or a second
// copy of the last one (DeviceLink::endOfRunDoubt): either would mean that values were taken from
// replies to other commands. The failure, its message behind failed, or nothing.
std::optional<CliFailure> endOfRunFailure(DeviceLink &device, const QString &failed);

// Reads the sections from the device, in order, and then waits out the end of the run: the values may be
// used only when every reply has been found in step with its command.
Result<QList<SectionTexts>> readDeviceSections(DeviceLink &device, const Sections &sections);

// Reads both sections of a configuration file, a record file (*.CNF) or the text form; a section that
// the file does not hold is empty (ConfigValues::readFile). A failure is of kind FileUnusable.
Result<ConfigText::Sections> readConfigFile(const QString &path);

QJsonObject sectionObject(const ConfigSection &section, const SectionTexts &texts);

// A parameter's value in a JSON document. The value of a numeric parameter (a range, or a list of rates
// or counts) is a number when the text is one in the device's form; any other text, which only a file
// written elsewhere can hold, stays the text, so that nothing is lost.
QJsonValue jsonValue(const ConfigParameter &parameter, const QString &text);

// What storing sections in a record file did: each section is written whole or not at all; within one,
// a value too long for its record is left out and the others go in.
struct SaveResult
{
    QJsonObject values;   // the values the file now holds
    QStringList saved;    // their names
    QStringList notSaved; // the names of those it does not
    QString problem;      // why the first of those was not saved
};
SaveResult saveSections(const QString &path, const Sections &sections, const QList<SectionTexts> &texts);
