// The communication and saving configuration windows: opening, CheckCnf, the read and write sequences
// against the simulated device through the real serial path, and the load and save file flows.
#include "app/gui/FrmConf_KORVA.h"
#include "config/ConfigFile.h"
#include "config/ConfigSequence.h"
#include "config/gui/FrmCnfCom_KORVA.h"
#include "config/gui/FrmCnfSave_KORVA.h"
#include "core/FileChooser.h"
#include "core/KorvaContext.h"
#include "core/TextTable.h"
#include "core/gui/WindowColors.h"
#include "tests/support/PtyDevice.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Stands in for the file dialog: records how it was asked and answers with the scripted choice.
class ScriptedChooser : public FileChooser
{
public:
    // One request for a file, kept so that a test can check the title, filter and preset name
    // afterwards, or that the dialog was never asked for.
    struct Call
    {
        QString title;
        QString filter;
        QString presetName;
    };

    // Logs the request before answering, so a cancelled or failed choice still counts as a call.
    // The same answer is given each time until a test changes it.
    Choice choose(const QString &title, const QString &filter, const QString &presetName) override
    {
        calls.append({title, filter, presetName});
        return next;
    }
    // Sets outcome and path together. Tests of a cancelled or failed dialog assign next directly
    // instead.
    void choosePath(const QString &path) { next = {Outcome::Chosen, path}; }

    QList<Call> calls;
    Choice next;
};

// The order is the contract: entry i here names the control of parameters[i] in the section, and
// the value lists below use the same positions. The first five are lists, the last two text boxes.
const QStringList ComControls{"CmbBoxVEMLine", "CmbBoxVEMBaud", "CmbBoxVEMParity", "CmbBoxVEMStop",
                              "CmbBoxVEMHnd",  "TxtBoxVEMSla",  "TxtBoxVEMTout"};
// Same rule for the saving section, in the order text box, two lists, four text boxes. Position 3
// is thus the group time and position 4 the file label, the indexes that the tests below use.
const QStringList SaveControls{"TxtBoxKORVAFile", "CmbBoxKORVADur", "CmbBoxKORVAAct", "TxtBoxKORVATGrp",
                               "TxtBoxKORVALbl",  "TxtBoxKORVAPrx", "TxtBoxKORVASfx"};

// Values unlike the simulated device's defaults, as the device and the file hold them.
const QStringList ComSample{"I", "9600", "E", "2", "R", "12", "150"};
// The doubled backslashes are C++ escapes: the prefix really is the four characters \d\b, not
// control characters. The values must hold no blank, control character or ">", because the windows
// refuse to send or save those.
const QStringList SaveSample{"\\LOG\\T1.TXT", "M", "V", "25", "Caldaia3", "\\d\\b", "\\r\\n\\t"};

// How a list shows "nothing selected" in the value lists below.
const QString NoSelection = QStringLiteral("<none>");

// Turns a list into the fixed-size form that ConfigFile takes. A list that is too short gives
// empty texts for the rest, since QStringList::value returns an empty string past the end.
SectionTexts sectionTexts(const QStringList &values)
{
    SectionTexts texts;
    for (int i = 0; i < SectionSize; ++i)
        texts[i] = values.value(i);
    return texts;
}

// The way back from sectionTexts: as a QStringList, a mismatch in QCOMPARE is reported with the
// position and the two differing entries.
QStringList listed(const SectionTexts &texts)
{
    return QStringList(texts.begin(), texts.end());
}

// An id that the table lacks gives a visible marker with its number, so a caption that is blank
// because its text is missing cannot compare equal to it.
QString tableText(const KorvaContext &context, int id)
{
    return context.text(id).value_or(QStringLiteral("<missing %1>").arg(id));
}

// Builds either window on the link's context and exchange. The chooser may stay null in tests that
// never get as far as the file dialog. Callers declare the link and the chooser before the window,
// so that the window is destroyed first.
std::unique_ptr<ConfigWindow> makeWindow(bool saving, LinkHarness &link, FileChooser *chooser = nullptr)
{
    std::unique_ptr<ConfigWindow> window;
    if (saving)
        window = std::make_unique<FrmCnfSave_KORVA>(link.context, link.exchange);
    else
        window = std::make_unique<FrmCnfCom_KORVA>(link.context, link.exchange);
    window->setFileChooser(chooser);
    return window;
}

// The controls in parameter order. Which name list applies is decided by the address of the
// window's section, not by its content, so section() has to return the very object that
// savingSection() returns. A name that is not found gives a null entry rather than a shorter list,
// which keeps the positions aligned.
QList<QWidget *> controlsOf(ConfigWindow &window)
{
    QList<QWidget *> controls;
    for (const QString &name : &window.section() == &savingSection() ? SaveControls : ComControls)
        controls.append(window.findChild<QWidget *>(name));
    return controls;
}

// Finds by object name and gives null when there is no such button; the tests click the result
// directly.
QPushButton *button(ConfigWindow &window, const char *name)
{
    return window.findChild<QPushButton *>(QLatin1String(name));
}

QLabel *waitLabel(ConfigWindow &window)
{
    return window.findChild<QLabel *>(QStringLiteral("LblWaitCfg"));
}

// What each control shows, as the value it stands for: a list's selected code or entry, NoSelection
// when nothing counts as selected; a text box's text.
QStringList displayedValues(ConfigWindow &window)
{
    QStringList values;
    const QList<QWidget *> controls = controlsOf(window);
    for (int i = 0; i < SectionSize; ++i) {
        if (auto *list = qobject_cast<QComboBox *>(controls[i])) {
            // The program's own rule for what counts as selected is used instead of
            // currentIndex(): text typed into an editable list changes what it shows without
            // choosing an entry, and then the index can be out of date.
            const int index = ConfigWindow::selectedIndex(list);
            // Converts the position into the value that goes over the line. For a list of codes
            // the entry's caption is different: the fourth flow-control entry reads "Repeated
            // (XON, XOFF) software" but stands for "R".
            values.append(index < 0 ? NoSelection : window.section().parameters[i].values.value(index));
        } else {
            values.append(qobject_cast<QLineEdit *>(controls[i])->text());
        }
    }
    return values;
}

// Puts values into the controls: a list selects the entry of its value ("<typed:X>" types X into its
// field instead, NoSelection clears it), a text box takes the text.
void setControls(ConfigWindow &window, const QStringList &values)
{
    const QList<QWidget *> controls = controlsOf(window);
    for (int i = 0; i < SectionSize; ++i) {
        const QString value = values.value(i);
        if (auto *list = qobject_cast<QComboBox *>(controls[i])) {
            // setEditText changes only the field, so the entry chosen before stays the current
            // index. This makes the case of a list whose text no longer agrees with its index. The
            // marker has seven characters: "<typed:14400>" loses them, then the closing ">", and
            // leaves "14400".
            if (value.startsWith(QLatin1String("<typed:")))
                list->setEditText(value.mid(7).chopped(1));
            else
                list->setCurrentIndex(window.section().parameters[i].indexOf(value));
        } else {
            qobject_cast<QLineEdit *>(controls[i])->setText(value);
        }
    }
}

// Reads the background of each control in parameter order. Only white, green and red get a word;
// another colour comes out as its hex name, which is why the row with the lost reply expects
// ColorYellow.name().
QStringList colours(ConfigWindow &window)
{
    QStringList names;
    for (QWidget *control : controlsOf(window)) {
        const QColor colour = control->palette().color(QPalette::Base);
        names.append(colour == ColorWhite   ? "white"
                     : colour == ColorGreen ? "green"
                     : colour == ColorRed   ? "red"
                                            : colour.name());
    }
    return names;
}

// Builds the expectation for a row of equal controls, such as seven times "green" after a write
// that went through.
QStringList repeated(const QString &text, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(text);
    return list;
}

