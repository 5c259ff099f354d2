#pragma once

#include "core/Messages.h"

class QWidget;

// Shows messages as modal message boxes over the program's active window.
class MessageBoxPresenter : public MessagePresenter
{
public:
    int present(const QString &title, const QString &text, MessageIcon icon, MessageButtons buttons) override;
};
