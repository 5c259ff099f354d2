// The status, clock and versions windows, driven through their buttons against a simulated device on a
// pseudo-terminal, over the program's real serial path.
#include "app/HelpLauncher.h"
#include "app/gui/FrmConf_KORVA.h"
#include "core/KorvaContext.h"
#include "core/TextTable.h"
#include "device/ClockTexts.h"
#include "device/gui/FrmRtc_KORVA.h"
#include "device/gui/FrmStato_KORVA.h"
#include "device/gui/FrmVer_KORVA.h"
#include "tests/support/PtyDevice.h"
#include "tests/support/TestSupport.h"
#include "ui_FrmConf_KORVA.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <tuple>

namespace {

// Short enough to keep the suite fast, long enough for a loaded machine.
constexpr int TestReplyTimeoutMs = 300;

// The tests that compare against this text set no language offset, so it is the message in the
// language a fresh LinkHarness starts with. A change of that default would break all those
// comparisons at once.
const QString CommandError = QStringLiteral("Command execution error!");

// Any kind other than "status" and "clock" gives the versions window, so a mistyped kind in a data
// row shows up as the wrong window, not as an error here. The versions window runs its exchange
// while it is being constructed, so the link must be set up, language included, before this call.
// Callers declare the link before the window, so that the window is destroyed while the context
// and exchange it was given still exist.
std::unique_ptr<DeviceDialog> makeWindow(const QString &kind, LinkHarness &link)
{
    if (kind == QLatin1String("status"))
        return std::make_unique<FrmStato_KORVA>(link.context, link.exchange, nullptr);
    if (kind == QLatin1String("clock"))
        return std::make_unique<FrmRtc_KORVA>(link.context, link.exchange, nullptr);
    return std::make_unique<FrmVer_KORVA>(link.context, link.exchange, nullptr);
}

// Looks for a line edit, then a label, then a button of that name, and returns the text of the
// first one found. A missing widget gives "<no NAME>" and not an empty text; otherwise a
// comparison with an empty expected text would pass for a box that does not exist.
QString textOf(const QWidget &window, const QString &name)
{
    if (const auto *edit = window.findChild<QLineEdit *>(name))
        return edit->text();
    if (const auto *label = window.findChild<QLabel *>(name))
        return label->text();
    if (const auto *button = window.findChild<QAbstractButton *>(name))
        return button->text();
    return QStringLiteral("<no %1>").arg(name);
}

// Sets the text from the program, without key events. A name that matches no line edit is passed
// over without a report; textOf() on the same name then gives its placeholder.
void setTextOf(QWidget &window, const QString &name, const QString &text)
{
    if (auto *edit = window.findChild<QLineEdit *>(name))
        edit->setText(text);
}

// The result says that the button exists, not that the click had an effect. The tests check texts
// and logs as soon as this returns, so they rely on the button's handler running its whole
// exchange before mouseClick() comes back.
bool click(QWidget &window, const QString &buttonName)
{
    auto *button = window.findChild<QPushButton *>(buttonName);
    if (!button)
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

// The indexes of the ticked boxes among name_0 .. name_<count - 1>; -1 for a box that is missing.
QList<int> tickedBoxes(const QWidget &window, const QString &name, int count)
{
    QList<int> ticked;
    for (int index = 0; index < count; ++index) {
        // Builds names such as ChBoxStGen_0, so count = 12 looks for the boxes _0 to _11.
        const auto *box = window.findChild<QCheckBox *>(name + QLatin1Char('_') + QString::number(index));
        // No expected list contains -1, so a box missing from the window fails the comparison
        // instead of passing as an unticked one.
        if (!box)
            ticked.append(-1);
        else if (box->isChecked())
            ticked.append(index);
    }
    return ticked;
}

// Both ends are included: range(0, 9) gives ten values, 0 to 9. A first value above the last gives
// an empty list.
QList<int> range(int first, int last)
{
    QList<int> values;
    for (int value = first; value <= last; ++value)
        values.append(value);
    return values;
}

// The headings, labels, text boxes and tick boxes of the status window that its first reading enables.
QStringList statusDisplayParts()
{
    // Each column adds five headings, labels and text boxes and then its tick boxes: 5 + 12 for
    // Gen and 5 + 10 for Dsk, 32 names in all. The order matters, because enabledStatusParts()
    // walks this same list and its result is compared with it as a whole.
    QStringList names;
    for (const QString &column : {QStringLiteral("Gen"), QStringLiteral("Dsk")}) {
        names << QStringLiteral("LblSt") + column << QStringLiteral("LblSt%1Dec").arg(column)
              << QStringLiteral("TxtBoxSt%1Dec").arg(column) << QStringLiteral("LblSt%1Hex").arg(column)
              << QStringLiteral("TxtBoxSt%1Hex").arg(column);
        // The two words differ in how many of their bits have a box: bits 0 to 11 of the general
        // word, bits 0 to 9 of the disk word.
        const int boxes = column == QLatin1String("Gen") ? 12 : 10;
        for (int index = 0; index < boxes; ++index)
            names << QStringLiteral("ChBoxSt%1_%2").arg(column).arg(index);
    }
    return names;
}

// The display parts that are enabled; every part must exist.
QStringList enabledStatusParts(const QWidget &window)
{
    // An empty result means that every part exists and is greyed; a result equal to
    // statusDisplayParts() means that every part exists and is enabled. A missing part adds its
    // placeholder and so spoils both comparisons. Since isEnabled() is also false when a parent
    // widget is disabled, greying a whole frame counts as greying its parts.
    QStringList enabled;
    for (const QString &name : statusDisplayParts()) {
        const auto *part = window.findChild<QWidget *>(name);
        if (!part)
            enabled << QStringLiteral("<no %1>").arg(name);
        else if (part->isEnabled())
            enabled << name;
    }
    return enabled;
}

// Picks the sent entries out of the log in the order they were recorded, with their line ending,
// so a reading appears as "z\r\r\n". Entries with another prefix are left out; tests that must
// prove that the line stayed quiet check that log.entries is empty instead.
QStringList sentCommands(const RecordingLog &log)
{
    QStringList sent;
    for (const auto &entry : log.entries)
        if (entry.prefix == SentPrefix)
            sent << entry.data;
    return sent;
}

// Comparing the whole list with an empty one, rather than counting messages, makes a failing test
// print the text of the unexpected message. The icons are not part of it and are checked
// separately.
QStringList shownTexts(const RecordingPresenter &presenter)
{
    QStringList texts;
    for (const auto &box : presenter.shown)
        texts << box.text;
    return texts;
}

// The main window on a simulated device, in a folder of its own, as a confirmed serial window leaves
// it once openLine() has run: Com1 open on the device, every menu entry enabled, the window shown.
struct MainWindowOnSim
{
    // Starts the device with the given options and makes the window; false when either is missing.
    bool start(const QStringList &simOptions)
    {
        // The folder is checked first, so no device process is started when there is nowhere to
        // keep the settings.
        if (!folder.isValid() || !sim.start(simOptions))
            return false;
        // The variable carries the pseudo-terminal's path to the code that opens Com1, so it has
        // to be set before openLine(). It belongs to the whole process and stays set after the
        // test; each new bench overwrites it with the path of its own device.
        qputenv("KORVA_COM1", sim.path().toLocal8Bit());
        main = std::make_unique<FrmConf_KORVA>(context, folder.path());
        return true;
    }
    bool openLine()
    {
        // Com1 is the port that start() has pointed at the simulated device. If the opening fails,
        // the context is not marked ready and the window is not shown, and the caller's QVERIFY
        // stops the test.
        if (!main->port().OpenPort(1, QStringLiteral("19200,N,8,1"), 0))
            return false;
        // Set by hand because the test goes round the serial window, which would otherwise leave
        // the program in this state.
        context.PortReady = true;
        // Triggering a disabled QAction does nothing, so without this loop the tests' trigger()
        // calls would open no window.
        for (QAction *entry : main->menuEntries())
            entry->setEnabled(true);
        main->show();
        return true;
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // main window goes while the context, the presenter, the folder and the device still exist,
    // and the context goes before the presenter whose address it was given.
    SimProcess sim;
    QTemporaryDir folder;
    RecordingPresenter presenter;
    KorvaContext context{&presenter};
    std::unique_ptr<FrmConf_KORVA> main;
};

} // namespace

// Qt Test runs the private slots one by one. A slot whose name ends in _data fills the table for
// the slot of the same name without that ending, which then runs once for each row. Each test
// makes its own device, link and window, so that no reading or message is carried from one test or
// row to the next. The two helpers stand outside the slots section, or they would be taken for
// tests.
class TstDeviceWindows : public QObject
{
    Q_OBJECT

private:
    // Starts the simulated device with the options and opens Com1 on it, with a short reply time-out.
    bool openOnSim(SimProcess &sim, LinkHarness &link, const QStringList &options)
    {
        // The device has to be running before its path can be opened, hence the order of the two
        // calls.
        if (!sim.start(options) || !link.openOn(sim.path()))
            return false;
        // The tests of silent and cut replies wait for this time-out to run out, so it sets how
        // long they last. Tests with a delayed answer must set a longer interval after this call,
        // because this line would overwrite an earlier one.
        link.exchange.TimerOut.setInterval(TestReplyTimeoutMs);
        return true;
    }
    // A device played by the test, for the replies that the simulated device never gives.
    bool openOnScripted(PtyDevice &device, LinkHarness &link)
    {
        // The scripted device exists from its construction on, so it is only checked here. Its
        // replies are queued by the caller.
        if (!device.isOpen() || !link.openOn(device.slavePath()))
            return false;
        link.exchange.TimerOut.setInterval(TestReplyTimeoutMs);
        return true;
    }

private slots:
    void initTestCase()
    {
        // The main window is closed in some tests; that must not end the test program.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    // ---- all three windows ----

    void windowsAreTranslatedWhileLoading_data()
    {
        // An offset of 0 selects Italian and 10000 English. An empty object name stands for the
        // window's caption.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("text");
        QTest::newRow("status caption it") << "status" << 0 << ""
                                           << "Conf_KORVA 4.5: Comandi per stato";
        QTest::newRow("status caption en") << "status" << 10000 << ""
                                           << "Conf_KORVA 4.5: Status commands";
        // Row texts given as plain literals are turned into QString as UTF-8, so the accented
        // letter survives only while this source file is saved as UTF-8.
        QTest::newRow("status accented box") << "status" << 0 << "ChBoxStGen_1"
                                             << "Errore parità seriale asincrona (RS 232,TTL):";
        QTest::newRow("status last general box") << "status" << 10000 << "ChBoxStGen_11"
                                                 << "Communication timeout elapsed error:";
        QTest::newRow("status last disk box") << "status" << 10000 << "ChBoxStDsk_9"
                                              << "Close data file error:";
        QTest::newRow("status disk hex label") << "status" << 0 << "LblStDskHex"
                                               << "Esadecimale:";
        QTest::newRow("status clear button") << "status" << 10000 << "CmdBtnClrErr"
                                             << "Clear errors";
        QTest::newRow("clock caption en") << "clock" << 10000 << ""
                                          << "Conf_KORVA 4.5: Real Time Clock commands";
        // The two blanks before "su" are part of the expected text, and the comparison is exact.
        QTest::newRow("clock set button, two blanks") << "clock" << 0 << "CmdBtnSetVEMRtc"
                                                      << "Setta orologio  su KORVA";
        QTest::newRow("clock time label") << "clock" << 10000 << "LblTime"
                                          << "Time (hh:mm:ss)";
        QTest::newRow("clock exit") << "clock" << 0 << "CmdBtnEsci"
                                    << "Esci";
        QTest::newRow("versions caption it") << "versions" << 0 << ""
                                             << "Conf_KORVA 4.5: Versioni";
        // In this row and the next, the text runs against the object name: LblVerFw reads
        // "Hardware:" and LabVerHw reads "Firmware:". The row names follow the text.
        QTest::newRow("versions hardware row label") << "versions" << 10000 << "LblVerFw"
                                                     << "Hardware:";
        QTest::newRow("versions firmware row label") << "versions" << 10000 << "LabVerHw"
                                                     << "Firmware:";
        QTest::newRow("versions exit") << "versions" << 10000 << "CmdBtnEsci"
                                       << "Exit";
    }
    void windowsAreTranslatedWhileLoading()
    {
        QFETCH(QString, kind);
        QFETCH(int, offset);
        QFETCH(QString, object);
        QFETCH(QString, text);
        LinkHarness link; // port closed: the versions window's exchange is refused, which does not matter here
        // The language has to be chosen before the window is made, because the texts are put in
        // while it loads.
        link.context.setLanguageOffset(qint16(offset));
        const auto window = makeWindow(kind, link);
        // When the object exists but has another text, the failure prints both texts; when it does
        // not exist, it prints the placeholder from textOf().
        QCOMPARE(object.isEmpty() ? window->windowTitle() : textOf(*window, object), text);
    }

    // ---- status window ----

    void statusWindowOpensGreyedAndSendsNothing()
    {
        // The port stays closed here, as the window is expected to need no device until a button
        // is pressed.
        LinkHarness link;
        FrmStato_KORVA window(link.context, link.exchange, nullptr);
        // An empty list also proves that every display part exists, since a missing one would be
        // listed by its placeholder.
        QCOMPARE(enabledStatusParts(window), QStringList());
        for (const QString &name :
             {QStringLiteral("CmdBtnGetStato"), QStringLiteral("CmdBtnClrErr"), QStringLiteral("CmdBtnEsci")}) {
            const auto *button = window.findChild<QPushButton *>(name);
            QVERIFY2(button && button->isEnabled(), qPrintable(name));
        }
        for (const QString &name : {QStringLiteral("TxtBoxStGenDec"), QStringLiteral("TxtBoxStGenHex"),
                                    QStringLiteral("TxtBoxStDskDec"), QStringLiteral("TxtBoxStDskHex")})
            QCOMPARE(textOf(window, name), QString());
        QCOMPARE(tickedBoxes(window, QStringLiteral("ChBoxStGen"), 12), QList<int>());
        QCOMPARE(tickedBoxes(window, QStringLiteral("ChBoxStDsk"), 10), QList<int>());
        // The log holds nothing at all, so loading this window starts no exchange, unlike the
        // versions window.
        QVERIFY(link.log.entries.isEmpty());
    }

    void statusIsShownInDecimalHexAndBits_data()
    {
        // The expected decimal texts begin with a blank for zero and positive values and with the
        // sign for negative ones, as in " 2049" and "-1". The hexadecimal texts have no leading
        // zeros and end in H.
        QTest::addColumn<QStringList>("simOptions"); // the simulated device, unless a scripted reply is given
        QTest::addColumn<QByteArray>("scriptedReply");
        QTest::addColumn<QString>("generalDec");
        QTest::addColumn<QString>("generalHex");
        QTest::addColumn<QList<int>>("generalBits");
        QTest::addColumn<QString>("diskDec");
        QTest::addColumn<QString>("diskHex");
        QTest::addColumn<QList<int>>("diskBits");

        // 2049 is 2048 + 1, that is bits 11 and 0, the last and the first general box, and 801 in
        // hexadecimal.
        QTest::newRow("2049 ticks general boxes 0 and 11")
            << QStringList{"--general-status", "2049", "--disk-status", "0"} << QByteArray() << " 2049"
            << "801H" << QList<int>{0, 11} << " 0"
            << "0H" << QList<int>{};
        // 1023 is 2^10 - 1, so it sets bits 0 to 9, which is every disk box. 4096 is 2^12, one bit
        // past the last general box, so the number is shown although nothing is ticked.
        QTest::newRow("4096 is bit 12: no box; 1023 ticks every disk box")
            << QStringList{"--general-status", "4096", "--disk-status", "1023"} << QByteArray() << " 4096"
            << "1000H" << QList<int>{} << " 1023"
            << "3FFH" << range(0, 9);
        // 65535 sets all sixteen bits, yet only bits 0 to 11 have a box. 32768 is bit 15 alone,
        // which has no disk box; it must appear as a positive number and not as -32768.
        QTest::newRow("bit 15 written unsigned")
            << QStringList{"--general-status", "65535", "--disk-status", "32768"} << QByteArray() << " 65535"
            << "FFFFH" << range(0, 11) << " 32768"
            << "8000H" << QList<int>{};
        // The decimal box keeps the sign of the reply, while the hexadecimal box and the ticks use
        // the 16-bit pattern: -1 becomes FFFFH with all twelve general boxes ticked, and -32768
        // becomes 8000H with no disk box.
        QTest::newRow("negative words") << QStringList() << QByteArray("1 -1 -32768 >") << "-1"
                                        << "FFFFH" << range(0, 11) << "-32768"
                                        << "8000H" << QList<int>{};
        // 2.5 lies halfway between 2 and 3 and goes to the even 2, which is bit 1. 1022.5 goes to
        // 1022, or 3FEH, which is bits 1 to 9. Rounding halves upwards would give 3 and 1023 and
        // tick box 0 in both columns.
        QTest::newRow("fractions round half to even") << QStringList() << QByteArray("1 2.5 1022.5 >") << " 2"
                                                      << "2H" << QList<int>{1} << " 1022"
                                                      << "3FEH" << range(1, 9);
        // The reply is cut after the first field; the time-out ends it and the missing field reads as 0.
        QTest::newRow("missing disk field")
            << QStringList{"--general-status", "6", "--disk-status", "1023", "--cut", "4"} << QByteArray() << " 6"
            << "6H" << QList<int>{1, 2} << " 0"
            << "0H" << QList<int>{};
    }
    void statusIsShownInDecimalHexAndBits()
    {
        QFETCH(QStringList, simOptions);
        QFETCH(QByteArray, scriptedReply);
        QFETCH(QString, generalDec);
        QFETCH(QString, generalHex);
        QFETCH(QList<int>, generalBits);
        QFETCH(QString, diskDec);
        QFETCH(QString, diskHex);
        QFETCH(QList<int>, diskBits);

        SimProcess sim;
        PtyDevice scripted;
        LinkHarness link;
        // An empty scripted reply selects the simulated device. Rows with a script leave the
        // simulator's options empty, because that device is then not started at all.
        if (scriptedReply.isEmpty()) {
            QVERIFY(openOnSim(sim, link, simOptions));
        } else {
            // Queued before the port is opened, so that the answer is ready when the button sends
            // its command.
            scripted.queueReply(scriptedReply);
            QVERIFY(openOnScripted(scripted, link));
        }
        FrmStato_KORVA window(link.context, link.exchange, nullptr);
        window.show();
        QVERIFY(click(window, QStringLiteral("CmdBtnGetStato")));

        // Checked first, so that a reading that went wrong shows its message text before the
        // emptier differences below. The cut reply must pass here too: its result mark arrived, so
        // the time-out alone is not reported as an error.
        QCOMPARE(shownTexts(link.presenter), QStringList());
        QCOMPARE(sentCommands(link.log), QStringList{QStringLiteral("z\r\r\n")});
        // Equality with the full list means that a good reading enables both columns, also when
        // one of the words is 0.
        QCOMPARE(enabledStatusParts(window), statusDisplayParts());
        QCOMPARE(textOf(window, QStringLiteral("TxtBoxStGenDec")), generalDec);
        QCOMPARE(textOf(window, QStringLiteral("TxtBoxStGenHex")), generalHex);
        QCOMPARE(tickedBoxes(window, QStringLiteral("ChBoxStGen"), 12), generalBits);
        QCOMPARE(textOf(window, QStringLiteral("TxtBoxStDskDec")), diskDec);
        QCOMPARE(textOf(window, QStringLiteral("TxtBoxStDskHex")), diskHex);
        QCOMPARE(tickedBoxes(window, QStringLiteral("ChBoxStDsk"), 10), diskBits);
        // The context must be free again once the exchange is over, or later commands would be
        // held back.
        QVERIFY(!link.context.Busy());
    }

    void refusedOrSilentStatusCommandsChangeNothing_data()
    {
        // The case of the letter matters: "z" reads the status and "Z" clears the errors. Each is
        // tried once with a device that refuses it and once with one that does not answer.
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QString>("button");
        QTest::newRow("z refused") << QStringList{"--refuse", "z"} << "CmdBtnGetStato";
        QTest::newRow("z unanswered") << QStringList{"--silent"} << "CmdBtnGetStato";
        QTest::newRow("Z refused") << QStringList{"--refuse", "Z"} << "CmdBtnClrErr";
        QTest::newRow("Z unanswered") << QStringList{"--silent"} << "CmdBtnClrErr";
    }
    void refusedOrSilentStatusCommandsChangeNothing()
    {
        QFETCH(QStringList, simOptions);
        QFETCH(QString, button);
        SimProcess sim;
        LinkHarness link;
        QVERIFY(openOnSim(sim, link, simOptions));
        FrmStato_KORVA window(link.context, link.exchange, nullptr);
        window.show();
        QVERIFY(click(window, button));

        // A refusal and a time-out lead to the same message, and to exactly one of it.
        QCOMPARE(shownTexts(link.presenter), QStringList{CommandError});
        QCOMPARE(link.presenter.shown.first().icon, MessageIcon::Error);
        // No reading has succeeded yet, so the display must still be greyed and empty, as it was
        // when the window opened.
        QCOMPARE(enabledStatusParts(window), QStringList());
        QCOMPARE(textOf(window, QStringLiteral("TxtBoxStGenDec")), QString());
        QCOMPARE(tickedBoxes(window, QStringLiteral("ChBoxStGen"), 12), QList<int>());
        QVERIFY(!link.context.Busy());
        // The failed command must leave the window open, so that the user can try again.
        QVERIFY(window.isVisible());
    }

    // A field that no 16-bit word can hold is reported, and the display keeps the last good reading.
    void statusOutsideSixteenBitsIsReportedNotShown()
    {
        PtyDevice device;
        // The replies are used up in order, one for each click. The first is a good reading; the
        // second has a disk word above 65535 and the third a general word below -32768.
        for (const QByteArray reply : {"1 2049 3 >", "1 0 70000 >", "1 -40000 0 >"})
            device.queueReply(reply);
        LinkHarness link;
        QVERIFY(openOnScripted(device, link));
        FrmStato_KORVA window(link.context, link.exchange, nullptr);
        window.show();
        QVERIFY(click(window, QStringLiteral("CmdBtnGetStato")));
        QVERIFY(click(window, QStringLiteral("CmdBtnGetStato")));
        QVERIFY(click(window, QStringLiteral("CmdBtnGetStato")));

        // The device received all three commands, so the messages below come from the contents of
        // the replies and not from a command that was held back.
        QCOMPARE(device.commands(), (QList<QByteArray>{"z", "z", "z"}));
        // Three readings and two messages: the good one reports nothing.
        QCOMPARE(link.presenter.shown.size(), 2);
        // Each tuple holds the index of the message, the word it must name and the field it must
        // quote. The order follows the replies, so the disk word comes first.
        for (const auto &[box, word, field] :
             {std::tuple{0, "Disk status", "70000"}, std::tuple{1, "General status", "-40000"}}) {
            const QString text = link.presenter.shown[box].text;
            QVERIFY2(text.startsWith(QLatin1String(word)) && text.contains(QLatin1String(field)), qPrintable(text));
            QCOMPARE(link.presenter.shown[box].icon, MessageIcon::Error);
        }
        // The second reply carried a valid general word, 0, and the third a valid disk word, also
        // 0. That the boxes still show 2049 and 3 proves that a reply with one bad field is
        // dropped whole, not shown in half.
        QCOMPARE(textOf(window, QStringLiteral("TxtBoxStGenDec")), QStringLiteral(" 2049"));
        QCOMPARE(textOf(window, QStringLiteral("TxtBoxStGenHex")), QStringLiteral("801H"));
        QCOMPARE(tickedBoxes(window, QStringLiteral("ChBoxStGen"), 12), (QList<int>{0, 11}));
        QCOMPARE(textOf(window, QStringLiteral("TxtBoxStDskDec")), QStringLiteral(" 3"));
        QCOMPARE(tickedBoxes(window, QStringLiteral("ChBoxStDsk"), 10), (QList<int>{0, 1}));
    }

    void clearingErrorsLeavesTheDisplayUntilTheNextReading()
    {
        SimProcess sim;
        LinkHarness link;
        // Bits 0 and 11 are errors, bit 8 (card inserted) is not; the disk word is all errors.
        QVERIFY(openOnSim(sim, link, {"--general-status", "2305", "--disk-status", "3"}));
        FrmStato_KORVA window(link.context, link.exchange, nullptr);
        window.show();
        QVERIFY(click(window, QStringLiteral("CmdBtnGetStato")));
        // Between this click and the next reading the window shows values that the device no
        // longer has, which the checks below confirm.
        QVERIFY(click(window, QStringLiteral("CmdBtnClrErr")));

        // The list ends with "Z", so clearing the errors does not send a reading of its own.
        QCOMPARE(sentCommands(link.log), (QStringList{"z\r\r\n", "Z\r\r\n"}));
        // 2305 is 2048 + 256 + 1, that is bits 11, 8 and 0, all still shown as they were read
        // before the clearing.
        QCOMPARE(textOf(window, QStringLiteral("TxtBoxStGenDec")), QStringLiteral(" 2305"));
        QCOMPARE(tickedBoxes(window, QStringLiteral("ChBoxStGen"), 12), (QList<int>{0, 8, 11}));
        QCOMPARE(tickedBoxes(window, QStringLiteral("ChBoxStDsk"), 10), (QList<int>{0, 1}));

        QVERIFY(click(window, QStringLiteral("CmdBtnGetStato")));
        // Only bit 8 is left of the general word: 256, or 100H. The disk word has dropped from 3
        // to 0.
        QCOMPARE(textOf(window, QStringLiteral("TxtBoxStGenDec")), QStringLiteral(" 256"));
        QCOMPARE(textOf(window, QStringLiteral("TxtBoxStGenHex")), QStringLiteral("100H"));
        QCOMPARE(tickedBoxes(window, QStringLiteral("ChBoxStGen"), 12), QList<int>{8});
        QCOMPARE(textOf(window, QStringLiteral("TxtBoxStDskDec")), QStringLiteral(" 0"));
        QCOMPARE(tickedBoxes(window, QStringLiteral("ChBoxStDsk"), 10), QList<int>());
        QCOMPARE(shownTexts(link.presenter), QStringList());
    }

    // After a reading the boxes are enabled, so it is not greying that stops the clicks. With the
    // general word at 1, box 0 is ticked and box 1 is not, which tries a click in both directions.
    void tickBoxesIgnoreTheUsersClicks()
    {
        SimProcess sim;
        LinkHarness link;
        QVERIFY(openOnSim(sim, link, {"--general-status", "1"}));
        FrmStato_KORVA window(link.context, link.exchange, nullptr);
        window.show();
        QVERIFY(click(window, QStringLiteral("CmdBtnGetStato")));
        for (const int index : {0, 1}) {
            auto *box = window.findChild<QCheckBox *>(QStringLiteral("ChBoxStGen_%1").arg(index));
            // Needed because mouseClick() would otherwise be handed a null widget.
            QVERIFY(box);
            QTest::mouseClick(box, Qt::LeftButton);
        }
        QCOMPARE(tickedBoxes(window, QStringLiteral("ChBoxStGen"), 12), QList<int>{0});
    }

    // ---- clock window ----

    void clockIsSetAndReadBack()
    {
        SimProcess sim;
        LinkHarness link;
        QVERIFY(openOnSim(sim, link, {}));
        FrmRtc_KORVA window(link.context, link.exchange, nullptr);
        window.show();
        setTextOf(window, QStringLiteral("TxtBoxDate"), QStringLiteral("07/03/2009"));
        setTextOf(window, QStringLiteral("TxtBoxTime"), QStringLiteral("09:05:03"));
        QVERIFY(click(window, QStringLiteral("CmdBtnSetVEMRtc")));
        // Setting the clock must leave the typed text in place.
        QCOMPARE(textOf(window, QStringLiteral("TxtBoxDate")), QStringLiteral("07/03/2009"));

        // Both boxes are emptied so that the texts found after the reading can only have come from
        // the reply.
        setTextOf(window, QStringLiteral("TxtBoxDate"), QString());
        setTextOf(window, QStringLiteral("TxtBoxTime"), QString());
        QVERIFY(click(window, QStringLiteral("CmdBtnGetVEMRtc")));

        QCOMPARE(shownTexts(link.presenter), QStringList());
        QCOMPARE(sentCommands(link.log), (QStringList{"T 07/03/2009 09:05:03\r\r\n", "t\r\r\n"}));
        // The boxes hold exactly the two fields of the reply.
        const QStringList fields = link.exchange.last().replyText().split(QLatin1Char(' '));
        // Splitting at the blanks gives the result mark, the date, the time and the end mark, so
        // the date is fields[1] and the time fields[2].
        QCOMPARE(fields.size(), 4);
        QCOMPARE(textOf(window, QStringLiteral("TxtBoxDate")), fields[1]);
        QCOMPARE(textOf(window, QStringLiteral("TxtBoxTime")), fields[2]);
        QCOMPARE(fields[1], QStringLiteral("07/03/2009"));
        // The device's clock runs on between the setting and the reading. Comparing only up to
        // "09:05:0" accepts 09:05:03 to 09:05:09 and so leaves about six seconds for the two
        // exchanges.
        QVERIFY2(fields[2].startsWith(QLatin1String("09:05:0")), qPrintable(fields[2]));
    }

    // The boxes go out exactly as typed; the device alone judges them.
    void clockBoxesAreSentUnchanged_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("sent");
        // The command is T, a blank, the date box, a blank and the time box. Two blanks in the
        // date and one in the time therefore make five blanks after the T. This also shows that a
        // box of blanks does not count as empty.
        QTest::newRow("boxes of blanks") << "  "
                                         << " "
                                         << "T     \r\r\n";
        // The leading blank of the date and the trailing blank of the time both reach the line,
        // which gives two blanks after the T and one before the line ending.
        QTest::newRow("another form, untrimmed") << " 7-3-09"
                                                 << "9.5 "
                                                 << "T  7-3-09 9.5 \r\r\n";
    }
    void clockBoxesAreSentUnchanged()
    {
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(QString, sent);
        SimProcess sim;
        LinkHarness link;
        QVERIFY(openOnSim(sim, link, {}));
        FrmRtc_KORVA window(link.context, link.exchange, nullptr);
        window.show();
        setTextOf(window, QStringLiteral("TxtBoxDate"), date);
        setTextOf(window, QStringLiteral("TxtBoxTime"), time);
        QVERIFY(click(window, QStringLiteral("CmdBtnSetVEMRtc")));

        QCOMPARE(sentCommands(link.log), QStringList{sent});
        QCOMPARE(shownTexts(link.presenter), QStringList{CommandError}); // the simulated device refuses them
        // A refused setting leaves the boxes as typed, blanks included, so the user can correct
        // them.
        QCOMPARE(textOf(window, QStringLiteral("TxtBoxDate")), date);
        QCOMPARE(textOf(window, QStringLiteral("TxtBoxTime")), time);
    }

    void clockWithAnEmptyBoxIsNotSent_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        // One empty box is enough to stop the command, whichever of the two it is.
        QTest::newRow("no date") << ""
                                 << "09:05:03";
        QTest::newRow("no time") << "07/03/2009"
                                 << "";
        QTest::newRow("neither") << ""
                                 << "";
    }
    void clockWithAnEmptyBoxIsNotSent()
    {
        QFETCH(QString, date);
        QFETCH(QString, time);
        SimProcess sim;
        LinkHarness link;
        QVERIFY(openOnSim(sim, link, {}));
        // Offset 0 is set before the window is made because the message is expected in Italian.
        link.context.setLanguageOffset(0);
        FrmRtc_KORVA window(link.context, link.exchange, nullptr);
        window.show();
        setTextOf(window, QStringLiteral("TxtBoxDate"), date);
        setTextOf(window, QStringLiteral("TxtBoxTime"), time);
        QVERIFY(click(window, QStringLiteral("CmdBtnSetVEMRtc")));

        QCOMPARE(shownTexts(link.presenter), QStringList{QStringLiteral("Errore data, ora mancanti!")});
        QCOMPARE(link.presenter.shown.first().icon, MessageIcon::Error);
        // The port is open, so an empty log means that the window itself held the command back.
        QVERIFY(link.log.entries.isEmpty());
        // The early way out must not leave the context marked as busy.
        QVERIFY(!link.context.Busy());
    }

    // A box holding a CR would send its rest as a second command: nothing is sent, and the message
    // names the box.
    void clockBoxesTheLineCannotCarryAreNotSent_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<qint16>("language");
        QTest::addColumn<QString>("message");
        // The baud command stands behind a carriage return, code 13. The box is named by the text
        // of its label in the current language, the same text that the translation test expects
        // for LblTime.
        QTest::newRow("time, CR and a baud command")
            << "07/03/2009"
            << "09:05:03\rR 300" << qint16(10000)
            << "The value of \"Time (hh:mm:ss)\" holds a control character (code 13). Clock not set.";
        // The other control character is a line feed, code 10, and it comes last in the box. The
        // offset of 0 makes both the label's name and the sentence Italian.
        QTest::newRow("date with LF, in Italian") << "07/03/2009\n"
                                                  << "09:05:03" << qint16(0)
                                                  << "Il valore di \"Data (gg/mm/aaaa)\" contiene un carattere di "
                                                     "controllo (codice 10). Orologio non impostato.";
        QTest::newRow("date outside Windows-1252")
            << QStringLiteral("07\u20100\u2010") << "09:05:03" << qint16(10000)
            << QStringLiteral(
                   "The value of \"Date (dd/mm/yyyy)\" holds the character \"\u2010\", which Windows-1252 lacks. "
                   "Clock not set.");
    }
    void clockBoxesTheLineCannotCarryAreNotSent()
    {
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(qint16, language);
        QFETCH(QString, message);
        SimProcess sim;
        LinkHarness link;
        QVERIFY(openOnSim(sim, link, {}));
        link.context.setLanguageOffset(language);
        FrmRtc_KORVA window(link.context, link.exchange, nullptr);
        window.show();
        setTextOf(window, QStringLiteral("TxtBoxDate"), date);
        setTextOf(window, QStringLiteral("TxtBoxTime"), time);
        QVERIFY(click(window, QStringLiteral("CmdBtnSetVEMRtc")));

        // One message only, although the date box in the last row holds the character twice.
        QCOMPARE(shownTexts(link.presenter), QStringList{message});
        QCOMPARE(link.presenter.shown.first().icon, MessageIcon::Error);
        // Not even the part before the offending character may go out, since the device could take
        // it for a whole command.
        QVERIFY(link.log.entries.isEmpty());
        QVERIFY(!link.context.Busy());
    }

