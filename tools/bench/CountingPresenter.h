#pragma once

#include "core/Messages.h"

// Answers every message box at once with OK and counts them: a bench must never wait on a box.
class CountingPresenter : public MessagePresenter
{
public:
    int present(const QString &, const QString &, MessageIcon, MessageButtons) override
    {
        ++shown;
        return MsgResultOk;
    }
    int shown = 0;
};
