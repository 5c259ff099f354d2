// korva_shots: makes what the manuals and the README show of the program, from the program itself.
//
//   korva_shots OUTPUT_FOLDER
//
// writes OUTPUT_FOLDER/it/NAME.png and OUTPUT_FOLDER/en/NAME.png, a picture of every window in each
// language, and OUTPUT_FOLDER/cli_session.md, a terminal session with korva-cli. Everything is made against
// simulated devices, on the offscreen platform, so no display and no hardware are needed. When anything
// cannot be made the program says what on its error output and ends with status 1.
#include "app/gui/ProgramIcon.h"
#include "tools/SimulatorProcess.h"
#include "tools/shots/CliSession.h"
#include "tools/shots/ShotSession.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

// Status bits that a technician meets, set at the simulated device's start so that the status window and
// the session have something to show: general status bits 1, 8 and 11, disk status bit 5. The captions of
// the manuals' pictures name these values.
const QStringList kDeviceOptions{QStringLiteral("--general-status"), QStringLiteral("2306"),
                                 QStringLiteral("--disk-status"), QStringLiteral("32")};

int fail(const QString &message)
{
    std::fprintf(stderr, "korva_shots: %s\n", qPrintable(message));
    return 1;
}

// Makes a folder empty, so that a picture that can no longer be made does not survive from an earlier run.
bool emptyFolder(const QString &path)
{
    QDir folder(path);
    return folder.removeRecursively() && folder.mkpath(QStringLiteral("."));
}

int makePictures(ShotSession::Language language, const QString &folder)
{
    if (!emptyFolder(folder))
        return fail(QStringLiteral("cannot make the folder %1").arg(folder));
    SimulatorProcess device; // stops with this part of the work
    const QString devicePath = device.start(QStringLiteral(KORVA_SIM_PATH), kDeviceOptions);
    if (devicePath.isEmpty())
        return fail(QStringLiteral("the simulated device did not start"));
    ShotSession session(language, devicePath, QStringLiteral(KORVA_SIM_PATH), folder);
    if (!session.run())
        return fail(QStringLiteral("%1: cannot make the picture %2").arg(QDir(folder).dirName(), session.error()));
    return 0;
}

int makeCliSession(const QString &path)
{
    QFile::remove(path);
    SimulatorProcess device; // stops with this part of the work
    const QString devicePath = device.start(QStringLiteral(KORVA_SIM_PATH), kDeviceOptions);
    if (devicePath.isEmpty())
        return fail(QStringLiteral("the simulated device did not start"));
    CliSession session(QStringLiteral(KORVA_CLI_PATH), devicePath);
    if (!session.run())
        return fail(QStringLiteral("cannot make the korva-cli session: %1").arg(session.error()));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(session.markdown().toUtf8()) < 0 || !file.flush())
        return fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Drawn at twice the screen's resolution, so that the pictures stay sharp on paper.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", "2");
    QApplication application(argc, argv);
    QApplication::setWindowIcon(ProgramIcon());

    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: korva_shots OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir output(arguments[1]);
    if (int status = makePictures(ShotSession::Language::Italian, output.filePath(QStringLiteral("it"))))
        return status;
    if (int status = makePictures(ShotSession::Language::English, output.filePath(QStringLiteral("en"))))
        return status;
    return makeCliSession(output.filePath(QStringLiteral("cli_session.md")));
}
