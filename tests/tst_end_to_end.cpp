// The whole program against the simulated device, as a newcomer would use it: the serial window opens
// Com1, the device menus become usable, and the device's answers (versions, a refused write, silence)
// reach the windows through the real serial path.
#include "app/gui/FrmConf_KORVA.h"
#include "config/gui/FrmCnfCom_KORVA.h"
#include "core/KorvaContext.h"
#include "core/Settings.h"
#include "device/gui/FrmVer_KORVA.h"
#include "link/gui/FrmPCSerial_KORVA.h"
#include "tests/support/TestSupport.h"
#include "ui_FrmConf_KORVA.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Compared as a whole with the text the presenter recorded, so it must follow the program's
// English wording to the letter.
const QString CommandError = QStringLiteral("Command execution error!");

// The program as started by the user: settings beside it, Com1 on the simulated device and no other
// port present.
class Program
{
public:
    // The ports are mapped before the window is built, so the window cannot start with a mapping
    // from outside the test. The folder is new for each Program, which means no earlier settings
    // are found and the defaults of a first start apply.
    explicit Program(const QString &devicePath)
    {
        for (int n = 2; n <= 16; ++n)
            qputenv(QByteArray("KORVA_COM") + QByteArray::number(n), "/nonexistent/korva-port");
        qputenv("KORVA_COM1", devicePath.toLocal8Bit());
        window = std::make_unique<FrmConf_KORVA>(context, folder.path());
        window->show();
    }
    // The environment belongs to the whole test process, so the sixteen names are cleared before
    // the next test sets its own. This body runs before the members are destroyed, so the window
    // still exists here.
    ~Program()
    {
        for (int n = 1; n <= 16; ++n)
            qunsetenv((QByteArray("KORVA_COM") + QByteArray::number(n)).constData());
    }

    // The texts come in the order they were shown, so last() is the newest message and the first
    // is the one from opening the port.
    QStringList messages() const
    {
        QStringList texts;
        for (const auto &box : presenter.shown)
            texts << box.text;
        return texts;
    }

    // Members are destroyed in reverse order: the window goes first, then the context it was built
    // on, then the presenter the context points to, and the folder last. Moving a declaration can
    // leave one of them with a dangling reference.
    QTemporaryDir folder;
    RecordingPresenter presenter;
    KorvaContext context{&presenter};
    std::unique_ptr<FrmConf_KORVA> window;
};

// Gives null if the window has no push button with that object name, so a button renamed in its
// form has to be renamed in these tests too.
QPushButton *button(QWidget &window, const char *name)
{
    return window.findChild<QPushButton *>(QLatin1String(name));
}

} // namespace

class TstEndToEnd : public QObject
{
    Q_OBJECT

private:
    // Confirms the serial window with its preselection (Com1, 19200, no parity, 1, no flow control).
    static void confirmSerialWindow(Program &program)
    {
        // A failed QVERIFY returns from the function it stands in, here the lambda or this helper,
        // and the calling test runs on. That is why the tests check PortReady right after the
        // call.
        QVERIFY(actInWindow<FrmPCSerial_KORVA>(program.window->ui().MnuSeriale, [](FrmPCSerial_KORVA &window) {
            QPushButton *confirm = button(window, "CmdBtnOk");
            QVERIFY(confirm);
            confirm->click();
        }));
    }

private slots:
    void aNewcomerConfirmsCom1AndReadsTheVersions()
    {
        // Declared before the program and so destroyed after it: the window is torn down while the
        // device process object still exists.
        SimProcess sim;
        QVERIFY(sim.start({QStringLiteral("--hardware"), QStringLiteral("VEM02-E2E"), QStringLiteral("--firmware"),
                           QStringLiteral("9.81")}));
        Program program(sim.path());

        confirmSerialWindow(program);
        QVERIFY(program.context.PortReady);
        // The whole list is compared, so an extra message during opening fails the test as well as
        // a missing one.
        QCOMPARE(program.messages(),
                 QStringList{QStringLiteral("Configuration and open serial line correctly executed.")});
        for (QAction *entry : program.window->menuEntries())
            QVERIFY(entry->isEnabled());
        QFile settings(program.folder.filePath(SettingsFileName));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        // The file is opened without text translation, so the CR LF pairs are compared as they
        // were written. 10000 is the language offset of English; then come port 1 with its rate
        // and parity, and last the "1" and the 0 for no flow control.
        QCOMPARE(settings.readAll(), QByteArray("10000\r\n1,\"19200\",\"N\"\r\n\"1\",0\r\n"));

        QString hardware;
        QString firmware;
        // The texts are copied out while the window exists and compared afterwards, where a
        // mismatch ends the test itself and not just the lambda.
        QVERIFY(actInWindow<FrmVer_KORVA>(program.window->ui().MnuVersioni, [&](FrmVer_KORVA &window) {
            hardware = window.findChild<QLineEdit *>(QStringLiteral("TxtBoxVerHw"))->text();
            firmware = window.findChild<QLineEdit *>(QStringLiteral("TxtBoxVerFw"))->text();
        }));
        QCOMPARE(hardware, QStringLiteral("VEM02-E2E"));
        QCOMPARE(firmware, QStringLiteral("9.81"));
        // The traffic log shows the exchange.
        const QString log = program.window->ui().RichTxtComm->toPlainText();
        QVERIFY2(log.contains(QStringLiteral("PC -> KORVA :  v")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("KORVA -> PC :  1 VEM02-E2E 9.81 >")), qPrintable(log));
        // Still the single message from opening the port: reading the versions raised none.
        QCOMPARE(program.messages().size(), 1);
    }

