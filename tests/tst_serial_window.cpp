// The PC serial settings window: the ports it finds, what it preselects, and what Conferma and Annulla
// leave behind (the port, PortReady, the settings and their file). The COM ports are pseudo-terminals;
// every other port number names a path that does not exist, so no real port of the PC shows up.
#include "app/gui/FrmConf_KORVA.h"
#include "core/KorvaContext.h"
#include "core/ProgramTexts.h"
#include "core/Settings.h"
#include "core/TextTable.h"
#include "link/gui/FrmDeviceChoice_KORVA.h"
#include "link/gui/FrmPCSerial_KORVA.h"
#include "tests/support/PtyDevice.h"
#include "tests/support/TestSupport.h"
#include "ui_FrmConf_KORVA.h"
#include "ui_FrmDeviceChoice_KORVA.h"
#include "ui_FrmPCSerial_KORVA.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

namespace {

// The texts come back in list order, so a comparison with an expected QStringList checks the order
// and the number of the entries as well as their wording. An empty list gives an empty
// QStringList.
QStringList entriesOf(const QComboBox *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

// A program folder, the shared state, the port, and pseudo-terminals on some COM numbers.
struct Bench
{
    // Every Bench rewrites all 17 variables before it maps its own devices, so a mapping left by
    // an earlier case (a simulator's path on Com2, say) does not reach the next one. The loop has
    // to come first: run after mapToPort, it would point the chosen numbers back at the
    // nonexistent paths. It goes up to 17, one past the highest number the window lists, so that a
    // case can put a device there.
    explicit Bench(const QList<int> &portNumbers, qint16 language = 10000)
    {
        for (int n = 1; n <= 17; ++n)
            qputenv(QByteArray("KORVA_COM") + QByteArray::number(n), "/nonexistent/korva/" + QByteArray::number(n));
        for (const int n : portNumbers) {
            devices[n] = std::make_unique<PtyDevice>();
            devices[n]->mapToPort(n);
        }
        // The slash belongs to the folder's name here, because settingsPath() appends the file
        // name with no separator of its own.
        context.AppFolder = folder.path() + QLatin1Char('/');
        // The offset picks the language of the texts: 0 gives Italian and 10000 English, which is
        // what a Bench uses when no language is passed.
        context.Settings.LanguageOffset = language;
    }
    QString settingsPath() const { return context.AppFolder + SettingsFileName; }

    // Whether the program's port reaches the device on Com n.
    bool portReaches(int n)
    {
        // The number must be one of those passed to the constructor: operator[] on the map would
        // otherwise create an empty pointer, and this line would follow it. What arrived earlier
        // is remembered, so bytes left by a previous search or check do not count as an answer to
        // this one.
        const QByteArray before = devices[n]->received();
        // The comparison is for equality, so the device must have received the old bytes plus
        // exactly one '?'. A stray byte from elsewhere makes the check fail as surely as a missing
        // one. Arrival is not immediate, hence the wait of up to 2000 ms; if SendByte fails there
        // is no wait at all.
        return port.SendByte('?') && waitUntil([&] { return devices[n]->received() == before + '?'; }, 2000);
    }

    // The order of these members matters. They are built from top to bottom and destroyed from
    // bottom to top: the presenter exists before the context that takes its address and outlives
    // it, and the folder, with the settings file in it, is removed last.
    QTemporaryDir folder;
    RecordingPresenter presenter;
    KorvaContext context{&presenter};
    std::map<int, std::unique_ptr<PtyDevice>> devices;
    PortLine port; // after the devices: closed before they go
};

// Selects by the text shown, so the text must be in the language of the Bench. A failed QVERIFY2
// returns from this function only: the case is marked as failed, but its next lines still run with
// the old selection.
void choose(QComboBox *list, const QString &text)
{
    // findText with its default flags wants the whole text in the same case, so "Com1" does not
    // find "Com10".
    const int index = list->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    list->setCurrentIndex(index);
}

} // namespace

// Qt Test calls the private slots in the order of their declaration, and a slot ending in _data
// fills the table for the slot of the same name without that ending, which then runs once per row.
// The cases build a Bench of their own; what they share is the process environment and m_config,
// so a case that writes a ports file there also has to remove it.
class TstSerialWindow : public QObject
{
    Q_OBJECT

    // The user's configuration folder of every case, so that no ports file of the machine counts.
    QTemporaryDir m_config;

private slots:
    // Runs once, before the first case. The variable has to be set before a window looks for the
    // ports file, and the subfolder must exist because the cases write ports.conf straight into it
    // and opening a file for writing creates no folders.
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        QVERIFY(QDir(m_config.path()).mkdir(QStringLiteral("Conf_KORVA")));
    }

