#include "tools/shots/ShotSession.h"

#include "app/gui/FrmCommission_KORVA.h"
#include "app/gui/FrmConf_KORVA.h"
#include "app/gui/FrmInfo_KORVA.h"
#include "cli/CommissionBench.h"
#include "config/gui/FrmCnfCom_KORVA.h"
#include "config/gui/FrmCnfSave_KORVA.h"
#include "config/gui/FrmCompare_KORVA.h"
#include "core/FileChooser.h"
#include "core/KorvaContext.h"
#include "core/gui/MessageBoxPresenter.h"
#include "device/gui/FrmRtc_KORVA.h"
#include "device/gui/FrmStato_KORVA.h"
#include "device/gui/FrmVer_KORVA.h"
#include "link/gui/FrmPCSerial_KORVA.h"
#include "tools/SimulatorProcess.h"
#include "tools/shots/WindowPicture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

// A window must be up, and done with its exchanges, within this time; the bound is generous because the
// build may run under sanitizers on a busy machine. Only a fault ever waits that long.
constexpr int kWindowLimitMs = 30000;
constexpr int kPollMs = 10;

constexpr int kSerialConfirmedText = 215;
constexpr int kCommandErrorText = 105;

// Watches, from the event loop, for a modal window of a class to be shown and ready, and then hands it to an
// action; gives up, closing what stands in the way, when the limit passes first.
class ModalWatch
{
public:
    ModalWatch(const QMetaObject &windowClass, std::function<bool()> ready, std::function<void(QDialog &)> action)
        : m_windowClass(windowClass), m_ready(std::move(ready)), m_action(std::move(action)), m_deadline(kWindowLimitMs)
    {
        m_timer.setInterval(kPollMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }

    bool acted() const { return m_acted; }
    bool timedOut() const { return m_timedOut; }

private:
    void poll()
    {
        auto *window = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        const bool up = window && window->metaObject()->inherits(&m_windowClass) && window->isVisible();
        if (up && m_ready()) {
            m_timer.stop();
            m_acted = true;
            m_action(*window); // may run exchanges in loops of their own
        } else if (m_deadline.hasExpired()) {
            m_timer.stop();
            m_timedOut = true;
            if (window)
                window->reject();
        }
    }

    const QMetaObject &m_windowClass;
    std::function<bool()> m_ready;
    std::function<void(QDialog &)> m_action;
    QDeadlineTimer m_deadline;
    QTimer m_timer;
    bool m_acted = false;
    bool m_timedOut = false;
};

} // namespace

int ShotPresenter::present(const QString &title, const QString &text, MessageIcon icon, MessageButtons buttons)
{
    if (expected.isEmpty() || expected.first() != text) {
        unexpected.append(text);
        return MsgResultOk;
    }
    expected.removeFirst();
    if (!onNextBox)
        return MsgResultOk;
    // The real message box of the program, handed over while it is open.
    ModalWatch watch(
        QMessageBox::staticMetaObject, [] { return true; }, std::exchange(onNextBox, {}));
    const int result = MessageBoxPresenter().present(title, text, icon, buttons);
    if (!watch.acted())
        unexpected.append(text); // its box never came up to be handed over
    return result;
}

ShotSession::ShotSession(Language language, const QString &devicePath, const QString &simulatorPath,
                         const QString &outputFolder)
    : m_simulatorPath(simulatorPath), m_outputFolder(outputFolder)
{
    // The program's settings and port list come from this session alone: Com1 is the device, and no other
    // port of the machine that makes the pictures is listed.
    qputenv("XDG_CONFIG_HOME", m_programFolder.path().toLocal8Bit());
    qputenv("KORVA_COM1", devicePath.toLocal8Bit());
    for (int port = 2; port <= 16; ++port)
        qputenv(QByteArray("KORVA_COM") + QByteArray::number(port), QByteArray("/nonexistent/korva"));

    m_context = std::make_unique<KorvaContext>(&m_presenter);
    m_main = std::make_unique<FrmConf_KORVA>(*m_context, m_programFolder.path());
    m_context->setLanguageOffset(language == Language::Italian ? 0 : 10000);
    m_main->Sel_Language();
    m_main->show();
}

