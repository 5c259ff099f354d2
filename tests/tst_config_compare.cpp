// The compare window against the simulated device through the real serial path: the device beside a file
// of either form, the rows that differ marked, only those values written and read back, a refused write,
// a device that cannot be read, two files side by side, in both languages.
#include "config/ConfigFile.h"
#include "config/ConfigText.h"
#include "config/ConfigValues.h"
#include "config/gui/FrmCompare_KORVA.h"
#include "core/FileChooser.h"
#include "core/KorvaContext.h"
#include "core/gui/WindowColors.h"
#include "tests/support/TestSupport.h"

#include "ui_FrmCompare_KORVA.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QQueue>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Answers the file dialogs in turn with the paths queued.
class QueuedChooser : public FileChooser
{
public:
    Choice choose(const QString &title, const QString &, const QString &) override
    {
        titles.append(title);
        if (paths.isEmpty())
            return {Outcome::Cancelled, QString()};
        return {Outcome::Chosen, paths.dequeue()};
    }
    QQueue<QString> paths;
    QStringList titles;
};

// The device as korva-sim starts, and a file that differs from it in the baud rate and the label.
const SectionTexts DeviceCommunication{"R", "19200", "N", "1", "N", "1", "50"};
const SectionTexts DeviceSaving{"\\KORVA\\DATA.TXT", "D", "N", "50", "KORVA", "\\d\\b\\h\\b", "\\r\\n"};
const SectionTexts FileCommunication{"R", "9600", "N", "1", "N", "1", "50"};
const SectionTexts FileSaving{"\\KORVA\\DATA.TXT", "D", "N", "50", "PLANT-7", "\\d\\b\\h\\b", "\\r\\n"};
constexpr int BaudRow = 1;
constexpr int LabelRow = 7 + 4;

struct Bench
{
    bool start(const QStringList &simArguments = {})
    {
        return folder.isValid() && sim.start(QStringList{"--log"} + simArguments) && link.openOn(sim.path());
    }
    // A file of the text form (name ending in .ini) or a record file (.CNF) holding both sections.
    QString file(const QString &name, const SectionTexts &communication, const SectionTexts &saving)
    {
        const QString path = folder.filePath(name);
        writeFile(path, ConfigText::write({communication, saving}));
        if (!ConfigText::isTextForm(path)) {
            QFile::remove(path);
            ConfigFile::writeSection(path, communicationSection(), communication);
            ConfigFile::writeSection(path, savingSection(), saving);
        }
        return path;
    }
    std::unique_ptr<FrmCompare_KORVA> window()
    {
        auto made = std::make_unique<FrmCompare_KORVA>(link.context, link.exchange);
        made->setFileChooser(&chooser);
        return made;
    }
    QString text(int id) const { return link.context.textOrEmpty(id); }

    QTemporaryDir folder;
    SimProcess sim;
    LinkHarness link;
    QueuedChooser chooser;
};

QString cell(FrmCompare_KORVA &window, int row, int column)
{
    return window.ui().TblCompare->item(row, column)->text();
}

// The rows whose mark says that they differ.
QList<int> markedRows(FrmCompare_KORVA &window, const QString &differs)
{
    QList<int> rows;
    for (int row = 0; row < window.ui().TblCompare->rowCount(); ++row) {
        if (cell(window, row, 3) == differs)
            rows.append(row);
    }
    return rows;
}

} // namespace

