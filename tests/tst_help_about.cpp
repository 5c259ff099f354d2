// Help and the about window: the manual of the current language and the explanation of every refusal,
// the about window's texts and keys, and how the system information program is found and started.
#include "app/HelpLauncher.h"
#include "app/SysInfo.h"
#include "app/gui/FrmConf_KORVA.h"
#include "app/gui/FrmInfo_KORVA.h"
#include "core/KorvaContext.h"
#include "core/TextTable.h"
#include "tests/support/TestSupport.h"
#include "ui_FrmConf_KORVA.h"
#include "ui_FrmInfo_KORVA.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <limits>
#include <map>

namespace {

// Answers every request with one result and remembers what it was asked to open.
class FakeOpener : public DocumentOpener
{
public:
    // The result is fixed for the life of the object, so a test that needs another answer builds
    // another opener.
    explicit FakeOpener(qint32 result) : m_result(result) {}
    // The request is recorded before the answer is given, so refused requests are in the lists
    // too. The three lists grow together: entry 0 of each belongs to the first call.
    qint32 open(const QString &document, const QString &verb, WId owner) override
    {
        documents << document;
        verbs << verb;
        owners << owner;
        return m_result;
    }
    QStringList documents;
    QStringList verbs;
    QList<WId> owners;

private:
    qint32 m_result;
};

// The environment lookups as the program makes them, with the start of the program recorded instead.
class RecordingLocator : public EnvironmentSysInfoLocator
{
public:
    // Counts the call and then makes the real lookup, so a test can tell whether this step was
    // reached without changing its outcome.
    LookupResult programFolder(QString &folder) override
    {
        ++folderLookups;
        return EnvironmentSysInfoLocator::programFolder(folder);
    }
    // The base class is not called, so no process starts. Path and arguments are stored in step,
    // and the caller gets whatever answer the test has chosen.
    bool startProgram(const QString &path, const QStringList &arguments) override
    {
        started << path;
        startArguments << arguments;
        return startSucceeds;
    }
    QStringList started;
    QList<QStringList> startArguments;
    // Stays 0 when the lookup before this one has already settled the matter.
    int folderLookups = 0;
    // To take effect it has to be changed before the start is requested; left alone, a start
    // counts as successful.
    bool startSucceeds = true;
};

// Sets or removes an environment variable for one test and puts back what was there.
class ScopedVariable
{
public:
    // Whether the variable was set is kept apart from its value, because qgetenv gives an empty
    // array both for an unset variable and for an empty one. The name is kept as a pointer, so the
    // string must outlive this object; the tests pass literals and constants. Constructing the
    // object changes nothing yet.
    explicit ScopedVariable(const char *name) : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name))
    {
        m_old = qgetenv(name);
    }
    // The environment belongs to the whole process and a failing check returns from the test at
    // once, so the old state is put back here, where an early return passes too.
    ~ScopedVariable()
    {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    // An empty string leaves the variable set but empty, which the lookup tests treat as a
    // different case from unset().
    void set(const QString &value) { qputenv(m_name, value.toLocal8Bit()); }
    void unset() { qunsetenv(m_name); }

private:
    const char *m_name;
    bool m_wasSet;
    QByteArray m_old;
};

// Makes a folder the working directory for one test.
class ScopedWorkingDirectory
{
public:
    // The old directory is read in the initialiser, before the body changes it. Tests declare this
    // object after the temporary folder it enters, so it is destroyed first and the process has
    // left the folder by the time that is removed.
    explicit ScopedWorkingDirectory(const QString &path) : m_old(QDir::currentPath()) { QDir::setCurrent(path); }
    ~ScopedWorkingDirectory() { QDir::setCurrent(m_old); }

private:
    QString m_old;
};

// Stands in for the desktop: takes every local document it is handed.
class DesktopRecorder : public QObject
{
    Q_OBJECT

public slots:
    // QDesktopServices calls this slot by its name, given as the string "take", with the URL as
    // argument. Renaming it or changing its parameter would still compile, but the URLs would no
    // longer arrive.
    void take(const QUrl &url) { urls << url; }

public:
    QList<QUrl> urls;
};

// The desktop's registry of default programs, answering one way for every document.
class FakeAssociations : public FileAssociations
{
public:
    explicit FakeAssociations(Association answer) : m_answer(answer) {}
    // Keeps the path exactly as it was asked for, so a test can check that the full path and not
    // the bare name reaches the registry.
    Association forFile(const QString &path) override
    {
        asked << path;
        return m_answer;
    }
    QStringList asked;

private:
    Association m_answer;
};

// The codes the failure table names and their texts; every other code from 1 to 32 gives 4912.
const std::map<qint32, int> NamedFailures{{0, 4900},  {2, 4901},  {3, 4902},  {5, 4904},  {8, 4900},
                                          {11, 4903}, {26, 4911}, {27, 4905}, {28, 4908}, {29, 4907},
                                          {30, 4906}, {31, 4910}, {32, 4909}};

// A text column cannot hold "no value", and an empty string already means a variable that is set
// but empty. This marker stands for the third case, and the tests turn it into unset().
constexpr const char *ValueUnset = "<unset>";

} // namespace