// The commands sent, in order, as the traffic log shows them.
QStringList sentCommands(const RecordingLog &log)
{
    QStringList commands;
    for (const RecordingLog::Entry &entry : log.entries) {
        // The log holds the replies too, so 7 reads leave 14 entries and only the 7 sent ones are
        // taken here. Just the line ends at the tail are cut; a CR or LF inside a command would
        // stay and make the comparison fail.
        if (entry.prefix == SentPrefix)
            commands.append(QString(entry.data).remove(QRegularExpression(QStringLiteral("[\r\n]+$"))));
    }
    return commands;
}

// The commands a write should send, built by the parameters themselves. A smaller count covers a
// write that stops early: a refusal at position 2 needs count 3, because the refused command was
// sent as well.
QStringList writeCommands(const ConfigSection &section, const QStringList &values, int count = SectionSize)
{
    QStringList commands;
    for (int i = 0; i < count; ++i)
        commands.append(section.parameters[i].writeCommand(values.value(i)));
    return commands;
}

// A section's values as the device now holds them, read through the program's own exchange.
QStringList deviceValues(LinkHarness &link, const ConfigSection &section)
{
    // The placeholder tells a value that was never delivered from one that the device holds as
    // empty. The reading goes over the same exchange as the windows' own traffic, so compare the
    // sent commands before calling this.
    QStringList values = repeated(QStringLiteral("<unread>"), SectionSize);
    ConfigSequence::readSection(link.exchange, section, [&values](int i, const QString &value) { values[i] = value; });
    return values;
}

// A simulated device and the program's link to it, with a file chooser and a folder for files.
struct Bench
{
    // Starts the device, holding the given values of either section (the defaults otherwise).
    bool start(const QStringList &simArguments = {}, const QStringList &com = {}, const QStringList &save = {})
    {
        // Without values the device starts with its defaults and no state file is written. Giving
        // one section only leaves the other at its defaults, since its empty list adds no lines.
        QStringList arguments = simArguments;
        if (!com.isEmpty() || !save.isEmpty()) {
            QByteArray state;
            // The state file has one line for each value, the parameter's name, "=" and the value,
            // in Latin-1. Positions in the list pick the parameter, so a shorter list sets only
            // the first ones.
            const auto add = [&state](const ConfigSection &section, const QStringList &values) {
                for (int i = 0; i < values.size(); ++i)
                    state += section.parameters[i].name.toLatin1() + '=' + values[i].toLatin1() + '\n';
            };
            add(communicationSection(), com);
            add(savingSection(), save);
            // The counter goes up before it is used, so the first state file is device-1.state and
            // a second start on the same bench would not overwrite it.
            const QString statePath = folder.filePath(QStringLiteral("device-%1.state").arg(++devices));
            if (!writeFile(statePath, state))
                return false;
            arguments << QStringLiteral("--state") << statePath;
        }
        // The order matters: the simulator has a path to open only once it runs, and the && skips
        // the opening when the start failed.
        return sim.start(arguments) && link.openOn(sim.path());
    }

    // Windows made here share the bench's link and chooser, so their traffic, messages and file
    // requests add up in the same records. Tests that count them clear the log or note the earlier
    // number first.
    std::unique_ptr<ConfigWindow> window(bool saving) { return makeWindow(saving, link, &chooser); }
    QString path(const QString &name) const { return folder.filePath(name); }

    // Members are destroyed in reverse order: the link goes before the simulator it is connected
    // to, and the folder with the state files goes last. Keep this order when adding members.
    QTemporaryDir folder;
    SimProcess sim;
    LinkHarness link;
    ScriptedChooser chooser;
    int devices = 0;
};

} // namespace

// Each test slot builds its own link, device and window, so nothing carries over between rows. The
// tests press the real buttons, and click() returns only when the whole read, write, load or save
// has finished, so results are checked on the next line. What holds only during a sequence or a
// message is caught by a hook that runs inside it.
class TstConfigWindows : public QObject
{
    Q_OBJECT

private:
    // The two rows for tests that run the same steps in both windows; the saving column also picks
    // the sample values and the positions to change.
    void addWindowRows()
    {
        QTest::addColumn<bool>("saving");
        QTest::newRow("communication") << false;
        QTest::newRow("saving") << true;
    }

    // The casts to qint16 are needed: QTest checks the type of each cell against its column, and a
    // plain 0 or 10000 would be an int.
    void addWindowLanguageRows()
    {
        QTest::addColumn<bool>("saving");
        QTest::addColumn<qint16>("language");
        QTest::newRow("communication, Italian") << false << qint16(0);
        QTest::newRow("communication, English") << false << qint16(10000);
        QTest::newRow("saving, Italian") << true << qint16(0);
        QTest::newRow("saving, English") << true << qint16(10000);
    }

private slots:
    void opensFreshInEitherLanguage_data() { addWindowLanguageRows(); }
    void opensFreshInEitherLanguage()
    {
        QFETCH(bool, saving);
        QFETCH(qint16, language);
        LinkHarness link;
        // The language is set before the window is made, so that the captions can be built from
        // the right texts in the constructor.
        link.context.setLanguageOffset(language);
        const auto window = makeWindow(saving, link);

        QCOMPARE(window->windowTitle(), AppTitle + tableText(link.context, saving ? 900 : 600));
        // Every captioned control shows its text from the table (labels read their id's leading number).
        for (QLabel *label : window->findChildren<QLabel *>())
            QCOMPARE(label->text(), tableText(link.context, label->property("tag").toString().toInt()));
        for (QPushButton *pushButton : window->findChildren<QPushButton *>())
            QCOMPARE(pushButton->text(), tableText(link.context, pushButton->property("tag").toString().toInt()));
        // The loops above would pass over any number of children, even none. The fixed counts
        // notice a label that was lost or added without need.
        QCOMPARE(window->findChildren<QLabel *>().size(), saving ? 17 : 8);

        const QList<QWidget *> controls = controlsOf(*window);
        for (int i = 0; i < SectionSize; ++i) {
            const ConfigParameter &parameter = window->section().parameters[i];
            if (auto *list = qobject_cast<QComboBox *>(controls[i])) {
                QStringList entries;
                for (int e = 0; e < list->count(); ++e)
                    entries.append(list->itemText(e));
                QStringList expected = parameter.values;
                // A list of codes shows captions from the text table in place of its values, so
                // the expected entries come from entryTextIds. Other lists show their values as
                // they are, in both languages.
                if (parameter.kind == ParameterKind::Codes) {
                    expected.clear();
                    for (int id : parameter.entryTextIds)
                        expected.append(tableText(link.context, id));
                }
                QCOMPARE(entries, expected);
                QVERIFY(list->isEditable());
            } else {
                QVERIFY(qobject_cast<QLineEdit *>(controls[i]));
            }
        }
        // A new window chooses nothing for the user: lists start with no selection, not with their
        // first entry, and the text boxes start empty.
        const QStringList empty =
            saving ? QStringList{"", NoSelection, NoSelection, "", "", "", ""}
                   : QStringList{NoSelection, NoSelection, NoSelection, NoSelection, NoSelection, "", ""};
        QCOMPARE(displayedValues(*window), empty);
        QCOMPARE(colours(*window), repeated("white", SectionSize));
        // isHidden() rather than !isVisible(): this window is never shown, so every child counts
        // as not visible, and only isHidden() tells that the label itself was hidden.
        QVERIFY(waitLabel(*window)->isHidden());
        QVERIFY(waitLabel(*window)->font().bold());
        QVERIFY(link.presenter.shown.isEmpty());
        // Opening a window sends nothing to the device. Values are fetched only on request.
        QVERIFY(link.log.entries.isEmpty());
    }

