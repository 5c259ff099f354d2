/*
 * Composes a window's picture from its grabbed content and a title bar painted above it, then
 * writes it as PNG. Layout is computed in logical pixels, while the image holds physical ones,
 * scaled by the device pixel ratio of the grab. SavePicture() reports failures through its error
 * argument and leaves that untouched on success.
 */
#include "tools/shots/WindowPicture.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <cmath>

namespace {

constexpr int kScreenDpi = 96;   // the resolution at which one logical pixel is drawn on an ordinary screen
constexpr int kBorder = 1;       // logical pixels
constexpr int kTitlePadding = 6; // logical pixels around the caption

} // namespace

QImage WindowPicture(QWidget &window)
{
    const QPixmap content = window.grab();
    const qreal ratio = content.devicePixelRatio();
    const QSize contentSize = content.deviceIndependentSize().toSize();

    QFont titleFont = window.font();
    titleFont.setBold(true);
    // The icon is as high as the caption's font, so the bar's height follows the window's font.
    const int iconSize = QFontMetrics(titleFont).height();
    const int titleHeight = iconSize + 2 * kTitlePadding;

    const QSize size(contentSize.width() + 2 * kBorder, contentSize.height() + titleHeight + 2 * kBorder);
    QImage picture(size * ratio, QImage::Format_RGB32);
    // With the ratio set, the painter below works in logical coordinates.
    picture.setDevicePixelRatio(ratio);
    // The title bar and the content cover all but the outermost logical pixel, where this fill
    // remains as the frame.
    picture.fill(QColor(0x70, 0x78, 0x84));

    QPainter painter(&picture);
    const QRect title(kBorder, kBorder, contentSize.width(), titleHeight);
    painter.fillRect(title, QColor(0xdc, 0xe2, 0xea));
    int textLeft = title.left() + kTitlePadding;
    const QIcon icon = window.windowIcon();
    if (!icon.isNull()) {
        painter.drawPixmap(textLeft, title.top() + kTitlePadding, icon.pixmap(QSize(iconSize, iconSize), ratio));
        textLeft += iconSize + kTitlePadding;
    }
    painter.setFont(titleFont);
    painter.setPen(QColor(0x20, 0x20, 0x20));
    painter.drawText(QRect(textLeft, title.top(), title.right() - textLeft, titleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, window.windowTitle());
    painter.drawPixmap(kBorder, kBorder + titleHeight, content);
    painter.end();

    // An inch is 0.0254 m: ratio 1 gives 96 / 0.0254, rounded to 3780 dots per metre, and ratio 2
    // gives 7559, so the printed size stays the same.
    const int dotsPerMeter = int(std::lround(kScreenDpi * ratio / 0.0254));
    picture.setDotsPerMeterX(dotsPerMeter);
    picture.setDotsPerMeterY(dotsPerMeter);
    return picture;
}

bool SavePicture(const QImage &picture, const QString &path, QString &error)
{
    if (picture.isNull()) {
        error = QStringLiteral("the window drew nothing");
        return false;
    }
    if (!picture.save(path, "PNG")) {
        error = QStringLiteral("cannot write %1").arg(QFileInfo(path).absoluteFilePath());
        return false;
    }
    return true;
}
