// The clock panel at a fixed time: its picture, the hands' pixels, the
// close box and the dial colour; and what a second of running costs.
#include "ToolWindowFixture.h"
#include "tests/fakes/FakeClock.h"
#include "tools/core/ClockGeometry.h"
#include "tools/gui/Uhrform.h"

#include <QMouseEvent>
#include <QTimer>
#include <ctime>

namespace {

class ClockPanelTest : public ToolWindowTest {
protected:
  void SetUp() override {
    ToolWindowTest::SetUp();
    Host = std::make_unique<QWidget>();
    Host->resize(800, 500);
    Clock = std::make_shared<TFakeClock>();
    SetTime(9, 30, 45);
    Panel = new TUhrPanel(Host.get(), Clock);
    Host->show();
    QApplication::processEvents();
  }
  void SetTime(int h, int m, int s) { Clock->SetLocal({2026, 12, 15, h, m, s, 0, 2}); }
  QImage Picture() const { return Panel->grab().toImage(); }
  void Move(int x, int y) {
    QMouseEvent e(QEvent::MouseMove, QPointF(x, y), Panel->mapToGlobal(QPointF(x, y)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(Panel, &e);
  }
  void Click(int x, int y, Qt::MouseButton b) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(x, y), Panel->mapToGlobal(QPointF(x, y)), b, b, Qt::NoModifier);
    QApplication::sendEvent(Panel, &e);
  }

  std::unique_ptr<QWidget> Host;
  std::shared_ptr<TFakeClock> Clock;
  TUhrPanel* Panel = nullptr;
};

// Yellow pixels along the second hand, white ones at the tips of the
// others, taken from the picture of the panel itself.
TEST_F(ClockPanelTest, FixedTimePictureShowsTheHandsWhereTheyBelong) {
  EXPECT_EQ(Panel->size(), QSize(175, 210));
  EXPECT_EQ(Panel->Timer()->interval(), 1000);
  Shot(Panel, "tools-clock-093045");
  const QImage img = Picture();
  // 9:30:45: second hand to the left (28, 88), minute down (88, 140),
  // hour towards (54, 79). Points a little inside the tips.
  const QColor second = img.pixelColor(40, 88);
  EXPECT_GT(second.red(), 200);
  EXPECT_GT(second.green(), 200);
  EXPECT_LT(second.blue(), 100);
  EXPECT_GT(img.pixelColor(88, 130).lightness(), 200);
  EXPECT_GT(img.pixelColor(62, 81).lightness(), 200);
  // Nothing of a hand straight up: the disc is black there.
  EXPECT_LT(img.pixelColor(88, 45).lightness(), 60);
  // The 12 o'clock mark is lime, the background silver.
  const QColor mark = img.pixelColor(88, 18);
  EXPECT_GT(mark.green(), 200);
  EXPECT_LT(mark.red(), 100);
  EXPECT_EQ(img.pixelColor(5, 150), QColor(192, 192, 192));

  SetTime(3, 0, 0);
  Panel->repaint();
  Shot(Panel, "tools-clock-030000");
  const QImage three = Picture();
  EXPECT_GT(three.pixelColor(115, 88).lightness(), 200);  // hour hand to the right
  EXPECT_GT(three.pixelColor(88, 40).lightness(), 200);   // minute hand up
}

TEST_F(ClockPanelTest, CloseBoxTurnsRedOnHoverAndHidesOnALeftClick) {
  Panel->show();
  int closed = 0;
  QObject::connect(Panel, &TUhrPanel::CloseRequested, [&closed] { ++closed; });
  Move(165, 10);
  EXPECT_TRUE(Panel->CloseHover());
  Panel->repaint();
  EXPECT_EQ(Picture().pixelColor(165, 10), QColor(255, 0, 0));
  Move(100, 100);
  EXPECT_FALSE(Panel->CloseHover());
  Move(165, 10);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(Panel, &leave);
  EXPECT_FALSE(Panel->CloseHover());
  Click(165, 10, Qt::RightButton);
  EXPECT_TRUE(Panel->isVisible());
  Click(150, 10, Qt::LeftButton);
  EXPECT_TRUE(Panel->isVisible());
  Click(175, 20, Qt::LeftButton);
  EXPECT_FALSE(Panel->isVisible());
  EXPECT_EQ(closed, 1);
}

TEST_F(ClockPanelTest, DialColourAndTextColourFollowTheTheme) {
  const int builds = Panel->DialBuilds();
  Panel->SetDialColor(QColor(192, 192, 192));
  EXPECT_EQ(Panel->DialBuilds(), builds);  // same colour: nothing redrawn
  Panel->SetDialColor(QColor(0, 0, 64));
  EXPECT_EQ(Panel->DialBuilds(), builds + 1);
  Panel->repaint();
  const QImage img = Picture();
  EXPECT_EQ(img.pixelColor(5, 150), QColor(0, 0, 64));
  // Dark background: the date and time are grey.
  bool grey = false;
  for (int y = 166; y < 205 && !grey; ++y) {
    for (int x = 50; x < 126 && !grey; ++x) grey = img.pixelColor(x, y).red() > 90 && img.pixelColor(x, y).blue() > 90;
  }
  EXPECT_TRUE(grey);
  Shot(Panel, "tools-clock-dark");
}

// The panel repaints once a second; what one repaint costs is what the
// clock costs per second of running.
TEST_F(ClockPanelTest, ASecondOfRunningCostsLittleProcessorTime) {
  constexpr int kPaints = 200;
  timespec a{}, b{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
  for (int i = 0; i < kPaints; ++i) {
    SetTime(i % 24, i % 60, i % 60);
    Panel->repaint();
  }
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
  const double perPaintMs = ((b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6) / kPaints;
  std::printf("clock panel: %.3f ms of CPU per repaint, i.e. per second of running\n", perPaintMs);
  RecordProperty("cpu_ms_per_second", std::to_string(perPaintMs));
  EXPECT_LT(perPaintMs, 50);  // generous on a shared machine; the target is 1 ms
}

TEST_F(ClockPanelTest, PlacedNineteenPixelsFromTheRightAndBelowTheButtons) {
  PlaceClockPanel(Panel);
  EXPECT_EQ(Panel->geometry().topLeft(), QPoint(800 - 175 - 19, 107));
  Panel->hide();
  Host->resize(900, 500);
  PlaceClockPanel(Panel);  // hidden: not moved
  EXPECT_EQ(Panel->x(), 800 - 175 - 19);
}

}  // namespace