    void layoutShowsEveryTextWhole_data() { addWindowLanguageRows(); }
    void layoutShowsEveryTextWhole()
    {
        QFETCH(bool, saving);
        QFETCH(qint16, language);
        LinkHarness link;
        link.context.setLanguageOffset(language);
        const auto window = makeWindow(saving, link);
        window->show();
        // Sizes are meaningful only after the window has been laid out and put on screen, so the
        // checks below wait for that.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        for (QWidget *widget : window->findChildren<QWidget *>()) {
            // Only widgets that draw a caption or entries are measured. Text boxes, containers and
            // the inner parts of other widgets are skipped, as their size does not depend on a
            // text from the table.
            if (!qobject_cast<QLabel *>(widget) && !qobject_cast<QPushButton *>(widget)
                && !qobject_cast<QComboBox *>(widget))
                continue;
            // The width must reach the full size hint, or a caption would be cut; for the height
            // the minimum hint is enough. The failure message names the widget with its actual and
            // needed sizes.
            QVERIFY2(widget->width() >= widget->sizeHint().width()
                         && widget->height() >= widget->minimumSizeHint().height(),
                     qPrintable(QStringLiteral("%1: %2x%3, needs %4x%5")
                                    .arg(widget->objectName())
                                    .arg(widget->width())
                                    .arg(widget->height())
                                    .arg(widget->sizeHint().width())
                                    .arg(widget->minimumSizeHint().height())));
        }
        // The legend's rows keep their order left to right.
        if (saving) {
            // Gives the left edge of a legend label within its parent, found by the text id that
            // is part of its name.
            const auto x = [&window](int id) {
                return window->findChild<QLabel *>(QStringLiteral("LblEsc%1").arg(id))->geometry().left();
            };
            QVERIFY(x(911) < x(912) && x(912) < x(913));
            QVERIFY(x(917) < x(918) && x(918) < x(919));
        }

