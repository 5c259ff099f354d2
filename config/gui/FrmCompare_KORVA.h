#pragma once

#include "config/ConfigText.h"
#include "config/SideBySide.h"
#include "link/gui/DeviceDialog.h"

#include <QString>

#include <memory>
#include <optional>

class FileChooser;
class QTableWidgetItem;

namespace Ui {
class FrmCompare_KORVA;
}

// The device's fourteen parameters beside a configuration file's (or two files side by side), one row
// each, the rows that differ marked by a word and a colour. From here the file's differing values are
// written to the device and read back, and the device's values saved to a file.
class FrmCompare_KORVA : public DeviceDialog
{
    Q_OBJECT

public:
    FrmCompare_KORVA(KorvaContext &context, CommandExchange &exchange, QWidget *parent = nullptr);
    ~FrmCompare_KORVA() override;

    Ui::FrmCompare_KORVA &ui() { return *m_ui; }

    // The file dialog; tests put a scripted one in its place (not owned).
    void setFileChooser(FileChooser *chooser);

    // What the window compares and holds. The left side is the device unless leftFile names a file;
    // a side not read, or not read whole, holds nothing, so that the table never shows a value that
    // its source does not hold.
    struct Comparison
    {
        enum class State {
            NoFile,     // nothing chosen yet
            Compared,   // both sides read (a file may lack a section)
            SideUnread, // the device or a file could not be read: its column is empty
        };
        State state = State::NoFile;
        std::optional<QString> leftFile;
        QString rightFile;
        ConfigText::Sections left;
        ConfigText::Sections right;

        bool leftIsDevice() const { return !leftFile; }
    };
    const Comparison &comparison() const { return m_comparison; }

private:
    // Chooses the file to compare with the device, and compares.
    void chooseFileAndCompare();
    void chooseTwoFilesAndCompare();
    // Reads both sides again and shows them.
    void refresh();
    void writeDifferences();
    void saveDevice();

    // The full path that the user chose, or nothing (cancelled, or message 108 shown).
    std::optional<QString> chooseFile(int titleTextId);
    // Reads a file into a side; on failure says so and leaves the side empty.
    bool readFile(const QString &path, ConfigText::Sections &side);
    // Reads both sections from the device, within a running sequence; all of them or nothing.
    bool readDevice(ConfigText::Sections &side);
    // Shows the comparison: the table, its headers, the summary and which buttons can act.
    void showComparison();
    void markRow(int row, const SideBySide::Row &values);
    QString fieldName(const ConfigParameter &parameter) const;

    std::unique_ptr<Ui::FrmCompare_KORVA> m_ui;
    std::unique_ptr<FileChooser> m_systemChooser;
    FileChooser *m_chooser;
    Comparison m_comparison;
};