    void pcClockFillsTheBoxesWithoutACommand()
    {
        // The port stays closed: the PC's clock needs no device, and an attempt to use one would
        // leave a message or a log entry.
        LinkHarness link;
        FrmRtc_KORVA window(link.context, link.exchange, nullptr);
        window.show();
        // The PC's clock is read on both sides of the click, because a second may pass in between.
        // The boxes must match one of the two readings in both date and time, so a date from one
        // and a time from the other does not pass.
        const ClockTexts before = ClockTexts::fromPcClockNow();
        QVERIFY(click(window, QStringLiteral("CmdBtnGetPCRtc")));
        const ClockTexts after = ClockTexts::fromPcClockNow();

        const QString date = textOf(window, QStringLiteral("TxtBoxDate"));
        const QString time = textOf(window, QStringLiteral("TxtBoxTime"));
        QVERIFY2((date == before.date && time == before.time) || (date == after.date && time == after.time),
                 qPrintable(date + QLatin1Char(' ') + time));
        QVERIFY(link.log.entries.isEmpty());
        QVERIFY(link.presenter.shown.isEmpty());
    }

    void refusedOrSilentClockReadKeepsTheBoxes_data()
    {
        QTest::addColumn<QStringList>("simOptions");
        QTest::newRow("refused") << QStringList{"--refuse", "t"};
        QTest::newRow("unanswered") << QStringList{"--silent"};
    }
    void refusedOrSilentClockReadKeepsTheBoxes()
    {
        QFETCH(QStringList, simOptions);
        SimProcess sim;
        LinkHarness link;
        QVERIFY(openOnSim(sim, link, simOptions));
        FrmRtc_KORVA window(link.context, link.exchange, nullptr);
        window.show();
        // The boxes get a recognisable date and time first; with empty boxes the test could not
        // tell kept texts from cleared ones.
        setTextOf(window, QStringLiteral("TxtBoxDate"), QStringLiteral("01/02/2003"));
        setTextOf(window, QStringLiteral("TxtBoxTime"), QStringLiteral("04:05:06"));
        QVERIFY(click(window, QStringLiteral("CmdBtnGetVEMRtc")));

        // As with the status commands, a refusal and a missing answer give the same single
        // message.
        QCOMPARE(shownTexts(link.presenter), QStringList{CommandError});
        QCOMPARE(textOf(window, QStringLiteral("TxtBoxDate")), QStringLiteral("01/02/2003"));
        QCOMPARE(textOf(window, QStringLiteral("TxtBoxTime")), QStringLiteral("04:05:06"));
    }

