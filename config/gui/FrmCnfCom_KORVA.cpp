/*
 * Joins the generated form to ConfigWindow: the base receives the communication section, setupUi
 * creates the widgets, and only then can Load be given their pointers.
 */
#include "config/gui/FrmCnfCom_KORVA.h"

#include "ui_FrmCnfCom_KORVA.h"

FrmCnfCom_KORVA::FrmCnfCom_KORVA(KorvaContext &context, CommandExchange &exchange, QWidget *parent)
    : ConfigWindow(context, exchange, communicationSection(), parent), m_ui(std::make_unique<Ui::FrmCnfCom_KORVA>())
{
    m_ui->setupUi(this);
    Load({{m_ui->CmbBoxVEMLine, m_ui->CmbBoxVEMBaud, m_ui->CmbBoxVEMParity, m_ui->CmbBoxVEMStop, m_ui->CmbBoxVEMHnd,
           m_ui->TxtBoxVEMSla, m_ui->TxtBoxVEMTout},
          m_ui->CmdBtnSetCnf,
          m_ui->CmdBtnGetCnf,
          m_ui->CmdBtnSaveCnf,
          m_ui->CmdBtnLoadCnf,
          m_ui->CmdBtnEsci,
          m_ui->LblWaitCfg});
}

// Defined here, where the Ui class is complete, because unique_ptr needs the full type to delete
// it.
FrmCnfCom_KORVA::~FrmCnfCom_KORVA() = default;
