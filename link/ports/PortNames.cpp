#include "link/ports/PortNames.h"

#include "core/KorvaContext.h"
#include "core/SettingsLocation.h"
#include "core/TextIds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace PortNames {

namespace {

// A ports file is a handful of lines; anything far larger is not one.
constexpr qint64 MaxPortsFileSize = 64 * 1024;

// Why a line cannot be used, or nothing when it maps a port (its number and path are then filled in).
std::optional<Problem::Kind> parseLine(const QString &line, int &number, QString &path)
{
    static const QRegularExpression form(QStringLiteral("^[Cc][Oo][Mm]([0-9]+)\\s*=\\s*(.*)$"));
    const QRegularExpressionMatch match = form.match(line);
    if (!match.hasMatch())
        return Problem::NotComEqualsPath;
    bool ok = false;
    number = match.captured(1).toInt(&ok);
    if (!ok || number < FirstPort || number > LastPort)
        return Problem::NumberOutOfRange;
    path = match.captured(2);
    if (path.isEmpty())
        return Problem::NoPath;
    if (!path.startsWith(QLatin1Char('/')))
        return Problem::RelativePath;
    return std::nullopt;
}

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
        int number = 0;
        QString device;
        if (const std::optional<Problem::Kind> kind = parseLine(line, number, device)) {
            result.problems.append({*kind, index + 1, line, 0});
        } else if (result.paths.contains(number)) {
            result.problems.append({Problem::GivenTwice, index + 1, line, number});
        } else {
            result.paths.insert(number, device);
        }
    }
    return result;
}

std::optional<PinFailure> pinPort(const QString &filePath, int portNumber, const QString &path)
{
    // The path must come back from the file exactly: one line, absolute, nothing that reading trims.
    const bool oneLine =
        std::none_of(path.begin(), path.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
    const QByteArray encoded = path.toLocal8Bit();
    if (!oneLine || path != path.trimmed() || !path.startsWith(QLatin1Char('/'))
        || QString::fromLocal8Bit(encoded) != path)
        return PinFailure{PinFailure::PathUnwritable, QString()};
    std::optional<QStringList> lines = readLines(filePath);
    if (!lines)
        return PinFailure{PinFailure::Unreadable, QString()};

    // The line in force for Com n is the first that maps it; later ones are skipped when reading anyway.
    const QString newLine = QStringLiteral("Com%1=%2").arg(portNumber).arg(path);
    bool replaced = false;
    for (QString &line : *lines) {
        int number = 0;
        QString device;
        if (!parseLine(line.trimmed(), number, device) && number == portNumber) {
            line = newLine;
            replaced = true;
            break;
        }
    }
    if (!replaced) {
        // Added on a line of its own, after a last line that may lack its end.
        if (!lines->isEmpty() && lines->last().isEmpty())
            lines->removeLast();
        lines->append(newLine);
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
    for (const Problem &problem : problems) {
        // One arg() call for all markers, so that a "%1" written in the file's line is not replaced.
        const QString text = context.textOrEmpty(problem.kind);
        const QString number = QString::number(problem.line);
        if (problem.kind == Problem::GivenTwice)
            lines << text.arg(number, problem.text, QString::number(problem.number));
        else if (problem.line > 0)
            lines << text.arg(number, problem.text);
        else
            lines << text;
    }
    return lines;
}

} // namespace PortNames
