/*
 * Lays a bench record out as an A4 PDF. write checks the request and the target, sets up a PDF
 * writer on a QSaveFile and hands a ReportPainter to paintReport, which prints the heading, the
 * counts, the table and the reasons for failures; for a single unit, paintUnit adds its details.
 * ReportPainter holds the state the pieces share: the vertical position m_y, which each printed
 * piece moves down, and the page number. The painter has to be finished before the file is
 * committed, since the commit puts the report in place.
 */
#include "bench/gui/BenchReport.h"

#include "config/ConfigParameters.h"

#include "core/FileAccess.h"
#include "core/TextIds.h"
#include "core/TextTable.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTimeZone>

#include <algorithm>
#include <array>

namespace {

constexpr int Dpi = 300;
constexpr int MarginMm = 15;

// Converts typographic points, 72 to the inch, to dots of the page and cuts off the fraction: 24
// pt is 100 dots, 3 pt is 12.5 and gives 12.
int points(double pt)
{
    return int(pt * Dpi / 72);
}

// The columns of the table of units, with their share of the page's width.
struct Column
{
    // 0 marks the column of row numbers, whose title is # in every language.
    int titleId;
    double share;
};
// The shares add up to 1. The order is that of the cells paintReport passes to unitRow, and the
// result must stay last, since unitRow sets the last cell of a failed unit in bold.
constexpr std::array<Column, 7> Columns{{{0, 0.045},
                                         {TextId::ReportTime, 0.2},
                                         {TextId::ReportPort, 0.22},
                                         {TextId::ReportAdapter, 0.155},
                                         {TextId::ReportHardware, 0.12},
                                         {TextId::ReportFirmware, 0.115},
                                         {TextId::ReportResult, 0.145}}};

// Lays the report out page by page: a cursor down the page, a new page (with its footer) whenever
// what comes next would not fit.
class ReportPainter
{
public:
    // The page is measured here, so the writer must already have its resolution, page size and
    // margins.
    ReportPainter(QPdfWriter &writer, const QString &recordName, int languageOffset)
        : m_writer(writer), m_painter(&writer), m_recordName(recordName), m_offset(languageOffset)
    {
        m_width = m_painter.viewport().width();
        // 100 dots are kept free at the foot for the footer, which starts 33 dots below m_bottom
        // and is 58 high.
        m_bottom = m_painter.viewport().height() - points(24);
        m_painter.setPen(Qt::black);
    }

    bool isActive() const { return m_painter.isActive(); }

    // The languages lie at fixed offsets from the base id. An id without a text gives an empty
    // string.
    QString text(int id) const { return TextTable::instance().lookup(id + m_offset).value_or(QString()); }

    void title(const QString &line)
    {
        paragraph(line, true, 16);
        m_y += points(6);
    }

    void paragraph(const QString &line, bool bold = false, double size = 10)
    {
        setFont(size, bold);
        // Wrapped to the page's width in a rectangle far higher than a page, so that the height
        // follows from the text. The font has to be set before, as the measure depends on it.
        const QRect bounds = m_painter.boundingRect(QRect(0, 0, m_width, 100000), Qt::TextWordWrap, line);
        makeRoom(bounds.height());
        m_painter.drawText(QRect(0, m_y, m_width, bounds.height()), Qt::TextWordWrap, line);
        m_y += bounds.height() + points(3);
    }

    void tableHeader()
    {
        setFont(9, true);
        const int height = rowHeight();
        // Room for two rows, so that the header is not left alone at the foot of a page with its
        // first unit on the next.
        makeRoom(height * 2);
        drawRow(headerTexts(), height);
        m_painter.drawLine(0, m_y, m_width, m_y);
    }

    // One unit; a failed one shaded, its result in bold, so that it stands out in black and white.
    void unitRow(const QStringList &cells, bool failed)
    {
        setFont(9, false);
        const int height = rowHeight();
        // Tested here rather than through makeRoom, because the new page must repeat the header.
        // That leaves the bold font set, hence the second setFont.
        if (m_y + height > m_bottom) {
            newPage();
            tableHeader();
            setFont(9, false);
        }
        // The shade goes down before the text, which it would otherwise cover.
        if (failed)
            m_painter.fillRect(QRect(0, m_y, m_width, height), QColor(0xD8, 0xD8, 0xD8));
        // With seven columns the bold cell of a failed unit is number 6; -1 matches no cell.
        drawRow(cells, height, failed ? int(Columns.size()) - 1 : -1);
        m_painter.setPen(QPen(Qt::gray, 1));
        // drawRow has already moved m_y to the row's lower edge, which is where this line belongs.
        m_painter.drawLine(0, m_y, m_width, m_y);
        // Texts are drawn with the same pen and would come out gray.
        m_painter.setPen(Qt::black);
    }

    // This may move past m_bottom; the next piece that asks for room then starts a new page.
    void space(double pt) { m_y += points(pt); }

    // newPage gives a page its footer on leaving it, so the last page gets its own here. Nothing
    // can be drawn afterwards.
    void finish()
    {
        footer();
        m_painter.end();
    }

private:
    void setFont(double size, bool bold)
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(size);
        font.setBold(bold);
        m_painter.setFont(font);
    }

