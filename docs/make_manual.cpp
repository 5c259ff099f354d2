// make_manual: turns one user manual written in Markdown into a PDF document.
//
//   make_manual INPUT.md OUTPUT.pdf TITLE [FOLDER]
//
// The build runs it with QT_QPA_PLATFORM=offscreen, so no display is needed. Only Qt's own text document and
// PDF writer are used. The pages are A4 with margins; every page has a footer with the title and the page
// number, and no heading is left alone at the bottom of a page. On failure the tool prints one line on
// standard error and returns a non-zero status.
//
// Pictures, ![text](NAME.png), and lines of their own that read <!-- include NAME -->, which stand for the
// Markdown text of the file NAME, name files in FOLDER (by default the folder of INPUT.md): the build makes
// them there. A picture is printed at the size it had on the screen, as the resolution recorded in it says,
// but never wider than the text or taller than most of a page. A picture that is a paragraph of its own is a
// figure: it is centred, together with the paragraph after it, its caption, and kept on one page with it.
// A picture or a file that cannot be read is a failure: the manual is never made without it.

#include <QAbstractTextDocumentLayout>
#include <QBrush>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPalette>
#include <QPdfWriter>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextFrameFormat>
#include <QTextImageFormat>
#include <QTextTable>
#include <QTextTableFormat>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

constexpr int kResolution = 300;          // dots per inch of the PDF's drawing surface
constexpr double kMarginSide = 18;        // millimetres
constexpr double kMarginTop = 15;         // millimetres
constexpr double kMarginBottom = 20;      // millimetres, the footer stands in it
constexpr double kFooterOffset = 8;       // millimetres from the text area down to the footer
constexpr int kLinesAfterHeading = 5;     // a heading needs room for this many lines of text below it
constexpr int kScreenDpi = 96;            // the resolution at which Qt's text layout measures pictures
constexpr double kPictureMaxHeight = 0.7; // part of the text height that one picture may take at most

double millimetres(double value)
{
    return value / 25.4 * kResolution;
}

int fail(const QString &message)
{
    std::fprintf(stderr, "make_manual: %s\n", qPrintable(message));
    return 1;
}

std::optional<QString> readText(const QString &path, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    const QString text = QString::fromUtf8(file.readAll());
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return text;
}

// Puts the text of the named file in place of every line that reads <!-- include NAME -->.
std::optional<QString> expandIncludes(const QString &markdown, const QDir &folder, QString &error)
{
    static const QRegularExpression include(QStringLiteral("^<!--\\s*include\\s+(\\S+)\\s*-->\\s*$"));
    QStringList lines = markdown.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        const QRegularExpressionMatch match = include.match(line);
        if (!match.hasMatch())
            continue;
        const std::optional<QString> text = readText(folder.filePath(match.captured(1)), error);
        if (!text)
            return std::nullopt;
        line = text->endsWith(QLatin1Char('\n')) ? text->chopped(1) : *text;
    }
    return lines.join(QLatin1Char('\n'));
}

// True for a paragraph that holds a picture and nothing else: a figure, captioned by the paragraph after it.
bool isFigure(const QTextBlock &block)
{
    return block.length() == 2 // the picture's character and the end of the paragraph
           && block.begin().fragment().charFormat().isImageFormat();
}

