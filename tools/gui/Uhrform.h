#pragma once
// The clock panel: an analogue clock with the date and the digital time
// beneath it, 175 x 210 pixels, drawn over its owner (the main window puts
// it at the upper right of the channel pane). The close box hides it; the
// owner shows it again. The time comes from an injected clock, so a test
// can paint a fixed instant.
#include "common/Clock.h"

#include <QColor>
#include <QImage>
#include <QWidget>
#include <memory>

class QTimer;

class TUhrPanel : public QWidget {
  Q_OBJECT
public:
  explicit TUhrPanel(QWidget* parent, std::shared_ptr<IClock> clock = SystemClock());
  ~TUhrPanel() override;

  // The background of the panel and the dial (the theme's channel
  // background); the same colour again redraws nothing.
  void SetDialColor(const QColor& color);
  QColor BackColor() const { return Back; }
  bool CloseHover() const { return Hover; }
  // Times the dial was drawn (it is drawn once, and again per colour).
  int DialBuilds() const { return Builds; }
  QTimer* Timer() const { return Tick; }

signals:
  // The close box was clicked; the panel has hidden itself.
  void CloseRequested();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  void RebuildDial();
  void DrawHands(class QPainter& p, const TLocalTime& now) const;
  void DrawCloseBox(QPainter& p) const;

  std::shared_ptr<IClock> Clock;
  QTimer* Tick = nullptr;
  QImage DialBitmap;
  QColor Back{192, 192, 192};
  bool Hover = false;
  int Builds = 0;
};

// The main window's placement: right edge 19 pixels inside the host's
// width, top at 107.
void PlaceClockPanel(TUhrPanel* panel);
