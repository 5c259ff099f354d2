// Start-up of the graphical program up to its first shown window, and its peak memory.
#include "app/gui/FrmConf_KORVA.h"
#include "core/KorvaContext.h"
#include "core/gui/MessageBoxPresenter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

int main(int argc, char *argv[])
{
    // Starting the clock before QApplication is constructed makes Qt's own initialisation part of
    // the figure; whatever the loader does before main() is not.
    QElapsedTimer sinceMain;
    sinceMain.start();
    QApplication application(argc, argv);
    MessageBoxPresenter presenter;
    KorvaContext context(&presenter);
    QTemporaryDir folder;
    FrmConf_KORVA window(context, folder.path());
    window.show();
    // show() leaves events pending, so they are handled here before the clock is read.
    QCoreApplication::processEvents();
    const double shownMs = double(sinceMain.nsecsElapsed()) / 1e6;

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in KiB, so dividing by 1024 gives MiB.
    QTextStream(stdout) << "7. start-up to the first shown main window: " << shownMs << " ms from main(); peak memory "
                        << usage.ru_maxrss / 1024.0 << " MiB\n";
    return 0;
}