    // ---- versions window ----

    void versionsAreReadWhileLoading_data()
    {
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QString>("hardware");
        QTest::addColumn<QString>("firmware");
        QTest::newRow("both fields") << QStringList{"--hardware", "VEM02-C", "--firmware", "3.10b"} << "VEM02-C"
                                     << "3.10b";
        // The fields are split at blanks and otherwise taken as they are, so a slash, a dot, an
        // underscore or a hash sign belongs to the text.
        QTest::newRow("any characters but blanks")
            << QStringList{"--hardware", "HW/1.2_x", "--firmware", "#9"} << "HW/1.2_x"
            << "#9";
        // This row names no versions, so the expected texts are the ones the simulated device
        // reports by itself. Neither may keep a CR or LF from the reply.
        QTest::newRow("fields ended by CR LF") << QStringList{"--crlf"} << "VEM02-B"
                                               << "2.07";
        // Cut after "1 HW ": the time-out ends an accepted reply with one field.
        QTest::newRow("one field") << QStringList{"--hardware", "HW", "--cut", "5"} << "HW"
                                   << "";
        // Cut to "1 ", the reply still carries its result mark. It is therefore accepted without a
        // message, and both boxes stay empty.
        QTest::newRow("result mark only") << QStringList{"--cut", "2"} << ""
                                          << "";
    }
    void versionsAreReadWhileLoading()
    {
        QFETCH(QStringList, simOptions);
        QFETCH(QString, hardware);
        QFETCH(QString, firmware);
        SimProcess sim;
        LinkHarness link;
        QVERIFY(openOnSim(sim, link, simOptions));
        // The constructor sends the command and fills the boxes, so the checks below need neither
        // show() nor a click.
        FrmVer_KORVA window(link.context, link.exchange, nullptr);

        QVERIFY(!window.isVisible()); // read before it is shown
        // One entry only: loading asks the device once.
        QCOMPARE(sentCommands(link.log), QStringList{QStringLiteral("v\r\r\n")});
        QCOMPARE(shownTexts(link.presenter), QStringList());
        QCOMPARE(textOf(window, QStringLiteral("TxtBoxVerHw")), hardware);
        QCOMPARE(textOf(window, QStringLiteral("TxtBoxVerFw")), firmware);
        QVERIFY(!link.context.Busy());
    }

