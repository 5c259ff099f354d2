#pragma once

#include <QString>

// What a message box looks like; the icon tells the kind of message.
enum class MessageIcon { None, Error, Warning, Information, Question };
enum class MessageButtons { Ok, OkCancel };

// Button codes kept in MsgResult.
constexpr int MsgResultOk = 1;
constexpr int MsgResultCancel = 2;

// The one seam through which every message box of the system is shown. The program shows real boxes;
// tests and the command-line tool put their own presenter in its place so that nothing ever blocks.
class MessagePresenter
{
public:
    virtual ~MessagePresenter() = default;
    // Shows the text and returns the button that closed the box (MsgResultOk or MsgResultCancel).
    virtual int present(const QString &title, const QString &text, MessageIcon icon, MessageButtons buttons) = 0;
};
