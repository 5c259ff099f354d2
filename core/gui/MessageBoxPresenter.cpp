/*
 * Maps the program's icon and button choices to a Qt message box, blocks until it is answered, and
 * reduces the answer to OK or Cancel.
 */
#include "core/gui/MessageBoxPresenter.h"

#include <QApplication>
#include <QMessageBox>

int MessageBoxPresenter::present(const QString &title, const QString &text, MessageIcon icon, MessageButtons buttons)
{
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    switch (icon) {
    case MessageIcon::None: boxIcon = QMessageBox::NoIcon; break;
    case MessageIcon::Error: boxIcon = QMessageBox::Critical; break;
    case MessageIcon::Warning: boxIcon = QMessageBox::Warning; break;
    case MessageIcon::Information: boxIcon = QMessageBox::Information; break;
    case MessageIcon::Question: boxIcon = QMessageBox::Question; break;
    }
    QMessageBox box(boxIcon, title, text,
                    buttons == MessageButtons::OkCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Ok);
    // Escape counts as Cancel when that button exists; with OK alone Qt makes it the escape
    // button, so the result is MsgResultOk.
    return box.exec() == QMessageBox::Ok ? MsgResultOk : MsgResultCancel;
}