    void refusedOrSilentVersionsLeaveTheBoxesEmpty_data()
    {
        QTest::addColumn<QStringList>("simOptions");
        QTest::newRow("refused") << QStringList{"--refuse", "v"};
        QTest::newRow("unanswered") << QStringList{"--silent"};
        // Here a reply does arrive, but its result mark is not the one that means success. It must
        // be treated like a refusal, and its fields must not reach the boxes.
        QTest::newRow("wrong result mark") << QStringList{"--wrong-first", "0"};
    }
    void refusedOrSilentVersionsLeaveTheBoxesEmpty()
    {
        QFETCH(QStringList, simOptions);
        SimProcess sim;
        LinkHarness link;
        QVERIFY(openOnSim(sim, link, simOptions));
        // The count of messages is compared with the number of the opening, so each window must
        // add exactly one: 1 after the first and 2 after the second. Both windows share one link,
        // which also shows that a failed reading does not block the next one.
        for (int opening = 1; opening <= 2; ++opening) {
            FrmVer_KORVA window(link.context, link.exchange, nullptr);
            QCOMPARE(link.presenter.shown.size(), opening);
            QCOMPARE(link.presenter.shown.last().text, CommandError);
            QCOMPARE(textOf(window, QStringLiteral("TxtBoxVerHw")), QString());
            QCOMPARE(textOf(window, QStringLiteral("TxtBoxVerFw")), QString());
            // A failed reading must not ask for the window to be closed; it is still to be shown,
            // with empty boxes.
            QVERIFY(!window.closePending());
        }
        // Each opening asks again.
        QCOMPARE(sentCommands(link.log), (QStringList{"v\r\r\n", "v\r\r\n"}));
    }

