#pragma once

#include "config/FileChooser.h"

class QWidget;

// The system's file dialog, in open mode but accepting names of files that do not exist yet, so that
// one dialog serves both loading and saving.
class FileDialogChooser : public FileChooser
{
public:
    explicit FileDialogChooser(QWidget *parent) : m_parent(parent) {}
    Choice choose(const QString &title, const QString &filter, const QString &presetName) override;

private:
    QWidget *m_parent;
};
