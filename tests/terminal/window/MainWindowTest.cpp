// The main window on the offscreen platform, started with a fresh HOME.
#include "RecordingView.h"
#include "common/AtomicFile.h"
#include "common/SystemErrorText.h"
#include "terminal/core/window/HistoryStart.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/gui/TerminalPane.h"
#include "terminal/gui/WindowPlacement.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/EventLoopWait.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/TempDir.h"
#include "tests/fakes/TestApplication.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <stdexcept>

// fontconfig keeps a cache for the life of the process; under
// LeakSanitizer it shows up as a leak that is not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

QApplication& App() {
  return TestApplication("main_window_tests");
}

class MainWindowTest : public testing::Test {
protected:
  void SetUp() override {
    App();
    setenv("HOME", Home.Path().c_str(), 1);
    InitAppConfig();
  }
  void TearDown() override { Form.reset(); }

  TVantrelleForm& Open(TDriverFactory factory = {}) {
    Form = std::make_unique<TVantrelleForm>(std::move(factory));
    Form->show();
    QApplication::processEvents();
    Form->FlushPanes();  // the panes draw when their pacing lets them
    return *Form;
  }
  // Through the application, as a real key press goes (window key preview).
  bool Press(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent ev(QEvent::KeyPress, key, mods);
    return QApplication::sendEvent(target, &ev);
  }
  std::vector<std::string> MonitorTexts() const {
    const auto& lines = Form->State().MonitorLines;
    return {lines.begin(), lines.end()};
  }

  TTempDir Home;
  std::unique_ptr<TVantrelleForm> Form;
};

TEST_F(MainWindowTest, FirstStartShowsChannelsAndStatusPanelsAndNoThemeChange) {
  auto& f = Open();
  EXPECT_EQ(f.windowTitle(), "Vantrelle");
  ASSERT_EQ(f.ChannelButtons.size(), 4u);  // the default channel count
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(f.ChannelButtons[i]->text().toStdString(), std::to_string(i + 1) + ":...........");
    EXPECT_EQ(f.ChannelButtons[i]->geometry(), QRect(static_cast<int>(i) * 130 + 10, 6, 120, 28));
  }
  EXPECT_TRUE(f.ChannelButtons[0]->isChecked());
  EXPECT_EQ(f.State().CurrentChannel, 0);
  // Showing the window selects the last channel, which shows its (not yet
  // known) link status; without a driver no open follows.
  const std::vector<std::string> panels{"MYCALL",         "M.Mode: -", "Puffer: -", "Not Disp LS: - / RP: -",
                                        "Not Sent PA: -", "Tries: -",  "Unack: -",  "Link: -"};
  for (size_t i = 0; i < panels.size(); ++i) EXPECT_EQ(f.StatusPanels[i]->text().toStdString(), panels[i]);
  EXPECT_EQ(f.StatusPanels[7]->width(), 420);
  // No settings said another theme was in force: nothing is cleared.
  EXPECT_TRUE(MonitorTexts().empty());
  EXPECT_EQ(f.SynEditMonitor->ShownLines(), 0);
  EXPECT_EQ(f.MenuTNCOpen->text().toStdString(), "TNC Verbindung \"" + AppConfig.V24.Port + "\" öffnen");
  EXPECT_FALSE(f.MenuStartRS32->isVisible());
  EXPECT_EQ(f.LogoPanel->text(), "Vantrelle");
  EXPECT_EQ(f.ChannelPaneHeight(), 450);
  // The theme's colours are on the input line.
  EXPECT_EQ(FromQColor(f.Input->palette().color(QPalette::Base)), 0xF0CAA6u);
}

