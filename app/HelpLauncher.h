#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <qwindowdefs.h>

class KorvaContext;

// Hands a document to the program that the desktop associates with it. The result follows the shell's
// convention on every platform: above 32 when the request was accepted, otherwise an error code of 32 or
// less (2 file not found, 3 path not found, 5 access denied, 31 no program for that kind of document...).
// The program uses the platform's opener; tests put their own in its place.
class DocumentOpener
{
public:
    virtual ~DocumentOpener() = default;
    virtual qint32 open(const QString &document, const QString &verb, WId owner) = 0;
};

// Codes of the shell convention that the openers of this program report.
namespace ShellResult {
constexpr qint32 FileNotFound = 2;
constexpr qint32 PathNotFound = 3;
constexpr qint32 AccessDenied = 5;
constexpr qint32 NoAssociation = 31;
constexpr qint32 Accepted = 33;
} // namespace ShellResult

// The opener of this platform: the shell itself on Windows, the desktop's opener elsewhere.
std::unique_ptr<DocumentOpener> makeSystemDocumentOpener();

// Whether the desktop has a program registered for a kind of document. Unknown when it cannot tell.
enum class Association { Registered, None, Unknown };

class FileAssociations
{
public:
    virtual ~FileAssociations() = default;
    virtual Association forFile(const QString &path) = 0;
};

// Asks the desktop's own registry of default programs ("xdg-mime query default TYPE", started without a
// shell) for the document's type. Without xdg-mime, or when it does not answer, it cannot tell.
class XdgFileAssociations : public FileAssociations
{
public:
    Association forFile(const QString &path) override;
    static constexpr int AnswerLimitMs = 5000;
};

// The desktop's opener. A bare name is looked for in the current working directory, as the shell would;
// a document that is not there is reported as file not found. A document of a kind for which no program
// is registered, or that the desktop does not take, is reported as no program associated with it: the
// desktop's launcher itself would start, fail later in the background and leave the user with nothing.
class DesktopDocumentOpener : public DocumentOpener
{
public:
    explicit DesktopDocumentOpener(
        std::unique_ptr<FileAssociations> associations = std::make_unique<XdgFileAssociations>());
    qint32 open(const QString &document, const QString &verb, WId owner) override;

private:
    std::unique_ptr<FileAssociations> m_associations;
};

// The folders in which the help documents are looked for, in this order: the current working directory
// (where the shell would look for a bare name); the documents folder of this copy of the program
// (share/conf_korva beside its bin folder, what an install fills, wherever the copy was installed); the
// program's own folder (a build folder, or a copy unpacked in one folder); the documents folder of the
// install prefix the program was configured for.
QStringList helpDocumentFolders(const QString &programFolder);

// The documents folder of the configured install prefix, e.g. "/usr/share/conf_korva".
QString installedDocumentsFolder();

// The first of the folders that holds the document as a file, as an absolute path; the bare name when
// none does, so that the opener reports it missing from the working directory.
QString findHelpDocument(const QString &name, const QStringList &folders);

// The user manual of a language: "KORVA.PDF" in Italian (offset 0), "UK_KORVA.PDF" for any other offset.
QString helpDocumentName(qint16 languageOffset);

// The text id that explains an opener's result, or nothing when the result means success (above 32, or
// negative as a signed number).
std::optional<int> helpFailureTextId(qint32 result);

// Opens a document through the opener. On a refusal shows the text that explains it, with the error icon,
// and returns false; returns true when the request was accepted.
bool OpenHelpFile(KorvaContext &context, DocumentOpener &opener, const QString &document, const QString &verb,
                  WId owner);