// Qt Test runs each private slot as a test, once for each row that the slot of the same name
// ending in _data adds. The values of a row are matched to the columns by position and type, which
// is why plain numbers are cast to qint32 where the column has that type.
class TstHelpAbout : public QObject
{
    Q_OBJECT

private slots:
    // --- Help ---

    void failureTable_data()
    {
        QTest::addColumn<qint32>("code");
        QTest::addColumn<int>("textId"); // 0: accepted, nothing shown
        // Gives 33 rows, one for each code from 0 to 32. The 13 codes in NamedFailures bring their
        // own text, with 0 and 8 sharing 4900; the other 20, such as 1 or 4, fall through to 4912.
        for (qint32 code = 0; code <= 32; ++code) {
            const auto named = NamedFailures.find(code);
            QTest::addRow("code %d", code) << code << (named != NamedFailures.end() ? named->second : 4912);
        }
        // Refusals are just the codes from 0 to 32. Negative codes count as accepted like those
        // above 32, so both ends of the range and its nearest neighbours, -1 and 33, are tried.
        QTest::newRow("code -1") << qint32(-1) << 0;
        QTest::newRow("most negative") << std::numeric_limits<qint32>::min() << 0;
        QTest::newRow("code 33") << qint32(33) << 0;
        QTest::newRow("code 42") << qint32(42) << 0;
        QTest::newRow("largest") << std::numeric_limits<qint32>::max() << 0;
    }
    void failureTable()
    {
        QFETCH(qint32, code);
        QFETCH(int, textId);
        // Each code is tried in both languages. The offset is added to the text number: code 2
        // gives text 4901 in Italian and 10000 + 4901 = 14901 in English. Presenter, context and
        // opener are new in each pass, so nothing is carried over.
        for (const int offset : {0, 10000}) {
            RecordingPresenter presenter;
            KorvaContext context(&presenter);
            context.setLanguageOffset(qint16(offset));
            FakeOpener opener(code);

            const bool accepted = OpenHelpFile(context, opener, QStringLiteral("KORVA.PDF"), QStringLiteral("open"), 0);

            // The document is handed over once whatever the answer; a refusal does not lead to a
            // second attempt.
            QCOMPARE(opener.documents.size(), 1);
            // An accepted code must leave the user undisturbed. The checks further down concern
            // the message, so this pass ends here and the loop goes on with the next language.
            if (textId == 0) {
                QVERIFY(accepted);
                QVERIFY(presenter.shown.isEmpty());
                continue;
            }
            QVERIFY(!accepted);
            QCOMPARE(presenter.shown.size(), 1);
            // A text that the table lacks becomes "<missing>", so the comparison fails with a
            // readable value instead of reading an empty optional.
            const QString expected =
                TextTable::instance().lookup(textId + offset).value_or(QStringLiteral("<missing>"));
            QCOMPARE(presenter.shown[0].text, expected);
            // The title is the same in both passes: it does not follow the language as the text
            // does.
            QCOMPARE(presenter.shown[0].title, QStringLiteral("Conf_KORVA 4.5"));
            QCOMPARE(presenter.shown[0].icon, MessageIcon::Error);
            QCOMPARE(presenter.shown[0].buttons, MessageButtons::Ok);
            // The context keeps the last message and the answer to it, so both must agree with
            // what the presenter was given.
            QCOMPARE(context.MessageText, expected);
            QCOMPARE(context.MsgResult, MsgResultOk);
        }
    }

    // The texts a technician meets most often, word for word.
    void failureTexts_data()
    {
        QTest::addColumn<qint32>("code");
        QTest::addColumn<int>("offset");
        // The expected texts are written out here, whereas failureTable takes them from the same
        // table as the program and so would not notice a wrong entry there.
        QTest::addColumn<QString>("text");
        QTest::newRow("missing it") << qint32(2) << 0 << QStringLiteral("File di aiuto non trovato");
        QTest::newRow("missing en") << qint32(2) << 10000 << QStringLiteral("Help file not found");
        QTest::newRow("no program it") << qint32(31) << 0
                                       << QStringLiteral("Nessuna applicazione è associata al tipo del file di aiuto");
        QTest::newRow("no program en") << qint32(31) << 10000
                                       << QStringLiteral("No application is associated with help file type");
        QTest::newRow("memory 8 en") << qint32(8) << 10000 << QStringLiteral("Out of memory");
        QTest::newRow("busy en")
            << qint32(30) << 10000
            << QStringLiteral(
                   "The help file could not be opened because the application is busy.  Please try again later");
        QTest::newRow("unlisted 4 en") << qint32(
            4) << 10000 << QStringLiteral("An error occurred occurred whilst trying to open the selected help file");
    }
    void failureTexts()
    {
        QFETCH(qint32, code);
        QFETCH(int, offset);
        QFETCH(QString, text);
        RecordingPresenter presenter;
        KorvaContext context(&presenter);
        context.setLanguageOffset(qint16(offset));
        FakeOpener opener(code);
        // All rows carry codes from 0 to 32, so the call must report a refusal in each of them.
        QVERIFY(!OpenHelpFile(context, opener, QStringLiteral("KORVA.PDF"), QStringLiteral("open"), 0));
        QCOMPARE(presenter.shown.size(), 1);
        QCOMPARE(presenter.shown[0].text, text);
    }

