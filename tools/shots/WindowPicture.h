#pragma once

#include <QImage>
#include <QString>

class QWidget;

// A picture of one window as the manuals show it: the window's own drawing (QWidget::grab), under a plain
// title bar that carries its icon and caption, so that the reader can match it to the window on screen.
// The picture records its resolution, so that a document can print it at the size it has on a screen.
QImage WindowPicture(QWidget &window);

// Writes the picture as PNG; false, with the reason in error, when it cannot be written.
bool SavePicture(const QImage &picture, const QString &path, QString &error);
