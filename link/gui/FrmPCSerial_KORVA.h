#pragma once

#include "link/ports/PcSerialChoice.h"

#include <QDialog>
#include <memory>
#include <optional>

namespace Ui {
class FrmPCSerial_KORVA;
}
class KorvaContext;
class PortWatcher;
class QComboBox;
struct ProbeResult;
class PortLine;

// The window in which the user picks the PC's COM port and line settings. It lists the ports that can
// be opened, following adapters as they are plugged in and pulled out while it is open, names those
// present that cannot be opened, preselects the current settings, and on Conferma opens the port with
// the choice; only a successful opening makes the choice the program's settings and closes the window.
// It can also pin the chosen adapter to its Com number in the user's ports file.
class FrmPCSerial_KORVA : public QDialog
{
    Q_OBJECT

public:
    FrmPCSerial_KORVA(KorvaContext &context, PortLine &port, QWidget *parent = nullptr);
    ~FrmPCSerial_KORVA() override;

    Ui::FrmPCSerial_KORVA &ui() { return *m_ui; }

signals:
    // Conferma was pressed with a choice in every list; the port is opened with it next.
    void portChosen(const PcSerialChoice &choice);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void explainEmptyList();
    void fillWordLists();
    void fillPortList();
    // Lists the ports again after an adapter came or went, keeping the entry chosen while it is there.
    void refreshPortList();
    // Names the ports that are present but cannot be opened, and why, under the list.
    void showUnusablePorts();
    void preselect();
    // Selects the line settings that the ports file gives the chosen Com number, if it gives any.
    void selectPortsFileSettings();
    void warnAboutPortsFile();
    void onConfirm();
    void onFind();
    void onPin();
    // Selects the port at portIndex of the list and the baud rate at which the search found its device.
    void selectFound(int portIndex, const ProbeResult &found);
    // The choice shown in the lists; nothing (after telling the user) when a list has no entry selected.
    // The port list is left out when portNeeded is false.
    std::optional<PcSerialChoice> readChoice(bool portNeeded = true);

    std::unique_ptr<Ui::FrmPCSerial_KORVA> m_ui;
    KorvaContext &m_context;
    PortLine &m_port;
    bool m_explainOnShow = false; // the port list came out empty: say why once the window is up
    PortWatcher *m_watcher;       // keeps the port list in step with the adapters while the window is open
    bool m_searching = false;     // the find button's search holds the ports: no listing meanwhile
    bool m_changedWhileSearching = false;
};
