#pragma once

#include "core/FileChooser.h"

class QWidget;

// The system's file dialog. By default in open mode but accepting names of files that do not exist yet,
// so that one dialog serves both loading and saving; in save mode it asks before replacing a file.
class FileDialogChooser : public FileChooser
{
public:
    enum class Mode { OpenOrCreate, Save };
    explicit FileDialogChooser(QWidget *parent, Mode mode = Mode::OpenOrCreate) : m_parent(parent), m_mode(mode) {}
    Choice choose(const QString &title, const QString &filter, const QString &presetName) override;

private:
    QWidget *m_parent;
    Mode m_mode;
};