// The stored (or first-start) place is kept within the screen's available
// area: Left 100 + Width 1310 reached 11 px past a 1400 px wide screen.
TEST_F(MainWindowTest, TheWindowOpensWithinTheScreensAvailableArea) {
  struct Case {
    QRect Wanted, Available, Placed;
  };
  const Case cases[] = {
      {{100, 70, 1310, 790}, {0, 0, 1400, 1050}, {90, 70, 1310, 790}},    // the first start's place
      {{100, 70, 1310, 790}, {0, 0, 1920, 1080}, {100, 70, 1310, 790}},   // fits: left alone
      {{-50, -20, 800, 600}, {0, 30, 1400, 1020}, {0, 30, 800, 600}},     // above a top panel
      {{3000, 900, 1310, 790}, {0, 0, 1400, 1050}, {90, 260, 1310, 790}}, // a screen that is gone
      {{100, 70, 1310, 790}, {0, 0, 1024, 768}, {0, 0, 1024, 768}},       // larger than the screen
  };
  for (const Case& c : cases) EXPECT_EQ(WithinScreen(c.Wanted, c.Available), c.Placed) << c.Wanted.x();
  AppConfig.FensterPos = {5000, 4000, 600, 400};
  auto& f = Open();
  const QRect area = f.screen()->availableGeometry();
  EXPECT_GE(f.geometry().left(), area.left());
  EXPECT_GE(f.geometry().top(), area.top());
  EXPECT_LT(f.geometry().left(), area.right());
  EXPECT_LT(f.geometry().top(), area.bottom());
}

TEST_F(MainWindowTest, StartupProblemAndUnknownLinkKindAreMonitorLines) {
  AppConfig.V24.Transport = 9;
  AppConfig.ColorTheme.Theme = "Dark";  // a fresh start: nothing applied yet
  auto& f = Open([](int32_t kind, const std::string&, int32_t) -> std::unique_ptr<ITerminalDriver> {
    throw std::runtime_error("Unbekannter Transport: " + std::to_string(kind));
  });
  f.ReportStartupProblem("*** settings.ini kaputt ***");
  QApplication::processEvents();
  f.FlushPanes();
  const auto lines = MonitorTexts();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "[TNC] Unbekannter Transport: 9");
  EXPECT_EQ(lines[1].rfind("[Theme] Farbschema gewechselt auf \"Dark\"", 0), 0u);
  EXPECT_EQ(lines[2], "*** settings.ini kaputt ***");
  EXPECT_FALSE(f.State().Driver);
  // Every line of the start is drawn in the theme's colours, the first too.
  const TThemeColors dark = ThemeColorsFor("Dark");
  const TColor fore[] = {dark.ColorMonitorAlert, dark.ColorTncNotice, dark.ColorMonitorAlert};
  ASSERT_EQ(f.SynEditMonitor->ShownLines(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(lines[static_cast<size_t>(i)]);
    const auto shown = f.SynEditMonitor->ShownColors(i);
    EXPECT_EQ(shown.Fore, fore[i]);
    EXPECT_EQ(shown.Back, dark.ColorMonitorBack);
    EXPECT_NE(fore[i], dark.ColorMonitorBack);
  }
  EXPECT_EQ(FromQColor(f.SynEditMonitor->palette().color(QPalette::Base)), dark.ColorMonitorBack);
  f.grab().save(QString::fromStdString(std::string(VANTRELLE_TEST_OUTPUT_DIR) + "/main_window_first_start.png"));
}

TEST_F(MainWindowTest, EscAndEnterInTheInputLine) {
  std::vector<TSentBlock> sent;
  auto& f = Open([&](int32_t, const std::string&, int32_t) { return std::make_unique<TFakeTerminalDriver>(&sent); });
  AppConfig.Terminal.Echo = true;
  f.Input->setPlainText("M");
  EXPECT_TRUE(Press(f.Input, Qt::Key_Escape));
  EXPECT_EQ(f.Input->toPlainText(), "* M");
  EXPECT_EQ(f.Input->textCursor().position(), 2);
  EXPECT_TRUE(Press(f.Input, Qt::Key_Return));
  EXPECT_EQ(sent, (std::vector<TSentBlock>{{'C', 1, "M"}}));
  EXPECT_EQ(f.StatusPanels[7]->text(), "Kommando: M");
  EXPECT_TRUE(f.Input->toPlainText().isEmpty());

  f.Input->setPlainText(QString::fromUtf8("Grüße"));
  Press(f.Input, Qt::Key_Enter);
  QApplication::processEvents();
  f.FlushPanes();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], (TSentBlock{'T', 1, "Grüße\r"}));
  EXPECT_EQ(f.SynEditOutput->ShownLines(), 1);
  EXPECT_EQ(f.SynEditOutput->LineText(0), QString::fromUtf8("Grüße"));

  // Shift+Enter goes to the edit: a new line, nothing sent.
  f.Input->setPlainText("a");
  f.Input->moveCursor(QTextCursor::End);
  Press(f.Input, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_EQ(f.Input->toPlainText(), "a\n");
}

