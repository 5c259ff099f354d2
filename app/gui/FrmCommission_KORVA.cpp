/*
 * Runs a commissioning bench over several ports from a dialog and makes a PDF report from its
 * record. startBench has readFields check the fields and fill a plan, opens the records, and hands
 * over to a CommissionBench whose signals then update the table, the counts and the last result.
 * The bench in m_bench is shared by all of these methods; it is null before the first start and
 * stays after its end, so its counts remain readable. Closing during a run only asks the bench to
 * stop, and onEnded closes the window later.
 */
#include "app/gui/FrmCommission_KORVA.h"

#include "bench/BenchRecord.h"
#include "bench/BenchRecordReader.h"
#include "bench/gui/BenchReport.h"
#include "cli/BenchUnit.h"
#include "cli/CliOptions.h"
#include "cli/CommissionBench.h"
#include "cli/MultiPort.h"
#include "cli/PortChoice.h"
#include "cli/PortHealth.h"
#include "config/gui/ConfigFileDialogs.h"
#include "core/FileChooser.h"
#include "core/KorvaContext.h"
#include "core/TextIds.h"
#include "core/gui/FileDialogChooser.h"
#include "core/gui/TranslateForm.h"
#include "core/gui/WindowColors.h"

#include "ui_FrmCommission_KORVA.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

namespace {

// The order is that of the header labels set in the constructor. Loops rely on it too:
// showPortState clears from AdapterColumn to the end, and fitColumns stops before WhyColumn
// because that one stretches.
enum Column { PortColumn, StateColumn, AdapterColumn, FirmwareColumn, WhyColumn, ColumnCount };

// Each row's items, made once when its port first shows.
void fillRow(QTableWidget *table, int row, const QString &port)
{
    // Every cell gets an item, even an empty one, because the other methods use item(row, column)
    // without a null check. The table owns the items and deletes them with their rows.
    for (int column = PortColumn; column < ColumnCount; ++column)
        table->setItem(row, column, new QTableWidgetItem(column == PortColumn ? port : QString()));
}

// The columns as wide as their words; the last one takes the rest of the table's width.
void fitColumns(QTableWidget *table)
{
    for (int column = PortColumn; column < WhyColumn; ++column)
        table->resizeColumnToContents(column);
}

} // namespace

// m_chooser is initialised from m_systemChooser, so the class has to declare m_systemChooser
// first: members are built in the order of their declaration, not of this list.
FrmCommission_KORVA::FrmCommission_KORVA(KorvaContext &context, const QString &heldPath, const QString &heldName,
                                         QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::FrmCommission_KORVA>()), m_context(context), m_heldPath(heldPath),
      m_heldName(heldName), m_systemChooser(std::make_unique<FileDialogChooser>(this)), m_chooser(m_systemChooser.get())
{
    m_ui->setupUi(this);
    TranslateForm(this, m_context);
    QTableWidget *table = m_ui->TblBench;
    table->verticalHeader()->hide();
    table->setFocusPolicy(Qt::NoFocus); // nothing in it to pick: no cell wears a focus frame
    table->horizontalHeader()->setStretchLastSection(true);
    table->setHorizontalHeaderLabels(
        {m_context.textOrEmpty(TextId::ReportPort), m_context.textOrEmpty(TextId::CommissionState),
         m_context.textOrEmpty(TextId::ReportAdapter), m_context.textOrEmpty(TextId::ReportFirmware),
         m_context.textOrEmpty(TextId::CommissionWhy)});

    connect(m_ui->CmdBtnChooseGolden, &QPushButton::clicked, this, [this] {
        chooseInto(m_ui->TxtGolden, TextId::CommissionGoldenTitle, m_context.textOrEmpty(TextId::ConfigFileFilter),
                   QString());
    });
    connect(m_ui->CmdBtnChooseRecord, &QPushButton::clicked, this, [this] {
        chooseInto(m_ui->TxtRecord, TextId::CommissionRecordTitle, QStringLiteral("JSON Lines|*.jsonl"),
                   QStringLiteral("batch.jsonl"));
    });
    connect(m_ui->CmdBtnChooseCsvRecord, &QPushButton::clicked, this, [this] {
        chooseInto(m_ui->TxtCsvRecord, TextId::CommissionCsvRecordTitle, QStringLiteral("CSV|*.csv"),
                   QStringLiteral("batch.csv"));
    });
    connect(m_ui->CmdBtnStart, &QPushButton::clicked, this, &FrmCommission_KORVA::startBench);
    connect(m_ui->CmdBtnStop, &QPushButton::clicked, this, [this] {
        if (m_bench)
            m_bench->stop();
        showPhase();
    });
    connect(m_ui->CmdBtnReport, &QPushButton::clicked, this, &FrmCommission_KORVA::makeReport);
    connect(m_ui->CmdBtnEsci, &QPushButton::clicked, this, &FrmCommission_KORVA::reject);
    // The report button depends on whether this field is empty, so each edit goes through
    // showPhase.
    connect(m_ui->TxtRecord, &QLineEdit::textChanged, this, &FrmCommission_KORVA::showPhase);
    // With no bench yet, these two calls show zero counts and leave the fields open for input.
    showCounts();
    showPhase();
}

