#include "terminal/gui/LinkButtonPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Drawn on a grid of this size and scaled to the pixmap.
constexpr int kGridWidth = 56;
constexpr int kGridHeight = 26;
constexpr int kMid = kGridHeight / 2;

const QColor kCable(48, 48, 48);
const QColor kPins(150, 150, 150);
const QColor kPinEdge(70, 70, 70);

struct TColours {
  QColor Fill, Edge;
};
const TColours kJoined{QColor(46, 158, 46), QColor(20, 82, 20)};
const TColours kApart{QColor(204, 50, 50), QColor(110, 20, 20)};

void Body(QPainter& p, const QRectF& r, const TColours& c) {
  p.setPen(QPen(c.Edge, 1.2));
  p.setBrush(c.Fill);
  p.drawRoundedRect(r, 2.5, 2.5);
}

void Cable(QPainter& p, qreal from, qreal to) {
  p.setPen(QPen(kCable, 3.0, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(from, kMid), QPointF(to, kMid));
}

// The plug's two pins, starting at x.
void Pins(QPainter& p, qreal x) {
  p.setPen(QPen(kPinEdge, 0.8));
  p.setBrush(kPins);
  p.drawRect(QRectF(x, kMid - 5.0, 7.0, 3.0));
  p.drawRect(QRectF(x, kMid + 2.0, 7.0, 3.0));
}

// plug: where the plug's body starts; socket: where the socket's does.
void DrawLink(QPainter& p, qreal plug, qreal socket, const TColours& c) {
  Cable(p, 1.5, plug + 1.0);
  Cable(p, socket + 11.0, kGridWidth - 1.5);
  Pins(p, plug + 11.0);
  Body(p, QRectF(plug, kMid - 7.0, 12.0, 14.0), c);
  Body(p, QRectF(socket, kMid - 8.0, 12.0, 16.0), c);
}

void DrawJoined(QPainter& p) {
  // The pins end inside the socket, which is drawn over them.
  DrawLink(p, 14.0, 30.0, kJoined);
}

void DrawApart(QPainter& p) {
  DrawLink(p, 7.0, 37.0, kApart);
  // The socket's empty holes, and a break mark in the gap.
  p.setPen(Qt::NoPen);
  p.setBrush(kApart.Edge);
  p.drawRect(QRectF(37.6, kMid - 5.0, 2.4, 3.0));
  p.drawRect(QRectF(37.6, kMid + 2.0, 2.4, 3.0));
  p.setPen(QPen(kApart.Edge, 1.6, Qt::SolidLine, Qt::RoundCap));
  for (const qreal x : {29.0, 33.0}) {
    p.drawLine(QPointF(x - 1.0, kMid - 9.0), QPointF(x + 1.0, kMid - 4.0));
    p.drawLine(QPointF(x - 1.0, kMid + 4.0), QPointF(x + 1.0, kMid + 9.0));
  }
}

QIcon Picture(void (*draw)(QPainter&)) {
  QIcon icon;
  for (const int scale : {1, 2, 3}) {
    QPixmap pm(kGridWidth * scale, kGridHeight * scale);
    pm.fill(Qt::transparent);
    {
      QPainter p(&pm);
      p.setRenderHint(QPainter::Antialiasing);
      p.scale(scale, scale);
      draw(p);
    }
    pm.setDevicePixelRatio(scale);
    icon.addPixmap(pm);
  }
  return icon;
}

}  // namespace

QSize LinkButtonPictureSize() { return {kGridWidth, kGridHeight}; }

QIcon ConnectPicture() { return Picture(DrawJoined); }

QIcon DisconnectPicture() { return Picture(DrawApart); }