    // ---- closing while an exchange runs ----

    // The close is recorded during the exchange and carried out once it has ended; a device button
    // pressed meanwhile starts nothing.
    void closeDuringAnExchangeWaitsForItsEnd_data()
    {
        // "button" starts the exchange, "how" is the way the close is asked for while it runs, and
        // "secondButton" is pressed straight after that request.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("secondButton");
        QTest::addColumn<QString>("how");
        QTest::newRow("status, close box") << "status"
                                           << "CmdBtnGetStato"
                                           << "CmdBtnClrErr"
                                           << "close box";
        // The second button is the same as the first, so a repeated press is covered as well as a
        // press of another button.
        QTest::newRow("status, exit button") << "status"
                                             << "CmdBtnGetStato"
                                             << "CmdBtnGetStato"
                                             << "exit button";
        QTest::newRow("status clear, Esc") << "status"
                                           << "CmdBtnClrErr"
                                           << "CmdBtnGetStato"
                                           << "escape";
        QTest::newRow("clock, close box") << "clock"
                                          << "CmdBtnGetVEMRtc"
                                          << "CmdBtnSetVEMRtc"
                                          << "close box";
        QTest::newRow("clock, exit button") << "clock"
                                            << "CmdBtnGetVEMRtc"
                                            << "CmdBtnGetVEMRtc"
                                            << "exit button";
    }
    void closeDuringAnExchangeWaitsForItsEnd()
    {
        QFETCH(QString, kind);
        QFETCH(QString, button);
        QFETCH(QString, secondButton);
        QFETCH(QString, how);
        SimProcess sim;
        LinkHarness link;
        QVERIFY(openOnSim(sim, link, {"--delay", "400", "--general-status", "2049", "--log"}));
        // Has to follow openOnSim(), which sets 300 ms. With the device's delayed answer that time
        // could run out first, and the test would then see a time-out instead of a complete reply.
        link.exchange.TimerOut.setInterval(3000);
        const auto window = makeWindow(kind, link);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        bool busyAtRequest = false;
        bool visibleAfterRequest = false;
        // The close is asked for once the device has the command, while it waits to answer.
        sim.whenCommandArrives(1, [&] {
            // This runs inside the click below, while that click is still waiting for the answer.
            // The findings are kept in variables and checked later, because a QVERIFY in here
            // would return from the lambda only and let the test go on.
            busyAtRequest = link.context.Busy();
            if (how == QLatin1String("close box"))
                window->close();
            else if (how == QLatin1String("exit button"))
                click(*window, QStringLiteral("CmdBtnEsci"));
            else
                QTest::keyClick(window.get(), Qt::Key_Escape);
            // Pressed after the close has been asked for and before the answer; the count of sent
            // commands below shows whether it started anything.
            click(*window, secondButton);
            visibleAfterRequest = window->isVisible();
        });
        // Comes back only after the reply has been read and the recorded close carried out, so the
        // window's state can be checked right away.
        QVERIFY(click(*window, button));

        // The flag starts as false, so this also proves that the callback ran at all.
        QVERIFY(busyAtRequest);
        QVERIFY(visibleAfterRequest);
        QVERIFY(!window->isVisible());
        // The recorded request must be used up by the close, so that it cannot close the window
        // again later.
        QVERIFY(!window->closePending());
        // One command in the log: neither the second button nor the close has sent another.
        QCOMPARE(sentCommands(link.log).size(), 1);
        QCOMPARE(shownTexts(link.presenter), QStringList());
        if (button == QLatin1String("CmdBtnGetStato")) // the reply was read whole before the window closed
            QCOMPARE(textOf(*window, QStringLiteral("TxtBoxStGenDec")), QStringLiteral(" 2049"));
    }