    // A port pinned in the user's ports file shows its path as tooltip; a mistyped line is named in a
    // warning when the window opens, and the lines that are right are used all the same.
    void portsFileNamesPortsAndItsMistakes()
    {
        Bench bench(QList<int>{});
        PtyDevice adapter;
        QVERIFY(adapter.isOpen());
        // Bench has just pointed this variable at a nonexistent path, and the environment takes
        // precedence over the ports file. Without removing it, the file's Com2 line would have no
        // effect.
        qunsetenv("KORVA_COM2");
        const QString portsFile = m_config.filePath(QStringLiteral("Conf_KORVA/ports.conf"));
        QFile file(portsFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Com2=" + adapter.slavePath().toLocal8Bit() + "\nCom2 /dev/ttyUSB7\n");
        file.close();

        FrmPCSerial_KORVA window(bench.context, bench.port);
        // The window has read the file while it was being built, so the file can go at once. Left
        // in the shared configuration folder, it would give Com2 a meaning in the cases that
        // follow.
        QFile::remove(portsFile);
        const QComboBox *list = window.ui().CmbBoxPCLine;
        QCOMPARE(entriesOf(list), QStringList{QStringLiteral("Com2")});
        // Only the beginning is compared, which leaves room for more text after the path in the
        // tooltip.
        QVERIFY(list->itemData(0, Qt::ToolTipRole).toString().startsWith(adapter.slavePath()));
        QCOMPARE(bench.presenter.shown.size(), 1);
        QCOMPARE(bench.presenter.shown[0].icon, MessageIcon::Warning);
        QCOMPARE(bench.presenter.shown[0].text,
                 QStringLiteral("Lines skipped in the ports file %1:\nline 2 \"Com2 /dev/ttyUSB7\": not of the form "
                                "ComN=path")
                     .arg(portsFile));
    }

    // The order of the entries in "texts" has to be the order in which the case gathers them from
    // the window: caption, line, baud, bits, parity, stop, handshake, then the two buttons. A new
    // widget needs its text at the same place in both rows and in the case.
    void theWindowInBothLanguages_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("texts"); // caption, six labels, two buttons
        QTest::addColumn<QStringList>("parity");
        QTest::addColumn<QStringList>("handshake");
        QTest::newRow("Italian") << 0
                                 << QStringList{"Conf_KORVA 4.5: Impostazione seriale PC",
                                                "Linea seriale:",
                                                "Baud Rate:",
                                                "Bit per carattere:",
                                                QStringLiteral("Parit\u00e0:"),
                                                "Bit di Stop:",
                                                "Controllo di flusso:",
                                                "Conferma",
                                                "Annulla"}
                                 << QStringList{"Nessuna", "Pari", "Dispari"}
                                 << QStringList{"Nessuno", "Software (XON, XOFF)", "Hardware (RTS, CTS)"};
        QTest::newRow("English") << 10000
                                 << QStringList{"Conf_KORVA 4.5: PC Serial settings",
                                                "Serial line:",
                                                "Baud Rate:",
                                                "Bits per characters:",
                                                "Parity:",
                                                "Stop Bit:",
                                                "Handshaking:",
                                                "Confirm",
                                                "Cancel"}
                                 << QStringList{"None", "Even", "Odd"}
                                 << QStringList{"None", "Software (XON, XOFF)", "Hardware (RTS, CTS)"};
    }
    void theWindowInBothLanguages()
    {
        QFETCH(int, language);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, parity);
        QFETCH(QStringList, handshake);
        // The column is an int because that is what the rows stream in; the narrowing to qint16
        // loses nothing for 0 and 10000.
        Bench bench({1}, qint16(language));
        FrmPCSerial_KORVA window(bench.context, bench.port);
        auto &ui = window.ui();
        // The extra parentheses around the braced list are needed: the preprocessor does not treat
        // braces as grouping, so it would split the list at its commas and hand QCOMPARE too many
        // arguments.
        QCOMPARE((QStringList{window.windowTitle(), ui.LblPCLine->text(), ui.LblPCBaud->text(), ui.LblPCBit->text(),
                              ui.LblPCParity->text(), ui.LblPCStop->text(), ui.LblPCHnd->text(), ui.CmdBtnOk->text(),
                              ui.CmdBtnKo->text()}),
                 texts);
        QCOMPARE(entriesOf(ui.CmbBoxPCParity), parity);
        QCOMPARE(entriesOf(ui.CmbBoxPCHnd), handshake);
        // Each handshake entry carries its number as item data: 0 none, 1 XON/XOFF, 2 RTS/CTS.
        // That number is what goes into the settings, so it must not depend on the language of the
        // texts.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(ui.CmbBoxPCHnd->itemData(i).toInt(), i);
        // These ten rates are also what a search for devices goes through, which is why a silent
        // port is asked ten times in the cases below. A change to the list changes those counts
        // too.
        QCOMPARE(entriesOf(ui.CmbBoxPCBaud),
                 (QStringList{"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"}));
        QCOMPARE(entriesOf(ui.CmbBoxPCStop), (QStringList{"1", "2"}));
        QCOMPARE(ui.TxtBoxPCBit->text(), QStringLiteral("8"));
        QVERIFY(ui.TxtBoxPCBit->isReadOnly());
        QVERIFY(!(window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    }

    void theListHoldsTheFoundPortsInNumericOrder()
    {
        // The numbers are picked for the two ways the list could go wrong. Sorted as text, "Com10"
        // would come before "Com2"; and 17 has a working device behind it, so its absence shows
        // the upper limit and not a missing port.
        Bench bench({2, 9, 10, 17});
        FrmPCSerial_KORVA window(bench.context, bench.port);
        QComboBox *list = window.ui().CmbBoxPCLine;
        QCOMPARE(entriesOf(list), (QStringList{"Com2", "Com9", "Com10"})); // nothing above 16
        const QList<int> numbers{2, 9, 10};
        for (int i = 0; i < numbers.size(); ++i) {
            // The item data holds the Com number itself, not the position: entry 2 of this list
            // carries 10. Code that reads the chosen port must use the data, never the index.
            QCOMPARE(list->itemData(i).toInt(), numbers[i]);
            QVERIFY(list->itemData(i, Qt::ToolTipRole).toString().startsWith(bench.devices[numbers[i]]->slavePath()));
        }
        QVERIFY(!bench.port.isOpen()); // the probe left the port as it was
    }

    void theListIsBuiltAfreshAtEachOpening()
    {
        Bench bench({3, 4});
        {
            // The block ends the first window before the device goes away, so the second list
            // comes from a new window's own look at the ports and not from a refresh of the first.
            FrmPCSerial_KORVA window(bench.context, bench.port);
            QCOMPARE(entriesOf(window.ui().CmbBoxPCLine), (QStringList{"Com3", "Com4"}));
        }
        bench.devices[3]->hangUp();
        FrmPCSerial_KORVA window(bench.context, bench.port);
        QCOMPARE(entriesOf(window.ui().CmbBoxPCLine), QStringList{"Com4"});
    }

    void noPortFoundLeavesTheListEmpty()
    {
        Bench bench(QList<int>{});
        FrmPCSerial_KORVA window(bench.context, bench.port);
        QCOMPARE(window.ui().CmbBoxPCLine->count(), 0);
        // An index of -1 is how a combo box says that nothing is selected; the confirmation and
        // the pin button meet this state when no port was found.
        QCOMPARE(window.ui().CmbBoxPCLine->currentIndex(), -1);
    }

    // Settings are matched to entries by their stored form, while "shown" holds the texts of the
    // language in use: a stored "E" gives "Even" or "Pari". The last two rows hold values that fit
    // no entry, and the lists concerned are then left with nothing selected instead of falling
    // back to the first entry.
    void preselectionFollowsTheSettings_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("baud");
        QTest::addColumn<QString>("parity");
        QTest::addColumn<QString>("stopBits");
        QTest::addColumn<int>("handshake");
        QTest::addColumn<QStringList>("shown"); // the current text of the five lists, "" for none
        QTest::newRow("start-up defaults") << 10000 << 1 << "19200"
                                           << "N"
                                           << "1" << 0 << QStringList{"Com1", "19200", "None", "1", "None"};
        QTest::newRow("Italian, even, rts/cts")
            << 0 << 3 << "9600"
            << "E"
            << "2" << 2 << QStringList{"Com3", "9600", "Pari", "2", "Hardware (RTS, CTS)"};
        QTest::newRow("odd, xon/xoff") << 10000 << 3 << "115200"
                                       << "O"
                                       << "1" << 1 << QStringList{"Com3", "115200", "Odd", "1", "Software (XON, XOFF)"};
        // Com5 has no device here, and 14400, "X", "3" and 7 are in none of the lists, so all five
        // lists stay without a selection.
        QTest::newRow("nothing matches") << 10000 << 5 << "14400"
                                         << "X"
                                         << "3" << 7 << QStringList{"", "", "", "", ""};
        // Neither blanks nor case are forgiven: "19200 " with its trailing blank, the small "e"
        // and " 1" with its leading blank select nothing, and -1 is no handshake number. Only the
        // port, which is a plain number, still matches.
        QTest::newRow("exact texts only") << 0 << 1 << "19200 "
                                          << "e"
                                          << " 1" << -1 << QStringList{"Com1", "", "", "", ""};
    }
    void preselectionFollowsTheSettings()
    {
        QFETCH(int, language);
        QFETCH(int, port);
        QFETCH(QString, baud);
        QFETCH(QString, parity);
        QFETCH(QString, stopBits);
        QFETCH(int, handshake);
        QFETCH(QStringList, shown);
        Bench bench({1, 3}, qint16(language));
        // The settings are filled in before the window is built, because the preselection is made
        // during its construction.
        bench.context.Settings.PcPort = qint16(port);
        bench.context.Settings.PcBaud = baud;
        bench.context.Settings.PcParity = parity;
        bench.context.Settings.PcStopBits = stopBits;
        bench.context.Settings.PcHandshake = qint16(handshake);
        FrmPCSerial_KORVA window(bench.context, bench.port);
        auto &ui = window.ui();
        const QList<QComboBox *> lists{ui.CmbBoxPCLine, ui.CmbBoxPCBaud, ui.CmbBoxPCParity, ui.CmbBoxPCStop,
                                       ui.CmbBoxPCHnd};
        for (int i = 0; i < lists.size(); ++i) {
            QCOMPARE(lists[i]->currentText(), shown[i]);
            // The index is checked beside the text, since an empty text alone would not tell
            // "nothing selected" from a selected entry whose text is empty.
            QCOMPARE(lists[i]->currentIndex() >= 0, !shown[i].isEmpty());
        }
    }