ShotSession::~ShotSession()
{
    if (m_context->PortReady)
        m_main->port().close();
}

const QStringList &ShotSession::pictureNames()
{
    static const QStringList names{
        QStringLiteral("pc_serial"),     QStringLiteral("versions"),      QStringLiteral("status"),
        QStringLiteral("clock"),         QStringLiteral("message_105"),   QStringLiteral("main_window"),
        QStringLiteral("comm_config"),   QStringLiteral("saving_config"), QStringLiteral("compare"),
        QStringLiteral("commissioning"), QStringLiteral("about"),
    };
    return names;
}

bool ShotSession::run()
{
    if (!m_programFolder.isValid())
        return fail(QStringLiteral("no temporary folder for the program's settings"));
    return pcSerial() && versions() && status() && clock() && mainWindow()
           && configuration("MnuCnfCom", FrmCnfCom_KORVA::staticMetaObject, QStringLiteral("comm_config"))
           && configuration("MnuCnfSave", FrmCnfSave_KORVA::staticMetaObject, QStringLiteral("saving_config"))
           && compare() && commissioning() && about();
}

bool ShotSession::pcSerial()
{
    m_scene = QStringLiteral("pc_serial");
    m_presenter.expected = {text(kSerialConfirmedText)};
    // Pictured as it opens, with the settings preselected, then confirmed: that opens the port (message 215
    // says so) and makes the device menus available for the windows that follow.
    return throughMenu("MnuSeriale", FrmPCSerial_KORVA::staticMetaObject, [this](QDialog &window) {
        picture(window, m_scene);
        click(window, "CmdBtnOk");
    });
}

bool ShotSession::versions()
{
    m_scene = QStringLiteral("versions");
    return throughMenu("MnuVersioni", FrmVer_KORVA::staticMetaObject,
                       [this](QDialog &window) { picture(window, m_scene); });
}

bool ShotSession::status()
{
    m_scene = QStringLiteral("status");
    return throughMenu("MnuStatErr", FrmStato_KORVA::staticMetaObject, [this](QDialog &window) {
        click(window, "CmdBtnGetStato");
        picture(window, m_scene);
    });
}

bool ShotSession::clock()
{
    m_scene = QStringLiteral("clock");
    return throughMenu("MnuOrologio", FrmRtc_KORVA::staticMetaObject, [this](QDialog &window) {
        click(window, "CmdBtnGetVEMRtc");
        picture(window, m_scene);
        if (!m_error.isEmpty())
            return;

        // A date that does not exist: the device refuses it, and the program says so with message 105.
        m_scene = QStringLiteral("message_105");
        auto *date = window.findChild<QLineEdit *>(QStringLiteral("TxtBoxDate"));
        if (!date) {
            fail(QStringLiteral("the clock window has no date box"));
            return;
        }
        date->setText(QStringLiteral("30/02/%1").arg(QDate::currentDate().year()));
        m_presenter.expected = {text(kCommandErrorText)};
        m_presenter.onNextBox = [this](QDialog &box) {
            picture(box, m_scene);
            box.accept();
        };
        click(window, "CmdBtnSetVEMRtc");
        if (m_error.isEmpty() && !m_presenter.expected.isEmpty())
            fail(QStringLiteral("the device accepted a date that does not exist"));
    });
}

bool ShotSession::mainWindow()
{
    // By now the traffic log holds the exchanges of the windows before: versions, status, clock, and the
    // refused setting of the clock.
    m_scene = QStringLiteral("main_window");
    picture(*m_main, m_scene);
    return keep();
}

bool ShotSession::configuration(const char *menuEntry, const QMetaObject &window, const QString &name)
{
    m_scene = name;
    return throughMenu(menuEntry, window, [this](QDialog &dialog) {
        click(dialog, "CmdBtnGetCnf");
        picture(dialog, m_scene);
    });
}