    // The main window closes only after the exchange of a device window has ended: one that runs while
    // the versions window loads, or one started from the open status window.
    void mainWindowCloseWaitsForTheExchange_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::newRow("versions loading") << "MnuVersioni";
        QTest::newRow("status reading") << "MnuStatErr";
    }
    void mainWindowCloseWaitsForTheExchange()
    {
        QFETCH(QString, menu);
        MainWindowOnSim bench;
        // The delayed answer keeps the exchange open long enough for the close to fall inside it.
        QVERIFY(bench.start({"--delay", "400", "--log"}));
        FrmConf_KORVA &main = *bench.main;
        KorvaContext &context = bench.context;
        main.exchange().TimerOut.setInterval(3000);
        QVERIFY(bench.openLine());

        bool busyAtRequest = false;
        bool visibleAfterRequest = false;
        // Here, too, the findings are only recorded. The main window must still be visible right
        // after close() returns, which shows that the close was put off and not carried out under
        // the running exchange.
        const auto requestClose = [&] {
            busyAtRequest = context.Busy();
            main.close();
            visibleAfterRequest = main.isVisible();
        };
        // Stays empty if no device window ever comes up, which is what the versions row expects.
        QString windowShown;
        QElapsedTimer shownFor;
        bool leftOpen = false;
        QTimer poll;
        // The menu entry's trigger() does not return while its window is open, so the test has to
        // act from a timer, which goes on firing in the event loop of the modal window.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *modal = qobject_cast<DeviceDialog *>(QApplication::activeModalWidget());
            if (!modal)
                return;
            if (!windowShown.isEmpty()) {
                // The main window's close must take the device window along; end it here only if it
                // did not, so that the test reports the fault instead of hanging.
                if (shownFor.elapsed() > 5000) {
                    leftOpen = true;
                    modal->done(QDialog::Rejected);
                }
                return;
            }
            // Must be set before the click below. The click runs a whole exchange during which
            // this timer fires again, and a name that is still empty would make those calls press
            // the button a second time.
            windowShown = QString::fromLatin1(modal->metaObject()->className());
            shownFor.start();
            // Only the status window has this button. Any other device window that comes up is
            // closed at once, so that trigger() returns and the name comparison can report it.
            if (!click(*modal, QStringLiteral("CmdBtnGetStato")))
                modal->done(QDialog::Rejected);
        });
        poll.start(20);
        // The close is asked for once the device has the command (the loading window's, or the status
        // window's), while it waits to answer.
        bench.sim.whenCommandArrives(1, requestClose);
        QAction *entry = main.findChild<QAction *>(menu);
        QVERIFY(entry);
        // Blocks until the device window is gone, or, in the versions row, until its loading has
        // ended.
        entry->trigger();
        poll.stop();

        QVERIFY(busyAtRequest);
        QVERIFY(visibleAfterRequest);
        // The main window's postponed close may need another turn of the event loop after
        // trigger() has returned, so it is given up to five seconds.
        QVERIFY(waitUntil([&] { return !main.isVisible(); }, 5000));
        QCOMPARE(main.exchange().last().reply.left(1), QByteArray("1")); // the exchange ran to its end
        // The close comes while the versions window is still loading, so that window must not
        // appear any more. The status window was already open when its exchange began, so it must
        // have been seen.
        QCOMPARE(windowShown, menu == QLatin1String("MnuVersioni") ? QString() : QStringLiteral("FrmStato_KORVA"));
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!leftOpen);
        QCOMPARE(bench.presenter.shown.size(), 0);
    }

    // While the versions window reads the device before it is shown, no menu entry of the main window
    // acts: the window comes up in one language, nothing opens, nothing is written.
    void menuEntriesDoNothingWhileAWindowLoads_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("Italian") << "MnuItaliano";
        QTest::newRow("English after Italian") << "MnuInglese";
        QTest::newRow("help") << "MnuAiuto";
        QTest::newRow("serial line") << "MnuSeriale";
        QTest::newRow("about") << "MnuInformazioni";
        QTest::newRow("status") << "MnuStatErr";
        QTest::newRow("clock") << "MnuOrologio";
        QTest::newRow("versions again") << "MnuVersioni";
        QTest::newRow("communication") << "MnuCnfCom";
        QTest::newRow("saving") << "MnuCnfSave";
    }
    void menuEntriesDoNothingWhileAWindowLoads()
    {
        QFETCH(QString, entry);
        MainWindowOnSim bench;
        QVERIFY(bench.start({"--delay", "400", "--log"}));
        FrmConf_KORVA &main = *bench.main;
        KorvaContext &context = bench.context;
        // The program starts in English, so without this step the English entry would have nothing
        // to change and the row would prove nothing.
        if (entry == QLatin1String("MnuInglese"))
            main.ui().MnuItaliano->trigger(); // so that English would be a change
        const qint16 language = context.LanguageOffset();
        // Taken after the possible switch to Italian, so that whatever this switch wrote belongs
        // to the starting state. A missing file counts as empty, both here and in the comparison
        // at the end.
        const QByteArray settings = [&] {
            QFile file(bench.folder.filePath(SettingsFileName));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        // Stands in for the opener of help documents, so that the help row starts no outside
        // program. It reports success, so an unwanted call shows up in the counter and not as an
        // error message.
        struct CountingOpener : DocumentOpener
        {
            // Points to a counter in the test, because the opener itself is handed over to the
            // main window and is then out of reach.
            int *opened;
            explicit CountingOpener(int *count) : opened(count) {}
            qint32 open(const QString &, const QString &, WId) override
            {
                ++*opened;
                return ShellResult::Accepted;
            }
        };
        int documentsOpened = 0;
        main.setDocumentOpener(std::make_unique<CountingOpener>(&documentsOpened));
        main.exchange().TimerOut.setInterval(3000);
        QVERIFY(bench.openLine());

        bool busyAtTrigger = false;
        QAction *other = main.findChild<QAction *>(entry);
        QVERIFY(other);
        // The other entry is triggered once the device has the loading window's command.
        bench.sim.whenCommandArrives(1, [&] {
            busyAtTrigger = context.Busy();
            // Triggered from inside the exchange of the loading window, when the entries are
            // enabled but the context is busy.
            other->trigger();
        });
        QStringList windowsShown;
        QString captionShown;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            // Cast to QDialog and not to DeviceDialog, so that a serial, about or communication
            // window would be noticed as well.
            auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!modal)
                return;
            windowsShown.append(QString::fromLatin1(modal->metaObject()->className()));
            captionShown = modal->windowTitle();
            // Every dialog is closed as soon as it has been noted. Otherwise the trigger below
            // would not return, and an unwanted dialog would hang the test instead of adding its
            // name to the list.
            modal->done(QDialog::Rejected);
        });
        poll.start(20);
        main.ui().MnuVersioni->trigger();
        poll.stop();

        QVERIFY(busyAtTrigger);
        // Exactly one window: the one that was loading, and no second one before or after it, not
        // even another versions window.
        QCOMPARE(windowsShown, QStringList{QStringLiteral("FrmVer_KORVA")});
        const QString versionsCaption = context.text(800).value_or(QString());
        // The text is looked up in the language that is current now and compared with the caption
        // taken while the window was open, which would differ if the language had changed in
        // between.
        QVERIFY2(captionShown.endsWith(versionsCaption), qPrintable(captionShown));
        QCOMPARE(context.LanguageOffset(), language);
        // The tick in the menu must agree with the language in use: Italian is ticked exactly when
        // the offset is 0.
        QCOMPARE(main.ui().MnuItaliano->isChecked(), language == 0);
        QFile file(bench.folder.filePath(SettingsFileName));
        QCOMPARE(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), settings);
        QCOMPARE(documentsOpened, 0);
        QCOMPARE(bench.presenter.shown.size(), 0);
        // One exchange only: the loading window's "v".
        QCOMPARE(main.ui().RichTxtComm->toPlainText().count(SentPrefix.trimmed()), 1);
    }

    // Each menu entry opens its window; the versions window is shown also when the device refused.
    void menuEntriesOpenTheirWindows_data()
    {
        // "hardware" is what the versions box must show and is empty for windows without that box;
        // "messages" is the number of message boxes expected.
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("hardware");
        QTest::addColumn<int>("messages");
        QTest::newRow("status") << "MnuStatErr" << QStringList() << "FrmStato_KORVA"
                                << "" << 0;
        QTest::newRow("clock") << "MnuOrologio" << QStringList() << "FrmRtc_KORVA"
                               << "" << 0;
        QTest::newRow("versions") << "MnuVersioni" << QStringList() << "FrmVer_KORVA"
                                  << "VEM02-B" << 0;
        QTest::newRow("versions refused") << "MnuVersioni" << QStringList{"--refuse", "v"} << "FrmVer_KORVA"
                                          << "" << 1;
    }
    void menuEntriesOpenTheirWindows()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, simOptions);
        QFETCH(QString, window);
        QFETCH(QString, hardware);
        QFETCH(int, messages);
        MainWindowOnSim bench;
        QVERIFY(bench.start(simOptions));
        QVERIFY(bench.openLine());
        FrmConf_KORVA &main = *bench.main;

        QString shown;
        QString hardwareShown;
        QTimer poll;
        // Notes what is on screen and then leaves by the exit button, as a user would. Without
        // that, trigger() below would not return.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *modal = qobject_cast<DeviceDialog *>(QApplication::activeModalWidget());
            if (!modal)
                return;
            shown = QString::fromLatin1(modal->metaObject()->className());
            // Asks for the box first, because textOf() would give its placeholder for the status
            // and clock windows and not the empty text that their rows expect.
            hardwareShown = modal->findChild<QLineEdit *>(QStringLiteral("TxtBoxVerHw"))
                                ? textOf(*modal, QStringLiteral("TxtBoxVerHw"))
                                : QString();
            click(*modal, QStringLiteral("CmdBtnEsci"));
        });
        poll.start(20);
        QAction *entry = main.findChild<QAction *>(menu);
        QVERIFY(entry);
        entry->trigger();
        poll.stop();

        QCOMPARE(shown, window);
        QCOMPARE(hardwareShown, hardware);
        // The refused row expects one message and still the versions window, so the message does
        // not replace the window.
        QCOMPARE(bench.presenter.shown.size(), messages);
        QVERIFY(!QApplication::activeModalWidget());
        // Leaving a device window by its exit button must not close the main window with it.
        QVERIFY(main.isVisible());
    }
};

// Makes the program's main() with a QApplication, which the widgets need. The .moc file is
// included after it because a class with Q_OBJECT that is declared in a .cpp file needs its
// generated code in the same file.
QTEST_MAIN(TstDeviceWindows)
#include "tst_device_windows.moc"