    // The expected bytes show the layout of the settings file: the language offset on the first
    // line; port, baud and parity on the second; stop bits and handshake on the third, each line
    // ended by CR LF. Baud, parity and stop bits are quoted texts, the others bare numbers. Com10,
    // 9600, Even, 2 and RTS/CTS in English thus give 10000, then 10,"9600","E", then "2",2.
    void confirmOpensThePortAndSavesTheSettings_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("choice"); // port, baud, parity, stop bits, handshake as shown
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("start-up defaults") << 10000 << QStringList{"Com1", "19200", "None", "1", "None"}
                                           << QByteArray("10000\r\n1,\"19200\",\"N\"\r\n\"1\",0\r\n")
                                           << "Configuration and open serial line correctly executed.";
        QTest::newRow("English Even gives E")
            << 10000 << QStringList{"Com10", "9600", "Even", "2", "Hardware (RTS, CTS)"}
            << QByteArray("10000\r\n10,\"9600\",\"E\"\r\n\"2\",2\r\n")
            << "Configuration and open serial line correctly executed.";
        // Parity is saved as a letter that does not depend on the language: "Pari" and "Even" both
        // give E, so a file written under one language can be read under the other. The blank at
        // the end of the Italian message is part of the text compared.
        QTest::newRow("Italian Pari gives E") << 0 << QStringList{"Com10", "300", "Pari", "1", "Software (XON, XOFF)"}
                                              << QByteArray("0\r\n10,\"300\",\"E\"\r\n\"1\",1\r\n")
                                              << "Configurazione ed apertura linea seriale avvenuti correttamente. ";
        QTest::newRow("Italian Dispari gives O") << 0 << QStringList{"Com1", "115200", "Dispari", "2", "Nessuno"}
                                                 << QByteArray("0\r\n1,\"115200\",\"O\"\r\n\"2\",0\r\n")
                                                 << "Configurazione ed apertura linea seriale avvenuti correttamente. ";
    }
    void confirmOpensThePortAndSavesTheSettings()
    {
        QFETCH(int, language);
        QFETCH(QStringList, choice);
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        Bench bench({1, 10}, qint16(language));
        FrmPCSerial_KORVA window(bench.context, bench.port);
        auto &ui = window.ui();
        const QList<QComboBox *> lists{ui.CmbBoxPCLine, ui.CmbBoxPCBaud, ui.CmbBoxPCParity, ui.CmbBoxPCStop,
                                       ui.CmbBoxPCHnd};
        // The choices are made in the order of the lists, port first. That order matters where a
        // ports file gives line settings, as choosing a number then changes the other four lists;
        // here there is no such file.
        for (int i = 0; i < lists.size(); ++i)
            choose(lists[i], choice[i]);
        window.show();
        ui.CmdBtnOk->click();

        QCOMPARE(window.result(), int(QDialog::Accepted));
        QVERIFY(!window.isVisible());
        QVERIFY(bench.context.PortReady);
        QCOMPARE(bench.presenter.shown.size(), 1);
        QCOMPARE(bench.presenter.shown[0].text, message);
        QCOMPARE(bench.presenter.shown[0].icon, MessageIcon::None);
        QCOMPARE(bench.presenter.shown[0].title, AppTitle);
        QCOMPARE(fileBytes(bench.settingsPath()), file);
        // The expected bytes, just found equal to the file's, are read back with parseSettings and
        // compared with the settings in memory. One column of the table thus covers the file, the
        // settings in use and what the program would read at its next start.
        const auto saved = parseSettings(file);
        QVERIFY(saved.has_value());
        QCOMPARE(bench.context.Settings, *saved);

        // The port is open on the chosen device with the chosen line settings.
        const int number = choice[0].mid(3).toInt();
        // The number is the entry's text without its first three characters, so "Com10" gives 10.
        // It has to be one of the two numbers the Bench was built with.
        QVERIFY(bench.portReaches(number));
        QCOMPARE(QString::number(bench.port.settingsInUse().baud), choice[1]);
        QCOMPARE(bench.port.settingsInUse().stopBits, choice[3].toInt());
        QCOMPARE(bench.port.settingsInUse().dataBits, 8);
    }

    void aFailedOpeningKeepsTheWindowAndTheOldSettings()
    {
        Bench bench({2, 9});
        bench.context.Settings.PcPort = 2;
        {
            FrmPCSerial_KORVA first(bench.context, bench.port);
            // The button works on a window that was never shown, which is enough here: the purpose
            // is to get an open port and a saved file that the failure below can be measured
            // against.
            first.ui().CmdBtnOk->click();
            QVERIFY(bench.context.PortReady);
        }
        const QByteArray savedFile = fileBytes(bench.settingsPath());
        const AppSettings savedSettings = bench.context.Settings;
        // Emptied so that the message of the failed opening is the first and only one in the list,
        // without the success message of the first window.
        bench.presenter.shown.clear();

        FrmPCSerial_KORVA window(bench.context, bench.port);
        window.show();
        choose(window.ui().CmbBoxPCLine, QStringLiteral("Com9"));
        choose(window.ui().CmbBoxPCBaud, QStringLiteral("4800"));
        // The path is taken while the device is still there, because the error message expected
        // below names it.
        const QString path = bench.devices[9]->slavePath();
        bench.devices[9]->hangUp(); // the device goes away between the listing and the confirmation
        window.ui().CmdBtnOk->click();

        // Text 216, and why.
        QCOMPARE(bench.presenter.shown.size(), 1);
        QCOMPARE(
            bench.presenter.shown[0].text,
            QStringLiteral("Open serial line error!\n\nCom9 (%1): not found; is the adapter plugged in?").arg(path));
        QCOMPARE(bench.presenter.shown[0].icon, MessageIcon::Error);
        QVERIFY(!bench.context.PortReady);
        // Opening closes the port first, even when another number is wanted. After a failure the
        // program has no port at all, so PortReady must be false although the stored settings
        // still describe the one that worked.
        QVERIFY(!bench.port.isOpen()); // the port that worked before was closed to be reconfigured
        QVERIFY(window.isVisible());
        QCOMPARE(window.ui().CmbBoxPCLine->currentText(), QStringLiteral("Com9"));
        QCOMPARE(window.ui().CmbBoxPCBaud->currentText(), QStringLiteral("4800"));
        // The choices stay on screen for another attempt, but neither the settings in memory nor
        // the file takes them: both still say Com2, as they were saved by the first window.
        QCOMPARE(bench.context.Settings, savedSettings);
        QCOMPARE(fileBytes(bench.settingsPath()), savedFile);

        // Annulla afterwards leaves PortReady False.
        window.ui().CmdBtnKo->click();
        QCOMPARE(window.result(), int(QDialog::Rejected));
        QVERIFY(!bench.context.PortReady);
        // The count is still the one error message from before: leaving with Annulla says nothing
        // and does not bring the earlier port back.
        QCOMPARE(bench.presenter.shown.size(), 1);
    }

    void aFailedSaveStillLeavesThePortOpen()
    {
        Bench bench({1});
        // A folder in place of the settings file makes the save fail, even for a privileged user.
        QVERIFY(QDir(bench.folder.path()).mkdir(SettingsFileName));
        FrmPCSerial_KORVA window(bench.context, bench.port);
        window.show();
        choose(window.ui().CmbBoxPCBaud, QStringLiteral("57600"));
        window.ui().CmdBtnOk->click();

        QCOMPARE(bench.presenter.shown.size(), 1);
        QCOMPARE(bench.presenter.shown[0].text, QStringLiteral("Save configuration error!"));
        QCOMPARE(bench.presenter.shown[0].icon, MessageIcon::Error);
        // The opening of the port decides the outcome, not the saving. With the port open the
        // window closes as accepted, and the message about the file takes the place of the success
        // message.
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QVERIFY(bench.context.PortReady);
        // The settings in memory follow the port that is really open, so they hold 57600 although
        // no file could be written.
        QCOMPARE(bench.context.Settings.PcBaud, QStringLiteral("57600"));
        QVERIFY(bench.portReaches(1));
    }

    // The device on a Com number that the ports file gives line settings speaks those: choosing the
    // number, or its being preselected, selects them; a number without settings leaves the lists as they
    // are, and what is selected when Conferma is pressed is what the port opens with and what is saved.
    void choosingAComNumberBringsItsSettings()
    {
        Bench bench(QList<int>{});
        PtyDevice two;
        PtyDevice three;
        QVERIFY(two.isOpen() && three.isOpen());
        // Both variables have to go, for the same reason as in the case of the ports file's
        // mistakes: as long as they are set, the file's lines for Com2 and Com3 are not used.
        qunsetenv("KORVA_COM2");
        qunsetenv("KORVA_COM3");
        const QString portsFile = m_config.filePath(QStringLiteral("Conf_KORVA/ports.conf"));
        // Com2 gets line settings after its path, Com3 only a path. Written in the file as
        // 9600,E,8,2 xonxoff, they appear in the lists as 9600, Even, 2 and the software
        // handshake.
        QVERIFY(writeFile(portsFile, QStringLiteral("Com2=%1 9600,E,8,2 xonxoff\nCom3=%2\n")
                                         .arg(two.slavePath(), three.slavePath())
                                         .toLocal8Bit()));
        const auto shown = [](FrmPCSerial_KORVA &window) {
            const Ui::FrmPCSerial_KORVA &ui = window.ui();
            return QStringList{ui.CmbBoxPCLine->currentText(), ui.CmbBoxPCBaud->currentText(),
                               ui.CmbBoxPCParity->currentText(), ui.CmbBoxPCStop->currentText(),
                               ui.CmbBoxPCHnd->currentText()};
        };
        const QStringList fromTheFile{"Com2", "9600", "Even", "2", "Software (XON, XOFF)"};

        // Starting on Com3, the number without settings of its own, makes the stored values
        // visible first. Only then does moving to Com2 show that the file's values replace them.
        bench.context.Settings.PcPort = 3;
        {
            FrmPCSerial_KORVA window(bench.context, bench.port);
            window.show();
            QComboBox *list = window.ui().CmbBoxPCLine;
            QCOMPARE(shown(window), (QStringList{"Com3", "19200", "None", "1", "None"}));
            // A key press is used instead of choose() because it acts as the user would: the combo
            // box then emits its activated signal, which a call of setCurrentIndex does not.
            QTest::keyClick(list, Qt::Key_Up); // the user chooses Com2
            QCOMPARE(shown(window), fromTheFile);
            QTest::keyClick(list, Qt::Key_Down); // Com3 has no settings of its own: the lists stay
            QCOMPARE(shown(window), (QStringList{"Com3", "9600", "Even", "2", "Software (XON, XOFF)"}));
            // The rate is changed while Com3 is selected, so that coming back to Com2 has
            // something to overwrite: 1200 has to turn into the file's 9600 again.
            choose(window.ui().CmbBoxPCBaud, QStringLiteral("1200"));
            QTest::keyClick(list, Qt::Key_Up);
            QCOMPARE(shown(window), fromTheFile);
            choose(window.ui().CmbBoxPCBaud, QStringLiteral("4800")); // the user's own rate wins
            window.ui().CmdBtnOk->click();
            QCOMPARE(window.result(), int(QDialog::Accepted));
        }
        QVERIFY(bench.context.PortReady);
        // The port is on Com2 at the rate the user set last. Only the baud was changed by hand, so
        // parity E, stop bits 2 and handshake 1 in the settings are the values that came from the
        // file.
        QCOMPARE(bench.port.portNumber(), qint16(2));
        QCOMPARE(bench.context.Settings.PcBaud, QStringLiteral("4800"));
        QCOMPARE(bench.context.Settings.PcParity, QStringLiteral("E"));
        QCOMPARE(bench.context.Settings.PcStopBits, QStringLiteral("2"));
        QCOMPARE(bench.context.Settings.PcHandshake, qint16(1));

        // Opened again with Com2 stored, the window shows the file's settings for it.
        FrmPCSerial_KORVA again(bench.context, bench.port);
        // The settings now hold 4800 for Com2, yet 9600 is shown: when a preselected number has
        // line settings in the ports file, these come after the stored values and win over them.
        QCOMPARE(shown(again), fromTheFile);
        QVERIFY(QFile::remove(portsFile));
    }

    // An empty "message" column means that the text comes from ProgramTexts::nothingChosen, built
    // with the caption of the list at fault. The caption is written without the colon that its
    // label in the window has.
    void confirmWithAnEmptyListOpensNothing_data()
    {
        QTest::addColumn<QList<int>>("ports");
        QTest::addColumn<QString>("storedBaud");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("listCaption");
        QTest::addColumn<QString>("message"); // when not the "no value chosen" one
        QTest::newRow("no port found") << QList<int>{} << "19200" << 10000 << "Serial line"
                                       << "No serial port found (Com1 to Com16): connect the adapter and open this "
                                          "window again.";
        QTest::newRow("stored baud matches no entry") << QList<int>{1} << "14400" << 0 << "Baud Rate"
                                                      << "";
    }
    void confirmWithAnEmptyListOpensNothing()
    {
        QFETCH(QList<int>, ports);
        QFETCH(QString, storedBaud);
        QFETCH(int, language);
        QFETCH(QString, listCaption);
        QFETCH(QString, message);
        Bench bench(ports, qint16(language));
        bench.context.Settings.PcBaud = storedBaud;
        // Copied after the stored baud has been set, so the comparison at the end is with the
        // settings as the window found them.
        const AppSettings before = bench.context.Settings;
        FrmPCSerial_KORVA window(bench.context, bench.port);
        window.show();
        window.ui().CmdBtnOk->click();

        QCOMPARE(bench.presenter.shown.size(), 1);
        if (message.isEmpty()) {
            QCOMPARE(bench.presenter.shown[0].text, ProgramTexts::nothingChosen(bench.context, listCaption));
            QVERIFY(bench.presenter.shown[0].text.contains(listCaption));
        } else {
            QCOMPARE(bench.presenter.shown[0].text, message);
        }
        QCOMPARE(bench.presenter.shown[0].icon, MessageIcon::Error);
        QVERIFY(window.isVisible());
        QVERIFY(!bench.context.PortReady);
        QVERIFY(!bench.port.isOpen());
        QCOMPARE(bench.context.Settings, before);
        // The bench starts without a settings file, so its absence afterwards shows that the
        // refused confirmation did not write one.
        QVERIFY(!QFile::exists(bench.settingsPath()));
    }

    // The opposite of a failed opening: here the confirmation is refused before the port is
    // touched, because a value is missing. The working port therefore stays open and PortReady
    // stays true.
    void confirmWithAnEmptyListLeavesAWorkingPortAlone()
    {
        Bench bench({1});
        {
            FrmPCSerial_KORVA first(bench.context, bench.port);
            first.ui().CmdBtnOk->click();
        }
        QVERIFY(bench.context.PortReady);
        const QByteArray savedFile = fileBytes(bench.settingsPath());
        FrmPCSerial_KORVA window(bench.context, bench.port);
        // Index -1 takes away the selection of one list only; the other four still hold valid
        // values, so the message has to name the parity.
        window.ui().CmbBoxPCParity->setCurrentIndex(-1);
        window.ui().CmdBtnOk->click();
        // The first message is the success of the first window, which is why the refusal is looked
        // for at index 1.
        QCOMPARE(bench.presenter.shown.size(), 2);
        QCOMPARE(bench.presenter.shown[1].text, ProgramTexts::nothingChosen(bench.context, QStringLiteral("Parity")));
        QVERIFY(bench.context.PortReady); // still true of the port really open, with the saved settings
        QVERIFY(bench.portReaches(1));
        QCOMPARE(fileBytes(bench.settingsPath()), savedFile);
    }

    void annullaChangesNothing()
    {
        Bench bench({1, 2});
        // The bench starts with the port closed, PortReady false and no settings file, so the
        // checks at the end compare with that state. The lists were changed in between, which must
        // leave no trace outside the window.
        const AppSettings before = bench.context.Settings;
        FrmPCSerial_KORVA window(bench.context, bench.port);
        window.show();
        choose(window.ui().CmbBoxPCLine, QStringLiteral("Com2"));
        choose(window.ui().CmbBoxPCParity, QStringLiteral("Odd"));
        window.ui().CmdBtnKo->click();
        QCOMPARE(window.result(), int(QDialog::Rejected));
        QVERIFY(!window.isVisible());
        QVERIFY(!bench.context.PortReady);
        QVERIFY(!bench.port.isOpen());
        QCOMPARE(bench.context.Settings, before);
        QVERIFY(bench.presenter.shown.isEmpty());
        QVERIFY(!QFile::exists(bench.settingsPath()));
    }

    void findDeviceLetsTheUserPickAmongThoseThatAnswered_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("Italian") << 0 << "Cerca dispositivo"
                                 << "Conf_KORVA 4.5: Dispositivi trovati"
                                 << QStringList{"Com2 a 9600,N,8,1: hardware HW-2, firmware FW-2",
                                                "Com3 a 9600,N,8,1: hardware HW-3, firmware FW-3"};
        QTest::newRow("English") << 10000 << "Find device"
                                 << "Conf_KORVA 4.5: Devices found"
                                 << QStringList{"Com2 at 9600,N,8,1: hardware HW-2, firmware FW-2",
                                                "Com3 at 9600,N,8,1: hardware HW-3, firmware FW-3"};
    }
    void findDeviceLetsTheUserPickAmongThoseThatAnswered()
    {
        QFETCH(int, language);
        QFETCH(QString, button);
        QFETCH(QString, caption);
        QFETCH(QStringList, lines);
        Bench bench({1, 2, 3}, qint16(language));
        // Com1 stays silent; Com2 and Com3 answer, and neither is taken without the user's word.
        bench.devices[2]->queueReply("1 HW-2 FW-2 >");
        // The reply to "v" gives the hardware name as its second word and the firmware as its
        // third, and ends with the prompt ">". The list shows them as "hardware HW-3, firmware
        // FW-3".
        bench.devices[3]->queueReply("1 HW-3 FW-3 >");
        // The program already holds Com2 open: the search must reach it anyway and leave it open.
        bench.context.Settings.PcPort = 2;
        // Opened at 19200 while the search will start at 9600: the different rates make it
        // possible to see, further down, that the port was given back its own settings and not
        // those of the search.
        QVERIFY(bench.port.OpenPort(2, QStringLiteral("19200,N,8,1"), 0));
        // The port was opened directly and not through a confirmation, so the flag that goes with
        // it is set by hand.
        bench.context.PortReady = true;

        FrmPCSerial_KORVA window(bench.context, bench.port);
        QCOMPARE(window.ui().CmdBtnFind->text(), button);
        // Com1, the silent port, is selected before the search, so that Com3 in the list
        // afterwards can only come from the user's pick.
        window.ui().CmbBoxPCLine->setCurrentIndex(0);
        choose(window.ui().CmbBoxPCBaud, QStringLiteral("9600"));
        // Row 1 is the second line of the devices found. Com1 did not answer and has no line, so
        // the row is Com3 and not Com2.
        const DevicesFound found = findAndPick(window, 1);

        QCOMPARE(found.caption, caption);
        QCOMPARE(found.lines, lines);
        QCOMPARE(bench.presenter.shown.size(), 1); // the question; the choice is the user's, with no box after it
        QCOMPARE(bench.presenter.shown[0].icon, MessageIcon::Question);
        QCOMPARE(bench.presenter.shown[0].buttons, MessageButtons::OkCancel);
        QCOMPARE(bench.presenter.shown[0].text, *bench.context.text(6661));
        QCOMPARE(window.ui().CmbBoxPCLine->currentText(), QStringLiteral("Com3"));
        QCOMPARE(window.ui().CmbBoxPCBaud->currentText(), QStringLiteral("9600"));
        // The silent port was asked at each of the ten rates; the others answered at the first.
        QCOMPARE(bench.devices[1]->commands(), QList<QByteArray>(10, "v"));
        // A pseudo-terminal passes bytes whatever rate is set, so both devices answer at the first
        // rate tried and are asked just once. Different rates need the simulator, as in the cases
        // further down.
        for (const int n : {2, 3})
            QCOMPARE(bench.devices[n]->commands(), QList<QByteArray>{"v"});
        // Found, not confirmed: the program's port is back as it was, settings unchanged.
        QVERIFY(bench.context.PortReady);
        QCOMPARE(bench.port.portNumber(), qint16(2));
        QCOMPARE(bench.port.settingsInUse().baud, 19200);
        QVERIFY(bench.portReaches(2));
        // The list shows 9600 but the settings still hold 19200: a pick only fills in the lists,
        // and Conferma is what makes it count.
        QCOMPARE(bench.context.Settings.PcBaud, QStringLiteral("19200"));
    }

    void findDeviceCancelledInTheListChangesNothing()
    {
        Bench bench({1, 2});
        bench.devices[1]->queueReply("1 HW-1 FW-1 >");
        bench.devices[2]->queueReply("1 HW-2 FW-2 >");
        FrmPCSerial_KORVA window(bench.context, bench.port);
        choose(window.ui().CmbBoxPCLine, QStringLiteral("Com1"));
        // The row -1 cancels the choice, but only after the lines have been read. The count of 2
        // shows that the search did find both devices and that it is the cancelling that leaves
        // the lists as they were.
        QCOMPARE(findAndPick(window, -1).lines.size(), 2);
        QCOMPARE(window.ui().CmbBoxPCLine->currentText(), QStringLiteral("Com1"));
        QCOMPARE(window.ui().CmbBoxPCBaud->currentText(), QStringLiteral("19200"));
        QCOMPARE(bench.presenter.shown.size(), 1);
    }

    // Two boards set to different rates, neither at the chosen one: each is found at its own rate, the
    // fastest tried first, and the one picked is confirmed at its rate.
    void findDeviceTriesTheOtherRatesFastestFirst()
    {
        Bench bench(QList<int>{});
        SimProcess fast;
        // The simulators are given a rate of their own with --line-baud, and only the fast one
        // keeps a log, whose "<- " lines on standard error are counted below as the commands it
        // received.
        QVERIFY(fast.start({QStringLiteral("--line-baud"), QStringLiteral("115200"), QStringLiteral("--hardware"),
                            QStringLiteral("HW-FAST"), QStringLiteral("--log")}));
        SimProcess slow;
        QVERIFY(slow.start({QStringLiteral("--line-baud"), QStringLiteral("9600"), QStringLiteral("--hardware"),
                            QStringLiteral("HW-SLOW")}));
        qputenv("KORVA_COM1", fast.path().toLocal8Bit());
        qputenv("KORVA_COM2", slow.path().toLocal8Bit());
        FrmPCSerial_KORVA window(bench.context, bench.port);
        // Neither board runs at 19200, so the first try fails on both ports and the search has to
        // go on to the other rates.
        choose(window.ui().CmbBoxPCBaud, QStringLiteral("19200"));
        const DevicesFound found = findAndPick(window, 1);

        QCOMPARE(found.lines, (QStringList{"Com1 at 115200,N,8,1: hardware HW-FAST, firmware 2.07",
                                           "Com2 at 9600,N,8,1: hardware HW-SLOW, firmware 2.07"}));
        QCOMPARE(window.ui().CmbBoxPCLine->currentText(), QStringLiteral("Com2"));
        QCOMPARE(window.ui().CmbBoxPCBaud->currentText(), QStringLiteral("9600"));
        // The board at 115200 took one command: the search of a port ends at its first accepted reply.
        QCOMPARE(fast.standardError().count(QLatin1String("<- ")), 1);
        // The order of the rates: the chosen one, then the others from the fastest down.
        const PcSerialChoice chosen{1, QStringLiteral("19200"), QStringLiteral("N"), QStringLiteral("1"), 0};
        // Only the rate changes from one try to the next; parity, data bits and stop bits are the
        // chosen ones. The rates are ordered as numbers, not as texts, by which "57600" would come
        // before "115200", and 19200 is not repeated after its first place.
        QCOMPARE(chosen.settingsToTry({"300", "9600", "19200", "115200", "57600"}),
                 (QStringList{"19200,N,8,1", "115200,N,8,1", "57600,N,8,1", "9600,N,8,1", "300,N,8,1"}));

        window.ui().CmdBtnOk->click();
        QVERIFY(bench.context.PortReady);
        QCOMPARE(bench.context.Settings.PcBaud, QStringLiteral("9600"));
        // Asking for the versions over the confirmed port shows that it was opened at the rate
        // that was found: the reply is the slow board's, which was seen to answer at 9600.
        CommandExchange exchange(bench.context, bench.port, nullptr);
        QVERIFY(exchange.Transact(QStringLiteral("v")).accepted());
        QCOMPARE(exchange.last().replyText(), QStringLiteral("1 HW-SLOW 2.07 >"));
    }

    // With a single device there is no list to pick from, only a message. It names the line
    // settings only when the rate differs from the chosen one, since the window then changes a
    // value the user had set: 19200 to 4800 in the first two rows, nothing in the third.
    void findDeviceSelectsALoneDeviceAndNamesItsRate_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("chosenBaud");
        QTest::addColumn<QString>("found");
        QTest::newRow("English, another rate") << 10000 << "19200"
                                               << "Device found on Com2 at 4800,N,8,1: hardware HW-1, firmware 2.07.";
        QTest::newRow("Italian, another rate") << 0 << "19200"
                                               << "Dispositivo trovato su Com2 a 4800,N,8,1: hardware HW-1, firmware "
                                                  "2.07.";
        QTest::newRow("English, the chosen rate") << 10000 << "4800"
                                                  << "Device found on Com2: hardware HW-1, firmware 2.07.";
    }
    void findDeviceSelectsALoneDeviceAndNamesItsRate()
    {
        QFETCH(int, language);
        QFETCH(QString, chosenBaud);
        QFETCH(QString, found);
        Bench bench(QList<int>{}, qint16(language));
        SimProcess sim;
        QVERIFY(sim.start({QStringLiteral("--line-baud"), QStringLiteral("4800"), QStringLiteral("--hardware"),
                           QStringLiteral("HW-1")}));
        qputenv("KORVA_COM2", sim.path().toLocal8Bit());
        FrmPCSerial_KORVA window(bench.context, bench.port);
        choose(window.ui().CmbBoxPCBaud, chosenBaud);
        // The click returns only when the search is over, so the results can be checked on the
        // next line. The two messages are the question before the search and the one about the
        // device.
        window.ui().CmdBtnFind->click();
        QCOMPARE(bench.presenter.shown.size(), 2);
        QCOMPARE(bench.presenter.shown[1].text, found);
        QCOMPARE(bench.presenter.shown[1].icon, MessageIcon::Information);
        QCOMPARE(window.ui().CmbBoxPCLine->currentText(), QStringLiteral("Com2"));
        QCOMPARE(window.ui().CmbBoxPCBaud->currentText(), QStringLiteral("4800"));
    }

    void findDeviceAsksFirstAndSaysWhenNoneAnswers()
    {
        Bench bench({1, 2});
        FrmPCSerial_KORVA window(bench.context, bench.port);
        // The answer is queued for the first press only. The second press finds none waiting and
        // the presenter lets the search go ahead.
        bench.presenter.answers.enqueue(MsgResultCancel);
        window.ui().CmdBtnFind->click();
        QCOMPARE(bench.presenter.shown.size(), 1);
        QTest::qWait(300); // time for a stray byte to arrive
        QVERIFY(bench.devices[1]->received().isEmpty());
        QVERIFY(bench.devices[2]->received().isEmpty());

        window.ui().CmdBtnFind->click();
        // One question from the cancelled press, then a question and the verdict from the second.
        QCOMPARE(bench.presenter.shown.size(), 3);
        QCOMPARE(bench.presenter.shown[2].text,
                 QStringLiteral("No device answered on the listed ports at 19200,N,8,1, nor at any other baud rate."));
        QCOMPARE(bench.presenter.shown[2].icon, MessageIcon::Warning);
        QCOMPARE(window.ui().CmbBoxPCLine->currentText(), QStringLiteral("Com1"));
        // Exactly ten "v", one for each rate of the list, also shows once more that the cancelled
        // press sent nothing.
        QCOMPARE(bench.devices[1]->commands(), QList<QByteArray>(10, "v"));
        QVERIFY(!bench.port.isOpen());
        QVERIFY(!bench.context.PortReady);
    }

    // A search of silent ports shows its progress in a dialog of its own, whose button stops it: the
    // ports are let go before every rate has been tried, and no verdict is given on what was not finished.
    void findDeviceShowsItsProgressAndCanBeStopped()
    {
        Bench bench({1, 2});
        FrmPCSerial_KORVA window(bench.context, bench.port);
        bench.presenter.answers.enqueue(MsgResultOk);
        QStringList labelsSeen;
        bool stopEnabled = false;
        QTimer poll;
        // The click further down does not return until the search has ended, so the dialog can
        // only be watched by a timer that fires while the search runs. The captured variables are
        // all local to the case; poll is declared after them and so is destroyed first.
        connect(&poll, &QTimer::timeout, [&] {
            auto *dialog = window.findChild<QProgressDialog *>(QStringLiteral("FindProgress"));
            if (!dialog || !dialog->isVisible())
                return;
            // The timer fires far more often than the label changes, so only a text different from
            // the last one is recorded.
            if (labelsSeen.isEmpty() || labelsSeen.last() != dialog->labelText())
                labelsSeen << dialog->labelText();
            // Stopped once the search has gone on from the chosen rate to the next one.
            if (!dialog->labelText().endsWith(QStringLiteral("19200,N,8,1"))) {
                // The timer is stopped before the button is pressed, so that it cannot press a
                // second time while the search winds down.
                poll.stop();
                QPushButton *stop = dialog->findChild<QPushButton *>();
                stopEnabled = dialog->isEnabled() && stop && stop->isEnabled();
                QCOMPARE(stop->text(), QStringLiteral("Stop the search"));
                stop->click();
            }
        });
        poll.start(20);
        window.ui().CmdBtnFind->click();

        QVERIFY2(labelsSeen.size() >= 2, qPrintable(labelsSeen.join(" | ")));
        // Both labels count 0 ports as done: a silent port is finished only after all its rates,
        // and the search is stopped at the second. That one is 115200, the fastest after the
        // chosen 19200.
        QCOMPARE(labelsSeen.first(), QStringLiteral("Searching for devices: 0 of 2 ports done, trying 19200,N,8,1"));
        QCOMPARE(labelsSeen.last(), QStringLiteral("Searching for devices: 0 of 2 ports done, trying 115200,N,8,1"));
        QVERIFY(stopEnabled);
        QCOMPARE(bench.presenter.shown.size(), 1); // the question only: no verdict on the ports
        QVERIFY(window.isEnabled());
        QVERIFY(!bench.port.isOpen());
        // The ports were let go: what the silent device received is the first two rates' "v" at most,
        // and nothing more comes afterwards.
        QTest::qWait(1500);
        // Counted after the pause, so a command sent late by a search that had not really stopped
        // would be included. The lower limit of 1 shows that the search had begun.
        const qsizetype tried = bench.devices[1]->commands().size();
        QVERIFY2(tried >= 1 && tried <= 2, qPrintable(QString::number(tried)));
    }

    void theMainWindowEnablesItsMenusAfterASuccessfulConfirmation()
    {
        Bench bench({1, 2});
        FrmConf_KORVA mainWindow(bench.context, bench.folder.path());
        mainWindow.exchange().TimerOut.setInterval(300); // the silent device's answer to the versions question
        const QList<QAction *> deviceEntries{mainWindow.ui().MnuStatErr, mainWindow.ui().MnuOrologio,
                                             mainWindow.ui().MnuVersioni, mainWindow.ui().MnuCnfCom,
                                             mainWindow.ui().MnuCnfSave};
        for (QAction *entry : deviceEntries)
            QVERIFY(!entry->isEnabled());

        // Cancelling the window enables nothing.
        actInTheSerialWindow({press("CmdBtnKo")});
        // Opening the entry blocks until the serial window is closed again, which is why the
        // actions are always prepared before the trigger.
        mainWindow.ui().MnuSeriale->trigger();
        for (QAction *entry : deviceEntries)
            QVERIFY(!entry->isEnabled());

        actInTheSerialWindow({press("CmdBtnOk")});
        mainWindow.ui().MnuSeriale->trigger();
        QVERIFY(bench.context.PortReady);
        // After the success all the entries of the menus are checked, not just the five that were
        // disabled before.
        for (QAction *entry : mainWindow.menuEntries())
            QVERIFY(entry->isEnabled());

        // A later failure leaves them enabled, with the port no longer ready.
        actInTheSerialWindow({[&](FrmPCSerial_KORVA &window) {
                                  // Com2 has to be chosen while its device is still there, since
                                  // choose() needs it in the list. The failed confirmation keeps
                                  // the window open, so the last action has to be the cancel
                                  // button; without it the trigger below would not return.
                                  choose(window.ui().CmbBoxPCLine, QStringLiteral("Com2"));
                                  bench.devices[2]->hangUp();
                              },
                              press("CmdBtnOk"), press("CmdBtnKo")});
        mainWindow.ui().MnuSeriale->trigger();
        QVERIFY(bench.presenter.shown.last().text.startsWith(QStringLiteral("Open serial line error!\n\nCom2 (")));
        QVERIFY(!bench.context.PortReady);
        for (QAction *entry : deviceEntries)
            QVERIFY(entry->isEnabled());
    }

