// The main window as an operator meets it: every theme at the default size
// (a PNG of each under the build folder), pastes from an empty or foreign
// clipboard, and the monitor after F12.
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/window/InputHintColor.h"
#include "terminal/gui/TerminalPane.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/TempDir.h"
#include "tests/fakes/TestApplication.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// fontconfig keeps a cache for the life of the process; under
// LeakSanitizer it shows up as a leak that is not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

QApplication& App() {
  return TestApplication("main_window_look_tests");
}

// A line of exactly n characters, with the widest ones a monitor line has.
std::string FullLine(int n) {
  const std::string pattern = "fm DL1ABC-15 to DB0WWW-7 via DB0MMM* ctl I42+ pid F0 [WQ#@M] ";
  std::string s;
  while (static_cast<int>(s.size()) < n) s += pattern;
  return s.substr(0, static_cast<size_t>(n));
}

double Distance(QRgb a, QRgb b) {
  return std::hypot(qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b));
}

class MainWindowLookTest : public testing::Test {
protected:
  void SetUp() override {
    App();
    setenv("HOME", Home.Path().c_str(), 1);
    InitAppConfig();
  }
  void TearDown() override { Form.reset(); }

  TVantrelleForm& Open() {
    Form = std::make_unique<TVantrelleForm>();
    Form->show();
    QApplication::processEvents();
    return *Form;
  }
  // Through the application, as a real key press goes (window key preview).
  void Press(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent ev(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(target, &ev);
  }

  TTempDir Home;
  std::unique_ptr<TVantrelleForm> Form;
};

TEST_F(MainWindowLookTest, EveryThemeAtTheDefaultSizeShowsTheHintAndWholeLines) {
  struct TTheme {
    const char* Name;
    const char* File;
  };
  const TTheme themes[] = {{"Standard (VN)", "standard"}, {"Terminal", "terminal"}, {"Nord", "nord"},
                           {"Cold", "cold"},              {"Dark", "dark"},         {"Light", "light"},
                           {"Amber", "amber"},            {"Pastell", "pastell"}};
  const QString shots = QStringLiteral(VANTRELLE_SHOT_DIR);
  ASSERT_TRUE(QDir().mkpath(shots));
  for (const auto& theme : themes) {
    SCOPED_TRACE(theme.Name);
    InitAppConfig();
    AppConfig.ColorTheme.Theme = theme.Name;
    auto& f = Open();
    ASSERT_EQ(f.width(), 1310);

    // The hint reads on the theme's input background.
    const QPalette input = f.Input->palette();
    const double hint = ContrastRatio(FromQColor(input.color(QPalette::PlaceholderText)),
                                      FromQColor(input.color(QPalette::Base)));
    EXPECT_GE(hint, 3.0);
    RecordProperty(std::string("hint_contrast_") + theme.File, std::to_string(hint));

    // A full monitor line and a full channel line fit their panes.
    f.AddMonitorLine(FullLine(120), ThemeColors.ColorMonitorText);
    f.AddChannelText(0, FullLine(80) + "\r", ThemeColors.ColorRxText);
    f.FlushPanes();
    QApplication::processEvents();
    for (TTerminalPane* pane : {f.SynEditMonitor, f.SynEditOutput}) {
      SCOPED_TRACE(pane->objectName().toStdString());
      EXPECT_EQ(QFontInfo(pane->font()).family(), "Inconsolata");
      EXPECT_FALSE(pane->horizontalScrollBar()->isVisible());
      EXPECT_EQ(pane->horizontalScrollBar()->maximum(), 0);
      const int text = QFontMetrics(pane->font()).horizontalAdvance(pane->LineText(pane->ShownLines() - 1));
      const int room = pane->viewport()->width() - 2 * TTerminalPane::kTextMargin;
      EXPECT_LE(text, room);
      RecordProperty(pane->objectName().toStdString() + "_text_px_of_room", std::to_string(text) + "/" +
                                                                            std::to_string(room));
    }

    // Every status panel lies inside the window.
    QLabel* last = f.StatusPanels[7];
    EXPECT_EQ(last->width(), 420);
    EXPECT_LE(last->mapTo(&f, QPoint(last->width(), 0)).x(), f.width());

    EXPECT_TRUE(f.grab().save(shots + "/main-window-" + theme.File + ".png"));
    Form.reset();
  }
}

TEST_F(MainWindowLookTest, TheCurrentChannelButtonStandsOutAndCaptionsKeepTheirColour) {
  auto& f = Open();
  f.SetChannelCaption(1, "2:DL1ABC", 0x0000FF);  // unread: red
  QApplication::processEvents();
  const QImage current = f.ChannelButtons[0]->grab().toImage();
  const QImage other = f.ChannelButtons[1]->grab().toImage();
  const int mid = current.height() / 2;
  EXPECT_GE(Distance(current.pixel(0, mid), other.pixel(0, mid)), 100.0);  // frame
  EXPECT_GE(Distance(current.pixel(4, mid), other.pixel(4, mid)), 60.0);   // face
  int red = 0;
  for (int y = 0; y < other.height(); ++y)
    for (int x = 0; x < other.width(); ++x) {
      const QRgb p = other.pixel(x, y);
      if (qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80) ++red;
    }
  EXPECT_GT(red, 20);
}

// What the two link buttons show and say: a screen reader and the pointer
// name them, and each shows a picture of its own colour (green joined, red
// apart), drawn on its face, not the style's grey stock dot. Place and size
// are those of the window's design.
TEST_F(MainWindowLookTest, TheLinkButtonsAreNamedAndShowTheirOwnPictures) {
  auto& f = Open();
  struct TCase {
    QToolButton* Button;
    const char* Name;
    bool Green;  // else red
  };
  const TCase cases[] = {{f.ConnectButton, "Verbinden", true}, {f.DisconnectButton, "Trennen", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    QToolButton* b = c.Button;
    EXPECT_EQ(b->size(), QSize(70, 33));
    EXPECT_EQ(b->toolTip(), c.Name);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(b);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->text(QAccessible::Name), c.Name);
    EXPECT_EQ(reader->role(), QAccessible::Button);

    // The pointer resting on the button.
    QHelpEvent hover(QEvent::ToolTip, b->rect().center(), b->mapToGlobal(b->rect().center()));
    QApplication::sendEvent(b, &hover);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), c.Name);
    QToolTip::hideText();

