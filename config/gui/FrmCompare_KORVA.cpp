/*
 * Compares two sets of parameter values, shows them as a table and sends the differing file values
 * to the device. All of it turns on m_comparison: the choosing methods set its paths, refresh
 * fills its two sides and its state, and showComparison derives the table, summary and enabled
 * buttons from it. Writing and saving start from the values held since the last read, not from a
 * new one. Traffic with the device runs under a SequenceGuard, and after a write the device is
 * read again so that the table follows what it reports.
 */
#include "config/gui/FrmCompare_KORVA.h"

#include "config/ConfigFile.h"
#include "config/ConfigSequence.h"
#include "config/ConfigValues.h"
#include "config/gui/ConfigFileDialogs.h"
#include "core/FileAccess.h"
#include "core/KorvaContext.h"
#include "core/LineValue.h"
#include "core/TextIds.h"
#include "core/gui/FileDialogChooser.h"
#include "core/gui/TranslateForm.h"
#include "core/gui/WindowColors.h"
#include "link/exchange/CommandExchange.h"
#include "link/exchange/SequenceGuard.h"

#include "ui_FrmCompare_KORVA.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

namespace {

// The values serve both as table columns and as indexes into the cells list in showComparison, so
// the header labels and the cells must keep this order.
enum Column { ParameterColumn, LeftColumn, RightColumn, MarkColumn };

// One value to write: the row's parameter and the file's value.
struct Write
{
    // Not owned. After the write it is matched by address against the rows' parameters, so it must
    // point to the same object that SideBySide::rows gives.
    const ConfigParameter *parameter;
    QString value;
};

} // namespace

// m_chooser starts from m_systemChooser.get(), which works because the header declares
// m_systemChooser before it.
FrmCompare_KORVA::FrmCompare_KORVA(KorvaContext &context, CommandExchange &exchange, QWidget *parent)
    : DeviceDialog(context, exchange, parent), m_ui(std::make_unique<Ui::FrmCompare_KORVA>()),
      m_systemChooser(std::make_unique<FileDialogChooser>(this)), m_chooser(m_systemChooser.get())
{
    m_ui->setupUi(this);
    TranslateForm(this, m_context);
    m_ui->TblCompare->verticalHeader()->hide();
    m_ui->TblCompare->horizontalHeader()->setStretchLastSection(true);
    connect(m_ui->CmdBtnChooseFile, &QPushButton::clicked, this, &FrmCompare_KORVA::chooseFileAndCompare);
    connect(m_ui->CmdBtnCompareFiles, &QPushButton::clicked, this, &FrmCompare_KORVA::chooseTwoFilesAndCompare);
    connect(m_ui->CmdBtnRefresh, &QPushButton::clicked, this, &FrmCompare_KORVA::refresh);
    connect(m_ui->CmdBtnWriteDiff, &QPushButton::clicked, this, &FrmCompare_KORVA::writeDifferences);
    connect(m_ui->CmdBtnSaveDevice, &QPushButton::clicked, this, &FrmCompare_KORVA::saveDevice);
    connect(m_ui->CmdBtnEsci, &QPushButton::clicked, this, &FrmCompare_KORVA::reject);
    // Draws the initial NoFile state: the summary asks for a file, and the refresh, write and save
    // buttons start disabled.
    showComparison();
}

FrmCompare_KORVA::~FrmCompare_KORVA() = default;

// Null brings back the system dialog. Only the pointer is kept, so a chooser passed in must
// outlive its use here.
void FrmCompare_KORVA::setFileChooser(FileChooser *chooser)
{
    m_chooser = chooser ? chooser : m_systemChooser.get();
}

std::optional<QString> FrmCompare_KORVA::chooseFile(int titleTextId)
{
    return ConfigFileDialogs::choose(m_context, *m_chooser, titleTextId);
}

void FrmCompare_KORVA::chooseFileAndCompare()
{
    // Checked before the dialog opens, so that the user is not asked for a file that could not be
    // compared while another sequence holds the exchange.
    if (m_exchange.sequenceRunning())
        return;
    const std::optional<QString> path = chooseFile(TextId::CompareFileTitle);
    if (!path)
        return;
    // Without a left file leftIsDevice() is true, so refresh reads the device for the left side
    // even if two files were compared before.
    m_comparison.leftFile.reset();
    m_comparison.rightFile = *path;
    refresh();
}

