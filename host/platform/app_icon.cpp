/*
 * Draws the brand mark as vectors, anew for each icon size, so small icons are not scaled down
 * from a large one.
 */
#include "platform/app_icon.h"

#include <QPainter>
#include <QPen>

namespace bramlyne::platform {

QImage brandMark(int size) {
  QImage img(size, size, QImage::Format_RGBA8888);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal pen = size / 7.0;
  // The stroke straddles this rectangle, so it is inset by half a pen plus half a pixel: size 70
  // strokes from 0.5 to 69.5.
  const QRectF ring(pen / 2 + 0.5, pen / 2 + 0.5, size - pen - 1, size - pen - 1);
  p.setPen(QPen(QColor(0x3b, 0x82, 0xf6), pen));
  p.drawEllipse(ring);
  // Qt angles: 1/16 degree, counter-clockwise from three o'clock; the upper-left quarter.
  p.setPen(QPen(QColor(0xd8, 0xde, 0xe9), pen, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(ring, 100 * 16, 70 * 16);
  p.end();
  return img;
}

QIcon appIcon() {
  QIcon icon;
  for (int s : {16, 32, 48, 64, 128, 256}) icon.addPixmap(QPixmap::fromImage(brandMark(s)));
  return icon;
}

}  // namespace bramlyne::platform
