#include "app/gui/FrmConf_KORVA.h"
#include "app/gui/ProgramIcon.h"
#include "core/KorvaContext.h"
#include "core/gui/MessageBoxPresenter.h"

#include <QApplication>

int main(int argc, char *argv[])
{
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