bool ShotSession::compare()
{
    m_scene = QStringLiteral("compare");
    // The plant's file in the text form, with two values unlike those of the device as it starts.
    const QString path = QDir(m_programFolder.path()).filePath(QStringLiteral("plant.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write("[communication]\nline = R\nbaud = 9600\nparity = N\nstop = 1\nhandshake = N\nslave = 1\n"
                      "timeout = 50\n[saving]\nfile = \\KORVA\\DATA.TXT\nduration = D\naction = N\n"
                      "group-time = 50\nlabel = PLANT-7\nprefix = \\d\\b\\h\\b\nsuffix = \\r\\n\n")
               < 0
        || !file.flush())
        return fail(QStringLiteral("cannot write %1").arg(path));
    file.close();
    // The file dialog answers with that file at once.
    struct PlantFile : FileChooser
    {
        QString path;
        Choice choose(const QString &, const QString &, const QString &) override { return {Outcome::Chosen, path}; }
    } chooser;
    chooser.path = path;
    return throughMenu("MnuCnfCompare", FrmCompare_KORVA::staticMetaObject, [this, &chooser](QDialog &dialog) {
        static_cast<FrmCompare_KORVA &>(dialog).setFileChooser(&chooser);
        click(dialog, "CmdBtnChooseFile");
        picture(dialog, m_scene);
    });
}

bool ShotSession::commissioning()
{
    m_scene = QStringLiteral("commissioning");
    // The plant's golden file gives every unit a label of its own; the record goes beside it.
    const QDir folder(m_programFolder.path());
    const QString golden = folder.filePath(QStringLiteral("golden.ini"));
    QFile file(golden);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write("[saving]\nfile = \\KORVA\\DATA.TXT\nduration = D\naction = N\ngroup-time = 50\n"
                      "label = PLANT-7\nprefix = \\d\\b\\h\\b\nsuffix = \\r\\n\n")
               < 0
        || !file.flush())
        return fail(QStringLiteral("cannot write %1").arg(golden));
    file.close();
    // Three units on Com2 to Com4: one as it comes, one at another rate, one with an old firmware.
    const QList<QStringList> unitOptions{{},
                                         {QStringLiteral("--line-baud"), QStringLiteral("9600")},
                                         {QStringLiteral("--firmware"), QStringLiteral("1.05")}};
    std::vector<std::unique_ptr<SimulatorProcess>> units;
    for (const QStringList &options : unitOptions) {
        units.push_back(std::make_unique<SimulatorProcess>());
        const QString path = units.back()->start(m_simulatorPath, options);
        if (path.isEmpty())
            return fail(QStringLiteral("a simulated unit did not start"));
        qputenv(QByteArray("KORVA_COM") + QByteArray::number(qsizetype(units.size()) + 1), path.toLocal8Bit());
    }
    const bool made =
        throughMenu("MnuCollaudo", FrmCommission_KORVA::staticMetaObject, [this, &folder, &golden](QDialog &dialog) {
            auto &window = static_cast<FrmCommission_KORVA &>(dialog);
            const auto type = [&window](const char *field, const QString &text) {
                if (auto *edit = window.findChild<QLineEdit *>(QString::fromLatin1(field)))
                    edit->setText(text);
            };
            type("TxtGolden", golden);
            type("TxtRecord", folder.filePath(QStringLiteral("B-17.jsonl")));
            type("TxtOperator", QStringLiteral("Ada Rossi"));
            type("TxtBatch", QStringLiteral("B-17"));
            type("TxtMinFirmware", QStringLiteral("2.00"));
            for (const char *choice : {"OptSaving", "ChkOnce"}) {
                if (auto *button = window.findChild<QAbstractButton *>(QString::fromLatin1(choice)))
                    button->setChecked(true);
            }
            click(window, "CmdBtnStart");
            const QDeadlineTimer limit(kWindowLimitMs);
            while (window.bench() && window.bench()->phase() != CommissionBench::Phase::Ended && !limit.hasExpired())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, kPollMs);
            if (!window.bench() || window.bench()->phase() != CommissionBench::Phase::Ended) {
                fail(QStringLiteral("the batch did not end within %1 s").arg(kWindowLimitMs / 1000));
                return;
            }
            if (window.bench()->passed() != 2 || window.bench()->failed() != 1) {
                fail(QStringLiteral("the batch ended with %1 passed and %2 failed, not 2 and 1")
                         .arg(window.bench()->passed())
                         .arg(window.bench()->failed()));
                return;
            }
            picture(window, m_scene);
        });
    for (int port = 2; port <= 4; ++port)
        qputenv(QByteArray("KORVA_COM") + QByteArray::number(port), QByteArray("/nonexistent/korva"));
    return made;
}

