// Shows one window of the program, filled with real traffic from a simulated device, and saves a picture
// of it: korva_screenshots main|config|about it|en OUTPUT.png
#include "core/KorvaContext.h"
#include "app/gui/FrmConf_KORVA.h"
#include "app/gui/FrmInfo_KORVA.h"
#include "app/gui/ProgramIcon.h"
#include "config/gui/FrmCnfCom_KORVA.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Message boxes would stop an unattended run: they are written to the error output instead.
class PrintingPresenter : public MessagePresenter
{
public:
    int present(const QString &, const QString &text, MessageIcon, MessageButtons) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return MsgResultOk;
    }
};

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Starts the simulated device; its first output line is the path of its serial side.
QString startSimulator(QProcess &sim)
{
    sim.start(QStringLiteral(KORVA_SIM_PATH), {});
    if (!sim.waitForStarted(10000))
        return {};
    const QDeadlineTimer deadline(10000);
    while (!sim.canReadLine() && !deadline.hasExpired() && sim.state() == QProcess::Running)
        sim.waitForReadyRead(100);
    return QString::fromLocal8Bit(sim.readLine()).trimmed();
}

bool save(QWidget &window, const QString &output)
{
    window.show();
    window.raise();
    settle(400);
    if (!window.grab().save(output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setWindowIcon(ProgramIcon());
    const QStringList arguments = QApplication::arguments();
    const QStringList windows{QStringLiteral("main"), QStringLiteral("config"), QStringLiteral("about")};
    if (arguments.size() != 4 || !windows.contains(arguments[1])
        || (arguments[2] != QLatin1String("it") && arguments[2] != QLatin1String("en"))) {
        std::fprintf(stderr, "usage: korva_screenshots main|config|about it|en OUTPUT.png\n");
        return 2;
    }
    const QString &which = arguments[1];
    const QString &output = arguments[3];

    QTemporaryDir programFolder; // a settings file of its own, whatever the user's holds
    PrintingPresenter presenter;
    KorvaContext context(&presenter);
    FrmConf_KORVA mainWindow(context, programFolder.path());
    context.setLanguageOffset(arguments[2] == QLatin1String("it") ? 0 : 10000);
    mainWindow.Sel_Language();
    mainWindow.resize(760, 460);

    int status = 0;
    if (which == QLatin1String("about")) {
        FrmInfo_KORVA about(context, &mainWindow);
        status = save(about, output) ? 0 : 1;
    } else {
        // The device windows talk to a simulated device on Com1.
        QProcess sim;
        const QString simPath = startSimulator(sim);
        if (simPath.isEmpty()) {
            std::fprintf(stderr, "the simulated device did not start\n");
            return 1;
        }
        qputenv("KORVA_COM1", simPath.toLocal8Bit());
        if (!mainWindow.port().OpenPort(1, QStringLiteral("19200,N,8,1"), 0)) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(simPath));
            return 1;
        }
        context.PortReady = true;
        mainWindow.show();
        settle(200);
        if (which == QLatin1String("main")) {
            // A little real traffic for the log: the versions, the clock and the line type.
            for (const char *command : {"v", "t", "c"}) {
                BusyScope busy(context);
                mainWindow.exchange().CommandText = QString::fromLatin1(command);
                mainWindow.exchange().Transact();
            }
            status = save(mainWindow, output) ? 0 : 1;
        } else {
            FrmCnfCom_KORVA config(context, mainWindow.exchange(), &mainWindow);
            config.show();
            settle(200);
            if (auto *read = config.findChild<QPushButton *>(QStringLiteral("CmdBtnGetCnf")))
                read->click();
            status = save(config, output) ? 0 : 1;
        }
        mainWindow.port().close();
        sim.terminate();
        sim.waitForFinished(5000);
    }
    return status;
}