TEST_F(MainWindowTest, ChannelKeysWithFewerChannelsAndF12Twice) {
  AppConfig.Terminal.MaxChannels = 3;
  auto& f = Open();
  ASSERT_EQ(f.ChannelButtons.size(), 3u);
  EXPECT_TRUE(Press(f.Input, Qt::Key_F3));
  EXPECT_EQ(f.State().CurrentChannel, 2);
  EXPECT_TRUE(f.ChannelButtons[2]->isChecked());
  EXPECT_FALSE(f.ChannelButtons[0]->isChecked());
  EXPECT_TRUE(Press(f.Input, Qt::Key_F4));  // consumed, nothing happens
  EXPECT_TRUE(Press(f.Input, Qt::Key_F10));
  EXPECT_EQ(f.State().CurrentChannel, 2);
  f.ChannelButtons[0]->click();
  EXPECT_EQ(f.State().CurrentChannel, 0);

  const int before = f.ChannelPaneHeight();
  EXPECT_TRUE(Press(f.SynEditMonitor, Qt::Key_F12));
  EXPECT_EQ(f.ChannelPaneHeight(), 1);
  EXPECT_TRUE(Press(f.Input, Qt::Key_F12));
  EXPECT_EQ(f.ChannelPaneHeight(), before);
  QApplication::processEvents();
  EXPECT_EQ(f.Splitter1->sizes().value(0), before);
}

// Drags the splitter handle by dy pixels, as the mouse does.
void DragSplitter(QSplitter* splitter, int dy) {
  QSplitterHandle* handle = splitter->handle(1);
  const QPointF at(handle->width() / 2.0, handle->height() / 2.0);
  const QPointF globalAt = handle->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, globalAt, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &press);
  const QPointF to = at + QPointF(0, dy);
  QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(handle, &release);
  QApplication::processEvents();
}

TEST_F(MainWindowTest, SplitterKeepsEightyPixelsAndTheCloseStoresTheRealHeight) {
  auto& f = Open();
  ASSERT_EQ(f.ChannelPaneHeight(), 450);
  DragSplitter(f.Splitter1, -1000);  // far beyond the top
  EXPECT_EQ(f.Splitter1->sizes().value(0), 80);
  EXPECT_EQ(f.ChannelPaneHeight(), 80);
  DragSplitter(f.Splitter1, 120);
  const int dragged = f.Splitter1->sizes().value(0);
  EXPECT_EQ(dragged, 200);
  f.SetChannelPaneHeight(10);  // a stored height below the minimum
  EXPECT_EQ(f.SynEditOutput->height(), 80);
  f.SetChannelPaneHeight(5000);  // more than the window holds
  QApplication::processEvents();
  f.close();
  // The pane as it was, not the last request.
  EXPECT_LT(AppConfig.Terminal.SplitterHeight, 5000);
  EXPECT_EQ(AppConfig.Terminal.SplitterHeight, f.SynEditOutput->height());

  // Collapsed by the monitor key, the close stores 1.
  Form.reset();
  auto& g = Open();
  EXPECT_TRUE(Press(g.Input, Qt::Key_F12));
  EXPECT_EQ(g.ChannelPaneHeight(), 1);
  g.close();
  EXPECT_EQ(AppConfig.Terminal.SplitterHeight, 1);
}

TEST_F(MainWindowTest, RemoteEchoItemChangesNothingWithoutADriver) {
  for (const bool echo : {false, true}) {
    SCOPED_TRACE(echo);
    AppConfig.Terminal.Echo = echo;
    auto& f = Open();
    ASSERT_EQ(f.MenuRemoteEcho->isChecked(), echo);
    f.MenuRemoteEcho->trigger();
    EXPECT_EQ(f.MenuRemoteEcho->isChecked(), echo);
    EXPECT_EQ(AppConfig.Terminal.Echo, echo);
    f.close();
    EXPECT_EQ(AppConfig.Terminal.Echo, echo);  // the next start echoes as this one
    Form.reset();
  }
}

