// The Commissioning window against korva-sim units on links: every unit plugged in is worked on by the
// same bench as korva-cli commission, each port's row tells where it stands in a word and a colour, the
// counts follow, the records hold one entry per unit, a unit swapped on a port is done in its turn, the
// port of the main window is left alone, a close waits for the unit under way, and the report is the
// command line's PDF.

#include "app/gui/FrmCommission_KORVA.h"
#include "bench/BenchRecordReader.h"
#include "cli/CommissionBench.h"
#include "core/FileChooser.h"
#include "core/KorvaContext.h"
#include "core/TextIds.h"
#include "core/gui/WindowColors.h"
#include "tests/support/TestSupport.h"

#include "ui_FrmCommission_KORVA.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QQueue>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int BatchLimitMs = 120000; // a whole batch, generous for the sanitizers and a loaded machine

// The simulated device's values but for two of the saving section: a unit with its first values is
// written exactly these two.
const QByteArray Golden = "[communication]\nline = R\nbaud = 19200\nparity = N\nstop = 1\nhandshake = N\nslave = "
                          "1\ntimeout = 50\n[saving]\nfile = \\KORVA\\DATA.TXT\nduration = D\naction = N\ngroup-time "
                          "= 100\nlabel = PLANT-7\nprefix = \\d\\b\\h\\b\nsuffix = \\r\\n\n";
const QStringList GoldenWrites{"G 100", "L PLANT-7"};

// Answers the file dialogs in turn with the paths queued.
class QueuedChooser : public FileChooser
{
public:
    Choice choose(const QString &, const QString &, const QString &) override
    {
        if (paths.isEmpty())
            return {Outcome::Cancelled, QString()};
        return {Outcome::Chosen, paths.dequeue()};
    }
    QQueue<QString> paths;
};

// Com 1 to 16 name the given devices in turn, and nothing else.
void nameComPorts(const QStringList &paths)
{
    hideRealPorts();
    for (int n = 0; n < paths.size(); ++n)
        qputenv(QByteArray("KORVA_COM") + QByteArray::number(n + 1), paths[n].toLocal8Bit());
}

QString pdfText(const QString &pdf)
{
    QProcess toText;
    toText.start(QStringLiteral("pdftotext"), {"-layout", pdf, "-"});
    if (!toText.waitForFinished(30000) || toText.exitCode() != 0)
        return QStringLiteral("<pdftotext (poppler-utils) failed>");
    // Compatibility forms undone: the PDF's fonts join "fi" into one glyph.
    return QString::fromUtf8(toText.readAllStandardOutput()).normalized(QString::NormalizationForm_KC).simplified();
}

} // namespace

