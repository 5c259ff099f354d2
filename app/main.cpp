#include "app/KorvaContext.h"
#include "app/gui/FrmConf_KORVA.h"
#include "app/gui/MessageBoxPresenter.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    MessageBoxPresenter presenter;
    KorvaContext context(&presenter);
    FrmConf_KORVA window(context, QCoreApplication::applicationDirPath());
    window.show();
    return application.exec();
}
