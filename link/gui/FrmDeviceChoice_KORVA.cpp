/*
 * Shows the device lines in a list and ends accepted by the OK button or by activating a line;
 * chosenRow then turns the dialog's result into a row.
 */
#include "link/gui/FrmDeviceChoice_KORVA.h"

#include "core/KorvaContext.h"
#include "core/gui/TranslateForm.h"
#include "ui_FrmDeviceChoice_KORVA.h"

FrmDeviceChoice_KORVA::FrmDeviceChoice_KORVA(const KorvaContext &context, const QStringList &devices, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::FrmDeviceChoice_KORVA>())
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    TranslateForm(this, context);
    m_ui->LstDevices->addItems(devices);
    m_ui->LstDevices->setCurrentRow(0);
    connect(m_ui->CmdBtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->CmdBtnKo, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->LstDevices, &QListWidget::itemActivated, this, &QDialog::accept);
}

// Defined here because unique_ptr needs the complete Ui type to delete it.
FrmDeviceChoice_KORVA::~FrmDeviceChoice_KORVA() = default;

int FrmDeviceChoice_KORVA::chosenRow() const
{
    // The result is checked first because row 0 is preselected: a cancelled window would otherwise
    // report it as chosen.
    return result() == QDialog::Accepted ? m_ui->LstDevices->currentRow() : -1;
}