void FrmCompare_KORVA::chooseTwoFilesAndCompare()
{
    if (m_exchange.sequenceRunning())
        return;
    const std::optional<QString> first = chooseFile(TextId::CompareFirstFileTitle);
    if (!first)
        return;
    const std::optional<QString> second = chooseFile(TextId::CompareSecondFileTitle);
    if (!second)
        return;
    // The paths are stored only after both dialogs were answered; cancelling the second one leaves
    // the previous comparison as it was.
    m_comparison.leftFile = *first;
    m_comparison.rightFile = *second;
    refresh();
}

bool FrmCompare_KORVA::readFile(const QString &path, ConfigText::Sections &side)
{
    const ConfigValues::FileRead read = ConfigValues::readFile(path);
    if (read.error) {
        side = {};
        m_context.showMessage(
            m_context.textOrEmpty(TextId::CompareFileUnusable).arg(QDir::toNativeSeparators(path), *read.error),
            MessageIcon::Warning);
        return false;
    }
    side = read.sections;
    return true;
}

bool FrmCompare_KORVA::readDevice(ConfigText::Sections &side)
{
    // The values are taken only once both sections have been read whole: a read that stops half way
    // shows nothing of the device rather than a mix of old and new values.
    ConfigText::Sections read;
    for (size_t s = 0; s < allSections().size(); ++s) {
        SectionTexts texts;
        const int count = ConfigSequence::readSection(
            m_exchange, *allSections()[s], [&texts](int position, const QString &value) { texts[position] = value; });
        // A short count drops everything: if the second section fails, the values of the first,
        // already in read, are discarded too.
        if (count < SectionSize) {
            side = {};
            return false;
        }
        read[s] = texts;
    }
    side = read;
    return true;
}

void FrmCompare_KORVA::refresh()
{
    if (m_comparison.rightFile.isEmpty())
        return;
    // Held until the function returns, so it covers the reads and the redraw. If it is not
    // obtained, the sides, the state and the table stay unchanged.
    const SequenceGuard sequence(m_exchange);
    if (!sequence)
        return;
    bool whole = readFile(m_comparison.rightFile, m_comparison.right);
    if (m_comparison.leftFile) {
        // readFile stands before the &&, so the second file is read and shown, or its error
        // reported, even when the first one failed.
        whole = readFile(*m_comparison.leftFile, m_comparison.left) && whole;
    } else if (!readDevice(m_comparison.left)) {
        m_context.showText(TextId::CompareDeviceUnread, MessageIcon::Error);
        whole = false;
    }
    m_comparison.state = whole ? Comparison::State::Compared : Comparison::State::SideUnread;
    showComparison();
}

QString FrmCompare_KORVA::fieldName(const ConfigParameter &parameter) const
{
    return LineValue::fieldName(m_context.textOrEmpty(parameter.labelTextId));
}

// Expects the row's items to exist already, since item() gives null for an empty cell;
// showComparison creates them just before the call.
void FrmCompare_KORVA::markRow(int row, const SideBySide::Row &values)
{
    // The test for a row that was not compared comes first; otherwise such a row would be labelled
    // as the same whenever differs() is false.
    const int markTextId = !values.compared() ? TextId::CompareNotCompared
                           : values.differs() ? TextId::CompareDiffers
                                              : TextId::CompareSame;
    for (int column = ParameterColumn; column <= MarkColumn; ++column) {
        QTableWidgetItem *item = m_ui->TblCompare->item(row, column);
        if (column == MarkColumn)
            item->setText(m_context.textOrEmpty(markTextId));
        // Both colours are set, so that the row reads the same under a light or a dark palette.
        if (values.differs()) {
            item->setBackground(ColorDiffers);
            item->setForeground(Qt::black);
        }
    }
}

