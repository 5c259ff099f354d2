#pragma once

#include <QString>
#include <qwindowdefs.h>
#include <memory>
#include <optional>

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
std::unique_ptr<DocumentOpener> MakeSystemDocumentOpener();

// The desktop's opener. A bare name is looked for in the current working directory, as the shell would;
// a document that is not there is reported as file not found, and a desktop that does not take the
// document as no program associated with it.
class DesktopDocumentOpener : public DocumentOpener
{
public:
    qint32 open(const QString &document, const QString &verb, WId owner) override;
};

// The user manual of a language: "KORVA.PDF" in Italian (offset 0), "UK_KORVA.PDF" for any other offset.
QString HelpDocumentName(qint16 languageOffset);

// The text id that explains an opener's result, or nothing when the result means success (above 32, or
// negative as a signed number).
std::optional<int> HelpFailureTextId(qint32 result);

// Opens a document through the opener. On a refusal shows the text that explains it, with the error icon,
// and returns false; returns true when the request was accepted.
bool OpenHelpFile(KorvaContext &context, DocumentOpener &opener, const QString &document, const QString &verb,
                  WId owner);