// Defined here because the unique_ptr members can only delete complete types, and the generated
// form class is complete in this file.
FrmCommission_KORVA::~FrmCommission_KORVA() = default;

// A null pointer brings back the window's own file dialog. A chooser passed in is not owned, so it
// has to outlive its use here.
void FrmCommission_KORVA::setFileChooser(FileChooser *chooser)
{
    m_chooser = chooser ? chooser : m_systemChooser.get();
}

// No value means that the row keeps the colours of the palette.
std::optional<QColor> FrmCommission_KORVA::colorOf(BenchPortState::State state)
{
    switch (state) {
    case BenchPortState::State::Waiting: return std::nullopt;
    case BenchPortState::State::Working: return ColorBenchWorking;
    case BenchPortState::State::Passed: return ColorBenchPassed;
    case BenchPortState::State::Failed: return ColorBenchFailed;
    }
    return std::nullopt;
}

void FrmCommission_KORVA::chooseInto(QLineEdit *field, int titleTextId, const QString &filter,
                                     const QString &presetName)
{
    // When no path comes back, the field keeps the text it had.
    if (const auto path = ConfigFileDialogs::choose(m_context, *m_chooser, titleTextId, filter, presetName))
        field->setText(QDir::toNativeSeparators(*path));
}

// Stops at the first unusable field, shows why and returns false. The plan, the options and the
// records may be partly filled by then, so the caller must drop them. Nothing here touches the
// running state of the window.
bool FrmCommission_KORVA::readFields(BenchPlan &plan, CliOptions &options, QStringList &records)
{
    const auto refuse = [this](int textId, const QString &why = QString()) {
        const QString text = m_context.textOrEmpty(textId);
        // A reason is put into the text's placeholder; without one the text is shown as it stands.
        m_context.showMessage(why.isEmpty() ? text : text.arg(why), MessageIcon::Warning);
        return false;
    };
    const QString golden = QDir::fromNativeSeparators(m_ui->TxtGolden->text().trimmed());
    const QString record = QDir::fromNativeSeparators(m_ui->TxtRecord->text().trimmed());
    const QString csv = QDir::fromNativeSeparators(m_ui->TxtCsvRecord->text().trimmed());
    // The golden file and the JSON Lines record are required, while an empty CSV field just means
    // that no second record is kept.
    if (golden.isEmpty() || record.isEmpty())
        return refuse(TextId::CommissionChooseFiles);
    // Each record of its own kind: the report is made from the JSON Lines one.
    if (BenchRecord::formatOf(record) != BenchRecord::Format::JsonLines)
        return refuse(TextId::CommissionRecordUnusable, QStringLiteral("%1 (.jsonl)").arg(record));
    if (!csv.isEmpty() && BenchRecord::formatOf(csv) != BenchRecord::Format::Csv)
        return refuse(TextId::CommissionRecordUnusable, QStringLiteral("%1 (.csv)").arg(csv));
    records = csv.isEmpty() ? QStringList{record} : QStringList{record, csv};

    plan.operatorName = m_ui->TxtOperator->text();
    plan.batch = m_ui->TxtBatch->text();
    if (!BenchPlan::isRecordName(plan.operatorName) || !BenchPlan::isRecordName(plan.batch))
        return refuse(TextId::CommissionNameUnusable);
    // An empty field is no error: plan.minFirmware then keeps the value it started with. The clock
    // offset below is treated the same way.
    if (const QString minimum = m_ui->TxtMinFirmware->text().trimmed(); !minimum.isEmpty()) {
        if (!HealthRules::isMinimumVersion(minimum))
            return refuse(TextId::CommissionMinFirmwareUnusable);
        plan.minFirmware = minimum;
    }
    plan.clockSync = m_ui->ChkClockSync->isChecked();
    if (const QString offset = m_ui->TxtMaxClockOffset->text().trimmed(); !offset.isEmpty()) {
        plan.maxClockOffsetSeconds = BenchPlan::clockOffsetLimit(offset);
        if (!plan.maxClockOffsetSeconds)
            return refuse(TextId::CommissionMaxOffsetUnusable);
    }

    // Ports as --port takes them: each one checked as a run on it alone would check it.
    for (const QString &port : m_ui->TxtPorts->text().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // A fresh CliOptions holds just this port, so that one port's check is not affected by the
        // others. The choice is discarded; only the verdict and its error text are used.
        CliOptions one;
        one.ports = QStringList{port.trimmed()};
        PortChoice choice;
        QString error;
        if (!choosePort(one, m_context.Settings, choice, error))
            return refuse(TextId::CommissionPortsUnusable, error);
        options.ports.append(port.trimmed());
    }
    // Clashes can only be looked for once the whole list is gathered, since they are between ports
    // that each passed alone.
    if (const auto clash = portsThatClash(options.ports))
        return refuse(TextId::CommissionPortsUnusable, *clash);

    // OptAll is not asked: "all" is what remains when neither of the other two is checked.
    const QString sections = m_ui->OptComm->isChecked()     ? QStringLiteral("comm")
                             : m_ui->OptSaving->isChecked() ? QStringLiteral("saving")
                                                            : QStringLiteral("all");
    QStringList notes; // a section that "all" found missing is left as each unit holds it
    if (const auto failure = plan.readGolden(golden, sections, notes))
        return refuse(TextId::CommissionGoldenUnusable, failure->message);
    // This comes last, when the golden file has been read and options already holds the ports.
    if (const auto failure = plan.chooseSettingsToTry(options, m_context.Settings))
        return refuse(TextId::CommissionGoldenUnusable, failure->message);
    return true;
}

