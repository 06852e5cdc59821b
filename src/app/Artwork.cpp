#include "app/Artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace artwork {

namespace {

QPixmap oraclePicture()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xc7, 0x46, 0x34), 3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2, 4, 12, 8), 4, 4);
    return pm;
}

QPixmap sqlitePicture()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 16, 0);
    g.setColorAt(0, QColor(0x0f, 0x50, 0x8c));
    g.setColorAt(1, QColor(0x4a, 0x9a, 0xd8));
    p.setPen(QPen(QColor(0x0b, 0x3a, 0x66), 1));
    p.setBrush(g);
    // A database drum: body, then the top face.
    QPainterPath body;
    body.moveTo(3, 4);
    body.lineTo(3, 12.5);
    body.arcTo(QRectF(3, 10, 10, 5), 180, 180);
    body.lineTo(13, 4);
    p.drawPath(body);
    p.setBrush(QColor(0x9c, 0xcb, 0xf0));
    p.drawEllipse(QRectF(3, 1.5, 10, 5));
    return pm;
}

QPixmap postgresPicture()
{
    // A server: two stacked units with a light each, in the blue-grey of
    // the usual elephant.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x22, 0x3b, 0x57), 1));
    p.setBrush(QColor(0x33, 0x67, 0x91));
    p.drawRoundedRect(QRectF(2.5, 2.5, 11, 5), 1.5, 1.5);
    p.drawRoundedRect(QRectF(2.5, 8.5, 11, 5), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x9f, 0xe0, 0x7a));
    p.drawEllipse(QRectF(10, 4.25, 2, 2));
    p.drawEllipse(QRectF(10, 10.25, 2, 2));
    return pm;
}

} // namespace

QList<QPixmap> protocolPictures()
{
    return {oraclePicture(), sqlitePicture(), postgresPicture()};
}

QIcon applicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 64, 128}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size / 64.0;
        p.scale(s, s);
        // A sheet of source with cross-reference arrows.
        p.setPen(QPen(QColor(0x33, 0x33, 0x33), 2));
        p.setBrush(QColor(0xfa, 0xf7, 0xee));
        p.drawRoundedRect(QRectF(6, 4, 40, 54), 4, 4);
        p.setPen(QPen(QColor(0x6a, 0x6a, 0x6a), 2.5));
        for (int y = 14; y <= 46; y += 8)
            p.drawLine(QPointF(13, y), QPointF(y % 16 ? 36 : 30, y));
        p.setPen(QPen(QColor(0x1f, 0x6f, 0xb5), 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(34, 30), QPointF(56, 30));
        p.drawLine(QPointF(56, 30), QPointF(49, 23));
        p.drawLine(QPointF(56, 30), QPointF(49, 37));
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace artwork
