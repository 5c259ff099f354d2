#pragma once

#include "device/StatusWord.h"
#include "link/gui/DeviceDialog.h"

#include <QList>
#include <array>
#include <memory>
#include <span>

namespace Ui {
class FrmStato_KORVA;
}
class QCheckBox;
class QLineEdit;

// Reads the device's general and disk status words ("z") and shows each in decimal, in hexadecimal and
// as one tick box per defined bit; asks the device to clear its errors ("Z"). The display parts stay
// greyed until the first accepted reading and are never greyed again while the window is open.
class FrmStato_KORVA : public DeviceDialog
{
    Q_OBJECT

public:
    FrmStato_KORVA(KorvaContext &context, CommandExchange &exchange, QWidget *parent = nullptr);
    ~FrmStato_KORVA() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onCmdBtnGetStato();
    void onCmdBtnClrErr();
    // The headings, labels, text boxes and tick boxes, in the order in which they are enabled.
    QList<QWidget *> displayParts() const;
    static void showWord(const StatusWord &word, QLineEdit *decimal, QLineEdit *hex, std::span<QCheckBox *const> boxes);

    std::unique_ptr<Ui::FrmStato_KORVA> m_ui;
    // The tick boxes in bit order: the general status's bits 0 to 11, the disk status's bits 0 to 9.
    std::array<QCheckBox *, StatusWord::GeneralBitCount> m_chBoxStGen{};
    std::array<QCheckBox *, StatusWord::DiskBitCount> m_chBoxStDsk{};
};