        // For a person to look at: KORVA_SCREENSHOT_DIR=<folder> keeps a picture of every window.
        const QString folder = qEnvironmentVariable("KORVA_SCREENSHOT_DIR");
        // Without the variable nothing is written. When it is set, the folder must exist, because
        // a picture that cannot be saved fails the test. The saving window in English gives
        // config_save_en.png.
        if (!folder.isEmpty()) {
            const QString name = QStringLiteral("config_%1_%2.png")
                                     .arg(saving ? QStringLiteral("save") : QStringLiteral("com"),
                                          language == 0 ? QStringLiteral("it") : QStringLiteral("en"));
            QVERIFY(window->grab().save(QDir(folder).filePath(name)));
        }
    }

    // The rows show what CheckCnf lets through as well as what it stops. A missing selection or an
    // empty required text is incomplete, while the content of a text is not judged here.
    void checkCnfTestsOnlyPresence_data()
    {
        QTest::addColumn<bool>("saving");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<bool>("complete");

        // The three positions that a row varies are easy to miss among the valid ones: a blank as
        // slave address and "x" as time-out still count as present, though sending a blank is
        // refused later by another check.
        QTest::newRow("communication, all set") << false << ComSample << true;
        QTest::newRow("communication, blank slave address")
            << false << QStringList{"R", "300", "N", "1", "N", " ", "x"} << true;
        QTest::newRow("communication, empty time-out")
            << false << QStringList{"R", "300", "N", "1", "N", "1", ""} << false;
        QTest::newRow("communication, no line")
            << false << QStringList{NoSelection, "300", "N", "1", "N", "1", "2"} << false;
        // 14400 is typed and not in the list, so the list has no value for it.
        QTest::newRow("communication, baud typed, not chosen")
            << false << QStringList{"R", "<typed:14400>", "N", "1", "N", "1", "2"} << false;
        // Here the entry chosen by the earlier ComSample is still the current index while the
        // field shows something else. The text decides, so the value counts as not chosen.
        QTest::newRow("communication, flow control typed over its entry")
            << false << QStringList{"R", "300", "N", "1", "<typed:Nessuno>", "1", "2"} << false;
        // Label, prefix and suffix are the only texts of this section that may be empty; path and
        // group time are not, as the rows below show.
        QTest::newRow("saving, optional texts empty")
            << true << QStringList{"A.TXT", "N", "N", "1", "", "", ""} << true;
        QTest::newRow("saving, empty path") << true << QStringList{"", "N", "N", "1", "L", "P", "S"} << false;
        QTest::newRow("saving, no duration")
            << true << QStringList{"A.TXT", NoSelection, "N", "1", "", "", ""} << false;
        QTest::newRow("saving, empty group time") << true << QStringList{"A.TXT", "N", "F", "", "", "", ""} << false;
    }

    void checkCnfTestsOnlyPresence()
    {
        QFETCH(bool, saving);
        QFETCH(QStringList, values);
        QFETCH(bool, complete);
        LinkHarness link;
        const auto window = makeWindow(saving, link);
        const QStringList earlier = saving ? SaveSample : ComSample;
        // A complete set is stored first, so that a failed check can be seen to leave texts()
        // alone rather than merely empty.
        setControls(*window, earlier);
        QVERIFY(window->CheckCnf());
        QCOMPARE(listed(window->texts()), earlier);

        setControls(*window, values);
        QCOMPARE(window->CheckCnf(), complete);
        // The stored texts change all together or not at all: an incomplete set leaves the whole
        // earlier set in place, including the positions that were filled in correctly.
        QCOMPARE(listed(window->texts()), complete ? values : earlier);
        // CheckCnf only answers; colours and messages are left to the button that called it.
        QCOMPARE(colours(*window), repeated("white", SectionSize));
        QVERIFY(link.presenter.shown.isEmpty());
    }

    void readShowsTheDeviceValues_data() { addWindowRows(); }
    void readShowsTheDeviceValues()
    {
        QFETCH(bool, saving);
        Bench bench;
        QVERIFY(bench.start({}, ComSample, SaveSample));
        const auto window = bench.window(saving);
        const QStringList sample = saving ? SaveSample : ComSample;

        // A write that the device refuses at one value leaves green, red and white behind.
        QStringList refused = sample;
        // "0x" stands for the group time in one window and the slave address in the other. It has
        // no blank, control character or prompt and is short, so the program sends it and the
        // refusal comes from the device.
        refused[saving ? 3 : 5] = QStringLiteral("0x");
        setControls(*window, refused);
        button(*window, "CmdBtnSetCnf")->click();
        QCOMPARE(colours(*window).count("red"), 1);
        // The refused write left commands in the log and a message in the presenter. The log is
        // emptied and the message count noted, so that what follows is measured for the read
        // alone.
        bench.link.log.entries.clear();
        const qsizetype messages = bench.link.presenter.shown.size();

        button(*window, "CmdBtnGetCnf")->click();
        QStringList reads;
        for (const ConfigParameter &parameter : window->section().parameters)
            reads.append(parameter.readCommand());
        QCOMPARE(sentCommands(bench.link.log), reads);
        // One sent and one received entry for each value, 14 in all: no value is asked for twice
        // and nothing else goes over the line.
        QCOMPARE(bench.link.log.entries.size(), 2 * SectionSize);
        QCOMPARE(displayedValues(*window), sample);
        // A read fills the stored texts as well as the controls, so that a save right after it has
        // the device's values.
        QCOMPARE(listed(window->texts()), sample);
        // The read takes away the green, red and white left by the refused write; values fresh
        // from the device carry no mark.
        QCOMPARE(colours(*window), repeated("white", SectionSize));
        QCOMPARE(bench.link.presenter.shown.size(), messages);
        QVERIFY(!bench.link.context.Busy());
        if (!saving) {
            // The fourth flow-control entry is the one for "R".
            auto *handshake = window->findChild<QComboBox *>(QStringLiteral("CmbBoxVEMHnd"));
            // The index counts from 0, so 3 is the fourth entry. This checks the link between code
            // and caption, which displayedValues hides by converting back to the code.
            QCOMPARE(handshake->currentIndex(), 3);
            QCOMPARE(handshake->currentText(), QStringLiteral("Repeated (XON, XOFF) software"));
        }
    }

    // Covers usual values, empty optional texts and the longest texts. Each row is written from
    // the controls and then read back, so both directions must agree on the same text.
    void writeChangesTheDevice_data()
    {
        QTest::addColumn<bool>("saving");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<bool>("readBack");
        QTest::newRow("communication") << false << ComSample << true;
        QTest::newRow("saving") << true << SaveSample << true;
        QTest::newRow("saving, label, prefix and suffix empty")
            << true << QStringList{"D.TXT", "Y", "F", "7", "", "", ""} << true;
        // A read reply holds 100 bytes: "1 ", the value, " >"; 96 characters is the longest value.
        QTest::newRow("saving, longest texts a reply carries")
            << true << QStringList{QString(96, QLatin1Char('f')), "N", "N", "1", QString(96, QLatin1Char('l')), "", ""}
            << true;
    }

    void writeChangesTheDevice()
    {
        QFETCH(bool, saving);
        QFETCH(QStringList, values);
        QFETCH(bool, readBack);
        Bench bench;
        // The device starts with its defaults, which the samples differ from, so matching values
        // at the end can only come from the write.
        QVERIFY(bench.start());
        const auto window = bench.window(saving);
        setControls(*window, values);

        button(*window, "CmdBtnSetCnf")->click();
        // The whole traffic must be the write commands in parameter order, which also shows that
        // the write does not read anything back by itself.
        QCOMPARE(sentCommands(bench.link.log), writeCommands(window->section(), values));
        QCOMPARE(colours(*window), repeated("green", SectionSize));
        QVERIFY(bench.link.presenter.shown.isEmpty());
        QVERIFY(waitLabel(*window)->isHidden());
        QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(!bench.link.context.Busy());
        if (!readBack)
            return;
        // Asks the device and not the window: green controls only say that the commands were
        // accepted.
        QCOMPARE(deviceValues(bench.link, window->section()), values);
        // And through the window's own read, in a fresh window.
        const auto reader = bench.window(saving);
        // The first window already shows the values it was given, so only a new and empty one
        // proves that its display comes from the device.
        button(*reader, "CmdBtnGetCnf")->click();
        QCOMPARE(displayedValues(*reader), values);
        QVERIFY(bench.link.presenter.shown.isEmpty());
    }

    // A refusal marks its control red; a write whose reply is lost yellow, with a tooltip that says the
    // device may hold the value: it is neither refused nor taken.
    void writeStopsAtTheFirstRefusal_data()
    {
        // The fault is an option of the simulator and the letter its argument, the parameter it
        // applies to. The stop position is the index, from 0, of the control at which the write
        // ends.
        QTest::addColumn<bool>("saving");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<int>("stopPosition");
        QTest::addColumn<QString>("mark");
        QTest::newRow("communication, parity refused") << false << "--refuse"
                                                       << "P" << 2 << "red";
        QTest::newRow("saving, duration refused") << true << "--refuse"
                                                  << "D" << 1 << "red";
        QTest::newRow("saving, suffix refused") << true << "--refuse"
                                                << "E" << 6 << "red";
        // The device gets this command but its answer never arrives, so the program cannot know
        // whether the value was taken. The write stops at the same place as a refusal, with a
        // different mark.
        QTest::newRow("communication, parity's reply lost") << false << "--lose-reply"
                                                            << "P" << 2 << ColorYellow.name();
    }

    void writeStopsAtTheFirstRefusal()
    {
        QFETCH(bool, saving);
        QFETCH(QString, fault);
        QFETCH(QString, letter);
        QFETCH(int, stopPosition);
        QFETCH(QString, mark);
        Bench bench;
        QVERIFY(bench.start({fault, letter}));
        // Shortens the wait for a reply to 300 ms, so that the row with the lost reply ends soon.
        bench.link.exchange.TimerOut.setInterval(300);
        const auto window = bench.window(saving);
        const QStringList values = saving ? SaveSample : ComSample;
        setControls(*window, values);

        // While the device's refusal is reported, the sequence is still running.
        bool waitShown = false, hourglass = false, busy = false;
        // The wait label, the cursor and the busy flag are back to normal when click() returns, so
        // they can only be observed from inside the message. The hook writes into locals of this
        // test and must not run after them.
        bench.link.presenter.onShow = [&](const RecordingPresenter::Shown &) {
            waitShown = !waitLabel(*window)->isHidden();
            hourglass = window->cursor().shape() == Qt::WaitCursor;
            busy = bench.link.context.Busy();
        };
        button(*window, "CmdBtnSetCnf")->click();

        // The command that failed is the last one sent; the values after it never reach the
        // device.
        QCOMPARE(sentCommands(bench.link.log), writeCommands(window->section(), values, stopPosition + 1));
        // With a stop at position 2 this gives green, green, the mark and four times white: taken,
        // taken, failed, not tried.
        QStringList expected = repeated("white", SectionSize);
        for (int i = 0; i < stopPosition; ++i)
            expected[i] = "green";
        expected[stopPosition] = mark;
        QCOMPARE(colours(*window), expected);
        const QString toolTip = controlsOf(*window)[stopPosition]->toolTip();
        // A tooltip belongs to the uncertain case only. On a refusal the red and the message say
        // it all, so there the tooltip must be empty.
        QCOMPARE(toolTip.isEmpty(), mark == "red");
        if (!toolTip.isEmpty())
            QCOMPARE(toolTip, tableText(bench.link.context, 6757));
        // Both faults give a single message with the same text, 105; the mark on the control is
        // what tells them apart.
        QCOMPARE(bench.link.presenter.shown.size(), 1);
        QCOMPARE(bench.link.presenter.shown[0].text, tableText(bench.link.context, 105));
        QCOMPARE(bench.link.presenter.shown[0].icon, MessageIcon::Error);
        QVERIFY(waitShown && hourglass && busy);
        QVERIFY(waitLabel(*window)->isHidden());
        QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(!bench.link.context.Busy());

        // Read again, the controls lose their marks and the tooltip with them.
        button(*window, "CmdBtnGetCnf")->click();
        QVERIFY(controlsOf(*window)[stopPosition]->toolTip().isEmpty());
    }

    // At scale factor 2 a screen of 1080 lines with a 48-pixel panel leaves 516 logical pixels, of which
    // a title bar takes about 30: the saving window, the taller of the two, can be that short, its
    // controls scrolling and its exit button in sight.
    void savingWindowFitsAScreenOf1080LinesAtScaleTwo()
    {
        Bench bench;
        QVERIFY(bench.start());
        const auto window = bench.window(true);
        window->show();
        // (1080 - 48) / 2 is 516, and less 30 for the title bar leaves 486 logical pixels.
        constexpr int Room = (1080 - 48) / 2 - 30;
        // Checked before resizing, because a window cannot be made smaller than its minimum and
        // the resize below would then stop short of Room.
        QVERIFY2(window->minimumSizeHint().height() <= Room,
                 qPrintable(QString::number(window->minimumSizeHint().height())));
        window->resize(window->width(), Room);
        // Lets the layout react to the new size, so that the positions read below belong to it.
        QCoreApplication::processEvents();
        QCOMPARE(window->height(), Room);
        const QPushButton *exit = button(*window, "CmdBtnEsci");
        QVERIFY(exit->isVisible());
        // isVisible() stays true for a widget that lies outside the window's area, so the button's
        // lower edge is converted to window coordinates and compared with the height too.
        QVERIFY(exit->mapTo(window.get(), QPoint(0, exit->height())).y() <= window->height());
        const auto *scroll = window->findChild<QScrollArea *>(QStringLiteral("ScrCnfSave"));
        QVERIFY(scroll && scroll->verticalScrollBar()->isVisible());
    }

    void missingValueRefusesWriteAndSave_data() { addWindowRows(); }
    void missingValueRefusesWriteAndSave()
    {
        QFETCH(bool, saving);
        Bench bench;
        QVERIFY(bench.start());
        const auto window = bench.window(saving);
        QStringList values = saving ? SaveSample : ComSample;
        setControls(*window, values);
        // A write that succeeds turns everything green first; otherwise the white expected after
        // the refusal would prove nothing.
        button(*window, "CmdBtnSetCnf")->click();
        QCOMPARE(colours(*window), repeated("green", SectionSize));

        // The time-out, or the group time, is emptied: nothing is sent and every control turns white.
        values[saving ? 3 : 6] = QString();
        setControls(*window, values);
        bench.link.log.entries.clear();
        button(*window, "CmdBtnSetCnf")->click();
        button(*window, "CmdBtnSaveCnf")->click();

        QVERIFY(bench.link.log.entries.isEmpty());
        // The check for missing values comes before the file dialog, so the user is not asked for
        // a name that would not be used.
        QVERIFY(bench.chooser.calls.isEmpty());
        QCOMPARE(colours(*window), repeated("white", SectionSize));
        QVERIFY(waitLabel(*window)->isHidden());
        // One message for each of the two buttons, both with the window's own text for missing
        // values.
        QCOMPARE(bench.link.presenter.shown.size(), 2);
        for (const RecordingPresenter::Shown &box : bench.link.presenter.shown) {
            QCOMPARE(box.text, tableText(bench.link.context, saving ? 923 : 622));
            QCOMPARE(box.icon, MessageIcon::Error);
            QCOMPARE(box.title, AppTitle);
        }
    }

    // A value that the line cannot carry, or that the device could not give back, is neither sent nor
    // saved: its control turns red and the message names its field.
    void unsendableValueIsNeverSentNorSaved_data()
    {
        // The position names the one control that gets the bad value; the others keep valid
        // samples. The message column may hold only a part of the text, since the write is checked
        // with contains().
        QTest::addColumn<bool>("saving");
        QTest::addColumn<qint16>("language");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message"); // after the write; a save ends with "not saved" instead
        const qint16 english = 10000;
        QTest::newRow("slave address of 98 characters")
            << false << english << 5 << QString(98, 'x')
            << "The value of \"I2C BUS slave address\" is too long: 98 characters, at most 96. Configuration not sent.";
        // 97 is the first length over the limit: a reply of 100 bytes loses two to "1 " and two to
        // " >".
        QTest::newRow("file label of 97 characters")
            << true << english << 4 << QString(97, 'l')
            << "The value of \"File label\" is too long: 97 characters, at most 96. Configuration not sent.";
        // A CR ends a command, so this text would reach the device as a value followed by a
        // command of its own. Code 13 in the message is that CR.
        QTest::newRow("slave address carrying a second command")
            << false << english << 5 << "1\rC I"
            << "The value of \"I2C BUS slave address\" holds a control character (code 13). Configuration not sent.";
        QTest::newRow("group suffix with LF, in Italian")
            << true << qint16(0) << 6 << "a\nb"
            << "Il valore di \"Suffisso gruppo\" contiene un carattere di controllo (codice 10). "
               "Configurazione non inviata.";
        QTest::newRow("file path with TAB") << true << english << 0 << "\\A\tB"
                                            << "\"File path and name\" holds a control character (code 9)";
        // The ">" is the prompt that ends a reply, so a value with it inside would seem to end
        // there when read.
        QTest::newRow("prompt in the file label")
            << true << english << 4 << "a>b"
            << "The value of \"File label\" holds the character \">\", which KORVA cannot give back when it is read.";
        QTest::newRow("character outside Windows-1252")
            << true << english << 5 << QStringLiteral("\u2603")
            << "The value of \"Group prefix\" holds the character \"\u2603\", which Windows-1252 lacks.";
        // A read reply's field ends at a blank: the value would come back cut.
        QTest::newRow("file label with a trailing blank")
            << true << english << 4 << "Caldaia "
            << "The value of \"File label\" holds a blank, where KORVA's read reply would cut it (\\b stands for a "
               "blank). Configuration not sent.";
        QTest::newRow("slave address of one blank, in Italian")
            << false << qint16(0) << 5 << " "
            << "Il valore di \"Indirizzo periferica I2C BUS\" contiene uno spazio";
        // The same rule as for a trailing blank: a read would return only the part before it, as
        // the reply test further down shows for a path.
        QTest::newRow("path with a blank inside") << true << english << 0 << "\\MY DATA.TXT"
                                                  << "\"File path and name\" holds a blank";
    }

    void unsendableValueIsNeverSentNorSaved()
    {
        QFETCH(bool, saving);
        QFETCH(qint16, language);
        QFETCH(int, position);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QTemporaryDir folder;
        // The link is never opened. The refusal has to come before the exchange is used at all,
        // and the empty log shows that it does.
        LinkHarness link;
        link.context.setLanguageOffset(language);
        ScriptedChooser chooser;
        // A usable path is ready, so that a save which wrongly went on would leave a file behind
        // for the last check to find.
        chooser.choosePath(folder.filePath(QStringLiteral("never.CNF")));
        const auto window = makeWindow(saving, link, &chooser);
        QStringList values = saving ? SaveSample : ComSample;
        values[position] = value;
        setControls(*window, values);
        QStringList expected = repeated("white", SectionSize);
        expected[position] = "red";

        button(*window, "CmdBtnSetCnf")->click();
        QVERIFY(link.log.entries.isEmpty());
        // Only the offending control is marked; the valid ones stay white because none of them was
        // sent.
        QCOMPARE(colours(*window), expected);
        QCOMPARE(link.presenter.shown.size(), 1);
        QCOMPARE(link.presenter.shown[0].icon, MessageIcon::Error);
        QVERIFY2(link.presenter.shown[0].text.contains(message), qPrintable(link.presenter.shown[0].text));
        QVERIFY(waitLabel(*window)->isHidden());
        QVERIFY(!link.context.Busy());

        // The save is refused the same way, before the file dialog.
        button(*window, "CmdBtnSaveCnf")->click();
        QVERIFY(chooser.calls.isEmpty());
        QCOMPARE(colours(*window), expected);
        QCOMPARE(link.presenter.shown.size(), 2);
        const QString notSaved =
            language == 0 ? QStringLiteral("Configurazione non salvata.") : QStringLiteral("Configuration not saved.");
        // Both buttons report the same finding; only the ending differs, saying what did not
        // happen.
        QVERIFY2(link.presenter.shown[1].text.endsWith(notSaved), qPrintable(link.presenter.shown[1].text));
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("never.CNF"))));
    }

    // A file whose record holds such a value is not loaded, and the message names the file and field.
    void unsendableRecordIsNotLoaded_data()
    {
        QTest::addColumn<bool>("saving");
        // The offset is the place of the record in the file. A record starts with a length field
        // of two bytes, low byte first, and its text follows; records of the first section are 10
        // bytes apart, those of the second 100. So offset 50 is position 5 there, and 1400 is
        // position 4, the label.
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("says");
        QTest::newRow("slave address \"1\", CR, \"C I\"")
            << false << qint64(50) << QByteArray("1\rC I")
            << "\"I2C BUS slave address\" holds a control character (code 13)";
        QTest::newRow("label of 97 bytes")
            << true << qint64(1400) << QByteArray(97, 'l') << "\"File label\" is too long: 97 characters, at most 96";
        QTest::newRow("prompt in the prefix")
            << true << qint64(1500) << QByteArray("\\d>") << "\"Group prefix\" holds the character \">\"";
        QTest::newRow("leading blank in the label")
            << true << qint64(1400) << QByteArray(" L") << "\"File label\" holds a blank";
    }

    void unsendableRecordIsNotLoaded()
    {
        QFETCH(bool, saving);
        QFETCH(qint64, offset);
        QFETCH(QByteArray, text);
        QFETCH(QString, says);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("hostile.CNF"));
        // The file starts out valid with both sections, and then one record is changed by hand,
        // because the file must hold a value that the windows themselves refuse to save.
        QVERIFY(ConfigFile::writeSection(path, communicationSection(), sectionTexts(ComSample)).ok());
        QVERIFY(ConfigFile::writeSection(path, savingSection(), sectionTexts(SaveSample)).ok());
        QByteArray bytes = fileBytes(path);
        // Only the low byte of the length is set. That is enough because the lengths here and in
        // the samples are below 256, so the high byte is 0 already.
        bytes[offset] = char(text.size());
        // Replaces as many bytes as it inserts, so the file keeps its size and the records after
        // this one stay where they were.
        bytes.replace(offset + 2, text.size(), text);
        QVERIFY(writeFile(path, bytes));

        LinkHarness link;
        ScriptedChooser chooser;
        chooser.choosePath(path);
        const auto window = makeWindow(saving, link, &chooser);
        button(*window, "CmdBtnLoadCnf")->click();
        QCOMPARE(link.presenter.shown.size(), 1);
        const QString shown = link.presenter.shown[0].text;
        QVERIFY2(shown.startsWith(QDir::toNativeSeparators(path) + QStringLiteral(": configuration not loaded.")),
                 qPrintable(shown));
        QVERIFY2(shown.contains(says), qPrintable(shown));
        QCOMPARE(link.presenter.shown[0].icon, MessageIcon::Warning);
        // The window was new, so its controls must still be empty: one bad record stops the whole
        // load, including the valid values before it.
        for (const QString &shownValue : displayedValues(*window))
            QVERIFY(shownValue.isEmpty() || shownValue == NoSelection);
    }

    void replyValueThatMatchesNoEntry_data()
    {
        QTest::addColumn<bool>("saving");
        QTest::addColumn<int>("position");
        QTest::addColumn<QByteArray>("reply");
        // What the control shows in the end. A list keeps its earlier selection when the reply
        // matches no entry; a text box takes whatever the reply holds, even nothing.
        QTest::addColumn<QString>("shown");
        QTest::newRow("line \"r\"") << false << 0 << QByteArray("1 r >") << "R";
        QTest::newRow("baud 14400") << false << 1 << QByteArray("1 14400 >") << "300";
        QTest::newRow("empty parity") << false << 2 << QByteArray("1>") << "O";
        QTest::newRow("empty slave address") << false << 5 << QByteArray("1 >") << "";
        // "Y" is one of the entries, but the comparison respects case: "y" does not select it, and
        // the list stays at the earlier "H".
        QTest::newRow("duration \"y\"") << true << 1 << QByteArray("1 y >") << "H";
        QTest::newRow("empty action") << true << 2 << QByteArray("1 >") << "F";
        // The value ends at the first blank of the reply, so "DATA.TXT" is lost. This is why such
        // a path is refused when it is to be written.
        QTest::newRow("path cut at its blank") << true << 0 << QByteArray("1 C:\\MY DATA.TXT >") << "C:\\MY";
    }

    void replyValueThatMatchesNoEntry()
    {
        QFETCH(bool, saving);
        QFETCH(int, position);
        QFETCH(QByteArray, reply);
        QFETCH(QString, shown);
        // A scripted device in place of the simulator, because the replies needed here are ones
        // that the simulator's own values would not give.
        PtyDevice device;
        QVERIFY(device.isOpen());
        LinkHarness link;
        QVERIFY(link.openOn(device.slavePath()));
        const auto window = makeWindow(saving, link);
        const ConfigSection &section = window->section();

        // The controls show other values first; the device answers the seven reads, one of them oddly.
        const QStringList before =
            saving ? QStringList{"A", "H", "F", "1", "L", "P", "S"} : QStringList{"R", "300", "O", "1", "N", "1", "2"};
        setControls(*window, before);
        const QStringList sample = saving ? SaveSample : ComSample;
        // The replies are queued before the click, one for each read in parameter order; the
        // device hands them out as the commands come in.
        for (int i = 0; i < SectionSize; ++i) {
            const QByteArray answer = i == position ? reply : "1 " + sample[i].toLatin1() + " >";
            device.queueReply(answer);
        }

        button(*window, "CmdBtnGetCnf")->click();
        // The odd reply affects its own control only. It does not stop the sequence: the values
        // after it are still read and shown.
        QStringList expected = sample;
        expected[position] = shown;
        QCOMPARE(displayedValues(*window), expected);
        QCOMPARE(colours(*window), repeated("white", SectionSize));
        QStringList received;
        for (const QByteArray &command : device.commands())
            received.append(QString::fromLatin1(command));
        QStringList reads;
        for (const ConfigParameter &parameter : section.parameters)
            reads.append(parameter.readCommand());
        // Compared with what arrived at the device's end of the line, not with the program's own
        // log.
        QCOMPARE(received, reads);
        QVERIFY(link.presenter.shown.isEmpty());
    }

    void buttonsWaitForTheRunningSequenceAndCloseComesAfter()
    {
        Bench bench;
        // The delay keeps the write running long enough for the clicks to fall in the middle of
        // it.
        QVERIFY(bench.start({QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("--log")}));
        const auto window = bench.window(false);
        window->show();
        setControls(*window, ComSample);
        bench.chooser.choosePath(bench.path(QStringLiteral("never.CNF")));

        // Starts as true so that the test also fails when the hook below never runs.
        bool closedEarly = true;
        // The buttons and the close come once the device has the sequence's first command.
        bench.sim.whenCommandArrives(1, [&] {
            for (const char *name : {"CmdBtnGetCnf", "CmdBtnSetCnf", "CmdBtnSaveCnf", "CmdBtnLoadCnf", "CmdBtnEsci"})
                button(*window, name)->click();
            window->close();
            // The window must still be visible right after close(): the request is remembered and
            // carried out when the sequence ends.
            closedEarly = !window->isVisible();
        });
        button(*window, "CmdBtnSetCnf")->click();

        QVERIFY(!closedEarly);
        // The log holds the commands of one write only, so the read and the second write clicked
        // in between sent nothing, neither at once nor later.
        QCOMPARE(sentCommands(bench.link.log), writeCommands(communicationSection(), ComSample));
        QCOMPARE(colours(*window), repeated("green", SectionSize));
        // Save and Load were clicked during the write too, with a path ready, and neither got as
        // far as the file dialog.
        QVERIFY(bench.chooser.calls.isEmpty());
        // The remembered close has taken effect by the time the outer click returns.
        QVERIFY(!window->isVisible());
        QCOMPARE(window->result(), int(QDialog::Rejected));
        QVERIFY(!QFile::exists(bench.path(QStringLiteral("never.CNF"))));
    }

    void loadRefillsTheControlsAfterItsMessage_data() { addWindowRows(); }
    void loadRefillsTheControlsAfterItsMessage()
    {
        QFETCH(bool, saving);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("both.CNF"));
        QVERIFY(ConfigFile::writeSection(path, communicationSection(), sectionTexts(ComSample)).ok());
        QVERIFY(ConfigFile::writeSection(path, savingSection(), sectionTexts(SaveSample)).ok());

        LinkHarness link;
        ScriptedChooser chooser;
        chooser.choosePath(path);
        const auto window = makeWindow(saving, link, &chooser);
        // A refused overlong value leaves one control red.
        QStringList overlong = saving ? SaveSample : ComSample;
        // 120 characters are over the limit of 96, so the write is refused without a link and the
        // control turns red.
        overlong[saving ? 4 : 5] = QString(120, QLatin1Char('z'));
        setControls(*window, overlong);
        button(*window, "CmdBtnSetCnf")->click();
        // Fills in values unlike those in the file, so that it can be seen when they are replaced.
        // Setting them does not take the red mark away.
        setControls(*window, saving ? QStringList{"x", "N", "N", "x", "x", "x", "x"}
                                    : QStringList{"R", "300", "N", "1", "N", "x", "x"});
        const QStringList before = displayedValues(*window);
        const QStringList coloursBefore = colours(*window);
        // Removes the message of the refused write, so the one expected below is the load's own.
        link.presenter.shown.clear();

        // The state is copied while the message is up. The controls must still show the old values
        // and marks then, and change only after the message has been closed.
        QStringList duringMessage, coloursDuringMessage;
        link.presenter.onShow = [&](const RecordingPresenter::Shown &) {
            duringMessage = displayedValues(*window);
            coloursDuringMessage = colours(*window);
        };
        button(*window, "CmdBtnLoadCnf")->click();

        QCOMPARE(link.presenter.shown.size(), 1);
        QCOMPARE(link.presenter.shown[0].text, tableText(link.context, 111));
        QCOMPARE(link.presenter.shown[0].icon, MessageIcon::Information);
        QCOMPARE(duringMessage, before);
        QCOMPARE(coloursDuringMessage, coloursBefore);
        QCOMPARE(displayedValues(*window), saving ? SaveSample : ComSample);
        QCOMPARE(listed(window->texts()), saving ? SaveSample : ComSample);
        QCOMPARE(colours(*window), repeated("white", SectionSize));
        // Loading fills the window and nothing more; the values reach the device only through a
        // write.
        QVERIFY(link.log.entries.isEmpty());

        QCOMPARE(chooser.calls.size(), 1);
        QCOMPARE(chooser.calls[0].title, tableText(link.context, 106));
        QCOMPARE(chooser.calls[0].filter, tableText(link.context, 107));
        QCOMPARE(chooser.calls[0].presetName, QStringLiteral("CONF_KORVA.CNF"));
    }

    void loadRefusals_data()
    {
        QTest::addColumn<bool>("saving");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("message");   // 0: none
        QTest::addColumn<bool>("withPath"); // the full path goes in front of the message
        // Outcomes travel through the table as plain ints and are cast back where the chooser is
        // set up.
        const int chosen = int(FileChooser::Outcome::Chosen);
        QTest::newRow("missing file") << false << "missing.CNF" << chosen << 109 << true;
        QTest::newRow("hidden file") << true << ".hidden.CNF" << chosen << 109 << true;
        QTest::newRow("a folder") << false << "folder.CNF" << chosen << 109 << true;
        QTest::newRow("length field of 200") << false << "damaged.CNF" << chosen << 112 << false;
        QTest::newRow("five bytes") << false << "five.CNF" << chosen << 112 << false;
        QTest::newRow("saving record of 200") << true << "damaged.CNF" << chosen << 112 << false;
        QTest::newRow("100 MB, far beyond any configuration") << true << "huge.CNF" << chosen << 6736 << true;
        QTest::newRow("cancelled") << false << "damaged.CNF" << int(FileChooser::Outcome::Cancelled) << 0 << false;
        QTest::newRow("dialog failed") << true << "" << int(FileChooser::Outcome::Failed) << 108 << false;
    }

    void loadRefusals()
    {
        QFETCH(bool, saving);
        QFETCH(QString, name);
        QFETCH(int, outcome);
        QFETCH(int, message);
        QFETCH(bool, withPath);

        QTemporaryDir folder;
        QVERIFY(writeFile(folder.filePath(QStringLiteral(".hidden.CNF")), QByteArray(1700, '\0')));
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("folder.CNF")));
        // The length is given because the data holds zero bytes: without it the constructor would
        // stop at the first one and the file would have a single byte.
        QVERIFY(writeFile(folder.filePath(QStringLiteral("five.CNF")), QByteArray("\x01\x00R\x00\x00", 5)));
        // The first record is valid, length 1 and text "I". Bytes 20 and 1100 are length fields,
        // one in each section, and 200 is more than the 8 or 98 bytes a record has for its text.
        // So one file serves both windows.
        QByteArray damaged(1700, '\0');
        damaged[0] = 1;
        damaged[2] = 'I';
        damaged[1100] = char(200);
        damaged[20] = char(200);
        QVERIFY(writeFile(folder.filePath(QStringLiteral("damaged.CNF")), damaged));
        QFile huge(folder.filePath(QStringLiteral("huge.CNF")));
        // Sets the size without writing any content, so the 100 MB need not be produced byte by
        // byte.
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(100 * 1024 * 1024));
        huge.close();

        LinkHarness link;
        ScriptedChooser chooser;
        const QString path = folder.filePath(name);
        chooser.next = {FileChooser::Outcome(outcome), name.isEmpty() ? QString() : path};
        const auto window = makeWindow(saving, link, &chooser);
        const QStringList values = saving ? SaveSample : ComSample;
        setControls(*window, values);
        // Stores the values, so that the check after the load can tell that texts() was kept and
        // not just never filled.
        QVERIFY(window->CheckCnf());

        button(*window, "CmdBtnLoadCnf")->click();
        QCOMPARE(chooser.calls.size(), 1);
        // A refused load leaves controls and stored texts as they were, whatever the reason.
        QCOMPARE(displayedValues(*window), values);
        QCOMPARE(listed(window->texts()), values);
        // Cancelling is the user's own choice and is met with silence; a dialog that failed does
        // get a message.
        if (message == 0) {
            QVERIFY(link.presenter.shown.isEmpty());
            return;
        }
        QCOMPARE(link.presenter.shown.size(), 1);
        const QString text = tableText(link.context, message);
        QCOMPARE(link.presenter.shown[0].text, withPath ? QDir::toNativeSeparators(path) + text : text);
        QCOMPARE(link.presenter.shown[0].icon, MessageIcon::Warning);
    }

    void fileWithOnlyTheOtherSectionEmptiesTheTextBoxes_data() { addWindowRows(); }
    void fileWithOnlyTheOtherSectionEmptiesTheTextBoxes()
    {
        QFETCH(bool, saving);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("other.CNF"));
        // A file with only the other window's section.
        if (saving)
            QVERIFY(ConfigFile::writeSection(path, communicationSection(), sectionTexts(ComSample)).ok());
        else
            QVERIFY(ConfigFile::writeSection(path, savingSection(), sectionTexts(SaveSample)).ok());

        LinkHarness link;
        ScriptedChooser chooser;
        chooser.choosePath(path);
        const auto window = makeWindow(saving, link, &chooser);
        // Fills the controls first, so that the lists which keep their selection differ visibly
        // from the boxes which are emptied.
        setControls(*window, saving ? SaveSample : ComSample);
        button(*window, "CmdBtnLoadCnf")->click();

        QCOMPARE(link.presenter.shown.size(), 1);
        // A file without this window's section still counts as loaded: its records read as empty
        // texts, not as an error.
        QCOMPARE(link.presenter.shown[0].text, tableText(link.context, 111));
        // The lists keep their selection; the text boxes take the empty texts.
        const QStringList expected =
            saving ? QStringList{"", "M", "V", "", "", "", ""} : QStringList{"I", "9600", "E", "2", "R", "", ""};
        QCOMPARE(displayedValues(*window), expected);
        // The stored texts follow the file and are all empty, while the lists still show a
        // selection. Display and stored texts differ here until the next check or read.
        QCOMPARE(listed(window->texts()), repeated(QString(), SectionSize));
    }

    void saveAsksBeforeWritingIntoAnExistingFile()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("CONF_KORVA.CNF"));
        // The file holds only the other window's section at first, so the test can show that a
        // save leaves that part alone.
        QVERIFY(ConfigFile::writeSection(path, savingSection(), sectionTexts(SaveSample)).ok());
        const QByteArray before = fileBytes(path);

        LinkHarness link;
        ScriptedChooser chooser;
        chooser.choosePath(path);
        const auto window = makeWindow(false, link, &chooser);
        setControls(*window, ComSample);

        // Queues a Cancel for the first question only. With the queue empty, the second save has
        // its question answered OK.
        link.presenter.answers.enqueue(MsgResultCancel);
        button(*window, "CmdBtnSaveCnf")->click();
        QCOMPARE(link.presenter.shown.size(), 1);
        QCOMPARE(link.presenter.shown[0].text, QDir::toNativeSeparators(path) + tableText(link.context, 110));
        QCOMPARE(link.presenter.shown[0].icon, MessageIcon::Question);
        QCOMPARE(link.presenter.shown[0].buttons, MessageButtons::OkCancel);
        // After Cancel the file is the same byte for byte, so nothing was written before the
        // question.
        QCOMPARE(fileBytes(path), before);

        button(*window, "CmdBtnSaveCnf")->click();
        // One message from the cancelled save, then the question and the success message of the
        // second.
        QCOMPARE(link.presenter.shown.size(), 3);
        QCOMPARE(link.presenter.shown[1].buttons, MessageButtons::OkCancel);
        QCOMPARE(link.presenter.shown[2].text, tableText(link.context, 114));
        QCOMPARE(link.presenter.shown[2].icon, MessageIcon::Information);
        const QByteArray after = fileBytes(path);
        QCOMPARE(after.size(), before.size());
        // The communication section is seven records of 10 bytes, the first 70 of the file. From
        // there on nothing may change, and the size stays the same too.
        QCOMPARE(after.mid(70), before.mid(70));
        QCOMPARE(listed(ConfigFile::readSection(path, communicationSection()).texts), ComSample);
        QCOMPARE(chooser.calls[0].title, tableText(link.context, 113));
        QCOMPARE(chooser.calls[0].presetName, QStringLiteral("CONF_KORVA.CNF"));
        QVERIFY(link.log.entries.isEmpty());
    }

    void saveReportsItsOutcome_data()
    {
        QTest::addColumn<bool>("saving");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("message");
        QTest::addColumn<QStringList>("fileHolds"); // the section as read back afterwards

        // Nine characters pass the check for sending, with its limit of 96, but the file has only
        // 8 bytes for this text. It is the file, not the line, that cannot hold it.
        const QStringList longSlave{"I", "9600", "E", "2", "R", "123456789", "150"};
        QTest::newRow("new file") << true << "new.CNF" << SaveSample << 114 << SaveSample;
        QTest::newRow("hidden file, written without asking") << false << ".hidden.CNF" << ComSample << 114 << ComSample;
        // The record that does not fit keeps what the file had, "1" from the file made below,
        // while the other six are written. The user is told by message 115.
        QTest::newRow("9-character slave address, existing file")
            << false << "existing.CNF" << longSlave << 115 << QStringList{"I", "9600", "E", "2", "R", "1", "150"};
        QTest::newRow("9-character slave address, new file")
            << false << "new.CNF" << longSlave << 115 << QStringList{"I", "9600", "E", "2", "R", "", "150"};
        // An empty list means that no file may exist afterwards.
        QTest::newRow("folder missing") << false << "missing/x.CNF" << ComSample << 115 << QStringList();
    }

    void saveReportsItsOutcome()
    {
        QFETCH(bool, saving);
        QFETCH(QString, name);
        QFETCH(QStringList, values);
        QFETCH(int, message);
        QFETCH(QStringList, fileHolds);

        QTemporaryDir folder;
        QVERIFY(ConfigFile::writeSection(folder.filePath(QStringLiteral("existing.CNF")), communicationSection(),
                                         {"R", "19200", "N", "1", "N", "1", "50"})
                    .ok());
        // Filled with "h" rather than zeros, so that the values read back can only come from the
        // save.
        QVERIFY(writeFile(folder.filePath(QStringLiteral(".hidden.CNF")), QByteArray(1700, 'h')));
        const QString path = folder.filePath(name);

        LinkHarness link;
        ScriptedChooser chooser;
        chooser.choosePath(path);
        const auto window = makeWindow(saving, link, &chooser);
        setControls(*window, values);
        // An existing file is written after the question has been answered OK.
        button(*window, "CmdBtnSaveCnf")->click();

        // Of these rows only the existing file leads to a question. A hidden file exists as well,
        // but is written without one.
        const bool asked = name == QLatin1String("existing.CNF");
        QCOMPARE(link.presenter.shown.size(), asked ? 2 : 1);
        QCOMPARE(link.presenter.shown.last().text, tableText(link.context, message));
        QCOMPARE(link.presenter.shown.last().icon, message == 114 ? MessageIcon::Information : MessageIcon::Warning);
        // The stored texts keep the full nine characters even when the file could not take them.
        QCOMPARE(listed(window->texts()), values);
        if (fileHolds.isEmpty()) {
            QVERIFY(!QFile::exists(path));
            return;
        }
        const ConfigFile::ReadResult reread = ConfigFile::readSection(path, window->section());
        QVERIFY(reread.ok());
        QCOMPARE(listed(reread.texts), fileHolds);
    }

    // Saving onto a link, to a file or to nothing, is refused before any question: the file that the
    // link names is left as it was, and so is the link.
    void saveNeverGoesThroughALink_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("link to a file") << false;
        QTest::newRow("dangling link") << true;
    }

    void saveNeverGoesThroughALink()
    {
        QFETCH(bool, dangling);
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("target.CNF"));
        const QString link = folder.filePath(QStringLiteral("CONF_KORVA.CNF"));
        if (!dangling)
            QVERIFY(writeFile(target, QByteArray(1700, 't')));
        // Makes the link under the second name, pointing to the first. It works without the
        // target, which is how the dangling link comes about.
        QVERIFY(QFile::link(target, link));

        LinkHarness harness;
        ScriptedChooser chooser;
        chooser.choosePath(link);
        const auto window = makeWindow(false, harness, &chooser);
        setControls(*window, ComSample);
        button(*window, "CmdBtnSaveCnf")->click();

        // A single message, the refusal: no question comes before it, even though a file can be
        // reached through the link.
        QCOMPARE(harness.presenter.shown.size(), 1);
        QCOMPARE(harness.presenter.shown[0].text, QDir::toNativeSeparators(link) + tableText(harness.context, 6737));
        QCOMPARE(harness.presenter.shown[0].icon, MessageIcon::Warning);
        // fileBytes gives "<no file>" for a file that does not exist, so the dangling row also
        // proves that the save did not create the target.
        QCOMPARE(fileBytes(target), dangling ? QByteArray("<no file>") : QByteArray(1700, 't'));
        QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    }

    void roundTripFromOneDeviceThroughAFileToAnother()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("CONF_KORVA.CNF"));
        {
            Bench first;
            QVERIFY(first.start({}, ComSample, SaveSample));
            first.chooser.choosePath(path);
            // Both windows save to the same path in turn. The second finds the file there and adds
            // its section to it, keeping the first.
            for (bool saving : {false, true}) {
                const auto window = first.window(saving);
                button(*window, "CmdBtnGetCnf")->click();
                button(*window, "CmdBtnSaveCnf")->click();
            }
            QCOMPARE(first.link.presenter.shown.size(), 3); // 114, then 110 answered OK, and 114
            QCOMPARE(first.link.presenter.shown.last().text, tableText(first.link.context, 114));
        }

        // The first bench is gone by now, with its device and link, so the file is the only way
        // the values can have come here.
        Bench second;
        QVERIFY(second.start());
        second.chooser.choosePath(path);
        for (bool saving : {false, true}) {
            const auto window = second.window(saving);
            button(*window, "CmdBtnLoadCnf")->click();
            button(*window, "CmdBtnSetCnf")->click();
            QCOMPARE(colours(*window), repeated("green", SectionSize));
        }
        // Both sections are read at the end, after both writes, which shows that writing the
        // second did not disturb the first.
        QCOMPARE(deviceValues(second.link, communicationSection()) + deviceValues(second.link, savingSection()),
                 ComSample + SaveSample);
    }

    void menuEntriesOpenTheWindows_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("windowClass");
        QTest::newRow("communication") << "MnuCnfCom"
                                       << "FrmCnfCom_KORVA";
        QTest::newRow("saving") << "MnuCnfSave"
                                << "FrmCnfSave_KORVA";
    }

    void menuEntriesOpenTheWindows()
    {
        QFETCH(QString, entry);
        QFETCH(QString, windowClass);
        QTemporaryDir folder;
        RecordingPresenter presenter;
        KorvaContext context(&presenter);
        FrmConf_KORVA main(context, folder.path());
        auto *action = main.findChild<QAction *>(entry);
        QVERIFY(action);
        // An action that is disabled ignores trigger(), so it is enabled here whatever state the
        // main window gave it.
        action->setEnabled(true);

        QString opened;
        // Set up before trigger(), because that call does not return while the modal window is
        // open. The timer fires inside the window's own event loop, notes the class and closes it.
        // If no window opens, the name stays empty and the comparison fails.
        QTimer::singleShot(0, &main, [&opened] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                opened = QString::fromLatin1(modal->metaObject()->className());
                static_cast<QDialog *>(modal)->reject();
            }
        });
        action->trigger();
        QCOMPARE(opened, windowClass);
    }
};

// With the widgets module in use this creates a QApplication, which the windows need, and runs the
// slots with their rows.
QTEST_MAIN(TstConfigWindows)
#include "tst_config_windows.moc"
