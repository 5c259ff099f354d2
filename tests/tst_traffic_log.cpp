// The traffic log: every exchange adds its sent and received entries, each a regular prefix and bold
// data in the direction's colour, always at the very end of the main window's log.
#include "app/gui/FrmConf_KORVA.h"
#include "core/FileChooser.h"
#include "core/KorvaContext.h"
#include "link/gui/TrafficLogView.h"
#include "tests/support/PtyDevice.h"
#include "tests/support/TestSupport.h"
#include "ui_FrmConf_KORVA.h"

#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

namespace {

const QColor Red(255, 0, 0);
const QColor Blue(0, 0, 255);

// A stretch of the log's text in one colour and weight; paragraph ends read as '\n'.
struct Run
{
    QString text;
    QColor color;
    bool bold;
    bool operator==(const Run &) const = default;
};

QList<Run> runsOf(const QTextDocument &document)
{
    QList<Run> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const Run run{fragment.text(), format.foreground().color(), format.fontWeight() >= QFont::Bold};
            if (!runs.isEmpty() && runs.last().color == run.color && runs.last().bold == run.bold)
                runs.last().text += run.text;
            else
                runs.append(run);
        }
        if (block.next().isValid() && !runs.isEmpty())
            runs.last().text += QLatin1Char('\n');
    }
    return runs;
}

QString describe(const QList<Run> &runs)
{
    QStringList parts;
    for (const Run &run : runs)
        parts << QStringLiteral("[%1 %2%3]").arg(run.text.toHtmlEscaped(), run.color.name(), run.bold ? " bold" : "");
    return parts.join(QLatin1Char(' '));
}

// The exchange of the link harness with its log going to a real log view, and a device on Com1.
struct LoggedLine
{
    LoggedLine()
    {
        link.exchange.setLog(&log);
        link.exchange.TimerOut.setInterval(300);
        opened = device.isOpen() && link.openOn(device.slavePath());
    }
    bool transact(const QString &command)
    {
        link.exchange.CommandText = command;
        return link.exchange.Transact();
    }

    PtyDevice device;
    LinkHarness link;
    QTextEdit view;
    TrafficLogView log{&view};
    bool opened = false;
};

// Answers the file dialog with a scripted outcome and remembers what it was asked.
class ScriptedChooser : public FileChooser
{
public:
    Choice choose(const QString &title, const QString &filter, const QString &presetName) override
    {
        asked << title << filter << presetName;
        return next;
    }
    Choice next;
    QStringList asked;
};

// The main window on Com1, which a simulated device answers.
struct LoggedWindow
{
    explicit LoggedWindow(const QStringList &simOptions, qint16 language = 10000)
    {
        context.setLanguageOffset(language);
        started = sim.start(simOptions);
        qputenv("KORVA_COM1", sim.path().toLocal8Bit());
        opened = started && window.port().OpenPort(1, QStringLiteral("19200,N,8,1"), 0);
        window.context().setLanguageOffset(language);
        window.exchange().TimerOut.setInterval(1000);
        window.trafficLog().setFileChooser(&chooser);
    }
    void transact(const QString &command)
    {
        window.exchange().CommandText = command;
        window.exchange().Transact();
    }
    QAction *action(const char *name)
    {
        menu.reset(window.trafficLog().createContextMenu(nullptr));
        return menu->findChild<QAction *>(QLatin1String(name));
    }

    QTemporaryDir folder;
    SimProcess sim;
    RecordingPresenter presenter;
    KorvaContext context{&presenter};
    FrmConf_KORVA window{context, folder.path()};
    ScriptedChooser chooser;
    std::unique_ptr<QMenu> menu;
    bool started = false;
    bool opened = false;
};

} // namespace

Q_DECLARE_METATYPE(QList<Run>)

