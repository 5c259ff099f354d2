/*
 * Wraps the file dialog and the questions before a write, so that callers get either a full path
 * or nothing, and either leave to write or not. The messages are shown here, so a caller only has
 * to stop.
 */
#include "config/gui/ConfigFileDialogs.h"

#include "config/ConfigFile.h"
#include "core/FileChooser.h"
#include "core/KorvaContext.h"
#include "core/TextIds.h"

#include <QDir>
#include <QFileInfo>

namespace ConfigFileDialogs {

std::optional<QString> choose(KorvaContext &context, FileChooser &chooser, int titleTextId)
{
    return choose(context, chooser, titleTextId, context.textOrEmpty(TextId::ConfigFileFilter),
                  ConfigFile::DefaultName);
}

std::optional<QString> choose(KorvaContext &context, FileChooser &chooser, int titleTextId, const QString &filter,
                              const QString &presetName)
{
    const FileChooser::Choice choice = chooser.choose(context.textOrEmpty(titleTextId), filter, presetName);
    // Tested first, so that a cancelled dialog ends silently instead of with the warning below.
    if (choice.outcome == FileChooser::Outcome::Cancelled)
        return std::nullopt;
    if (choice.outcome == FileChooser::Outcome::Failed || choice.path.isEmpty()) {
        context.showText(TextId::ChosenFileCheckFailed, MessageIcon::Warning);
        return std::nullopt;
    }
    // Made absolute so that the path no longer hangs on the current directory.
    return QFileInfo(choice.path).absoluteFilePath();
}

bool mayWrite(KorvaContext &context, const QString &path)
{
    // The writer refuses a link too; said here, before a question about the file that the link names.
    if (QFileInfo(path).isSymbolicLink()) {
        context.showMessage(QDir::toNativeSeparators(path) + context.textOrEmpty(TextId::FileIsLinkAfterPath),
                            MessageIcon::Warning);
        return false;
    }
    // The question comes up only for an existing file, and every answer but OK counts as no.
    return !ConfigFile::exists(path)
           || context.showMessage(QDir::toNativeSeparators(path)
                                      + context.textOrEmpty(TextId::FileExistsQuestionAfterPath),
                                  MessageIcon::Question, MessageButtons::OkCancel)
                  == MsgResultOk;
}

} // namespace ConfigFileDialogs