// The new bench is prepared in a local variable and takes the place of m_bench only after its
// records are open. Until then a refusal leaves the previous bench, its table and its counts as
// they were.
void FrmCommission_KORVA::startBench()
{
    // A bench that has not ended still has work under way, and replacing it would destroy it in
    // the middle of that work.
    if (m_bench && m_bench->phase() != CommissionBench::Phase::Ended)
        return;
    BenchPlan plan;
    CliOptions options;
    QStringList records;
    // readFields has already told the user what is wrong.
    if (!readFields(plan, options, records))
        return;
    auto bench = std::make_unique<CommissionBench>(plan, options, m_context.Settings, m_ui->ChkOnce->isChecked());
    QString error;
    if (!bench->openRecords(records, error)) {
        m_context.showMessage(m_context.textOrEmpty(TextId::CommissionRecordUnusable).arg(error), MessageIcon::Warning);
        return;
    }
    // The port named by m_heldPath is excluded before the bench starts, so that it is not taken up
    // at all; showPhase names it in the state line.
    if (!m_heldPath.isEmpty())
        bench->leaveOut({m_heldPath});
    // This destroys the previous bench, and its signal connections go with it. The rows and the
    // last result belong to that run, so they are cleared as well.
    m_bench = std::move(bench);
    m_ui->TblBench->setRowCount(0);
    m_ui->LblLastResult->clear();
    m_ui->LblLastResult->setAutoFillBackground(false);
    // The connections are made before start(), so that signals sent during the start already reach
    // the window.
    connect(m_bench.get(), &CommissionBench::portChanged, this, &FrmCommission_KORVA::showPortState);
    connect(m_bench.get(), &CommissionBench::unitEnded, this, &FrmCommission_KORVA::showEntry);
    connect(m_bench.get(), &CommissionBench::countsChanged, this, &FrmCommission_KORVA::showCounts);
    connect(m_bench.get(), &CommissionBench::unitSaid, this, [this](const QString &port, const QString &line) {
        QTableWidgetItem *why = m_ui->TblBench->item(rowOf(port), WhyColumn);
        // The lines of a unit pile up in the tool tip in the order they come, until showPortState
        // clears it for the next unit.
        why->setToolTip(why->toolTip().isEmpty() ? line : why->toolTip() + QLatin1Char('\n') + line);
    });
    connect(m_bench.get(), &CommissionBench::recordFailed, this, [this](const QString &message) {
        m_context.showMessage(m_context.textOrEmpty(TextId::CommissionRecordFailed).arg(message), MessageIcon::Error);
    });
    connect(m_bench.get(), &CommissionBench::ended, this, &FrmCommission_KORVA::onEnded);
    m_bench->start();
    // Both are called after start(), since they read the counts and the phase from the bench.
    showCounts();
    showPhase();
}

