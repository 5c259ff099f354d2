/*
 * Runs one modal file dialog per call and reduces its result to chosen, cancelled or failed, with
 * an absolute path only when chosen.
 */
#include "core/gui/FileDialogChooser.h"

#include <QFileDialog>
#include <QFileInfo>

FileChooser::Choice FileDialogChooser::choose(const QString &title, const QString &filter, const QString &presetName)
{
    QFileDialog dialog(m_parent, title);
    dialog.setAcceptMode(m_mode == Mode::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = fileDialogFilters(filter);
    if (!filters.isEmpty()) {
        // With no filters the dialog keeps its own default; otherwise the first one starts
        // selected.
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.first());
    }
    dialog.selectFile(presetName);
    if (dialog.exec() != QDialog::Accepted)
        return {Outcome::Cancelled, {}};
    const QStringList chosen = dialog.selectedFiles();
    // Accepted but without a name is Failed, distinct from the user's cancel.
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return {Outcome::Failed, {}};
    return {Outcome::Chosen, QFileInfo(chosen.first()).absoluteFilePath()};
}