// Loads every picture of the document from the folder and gives it its printed size: the size it had on the
// screen, from the resolution recorded in it, within the text width and kPictureMaxHeight of the text height.
// Figures are centred, with their captions. False, with the reason, when a picture cannot be read.
bool placePictures(QTextDocument &document, const QDir &folder, const QSizeF &body, QString &error)
{
    const double toLayout = double(kScreenDpi) / kResolution; // from the PDF's dots to layout units
    const QSizeF room(body.width() * toLayout, body.height() * toLayout * kPictureMaxHeight);

    struct Placed
    {
        int position;
        int length;
        QTextImageFormat format;
    };
    QList<Placed> pictures;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            const QString path = folder.filePath(format.name());
            QImage image(path);
            if (image.isNull()) {
                error = QStringLiteral("cannot read the picture %1").arg(path);
                return false;
            }
            const double dpi = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() * 0.0254 : kScreenDpi;
            const QSizeF onScreen = QSizeF(image.size()) * (kScreenDpi / dpi);
            const double scale = std::min({1.0, room.width() / onScreen.width(), room.height() / onScreen.height()});
            format.setWidth(onScreen.width() * scale);
            format.setHeight(onScreen.height() * scale);
            document.addResource(QTextDocument::ImageResource, QUrl(format.name()), image);
            pictures.append({fragment.position(), fragment.length(), format});
        }
    }
    for (const Placed &picture : pictures) {
        QTextCursor cursor(&document);
        cursor.setPosition(picture.position);
        cursor.setPosition(picture.position + picture.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(picture.format);
    }
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!isFigure(block))
            continue;
        for (const QTextBlock &centred : {block, block.next()}) {
            if (!centred.isValid())
                continue;
            QTextBlockFormat format = centred.blockFormat();
            format.setAlignment(Qt::AlignHCenter);
            QTextCursor(centred).setBlockFormat(format);
        }
    }
    return true;
}

// Gives every table of the document visible cell borders, some padding, the full text width and a shaded
// heading row that is repeated on each page, so that the tables of the manual read as tables on paper.
void formatTables(QTextFrame *frame)
{
    const QList<QTextFrame *> children = frame->childFrames();
    for (QTextFrame *child : children) {
        if (auto *table = qobject_cast<QTextTable *>(child)) {
            QTextTableFormat format = table->format();
            format.setBorder(1);
            format.setBorderBrush(QBrush(QColor(0x80, 0x80, 0x80)));
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setBorderCollapse(true);
            format.setCellPadding(3);
            format.setCellSpacing(0);
            format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
            format.setHeaderRowCount(1);
            format.setTopMargin(4);
            format.setBottomMargin(6);
            table->setFormat(format);
            for (int column = 0; column < table->columns(); ++column) {
                QTextTableCell cell = table->cellAt(0, column);
                QTextCharFormat cellFormat = cell.format();
                cellFormat.setBackground(QColor(0xe8, 0xe8, 0xe8));
                cell.setFormat(cellFormat);
            }
        }
        formatTables(child);
    }
}

// Spaces the headings, and sets the fenced code blocks (commands to type) apart with an indent and a light
// background, letting their long lines wrap.
void formatBlocks(QTextDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        const int level = format.headingLevel();
        if (level > 0) {
            format.setTopMargin(level <= 2 ? 14 : 8);
            format.setBottomMargin(4);
        } else if (format.hasProperty(QTextFormat::BlockCodeFence)) {
            format.setLeftMargin(12);
            format.setBackground(QColor(0xf0, 0xf0, 0xf0));
            // A line longer than the page breaks onto the next, rather than being cut off at the margin.
            format.setNonBreakableLines(false);
        } else {
            continue;
        }
        QTextCursor cursor(block);
        cursor.setBlockFormat(format);
    }
}