    void aRefusedWriteIsReportedAndMarkedRed()
    {
        SimProcess sim;
        QVERIFY(sim.start({QStringLiteral("--refuse"), QStringLiteral("R")}));
        Program program(sim.path());
        confirmSerialWindow(program);
        QVERIFY(program.context.PortReady);

        QColor lineColour;
        QColor baudColour;
        // Both buttons are clicked before the colours are read, so what is compared is the state
        // after the refused write, not the state after the read.
        QVERIFY(actInWindow<FrmCnfCom_KORVA>(program.window->ui().MnuCnfCom, [&](FrmCnfCom_KORVA &window) {
            button(window, "CmdBtnGetCnf")->click();
            button(window, "CmdBtnSetCnf")->click();
            lineColour =
                window.findChild<QComboBox *>(QStringLiteral("CmbBoxVEMLine"))->palette().color(QPalette::Base);
            baudColour =
                window.findChild<QComboBox *>(QStringLiteral("CmbBoxVEMBaud"))->palette().color(QPalette::Base);
        }));
        // Green on the line box and red on the baud box together show that a refusal marks the
        // setting it concerns and not the whole window.
        QCOMPARE(lineColour, QColor(0, 255, 0));
        QCOMPARE(baudColour, QColor(255, 0, 0));
        QCOMPARE(program.messages().last(), CommandError);
        const QString log = program.window->ui().RichTxtComm->toPlainText();
        QVERIFY2(log.contains(QStringLiteral("PC -> KORVA :  R 19200")), qPrintable(log));
        // The write stops at the first refusal: once R has failed, no P command may follow in the
        // log.
        QVERIFY2(!log.contains(QStringLiteral("PC -> KORVA :  P ")), qPrintable(log));
    }

    void aSilentDeviceTimesOut()
    {
        SimProcess sim;
        QVERIFY(sim.start({QStringLiteral("--silent")}));
        Program program(sim.path());
        confirmSerialWindow(program);
        QVERIFY(program.context.PortReady);
        // Set after the line is open and before the first command, so the silence ends after 300
        // ms instead of the full reply time-out.
        program.window->exchange().TimerOut.setInterval(300);

        // A starting value no reply could leave behind: if the lambda did not run, the comparison
        // with an empty string below fails.
        QString hardware = QStringLiteral("untouched");
        QVERIFY(actInWindow<FrmVer_KORVA>(program.window->ui().MnuVersioni, [&](FrmVer_KORVA &window) {
            hardware = window.findChild<QLineEdit *>(QStringLiteral("TxtBoxVerHw"))->text();
        }));
        QCOMPARE(hardware, QString());
        QCOMPARE(program.messages().last(), CommandError);
        QCOMPARE(program.window->exchange().last().reply, QByteArray());
        // An empty reply is logged too, so the prefix appears with no data behind it.
        QVERIFY(program.window->ui().RichTxtComm->toPlainText().contains(QStringLiteral("KORVA -> PC :  ")));
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included here, after the definition.
QTEST_MAIN(TstEndToEnd)
#include "tst_end_to_end.moc"