    // Depends on the font set at the moment, so setFont has to come first.
    int rowHeight() const { return m_painter.fontMetrics().height() + points(4); }

    QStringList headerTexts() const
    {
        QStringList titles;
        for (const Column &column : Columns)
            titles.append(column.titleId ? text(column.titleId) : QStringLiteral("#"));
        return titles;
    }

    void drawRow(const QStringList &cells, int height, int boldCell = -1)
    {
        int x = 0;
        for (qsizetype i = 0; i < qsizetype(Columns.size()); ++i) {
            const int width = int(m_width * Columns[size_t(i)].share);
            QFont font = m_painter.font();
            const bool wasBold = font.bold();
            if (i == boldCell) {
                font.setBold(true);
                m_painter.setFont(font);
            }
            // 2 pt stay free on either side, so that the texts of neighbouring cells do not touch.
            const QRect cell(x + points(2), m_y, width - points(4), height);
            // A text too wide for its cell loses its middle, so a long device path keeps its start
            // and its end. A list shorter than the columns gives empty cells.
            m_painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter,
                               m_painter.fontMetrics().elidedText(cells.value(i), Qt::ElideMiddle, cell.width()));
            font.setBold(wasBold);
            m_painter.setFont(font);
            x += width;
        }
        m_y += height;
    }

    void makeRoom(int height)
    {
        if (m_y + height > m_bottom)
            newPage();
    }

    void newPage()
    {
        // The footer belongs to the page being left, so it is drawn before the page changes and
        // the number goes up.
        footer();
        m_writer.newPage();
        ++m_page;
        m_y = 0;
    }

    void footer()
    {
        // A page can change between a caller's setFont and its drawing, as in paragraph, so the
        // caller's font is put back at the end.
        const QFont kept = m_painter.font();
        setFont(8, false);
        m_painter.drawText(QRect(0, m_bottom + points(8), m_width, points(14)), Qt::AlignRight | Qt::AlignVCenter,
                           text(TextId::ReportFooter).arg(m_recordName).arg(m_page));
        m_painter.setFont(kept);
    }

    QPdfWriter &m_writer;
    QPainter m_painter;
    QString m_recordName;
    int m_offset;
    int m_width = 0;
    int m_bottom = 0;
    int m_y = 0;
    int m_page = 1;
};

