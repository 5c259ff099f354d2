/*
 * Moves the values of one section between the controls, the working copy m_texts, the device and a
 * file. Writing and saving start alike: takeTextsFromControls() fills m_texts,
 * refuseUnsendableText() tests it, and only then is the target touched. Reading and loading go the
 * other way, through m_texts into showValue(). List controls show entries but stand for the
 * parameter's values, matched by index. Reading from and writing to the device need a
 * SequenceGuard and give up without one. A derived window must call Load() once before anything
 * uses the controls.
 */
#include "config/gui/ConfigWindow.h"

#include "config/ConfigFile.h"
#include "config/ConfigSequence.h"
#include "config/gui/ConfigFileDialogs.h"
#include "core/KorvaContext.h"
#include "core/LineValue.h"
#include "core/TextIds.h"
#include "core/gui/FileDialogChooser.h"
#include "core/gui/TranslateForm.h"
#include "core/gui/WindowColors.h"
#include "link/exchange/CommandExchange.h"
#include "link/exchange/SequenceGuard.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

// The section is kept by reference and must outlive the window. m_systemChooser is declared before
// m_chooser, so it is already set when m_chooser takes its pointer.
ConfigWindow::ConfigWindow(KorvaContext &context, CommandExchange &exchange, const ConfigSection &section,
                           QWidget *parent)
    : DeviceDialog(context, exchange, parent), m_section(section),
      m_systemChooser(std::make_unique<FileDialogChooser>(this)), m_chooser(m_systemChooser.get())
{
}

// Defaulted here because the header only declares FileChooser, and unique_ptr needs the full type
// to delete it.
ConfigWindow::~ConfigWindow() = default;

// A null chooser brings the window's own dialog back.
void ConfigWindow::setFileChooser(FileChooser *chooser)
{
    m_chooser = chooser ? chooser : m_systemChooser.get();
}

void ConfigWindow::Load(const Controls &controls)
{
    // All pointers must be set, as they are used without a test. A second call would connect each
    // button twice and run its flow twice per click.
    m_controls = controls;
    TranslateForm(this, m_context);
    fillLists();
    paintAll(ColorWhite);

    // The label keeps its place while hidden, so that showing it during a write moves nothing.
    QSizePolicy policy = m_controls.waitCfg->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m_controls.waitCfg->setSizePolicy(policy);
    m_controls.waitCfg->hide();

    connect(m_controls.getCnf, &QPushButton::clicked, this, &ConfigWindow::readFromDevice);
    connect(m_controls.setCnf, &QPushButton::clicked, this, &ConfigWindow::writeToDevice);
    connect(m_controls.saveCnf, &QPushButton::clicked, this, &ConfigWindow::saveToFile);
    connect(m_controls.loadCnf, &QPushButton::clicked, this, &ConfigWindow::loadFromFile);
    connect(m_controls.esci, &QPushButton::clicked, this, &ConfigWindow::reject);
}

void ConfigWindow::fillLists()
{
    for (int i = 0; i < SectionSize; ++i) {
        const ConfigParameter &parameter = m_section.parameters[i];
        if (!parameter.isList())
            continue;
        QComboBox *entries = list(i);
        entries->clear();
        // Typed text must never become a new entry: only the defined entries carry a value.
        entries->setInsertPolicy(QComboBox::NoInsert);
        // The texts shown are translated, the codes are not: entry i stands for values[i], so
        // entryTextIds must have the order of values.
        if (parameter.kind == ParameterKind::Codes) {
            for (int id : parameter.entryTextIds)
                entries->addItem(m_context.textOrEmpty(id));
        } else {
            entries->addItems(parameter.values);
        }
        // Qt selects the first entry added to an empty list; this takes the selection back, so
        // that the user has to choose.
        entries->setCurrentIndex(-1);
    }
}

int ConfigWindow::selectedIndex(const QComboBox *list)
{
    // In an editable list the index can stay while other text is typed: entry "C" under the typed
    // "Cx" gives -1.
    const int index = list->currentIndex();
    if (index < 0 || list->currentText() != list->itemText(index))
        return -1;
    return index;
}

// Null when the control is no list; callers ask isList() first.
QComboBox *ConfigWindow::list(int position) const
{
    return qobject_cast<QComboBox *>(m_controls.inputs[position]);
}

QLineEdit *ConfigWindow::textBox(int position) const
{
    return qobject_cast<QLineEdit *>(m_controls.inputs[position]);
}

