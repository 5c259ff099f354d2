#pragma once

#include "bench/BenchEntry.h"
#include "bench/BenchPortState.h"

#include <QColor>
#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

class CommissionBench;
class FileChooser;
class KorvaContext;
class QLineEdit;
class QTableWidgetItem;
struct BenchPlan;
struct CliOptions;

namespace Ui {
class FrmCommission_KORVA;
}

// The commissioning bench in a window: the golden configuration, the batch record and the options are
// chosen here; the bench (the one korva-cli commission runs) then watches the ports and works on every
// unit plugged in, a row per port showing where it stands with a word and a colour, the counts of passes
// and fails large enough to read from a distance. The record is the same file, and the report the same
// PDF, as those of the command line. The window never talks to the device of the main window, whose
// port the bench leaves alone.
class FrmCommission_KORVA : public QDialog
{
    Q_OBJECT

public:
    // heldPath: the device path or network line that the main window holds, or empty; heldName: the
    // port's name as the main window shows it ("Com 1").
    FrmCommission_KORVA(KorvaContext &context, const QString &heldPath, const QString &heldName,
                        QWidget *parent = nullptr);
    ~FrmCommission_KORVA() override;

    Ui::FrmCommission_KORVA &ui() { return *m_ui; }

    // The file dialog; tests put a scripted one in its place (not owned).
    void setFileChooser(FileChooser *chooser);

    // The bench running or last run, if any.
    const CommissionBench *bench() const { return m_bench.get(); }

    // The colour of a row's state; none for a port that waits.
    static std::optional<QColor> colorOf(BenchPortState::State state);

public slots:
    // A close while units are under way stops the bench and closes once they have ended.
    void reject() override;

private:
    // Asks for a file and puts its path into the field.
    void chooseInto(QLineEdit *field, int titleTextId, const QString &filter, const QString &presetName);
    void startBench();
    void makeReport();
    // The bench's plan and options from the window's fields; nothing (with a message shown) when a
    // field cannot be used.
    bool readFields(BenchPlan &plan, CliOptions &options, QStringList &records);

    int rowOf(const QString &port);
    void showPortState(const QString &port, BenchPortState::State state);
    void showEntry(const BenchEntry &entry);
    void showCounts();
    // Which controls act, and what the line under the table says, for where the bench stands.
    void showPhase();
    void onEnded();

    std::unique_ptr<Ui::FrmCommission_KORVA> m_ui;
    KorvaContext &m_context;
    QString m_heldPath;
    QString m_heldName;
    std::unique_ptr<FileChooser> m_systemChooser;
    FileChooser *m_chooser;
    std::unique_ptr<CommissionBench> m_bench;
    bool m_closePending = false;
};