class TstConfigCompare : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { hideRealPorts(); }

    // The device beside a file: the two rows that differ are marked by a word and by a colour that keeps
    // black text readable on light and dark palettes; writing sends those two values alone, and the
    // read-back shows the device now matching the file.
    void differencesAreMarkedAndOnlyTheyAreWritten_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("Italian, text form") << 0 << "plant.ini";
        QTest::newRow("English, record file") << 10000 << "plant.CNF";
    }

    void differencesAreMarkedAndOnlyTheyAreWritten()
    {
        QFETCH(int, language);
        QFETCH(QString, fileName);
        Bench bench;
        QVERIFY(bench.start());
        bench.link.context.setLanguageOffset(qint16(language));
        const QString path = bench.file(fileName, FileCommunication, FileSaving);
        const auto window = bench.window();
        QVERIFY(!window->ui().CmdBtnWriteDiff->isEnabled());
        bench.chooser.paths.enqueue(path);
        window->ui().CmdBtnChooseFile->click();

        QCOMPARE(bench.chooser.titles, QStringList{bench.text(6914)});
        QCOMPARE(window->comparison().state, FrmCompare_KORVA::Comparison::State::Compared);
        QCOMPARE(window->ui().TblCompare->rowCount(), 14);
        QCOMPARE(window->ui().TblCompare->horizontalHeaderItem(1)->text(), bench.text(6903));
        QCOMPARE(cell(*window, BaudRow, 0), QStringLiteral("Baud Rate"));
        QCOMPARE(cell(*window, BaudRow, 1), QStringLiteral("19200"));
        QCOMPARE(cell(*window, BaudRow, 2), QStringLiteral("9600"));
        QCOMPARE(cell(*window, LabelRow, 1), QStringLiteral("KORVA"));
        QCOMPARE(cell(*window, LabelRow, 2), QStringLiteral("PLANT-7"));
        QCOMPARE(markedRows(*window, bench.text(6905)), (QList<int>{BaudRow, LabelRow}));
        QCOMPARE(cell(*window, 0, 3), bench.text(6906));
        QCOMPARE(window->ui().LblSummary->text(), bench.text(6917).arg(2).arg(14));
        QVERIFY(bench.link.presenter.shown.isEmpty());

        for (const QPalette &palette : {QPalette(Qt::white), QPalette(QColor(30, 30, 30))}) {
            QApplication::setPalette(palette);
            for (int column = 0; column < 4; ++column) {
                const QTableWidgetItem *item = window->ui().TblCompare->item(LabelRow, column);
                QCOMPARE(item->background().color(), ColorDiffers);
                QVERIFY(contrast(item->foreground().color(), item->background().color()) >= 4.5);
            }
        }
        QApplication::setPalette(QPalette());

        bench.link.presenter.answers.enqueue(MsgResultOk);
        window->ui().CmdBtnWriteDiff->click();
        QCOMPARE(textsOf(bench.link.presenter), (QStringList{bench.text(6920).arg(2), bench.text(6921).arg(2)}));
        QCOMPARE(bench.link.presenter.shown[0].icon, MessageIcon::Question);
        // Read back: the device now holds the file's values, and nothing is marked.
        QCOMPARE(cell(*window, BaudRow, 1), QStringLiteral("9600"));
        QCOMPARE(cell(*window, LabelRow, 1), QStringLiteral("PLANT-7"));
        QCOMPARE(markedRows(*window, bench.text(6905)), QList<int>{});
        QVERIFY(!window->ui().CmdBtnWriteDiff->isEnabled());
        QVERIFY(!bench.link.context.Busy());
        bench.link.port.close();
        QCOMPARE(bench.sim.writesReceived(), (QStringList{"R 9600", "L PLANT-7"}));
    }

    // Answering Cancel to the question writes nothing.
    void cancelWritesNothing()
    {
        Bench bench;
        QVERIFY(bench.start());
        const auto window = bench.window();
        bench.chooser.paths.enqueue(bench.file("plant.ini", FileCommunication, FileSaving));
        window->ui().CmdBtnChooseFile->click();
        bench.link.presenter.answers.enqueue(MsgResultCancel);
        window->ui().CmdBtnWriteDiff->click();
        QCOMPARE(textsOf(bench.link.presenter), QStringList{bench.text(6920).arg(2)});
        bench.link.port.close();
        QCOMPARE(bench.sim.writesReceived(), QStringList{});
    }

    // The device refuses the second write: the message names it and what was written before it, and the
    // table shows what the device then holds (the baud rate taken, the label as it was).
    void aRefusedWriteSaysWhichAndShowsTheDevice()
    {
        Bench bench;
        QVERIFY(bench.start({"--refuse", "L"}));
        bench.link.context.setLanguageOffset(0);
        const auto window = bench.window();
        bench.chooser.paths.enqueue(bench.file("plant.ini", FileCommunication, FileSaving));
        window->ui().CmdBtnChooseFile->click();
        bench.link.presenter.answers.enqueue(MsgResultOk);
        window->ui().CmdBtnWriteDiff->click();

        const QStringList shown = textsOf(bench.link.presenter);
        QCOMPARE(shown.last(), bench.text(6922).arg("Etichetta file", "PLANT-7", "Baud Rate"));
        QCOMPARE(bench.link.presenter.shown.last().icon, MessageIcon::Error);
        QCOMPARE(cell(*window, BaudRow, 1), QStringLiteral("9600"));
        QCOMPARE(cell(*window, LabelRow, 1), QStringLiteral("KORVA"));
        QCOMPARE(markedRows(*window, bench.text(6905)), QList<int>{LabelRow});
        bench.link.port.close();
        QCOMPARE(bench.sim.writesReceived(), (QStringList{"R 9600", "L PLANT-7"}));
    }

    // A device that cannot be read shows nothing in its column, says so, and offers no write or save; a
    // file with a line in error is named with that line and shows nothing either.
    void aSideThatCannotBeReadShowsNothing()
    {
        Bench bench;
        QVERIFY(bench.start({"--refuse", "l"}));
        bench.link.exchange.TimerOut.setInterval(300);
        const auto window = bench.window();
        const QString bad = bench.folder.filePath("bad.ini");
        QVERIFY(writeFile(bad, "[communication]\nline = R\nbaud = fast\n"));
        bench.chooser.paths.enqueue(bench.file("plant.ini", FileCommunication, FileSaving));
        window->ui().CmdBtnChooseFile->click();
        QCOMPARE(window->comparison().state, FrmCompare_KORVA::Comparison::State::SideUnread);
        QVERIFY(textsOf(bench.link.presenter).contains(bench.text(6919)));
        for (int row = 0; row < 14; ++row) {
            QCOMPARE(cell(*window, row, 1), QString());
            QCOMPARE(cell(*window, row, 3), bench.text(6907));
        }
        QVERIFY(!window->ui().CmdBtnWriteDiff->isEnabled());
        QVERIFY(!window->ui().CmdBtnSaveDevice->isEnabled());

        bench.link.presenter.shown.clear();
        bench.chooser.paths.enqueue(bench.file("plant.ini", FileCommunication, FileSaving));
        bench.chooser.paths.enqueue(bad);
        window->ui().CmdBtnCompareFiles->click();
        const QStringList shown = textsOf(bench.link.presenter);
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].contains("line 3: ") && shown[0].contains("bad.ini"), qPrintable(shown[0]));
        for (int row = 0; row < 14; ++row)
            QCOMPARE(cell(*window, row, 2), QString());
    }

    // Two files side by side, a record file and the text form: their one difference is marked, and the
    // device is neither read nor offered to be written.
    void twoFilesSideBySide()
    {
        Bench bench;
        QVERIFY(bench.start());
        const auto window = bench.window();
        bench.chooser.paths.enqueue(bench.file("last-year.CNF", DeviceCommunication, FileSaving));
        bench.chooser.paths.enqueue(bench.file("today.ini", DeviceCommunication, DeviceSaving));
        window->ui().CmdBtnCompareFiles->click();
        QCOMPARE(bench.chooser.titles, (QStringList{bench.text(6915), bench.text(6916)}));
        QCOMPARE(window->ui().TblCompare->horizontalHeaderItem(1)->text(), QStringLiteral("last-year.CNF"));
        QCOMPARE(window->ui().TblCompare->horizontalHeaderItem(2)->text(), QStringLiteral("today.ini"));
        QCOMPARE(markedRows(*window, bench.text(6905)), QList<int>{LabelRow});
        QVERIFY(!window->ui().CmdBtnWriteDiff->isEnabled());
        QVERIFY(!window->ui().CmdBtnSaveDevice->isEnabled());
        QVERIFY(bench.link.presenter.shown.isEmpty());
        bench.link.port.close();
        QCOMPARE(bench.sim.commandsReceived(), QStringList{});
    }

    // The device saved into a file of either form holds what the window shows.
    void savedDeviceMatchesTheDevice_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("record file") << "device.CNF";
        QTest::newRow("text form") << "device.ini";
    }

    void savedDeviceMatchesTheDevice()
    {
        QFETCH(QString, fileName);
        Bench bench;
        QVERIFY(bench.start());
        const auto window = bench.window();
        bench.chooser.paths.enqueue(bench.file("plant.ini", FileCommunication, FileSaving));
        window->ui().CmdBtnChooseFile->click();
        const QString saved = bench.folder.filePath(fileName);
        bench.chooser.paths.enqueue(saved);
        window->ui().CmdBtnSaveDevice->click();
        QCOMPARE(textsOf(bench.link.presenter), QStringList{bench.text(114)});
        const ConfigValues::FileRead read = ConfigValues::readFile(saved);
        QVERIFY(!read.error);
        QCOMPARE(read.sections[0], std::optional<SectionTexts>(DeviceCommunication));
        QCOMPARE(read.sections[1], std::optional<SectionTexts>(DeviceSaving));
    }
};

QTEST_MAIN(TstConfigCompare)
#include "tst_config_compare.moc"
