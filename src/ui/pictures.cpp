/*
 * Holds two drawing helpers. One renders an SVG resource into a transparent pixmap of the given
 * size. The other makes a two-pixel line whose colour fades to transparent at both ends.
 */
#include "ui/pictures.h"

#include <QFrame>
#include <QPainter>
#include <QSvgRenderer>

QPixmap svgPicture(const QString &resource, const QSize &size)
{
    QSvgRenderer renderer(resource);
    if (!renderer.isValid())
        return QPixmap();
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter);
    return picture;
}

QFrame *createGradientSeparator(QWidget *parent, int width)
{
    auto *line = new QFrame(parent);
    line->setFixedSize(width, 2);
    line->setStyleSheet(
        QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 rgba(59,90,130,0),"
                       " stop:0.5 rgba(59,90,130,255), stop:1 rgba(59,90,130,0));"));
    return line;
}
