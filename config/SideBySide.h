#pragma once

#include "config/ConfigParameters.h"
#include "config/ConfigText.h"

#include <QList>
#include <QString>

#include <optional>

// Two configurations side by side, as the compare window shows them: the left one the device's or a
// file's, the right one a file's. A section that a side does not hold (a file without it, a device not
// read) gives that side no values.
namespace SideBySide {

struct Row
{
    const ConfigParameter *parameter;
    std::optional<QString> left;
    std::optional<QString> right;

    // Only two values can differ: a row with a side missing is not compared.
    bool compared() const { return left && right; }
    bool differs() const { return compared() && *left != *right; }
};

// The fourteen rows, in the windows' order.
QList<Row> rows(const ConfigText::Sections &left, const ConfigText::Sections &right);

} // namespace SideBySide
