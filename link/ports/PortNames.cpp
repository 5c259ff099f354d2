#include "link/ports/PortNames.h"

#include "core/KorvaContext.h"
#include "core/SettingsLocation.h"
#include "core/TextIds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <variant>

namespace PortNames {

namespace {

// A ports file is a handful of lines; anything far larger is not one.
constexpr qint64 MaxPortsFileSize = 64 * 1024;

// The lines of a ports file; none for a missing file, nothing when it is there but cannot be read.
std::optional<QStringList> readLines(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return QStringList();
    QFile file(path);
    // Only an ordinary file is read: a FIFO or a device in its place would block or never end.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray content = file.read(MaxPortsFileSize + 1);
    if (content.size() > MaxPortsFileSize || file.error() != QFileDevice::NoError)
        return std::nullopt;
    // Device paths are file names: the local encoding, as the system gives them.
    return QString::fromLocal8Bit(content).split(QLatin1Char('\n'));
}

} // namespace

QString portsFilePath()
{
    const QString folder = userConfigFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("ports.conf"));
}

PortsFile readPortsFile(const QString &path)
{
    PortsFile result;
    const std::optional<QStringList> lines = readLines(path);
    if (!lines) {
        result.problems.append({Problem::Unreadable, 0, QString(), 0});
        return result;
    }
    for (int index = 0; index < lines->size(); ++index) {
        const QString line = (*lines)[index].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        auto parsed = PortsFileLine::parse(line);
        if (auto *problem = std::get_if<Problem>(&parsed)) {
            problem->line = index + 1;
            problem->text = line;
            result.problems.append(*problem);
            // The first line for a number holds, even when it leaves the number unused.
            if (problem->blocksPort() && !result.paths.contains(problem->number)
                && !result.unused.contains(problem->number))
                result.unused.insert(problem->number, *problem);
            continue;
        }
        const PortsFileLine &mapping = std::get<PortsFileLine>(parsed);
        if (result.paths.contains(mapping.number) || result.unused.contains(mapping.number)) {
            result.problems.append({Problem::GivenTwice, index + 1, line, mapping.number});
            continue;
        }
        result.paths.insert(mapping.number, mapping.path);
        if (mapping.settings)
            result.settings.insert(mapping.number, *mapping.settings);
    }
    return result;
}

std::optional<PinFailure> pinPort(const QString &filePath, int portNumber, const QString &path)
{
    // The path must come back from the file exactly: one word of one line, absolute.
    const bool oneWord = std::none_of(path.begin(), path.end(),
                                      [](QChar c) { return c.category() == QChar::Other_Control || c.isSpace(); });
    const QByteArray encoded = path.toLocal8Bit();
    if (!oneWord || !path.startsWith(QLatin1Char('/')) || QString::fromLocal8Bit(encoded) != path)
        return PinFailure{PinFailure::PathUnwritable, QString()};
    std::optional<QStringList> lines = readLines(filePath);
    if (!lines)
        return PinFailure{PinFailure::Unreadable, QString()};

    // The line in force for Com n is the first that maps it; later ones are skipped when reading anyway.
    // Its line settings belong to the device at the end of the cable, which stays the same.
    bool replaced = false;
    for (QString &line : *lines) {
        auto parsed = PortsFileLine::parse(line.trimmed());
        auto *mapping = std::get_if<PortsFileLine>(&parsed);
        if (mapping && mapping->number == portNumber) {
            mapping->path = path;
            line = mapping->text();
            replaced = true;
            break;
        }
    }
    if (!replaced) {
        // Added on a line of its own, after a last line that may lack its end.
        if (!lines->isEmpty() && lines->last().isEmpty())
            lines->removeLast();
        lines->append(PortsFileLine{portNumber, path, std::nullopt}.text());
        lines->append(QString());
    }

    // A folder that cannot be made shows in the file's own failure below, in the system's words.
    QDir().mkpath(QFileInfo(filePath).path());
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        return PinFailure{PinFailure::WriteFailed, file.errorString()};
    const QByteArray content = lines->join(QLatin1Char('\n')).toLocal8Bit();
    if (file.write(content) != content.size() || !file.commit())
        return PinFailure{PinFailure::WriteFailed, file.errorString()};
    return std::nullopt;
}

QStringList portsFileWarning(const KorvaContext &context)
{
    if (!pathsAllowed())
        return {};
    const QString path = portsFilePath();
    const QList<Problem> problems = readPortsFile(path).problems;
    if (problems.isEmpty())
        return {};
    QStringList lines{context.textOrEmpty(TextId::PortsFileLinesSkipped).arg(QDir::toNativeSeparators(path))};
    for (const Problem &problem : problems)
        lines << problemText(context, problem);
    return lines;
}

QString problemText(const KorvaContext &context, const Problem &problem)
{
    // One arg() call for all markers, so that a "%1" written in the file's line is not replaced.
    const QString text = context.textOrEmpty(problem.kind);
    const QString number = QString::number(problem.line);
    if (problem.kind == Problem::GivenTwice || problem.blocksPort())
        return text.arg(number, problem.text, QString::number(problem.number));
    if (problem.line > 0)
        return text.arg(number, problem.text);
    return text;
}

} // namespace PortNames