// Rebuilds everything from m_comparison and reads neither device nor files, so it can be called
// after any change of state.
void FrmCompare_KORVA::showComparison()
{
    const Comparison &c = m_comparison;
    const auto fileName = [](const QString &path) { return QFileInfo(path).fileName(); };
    QTableWidget *table = m_ui->TblCompare;
    table->clearContents();
    table->setHorizontalHeaderLabels(
        {m_context.textOrEmpty(TextId::CompareParameter),
         c.leftIsDevice() ? m_context.textOrEmpty(TextId::CompareDevice) : fileName(*c.leftFile),
         c.rightFile.isEmpty() ? QString() : fileName(c.rightFile), m_context.textOrEmpty(TextId::CompareDifference)});
    const QList<SideBySide::Row> rows = SideBySide::rows(c.left, c.right);
    table->setRowCount(int(rows.size()));
    int compared = 0;
    int differing = 0;
    for (int r = 0; r < rows.size(); ++r) {
        const SideBySide::Row &row = rows[r];
        // A missing value and an empty one both give a blank cell; the fourth cell is left for
        // markRow to fill.
        const QStringList cells{fieldName(*row.parameter), row.left.value_or(QString()), row.right.value_or(QString()),
                                QString()};
        // New items are made for each display, so no colour of an earlier comparison stays behind.
        // The table owns them and deletes those it replaces.
        for (int column = ParameterColumn; column <= MarkColumn; ++column)
            table->setItem(r, column, new QTableWidgetItem(cells[column]));
        // Before a file is chosen there is nothing to judge, so the mark column stays blank.
        if (c.state != Comparison::State::NoFile)
            markRow(r, row);
        compared += row.compared() ? 1 : 0;
        differing += row.differs() ? 1 : 0;
    }
    table->resizeColumnsToContents();
    // In the other states the first arg fills the lower-numbered marker: with 14 rows compared and
    // 3 differing, it receives 3 and the next one 14.
    if (c.state == Comparison::State::NoFile)
        m_ui->LblSummary->setText(m_context.textOrEmpty(TextId::CompareChooseFile));
    else
        m_ui->LblSummary->setText(m_context.textOrEmpty(TextId::CompareSummary).arg(differing).arg(compared));
    // Both sections must be present. Saving needs only this, so it stays possible when the file on
    // the right could not be read, while writing also needs the Compared state and at least one
    // difference.
    const bool deviceRead = c.leftIsDevice() && c.left[0] && c.left[1];
    m_ui->CmdBtnRefresh->setEnabled(!c.rightFile.isEmpty());
    m_ui->CmdBtnWriteDiff->setEnabled(deviceRead && c.state == Comparison::State::Compared && differing > 0);
    m_ui->CmdBtnSaveDevice->setEnabled(deviceRead);
}

