// korva-sim: a simulated KORVA board on a pseudo-terminal, for trying, demonstrating and testing the
// programs without hardware. See --help.

#include "sim/PseudoTerminal.h"
#include "sim/SimDevice.h"
#include "sim/SimOptions.h"
#include "sim/SimResponder.h"
#include "sim/SimServer.h"
#include "sim/StateFile.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Global because a signal handler gets no context argument; it stays -1 until installStopSignals
// has made the pipe.
int stopWriteFd = -1;

// May interrupt any code, so it only calls write(), which is async-signal-safe. The pipe is
// non-blocking: when it is full the write fails at once, which is harmless, since unread bytes
// already wake the loop.
extern "C" void requestStop(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(stopWriteFd, &byte, 1);
}

// SIGINT, SIGTERM and SIGHUP wake the I/O loop through a pipe, so that it ends cleanly and removes the link.
bool installStopSignals(int *stopReadFd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    *stopReadFd = fds[0];
    // Set before the handlers are registered, so that a signal arriving at once finds a valid
    // descriptor.
    stopWriteFd = fds[1];
    struct sigaction action
    {
    };
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        if (::sigaction(signal, &action, nullptr) != 0)
            return false;
    }
    // Writing to a pipe whose reader has gone then fails with EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

// Returns the exit status 1, so that main can report and leave in one statement; bad arguments
// exit with 2 instead.
int fail(const QString &message)
{
    std::fprintf(stderr, "korva-sim: %s\n", qPrintable(message));
    return 1;
}

void printLog(const QString &line)
{
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korva-sim"));

    SimOptions options;
    QString error;
    if (!parseSimOptions(QCoreApplication::arguments(), &options, &error)) {
        std::fprintf(stderr, "korva-sim: %s\nTry korva-sim --help.\n", qPrintable(error));
        return 2;
    }
    if (options.help) {
        std::fputs(simHelpText().toLocal8Bit().constData(), stdout);
        return 0;
    }

    SimDevice device{DeviceClock(&QDateTime::currentDateTime, options.clockOffsetSeconds)};
    device.setVersions(options.hardwareVersion, options.firmwareVersion);
    device.setStatus(options.generalStatus, options.diskStatus);

    // The state file is read and written once at start, so that a path that cannot be kept fails now
    // rather than at the first write.
    const StateFile stateFile(options.statePath);
    if (!options.statePath.isEmpty()) {
        DeviceParameters parameters;
        QStringList warnings;
        if (!stateFile.load(parameters, &warnings, &error))
            return fail(error);
        for (const QString &warning : warnings)
            std::fprintf(stderr, "korva-sim: %s\n", qPrintable(warning));
        if (!stateFile.save(parameters, &error))
            return fail(error);
        device.setParameters(parameters);
        // Installed after setParameters, so the loaded values are not saved again. The captured
        // references stay valid because both objects live until main returns. A failed save is
        // only reported, and the simulation goes on.
        device.setParametersChangedHandler([&device, &stateFile] {
            QString saveError;
            if (!stateFile.save(device.parameters(), &saveError))
                std::fprintf(stderr, "korva-sim: %s\n", qPrintable(saveError));
        });
    }

    PseudoTerminal terminal;
    if (!terminal.open(&error))
        return fail(error);
    // Declared after the terminal, so it is destroyed first, while the terminal it points to still
    // exists.
    PortLink link;
    if (!options.linkPath.isEmpty() && !link.create(options.linkPath, terminal.slavePath(), &error))
        return fail(error);
    int stopReadFd = -1;
    if (!installStopSignals(&stopReadFd))
        return fail(QStringLiteral("cannot install the signal handlers"));

    // Printed once the link and the signal handlers are in place, so a script that reads this line
    // can connect or stop the program straight away. Without the flush the path would sit in the
    // buffer when stdout is a pipe. Log lines go to stderr and never mix with it.
    std::printf("%s\n", terminal.slavePath().toLocal8Bit().constData());
    std::fflush(stdout);

    SimResponder responder(device, options.faults, options.log ? SimResponder::LogSink(printLog) : nullptr);
    SimServer server(terminal, responder, options.faults);
    if (!server.run(stopReadFd, &error))
        return fail(error);
    return 0;
}
