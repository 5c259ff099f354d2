/*
 * Pairs two configurations parameter by parameter, giving a row even where a side lacks the
 * section.
 */
#include "config/SideBySide.h"

namespace SideBySide {

QList<Row> rows(const ConfigText::Sections &left, const ConfigText::Sections &right)
{
    QList<Row> rows;
    for (size_t s = 0; s < allSections().size(); ++s) {
        for (int i = 0; i < SectionSize; ++i) {
            // The row points to the section's own definition, which must outlive it.
            Row row{&allSections()[s]->parameters[i], std::nullopt, std::nullopt};
            if (left[s])
                row.left = (*left[s])[i];
            if (right[s])
                row.right = (*right[s])[i];
            rows.append(row);
        }
    }
    return rows;
}

} // namespace SideBySide
