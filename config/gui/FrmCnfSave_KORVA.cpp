/*
 * Joins the generated form to ConfigWindow for the saving section; setupUi must run before Load,
 * because it creates the widgets whose pointers Load receives.
 */
#include "config/gui/FrmCnfSave_KORVA.h"

#include "ui_FrmCnfSave_KORVA.h"

FrmCnfSave_KORVA::FrmCnfSave_KORVA(KorvaContext &context, CommandExchange &exchange, QWidget *parent)
    : ConfigWindow(context, exchange, savingSection(), parent), m_ui(std::make_unique<Ui::FrmCnfSave_KORVA>())
{
    m_ui->setupUi(this);
    Load({{m_ui->TxtBoxKORVAFile, m_ui->CmbBoxKORVADur, m_ui->CmbBoxKORVAAct, m_ui->TxtBoxKORVATGrp,
           m_ui->TxtBoxKORVALbl, m_ui->TxtBoxKORVAPrx, m_ui->TxtBoxKORVASfx},
          m_ui->CmdBtnSetCnf,
          m_ui->CmdBtnGetCnf,
          m_ui->CmdBtnSaveCnf,
          m_ui->CmdBtnLoadCnf,
          m_ui->CmdBtnEsci,
          m_ui->LblWaitCfg});
}

// The header only declares the Ui class, so the destructor that deletes it has to be defined here.
FrmCnfSave_KORVA::~FrmCnfSave_KORVA() = default;
