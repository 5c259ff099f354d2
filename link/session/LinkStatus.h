#pragma once

#include "link/session/LinkSession.h"

#include <QObject>
#include <QString>

class KorvaContext;

// What the main window's status line says of the link session: the port in use with its device path and
// line settings, and how things stand with the device. Its text is made afresh in the current language
// each time it is asked for.
class LinkStatus : public QObject
{
    Q_OBJECT

public:
    LinkStatus(const KorvaContext &context, const LinkSession &session, QObject *parent = nullptr);

    // The whole line in the current language, and its part that tells the state.
    QString text() const;
    QString stateText() const;

signals:
    void changed();

private:
    QString failureText() const;

    const KorvaContext &m_context;
    const LinkSession &m_session;
};
