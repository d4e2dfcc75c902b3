#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

class QFrame;
class QWidget;

// Renders one of the program's SVG pictures (":/icons/<file>") at `size`; a null pixmap when
// the resource is missing or unreadable.
QPixmap svgPicture(const QString &resource, const QSize &size);

// A thin horizontal line fading out at both ends, the separator under the headers of the
// small windows.
QFrame *createGradientSeparator(QWidget *parent, int width);