QString localTime(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The distinct values of one field of the entries, in their order: a batch usually has one of each.
QString distinct(const QList<BenchEntry> &entries, QString BenchEntry::*field)
{
    QStringList values;
    for (const BenchEntry &entry : entries) {
        // Empty fields are passed over, and values keep the order of their first appearance: A, B,
        // A gives "A, B".
        if (!(entry.*field).isEmpty() && !values.contains(entry.*field))
            values.append(entry.*field);
    }
    return values.isEmpty() ? QStringLiteral("-") : values.join(QStringLiteral(", "));
}

// What the record does not know shows as a dash, not as a gap.
QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

QString offsetText(const std::optional<double> &seconds)
{
    return seconds ? QString::number(*seconds, 'f', 3) : QStringLiteral("-");
}

QString wordText(const std::optional<int> &word)
{
    return word ? QString::number(*word) : QStringLiteral("-");
}

// "name before → after" for each value of one section of the entry, in the order of the section's window.
QString sectionValues(const BenchEntry &entry, const ConfigSection &section)
{
    const QJsonObject before = entry.before.value(section.name).toObject();
    const QJsonObject after = entry.after.value(section.name).toObject();
    QStringList values;
    for (const ConfigParameter &parameter : section.parameters) {
        const QString key = parameter.jsonKey();
        // A value that neither object holds is left out; one that only one of them holds shows a
        // dash on the other side.
        if (!before.contains(key) && !after.contains(key))
            continue;
        const auto text = [](const QJsonValue &value) {
            return value.isUndefined() ? QStringLiteral("-") : value.toVariant().toString();
        };
        values.append(QStringLiteral("%1 %2 \u2192 %3").arg(key, text(before.value(key)), text(after.value(key))));
    }
    return values.join(QStringLiteral("; "));
}

// Everything the record holds of one unit, below the batch's table: for the report of a unit alone.
void paintUnit(ReportPainter &report, qsizetype row, const BenchEntry &entry)
{
    report.space(10);
    report.paragraph(report.text(TextId::ReportUnit).arg(row).arg(entry.port), true, 12);
    // Serial and name are joined and then trimmed, so that one missing leaves no stray space and
    // both missing give a dash.
    report.paragraph(report.text(TextId::ReportUnitIdentity)
                         .arg(entry.path,
                              orDash((entry.adapterSerial + QLatin1Char(' ') + entry.adapterName).trimmed()),
                              orDash(entry.lineSettings)));
    report.paragraph(report.text(TextId::ReportUnitReadings)
                         .arg(wordText(entry.generalStatus), wordText(entry.diskStatus),
                              offsetText(entry.clockOffsetBefore), offsetText(entry.clockOffsetAfter)));
    report.paragraph(
        report.text(TextId::ReportUnitWritten)
            .arg(orDash(entry.written.join(QLatin1Char(' '))), orDash(entry.uncertain.join(QLatin1Char(' ')))));
    for (const ConfigSection *section : allSections()) {
        // A section found in neither object gets no paragraph.
        if (entry.before.contains(section->name) || entry.after.contains(section->name))
            report.paragraph(report.text(TextId::ReportUnitValues).arg(section->name, sectionValues(entry, *section)));
    }
}

// The report of entries, the rows of the batch's table from firstRow on; with details, everything the
// record holds of each unit follows the table (the report of a unit alone).
void paintReport(ReportPainter &report, const QList<BenchEntry> &entries, int cutLines, qsizetype firstRow,
                 bool details)
{
    report.title(report.text(TextId::ReportTitle));
    report.paragraph(report.text(TextId::ReportBatch).arg(distinct(entries, &BenchEntry::batch)));
    report.paragraph(report.text(TextId::ReportOperator).arg(distinct(entries, &BenchEntry::operatorName)));
    report.paragraph(report.text(TextId::ReportGolden).arg(distinct(entries, &BenchEntry::golden)));
    // Comes before the test for an empty record, so that a record holding nothing but a cut line
    // still says so.
    if (cutLines > 0)
        report.paragraph(report.text(TextId::ReportCutLines).arg(cutLines));
    if (entries.isEmpty()) {
        report.paragraph(report.text(TextId::ReportNoUnit), true);
        return;
    }
    // The period is taken from the first and last entries in the order given; no earliest or
    // latest time is searched for.
    report.paragraph(
        report.text(TextId::ReportPeriod).arg(localTime(entries.first().time), localTime(entries.last().time)));
    const auto passed = std::count_if(entries.cbegin(), entries.cend(), [](const BenchEntry &e) { return e.passed; });
    report.paragraph(report.text(TextId::ReportCounts).arg(entries.size()).arg(passed).arg(entries.size() - passed),
                     true, 12);
    report.space(6);
    report.tableHeader();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const BenchEntry &entry = entries[i];
        report.unitRow({QString::number(firstRow + i), localTime(entry.time), entry.port, orDash(entry.adapterSerial),
                        orDash(entry.hardware), orDash(entry.firmware),
                        report.text(entry.passed ? TextId::ReportPass : TextId::ReportFail)},
                       !entry.passed);
    }
    if (passed < entries.size()) {
        report.space(10);
        report.paragraph(report.text(TextId::ReportReasons), true, 12);
        // The numbers are those of the table's first column, so that a reason can be matched to
        // its row.
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (!entries[i].passed)
                report.paragraph(
                    QStringLiteral("%1. %2: %3").arg(firstRow + i).arg(entries[i].port, entries[i].reason));
        }
    }
    for (qsizetype i = 0; details && i < entries.size(); ++i)
        paintUnit(report, firstRow + i, entries[i]);
}

} // namespace

namespace BenchReport {

bool write(const BenchRecordContents &contents, const QString &recordName, const QString &pdfPath, int languageOffset,
           QString &error, std::optional<qsizetype> unit)
{
    // Units count from 1: with three entries 1 to 3 are accepted, 0 and 4 refused. This comes
    // before anything is done to the target.
    if (unit && (*unit < 1 || *unit > contents.entries.size())) {
        error = QStringLiteral("the record holds no unit %1 (it holds %2)").arg(*unit).arg(contents.entries.size());
        return false;
    }
    // The second check runs only if the first found nothing, so it cannot overwrite a refusal.
    error = FileAccess::linkRefusal(pdfPath);
    if (error.isEmpty())
        error = FileAccess::notAFile(pdfPath);
    if (!error.isEmpty())
        return false;
    // QSaveFile writes to a temporary file that takes the target's place at commit, so a return
    // before that leaves an earlier report as it was.
    QSaveFile file(pdfPath);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("cannot write the report %1: %2").arg(pdfPath, file.errorString());
        return false;
    }
    {
        // The inner block ends the lives of the painter and the writer before the commit, so that
        // the whole PDF has been handed to the file by then.
        QPdfWriter writer(&file);
        writer.setResolution(Dpi);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(MarginMm, MarginMm, MarginMm, MarginMm), QPageLayout::Millimeter);
        writer.setCreator(AppTitle);
        ReportPainter report(writer, QFileInfo(recordName).fileName(), languageOffset);
        writer.setTitle(report.text(TextId::ReportTitle));
        if (!report.isActive()) {
            error = QStringLiteral("cannot write the report %1: the PDF writer did not start").arg(pdfPath);
            return false;
        }
        // Unit 3 is entries[2] and keeps the number 3 in its table, because the unit is also
        // passed as firstRow. Cut lines concern the batch, so a single unit's report is given 0.
        if (unit)
            paintReport(report, {contents.entries[*unit - 1]}, 0, *unit, true);
        else
            paintReport(report, contents.entries, contents.cutLines, 1, false);
        report.finish();
    }
    if (!file.commit()) {
        error = QStringLiteral("cannot write the report %1: %2").arg(pdfPath, file.errorString());
        return false;
    }
    return true;
}

} // namespace BenchReport
