// The main window: start-up from the settings file, language switching, menus, and shutdown.
#include "app/gui/FrmConf_KORVA.h"
#include "core/KorvaContext.h"
#include "core/Settings.h"
#include "tests/support/TestSupport.h"
#include "ui_FrmConf_KORVA.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every text that the main window shows, in a fixed order.
QStringList visibleTexts(FrmConf_KORVA &window)
{
    // Two calls return lists that can be compared directly, because the four label texts come
    // first and the menu entries follow in the order menuEntries() gives them.
    QStringList texts{window.windowTitle(), window.ui().Lab_PrgDescr->text(), window.ui().Text1->text(),
                      window.ui().Text4->text()};
    for (QAction *entry : window.menuEntries())
        texts << entry->text();
    return texts;
}

} // namespace

// Each test builds its own folder, presenter, context and window, in that order. Destruction runs
// in reverse, so the window goes before the context it refers to, the context before its
// presenter, and the folder last.
class TstMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void firstRunComesUpInEnglishAndWritesNoFile()
    {
        QTemporaryDir folder;
        RecordingPresenter presenter;
        KorvaContext context(&presenter);
        FrmConf_KORVA window(context, folder.path());

        // The stored folder uses the platform's separators and ends with one, so the expected
        // value has to add it to the plain path.
        QCOMPARE(context.AppFolder, QDir::toNativeSeparators(folder.path()) + QDir::separator());
        QCOMPARE(context.Settings, AppSettings());
        // The two trailing blanks belong to the title; the comparison is exact.
        QCOMPARE(window.windowTitle(), QStringLiteral("Conf_KORVA 4.5  "));
        QCOMPARE(window.ui().Lab_PrgDescr->text(),
                 QStringLiteral("Program for KORVA configuration through RS 232 serial communication"));
        QCOMPARE(window.ui().Text4->text(), QStringLiteral("Comunicated data"));
        QCOMPARE(window.ui().MnuStatErr->text(), QStringLiteral("Status and Errors"));
        QVERIFY(window.ui().MnuInglese->isChecked());
        QVERIFY(!window.ui().MnuItaliano->isChecked());
        QVERIFY(!context.PortReady);
        QVERIFY(!context.Busy());
        QCOMPARE(window.exchange().TimerOut.interval(), 5000);
        QVERIFY(!window.exchange().TimerOut.isActive());
        // Starting up must not create the file; it first appears when a language is chosen, as
        // languageSwitchesTranslateSaveAndMoveTheCheckMark shows.
        QVERIFY(!QFile::exists(folder.filePath(SettingsFileName)));
        QVERIFY(presenter.shown.isEmpty());
        QVERIFY(window.ui().RichTxtComm->isReadOnly());
    }

    void deviceEntriesStayDisabledUntilThePortIsReady()
    {
        QTemporaryDir folder;
        RecordingPresenter presenter;
        KorvaContext context(&presenter);
        FrmConf_KORVA window(context, folder.path());
        const QStringList disabled{QStringLiteral("MnuStatErr"),  QStringLiteral("MnuOrologio"),
                                   QStringLiteral("MnuVersioni"), QStringLiteral("MnuCnfCom"),
                                   QStringLiteral("MnuCnfSave"),  QStringLiteral("MnuCnfCompare")};
        const QList<QAction *> entries = window.menuEntries();
        // The count guards the loop below: an entry added to or dropped from the list fails here,
        // even if its enabled state would have matched.
        QCOMPARE(entries.size(), 17);
        for (QAction *entry : entries) {
            // The action that opens a submenu may carry no object name, so the name is taken from
            // its menu. An entry with neither a name nor a menu would dereference null here.
            const QString name = entry->objectName().isEmpty() ? entry->menu()->objectName() : entry->objectName();
            QCOMPARE(entry->isEnabled(), !disabled.contains(name));
        }
    }

    void storedItalianComesUpInItalian()
    {
        QTemporaryDir folder;
        QFile file(folder.filePath(SettingsFileName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The first line is the language offset, 0 for Italian. Then come port 3, 9600 baud and
        // parity E, and on the last line stop bits "2" and handshake 2.
        file.write("0\r\n3,\"9600\",\"E\"\r\n\"2\",2\r\n");
        // Closing flushes the buffered bytes, which must be on disk before the window's
        // constructor reads them.
        file.close();
        RecordingPresenter presenter;
        KorvaContext context(&presenter);
        FrmConf_KORVA window(context, folder.path());
        QCOMPARE(window.windowTitle(), QStringLiteral("Conf_KORVA 4.5  "));
        QCOMPARE(window.ui().Text1->text(), QStringLiteral("Direzione"));
        QCOMPARE(window.ui().MnuProgramma->title(), QStringLiteral("Programma"));
        QVERIFY(window.ui().MnuItaliano->isChecked());
        QVERIFY(!window.ui().MnuInglese->isChecked());
        QCOMPARE(int(context.Settings.PcPort), 3);
        QCOMPARE(int(context.Settings.PcHandshake), 2);
    }

    void incompleteSettingsFileGivesEveryDefault()
    {
        QTemporaryDir folder;
        QFile file(folder.filePath(SettingsFileName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The one line present is valid by itself and asks for Italian, but the settings after it
        // are missing.
        file.write("0\r\n");
        file.close();
        RecordingPresenter presenter;
        KorvaContext context(&presenter);
        FrmConf_KORVA window(context, folder.path());
        // 10000 is the English offset. Keeping the 0 that was read would show a half-applied file,
        // so the language falls back together with the rest.
        QCOMPARE(int(context.LanguageOffset()), 10000);
        QCOMPARE(context.Settings, AppSettings());
        QVERIFY(presenter.shown.isEmpty());
    }

    void languageSwitchesTranslateSaveAndMoveTheCheckMark()
    {
        QTemporaryDir folder;
        RecordingPresenter presenter;
        KorvaContext context(&presenter);
        FrmConf_KORVA window(context, folder.path());
        const QString settingsPath = folder.filePath(SettingsFileName);

        // The file and texts are checked straight after trigger(), without running the event loop,
        // so translating and saving must be finished when it returns.
        window.ui().MnuItaliano->trigger();
        const QStringList italian = visibleTexts(window);
        QVERIFY(window.ui().MnuItaliano->isChecked());
        QVERIFY(!window.ui().MnuInglese->isChecked());
        QVERIFY(fileBytes(settingsPath).startsWith("0\r\n"));
        QCOMPARE(window.ui().MnuCnfSave->text(), QStringLiteral("Salvataggi"));

        window.ui().MnuInglese->trigger();
        QVERIFY(!window.ui().MnuItaliano->isChecked());
        QVERIFY(window.ui().MnuInglese->isChecked());
        // The whole file is compared: offset 10000, then the defaults, with strings quoted,
        // numbers bare and CRLF after each line.
        QCOMPARE(fileBytes(settingsPath), QByteArray("10000\r\n1,\"19200\",\"N\"\r\n\"1\",0\r\n"));
        QCOMPARE(window.ui().MnuCnfSave->text(), QStringLiteral("Saving"));
        // Without this check, a window that never translated its texts would also pass the
        // comparison after the next switch.
        QVERIFY(visibleTexts(window) != italian);

        window.ui().MnuItaliano->trigger();
        QCOMPARE(visibleTexts(window), italian);

        // Choosing the language in force rewrites the file all the same.
        QFile::remove(settingsPath);
        window.ui().MnuItaliano->trigger();
        // The content would be the same as before, so only the removal above makes the rewrite
        // visible.
        QVERIFY(fileBytes(settingsPath).startsWith("0\r\n"));
        QVERIFY(presenter.shown.isEmpty());
    }

    void unwritableFolderShowsMessage104ButTheSwitchTakesEffect()
    {
        QTemporaryDir folder;
        RecordingPresenter presenter;
        KorvaContext context(&presenter);
        // The window is built while the settings path is still free, so the messages counted below
        // come from the language switches alone.
        FrmConf_KORVA window(context, folder.path());
        // A folder in place of the file makes every save fail, even for a privileged user.
        QVERIFY(QDir(folder.path()).mkdir(SettingsFileName));

        window.ui().MnuItaliano->trigger();
        QCOMPARE(presenter.shown.size(), 1);
        // The message is already in the language just chosen, so the switch has to take effect
        // before the failed save is reported.
        QCOMPARE(presenter.shown[0].text, QStringLiteral("Errore nel salvataggio configurazione!"));
        QCOMPARE(presenter.shown[0].icon, MessageIcon::Error);
        QCOMPARE(window.ui().MnuGenerale->title(), QStringLiteral("Generale"));
        QVERIFY(window.ui().MnuItaliano->isChecked());

        window.ui().MnuInglese->trigger();
        // A second failed save is reported again, not suppressed after the first.
        QCOMPARE(presenter.shown.size(), 2);
        QCOMPARE(presenter.shown[1].text, QStringLiteral("Save configuration error!"));
    }

    void closeWhileBusyWaitsForTheSequenceToEnd()
    {
        QTemporaryDir folder;
        RecordingPresenter presenter;
        KorvaContext context(&presenter);
        FrmConf_KORVA window(context, folder.path());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        context.setBusy(true);
        // close() returns false when the window refuses the close event; the request is only
        // remembered, as closePending() shows.
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        QVERIFY(window.closePending());
        // The wait runs the event loop, so a postponed close that ignored the busy state would
        // hide the window here.
        QTest::qWait(50);
        QVERIFY(window.isVisible());

        context.setBusy(false);
        // Nothing calls close() again: the end of the busy state must carry out the remembered
        // request by itself, within 5 seconds.
        QVERIFY(waitUntil([&] { return !window.isVisible(); }, 5000));
    }

    void closeWithoutPortTouchesNothing()
    {
        QTemporaryDir folder;
        RecordingPresenter presenter;
        KorvaContext context(&presenter);
        FrmConf_KORVA window(context, folder.path());
        window.show();
        // With nothing busy, the exit entry closes the window before trigger() returns, so no wait
        // is needed.
        window.ui().MnuEsci->trigger();
        QVERIFY(!window.isVisible());
        QVERIFY(!window.port().isOpen());
    }
};

// The macro supplies main(), which creates the application object before any widget exists and
// then runs the private slots as tests.
QTEST_MAIN(TstMainWindow)
#include "tst_main_window.moc"