    const QImage face = b->grab().toImage();
    int own = 0, other = 0;
    for (int y = 0; y < face.height(); ++y)
      for (int x = 0; x < face.width(); ++x) {
        const QRgb p = face.pixel(x, y);
        const bool green = qGreen(p) > qRed(p) + 60 && qGreen(p) > qBlue(p) + 60;
        const bool red = qRed(p) > qGreen(p) + 80 && qRed(p) > qBlue(p) + 80;
        own += c.Green ? green : red;
        other += c.Green ? red : green;
      }
    // A picture in its colour on a face of another: the colour of the
    // green head behind a bare button would fill it.
    EXPECT_GT(own, 150);
    EXPECT_LT(own, face.width() * face.height() / 3);
    EXPECT_EQ(other, 0);
    RecordProperty(std::string("picture_pixels_") + c.Name, std::to_string(own));
  }
  // One above the other, right of the input line.
  EXPECT_EQ(f.ConnectButton->x(), f.DisconnectButton->x());
  EXPECT_EQ(f.DisconnectButton->y(), f.ConnectButton->y() + 33);
  EXPECT_EQ(f.ConnectButton->x(), f.Input->geometry().right() + 1);
}

TEST_F(MainWindowLookTest, PasteTakesOnlyTextThatIsThere) {
  auto& f = Open();
  struct TCase {
    const char* Name;
    std::function<QMimeData*()> Make;
    QString Pasted;
  };
  const TCase cases[] = {
      // What an empty X clipboard hands over: data without any format.
      {"empty", [] { return new QMimeData; }, ""},
      {"picture only", [] {
         auto* d = new QMimeData;
         d->setData("image/png", QByteArray("\x89PNG\r\n", 6));
         return d;
       }, ""},
      {"empty text", [] {
         auto* d = new QMimeData;
         d->setText("");
         return d;
       }, ""},
      {"text", [] {
         auto* d = new QMimeData;
         d->setText(QString::fromUtf8("Grüße"));
         return d;
       }, QString::fromUtf8("Grüße")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    f.Input->clear();
    QApplication::clipboard()->setMimeData(c.Make());
    Press(f.Input, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.Input->toPlainText(), c.Pasted);
    f.Input->clear();
    f.Input->paste();
    EXPECT_EQ(f.Input->toPlainText(), c.Pasted);
    // The panes are read-only: nothing goes in, nothing breaks.
    for (TTerminalPane* pane : {f.SynEditOutput, f.SynEditMonitor}) {
      const int before = pane->ShownLines();
      Press(pane, Qt::Key_V, Qt::ControlModifier);
      EXPECT_EQ(pane->ShownLines(), before);
    }
  }
}

TEST_F(MainWindowLookTest, F12BackToTheChannelPaneLeavesTheMonitorAtItsEnd) {
  auto& f = Open();
  for (int i = 0; i < 150; ++i) f.AddMonitorLine("Zeile " + std::to_string(i), ThemeColors.ColorMonitorText);
  f.FlushPanes();
  QApplication::processEvents();
  QScrollBar* bar = f.SynEditMonitor->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  for (int round = 0; round < 2; ++round) {
    Press(f.Input, Qt::Key_F12);  // monitor only
    QApplication::processEvents();
    Press(f.Input, Qt::Key_F12);  // channel pane back
    QApplication::processEvents();
    EXPECT_GT(f.ChannelPaneHeight(), 1);
    EXPECT_EQ(bar->value(), bar->maximum());
  }
}

}  // namespace
