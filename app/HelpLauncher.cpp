/*
 * Picks the user manual for a language, finds it in a list of folders and opens it, turning a
 * refusal into a message for the user. The name from helpDocumentName and the folders from
 * helpDocumentFolders go into findHelpDocument, whose path OpenHelpFile hands to a DocumentOpener.
 * The opener answers with a shell result code, and helpFailureTextId decides whether that is a
 * success or which text explains it. DesktopDocumentOpener produces these codes itself from file
 * checks and the answer of xdg-mime, so one table serves every opener.
 */
#include "app/HelpLauncher.h"

#include "core/KorvaContext.h"
#include "core/TextIds.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <array>
#include <utility>

namespace {

// Each error code the shell can report and the text that explains it; other codes up to 32 share one.
constexpr std::array<std::pair<qint32, int>, 13> FailureTexts{{
    {0, TextId::HelpOutOfMemory}, // out of memory or resources
    {2, TextId::HelpFileNotFound},
    {3, TextId::HelpPathNotFound},
    {5, TextId::HelpAccessDenied},
    {8, TextId::HelpOutOfMemory}, // not enough memory
    {11, TextId::HelpInvalidExecutable},
    {26, TextId::HelpSharingViolation},
    {27, TextId::HelpIncompleteAssociation},
    {28, TextId::HelpTimedOut},
    {29, TextId::HelpTransactionFailed},
    {30, TextId::HelpApplicationBusy},
    {31, TextId::HelpNoAssociation},
    {32, TextId::HelpLibraryNotFound},
}};

} // namespace

QString helpDocumentName(qint16 languageOffset)
{
    return languageOffset == 0 ? QStringLiteral("KORVA.PDF") : QStringLiteral("UK_KORVA.PDF");
}

// For example, 33 and -1 give no text, 5 gives HelpAccessDenied, and 4, which is in range but not
// in the table, gives HelpOtherFailure.
std::optional<int> helpFailureTextId(qint32 result)
{
    if (result < 0 || result > 32)
        return std::nullopt;
    for (const auto &[code, textId] : FailureTexts) {
        if (code == result)
            return textId;
    }
    return TextId::HelpOtherFailure;
}

bool OpenHelpFile(KorvaContext &context, DocumentOpener &opener, const QString &document, const QString &verb,
                  WId owner)
{
    const std::optional<int> failureText = helpFailureTextId(opener.open(document, verb, owner));
    if (!failureText)
        return true;
    context.showText(*failureText, MessageIcon::Error);
    return false;
}

QStringList helpDocumentFolders(const QString &programFolder)
{
    const QDir program(QDir::fromNativeSeparators(programFolder));
    // The order is the search order. A program folder of "/opt/korva/bin" gives
    // "/opt/korva/share/conf_korva" and then "/opt/korva/bin". The paths are cleaned because
    // duplicates are found by comparing text, which a leftover ".." would defeat.
    const QStringList candidates{
        QDir::currentPath(),
        QDir::cleanPath(program.filePath(QStringLiteral("../share/conf_korva"))),
        QDir::cleanPath(program.absolutePath()),
        installedDocumentsFolder(),
    };
    QStringList folders;
    for (const QString &folder : candidates) {
        // The last candidate is empty when KORVA_DOCS_DIR is not defined, and an empty QDir path
        // would mean the working directory again.
        if (!folder.isEmpty() && !folders.contains(folder))
            folders << folder;
    }
    return folders;
}

QString installedDocumentsFolder()
{
#ifdef KORVA_DOCS_DIR
    return QStringLiteral(KORVA_DOCS_DIR);
#else
    return QString();
#endif
}

QString findHelpDocument(const QString &name, const QStringList &folders)
{
    for (const QString &folder : folders) {
        const QFileInfo file(QDir(folder), name);
        if (file.isFile())
            return file.absoluteFilePath();
    }
    return name;
}

Association XdgFileAssociations::forFile(const QString &path)
{
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty())
        return Association::Unknown;
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(query, {QStringLiteral("query"), QStringLiteral("default"), type});
    // This is also false when the process could not be started, so that case ends as Unknown too.
    if (!process.waitForFinished(AnswerLimitMs)) {
        process.kill();
        // The killed process is waited for, so that the QProcess is not destroyed while it still
        // runs.
        process.waitForFinished(AnswerLimitMs);
        return Association::Unknown;
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return Association::Unknown;
    // It names the registered program's desktop entry, or prints nothing when there is none.
    const bool named = !process.readAllStandardOutput().trimmed().isEmpty();
    // A printed name counts whatever the exit code is. With no name, only exit code 0 proves that
    // nothing is registered.
    if (named)
        return Association::Registered;
    return process.exitCode() == 0 ? Association::None : Association::Unknown;
}

DesktopDocumentOpener::DesktopDocumentOpener(std::unique_ptr<FileAssociations> associations)
    : m_associations(std::move(associations))
{
}

qint32 DesktopDocumentOpener::open(const QString &document, const QString &verb, WId owner)
{
    Q_UNUSED(owner); // the desktop places the viewer itself
    // The desktop only knows how to open a document; any other action has no program behind it.
    if (verb.compare(QStringLiteral("open"), Qt::CaseInsensitive) != 0)
        return ShellResult::NoAssociation;

    // An absolute document path ignores the working directory given here; only a relative one is
    // resolved against it.
    const QFileInfo file(QDir::current(), document);
    if (!file.exists())
        return file.dir().exists() ? ShellResult::FileNotFound : ShellResult::PathNotFound;
    if (!file.isReadable())
        return ShellResult::AccessDenied;
    // Only a definite None stops here. Unknown goes on to the launcher, so a desktop without
    // xdg-mime can still open the document.
    if (m_associations && m_associations->forFile(file.absoluteFilePath()) == Association::None)
        return ShellResult::NoAssociation;
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath())))
        return ShellResult::NoAssociation;
    return ShellResult::Accepted;
}
