/*
 * Draws the clock panel. The fixed dial is painted once into an image; each paint copies that
 * image and then adds the hands, the date, the time and the close box from a single reading of the
 * injected clock. A one-second timer triggers the repaints. Mouse moves track whether the pointer
 * is over the close area, which colours the box, and a left click there hides the panel and emits
 * CloseRequested.
 */
#include "tools/gui/Uhrform.h"

#include "tools/core/ClockGeometry.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <cstdio>

namespace {

using namespace ClockGeometry;

// Fills a circle of radius r around c, drawn in the 2r by 2r square centred on it.
void Dot(QPainter& p, TClockPoint c, int r) { p.drawEllipse(QRect(c.X - r, c.Y - r, 2 * r, 2 * r)); }

// Red, green and blue come from bits 16 to 23, 8 to 15 and 0 to 7 of rgb.
QColor FromRgb(uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

QString TwoDigits(const char* fmt, int a, int b, int c) {
  char buf[32];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return QString::fromLatin1(buf);
}

// Text with its top left corner at (x, y), as the dial's numerals and the
// date lines are placed.
void TextAt(QPainter& p, int x, int y, const QString& s) {
  const QFontMetrics fm(p.font());
  p.drawText(QRect(x, y, fm.horizontalAdvance(s) + 1, fm.height()), Qt::AlignLeft | Qt::AlignTop, s);
}

}  // namespace

TUhrPanel::TUhrPanel(QWidget* parent, std::shared_ptr<IClock> clock) : QWidget(parent), Clock(std::move(clock)) {
  setObjectName("ClockPanel");
  setFixedSize(PanelWidth, PanelHeight);
  // Mouse tracking delivers moves even without a pressed button, which the hover state of the
  // close box needs.
  setMouseTracking(true);
  // Each paint covers every pixel, starting with the full-size dial image, so Qt need not clear
  // the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  RebuildDial();
  Tick = new QTimer(this);
  Tick->setInterval(1000);
  connect(Tick, &QTimer::timeout, this, [this] { update(); });
  Tick->start();
}

TUhrPanel::~TUhrPanel() { Tick->stop(); }

void TUhrPanel::SetDialColor(const QColor& color) {
  // Only the RGB values are compared, so the same colour again neither rebuilds nor repaints.
  if (color.rgb() == Back.rgb()) return;
  Back = color;
  RebuildDial();
  update();
}

void TUhrPanel::RebuildDial() {
  ++Builds;
  DialBitmap = QImage(PanelWidth, PanelHeight, QImage::Format_RGB32);
  DialBitmap.fill(Back);
  // Drawn without smoothing: the marks and hands are meant to sit on whole
  // pixels, as the geometry rounds them.
  QPainter p(&DialBitmap);
  p.setPen(QPen(QColor(30, 30, 30), 1));
  p.setBrush(Back);
  p.drawRoundedRect(QRect(0, 0, PanelWidth - 1, PanelHeight - 1), 5, 5);
  p.setBrush(Qt::black);
  Dot(p, {CenterX, CenterY}, DiscRadius);
  p.setPen(Qt::white);
  p.setBrush(Qt::white);
  // Draws sixty white minute dots of radius 1, then twelve green dots of radius 2 over the hour
  // positions, then the numerals 1 to 12 centred on points at NumeralRadius.
  for (int i = 0; i < 60; ++i) Dot(p, DialPoint(DialAngle(i, 60), MarkRadius), 1);
  p.setPen(QColor(0, 255, 0));
  p.setBrush(QColor(0, 255, 0));
  for (int j = 0; j < 12; ++j) Dot(p, DialPoint(DialAngle(j, 12), MarkRadius), 2);
  QFont f = font();
  f.setPointSize(10);
  p.setFont(f);
  p.setPen(QColor(255, 0, 0));
  p.setBrush(Qt::NoBrush);
  const QFontMetrics fm(f);
  for (int k = 1; k <= 12; ++k) {
    const QString s = QString::number(k);
    const TClockPoint c = DialPoint(DialAngle(k, 12), NumeralRadius);
    TextAt(p, c.X - fm.horizontalAdvance(s) / 2, c.Y - fm.height() / 2, s);
  }
}

void TUhrPanel::paintEvent(QPaintEvent*) {
  // One instant for the hands and the texts, so they never disagree.
  const TLocalTime now = Clock->LocalNow();
  QPainter p(this);
  p.drawImage(0, 0, DialBitmap);
  DrawHands(p, now);
  QFont f = font();
  f.setPointSize(10);
  p.setFont(f);
  // The alpha bits of Back are masked off before ContrastColor chooses a text colour for that
  // background.
  p.setPen(FromRgb(ContrastColor(Back.rgb() & 0xFFFFFF)));
  const QFontMetrics fm(f);
  const QString date = TwoDigits("%02d.%02d.%04d", now.Day, now.Month, now.Year);
  const QString time = TwoDigits("%02d:%02d:%02d", now.Hour, now.Minute, now.Second);
  // The date is centred on CenterX, DateOffset below the centre; the time goes one line height
  // plus 2 pixels lower.
  const int y = CenterY + DateOffset;
  TextAt(p, CenterX - fm.horizontalAdvance(date) / 2, y, date);
  TextAt(p, CenterX - fm.horizontalAdvance(time) / 2, y + fm.height() + 2, time);
  DrawCloseBox(p);
}

void TUhrPanel::DrawHands(QPainter& p, const TLocalTime& now) const {
  const THandEnds e = HandEnds(now.Hour, now.Minute, now.Second);
  const QPoint c(CenterX, CenterY);
  p.setPen(QPen(QColor(255, 255, 0), 1));
  p.drawLine(c, QPoint(e.Second.X, e.Second.Y));
  p.setPen(QPen(Qt::white, 3));
  // The minute and hour hands are each drawn twice, starting one pixel above and one pixel left of
  // the centre.
  p.drawLine(QPoint(CenterX, CenterY - 1), QPoint(e.Minute.X, e.Minute.Y));
  p.drawLine(QPoint(CenterX - 1, CenterY), QPoint(e.Minute.X, e.Minute.Y));
  p.setPen(QPen(Qt::white, 4));
  p.drawLine(QPoint(CenterX, CenterY - 1), QPoint(e.Hour.X, e.Hour.Y));
  p.drawLine(QPoint(CenterX - 1, CenterY), QPoint(e.Hour.X, e.Hour.Y));
  p.setPen(QPen(QColor(128, 128, 128), 1));
  p.setBrush(QColor(192, 192, 192));
  Dot(p, {CenterX, CenterY}, 3);
  p.setPen(Qt::white);
  p.setBrush(Qt::white);
  Dot(p, {CenterX, CenterY}, 1);
}

void TUhrPanel::DrawCloseBox(QPainter& p) const {
  p.setPen(QPen(Hover ? QColor(255, 0, 0) : QColor(128, 128, 128), 2));
  p.drawLine(160, 5, 170, 15);
  p.drawLine(170, 5, 160, 15);
}

void TUhrPanel::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const bool hover = InCloseArea(at.x(), at.y());
  // Repaints only when the hover state changes, not on every move.
  if (hover != Hover) {
    Hover = hover;
    update();
  }
}

void TUhrPanel::leaveEvent(QEvent*) {
  if (!Hover) return;
  Hover = false;
  update();
}

void TUhrPanel::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // Only a left click inside the close area hides the panel.
  if (event->button() != Qt::LeftButton || !InCloseArea(at.x(), at.y())) return;
  hide();
  emit CloseRequested();
}

void PlaceClockPanel(TUhrPanel* panel) {
  if (!panel || !panel->isVisible() || !panel->parentWidget()) return;
  // With a host 800 wide and a panel 175 wide, the panel goes to x = 800 - 175 - 19 = 606, y =
  // 107.
  panel->move(panel->parentWidget()->width() - panel->width() - 19, 107);
}
