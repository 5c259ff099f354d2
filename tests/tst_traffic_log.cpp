// The traffic log: every exchange adds its sent and received entries, each a regular prefix and bold
// data in the direction's colour, always at the very end of the main window's log. Also the entries'
// times and round trips, the bounded view, the session's file and the colours on light and dark palettes.
#include "app/gui/FrmConf_KORVA.h"
#include "core/FileChooser.h"
#include "core/KorvaContext.h"
#include "link/gui/LogColors.h"
#include "link/gui/TrafficLogView.h"
#include "link/log/SessionTrafficLog.h"
#include "tests/support/PtyDevice.h"
#include "tests/support/TestSupport.h"
#include "ui_FrmConf_KORVA.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

namespace {

// The sent red as the log paints it on the application's light palette: the program's red, darkened
// where needed for 4.5:1 (the colours on every palette are checked in colorsOnAPalette).
QColor sentRed()
{
    return LogColors::onPalette(LogColors::lightColorOf(TrafficEntry::Direction::Sent), QApplication::palette());
}
const QColor Blue(0, 0, 255);

// Entries as the exchange makes them, stamped now.
TrafficEntry entryOf(TrafficEntry::Direction direction, const QString &data)
{
    TrafficEntry entry;
    entry.direction = direction;
    entry.data = data;
    entry.time = trafficTime();
    return entry;
}
TrafficEntry sent(const QString &data)
{
    return entryOf(TrafficEntry::Direction::Sent, data);
}
TrafficEntry received(const QString &data)
{
    return entryOf(TrafficEntry::Direction::Received, data);
}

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
    bool transact(const QString &command) { return link.exchange.Transact(command).accepted(); }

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
    void transact(const QString &command) { window.exchange().Transact(command).accepted(); }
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

// Contrast as WCAG 2 defines it, worked out here on its own: (L1 + 0.05) / (L2 + 0.05) of the
// relative luminances, the lighter first.
double wcagContrast(const QColor &first, const QColor &second)
{
    const auto luminance = [](const QColor &color) {
        const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
    };
    const double a = luminance(first);
    const double b = luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Points XDG_STATE_HOME somewhere else for one test, and back again.
class StateHome
{
public:
    explicit StateHome(const QString &path) : m_old(qgetenv("XDG_STATE_HOME"))
    {
        qputenv("XDG_STATE_HOME", path.toLocal8Bit());
    }
    ~StateHome() { qputenv("XDG_STATE_HOME", m_old); }

private:
    QByteArray m_old;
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
        QList<Run> expected{{"PC -> KORVA :  ", sentRed(), false}, {"v\n\n", sentRed(), true}};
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
        QVERIFY(link.exchange.Transact(QStringLiteral("v")).accepted());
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
        log.appendEntry(sent(QStringLiteral("z\r\r\n")));
        log.appendEntry(received(QStringLiteral("1 256 0 >\r\n")));
        const QString before = view.toPlainText();

        // The user selects the first line; the caret stands at its end.
        QTextCursor selection(view.document());
        selection.setPosition(3);
        selection.setPosition(10, QTextCursor::KeepAnchor);
        view.setTextCursor(selection);
        const QString selected = view.textCursor().selectedText();

        log.appendEntry(sent(QStringLiteral("t\r\r\n")));
        log.appendEntry(received(QStringLiteral("1 01/02/2025 10:00:00 >\r\n")));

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
        QVERIFY(!window.exchange().Transact(QStringLiteral("Z")).accepted());

        QTextEdit *logView = window.ui().RichTxtComm;
        QCOMPARE(logView->toPlainText(), QStringLiteral("PC -> KORVA :  Z\n\nKORVA -> PC :  0 >\n"));
        const QList<Run> runs = runsOf(*logView->document());
        QCOMPARE(runs.size(), 4);
        QCOMPARE(runs[0], (Run{"PC -> KORVA :  ", sentRed(), false}));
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

    void theShowTimesEntry_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("Italian") << 0 << "Mostra orari";
        QTest::newRow("English") << 10000 << "Show times";
    }
    void theShowTimesEntry()
    {
        QFETCH(int, language);
        QFETCH(QString, text);
        LoggedWindow bench({}, qint16(language));
        QAction *times = bench.action("ActShowTimes");
        QVERIFY(times);
        QCOMPARE(times->text(), text);
        QVERIFY(times->isCheckable());
        QVERIFY(!times->isChecked()); // off: the log looks as it always has
    }

    void timesAndRoundTripsOfTheWindowsLog()
    {
        QTemporaryDir state;
        QVERIFY(state.isValid());
        const StateHome home(state.path());
        LoggedWindow bench({"--delay", "100"});
        QVERIFY(bench.opened);
        for (int i = 0; i < 3; ++i)
            bench.transact(QStringLiteral("v"));
        QTextEdit *view = bench.window.ui().RichTxtComm;
        const QString plain = view->toPlainText();

        bench.action("ActShowTimes")->trigger();
        QVERIFY(bench.window.trafficLog().timesShown());
        QVERIFY(bench.action("ActShowTimes")->isChecked());
        // On screen: every entry behind its time of day, every reply with its round trip.
        static const QRegularExpression sentShown(QStringLiteral(R"(^\d\d:\d\d:\d\d\.\d{3}  PC -> KORVA :  v$)"));
        static const QRegularExpression replyShown(
            QStringLiteral(R"(^\d\d:\d\d:\d\d\.\d{3} \((\d+\.\d{3}) ms\)  KORVA -> PC :  1 VEM02-B 2\.07 >$)"));
        const QStringList shown = view->toPlainText().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(shown.size(), 6);
        for (int i = 0; i < shown.size(); i += 2) {
            QVERIFY2(sentShown.match(shown[i]).hasMatch(), qPrintable(shown[i]));
            const QRegularExpressionMatch reply = replyShown.match(shown[i + 1]);
            QVERIFY2(reply.hasMatch(), qPrintable(shown[i + 1]));
            QVERIFY2(reply.captured(1).toDouble() >= 100, qPrintable(shown[i + 1]));
        }

        // Saved: the header first, then every entry with its whole time and every reply's round trip.
        const QString path = bench.folder.filePath(QStringLiteral("timed.txt"));
        bench.chooser.next = {FileChooser::Outcome::Chosen, path};
        bench.action("ActSaveAs")->trigger();
        const QList<QByteArray> lines = fileBytes(path).split('\n');
        QCOMPARE(lines.size(), 8);
        QCOMPARE(QString::fromUtf8(lines[0]),
                 "# Conf_KORVA 4.5, Com1 (" + bench.sim.path() + "), 19200,N,8,1, no flow control");
        static const QRegularExpression saved(QStringLiteral(
            R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(?:Z|[+-]\d\d:\d\d))  ( {12}|[ \d]{4,}\.\d{3} ms)  (.*)$)"));
        QDateTime previous;
        for (int i = 1; i <= 6; ++i) {
            const QString line = QString::fromUtf8(lines[i]);
            const QRegularExpressionMatch match = saved.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line));
            const QDateTime time = QDateTime::fromString(match.captured(1), Qt::ISODateWithMs);
            QVERIFY2(time.isValid() && (!previous.isValid() || time >= previous), qPrintable(line));
            if (i % 2 == 1) {
                QCOMPARE(match.captured(3), QStringLiteral("PC -> KORVA :  v<CR>"));
                QVERIFY2(match.captured(2).trimmed().isEmpty(), qPrintable(line));
            } else {
                QCOMPARE(match.captured(3), QStringLiteral("KORVA -> PC :  1 VEM02-B 2.07 >"));
                QVERIFY2(match.captured(2).chopped(3).toDouble() >= 100, qPrintable(line));
                QVERIFY2(previous.msecsTo(time) >= 100, qPrintable(line)); // a round trip after its command
            }
            previous = time;
        }
        QVERIFY(lines[7].isEmpty());

