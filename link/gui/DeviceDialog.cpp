/*
 * Postpones closing while the context is Busy: reject and closeEvent both record the request in
 * m_closePending, and becameIdle runs closeIfPending, which carries it out.
 */
#include "link/gui/DeviceDialog.h"

#include "core/KorvaContext.h"

#include <QCloseEvent>

DeviceDialog::DeviceDialog(KorvaContext &context, CommandExchange &exchange, QWidget *parent)
    : QDialog(parent), m_context(context), m_exchange(exchange)
{
    // The device windows have a title, a close box and no maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    connect(&m_context, &KorvaContext::becameIdle, this, &DeviceDialog::closeIfPending);
}

void DeviceDialog::reject()
{
    if (m_context.Busy()) {
        m_closePending = true;
        return;
    }
    QDialog::reject();
}

void DeviceDialog::closeEvent(QCloseEvent *event)
{
    if (m_context.Busy()) {
        m_closePending = true;
        // An ignored close event keeps the window open.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void DeviceDialog::closeIfPending()
{
    if (m_closePending) {
        // Cleared first, so one recorded request closes the window once.
        m_closePending = false;
        // Calls the base directly, past the Busy check in this class's reject.
        QDialog::reject();
    }
}
