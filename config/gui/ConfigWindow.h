#pragma once

#include "config/ConfigFile.h"
#include "config/ConfigParameters.h"
#include "config/ConfigSequence.h"
#include "link/gui/DeviceDialog.h"

#include <QColor>

#include <array>
#include <memory>
#include <optional>

class FileChooser;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// What the communication and the saving configuration windows share: seven controls in record order,
// one for each parameter of a section, and the buttons that read them from the device, write them to
// it, and keep them in a configuration file. A window only lays out its controls and hands them over.
class ConfigWindow : public DeviceDialog
{
    Q_OBJECT

public:
    ~ConfigWindow() override;

    // Tests the controls in record order and stops at the first required one that is not set (a list
    // without a selected entry, an empty text). When all are set, the seven texts take the controls'
    // values and the result is true; otherwise the texts keep what they held.
    bool CheckCnf();

    // The window's working copy of the section: what was last read, loaded, written or saved.
    const SectionTexts &texts() const { return m_texts; }
    const ConfigSection &section() const { return m_section; }

    // The file dialog of the load and save flows; tests put a scripted one in its place (not owned).
    FileChooser &ComDlgSelFile() { return *m_chooser; }
    void setFileChooser(FileChooser *chooser);

    // The list entry that counts as selected: text typed into a list's field is no selection.
    static int selectedIndex(const QComboBox *list);

protected:
    struct Controls
    {
        std::array<QWidget *, SectionSize> inputs{}; // a QComboBox for a list, else a QLineEdit
        QPushButton *setCnf = nullptr;
        QPushButton *getCnf = nullptr;
        QPushButton *saveCnf = nullptr;
        QPushButton *loadCnf = nullptr;
        QPushButton *esci = nullptr;
        QLabel *waitCfg = nullptr;
    };

    ConfigWindow(KorvaContext &context, CommandExchange &exchange, const ConfigSection &section, QWidget *parent);

    // Finishes the window's load once its layout is set up: translates it, fills the lists with
    // nothing selected, hides the wait label and connects the buttons.
    void Load(const Controls &controls);

    // A window taller than the free part of its screen (a large scale factor, a desktop panel) opens
    // as tall as that part allows, frame included; a window that lays its controls out in a scroll area
    // can be that short, its exit button still in sight.
    void showEvent(QShowEvent *event) override;

private:
    void fillLists();
    void readFromDevice();
    // Common start of a write and a save: nothing may be running; every control turns white and the
    // seven texts are filled from the controls, or the refusal message is shown when one is missing.
    bool takeTextsFromControls();
    void writeToDevice();
    void saveToFile();
    void loadFromFile();

    // The full path that the user chose, or nothing when the flow ends here (cancel, or message 108).
    std::optional<QString> chooseFile(int titleTextId);
    // Refuses, with the control in red and a message naming its field, a text that cannot reach the
    // device and come back (LineValue); consequenceTextId says what was not done.
    bool refuseUnsendableText(int consequenceTextId);
    // Refuses a file whose section holds such a text, with a message naming the file and the field.
    void refuseUnsendableRecord(const QString &path, const ConfigFile::ReadResult &result);
    // The caption of the parameter's control, as a field name.
    QString fieldName(int position) const;

    QComboBox *list(int position) const;
    QLineEdit *textBox(int position) const;
    std::optional<QString> controlValue(int position) const;
    void showValue(int position, const QString &value);
    void paint(int position, const QColor &colour);
    void paintAll(const QColor &colour);
    // Marks a control by the device's answer to its write: green, red, or yellow with its tooltip.
    void markWrite(int position, ConfigSequence::WriteAnswer answer);

    const ConfigSection &m_section;
    Controls m_controls;
    SectionTexts m_texts;
    std::unique_ptr<FileChooser> m_systemChooser;
    FileChooser *m_chooser;
};
