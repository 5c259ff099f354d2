/*
 * Puts the texts of the current language into a finished window by walking its object tree. Each
 * object's property is read by TagId into a number, the context turns that number into a text, and
 * the setter that fits the object's type applies it. An id that gives 0 or finds no text leaves
 * the object untouched, so the design's own text remains.
 */
#include "core/gui/TranslateForm.h"

#include "core/KorvaContext.h"
#include "core/TextTable.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QWidget>

#include <cmath>
#include <limits>

int TagId(const QString &tag, bool leadingNumber)
{
    if (leadingNumber) {
        // Both parts of the number are optional, so the pattern matches any tag; with no digits
        // the capture fails to convert and gives 0.
        static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?\\d*(?:\\.\\d*)?)"));
        const QString number = leading.match(tag).captured(1);
        bool ok = false;
        const double value = number.toDouble(&ok);
        if (!ok || std::fabs(value) > std::numeric_limits<qint16>::max())
            return 0;
        // Halves go to the even neighbour in the default rounding mode: "12.5 abc" gives 12,
        // "13.5" gives 14.
        return int(std::nearbyint(value));
    }
    bool ok = false;
    const int value = tag.toInt(&ok);
    if (!ok || value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max())
        return 0;
    return value;
}

namespace {

void translateObject(QObject *object, const KorvaContext &context)
{
    const auto textFor = [&context](int id) -> std::optional<QString> {
        if (id <= 0)
            return std::nullopt;
        return context.text(id);
    };

    // Actions and menus carry their id in "index" and return here, before "tag" is read.
    if (auto *action = qobject_cast<QAction *>(object)) {
        if (const auto text = textFor(TagId(action->property("index").toString(), false)))
            action->setText(*text);
        return;
    }
    if (auto *menu = qobject_cast<QMenu *>(object)) {
        if (const auto text = textFor(TagId(menu->property("index").toString(), false)))
            menu->setTitle(*text);
        return;
    }
    const QString tag = object->property("tag").toString();
    if (auto *label = qobject_cast<QLabel *>(object)) {
        if (const auto text = textFor(TagId(tag, true)))
            label->setText(*text);
    } else if (auto *edit = qobject_cast<QLineEdit *>(object)) {
        if (const auto text = textFor(TagId(tag, false)))
            edit->setText(*text);
    } else if (qobject_cast<QPushButton *>(object) || qobject_cast<QCheckBox *>(object)
               || qobject_cast<QRadioButton *>(object)) {
        if (const auto text = textFor(TagId(tag, false)))
            static_cast<QAbstractButton *>(object)->setText(*text);
    }
}

} // namespace

void TranslateForm(QWidget *window, const KorvaContext &context)
{
    const int captionId = TagId(window->property("tag").toString(), false);
    // No separator is inserted, so any gap after the program title must come from the caption
    // text.
    if (const auto caption = context.text(captionId); caption && captionId > 0)
        window->setWindowTitle(AppTitle + *caption);

    // The search is recursive, so controls nested in group boxes or other containers are reached
    // too.
    const QList<QObject *> children = window->findChildren<QObject *>();
    for (QObject *child : children)
        translateObject(child, context);
}
