#pragma once

#include "core/Messages.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class FrmConf_KORVA;
class KorvaContext;
class QAction;
class QDialog;
class QWidget;
struct QMetaObject;

// Records the messages that the program shows. Those that a step expects pass (the step may ask to see the
// next one as a real message box, handed to a callback while it is open); any other one is a fault.
class ShotPresenter : public MessagePresenter
{
public:
    int present(const QString &title, const QString &text, MessageIcon icon, MessageButtons buttons) override;

    QStringList expected;   // the texts that the running step is meant to show, in order
    QStringList unexpected; // every other text shown
    std::function<void(QDialog &)> onNextBox;
};

// Makes the pictures of every window of the program in one language, as a user would see them: the windows
// are opened from the main window's menus and driven by their own buttons, against the device on the path
// given, which the program knows as Com1 (the simulated device korva-sim, as a rule).
class ShotSession
{
public:
    enum class Language { Italian, English };

    // simulatorPath: the simulated device's program, which the commissioning scene starts as units of
    // its own.
    ShotSession(Language language, const QString &devicePath, const QString &simulatorPath,
                const QString &outputFolder);
    ~ShotSession();

    // Makes the pictures in the order of pictureNames() and stops at the first that cannot be made; a
    // picture is written only when its window showed what it should and the scene went as it should.
    bool run();
    // The picture that could not be made, and why.
    QString error() const { return m_error; }

    // The files that run() writes into the output folder, NAME.png, in the order in which they are made.
    static const QStringList &pictureNames();

private:
    bool pcSerial();
    bool versions();
    bool status();
    bool clock();
    bool mainWindow();
    bool configuration(const char *menuEntry, const QMetaObject &window, const QString &name);
    // The compare window, the device beside a file of the plant's with two values unlike the device's.
    bool compare();
    // The commissioning window after a batch of three units of its own, two passed and one failed.
    bool commissioning();
    bool about();

    // Opens a window from its menu entry and, once it is up and no exchange runs, lets `inside` act on it;
    // the window is then closed.
    bool throughMenu(const char *menuEntry, const QMetaObject &window, const std::function<void(QDialog &)> &inside);
    void click(QWidget &window, const char *button);
    // Takes the picture of a window; keep() writes the pictures taken once the scene has gone as it should.
    void picture(QWidget &window, const QString &name);
    bool keep();
    bool idle() const;
    QString text(int id) const;
    bool fail(const QString &reason);

    QTemporaryDir m_programFolder; // a settings file of its own, whatever the user's holds
    QString m_simulatorPath;
    QString m_outputFolder;
    ShotPresenter m_presenter;
    std::unique_ptr<KorvaContext> m_context;
    std::unique_ptr<FrmConf_KORVA> m_main;
    QString m_scene; // the picture being made, for the error text
    QList<QPair<QString, QImage>> m_taken;
    QString m_error;
};
