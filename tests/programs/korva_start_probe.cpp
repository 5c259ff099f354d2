// Starts the program's main window exactly as the program does, from the folder this file's executable
// lies in, and reports on standard output what a test needs to see: the language read at start-up, every
// message box shown, and where the settings went. With "italian" or "english" as argument it then
// chooses that language from the menu, as a user would. Built for the suites only.
#include "app/gui/FrmConf_KORVA.h"
#include "core/KorvaContext.h"
#include "core/SettingsLocation.h"
#include "tests/support/TestSupport.h"
#include "ui_FrmConf_KORVA.h"

#include <QAction>
#include <QApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    RecordingPresenter presenter;
    KorvaContext context(&presenter);
    FrmConf_KORVA window(context, QCoreApplication::applicationDirPath());

    QTextStream out(stdout);
    out << "start language " << context.LanguageOffset() << " port " << context.Settings.PcPort << '\n';
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.contains(QStringLiteral("italian")))
        window.ui().MnuItaliano->trigger();
    if (arguments.contains(QStringLiteral("english")))
        window.ui().MnuInglese->trigger();
    for (const RecordingPresenter::Shown &box : presenter.shown)
        out << "message " << box.text << '\n';
    out << "settings folder " << settingsFolder(context.AppFolder) << '\n';
    return 0;
}