class TstTrafficLog : public QObject
{
    Q_OBJECT

private slots:
    void entriesOfAnExchange_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QList<Run>>("received");
        QTest::newRow("accepted reply") << QByteArray("1 A1 B2>")
                                        << QList<Run>{{"KORVA -> PC :  ", Blue, false}, {"1 A1 B2>\n", Blue, true}};
        QTest::newRow("no reply: the prefix alone") << QByteArray() << QList<Run>{{"KORVA -> PC :  \n", Blue, false}};
        QTest::newRow("line ends inside the reply show as line breaks")
            << QByteArray("1 A\r\nB>") << QList<Run>{{"KORVA -> PC :  ", Blue, false}, {"1 A\nB>\n", Blue, true}};
        QTest::newRow("bytes above 127 in the code page")
            << QByteArray("1 \x80\xe8\xb0>")
            << QList<Run>{{"KORVA -> PC :  ", Blue, false}, {QStringLiteral("1 \u20ac\u00e8\u00b0>\n"), Blue, true}};
    }
    void entriesOfAnExchange()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QList<Run>, received);
        LoggedLine line;
        QVERIFY(line.opened);
        line.device.queueReply(reply);
        line.transact(QStringLiteral("v"));

        // The sent entry ends with the command's own CR, then CR LF: two line breaks.
        QList<Run> expected{{"PC -> KORVA :  ", Red, false}, {"v\n\n", Red, true}};
        expected += received;
        const QList<Run> runs = runsOf(*line.view.document());
        QVERIFY2(runs == expected, qPrintable(describe(runs) + QStringLiteral("  expected  ") + describe(expected)));
    }

    void theExactEntryTexts()
    {
        // Before the view turns line ends into paragraphs: prefixes of 15 characters, data with its CR
        // and the CR LF behind it.
        PtyDevice device;
        LinkHarness link;
        QVERIFY(link.openOn(device.slavePath()));
        device.queueReply("1 A1 B2>");
        link.exchange.CommandText = QStringLiteral("v");
        QVERIFY(link.exchange.Transact());
        QCOMPARE(link.log.entries.size(), 2);
        QCOMPARE(link.log.entries[0].prefix, QStringLiteral("PC -> KORVA :  "));
        QCOMPARE(link.log.entries[0].prefix.size(), 15);
        QCOMPARE(link.log.entries[0].data, QStringLiteral("v\r\r\n"));
        QCOMPARE(link.log.entries[1].prefix, QStringLiteral("KORVA -> PC :  "));
        QCOMPARE(link.log.entries[1].data, QStringLiteral("1 A1 B2>\r\n"));
    }

    void newEntriesGoAtTheEndWhateverTheUserSelected()
    {
        QTextEdit view;
        view.setReadOnly(true);
        TrafficLogView log(&view);
        log.appendEntry(QStringLiteral("PC -> KORVA :  "), QStringLiteral("z\r\r\n"), Red);
        log.appendEntry(QStringLiteral("KORVA -> PC :  "), QStringLiteral("1 256 0 >\r\n"), Blue);
        const QString before = view.toPlainText();

        // The user selects the first line; the caret stands at its end.
        QTextCursor selection(view.document());
        selection.setPosition(3);
        selection.setPosition(10, QTextCursor::KeepAnchor);
        view.setTextCursor(selection);
        const QString selected = view.textCursor().selectedText();

        log.appendEntry(QStringLiteral("PC -> KORVA :  "), QStringLiteral("t\r\r\n"), Red);
        log.appendEntry(QStringLiteral("KORVA -> PC :  "), QStringLiteral("1 01/02/2025 10:00:00 >\r\n"), Blue);

        QCOMPARE(view.toPlainText(),
                 before + QStringLiteral("PC -> KORVA :  t\n\nKORVA -> PC :  1 01/02/2025 10:00:00 >\n"));
        QCOMPARE(view.textCursor().selectedText(), selected); // the user's selection is left alone
        const QList<Run> runs = runsOf(*view.document());
        QCOMPARE(runs.size(), 8);
        QCOMPARE(runs[6], (Run{"KORVA -> PC :  ", Blue, false}));
        QCOMPARE(runs[7], (Run{"1 01/02/2025 10:00:00 >\n", Blue, true}));
    }

    void theMainWindowLogsIntoItsRichTextBox()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        RecordingPresenter presenter;
        KorvaContext context(&presenter);
        PtyDevice device;
        device.mapToPort(1);
        FrmConf_KORVA window(context, folder.path());
        QVERIFY(window.port().OpenPort(1, QStringLiteral("19200,N,8,1"), 0));
        window.exchange().TimerOut.setInterval(300);
        device.queueReply("0 >");
        window.exchange().CommandText = QStringLiteral("Z");
        QVERIFY(!window.exchange().Transact());

        QTextEdit *logView = window.ui().RichTxtComm;
        QCOMPARE(logView->toPlainText(), QStringLiteral("PC -> KORVA :  Z\n\nKORVA -> PC :  0 >\n"));
        const QList<Run> runs = runsOf(*logView->document());
        QCOMPARE(runs.size(), 4);
        QCOMPARE(runs[0], (Run{"PC -> KORVA :  ", Red, false}));
        QCOMPARE(runs[3], (Run{"0 >\n", Blue, true}));
    }

    void theSavedLogText_data()
    {
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("refused exchange")
            << QStringList{"--refuse", "Z"} << "Z" << QByteArray("PC -> KORVA :  Z<CR>\nKORVA -> PC :  0 >\n");
        QTest::newRow("reply holding CR LF")
            << QStringList{"--crlf"} << "v"
            << QByteArray("PC -> KORVA :  v<CR>\nKORVA -> PC :  1 VEM02-B 2.07 <CR><LF>>\n");
        QTest::newRow("no reply") << QStringList{"--silent"} << "v"
                                  << QByteArray("PC -> KORVA :  v<CR>\nKORVA -> PC :  \n");
    }
    void theSavedLogText()
    {
        QFETCH(QStringList, simOptions);
        QFETCH(QString, command);
        QFETCH(QByteArray, text);
        LoggedWindow bench(simOptions);
        QVERIFY(bench.opened);
        bench.transact(command);
        QTextEdit *view = bench.window.ui().RichTxtComm;
        const QString shown = view->toPlainText();
        const QList<Run> runs = runsOf(*view->document());

        const QString path = bench.folder.filePath(QStringLiteral("log.txt"));
        bench.chooser.next = {FileChooser::Outcome::Chosen, path};
        const qsizetype boxes = bench.presenter.shown.size(); // a failed exchange has said so already
        bench.action("ActSaveAs")->trigger();
        QCOMPARE(fileBytes(path), text);
        QCOMPARE(bench.chooser.asked,
                 (QStringList{"Save traffic log", "Text files (*.txt)|*.txt|All files (*.*)|*.*", "KORVA_LOG.TXT"}));
        QCOMPARE(bench.presenter.shown.size(), boxes + 1);
        QCOMPARE(bench.presenter.shown.last().icon, MessageIcon::Information);
        QCOMPARE(bench.presenter.shown.last().text, QStringLiteral("Traffic log saved.\n") + path);
        // The log itself is left exactly as it was.
        QCOMPARE(view->toPlainText(), shown);
        QVERIFY(runsOf(*view->document()) == runs);
    }

    void theContextMenu_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("Italian") << 0 << QStringList{"Copia", "Seleziona tutto", QStringLiteral("Salva con nome…")};
        QTest::newRow("English") << 10000 << QStringList{"Copy", "Select all", QStringLiteral("Save as…")};
    }
    void theContextMenu()
    {
        QFETCH(int, language);
        QFETCH(QStringList, texts);
        LoggedWindow bench({}, qint16(language));
        QVERIFY(bench.opened);
        bench.transact(QStringLiteral("v"));
        QTextEdit *view = bench.window.ui().RichTxtComm;
        QCOMPARE(view->contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE((QStringList{bench.action("ActCopy")->text(), bench.action("ActSelectAll")->text(),
                              bench.action("ActSaveAs")->text()}),
                 texts);

        // Copy needs a selection; Select all makes one of the whole log.
        QVERIFY(!bench.action("ActCopy")->isEnabled());
        bench.action("ActSelectAll")->trigger();
        QCOMPARE(view->textCursor().selectedText().size(), view->toPlainText().size());
        QVERIFY(bench.action("ActCopy")->isEnabled());

        // Cancelled: nothing written, nothing said. A folder for a file: a warning naming it.
        bench.chooser.next = {FileChooser::Outcome::Cancelled, {}};
        bench.action("ActSaveAs")->trigger();
        QVERIFY(bench.presenter.shown.isEmpty());
        bench.chooser.next = {FileChooser::Outcome::Chosen, bench.folder.path()};
        bench.action("ActSaveAs")->trigger();
        QCOMPARE(bench.presenter.shown.size(), 1);
        QCOMPARE(bench.presenter.shown[0].icon, MessageIcon::Warning);
        QVERIFY2(
            bench.presenter.shown[0].text.startsWith(*bench.context.text(6655) + '\n' + bench.folder.path() + ": "),
            qPrintable(bench.presenter.shown[0].text));
    }
};

QTEST_MAIN(TstTrafficLog)
#include "tst_traffic_log.moc"