// Looks the port up by the text of its first cell and adds a row at the end when it is new, so the
// result is always a valid row. With two rows, a new port gets index 2. Rows stay in the order in
// which ports first appeared, because none is removed before the next start.
int FrmCommission_KORVA::rowOf(const QString &port)
{
    QTableWidget *table = m_ui->TblBench;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, PortColumn)->text() == port)
            return row;
    }
    const int row = table->rowCount();
    // The row has to exist before fillRow can place items in it.
    table->setRowCount(row + 1);
    fillRow(table, row, port);
    return row;
}

// Shows a port's state as a word and a row colour. Passed and Failed leave the other cells alone,
// so the details of the finished unit stay readable until the port becomes Working or Waiting
// again.
void FrmCommission_KORVA::showPortState(const QString &port, BenchPortState::State state)
{
    const int row = rowOf(port);
    QTableWidget *table = m_ui->TblBench;
    int word = TextId::CommissionWaiting;
    switch (state) {
    case BenchPortState::State::Waiting: word = TextId::CommissionWaiting; break;
    case BenchPortState::State::Working: word = TextId::CommissionWorking; break;
    case BenchPortState::State::Passed: word = TextId::ReportPass; break;
    case BenchPortState::State::Failed: word = TextId::ReportFail; break;
    }
    table->item(row, StateColumn)->setText(m_context.textOrEmpty(word));
    // A unit that starts, or a port left empty, shows nothing of the unit before.
    if (state == BenchPortState::State::Working || state == BenchPortState::State::Waiting) {
        for (int column = AdapterColumn; column < ColumnCount; ++column) {
            table->item(row, column)->setText(QString());
            table->item(row, column)->setToolTip(QString());
        }
    }
    // Both colours are set, so that the row reads the same under a light or a dark palette.
    const std::optional<QColor> colour = colorOf(state);
    for (int column = PortColumn; column < ColumnCount; ++column) {
        QTableWidgetItem *item = table->item(row, column);
        // An invalid QVariant takes the cell's own colour away, so a waiting row returns to the
        // palette instead of keeping the colour of the last result.
        item->setData(Qt::BackgroundRole, colour ? QVariant(*colour) : QVariant());
        item->setData(Qt::ForegroundRole, colour ? QVariant(QColor(Qt::black)) : QVariant());
    }
    fitColumns(table);
}

void FrmCommission_KORVA::showEntry(const BenchEntry &entry)
{
    QTableWidget *table = m_ui->TblBench;
    const int row = rowOf(entry.port);
    // The serial number is preferred because it tells two adapters of the same name apart; the
    // name is the fallback.
    const QString adapter = entry.adapterSerial.isEmpty() ? entry.adapterName : entry.adapterSerial;
    table->item(row, AdapterColumn)->setText(adapter);
    table->item(row, FirmwareColumn)->setText(entry.firmware);
    QTableWidgetItem *why = table->item(row, WhyColumn);
    why->setText(entry.outcome());
    fitColumns(table);
    // The reason goes on top of the lines gathered so far: with "a" and "b" already there, the
    // tool tip reads reason, a, b.
    if (!entry.reason.isEmpty())
        why->setToolTip(why->toolTip().isEmpty() ? entry.reason : entry.reason + QLatin1Char('\n') + why->toolTip());
    // The last unit's result, large: the word and the port, black on the result's colour.
    QLabel *last = m_ui->LblLastResult;
    // Both values go in with one arg call, so a percent sign in the port's name is not taken for a
    // placeholder.
    last->setText(QStringLiteral("%1: %2").arg(
        entry.port, m_context.textOrEmpty(entry.passed ? TextId::ReportPass : TextId::ReportFail)));
    QPalette palette = last->palette();
    palette.setColor(QPalette::Window, entry.passed ? ColorBenchPassed : ColorBenchFailed);
    palette.setColor(QPalette::WindowText, Qt::black);
    last->setPalette(palette);
    // Without this the label would not paint its Window colour. startBench switches it off again
    // when it clears the result.
    last->setAutoFillBackground(true);
}

void FrmCommission_KORVA::showCounts()
{
    m_ui->LblPassed->setText(QString::number(m_bench ? m_bench->passed() : 0));
    m_ui->LblFailed->setText(QString::number(m_bench ? m_bench->failed() : 0));
}