TEST_F(MainWindowTest, ChannelPaneShowsTheBufferInItsColours) {
  auto& f = Open();
  for (int i = 0; i < 500; ++i) f.AddChannelText(0, "Zeile " + std::to_string(i) + "\r", 0x0000FF);
  f.AddChannelText(0, "teil", 0x00FF00);
  f.AddChannelText(1, "anderswo\r", 0x00FF00);
  f.FlushPanes();  // the pane catches up once
  const auto& buf = f.State().Channel(0).ChannelBuffers;
  ASSERT_EQ(buf.size(), 300u);
  ASSERT_EQ(f.SynEditOutput->ShownLines(), 300);
  EXPECT_EQ(f.SynEditOutput->LineText(0).toStdString(), buf.front());
  EXPECT_EQ(f.SynEditOutput->LineText(299).toStdString(), "teil");
  const auto shown = f.SynEditOutput->ShownColors(299);
  EXPECT_EQ(shown.Fore, 0x00FF00u);
  EXPECT_EQ(shown.Back, ThemeColors.ColorChannelBack);

  f.SelectChannel(1);
  EXPECT_EQ(f.SynEditOutput->ShownLines(), 1);
  f.SelectChannel(0);
  EXPECT_EQ(f.SynEditOutput->ShownLines(), 300);
  EXPECT_EQ(buf.size(), 300u);  // switching added nothing
}

// A burst of text, as a poll or a busy monitor brings it: the buffers hold
// it at once, the panes draw it in one refresh each, by themselves.
TEST_F(MainWindowTest, ABurstIsStoredAtOnceAndDrawnInOneRefreshPerPane) {
  auto clock = std::make_shared<TFakeClock>();  // stands still: every change follows a refresh closely
  Form = std::make_unique<TVantrelleForm>(TDriverFactory{}, nullptr, clock);
  Form->show();
  QApplication::processEvents();
  auto& f = *Form;
  f.FlushPanes();
  TTerminalPane* panes[] = {f.SynEditOutput, f.SynEditMonitor};
  int shown[2], refreshes[2];
  for (int i = 0; i < 2; ++i) {
    shown[i] = panes[i]->ShownLines();
    refreshes[i] = panes[i]->Refreshes();
  }
  for (int i = 0; i < 200; ++i) {
    f.AddChannelText(0, "Kanal " + std::to_string(i) + "\r", 0x0000FF);
    f.AddMonitorLine("Monitor " + std::to_string(i), 0x00FF00);
  }
  EXPECT_EQ(f.State().Channel(0).ChannelBuffers.back(), "Kanal 199");
  EXPECT_EQ(f.State().MonitorLines.back(), "Monitor 199");
  for (int i = 0; i < 2; ++i) EXPECT_EQ(panes[i]->ShownLines(), shown[i]) << "drawn before the event loop ran";
  auto last = [](TTerminalPane* p) { return p->ShownLines() > 0 ? p->LineText(p->ShownLines() - 1) : QString(); };
  ASSERT_TRUE(RunEventsUntil([&] { return last(panes[0]) == "Kanal 199" && last(panes[1]) == "Monitor 199"; }, 10000));
  for (int i = 0; i < 2; ++i) EXPECT_EQ(panes[i]->Refreshes(), refreshes[i] + 1);
  EXPECT_EQ(f.SynEditMonitor->ShownLines(), 150);
}