// Moves to the next page every heading that would otherwise stand at the bottom of a page without enough room
// for the text it introduces, and every figure whose caption would otherwise fall onto the next page. The
// document must already have its page size.
void keepTogether(QTextDocument &document, qreal roomAfterHeading)
{
    const qreal pageHeight = document.pageSize().height();
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const bool heading = block.blockFormat().headingLevel() > 0;
        if (!heading && !(isFigure(block) && block.next().isValid()))
            continue;
        const QRectF rect = layout->blockBoundingRect(block);
        // Where what must stay with the block ends: the room for text under a heading, a figure's caption.
        const qreal end = heading ? rect.bottom() + roomAfterHeading : layout->blockBoundingRect(block.next()).bottom();
        const int page = int(rect.top() / pageHeight);
        const bool atPageTop = rect.top() - page * pageHeight < 1;
        if (atPageTop || end <= (page + 1) * pageHeight)
            continue;
        QTextBlockFormat format = block.blockFormat();
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        QTextCursor cursor(block);
        cursor.setBlockFormat(format);
        // Lay the whole document out again, so that the positions asked for next, and the drawing, see the
        // page break.
        document.markContentsDirty(0, document.characterCount());
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);

    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 4 && args.size() != 5)
        return fail(QStringLiteral("usage: make_manual INPUT.md OUTPUT.pdf TITLE [FOLDER]"));
    const QString inputPath = args.at(1);
    const QString outputPath = args.at(2);
    const QString title = args.at(3);
    const QDir folder(args.size() == 5 ? args.at(4) : QFileInfo(inputPath).absolutePath());

    QString error;
    const std::optional<QString> source = readText(inputPath, error);
    if (!source)
        return fail(error);
    if (source->trimmed().isEmpty())
        return fail(QStringLiteral("%1 is empty").arg(inputPath));
    const std::optional<QString> markdown = expandIncludes(*source, folder, error);
    if (!markdown)
        return fail(error);

    // Find out before drawing whether the output can be written at all: the PDF writer itself fails silently.
    {
        QFile probe(outputPath);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(QStringLiteral("cannot write %1: %2").arg(outputPath, probe.errorString()));
    }

    QPdfWriter writer(outputPath);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Conf_KORVA"));
    writer.setResolution(kResolution);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);

    // The text area of a page, in the writer's dots.
    const QRectF body(millimetres(kMarginSide), millimetres(kMarginTop), writer.width() - 2 * millimetres(kMarginSide),
                      writer.height() - millimetres(kMarginTop) - millimetres(kMarginBottom));

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(9.5);

    QTextDocument document;
    // Lay the text out for the PDF's own resolution, so that point sizes, borders and spacing come out right.
    document.documentLayout()->setPaintDevice(&writer);
    document.setDefaultFont(font);
    document.setDocumentMargin(0);
    document.setMarkdown(*markdown, QTextDocument::MarkdownDialectGitHub);
    document.setMetaInformation(QTextDocument::DocumentTitle, title);
    formatTables(document.rootFrame());
    formatBlocks(document);
    if (!placePictures(document, folder, body.size(), error)) {
        QFile::remove(outputPath); // the empty file that the probe above made
        return fail(error);
    }
    document.setPageSize(body.size());
    keepTogether(document, kLinesAfterHeading * QFontMetricsF(font, &writer).lineSpacing());

    QPainter painter;
    if (!painter.begin(&writer))
        return fail(QStringLiteral("cannot write %1: the PDF could not be started").arg(outputPath));
    // Pictures of windows are text and thin lines: kept exactly, as JPEG would blur them.
    painter.setRenderHint(QPainter::LosslessImageRendering);

    QFont footerFont(font);
    footerFont.setPointSizeF(8);
    const QRectF footer(body.left(), body.bottom() + millimetres(kFooterOffset), body.width(),
                        millimetres(kMarginBottom - kFooterOffset));
    const int pages = document.pageCount();

    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);

    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !writer.newPage())
            return fail(QStringLiteral("cannot write %1: no room for page %2").arg(outputPath).arg(page + 1));

        const QRectF pageInDocument(0, page * body.height(), body.width(), body.height());
        painter.save();
        painter.translate(body.left(), body.top() - pageInDocument.top());
        painter.setClipRect(pageInDocument);
        context.clip = pageInDocument;
        document.documentLayout()->draw(&painter, context);
        painter.restore();

        painter.setFont(footerFont);
        painter.setPen(QColor(0x60, 0x60, 0x60));
        painter.drawText(footer, Qt::AlignLeft | Qt::AlignTop, title);
        painter.drawText(footer, Qt::AlignRight | Qt::AlignTop, QStringLiteral("%1 / %2").arg(page + 1).arg(pages));
    }
    painter.end();

    if (QFileInfo(outputPath).size() <= 0)
        return fail(QStringLiteral("cannot write %1: nothing was produced").arg(outputPath));
    return 0;
}