// Works in a fixed order: collect the differing rows, check all values, ask the user, send until
// the first value not accepted, read the device back, then report one outcome.
void FrmCompare_KORVA::writeDifferences()
{
    if (m_exchange.sequenceRunning() || !m_comparison.leftIsDevice())
        return;
    // Holds copies of the file's values, because m_comparison.left and the rows built from it are
    // replaced by the read-back further down.
    QList<Write> writes;
    for (const SideBySide::Row &row : SideBySide::rows(m_comparison.left, m_comparison.right)) {
        // The file's value is dereferenced without a test of its own, which relies on differs()
        // being true only where that value exists.
        if (row.differs())
            writes.append({row.parameter, *row.right});
    }
    if (writes.isEmpty()) {
        m_context.showText(TextId::CompareNothingToWrite, MessageIcon::Information);
        return;
    }
    // Every value is checked before the first goes out, so that a file that cannot be written whole
    // leaves the device as it was.
    for (const Write &write : writes) {
        if (const auto problem = valueProblem(*write.parameter, write.value)) {
            m_context.showMessage(
                m_context.textOrEmpty(TextId::CompareValueUnwritable).arg(fieldName(*write.parameter), *problem),
                MessageIcon::Error);
            return;
        }
    }
    if (m_context.showMessage(m_context.textOrEmpty(TextId::CompareWriteQuestion).arg(writes.size()),
                              MessageIcon::Question, MessageButtons::OkCancel)
        != MsgResultOk)
        return;

    // Taken only after the user has agreed, so the exchange is not held while the question is
    // open. If another sequence started meanwhile, nothing is written.
    const SequenceGuard sequence(m_exchange);
    if (!sequence)
        return;
    setCursor(Qt::WaitCursor);
    QStringList written;
    // Points into writes, which must therefore not change until the messages below have been
    // built.
    const Write *refused = nullptr;
    bool outcomeUnknown = false; // the reply said neither yes nor no: the value may be written or not
    for (const Write &write : writes) {
        const CommandExchange::Result result = m_exchange.Transact(write.parameter->writeCommand(write.value));
        // The first value not accepted ends the loop, and those before it stay written. If the
        // third of five is refused, written names two parameters and the last two are never sent.
        if (!result.accepted()) {
            refused = &write;
            outcomeUnknown = result.outcomeUnknown();
            break;
        }
        written.append(fieldName(*write.parameter));
    }
    // Whatever happened, the table shows what the device holds now, read back.
    const bool readBack = readDevice(m_comparison.left);
    // Only the left side was read again; the right still holds the file's values, so what remains
    // unwritten shows up as differing and can be sent again.
    m_comparison.state = readBack ? Comparison::State::Compared : Comparison::State::SideUnread;
    showComparison();
    unsetCursor();

    // Tested before the plain refusal, because refused is set in both cases. Either message takes
    // precedence over a failed read-back, which then shows only as an empty device column.
    if (refused && outcomeUnknown) {
        m_context.showMessage(fieldName(*refused->parameter) + QStringLiteral(": ")
                                  + m_context.textOrEmpty(TextId::WriteOutcomeUnknown),
                              MessageIcon::Error);
        return;
    }
    if (refused) {
        m_context.showMessage(m_context.textOrEmpty(TextId::CompareWriteRefused)
                                  .arg(fieldName(*refused->parameter), refused->value,
                                       written.isEmpty() ? m_context.textOrEmpty(TextId::CompareNone)
                                                         : written.join(QStringLiteral(", "))),
                              MessageIcon::Error);
        return;
    }
    if (!readBack) {
        m_context.showText(TextId::CompareReadBackFailed, MessageIcon::Error);
        return;
    }
    // Each value written compared with what the device gives back, as apply does.
    QStringList mismatches;
    for (const SideBySide::Row &row : SideBySide::rows(m_comparison.left, m_comparison.right)) {
        for (const Write &write : writes) {
            // The texts must match exactly: 1.0 read back after writing 1 counts as a mismatch,
            // and so does a value that is missing.
            if (write.parameter == row.parameter && row.left != write.value)
                mismatches.append(m_context.textOrEmpty(TextId::CompareReadBackDiffers)
                                      .arg(fieldName(*write.parameter), row.left.value_or(QString()), write.value));
        }
    }
    if (!mismatches.isEmpty()) {
        m_context.showMessage(mismatches.join(QLatin1Char('\n')), MessageIcon::Error);
        return;
    }
    m_context.showMessage(m_context.textOrEmpty(TextId::CompareWritten).arg(writes.size()), MessageIcon::Information);
}

// Saves the values held in the left side, the ones on display, without asking the device again;
// both sections must be there because both are dereferenced below.
void FrmCompare_KORVA::saveDevice()
{
    const ConfigText::Sections &device = m_comparison.left;
    if (m_exchange.sequenceRunning() || !m_comparison.leftIsDevice() || !device[0] || !device[1])
        return;
    const std::optional<QString> path = chooseFile(TextId::ConfigFileToSaveTitle);
    if (!path)
        return;
    if (!ConfigFileDialogs::mayWrite(m_context, *path))
        return;
    bool saved = true;
    // The text form holds both sections in one content and replaces the file in one step; the
    // other form is written one section at a time.
    if (ConfigText::isTextForm(*path)) {
        QString error;
        saved = FileAccess::replaceWhole(*path, ConfigText::write(device), &error);
    } else {
        // writeSection stands before the &&, so the second section is still attempted after the
        // first fails, and one failure is enough for the warning.
        for (size_t s = 0; s < allSections().size(); ++s)
            saved = ConfigFile::writeSection(*path, *allSections()[s], *device[s]).ok() && saved;
    }
    if (saved)
        m_context.showText(TextId::ConfigSaved, MessageIcon::Information);
    else
        m_context.showText(TextId::ConfigSavedWithErrors, MessageIcon::Warning);
}