// Nothing means not set, while an optional text box left blank gives an empty string, which is a
// value.
std::optional<QString> ConfigWindow::controlValue(int position) const
{
    const ConfigParameter &parameter = m_section.parameters[position];
    if (parameter.isList()) {
        const int index = selectedIndex(list(position));
        if (index < 0)
            return std::nullopt;
        return parameter.values[index];
    }
    const QString text = textBox(position)->text();
    if (text.isEmpty() && parameter.required)
        return std::nullopt;
    return text;
}

bool ConfigWindow::CheckCnf()
{
    // Filled aside, so that m_texts stays whole when a later control is not set.
    SectionTexts values;
    for (int i = 0; i < SectionSize; ++i) {
        const std::optional<QString> value = controlValue(i);
        if (!value)
            return false;
        values[i] = *value;
    }
    m_texts = values;
    return true;
}

void ConfigWindow::showValue(int position, const QString &value)
{
    const ConfigParameter &parameter = m_section.parameters[position];
    if (!parameter.isList()) {
        textBox(position)->setText(value);
        return;
    }
    const int index = parameter.indexOf(value);
    if (index < 0)
        return; // no entry has this value: the selection stays as it was
    QComboBox *entries = list(position);
    entries->setCurrentIndex(index);
    // The entry may already have been current under text typed over it.
    entries->setEditText(entries->itemText(index));
}

void ConfigWindow::paint(int position, const QColor &colour)
{
    QWidget *control = m_controls.inputs[position];
    QPalette palette = control->palette();
    palette.setColor(QPalette::Base, colour);
    // The marking colours are light: dark text stays readable on them under any theme.
    palette.setColor(QPalette::Text, Qt::black);
    control->setPalette(palette);
    control->setToolTip(QString()); // a doubt that a mark explained goes with the mark
}

void ConfigWindow::showEvent(QShowEvent *event)
{
    DeviceDialog::showEvent(event);
    if (!screen())
        return;
    const int room = screen()->availableGeometry().height();
    // The frame is what surrounds the window, and resize() counts without it: with 1100 outside
    // and 1060 inside it is 40, so a screen with 1000 free gives a height of 960, unless
    // minimumSizeHint() asks for more.
    const int frame = frameGeometry().height() - height();
    if (frameGeometry().height() > room)
        resize(width(), std::max(minimumSizeHint().height(), room - frame));
}

void ConfigWindow::markWrite(int position, ConfigSequence::WriteAnswer answer)
{
    switch (answer) {
    case ConfigSequence::WriteAnswer::Taken: paint(position, ColorGreen); break;
    case ConfigSequence::WriteAnswer::Refused: paint(position, ColorRed); break;
    case ConfigSequence::WriteAnswer::Unknown:
        // Neither green nor red: the device may hold the value or not, and the tooltip says so in words.
        paint(position, ColorYellow);
        // Set after paint(), which clears the tooltip.
        m_controls.inputs[position]->setToolTip(m_context.textOrEmpty(TextId::WriteOutcomeUnknown));
        break;
    }
}

void ConfigWindow::paintAll(const QColor &colour)
{
    for (int i = 0; i < SectionSize; ++i)
        paint(i, colour);
}

void ConfigWindow::readFromDevice()
{
    const SequenceGuard sequence(m_exchange);
    if (!sequence)
        return;
    // Each value is kept and shown as it arrives; a position for which none comes keeps its text
    // and its colour.
    ConfigSequence::readSection(m_exchange, m_section, [this](int position, const QString &value) {
        m_texts[position] = value;
        paint(position, ColorWhite);
        showValue(position, value);
    });
}

QString ConfigWindow::fieldName(int position) const
{
    return LineValue::fieldName(m_context.textOrEmpty(m_section.parameters[position].labelTextId));
}

bool ConfigWindow::refuseUnsendableText(int consequenceTextId)
{
    // Looks at m_texts, not at the controls, so takeTextsFromControls() has to run first. Only the
    // first such text is marked.
    const auto unsendable = ConfigSequence::firstUnsendableText(m_texts);
    if (!unsendable)
        return false;
    paint(unsendable->position, ColorRed);
    m_context.showMessage(
        LineValue::describe(unsendable->problem, fieldName(unsendable->position), m_context.LanguageOffset())
            + QLatin1Char(' ') + m_context.textOrEmpty(consequenceTextId),
        MessageIcon::Error);
    return true;
}

bool ConfigWindow::takeTextsFromControls()
{
    // The controls belong to a running sequence until it ends.
    if (m_exchange.sequenceRunning())
        return false;
    // Marks of an earlier write go even when the check below refuses.
    paintAll(ColorWhite);
    if (!CheckCnf()) {
        m_context.showText(m_section.refusalTextId, MessageIcon::Error);
        return false;
    }
    return true;
}