        // The session's file holds the same, written as the exchanges went.
        QCOMPARE(fileBytes(QDir(state.path()).filePath("Conf_KORVA/traffic.log")), fileBytes(path));

        // Off again: the log looks exactly as it did.
        bench.action("ActShowTimes")->trigger();
        QCOMPARE(view->toPlainText(), plain);
    }

    void theViewKeepsTheNewestEntries()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        SessionTrafficLog session(folder.path());
        QTextEdit view;
        view.setUndoRedoEnabled(false);
        TrafficLogView log(&view);
        log.setSessionLog(&session);
        constexpr int Total = TrafficLogView::MaxEntriesShown + TrafficLogView::DroppedAtOnce + 10;
        for (int i = 1; i <= Total; ++i)
            log.appendEntry(received(QStringLiteral("1 %1 >\r\n").arg(i)));

        // Dropped in batches, never more than the limit on screen.
        QCOMPARE(log.entriesDropped(), 2 * TrafficLogView::DroppedAtOnce);
        QCOMPARE(log.entriesShown(), Total - log.entriesDropped());
        QVERIFY(log.entriesShown() <= TrafficLogView::MaxEntriesShown);
        // The view holds its notice and the newest entries, nothing else.
        const QString notice =
            QStringLiteral("2000 older entries dropped from the screen; the whole session is kept in ")
            + QDir::toNativeSeparators(session.filePath());
        QString expected = notice + '\n';
        for (qint64 i = log.entriesDropped() + 1; i <= Total; ++i)
            expected += QStringLiteral("KORVA -> PC :  1 %1 >\n").arg(i);
        QCOMPARE(view.toPlainText(), expected);
        QCOMPARE(view.document()->blockCount(), log.entriesShown() + 2); // the notice's and the empty last
        // Saved: the notice as a comment, then the entries kept.
        QVERIFY(log.savedText().startsWith("# " + notice + "\nKORVA -> PC :  1 2001 >\n"));
        // The session's file has every entry.
        const QByteArray whole = fileBytes(session.filePath());
        QCOMPARE(whole.count("KORVA -> PC :  "), qsizetype(Total));
        QVERIFY(whole.endsWith(QStringLiteral("KORVA -> PC :  1 %1 >\n").arg(Total).toUtf8()));
    }

    void theSessionFileIsRotatedBySize()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        constexpr qint64 Limit = 2000;
        SessionTrafficLog session(folder.path(), Limit, 2);
        QString line = QStringLiteral("Com1 (/dev/ttyUSB0), 19200,N,8,1, no flow control");
        session.setLineDescription([&line] { return line; });
        for (int i = 1; i <= 200; ++i)
            session.appendEntry(received(QStringLiteral("1 %1 >\r\n").arg(i)));
        QVERIFY2(session.problem().isEmpty(), qPrintable(session.problem()));

        const QDir dir(folder.path());
        QCOMPARE(dir.entryList(QDir::Files, QDir::Name),
                 (QStringList{"traffic.log", "traffic.log.1", "traffic.log.2"}));
        // Oldest first: each file begins with its header, and the entries run on without a gap to the newest.
        QList<int> numbers;
        for (const QString name : {"traffic.log.2", "traffic.log.1", "traffic.log"}) {
            const QByteArray bytes = fileBytes(dir.filePath(name));
            QVERIFY2(bytes.size() < Limit + 100, qPrintable(name));
            const QList<QByteArray> lines = bytes.trimmed().split('\n');
            QCOMPARE(lines[0], "# Conf_KORVA 4.5, " + line.toUtf8());
            for (const QByteArray &entry : lines.mid(1))
                numbers.append(entry.split(' ').at(entry.split(' ').size() - 2).toInt());
        }
        QCOMPARE(numbers.last(), 200);
        for (qsizetype i = 1; i < numbers.size(); ++i)
            QCOMPARE(numbers[i], numbers[i - 1] + 1);

        // Another port: a header naming it before its first entry.
        line = QStringLiteral("Com2 (/dev/ttyUSB1), 9600,E,8,1, no flow control");
        session.appendEntry(received(QStringLiteral("1 201 >\r\n")));
        const QList<QByteArray> current = fileBytes(session.filePath()).trimmed().split('\n');
        QCOMPARE(current.at(current.size() - 2), "# Conf_KORVA 4.5, " + line.toUtf8());
        QVERIFY(current.last().endsWith("KORVA -> PC :  1 201 >"));
    }

    void anUnwritableStateFolderIsToldOnce()
    {
        // A file where the folder should be: no account, root included, can make the folder there.
        QTemporaryDir state;
        QVERIFY(state.isValid());
        const QString notAFolder = state.filePath(QStringLiteral("file"));
        QVERIFY(writeFile(notAFolder, "x"));
        const StateHome home(notAFolder);
        LoggedWindow bench({});
        QVERIFY(bench.opened);
        bench.transact(QStringLiteral("v"));
        bench.transact(QStringLiteral("v"));

        // The exchanges went on, no box held up the work, and the log's first line says why, once.
        QVERIFY(bench.presenter.shown.isEmpty());
        const QString shown = bench.window.ui().RichTxtComm->toPlainText();
        QCOMPARE(shown.section('\n', 0, 0), "The session log cannot be written ("
                                                + QDir::toNativeSeparators(notAFolder + "/Conf_KORVA")
                                                + ": the folder cannot be made): entries are kept on screen only.");
        QCOMPARE(shown.count("cannot be written"), 1);
        QCOMPARE(shown.count("KORVA -> PC :  1 VEM02-B 2.07 >"), 2);
    }

    void colorsOnAPalette_data()
    {
        QTest::addColumn<QColor>("base");
        QTest::addColumn<QColor>("text");
        QTest::newRow("light: white") << QColor(Qt::white) << QColor(Qt::black);
        QTest::newRow("light: grey") << QColor(0xf0, 0xf0, 0xf0) << QColor(Qt::black);
        QTest::newRow("dark: black") << QColor(Qt::black) << QColor(Qt::white);
        QTest::newRow("dark: charcoal") << QColor(0x1e, 0x1e, 0x1e) << QColor(0xd4, 0xd4, 0xd4);
        QTest::newRow("dark: grey") << QColor(0x3c, 0x3f, 0x41) << QColor(0xbb, 0xbb, 0xbb);
        QTest::newRow("dark: blue-green") << QColor(0x00, 0x2b, 0x36) << QColor(0x83, 0x94, 0x96);
    }
    void colorsOnAPalette()
    {
        QFETCH(QColor, base);
        QFETCH(QColor, text);
        QCOMPARE(qRound(wcagContrast(Qt::white, Qt::black)), 21); // the formula's own end points
        QTextEdit view;
        QFont font = view.font();
        font.setPointSize(28); // glyph strokes wide enough for whole pixels of the text's colour
        view.setFont(font);
        view.resize(1000, 300);
        TrafficLogView log(&view);
        log.appendEntry(sent(QStringLiteral("v\r\r\n")));
        log.appendEntry(received(QStringLiteral("1 VEM02-B 2.07 >\r\n")));
        // The theme changes after the entries came: they are painted again.
        QPalette palette = view.palette();
        palette.setColor(QPalette::Base, base);
        palette.setColor(QPalette::Text, text);
        view.setPalette(palette);

        const QList<Run> runs = runsOf(*view.document());
        QCOMPARE(runs.size(), 4);
        // The received blue stands out on every light palette as it is.
        if (base.lightnessF() > text.lightnessF())
            QCOMPARE(runs[3].color, Blue);
        for (const Run &run : runs)
            QVERIFY2(wcagContrast(run.color, base) >= 4.5, qPrintable(describe(runs)));

        // As painted: in each entry's line the text's own pixels stand out by 4.5:1 at least, in the
        // direction's hue.
        const QImage image = view.viewport()->grab().toImage();
        const QTextBlock firstLines[] = {view.document()->findBlockByNumber(0), view.document()->findBlockByNumber(2)};
        for (int i = 0; i < 2; ++i) {
            const QRect rect = view.document()->documentLayout()->blockBoundingRect(firstLines[i]).toRect();
            QColor strongest = base;
            for (int y = rect.top(); y <= rect.bottom() && y < image.height(); ++y) {
                for (int x = std::max(0, rect.left()); x <= rect.right() && x < image.width(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    if (wcagContrast(pixel, base) > wcagContrast(strongest, base))
                        strongest = pixel;
                }
            }
            QVERIFY2(wcagContrast(strongest, base) >= 4.5, qPrintable(strongest.name()));
            if (i == 0)
                QVERIFY2(strongest.red() > strongest.blue(), qPrintable(strongest.name()));
            else
                QVERIFY2(strongest.blue() > strongest.red(), qPrintable(strongest.name()));
        }
    }
};

QTEST_MAIN(TstTrafficLog)
#include "tst_traffic_log.moc"