class TstCommissionWindow : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_golden;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    // A unit's link: a socket of the bench, which the next unit plugged into it takes over. The Com
    // ports name links, never terminals: a terminal's name is given to another program's device once
    // its unit has gone.
    QString link(const QString &name) const { return m_dir.filePath(QStringLiteral("window-unit-") + name); }

    struct Window
    {
        explicit Window(const QString &heldPath = QString())
            : context(&presenter), window(context, heldPath, QStringLiteral("Com 5"))
        {
            window.setFileChooser(&chooser);
        }
        Ui::FrmCommission_KORVA &ui() { return window.ui(); }
        QString text(int id) const { return context.textOrEmpty(id); }
        // The row of a port: its cells' texts.
        QStringList row(const QString &port)
        {
            QTableWidget *table = ui().TblBench;
            for (int r = 0; r < table->rowCount(); ++r) {
                if (table->item(r, 0)->text() == port) {
                    QStringList cells;
                    for (int c = 0; c < table->columnCount(); ++c)
                        cells << table->item(r, c)->text();
                    return cells;
                }
            }
            return {};
        }
        int unitsEnded() const { return window.bench() ? window.bench()->passed() + window.bench()->failed() : 0; }

        RecordingPresenter presenter;
        KorvaContext context;
        QueuedChooser chooser;
        FrmCommission_KORVA window;
    };

    void fill(Window &w, const QString &record, const QString &csv = QString())
    {
        w.ui().TxtGolden->setText(m_golden);
        w.ui().TxtRecord->setText(record);
        w.ui().TxtCsvRecord->setText(csv);
        w.ui().TxtOperator->setText("Ada Rossi");
        w.ui().TxtBatch->setText("B-WINDOW");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_golden = path("golden.ini");
        QVERIFY(writeFile(m_golden, Golden));
    }

    // Units of several kinds on the named ports, the bench watching them all: each ends as what it
    // is, shown and recorded; one taken out and another plugged in its place is done in its turn; the
    // main window's port is never touched; the report is made from the record.
    void aBenchOfSimulatedUnits()
    {
        SimProcess golden, other, slow, refusing, held;
        QVERIFY(golden.start({"--link", link("golden"), "--log"}));
        QVERIFY(other.start({"--link", link("other"), "--log"}));
        QVERIFY(slow.start({"--link", link("slow"), "--line-baud", "9600"}));
        QVERIFY(refusing.start({"--link", link("refusing"), "--refuse", "L"}));
        QVERIFY(held.start({"--link", link("held"), "--log"}));
        const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/korva-cli");
        QCOMPARE(runProgram(cli, {"--port", golden.path(), "put", "all", m_golden}).exitCode, 0);
        QCOMPARE(golden.writesReceived().size(), 14);
        // Each Com port names its unit's link, which the next unit plugged into that socket takes over.
        nameComPorts({link("golden"), link("other"), link("slow"), link("refusing"), link("held")});

        Window w(link("held"));
        w.window.show();
        const QString record = path("window.jsonl");
        const QString csv = path("window.csv");
        fill(w, record, csv);
        QVERIFY(w.ui().CmdBtnReport->isEnabled());
        QVERIFY(!w.ui().CmdBtnStop->isEnabled());
        w.ui().CmdBtnStart->click();
        QVERIFY2(w.presenter.shown.isEmpty(), qPrintable(textsOf(w.presenter).join('\n')));
        QStringList history;
        connect(w.window.bench(), &CommissionBench::portChanged, this,
                [&history](const QString &port, BenchPortState::State state) {
                    history << port + ':' + QString::number(int(state));
                });
        connect(w.window.bench(), &CommissionBench::unitEnded, this,
                [&history](const BenchEntry &e) { history << e.port + "-ended:" + e.outcome(); });
        const auto tell = qScopeGuard([&history] {
            if (QTest::currentTestFailed())
                qWarning("%s", qPrintable(history.join(' ')));
        });
        QVERIFY(!w.ui().CmdBtnStart->isEnabled());
        QVERIFY(!w.ui().TxtGolden->isEnabled());
        QVERIFY(w.ui().CmdBtnStop->isEnabled());
        QVERIFY(w.ui().LblBenchState->text().startsWith(w.text(TextId::CommissionWatching)));
        QVERIFY(w.ui().LblBenchState->text().contains(w.text(TextId::CommissionHeldPort).arg("Com 5")));
        QVERIFY(waitUntil([&] { return w.unitsEnded() == 4; }, BatchLimitMs));

        // A row per unit's port, the held one left out; the word, the colour and why.
        struct Expected
        {
            QString port;
            bool passed;
            QString why;
        };
        const QList<Expected> expected{{"COM1", true, "nothing written"},
                                       {"COM2", true, "written: group-time label"},
                                       {"COM3", true, "written: group-time label"},
                                       {"COM4", false, "stopped at label (group-time written)"}};
        QTableWidget *table = w.ui().TblBench;
        QCOMPARE(table->rowCount(), expected.size());
        QVERIFY(w.row("COM5").isEmpty());
        for (const Expected &unit : expected) {
            const QStringList cells = w.row(unit.port);
            QCOMPARE(cells.size(), 5);
            QCOMPARE(cells[1], w.text(unit.passed ? TextId::ReportPass : TextId::ReportFail));
            QCOMPARE(cells[3], QStringLiteral("2.07"));
            QVERIFY2(unit.passed ? cells[4] == unit.why : cells[4].startsWith(unit.why), qPrintable(cells.join('|')));
            for (int r = 0; r < table->rowCount(); ++r) {
                if (table->item(r, 0)->text() != unit.port)
                    continue;
                for (int c = 0; c < table->columnCount(); ++c) {
                    const QColor background = table->item(r, c)->background().color();
                    QCOMPARE(background, unit.passed ? ColorBenchPassed : ColorBenchFailed);
                    QVERIFY(contrast(background, table->item(r, c)->foreground().color()) >= 4.5);
                }
            }
        }
        QCOMPARE(w.ui().LblPassed->text(), QStringLiteral("3"));
        QCOMPARE(w.ui().LblFailed->text(), QStringLiteral("1"));
        QVERIFY(!w.ui().LblLastResult->text().isEmpty());

        // The records: one entry per unit, as the command line writes them.
        auto contents = BenchRecordReader::read(record, nullptr);
        QVERIFY(contents);
        QCOMPARE(contents->entries.size(), 4);
        for (const BenchEntry &entry : std::as_const(contents->entries)) {
            QCOMPARE(entry.operatorName, QStringLiteral("Ada Rossi"));
            QCOMPARE(entry.batch, QStringLiteral("B-WINDOW"));
            QCOMPARE(entry.golden, m_golden);
        }
        QCOMPARE(fileBytes(csv).count('\n'), 5);
        // Only what differed was written; the main window's device heard nothing.
        QCOMPARE(golden.writesReceived(), QStringList());
        QCOMPARE(other.writesReceived(), GoldenWrites);
        QCOMPARE(held.commandsReceived(), QStringList());

        // The unit on Com2 taken out: its row waits; a new unit in its place is done in its turn.
        other.stop();
        QVERIFY2(waitUntil([&] { return w.row("COM2").value(1) == w.text(TextId::CommissionWaiting); }),
                 qPrintable(history.join(' ')));
        QVERIFY(w.row("COM2").value(4).isEmpty());
        QVERIFY(table->item(1, 1)->data(Qt::BackgroundRole).isNull());
        SimProcess next;
        QVERIFY(next.start({"--link", link("other"), "--log"}));
        QVERIFY2(waitUntil([&] { return w.unitsEnded() == 5; }, BatchLimitMs), qPrintable(w.row("COM2").join('|')));
        QVERIFY2(w.row("COM2").value(1) == w.text(TextId::ReportPass), qPrintable(history.join(' ')));
        QCOMPARE(next.writesReceived(), GoldenWrites);

        w.ui().CmdBtnStop->click();
        QVERIFY(waitUntil([&] { return w.window.bench()->phase() == CommissionBench::Phase::Ended; }));
        QVERIFY(w.ui().CmdBtnStart->isEnabled());
        QVERIFY(w.ui().LblBenchState->text().startsWith(w.text(TextId::CommissionStopped)));
        QCOMPARE(BenchRecordReader::read(record, nullptr)->entries.size(), 5);

        // The report, from the record, as conf_korva --report makes it.
        const QString pdf = path("window.pdf");
        w.chooser.paths.enqueue(pdf);
        w.ui().CmdBtnReport->click();
        QCOMPARE(textsOf(w.presenter), QStringList{w.text(TextId::CommissionReportSaved).arg(pdf)});
        const QString text = pdfText(pdf);
        for (const QString &line :
             {w.text(TextId::ReportTitle), w.text(TextId::ReportBatch).arg("B-WINDOW"),
              w.text(TextId::ReportCounts).arg(5).arg(4).arg(1).simplified(), QStringLiteral("stopped at label")})
            QVERIFY2(text.contains(line), qPrintable(line + " not in: " + text));
    }

    // Fields that cannot be used are refused before any port is looked at, with what is wrong, and
    // no record is made.
    void fieldsThatCannotBeUsed_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("textId");
        QTest::newRow("no golden") << "TxtGolden"
                                   << "" << int(TextId::CommissionChooseFiles);
        QTest::newRow("golden missing") << "TxtGolden" << path("none.ini") << int(TextId::CommissionGoldenUnusable);
        QTest::newRow("record of another kind")
            << "TxtRecord" << path("record.txt") << int(TextId::CommissionRecordUnusable);
        QTest::newRow("csv record of another kind")
            << "TxtCsvRecord" << path("record.jsonl") << int(TextId::CommissionRecordUnusable);
        QTest::newRow("operator on two lines") << "TxtOperator"
                                               << "Ada\nRossi" << int(TextId::CommissionNameUnusable);
        QTest::newRow("minimum firmware") << "TxtMinFirmware"
                                          << "two" << int(TextId::CommissionMinFirmwareUnusable);
        QTest::newRow("clock offset below a second") << "TxtMaxClockOffset"
                                                     << "0.5" << int(TextId::CommissionMaxOffsetUnusable);
        QTest::newRow("ports naming one device twice") << "TxtPorts"
                                                       << "/dev/null,/dev/null" << int(TextId::CommissionPortsUnusable);
        QTest::newRow("network line with a user")
            << "TxtPorts"
            << "rfc2217://user@127.0.0.1:4001" << int(TextId::CommissionPortsUnusable);
    }
    void fieldsThatCannotBeUsed()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(int, textId);
        const QString record = path("refused.jsonl");
        for (const qint16 language : {qint16(0), qint16(10000)}) {
            Window w;
            w.context.setLanguageOffset(language);
            fill(w, record);
            w.window.findChild<QLineEdit *>(field)->setText(value);
            w.ui().CmdBtnStart->click();
            QCOMPARE(w.presenter.shown.size(), 1);
            const QString shown = w.presenter.shown.first().text;
            const QString text = w.text(textId);
            QVERIFY2(shown.startsWith(text.left(text.indexOf(QLatin1String("%1")))), qPrintable(shown));
            QVERIFY(!w.window.bench());
            QVERIFY(w.ui().CmdBtnStart->isEnabled());
        }
        QVERIFY(!QFile::exists(record));
    }

    // Only the units plugged in now, and none is: the bench ends at once and says so.
    void noUnitPluggedIn()
    {
        nameComPorts({});
        Window w;
        fill(w, path("empty.jsonl"));
        w.ui().ChkOnce->setChecked(true);
        w.ui().CmdBtnStart->click();
        QVERIFY(waitUntil([&] { return w.window.bench()->phase() == CommissionBench::Phase::Ended; }));
        QCOMPARE(w.ui().LblBenchState->text(),
                 w.text(TextId::CommissionStopped) + ' ' + w.text(TextId::CommissionNoUnit));
        QCOMPARE(w.ui().TblBench->rowCount(), 0);
        QVERIFY(w.ui().CmdBtnStart->isEnabled());
    }

    // Closing while a unit is worked on stops the bench, waits for the unit, and then closes, the
    // unit's entry in the record.
    void aCloseWaitsForTheUnitUnderWay()
    {
        SimProcess unit;
        QVERIFY(unit.start({"--link", link("closing"), "--log"}));
        nameComPorts({link("closing")});
        Window w;
        const QString record = path("closing.jsonl");
        fill(w, record);
        w.ui().TxtPorts->setText("COM1");
        w.window.show();
        // The close comes while the unit's first commands are answered.
        unit.whenCommandArrives(3, [&] { w.ui().CmdBtnEsci->click(); });
        w.ui().CmdBtnStart->click();
        QVERIFY(waitUntil([&] { return w.window.bench()->phase() != CommissionBench::Phase::Taking; }));
        QVERIFY(w.window.isVisible());
        QVERIFY(w.ui().LblBenchState->text().startsWith(w.text(TextId::CommissionStopping)));
        QVERIFY(waitUntil([&] { return !w.window.isVisible(); }, BatchLimitMs));
        const auto contents = BenchRecordReader::read(record, nullptr);
        QVERIFY(contents);
        QCOMPARE(contents->entries.size(), 1);
        QVERIFY(contents->entries.first().passed);
    }
};

QTEST_MAIN(TstCommissionWindow)
#include "tst_commission_window.moc"
