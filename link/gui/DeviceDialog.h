#pragma once

#include <QDialog>

class CommandExchange;
class KorvaContext;

// Base of the windows that talk to the device. While one of their sequences of exchanges runs, the
// window stays responsive, but a close request (title bar, Esc, an exit button) is only recorded and
// carried out once the sequence has ended; each sequence is started under a SequenceGuard, so no
// second one can start meanwhile.
class DeviceDialog : public QDialog
{
    Q_OBJECT

public:
    DeviceDialog(KorvaContext &context, CommandExchange &exchange, QWidget *parent = nullptr);

    bool closePending() const { return m_closePending; }

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

    KorvaContext &m_context;
    CommandExchange &m_exchange;

private:
    void closeIfPending();

    bool m_closePending = false;
};