void ConfigWindow::writeToDevice()
{
    if (!takeTextsFromControls())
        return;
    if (refuseUnsendableText(TextId::ConfigurationNotSent))
        return;

    // Taken after the checks, so that none of their messages waits for the user while the guard is
    // held. It is held until the function returns.
    const SequenceGuard sequence(m_exchange);
    if (!sequence)
        return;
    m_controls.waitCfg->show();
    setCursor(Qt::WaitCursor);
    // The label and the cursor are reset right after, so this call must last until the sequence
    // has ended.
    ConfigSequence::writeSection(
        m_exchange, m_section, m_texts,
        [this](int position, ConfigSequence::WriteAnswer answer) { markWrite(position, answer); });
    unsetCursor();
    m_controls.waitCfg->hide();
}

std::optional<QString> ConfigWindow::chooseFile(int titleTextId)
{
    return ConfigFileDialogs::choose(m_context, ComDlgSelFile(), titleTextId);
}

void ConfigWindow::saveToFile()
{
    if (!takeTextsFromControls())
        return;
    // A file is kept to be written into a device later: a value that cannot go there stays out of it.
    if (refuseUnsendableText(TextId::ConfigurationNotSaved))
        return;
    // Asked after the checks, so that nobody picks a file for values that would be refused.
    const std::optional<QString> path = chooseFile(TextId::ConfigFileToSaveTitle);
    if (!path)
        return;
    if (!ConfigFileDialogs::mayWrite(m_context, *path))
        return;
    // Writes the texts that were checked above; the controls are not read again after the dialog.
    const ConfigFile::WriteResult result = ConfigFile::writeSection(*path, m_section, m_texts);
    if (result.ok())
        m_context.showText(TextId::ConfigSaved, MessageIcon::Information);
    else
        m_context.showText(TextId::ConfigSavedWithErrors, MessageIcon::Warning);
}

void ConfigWindow::refuseUnsendableRecord(const QString &path, const ConfigFile::ReadResult &result)
{
    // The controls keep their content: a value that the device could never be given is not loaded.
    const auto unsendable = ConfigSequence::firstUnsendableText(result.texts);
    // The reason is worked out again from the texts; if none of them is found at fault, the
    // message goes without one.
    const QString reason = unsendable ? LineValue::describe(unsendable->problem, fieldName(unsendable->position),
                                                            m_context.LanguageOffset())
                                      : QString();
    m_context.showMessage(m_context.textOrEmpty(TextId::ConfigurationNotLoaded).arg(QDir::toNativeSeparators(path))
                              + QLatin1Char(' ') + reason,
                          MessageIcon::Warning);
}

void ConfigWindow::loadFromFile()
{
    // Loading sends nothing, so it only asks whether a sequence runs and takes no guard.
    if (m_exchange.sequenceRunning())
        return;
    const std::optional<QString> path = chooseFile(TextId::ConfigFileToLoadTitle);
    if (!path)
        return;
    if (!ConfigFile::exists(*path)) {
        m_context.showMessage(QDir::toNativeSeparators(*path) + m_context.textOrEmpty(TextId::FileNotFoundAfterPath),
                              MessageIcon::Warning);
        return;
    }
    // The reader refuses such a file too; said here as what it is, not as a damaged configuration.
    if (QFileInfo(*path).size() > ConfigFile::MaxFileBytes) {
        m_context.showMessage(QDir::toNativeSeparators(*path) + m_context.textOrEmpty(TextId::FileTooLargeAfterPath),
                              MessageIcon::Warning);
        return;
    }
    const ConfigFile::ReadResult result = ConfigFile::readSection(*path, m_section);
    // Only refused values alone get the message that names the field; with a damaged record as
    // well, the general one below is shown.
    if (result.opened && result.badRecords.isEmpty() && !result.refusedRecords.isEmpty()) {
        refuseUnsendableRecord(*path, result);
        return;
    }
    // Up to here neither m_texts nor a control has changed, so a failed load leaves the window as
    // it was.
    if (!result.ok()) {
        m_context.showText(TextId::ConfigLoadedWithErrors, MessageIcon::Warning);
        return;
    }
    m_texts = result.texts;
    // The controls change only once the user has closed the message.
    m_context.showText(TextId::ConfigLoaded, MessageIcon::Information);
    paintAll(ColorWhite);
    for (int i = 0; i < SectionSize; ++i)
        showValue(i, m_texts[i]);
}