private:
    // What the window of the devices found was showing before a button was pressed. Both members
    // stay empty if that window never appeared.
    struct DevicesFound
    {
        QString caption;
        QStringList lines;
    };
    // Presses the find button and, once the window of the devices found is up, picks a line (-1: cancels).
    static DevicesFound findAndPick(FrmPCSerial_KORVA &window, int row)
    {
        DevicesFound found;
        QTimer poll;
        poll.setInterval(20);
        // The click at the end runs the search and then the modal window inside the same call, so
        // the choice has to be made from a timer that fires meanwhile.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // The cast gives null when there is no modal window or it is another one, and the
            // timer simply tries again 20 ms later.
            auto *choice = qobject_cast<FrmDeviceChoice_KORVA *>(QApplication::activeModalWidget());
            if (!choice || !choice->isVisible())
                return;
            poll.stop();
            found.caption = choice->windowTitle();
            // The texts are copied before a button is pressed, because the press ends the window.
            for (int i = 0; i < choice->ui().LstDevices->count(); ++i)
                found.lines << choice->ui().LstDevices->item(i)->text();
            if (row < 0)
                return choice->ui().CmdBtnKo->click();
            choice->ui().LstDevices->setCurrentRow(row);
            choice->ui().CmdBtnOk->click();
        });
        poll.start();
        window.ui().CmdBtnFind->click();
        return found;
    }

    using Action = std::function<void(FrmPCSerial_KORVA &)>;

    // The button is looked up by its object name when the action runs, not when it is made, as the
    // window does not exist yet at that time. Only the pointer to the name is kept, so it has to
    // stay valid until then, as a string literal does. If there is no button of that name, nothing
    // is pressed.
    static Action press(const char *buttonName)
    {
        return [buttonName](FrmPCSerial_KORVA &window) {
            if (auto *button = window.findChild<QPushButton *>(QLatin1String(buttonName)))
                button->click();
        };
    }

    // Carries out the actions in turn, each once the serial window is shown modally.
    void actInTheSerialWindow(QList<Action> actions)
    {
        // Returns at once, before the window is open; the timer does the work later. It belongs to
        // the test object, so it is freed with it even if the window never comes up. The list must
        // hold at least one action, because the timer takes the first without asking.
        auto *timer = new QTimer(this);
        timer->setInterval(20);
        // The lambda keeps its own copy of the list and shortens it at each step, hence "mutable".
        // One action is carried out per tick, so the window has time to react between two of them.
        connect(timer, &QTimer::timeout, this, [timer, actions]() mutable {
            auto *window = qobject_cast<FrmPCSerial_KORVA *>(QApplication::activeModalWidget());
            if (!window || !window->isVisible())
                return;
            const Action next = actions.takeFirst();
            // With the last action taken, the timer is marked for deletion before that action
            // runs. The deletion itself waits for the event loop, so the lambda and the action it
            // is running remain valid until they are done.
            if (actions.isEmpty())
                timer->deleteLater();
            next(*window);
        });
        timer->start();
    }

    // While the window is open its list follows the ports: a simulated device started on the link of
    // Com5 is added within two seconds, and removed when it stops; the entry chosen stays chosen while
    // it is there.
    void theListFollowsPortsWhileTheWindowIsOpen()
    {
        Bench bench({2});
        QTemporaryDir folder;
        const QString link = folder.filePath(QStringLiteral("korva-com5"));
        // The variable replaces the nonexistent path that Bench gave to Com5. Nothing stands at
        // the new path yet: the simulator makes the link when it is started with --link.
        qputenv("KORVA_COM5", QFile::encodeName(link));
        FrmPCSerial_KORVA window(bench.context, bench.port);
        window.show();
        QComboBox *list = window.ui().CmbBoxPCLine;
        QCOMPARE(entriesOf(list), QStringList{"Com2"});
        // A selection made before the list changes, to be compared with the one after Com5 has
        // been added below it.
        choose(list, QStringLiteral("Com2"));

        SimProcess sim;
        QVERIFY(sim.start({QStringLiteral("--link"), link}));
        // The whole list is compared, so Com5 has to come after Com2 and nothing else may appear.
        // The wait lets the window's events run; if it runs out, the failure message gives the
        // entries found.
        QVERIFY2(waitUntil(
                     [&] {
                         return entriesOf(list) == QStringList{"Com2", "Com5"};
                     },
                     2000),
                 qPrintable(entriesOf(list).join(QLatin1Char(' '))));
        QCOMPARE(list->currentText(), QStringLiteral("Com2"));
        QVERIFY(list->itemData(1, Qt::ToolTipRole).toString().startsWith(link));

        choose(list, QStringLiteral("Com5"));
        sim.stop();
        QVERIFY2(waitUntil([&] { return entriesOf(list) == QStringList{"Com2"}; }, 2000),
                 qPrintable(entriesOf(list).join(QLatin1Char(' '))));
        QCOMPARE(list->currentIndex(), -1); // the chosen port went: nothing else is chosen in its place
        QVERIFY(bench.presenter.shown.isEmpty());
    }

    // A port present that another program holds is not in the list, and is named under it with why.
    void aHeldPortIsNamedUnderTheList_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("text"); // %1 the held port's path
        QTest::newRow("Italian") << 0
                                 << "Porte presenti ma non utilizzabili:\nCom4 (%1): in uso da un altro programma; "
                                    "chiuderlo e riprovare.";
        QTest::newRow("English") << 10000
                                 << "Ports present but not usable:\nCom4 (%1): in use by another program; close it "
                                    "and try again.";
    }
    void aHeldPortIsNamedUnderTheList()
    {
        QFETCH(int, language);
        QFETCH(QString, text);
        Bench bench({3, 4}, qint16(language));
        SerialPort other;
        // A port object separate from bench.port takes Com4 before the window is built, so to the
        // window the port is held by someone else.
        QVERIFY(other.OpenPort(4, QStringLiteral("19200,N,8,1"), 0));
        FrmPCSerial_KORVA window(bench.context, bench.port);
        QCOMPARE(entriesOf(window.ui().CmbBoxPCLine), QStringList{"Com3"});
        QVERIFY(!window.ui().LblPCLineState->isHidden());
        QCOMPARE(window.ui().LblPCLineState->text(), text.arg(bench.devices[4]->slavePath()));

        // The program's own open port is in the list, not under it.
        other.close();
        // Com4 is free again after the close above, and now the program's own port takes it, with
        // the same settings as the other holder had.
        QVERIFY(bench.port.OpenPort(4, QStringLiteral("19200,N,8,1"), 0));
        FrmPCSerial_KORVA again(bench.context, bench.port);
        QCOMPARE(entriesOf(again.ui().CmbBoxPCLine), (QStringList{"Com3", "Com4"}));
        QVERIFY(again.ui().LblPCLineState->isHidden());
    }

    // Pinning asks first; confirmed, it writes the chosen port's path for its Com number into the ports
    // file and keeps the file's other lines; the environment's mapping is said to win while it is set.
    void pinWritesTheChosenPortIntoThePortsFile()
    {
        Bench bench({2});
        const QString portsFile = m_config.filePath(QStringLiteral("Conf_KORVA/ports.conf"));
        // A comment and a line for another number, so that there is something in the file besides
        // Com2 to be kept.
        QVERIFY(writeFile(portsFile, "# bench 2\nCom1=/dev/ttyUSB4\n"));
        FrmPCSerial_KORVA window(bench.context, bench.port);
        choose(window.ui().CmbBoxPCLine, QStringLiteral("Com2"));
        const QString path = bench.devices[2]->slavePath();

        // Only the first press is answered with Cancel. The messages then count up from there: one
        // question, a second question with its notice, and one error at the end.
        bench.presenter.answers.enqueue(MsgResultCancel);
        window.ui().CmdBtnPin->click();
        QCOMPARE(bench.presenter.shown.size(), 1);
        QCOMPARE(bench.presenter.shown[0].icon, MessageIcon::Question);
        QCOMPARE(bench.presenter.shown[0].text,
                 QStringLiteral("Write the line Com2=%1 into the ports file %2? Com2 will then always mean this "
                                "adapter, in whichever USB socket.")
                     .arg(path, portsFile));
        QCOMPARE(fileBytes(portsFile), QByteArray("# bench 2\nCom1=/dev/ttyUSB4\n"));

        window.ui().CmdBtnPin->click();
        QCOMPARE(bench.presenter.shown.size(), 3);
        QCOMPARE(bench.presenter.shown[2].icon, MessageIcon::Information);
        QCOMPARE(bench.presenter.shown[2].text,
                 QStringLiteral("Com2 is now pinned to %1 in the ports file %2.\nThe environment variable KORVA_COM2 "
                                "is set: as long as it is, it wins over the ports file.")
                     .arg(path, portsFile));
        // The new line is added after the two old ones, and the path is in the encoding of the
        // system, as it was written.
        QCOMPARE(fileBytes(portsFile), "# bench 2\nCom1=/dev/ttyUSB4\nCom2=" + path.toLocal8Bit() + '\n');
        QVERIFY(QFile::remove(portsFile));

        // Nothing chosen: nothing is asked or written.
        window.ui().CmbBoxPCLine->setCurrentIndex(-1);
        window.ui().CmdBtnPin->click();
        QCOMPARE(bench.presenter.shown.size(), 4);
        QCOMPARE(bench.presenter.shown[3].icon, MessageIcon::Error);
        QVERIFY(!QFileInfo::exists(portsFile));
    }
};

// With the widgets module in use, the macro provides a main() that creates a QApplication, which
// the windows need. The class with Q_OBJECT is defined in a .cpp file, so its generated moc code
// has to be included after it.
QTEST_MAIN(TstSerialWindow)
#include "tst_serial_window.moc"
