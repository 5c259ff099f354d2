#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>

namespace Ui {
class FrmDeviceChoice_KORVA;
}
class KorvaContext;

// The devices that a search found, one line each, for the user to pick one: the search never picks
// among several units by itself. The first line is selected when the window opens.
class FrmDeviceChoice_KORVA : public QDialog
{
    Q_OBJECT

public:
    FrmDeviceChoice_KORVA(const KorvaContext &context, const QStringList &devices, QWidget *parent = nullptr);
    ~FrmDeviceChoice_KORVA() override;

    // The line chosen, once the window has been accepted; -1 otherwise.
    int chosenRow() const;

    Ui::FrmDeviceChoice_KORVA &ui() { return *m_ui; }

private:
    std::unique_ptr<Ui::FrmDeviceChoice_KORVA> m_ui;
};