// Derives the enabled fields, the buttons and the state line from the bench's phase alone, so it
// can be called at any time and has to be called after whatever may change the phase.
void FrmCommission_KORVA::showPhase()
{
    const CommissionBench::Phase phase = m_bench ? m_bench->phase() : CommissionBench::Phase::NotStarted;
    // In the Finishing phase the window is not idle and Stop is disabled too, so the user can
    // neither start nor stop until the bench has ended.
    const bool idle = phase == CommissionBench::Phase::NotStarted || phase == CommissionBench::Phase::Ended;
    for (QWidget *field : std::initializer_list<QWidget *>{
             m_ui->TxtGolden, m_ui->CmdBtnChooseGolden, m_ui->OptComm, m_ui->OptSaving, m_ui->OptAll, m_ui->TxtRecord,
             m_ui->CmdBtnChooseRecord, m_ui->TxtCsvRecord, m_ui->CmdBtnChooseCsvRecord, m_ui->TxtOperator,
             m_ui->TxtBatch, m_ui->TxtPorts, m_ui->TxtMinFirmware, m_ui->ChkClockSync, m_ui->TxtMaxClockOffset,
             m_ui->ChkOnce, m_ui->CmdBtnStart})
        field->setEnabled(idle);
    m_ui->CmdBtnStop->setEnabled(phase == CommissionBench::Phase::Taking);
    // The phase plays no part here, as the report is made from the record file and not from the
    // bench.
    m_ui->CmdBtnReport->setEnabled(!m_ui->TxtRecord->text().trimmed().isEmpty());

    int state = TextId::CommissionChooseFiles;
    switch (phase) {
    case CommissionBench::Phase::NotStarted: state = TextId::CommissionChooseFiles; break;
    case CommissionBench::Phase::Taking: state = TextId::CommissionWatching; break;
    case CommissionBench::Phase::Finishing: state = TextId::CommissionStopping; break;
    case CommissionBench::Phase::Ended: state = TextId::CommissionStopped; break;
    }
    QString text = m_context.textOrEmpty(state);
    // The phase is tested first because Ended implies that m_bench is not null. The hint that no
    // unit was seen is left out after a record error, which is then the reason to look at.
    if (phase == CommissionBench::Phase::Ended && m_bench->passed() + m_bench->failed() == 0 && !m_bench->recordError())
        text += QLatin1Char(' ') + m_context.textOrEmpty(TextId::CommissionNoUnit);
    if (!m_heldPath.isEmpty())
        text += QLatin1Char(' ') + m_context.textOrEmpty(TextId::CommissionHeldPort).arg(m_heldName);
    m_ui->LblBenchState->setText(text);
}

void FrmCommission_KORVA::onEnded()
{
    showCounts();
    showPhase();
    // The base class is called directly, because this completes a close that reject() put off.
    if (m_closePending)
        QDialog::reject();
}

// Closes at once when no bench is running. Otherwise it asks the bench to stop and returns with
// the window still open; the close happens in onEnded. Qt also calls this for the Esc key and the
// title bar's close button, so these wait in the same way.
void FrmCommission_KORVA::reject()
{
    if (m_bench && m_bench->phase() != CommissionBench::Phase::Ended
        && m_bench->phase() != CommissionBench::Phase::NotStarted) {
        // The units under way end first, each with its entry in the record.
        m_closePending = true;
        // m_closePending is set before this call, so that onEnded finds it even if the bench ends
        // within stop().
        m_bench->stop();
        showPhase();
        return;
    }
    QDialog::reject();
}

// Works from the file named in the record field, not from m_bench, so a record of an earlier
// session can be reported without starting a bench.
void FrmCommission_KORVA::makeReport()
{
    const QString record = QDir::fromNativeSeparators(m_ui->TxtRecord->text().trimmed());
    if (record.isEmpty())
        return;
    QString error;
    // The record is read before a name for the PDF is asked for, so an unusable record is refused
    // without sending the user through a file dialog first.
    const auto contents = BenchRecordReader::read(record, &error);
    if (!contents) {
        m_context.showMessage(m_context.textOrEmpty(TextId::CommissionReportFailed).arg(error), MessageIcon::Warning);
        return;
    }
    // The proposed name drops only the last extension: "batch.jsonl" proposes "batch.pdf", and
    // "lot.7.jsonl" proposes "lot.7.pdf".
    const auto pdf =
        ConfigFileDialogs::choose(m_context, *m_chooser, TextId::CommissionReportTitle, QStringLiteral("PDF|*.pdf"),
                                  QFileInfo(record).completeBaseName() + QStringLiteral(".pdf"));
    // A cancelled choice or a refused write ends here without a failure message from this method,
    // and nothing has been written.
    if (!pdf || !ConfigFileDialogs::mayWrite(m_context, *pdf))
        return;
    if (!BenchReport::write(*contents, record, *pdf, m_context.LanguageOffset(), error)) {
        m_context.showMessage(m_context.textOrEmpty(TextId::CommissionReportFailed).arg(error), MessageIcon::Warning);
        return;
    }
    m_context.showMessage(m_context.textOrEmpty(TextId::CommissionReportSaved).arg(QDir::toNativeSeparators(*pdf)),
                          MessageIcon::Information);
}