// "Auswahl aufheben" while the pane has not yet drawn the lines that came
// since its last refresh: the selected text goes, not what now stands at
// the selection's line numbers in the buffer.
TEST_F(MainWindowTest, DeletingTheSelectionTakesTheSelectedTextWhileLinesArrive) {
  auto clock = std::make_shared<TFakeClock>();  // stands still: the refresh waits
  Form = std::make_unique<TVantrelleForm>(TDriverFactory{}, nullptr, clock);
  Form->show();
  QApplication::processEvents();
  auto& f = *Form;
  for (int i = 0; i < 160; ++i) f.AddMonitorLine("Monitor " + std::to_string(i), 0x00FF00);
  f.FlushPanes();
  TTerminalPane* pane = f.SynEditMonitor;
  ASSERT_EQ(pane->ShownLines(), 150);
  pane->Select({20, 0}, {22, 0});  // "Monitor 30" and "Monitor 31", whole
  ASSERT_EQ(pane->SelectedText().toStdString(), "Monitor 30\nMonitor 31\n");
  for (int i = 160; i < 163; ++i) f.AddMonitorLine("Monitor " + std::to_string(i), 0x00FF00);
  ASSERT_EQ(pane->LineText(149), "Monitor 159") << "the pane has not been refreshed yet";
  f.ActiveEditor = pane;
  f.MenuItemClearClick();
  const auto lines = MonitorTexts();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Monitor 30"), 0);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Monitor 31"), 0);
  for (const char* kept : {"Monitor 29", "Monitor 32", "Monitor 33", "Monitor 34", "Monitor 162"})
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kept), 1) << kept;
  EXPECT_EQ(lines.size(), 148u);
  EXPECT_EQ(pane->ShownLines(), 148);
}

// Where a column of a pane's row lies in its view (the pane font has one advance).
QPoint ColumnAt(TTerminalPane& pane, int line, int column) {
  const qreal advance = QFontMetricsF(pane.font()).horizontalAdvance(QLatin1Char('M'));
  return QPoint(TTerminalPane::kTextMargin + static_cast<int>(advance * column + advance / 4),
                pane.LineRect(line).center().y());
}