    void documentNamePerLanguage_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("document");
        QTest::newRow("italian") << 0 << QStringLiteral("KORVA.PDF");
        QTest::newRow("english") << 10000 << QStringLiteral("UK_KORVA.PDF");
        // Offsets 1 and -10000 belong to neither language. They show that zero alone selects the
        // Italian manual and that any other tested value, whatever its sign, gives the English
        // one.
        QTest::newRow("one") << 1 << QStringLiteral("UK_KORVA.PDF");
        QTest::newRow("negative") << -10000 << QStringLiteral("UK_KORVA.PDF");
    }
    void documentNamePerLanguage()
    {
        QFETCH(int, offset);
        QFETCH(QString, document);
        QCOMPARE(helpDocumentName(qint16(offset)), document);
    }

    void helpMenuOpensTheManualOfTheLanguage_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<qint32>("result");
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("message"); // empty: nothing shown
        QTest::newRow("italian, missing")
            << 0 << qint32(2) << QStringLiteral("KORVA.PDF") << QStringLiteral("File di aiuto non trovato");
        QTest::newRow("english, missing")
            << 10000 << qint32(2) << QStringLiteral("UK_KORVA.PDF") << QStringLiteral("Help file not found");
        QTest::newRow("italian, opened") << 0 << qint32(42) << QStringLiteral("KORVA.PDF") << QString();
        QTest::newRow("english, opened") << 10000 << qint32(33) << QStringLiteral("UK_KORVA.PDF") << QString();
    }
    void helpMenuOpensTheManualOfTheLanguage()
    {
        QFETCH(int, offset);
        QFETCH(qint32, result);
        QFETCH(QString, document);
        QFETCH(QString, message);
        QTemporaryDir folder;
        // Nowhere to be found: the bare name goes to the opener, which looks in the working directory.
        ScopedWorkingDirectory inFolder(folder.path());
        if (QFileInfo::exists(QDir(installedDocumentsFolder()).filePath(document)))
            QSKIP("the manuals are installed on this machine; they would be found there");
        RecordingPresenter presenter;
        KorvaContext context(&presenter);
        FrmConf_KORVA window(context, folder.path());
        // The language is set after the window has been built, so the name of the manual has to be
        // chosen when the menu is used. A name fixed in the constructor would fail in the Italian
        // rows, as a new context starts in English.
        context.setLanguageOffset(qint16(offset));
        auto opener = std::make_unique<FakeOpener>(result);
        // The window takes over the opener in the next step, so the plain pointer is fetched
        // first. It is used only while the window is alive.
        FakeOpener *seen = opener.get();
        window.setDocumentOpener(std::move(opener));

        window.ui().MnuAiuto->trigger();
        // Choosing it again hands the document over again.
        window.ui().MnuAiuto->trigger();

        // Two choices of the menu give two identical requests: the first result, be it success or
        // refusal, is not remembered.
        QCOMPARE(seen->documents, QStringList({document, document}));
        QCOMPARE(seen->verbs, QStringList({QStringLiteral("open"), QStringLiteral("open")}));
        // The request names the main window as its owner, by its native window id.
        QCOMPARE(seen->owners.first(), window.winId());
        if (message.isEmpty()) {
            QVERIFY(presenter.shown.isEmpty());
        } else {
            // One message for each of the two choices.
            QCOMPARE(presenter.shown.size(), 2);
            QCOMPARE(presenter.shown[0].text, message);
            QCOMPARE(presenter.shown[0].icon, MessageIcon::Error);
        }
    }

    // The manual is looked up in the working directory, then in the documents folder of this copy, then
    // beside the program; the opener gets the first one found as a full path.
    void helpMenuFindsTheManual_data()
    {
        QTest::addColumn<QStringList>("placedIn"); // "work", "share", "bin"
        QTest::addColumn<QString>("found");        // the folder expected, or "" for the bare name
        // Each row takes away the place that won in the row before, so the next one in the order
        // must win. With all three filled the working directory wins; with "bin" alone the folder
        // of the program does.
        QTest::newRow("working directory") << QStringList{"work", "share", "bin"} << "work";
        QTest::newRow("documents folder of the copy") << QStringList{"share", "bin"} << "share";
        QTest::newRow("beside the program") << QStringList{"bin"} << "bin";
        QTest::newRow("nowhere") << QStringList{} << "";
    }
    void helpMenuFindsTheManual()
    {
        QFETCH(QStringList, placedIn);
        QFETCH(QString, found);
        QTemporaryDir top;
        // The window is told of "bin" only, and "work" becomes the working directory. The "share"
        // row therefore passes only if the documents folder is worked out from where the program
        // lies: from bin to share/conf_korva beside it.
        const std::map<QString, QString> folders{
            {"work", top.filePath("work")}, {"share", top.filePath("share/conf_korva")}, {"bin", top.filePath("bin")}};
        // All three folders are made even if no manual goes into them, so a lookup that fails does
        // so for want of the file, not of the folder.
        for (const auto &[name, path] : folders)
            QVERIFY(QDir().mkpath(path));
        for (const QString &name : placedIn)
            QVERIFY(writeFile(QDir(folders.at(name)).filePath(QStringLiteral("UK_KORVA.PDF")), "%PDF-1.4\n"));
        if (found.isEmpty() && QFileInfo::exists(QDir(installedDocumentsFolder()).filePath("UK_KORVA.PDF")))
            QSKIP("the manuals are installed on this machine; they would be found there");
        ScopedWorkingDirectory inWork(folders.at("work"));
        RecordingPresenter presenter;
        KorvaContext context(&presenter);
        FrmConf_KORVA window(context, folders.at("bin"));
        auto opener = std::make_unique<FakeOpener>(ShellResult::Accepted);
        FakeOpener *seen = opener.get();
        window.setDocumentOpener(std::move(opener));

        window.ui().MnuAiuto->trigger();

        // A manual that was found is passed on as a full path. In the "nowhere" row the bare name
        // is passed on unchanged, which leaves it to the opener to report the failure. No language
        // is set here, so the English name is expected.
        const QString expected = found.isEmpty()
                                     ? QStringLiteral("UK_KORVA.PDF")
                                     : QDir(folders.at(found)).absoluteFilePath(QStringLiteral("UK_KORVA.PDF"));
        QCOMPARE(seen->documents, QStringList{expected});
        QVERIFY(presenter.shown.isEmpty());
    }

    // A desktop with no program registered for PDF documents: the user is told, and nothing is launched.
    void helpWithoutAProgramForTheDocument_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("message");
        QTest::newRow("italian") << 0
                                 << QStringLiteral("Nessuna applicazione \u00e8 associata al tipo del file di aiuto");
        QTest::newRow("english") << 10000 << QStringLiteral("No application is associated with help file type");
    }
    void helpWithoutAProgramForTheDocument()
    {
        QFETCH(int, offset);
        QFETCH(QString, message);
        QTemporaryDir work;
        const QString document = helpDocumentName(qint16(offset));
        // The manual is really there, so the message expected below can only come from the lack of
        // a program for it.
        QVERIFY(writeFile(work.filePath(document), "%PDF-1.4\n"));
        ScopedWorkingDirectory inWork(work.path());
        DesktopRecorder desktop;
        // The handler applies to the whole process: from here on, each local file that Qt is asked
        // to open goes to the recorder and no real viewer starts.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "take");
        RecordingPresenter presenter;
        KorvaContext context(&presenter);
        FrmConf_KORVA window(context, work.path());
        context.setLanguageOffset(qint16(offset));
        auto associations = std::make_unique<FakeAssociations>(Association::None);
        FakeAssociations *asked = associations.get();
        // The real desktop opener is used with a made-up registry, so the test covers the whole
        // way from the menu through the opener to the message.
        window.setDocumentOpener(std::make_unique<DesktopDocumentOpener>(std::move(associations)));

        window.ui().MnuAiuto->trigger();
        // Removed before the checks, because a failing check returns at once and would leave the
        // handler in place for the tests that follow.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

        // The registry is asked once, with the full path. Its answer None must end the attempt
        // before the desktop receives anything.
        QCOMPARE(asked->asked, QStringList{QDir(work.path()).absoluteFilePath(document)});
        QVERIFY(desktop.urls.isEmpty());
        QCOMPARE(presenter.shown.size(), 1);
        QCOMPARE(presenter.shown[0].text, message);
        QCOMPARE(presenter.shown[0].icon, MessageIcon::Error);
    }

    // The desktop's opener looks for a bare name in the working directory, not beside the program.
    void desktopOpenerLooksInTheWorkingDirectory_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("verb");
        QTest::addColumn<bool>("present");
        QTest::addColumn<Association>("association");
        QTest::addColumn<qint32>("result");
        const Association registered = Association::Registered;
        // This row and the next differ in what is absent: a file absent from an existing folder
        // gives 2, while a path whose folder does not exist gives 3.
        QTest::newRow("missing") << QStringLiteral("UK_KORVA.PDF") << QStringLiteral("open") << false << registered
                                 << qint32(2);
        QTest::newRow("folder missing") << QStringLiteral("manuals/KORVA.PDF") << QStringLiteral("open") << false
                                        << registered << qint32(3);
        QTest::newRow("present") << QStringLiteral("UK_KORVA.PDF") << QStringLiteral("open") << true << registered
                                 << qint32(33);
        // The verb is compared without regard to case, so "OPEN" works like "open". Another verb,
        // such as "print", is refused with 31 even though the document is there and a program is
        // registered.
        QTest::newRow("verb in capitals")
            << QStringLiteral("KORVA.PDF") << QStringLiteral("OPEN") << true << registered << qint32(33);
        QTest::newRow("another verb") << QStringLiteral("KORVA.PDF") << QStringLiteral("print") << true << registered
                                      << qint32(31);
        QTest::newRow("no program registered")
            << QStringLiteral("KORVA.PDF") << QStringLiteral("open") << true << Association::None << qint32(31);
        // When the registry cannot tell, the desktop is left to try.
        QTest::newRow("registry cannot tell")
            << QStringLiteral("KORVA.PDF") << QStringLiteral("open") << true << Association::Unknown << qint32(33);
    }
    void desktopOpenerLooksInTheWorkingDirectory()
    {
        QFETCH(QString, document);
        QFETCH(QString, verb);
        QFETCH(bool, present);
        QFETCH(Association, association);
        QFETCH(qint32, result);
        QTemporaryDir work;
        // The file is written just for the rows that want it, as the left side ends the test of
        // the condition when present is false. In the "folder missing" row the folder "manuals" is
        // therefore not created either.
        QVERIFY(!present || writeFile(work.filePath(document), "%PDF-1.4\n"));
        ScopedWorkingDirectory inWork(work.path());
        DesktopRecorder desktop;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "take");

        DesktopDocumentOpener opener(std::make_unique<FakeAssociations>(association));
        const qint32 code = opener.open(document, verb, 0);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

        QCOMPARE(code, result);
        // Result and effect must agree: an accepted document reached the desktop once, as a file
        // URL with the full path, and a refused one did not reach it at all.
        if (result == ShellResult::Accepted) {
            QCOMPARE(desktop.urls.size(), 1);
            QCOMPARE(desktop.urls[0], QUrl::fromLocalFile(QDir(work.path()).absoluteFilePath(document)));
        } else {
            QVERIFY(desktop.urls.isEmpty());
        }
    }

    // A desktop that cannot take the document means no program is associated with it.
    void desktopRefusalIsNoAssociation()
    {
        QTemporaryDir work;
        QVERIFY(writeFile(work.filePath(QStringLiteral("KORVA.PDF")), "%PDF-1.4\n"));
        ScopedWorkingDirectory inWork(work.path());
        // A handler whose method does not exist makes the desktop report that it did not open the URL.
        DesktopRecorder desktop;
        // Registering an unknown method name succeeds; the failure comes when the URL is to be
        // delivered. That makes the desktop refuse even though file and registry are in order.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "noSuchMethod");
        // Has to come before the call that causes the warning. It also works as a check, since Qt
        // Test fails the test if the announced warning does not appear.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("noSuchMethod")));
        DesktopDocumentOpener opener(std::make_unique<FakeAssociations>(Association::Registered));
        const qint32 code = opener.open(QStringLiteral("KORVA.PDF"), QStringLiteral("open"), 0);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        // The document exists and the registry answered Registered, so this code can only stem
        // from the refusal of the desktop itself.
        QCOMPARE(code, ShellResult::NoAssociation);
    }

    // --- About window ---

    void aboutWindowTexts_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("credit");
        QTest::addColumn<QString>("sysInfo");
        // The texts are compared exactly, including the two spaces after "Versione" and "Version"
        // that keep the label apart from the number.
        QTest::newRow("italian") << 0 << QStringLiteral("Conf_KORVA 4.5: Informazioni")
                                 << QStringLiteral("Programma configurazione KORVA con comunicazione seriale RS 232")
                                 << QStringLiteral("Versione  ") << QStringLiteral("Realizzato da:")
                                 << QStringLiteral("Informazioni sistema");
        QTest::newRow("english") << 10000 << QStringLiteral("Conf_KORVA 4.5: Info")
                                 << QStringLiteral(
                                        "Program for KORVA configuration through RS 232 serial communication")
                                 << QStringLiteral("Version  ") << QStringLiteral("Developed by:")
                                 << QStringLiteral("System info");
    }
    void aboutWindowTexts()
    {
        QFETCH(int, offset);
        QFETCH(QString, caption);
        QFETCH(QString, description);
        QFETCH(QString, version);
        QFETCH(QString, credit);
        QFETCH(QString, sysInfo);
        RecordingPresenter presenter;
        KorvaContext context(&presenter);
        // The language is set before the window is built, and the texts are checked with no
        // further call in between, so the constructor has to fill them in.
        context.setLanguageOffset(qint16(offset));
        FrmInfo_KORVA window(context);
        Ui::FrmInfo_KORVA &ui = window.ui();

        QCOMPARE(window.windowTitle(), caption);
        QCOMPARE(ui.LblInfoDescr->text(), description);
        QCOMPARE(ui.Label1->text(), version);
        QCOMPARE(ui.LblInfoVer->text(), QStringLiteral("4.5"));
        QCOMPARE(ui.LblInfoCredit->text(), credit);
        QCOMPARE(ui.cmdSysInfo->text(), sysInfo);
        QCOMPARE(ui.cmdOK->text(), QStringLiteral("&OK"));
        QVERIFY(ui.cmdOK->isDefault());
        QVERIFY(ui.LblInfoMaker->text().contains(QStringLiteral("Conf_KORVA")));
        QVERIFY(ui.LblInfoMaker->font().bold());
        QCOMPARE(ui.ImgInfoLogo->pixmap().size(), QSize(32, 32));

        // A fixed frame without minimise and maximise buttons, large enough for the texts of the language.
        window.show();
        // The layout settles the sizes when the window is shown, so the checks of sizes come after
        // this wait and those of texts and fonts before it.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Equal smallest and largest sizes are what keeps the user from resizing the window.
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QVERIFY(!(window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(ui.ImgInfoLogo->size(), QSize(32, 32));
        // These labels must be at least as large as their text asks for, or it would be cut off.
        // The object name in the failure message tells which label is too small.
        for (QLabel *label :
             {ui.Label1, ui.LblInfoVer, ui.LblInfoCredit, ui.LblInfoMaker, ui.LblInfoContacts, ui.LblInfoWeb}) {
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->objectName()));
            QVERIFY2(label->height() >= label->sizeHint().height(), qPrintable(label->objectName()));
        }
        // Wrapped text needs more height the narrower its label is, so the description is measured
        // by the height it needs at its present width and not by its size hint.
        QVERIFY(ui.LblInfoDescr->height() >= ui.LblInfoDescr->heightForWidth(ui.LblInfoDescr->width()));
        for (QPushButton *button : {ui.cmdSysInfo, ui.cmdOK})
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->objectName()));
    }

    void enterAndEscCloseTheAboutWindow_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("okClicks");
        // Enter on either part of the keyboard presses the default button, which counts as one
        // click on OK. Esc rejects the dialog directly, so it closes without a click.
        QTest::newRow("enter") << int(Qt::Key_Return) << 1;
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << 1;
        QTest::newRow("esc") << int(Qt::Key_Escape) << 0;
    }
    void enterAndEscCloseTheAboutWindow()
    {
        QFETCH(int, key);
        QFETCH(int, okClicks);
        RecordingPresenter presenter;
        KorvaContext context(&presenter);
        FrmInfo_KORVA window(context);
        // Both spies are attached before the window is shown, so no signal can slip past them.
        QSignalSpy finished(&window, &QDialog::finished);
        QSignalSpy okClicked(window.ui().cmdOK, &QPushButton::clicked);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // A real key press goes to the widget with the focus and climbs to the dialog if that
        // widget does not use it. The key is sent the same way; the window itself is the target if
        // nothing has the focus.
        QWidget *focus = window.focusWidget() ? window.focusWidget() : &window;
        QTest::keyClick(focus, Qt::Key(key));

        // Exactly one signal: a key that both clicked OK and rejected the dialog would show up
        // here as two.
        QCOMPARE(finished.size(), 1);
        QVERIFY(!window.isVisible());
        QCOMPARE(okClicked.size(), okClicks);
        QVERIFY(presenter.shown.isEmpty());
    }

    void infoMenuOpensTheAboutWindow()
    {
        QTemporaryDir folder;
        RecordingPresenter presenter;
        KorvaContext context(&presenter);
        FrmConf_KORVA window(context, folder.path());
        QString seenCaption;
        // The window runs modally: it is looked for from inside its own event loop and closed there.
        QTimer closer;
        // The menu action does not return until the window closes, so no statement after it could
        // close the window. The timer fires in the window's event loop every 10 ms and repeats,
        // since the window may not be visible at the first tick. Hidden windows are also in the
        // list of top-level widgets, hence the check for visibility.
        connect(&closer, &QTimer::timeout, this, [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *about = qobject_cast<FrmInfo_KORVA *>(top); about && about->isVisible()) {
                    seenCaption = about->windowTitle();
                    about->ui().cmdOK->click();
                }
            }
        });
        closer.start(10);
        window.ui().MnuInformazioni->trigger();
        closer.stop();
        // The caption stays empty if no about window ever appeared, and the comparison fails. No
        // language was set, so this also shows that a new context starts in English.
        QCOMPARE(seenCaption, QStringLiteral("Conf_KORVA 4.5: Info"));
    }

    // --- System information ---

    void sysInfoLookups_data()
    {
        QTest::addColumn<QString>("pathValue");   // ValueUnset: the first lookup finds nothing
        QTest::addColumn<QString>("folderValue"); // ValueUnset; "<folder>": a folder; "" an empty value
        QTest::addColumn<QString>("programIn");   // "file", "folder" (a folder of that name) or "" (none)
        QTest::addColumn<bool>("startSucceeds");
        QTest::addColumn<QString>("expectedStart"); // "<program>" for the one in the folder
        QTest::addColumn<int>("folderLookups");
        QTest::addColumn<bool>("message");
        const QString unset = QString::fromLatin1(ValueUnset);
        const QString folder = QStringLiteral("<folder>");
        const QString path = QStringLiteral("/opt/sysinfo/bin/show-system");
        // The first variable decides alone once it is set. If its program does not start, or its
        // value is empty, the folder is not tried even though it holds a usable program: the
        // number of folder lookups stays 0 and the message appears.
        QTest::newRow("first found, used alone") << path << folder << "file" << true << path << 0 << false;
        QTest::newRow("first found, does not start") << path << folder << "file" << false << path << 0 << true;
        QTest::newRow("first empty") << QString() << folder << "file" << true << QString() << 0 << true;
        // With the first variable unset, the folder is looked up once and must contain the program
        // as a file. A folder of that name, no such entry, or an empty value all end in the
        // message without any attempt to start.
        QTest::newRow("second with its program") << unset << folder << "file" << true << "<program>" << 1 << false;
        QTest::newRow("second, program does not start")
            << unset << folder << "file" << false << "<program>" << 1 << true;
        QTest::newRow("second without its program") << unset << folder << "" << true << QString() << 1 << true;
        QTest::newRow("second, program is a folder") << unset << folder << "folder" << true << QString() << 1 << true;
        QTest::newRow("second empty") << unset << QString() << "" << true << QString() << 1 << true;
        QTest::newRow("neither") << unset << unset << "" << true << QString() << 1 << true;
    }
    void sysInfoLookups()
    {
        QFETCH(QString, pathValue);
        QFETCH(QString, folderValue);
        QFETCH(QString, programIn);
        QFETCH(bool, startSucceeds);
        QFETCH(QString, expectedStart);
        QFETCH(int, folderLookups);
        QFETCH(bool, message);
        QTemporaryDir tools;
        // The second variable names just a folder; this is the file name the program looks for
        // inside it.
        const QString program = QDir(tools.path()).filePath(QStringLiteral("korva-sysinfo"));
        if (programIn == QLatin1String("file"))
            QVERIFY(writeFile(program, "#!/bin/sh\n"));
        else if (programIn == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(program));

        ScopedVariable pathVariable(EnvironmentSysInfoLocator::PathVariable);
        ScopedVariable folderVariable(EnvironmentSysInfoLocator::FolderVariable);
        // No program of the desktop on the path: only the two variables count here.
        QTemporaryDir emptyBin;
        // Restored like the other two variables when the test ends. With the real PATH, the
        // "neither" row could find a system information program installed on the machine and no
        // message would come.
        ScopedVariable path("PATH");
        path.set(emptyBin.path());
        if (pathValue == QLatin1String(ValueUnset))
            pathVariable.unset();
        else
            pathVariable.set(pathValue);
        if (folderValue == QLatin1String(ValueUnset))
            folderVariable.unset();
        else
            folderVariable.set(folderValue == QLatin1String("<folder>") ? tools.path() : folderValue);

        // Through the window, in Italian: the message stays English.
        RecordingPresenter presenter;
        KorvaContext context(&presenter);
        context.setLanguageOffset(0);
        FrmInfo_KORVA window(context);
        auto locator = std::make_unique<RecordingLocator>();
        RecordingLocator *seen = locator.get();
        // The window already decides when to ask, so the answer has to be in place before the
        // button is clicked.
        seen->startSucceeds = startSucceeds;
        window.setSysInfoLocator(std::move(locator));
        window.show();

        window.ui().cmdSysInfo->click();

        // An empty expectation means that no start was attempted at all, which differs from a
        // start that failed: there the path is recorded and the message follows.
        const QStringList started =
            expectedStart.isEmpty()
                ? QStringList()
                : QStringList({expectedStart == QLatin1String("<program>") ? program : expectedStart});
        QCOMPARE(seen->started, started);
        QCOMPARE(seen->folderLookups, folderLookups);
        if (message) {
            QCOMPARE(presenter.shown.size(), 1);
            QCOMPARE(presenter.shown[0].text, QStringLiteral("System Information Is Unavailable At This Time"));
            QCOMPARE(presenter.shown[0].title, QStringLiteral("Conf_KORVA 4.5"));
            // Unlike the refusals of the help file, this message carries no icon.
            QCOMPARE(presenter.shown[0].icon, MessageIcon::None);
            QCOMPARE(presenter.shown[0].buttons, MessageButtons::Ok);
        } else {
            QVERIFY(presenter.shown.isEmpty());
        }
        // Success or failure, the about window stays open.
        QVERIFY(window.isVisible());
    }

    // With neither variable set, the first system information program of the desktop found on the PATH.
    void sysInfoFromTheDesktop_data()
    {
        QTest::addColumn<QStringList>("onPath");
        QTest::addColumn<QString>("folderValue"); // ValueUnset, or a folder without the program
        QTest::addColumn<QString>("expectedStart");
        QTest::addColumn<QStringList>("expectedArguments");
        const QString unset = QString::fromLatin1(ValueUnset);
        // The programs lie side by side in one folder, and the rows list them in another order
        // than they are preferred. The choice thus follows the program's own ranking: "hardinfo"
        // wins over the other three, and "kinfocenter" over "lshw-gtk".
        QTest::newRow("information centre and hardware lister")
            << QStringList{"kinfocenter", "lshw-gtk"} << unset << "kinfocenter" << QStringList{};
        QTest::newRow("all of them") << QStringList{"lshw-gtk", "gnome-control-center", "kinfocenter", "hardinfo"}
                                     << unset << "hardinfo" << QStringList{};
        // The one choice here that is started with an argument, which is why the arguments are
        // compared as well as the path.
        QTest::newRow("settings of the desktop")
            << QStringList{"gnome-control-center"} << unset << "gnome-control-center" << QStringList{"info-overview"};
        QTest::newRow("hardware lister") << QStringList{"lshw-gtk"} << unset << "lshw-gtk" << QStringList{};
        QTest::newRow("none") << QStringList{} << unset << QString() << QStringList{};
        // Naming a folder switches off the search on the PATH, so "kinfocenter" is not used
        // although it could be found. Any value here other than the unset marker makes the test
        // point the variable at an empty folder.
        QTest::newRow("a folder was named: it alone counts")
            << QStringList{"kinfocenter"} << "<empty folder>" << QString() << QStringList{};
    }
    void sysInfoFromTheDesktop()
    {
        QFETCH(QStringList, onPath);
        QFETCH(QString, folderValue);
        QFETCH(QString, expectedStart);
        QFETCH(QStringList, expectedArguments);
        QTemporaryDir bin;
        QTemporaryDir empty;
        for (const QString &name : onPath) {
            const QString program = bin.filePath(name);
            QVERIFY(writeFile(program, "#!/bin/sh\n"));
            // A newly written file is not executable, and a search for programs on the PATH can be
            // expected to pass over such files.
            QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        ScopedVariable path("PATH");
        // Replaces the whole PATH, so programs installed on the machine cannot influence the
        // choice.
        path.set(bin.path());
        ScopedVariable pathVariable(EnvironmentSysInfoLocator::PathVariable);
        ScopedVariable folderVariable(EnvironmentSysInfoLocator::FolderVariable);
        pathVariable.unset();
        if (folderValue == QLatin1String(ValueUnset))
            folderVariable.unset();
        else
            folderVariable.set(empty.path());
        RecordingPresenter presenter;
        KorvaContext context(&presenter);
        // The lookups are the real ones; just the start is recorded, so none of these scripts
        // runs.
        RecordingLocator locator;

        StartSysInfo(context, locator);

        if (expectedStart.isEmpty()) {
            QVERIFY(locator.started.isEmpty());
            QCOMPARE(presenter.shown.size(), 1);
            QCOMPARE(presenter.shown[0].text, QStringLiteral("System Information Is Unavailable At This Time"));
        } else {
            // The program is started by its full path and not by the bare name that was searched
            // for.
            QCOMPARE(locator.started, QStringList{bin.filePath(expectedStart)});
            QCOMPARE(locator.startArguments, QList<QStringList>{expectedArguments});
            QVERIFY(presenter.shown.isEmpty());
        }
    }

    // The program is really started, directly: characters that a shell would act on are part of its name.
    void sysInfoStartsTheProgramItself_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::newRow("plain name") << QStringLiteral("show-system") << true;
        // A shell would read this as two commands, "show system" and "touch injected", and the
        // second would create a file named "injected". Started directly, the whole text is one
        // file name and the script runs.
        QTest::newRow("name a shell would split") << QStringLiteral("show system; touch injected") << true;
        QTest::newRow("missing") << QStringLiteral("show-system") << false;
    }
    void sysInfoStartsTheProgramItself()
    {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        QTemporaryDir tools;
        const QString program = QDir(tools.path()).filePath(name);
        // The script creates an empty file named after its own path with ".ran" added, "$0" being
        // the path it was started by. For "show-system" that is "show-system.ran" in the same
        // folder.
        const QString marker = program + QStringLiteral(".ran");
        if (exists) {
            QVERIFY(writeFile(program, "#!/bin/sh\n: > \"$0.ran\"\n"));
            QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        ScopedVariable pathVariable(EnvironmentSysInfoLocator::PathVariable);
        ScopedVariable folderVariable(EnvironmentSysInfoLocator::FolderVariable);
        pathVariable.set(program);
        folderVariable.unset();
        // Makes the temporary folder the place where a stray "touch injected" would leave its
        // file, which is where the last check looks.
        ScopedWorkingDirectory inTools(tools.path());
        RecordingPresenter presenter;
        KorvaContext context(&presenter);
        // The real locator and not the recording one, so a process is really started.
        EnvironmentSysInfoLocator locator;

        StartSysInfo(context, locator);

        if (exists) {
            QVERIFY(presenter.shown.isEmpty());
            // The script runs in a process of its own and may finish after StartSysInfo has
            // returned, so the marker is waited for instead of being checked once.
            QVERIFY(waitUntil([&] { return QFile::exists(marker); }));
        } else {
            QCOMPARE(presenter.shown.size(), 1);
            QCOMPARE(presenter.shown[0].text, QStringLiteral("System Information Is Unavailable At This Time"));
        }
        QVERIFY(!QFile::exists(QDir(tools.path()).filePath(QStringLiteral("injected"))));
    }
};

// Supplies main() with the QApplication that the windows need and runs the test slots. The include
// after it brings in the generated meta-object code, needed because classes with Q_OBJECT are
// defined in this source and not in a header.
QTEST_MAIN(TstHelpAbout)
#include "tst_help_about.moc"
