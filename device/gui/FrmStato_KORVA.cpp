/*
 * Lets the user fetch two status words from the device and see them as numbers and tick boxes, or
 * ask the device to clear its errors. Each button handler first takes a sequence guard on the
 * shared exchange and gives up if the guard tests false. A reading reaches the widgets only after
 * it has arrived and passed its validity check, so a failed attempt leaves the earlier display
 * whole. The tick boxes are changed from code alone, because an event filter swallows the user's
 * input to them.
 */
#include "device/gui/FrmStato_KORVA.h"

#include "core/KorvaContext.h"
#include "core/ProgramTexts.h"
#include "core/TextIds.h"
#include "core/gui/TranslateForm.h"
#include "device/DeviceCommands.h"
#include "link/exchange/SequenceGuard.h"
#include "ui_FrmStato_KORVA.h"

#include <QEvent>

FrmStato_KORVA::FrmStato_KORVA(KorvaContext &context, CommandExchange &exchange, QWidget *parent)
    : DeviceDialog(context, exchange, parent), m_ui(std::make_unique<Ui::FrmStato_KORVA>())
{
    // Creates the widgets, so it must run before their pointers are copied into the arrays below.
    m_ui->setupUi(this);
    // The place in the array is the bit number that showWord() tests, so swapping two entries
    // would show the wrong bit. A missing entry would stay null and crash the loops below.
    m_chBoxStGen = {m_ui->ChBoxStGen_0, m_ui->ChBoxStGen_1, m_ui->ChBoxStGen_2,  m_ui->ChBoxStGen_3,
                    m_ui->ChBoxStGen_4, m_ui->ChBoxStGen_5, m_ui->ChBoxStGen_6,  m_ui->ChBoxStGen_7,
                    m_ui->ChBoxStGen_8, m_ui->ChBoxStGen_9, m_ui->ChBoxStGen_10, m_ui->ChBoxStGen_11};
    m_chBoxStDsk = {m_ui->ChBoxStDsk_0, m_ui->ChBoxStDsk_1, m_ui->ChBoxStDsk_2, m_ui->ChBoxStDsk_3, m_ui->ChBoxStDsk_4,
                    m_ui->ChBoxStDsk_5, m_ui->ChBoxStDsk_6, m_ui->ChBoxStDsk_7, m_ui->ChBoxStDsk_8, m_ui->ChBoxStDsk_9};
    // The tick boxes report the device: the user's clicks and keys must not make them say otherwise.
    for (QCheckBox *box : m_chBoxStGen)
        box->installEventFilter(this);
    for (QCheckBox *box : m_chBoxStDsk)
        box->installEventFilter(this);

    TranslateForm(this, m_context);
    connect(m_ui->CmdBtnGetStato, &QPushButton::clicked, this, &FrmStato_KORVA::onCmdBtnGetStato);
    connect(m_ui->CmdBtnClrErr, &QPushButton::clicked, this, &FrmStato_KORVA::onCmdBtnClrErr);
    connect(m_ui->CmdBtnEsci, &QPushButton::clicked, this, &DeviceDialog::reject);
}

// Defined here, where the Ui class is complete, as the unique_ptr needs that to delete it.
FrmStato_KORVA::~FrmStato_KORVA() = default;

QList<QWidget *> FrmStato_KORVA::displayParts() const
{
    QList<QWidget *> parts{m_ui->LblStGen, m_ui->LblStGenDec, m_ui->TxtBoxStGenDec, m_ui->LblStGenHex,
                           m_ui->TxtBoxStGenHex};
    parts.append(QList<QWidget *>(m_chBoxStGen.begin(), m_chBoxStGen.end()));
    parts.append({m_ui->LblStDsk, m_ui->LblStDskDec, m_ui->TxtBoxStDskDec, m_ui->LblStDskHex, m_ui->TxtBoxStDskHex});
    parts.append(QList<QWidget *>(m_chBoxStDsk.begin(), m_chBoxStDsk.end()));
    return parts;
}

// Returning true ends the event before the box sees it. showWord() still works, since setChecked()
// does not go through mouse or key events.
bool FrmStato_KORVA::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: return true; // only the tick boxes are watched
    default: return DeviceDialog::eventFilter(watched, event);
    }
}

void FrmStato_KORVA::onCmdBtnGetStato()
{
    const SequenceGuard sequence(m_exchange);
    if (!sequence)
        return;
    const auto reading = DeviceCommands::readStatus(m_exchange);
    if (!reading)
        return; // refused or silent: the display stays as it was
    if (!reading->isValid()) {
        // A number that no 16-bit word can hold would show bits the device never set: the reading is
        // reported and the display keeps the last good one.
        const bool generalBad = !reading->general.word;
        // When both words are bad, only the general one is reported.
        const QString wordName = m_context.textOrEmpty(generalBad ? TextId::GeneralStatus : TextId::DiskStatus);
        const QString &field = generalBad ? reading->general.text : reading->disk.text;
        m_context.showMessage(ProgramTexts::statusOutOfRange(m_context, wordName, field), MessageIcon::Error);
        return;
    }
    // Reached only with a valid reading; repeating it on later readings changes nothing.
    for (QWidget *part : displayParts())
        part->setEnabled(true);
    showWord(*reading->general.word, m_ui->TxtBoxStGenDec, m_ui->TxtBoxStGenHex, m_chBoxStGen);
    showWord(*reading->disk.word, m_ui->TxtBoxStDskDec, m_ui->TxtBoxStDskHex, m_chBoxStDsk);
}

void FrmStato_KORVA::onCmdBtnClrErr()
{
    const SequenceGuard sequence(m_exchange);
    if (!sequence)
        return;
    // Only the device's answer matters; the display keeps the last reading until the next one.
    DeviceCommands::clearErrors(m_exchange);
}

void FrmStato_KORVA::showWord(const StatusWord &word, QLineEdit *decimal, QLineEdit *hex,
                              std::span<QCheckBox *const> boxes)
{
    decimal->setText(word.decimalText());
    hex->setText(word.hexText());
    // Bits beyond the last box appear only in the numbers: with ten boxes, 1029 (1024 + 4 + 1)
    // ticks boxes 0 and 2, and bit 10 has no box. Boxes whose bit is clear are unticked, so
    // nothing remains from the previous reading.
    for (int bit = 0; bit < int(boxes.size()); ++bit)
        boxes[bit]->setChecked(word.isSet(bit));
}