// The whole window as an operator uses it while a station and the monitor
// send line after line: a selection made with the mouse or the keys stays
// and is copied whole; typing in a pane reaches the input line; rows with
// characters from fallback fonts sit on the baseline of plain rows; a
// screen reader reads both panes. Pictures of it are left in the build
// folder.
TEST_F(MainWindowTest, AnOperatorSelectsAndCopiesWhileLinesArriveAndAReaderReadsThePanes) {
  auto clock = std::make_shared<TFakeClock>();
  Form = std::make_unique<TVantrelleForm>(TDriverFactory{}, nullptr, clock);
  Form->show();
  QApplication::processEvents();
  auto& f = *Form;
  int sent = 0;
  auto arrive = [&](int count) {
    for (int i = 0; i < count; ++i, ++sent) {
      f.AddChannelText(0, "DL1ABC-" + std::to_string(sent % 16) + " de DB0XYZ Zeile " + std::to_string(sent) + "\r",
                       ThemeColors.ColorRxText);
      f.AddMonitorLine("1:Fm DB0XYZ-" + std::to_string(sent % 16) + " To CQ <UI pid=F0> Bake #" + std::to_string(sent),
                       ThemeColors.ColorMonitorText);
    }
    f.FlushPanes();  // as the refresh timer does
  };
  arrive(40);
  TTerminalPane* channel = f.SynEditOutput;
  TTerminalPane* monitor = f.SynEditMonitor;
  QWidget* view = channel->viewport();

  // A slow drag over two lines of the channel while lines come in.
  const int a = channel->ShownLines() - 3;
  const std::string dragged = (channel->LineText(a).mid(9) + "\n" + channel->LineText(a + 1).left(6)).toStdString();
  ASSERT_EQ(dragged, "de DB0XYZ Zeile 37\nDL1ABC");
  QTest::mousePress(view, Qt::LeftButton, {}, ColumnAt(*channel, a, 9));
  arrive(2);
  QTest::mouseMove(view, ColumnAt(*channel, a + 1, 6));
  arrive(2);
  QTest::mouseRelease(view, Qt::LeftButton, {}, ColumnAt(*channel, a + 1, 6));
  arrive(3);
  EXPECT_EQ(channel->SelectedText().toStdString(), dragged);
  QApplication::clipboard()->clear();
  EXPECT_TRUE(Press(channel, Qt::Key_C, Qt::ControlModifier));
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), dragged);

  // By keys on the monitor: the line before the last, whole.
  monitor->setFocus();
  Press(monitor, Qt::Key_End, Qt::ControlModifier);
  Press(monitor, Qt::Key_Up);
  Press(monitor, Qt::Key_Home);
  Press(monitor, Qt::Key_End, Qt::ShiftModifier);
  const QString keyed = monitor->SelectedText();
  EXPECT_EQ(keyed.toStdString(), "1:Fm DB0XYZ-" + std::to_string((sent - 2) % 16) + " To CQ <UI pid=F0> Bake #" +
                                   std::to_string(sent - 2));
  arrive(4);
  Press(monitor, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), keyed);

  // Typing while the channel pane has the focus goes to the input line.
  channel->setFocus();
  QKeyEvent typed(QEvent::KeyPress, Qt::Key_H, Qt::NoModifier, "h");
  QApplication::sendEvent(channel, &typed);
  EXPECT_EQ(f.Input->toPlainText(), "h");
  EXPECT_EQ(f.focusWidget(), f.Input);

  // Rows with an en-dash, Hebrew and box characters against plain rows.
  const std::string plain = "Agjpy *** TNC verbunden";
  for (const std::string& line :
       {plain, plain + " \xE2\x80\x93 Hostmode aktiv ***", plain + " \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
        plain + " \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\xE2\x95\x91", plain})
    f.AddChannelText(0, line + "\r", ThemeColors.ColorRxText);
  f.FlushPanes();
  channel->Select({0, 0}, {0, 0});
  f.Input->setFocus();  // no caret in the pane
  QApplication::processEvents();
  const QImage pane = channel->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const int last = channel->ShownLines() - 1;
  const int row = channel->RowHeight();
  const qreal advance = QFontMetricsF(channel->font()).horizontalAdvance(QLatin1Char('M'));
  auto prefix = [&](int line) {
    return pane.copy(TTerminalPane::kTextMargin, channel->LineRect(line).top(),
                     static_cast<int>(advance * static_cast<qreal>(plain.size())), row);
  };
  for (int i = last - 3; i <= last; ++i) EXPECT_EQ(prefix(i), prefix(last - 4)) << channel->LineText(i).toStdString();

  const QString out = QStringLiteral(VANTRELLE_TEST_OUTPUT_DIR);
  EXPECT_TRUE(f.grab().save(out + "/window_operator_check.png"));
  EXPECT_TRUE(pane.save(out + "/window_operator_channel_pane.png"));
  EXPECT_TRUE(monitor->viewport()->grab().save(out + "/window_operator_monitor_pane.png"));

  // What a screen reader reads of both panes and the input line.
  auto joined = [](const TTextLines& lines) {
    QString text;
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + QString::fromUtf8(lines[i]);
    return text;
  };
  QAccessibleInterface* channelReader = QAccessible::queryAccessibleInterface(channel);
  QAccessibleInterface* monitorReader = QAccessible::queryAccessibleInterface(monitor);
  ASSERT_TRUE(channelReader && channelReader->textInterface());
  ASSERT_TRUE(monitorReader && monitorReader->textInterface());
  EXPECT_EQ(channelReader->text(QAccessible::Name), "Kanal 1");
  EXPECT_EQ(monitorReader->text(QAccessible::Name), "Monitor");
  EXPECT_TRUE(channelReader->state().readOnly);
  QAccessibleTextInterface* channelText = channelReader->textInterface();
  QAccessibleTextInterface* monitorText = monitorReader->textInterface();
  EXPECT_EQ(channelText->text(0, channelText->characterCount()), joined(f.State().Channel(0).ChannelBuffers));
  EXPECT_EQ(monitorText->text(0, monitorText->characterCount()), joined(f.State().MonitorLines));
  QAccessibleInterface* inputReader = QAccessible::queryAccessibleInterface(f.Input);
  ASSERT_TRUE(inputReader);
  EXPECT_EQ(inputReader->text(QAccessible::Name), "Eingabezeile");
  f.SelectChannel(1);
  EXPECT_EQ(channelReader->text(QAccessible::Name), "Kanal 2");
}