bool ShotSession::about()
{
    m_scene = QStringLiteral("about");
    return throughMenu("MnuInformazioni", FrmInfo_KORVA::staticMetaObject,
                       [this](QDialog &window) { picture(window, m_scene); });
}

bool ShotSession::throughMenu(const char *menuEntry, const QMetaObject &window,
                              const std::function<void(QDialog &)> &inside)
{
    auto *entry = m_main->findChild<QAction *>(QString::fromLatin1(menuEntry));
    if (!entry)
        return fail(QStringLiteral("the main window has no menu entry %1").arg(QString::fromLatin1(menuEntry)));
    if (!entry->isEnabled())
        return fail(QStringLiteral("the menu entry %1 is disabled").arg(QString::fromLatin1(menuEntry)));

    ModalWatch watch(
        window, [this] { return idle(); },
        [&inside](QDialog &dialog) {
            inside(dialog);
            if (dialog.isVisible())
                dialog.reject();
        });
    entry->trigger(); // returns once the modal window has closed again
    const QString className = QString::fromLatin1(window.className());
    if (watch.timedOut())
        return fail(QStringLiteral("%1 did not open, or did not finish its exchanges, within %2 s")
                        .arg(className)
                        .arg(kWindowLimitMs / 1000));
    if (!watch.acted())
        return fail(QStringLiteral("%1 did not open").arg(className));
    if (m_error.isEmpty() && !m_presenter.unexpected.isEmpty())
        fail(QStringLiteral("message \"%1\" appeared").arg(m_presenter.unexpected.join(QStringLiteral("\", \""))));
    if (m_error.isEmpty() && !m_presenter.expected.isEmpty())
        fail(QStringLiteral("message \"%1\" did not appear").arg(m_presenter.expected.join(QStringLiteral("\", \""))));
    return keep();
}

void ShotSession::click(QWidget &window, const char *button)
{
    auto *control = window.findChild<QPushButton *>(QString::fromLatin1(button));
    if (!control) {
        fail(QStringLiteral("%1 has no button %2")
                 .arg(QString::fromLatin1(window.metaObject()->className()), QString::fromLatin1(button)));
        return;
    }
    control->click(); // runs the button's sequence of exchanges to its end
}

void ShotSession::picture(QWidget &window, const QString &name)
{
    // A window that showed a message on the way has not shown what it should: no picture of it is kept.
    if (!m_error.isEmpty())
        return;
    if (!m_presenter.unexpected.isEmpty()) {
        fail(QStringLiteral("message \"%1\" appeared").arg(m_presenter.unexpected.join(QStringLiteral("\", \""))));
        return;
    }
    m_taken.append({name, WindowPicture(window)});
}

bool ShotSession::keep()
{
    const QList<QPair<QString, QImage>> taken = std::exchange(m_taken, {});
    if (!m_error.isEmpty())
        return false;
    for (const auto &[name, image] : taken) {
        QString error;
        if (!SavePicture(image, QDir(m_outputFolder).filePath(name + QStringLiteral(".png")), error)) {
            m_scene = name;
            return fail(error);
        }
    }
    return true;
}

bool ShotSession::idle() const
{
    return !m_main->exchange().sequenceRunning();
}

QString ShotSession::text(int id) const
{
    return m_context->textOrEmpty(id);
}
bool ShotSession::fail(const QString &reason)
{
    if (m_error.isEmpty())
        m_error = QStringLiteral("%1: %2").arg(m_scene, reason);
    return false;
}
