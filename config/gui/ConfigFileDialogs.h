#pragma once

#include <QString>

#include <optional>

class FileChooser;
class KorvaContext;

// The file steps that every window keeping configurations in files takes alike: choosing the file, and
// the checks and the question before one is written.
namespace ConfigFileDialogs {

// Shows the file dialog with the title, the configuration files' filter and the default name. The full
// path chosen, or nothing when the flow ends here: the user cancelled, or the dialog failed (message 108).
std::optional<QString> choose(KorvaContext &context, FileChooser &chooser, int titleTextId);
// The same for files of another kind: filter as FileChooser takes it, presetName in the name field.
std::optional<QString> choose(KorvaContext &context, FileChooser &chooser, int titleTextId, const QString &filter,
                              const QString &presetName);

// Whether the file may be written: never through a symbolic link (said with a message), and an existing
// file only when the user answers OK to the question about it.
bool mayWrite(KorvaContext &context, const QString &path);

} // namespace ConfigFileDialogs
