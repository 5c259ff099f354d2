#include "app/gui/FrmConf_KORVA.h"
#include "app/gui/ProgramIcon.h"
#include "app/gui/ReportCommand.h"
#include "core/KorvaContext.h"
#include "core/ProgramVersion.h"
#include "core/gui/MessageBoxPresenter.h"

#include <QApplication>

#include <cstdio>
#include <optional>

namespace {

// The program's own options, answered before the window system is reached, so that they work without a
// display. Anything else on the command line is left to Qt (-platform, -style...).
std::optional<QString> optionAnswer(int argc, char *argv[])
{
    if (argc != 2)
        return std::nullopt;
    const QLatin1StringView option(argv[1]);
    if (option == QLatin1StringView("--version"))
        return versionText(QStringLiteral("conf_korva"));
    if (option == QLatin1StringView("--help"))
        return QStringLiteral("Usage: conf_korva [--help | --version | --report RECORD.jsonl REPORT.pdf [--unit N]]\n"
                              "\n"
                              "Configures and inspects a KORVA data logger (VEM 02 board) over a serial line, in a\n"
                              "window. korva-cli does the same from a shell.\n"
                              "\n"
                              "  --help     this help\n"
                              "  --version  the program's version\n"
                              "  --report   makes the PDF report of a commissioning batch from the JSON Lines record\n"
                              "             that korva-cli commission keeps, in the language of the settings file,\n"
                              "             without a window\n"
                              "  --unit     with --report: the report of the batch's unit N alone, with every value\n"
                              "             before and after\n");
    return std::nullopt;
}

} // namespace

int main(int argc, char *argv[])
{
    if (const std::optional<QString> answer = optionAnswer(argc, argv)) {
        std::fputs(answer->toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (ReportCommand::isAsked(argc, argv)) {
        // No window is shown: the report needs fonts, not a display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication application(argc, argv);
        return ReportCommand::run(QCoreApplication::arguments());
    }
    QApplication application(argc, argv);
    // Every window carries the program icon; the desktop entry of an installed copy has the same name.
    QApplication::setWindowIcon(ProgramIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("conf_korva"));
    MessageBoxPresenter presenter;
    KorvaContext context(&presenter);
    FrmConf_KORVA window(context, QCoreApplication::applicationDirPath());
    window.show();
    return application.exec();
}
