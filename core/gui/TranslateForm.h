#pragma once

#include <QString>

class KorvaContext;
class QWidget;

// Fills a window's caption and the texts of its controls from the text table in the current language.
// The window's own "tag" property holds the id of its caption text; labels, buttons, line edits, check
// boxes and radio buttons hold theirs in a "tag" property; menu actions and menus in an "index"
// property. A control whose id is missing, not a number, zero or negative, or absent from the table
// keeps the text it had. Nothing is ever reported.
void TranslateForm(QWidget *window, const KorvaContext &context);

// Reads a control's id the way the window designs store it: a label's tag by its leading decimal
// number, every other tag whole as a 16-bit number; 0 when it cannot be read.
int TagId(const QString &tag, bool leadingNumber);
