#include "app/gui/FrmInfo_KORVA.h"

#include "app/SysInfo.h"
#include "core/KorvaContext.h"
#include "core/ProgramVersion.h"
#include "core/gui/TranslateForm.h"
#include "ui_FrmInfo_KORVA.h"

FrmInfo_KORVA::FrmInfo_KORVA(KorvaContext &context, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::FrmInfo_KORVA>()), m_context(context)
{
    m_ui->setupUi(this);
    // A fixed dialog frame: a close box, no minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    TranslateForm(this, m_context);
    m_ui->LblInfoVer->setText(programVersion());

    // cmdOK is the default button, and Esc closes the dialog just as pressing it does.
    connect(m_ui->cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->cmdSysInfo, &QPushButton::clicked, this, &FrmInfo_KORVA::StartSysInfo);
    m_ui->cmdOK->setFocus();

    // Sized once for the texts of the current language, then fixed.
    adjustSize();
    setFixedSize(size());
}

FrmInfo_KORVA::~FrmInfo_KORVA() = default;

void FrmInfo_KORVA::setSysInfoLocator(std::unique_ptr<SysInfoLocator> locator)
{
    m_sysInfo = std::move(locator);
}

void FrmInfo_KORVA::StartSysInfo()
{
    if (!m_sysInfo)
        m_sysInfo = makeSystemSysInfoLocator();
    ::StartSysInfo(m_context, *m_sysInfo);
}