TEST_F(MainWindowTest, PanesFollowTheirBuffersThroughRandomTraffic) {
  auto& f = Open();
  std::mt19937 rng(11);
  const char* alphabet[] = {"a", "b", "\r", "\n", "\r\n", "\xC3\xA4", "xyz", "\x84"};
  auto expectSame = [&](TTerminalPane* pane, const TTextLines& lines, const TTerminalHighlighter& hl) {
    ASSERT_EQ(pane->ShownLines(), static_cast<int>(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
      const int shown = static_cast<int>(i);
      ASSERT_EQ(pane->LineText(shown).toStdString(), lines[i]) << i;
      ASSERT_EQ(pane->ShownColors(shown).Fore, hl.LineColors(static_cast<int32_t>(i)).Fore) << i;
    }
  };
  for (int round = 0; round < 1500; ++round) {
    std::string piece;
    const int len = static_cast<int>(rng() % 150);
    for (int i = 0; i < len; ++i) piece += alphabet[rng() % 8];
    const TColor color = 0x010101u * (rng() % 200);
    f.AddChannelText(0, piece, color);
    if (rng() % 3 == 0) f.AddMonitorLine(piece, color);
    if (rng() % 7 == 0) f.FlushPanes();
  }
  f.FlushPanes();
  expectSame(f.SynEditOutput, f.State().Channel(0).ChannelBuffers, f.State().Channel(0).ChannelHighlighters);
  expectSame(f.SynEditMonitor, f.State().MonitorLines, f.State().MonitorHighlighter);
}

// The close writes the operator's files while its window can still ask
// about one that fails; taking the window down afterwards writes nothing
// more.
TEST_F(MainWindowTest, ClosingWritesTheSettingsAndTheHistory) {
  auto& f = Open();
  f.AddChannelText(1, "bleibt\r", 0x123456);
  f.SelectChannel(1);
  f.close();
  EXPECT_EQ(AppConfig.Terminal.LastChannel, 1);
  const std::string file = HistoryFilePath();
  std::string json;
  ASSERT_TRUE(ReadWholeFile(file, json));
  std::string ini;
  ASSERT_TRUE(ReadWholeFile(DataDir + "settings.ini", ini));
  EXPECT_NE(ini.find("LastChannel=1"), std::string::npos);
  ASSERT_TRUE(std::filesystem::remove(file));
  Form.reset();
  EXPECT_FALSE(std::filesystem::exists(file));
  ASSERT_TRUE(WriteFileAtomic(file, json, 0644));
  EXPECT_NE(json.find("\"text\": \"bleibt\""), std::string::npos);
  EXPECT_NE(json.find("\"fg\": \"123456\""), std::string::npos);

  // The next start brings it back, on the stored channel.
  AppConfig.ColorTheme.LastAppliedTheme = AppConfig.ColorTheme.Theme;
  auto& g = Open();
  EXPECT_EQ(g.State().CurrentChannel, 1);
  EXPECT_EQ(g.SynEditOutput->LineText(0), "bleibt");
}

// The Save folder gone from under the running window (a file in its
// place): the close asks about the MHeard list and the history, naming
// each with the cause, until the operator ends without it; settings.ini
// beside it is written. Made room for, the next try writes it.
TEST_F(MainWindowTest, AWriteThatFailsAtTheCloseIsAskedAboutWhileTheWindowIsThere) {
  const struct {
    const char* Name;
    bool RoomAtSecondTry;  // the folder is back when the operator tries again
    size_t Questions;
  } cases[] = {{"ended without them", false, 4}, {"written when tried again", true, 1}};
  for (const auto& c : cases) {
    Form.reset();
    std::filesystem::remove_all(SaveDir);
    std::filesystem::create_directories(SaveDir);
    auto& f = Open();
    f.AddChannelText(0, std::string("aus diesem Lauf: ") + c.Name + "\r", 0);
    std::filesystem::rename(SaveDir, Home.File("Save.weg"));
    ASSERT_TRUE(WriteFileAtomic(Home.File("Vantrelle/Save"), "kein Ordner", 0644));
    std::vector<std::string> questions;
    bool visibleWhenAsked = true;
    f.AskCloseWrite = [&](const std::string& q) {
      questions.push_back(q);
      visibleWhenAsked = visibleWhenAsked && f.isVisible();
      const bool again = std::count(questions.begin(), questions.end(), q) < 2;
      if (c.RoomAtSecondTry) {
        std::filesystem::remove(Home.File("Vantrelle/Save"));
        std::filesystem::rename(Home.File("Save.weg"), SaveDir);
        return TCloseWriteAnswer::TryAgain;
      }
      return again ? TCloseWriteAnswer::TryAgain : TCloseWriteAnswer::EndWithout;
    };
    f.close();
    Form.reset();  // nothing more is written, nobody is asked again
    ASSERT_EQ(questions.size(), c.Questions) << c.Name;
    EXPECT_TRUE(visibleWhenAsked) << c.Name;
    const std::vector<std::string> files = {MHeardFilePath(), MHeardFilePath(), HistoryFilePath(), HistoryFilePath()};
    for (size_t i = 0; i < questions.size(); ++i) {
      EXPECT_EQ(questions[i].rfind("Die Datei " + files[i] + " konnte nicht geschrieben werden:", 0), 0u)
          << c.Name << ": " << questions[i];
      // The list's reader and the atomic writer both say it in German.
      const std::string why = GermanSystemErrorText(ENOTDIR);
      EXPECT_NE(questions[i].find(why), std::string::npos) << c.Name << ": " << questions[i];
    }
    std::string ini;
    EXPECT_TRUE(ReadWholeFile(DataDir + "settings.ini", ini)) << c.Name;
    std::string json;
    EXPECT_EQ(ReadWholeFile(HistoryFilePath(), json), c.RoomAtSecondTry) << c.Name;
    if (c.RoomAtSecondTry) {
      EXPECT_NE(json.find("aus diesem Lauf"), std::string::npos) << c.Name;
    }
    std::error_code ec;
    std::filesystem::remove(Home.File("Vantrelle/Save"), ec);
    std::filesystem::remove_all(Home.File("Save.weg"), ec);
  }
}

// A station's control characters: the history keeps them as they came,
// the panes show them as symbols before and after a reload, and deleting
// a selection takes the characters its symbols stand for.
TEST_F(MainWindowTest, AStationsControlCharactersStayInTheHistoryAndShowAsSymbols) {
  auto& f = Open();
  const std::string raw = "\x1b[5m\x07Hallo \xE2\x80\xAEolleh";
  const std::string shown = "<ESC>[5m<BEL>Hallo <U+202E>olleh";
  f.AddChannelText(0, raw + "\r", 0xFFFFFF);
  f.AddMonitorLine("fm DL1ABC to CQ ctl I pid F0\r" + raw, 0x00FF00);  // a monitored frame's text
  f.FlushPanes();
  EXPECT_EQ(f.SynEditOutput->LineText(0).toStdString(), shown);
  TTerminalPane* monitor = f.SynEditMonitor;
  EXPECT_EQ(monitor->LineText(monitor->ShownLines() - 1).toStdString(), shown);
  Form.reset();
  std::string json;
  ASSERT_TRUE(ReadWholeFile(HistoryFilePath(), json));
  EXPECT_NE(json.find("\"text\": \"\\u001b[5m\\u0007Hallo \xE2\x80\xAEolleh\""), std::string::npos) << json;

  AppConfig.ColorTheme.LastAppliedTheme = AppConfig.ColorTheme.Theme;
  auto& g = Open();
  ASSERT_EQ(g.State().Channel(0).ChannelBuffers.at(0), raw);
  TTerminalPane* pane = g.SynEditOutput;
  EXPECT_EQ(pane->LineText(0).toStdString(), shown);
  // "<U+202E>ol" selected: the override and two letters go.
  const int at = pane->LineText(0).indexOf(QStringLiteral("<U+202E>"));
  pane->Select({0, at}, {0, at + 10});
  ASSERT_EQ(pane->SelectedText().toStdString(), "<U+202E>ol");
  g.ActiveEditor = pane;
  g.MenuItemClearClick();
  EXPECT_EQ(g.State().Channel(0).ChannelBuffers.at(0), "\x1b[5m\x07Hallo leh");
  EXPECT_EQ(pane->LineText(0).toStdString(), "<ESC>[5m<BEL>Hallo leh");
}

}  // namespace
