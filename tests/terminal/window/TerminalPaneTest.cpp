// The Qt pane on its own, fed by the real buffers: after any mix of whole
// lines, partial lines and lines dropped at the front it shows the buffer;
// its line pictures show what the rows' layouts draw; the operator selects
// with mouse and keys and copies; a busy full pane draws only its new lines
// and leaves its scroll bar alone.
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/window/ChannelControl.h"
#include "terminal/core/window/ChannelOutput.h"
#include "terminal/gui/PaneFont.h"
#include "terminal/gui/TerminalPane.h"
#include "tests/fakes/TestApplication.h"
#include "tests/terminal/window/RecordingView.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTextLayout>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>

namespace {

QApplication& App() {
  return TestApplication("terminal_pane_tests");
}

// The buffers take every change at once; the pane is brought up only when
// the test says, as the window's refresh timer does.
class TLazyView : public TRecordingView {
public:
  using TRecordingView::TRecordingView;
  void UpdateChannelPane() override {}
  void UpdateMonitorPane() override {}
};

constexpr TColor kBase = 0x400000;  // the pane's background, dark blue
constexpr TColor kOwnBack = 0x004000;
// The most a glyph edge differs between the two ways of blending (about 50
// measured); a glyph or background a pixel off differs by 150 and more.
constexpr int kFaintEdge = 64;

class TerminalPaneTest : public testing::Test {
public:  // the cases of a table change the pane too
  void SetUp() override {
    App();
    AppConfig = DefaultAppConfig();
    ThemeColors = ThemeColorsFor("Standard (VN)");
    State.ChannelCount = 1;
    Control.CreateChannels();
    NewPane();
  }

  void NewPane() {
    SubstitutePaneFont();
    Pane = std::make_unique<TTerminalPane>();
    Pane->setFont(PaneFont(19));
    Pane->SetBackground(kBase);
    Pane->resize(700, 12 * 22);
    Pane->show();
    QApplication::processEvents();
  }

  const TTextLines& Lines() const { return State.Channel(0).ChannelBuffers; }
  const TTerminalHighlighter& Colors() const { return State.Channel(0).ChannelHighlighters; }
  void Refresh() { Pane->Apply(Lines(), Colors(), State.ChannelPaneSync); }

  void ExpectPaneShowsBuffer() const {
    ASSERT_EQ(Pane->ShownLines(), static_cast<int>(Lines().size()));
    for (size_t i = 0; i < Lines().size(); ++i) {
      const int shown = static_cast<int>(i);
      ASSERT_EQ(Pane->LineText(shown).toStdString(), ShownLine(Lines()[i])) << "line " << i;
      const auto want = Colors().LineColors(shown);
      ASSERT_EQ(Pane->ShownColors(shown).Fore, want.Fore) << "line " << i;
      ASSERT_EQ(Pane->ShownColors(shown).Back, want.Back) << "line " << i;
    }
  }

  QImage Grab() { return Pane->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  TVantrelleState State;
  TLazyView View{State};
  TChannelOutput Output{State, View};
  TChannelControl Control{State, View, Output};
  std::unique_ptr<TTerminalPane> Pane;
};

// What the pictures draw against what the layouts draw. Glyph edges
// differ by how they are blended (gamma-corrected against linear), a faint
// edge pixel by a few steps; anything more where one side shows a
// background colour is a glyph or a background in the wrong place, or a
// stale line.
struct TPixelDiff {
  int Misplaced = 0;      // pixels off by more than an edge blend
  int WorstAtBackground = 0;
  int WorstEdge = 0;
};

TPixelDiff Compare(const QImage& edit, const QImage& pictures, const std::set<QRgb>& backgrounds) {
  TPixelDiff d;
  for (int y = 0; y < edit.height(); ++y)
    for (int x = 0; x < edit.width(); ++x) {
      const QRgb a = edit.pixel(x, y) | 0xFF000000, b = pictures.pixel(x, y) | 0xFF000000;
      const int diff =
          std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
      if (backgrounds.count(a) || backgrounds.count(b)) {
        d.WorstAtBackground = std::max(d.WorstAtBackground, diff);
        if (diff > kFaintEdge) ++d.Misplaced;
      } else {
        d.WorstEdge = std::max(d.WorstEdge, diff);
      }
    }
  return d;
}

TEST_F(TerminalPaneTest, ShowsTheBufferAfterEveryRefreshWhateverTheStationSends) {
  // Whole lines, pieces of lines, empty lines and lines longer than the
  // wrap width, well past the line limit so that lines drop off the front
  // while the partial last line changes.
  const std::string pieces[] = {"Zeile eins\r", "halb", "e Zeile\r", "\r", std::string(170, 'x') + "\r", "kurz",
                                "\r\r", "mehr Text ohne Ende", " und weiter\r"};
  unsigned seed = 7;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int step = 0; step < 900; ++step) {
    const std::string& p = pieces[next() % std::size(pieces)];
    Output.AddChannelText(0, p + (next() % 5 == 0 ? std::to_string(step) : ""),
                          next() % 2 ? ThemeColors.ColorRxText : ThemeColors.ColorTxText);
    if (next() % 4 == 0) {
      Refresh();
      ExpectPaneShowsBuffer();
      if (HasFatalFailure()) FAIL() << "after step " << step;
    }
  }
  Refresh();
  ExpectPaneShowsBuffer();
  EXPECT_EQ(Lines().size(), TChannelOutput::kChannelLineLimit);
}

// The side bar is there while a line wider than the view is shown, and
// goes with it: when another channel is shown, and when it drops off the top.
TEST_F(TerminalPaneTest, TheSideBarFollowsTheWidestLineShown) {
  QScrollBar* side = Pane->horizontalScrollBar();
  TTerminalHighlighter colors;
  Pane->ShowAll({"kurz", std::string(200, 'W'), "kurz"}, colors);
  EXPECT_GT(side->maximum(), 0);
  Pane->ShowAll({"kurz", "auch kurz"}, colors);
  EXPECT_EQ(side->maximum(), 0);
  TTextLines lines{std::string(200, 'W'), "kurz"};
  Pane->ShowAll(lines, colors);
  EXPECT_GT(side->maximum(), 0);
  TPaneSync sync;
  lines.erase(lines.begin());
  sync.LineDeleted(0);
  lines.push_back("neu");
  sync.LinesAppendedAt(1);
  Pane->Apply(lines, colors, sync);
  EXPECT_EQ(side->maximum(), 0);
  // A refresh puts the caret on column 1 of the last line, in view.
  Pane->ShowAll({std::string(200, 'W')}, colors);
  side->setValue(side->maximum());
  lines = {std::string(200, 'W'), "neu"};
  sync.LinesAppendedAt(1);
  Pane->Apply(lines, colors, sync);
  EXPECT_EQ(side->value(), 0);
}

// A line or paragraph separator from a station would break its line into
// rows the pane does not show; it shows as a replacement character instead.
TEST_F(TerminalPaneTest, SeparatorsAStationSendsDoNotHideTheTextAfterThem) {
  Output.AddChannelText(0, "vor\xE2\x80\xA8nach\xE2\x80\xA9" "ende\r", 0xFFFFFF);
  Refresh();
  const QString shown = Pane->LineText(0);
  EXPECT_EQ(shown, QString::fromUtf8("vor\xEF\xBF\xBDnach\xEF\xBF\xBD" "ende"));
  const QRect row = Pane->LineRect(0);
  EXPECT_EQ(Pane->PositionAt(QPoint(Pane->viewport()->width() - 1, row.center().y())).Column, shown.size());
}

TEST_F(TerminalPaneTest, AStationsControlCharactersAreShownAndCopiedAsSymbols) {
  const std::string received = std::string("\x1b[2J\x07rot\0 ", 10) + "\xE2\x80\xAEtxet\x7f\r";
  Output.AddReceivedText(0, received, 0xFFFFFF);
  Refresh();
  const std::string shown = "<ESC>[2J<BEL>rot<NUL> <U+202E>txet<DEL>";
  EXPECT_EQ(Lines()[0], received.substr(0, received.size() - 1));  // the buffer keeps what came
  EXPECT_EQ(Pane->LineText(0).toStdString(), shown);
  Pane->SelectAll();
  QApplication::clipboard()->clear();
  Pane->CopySelection();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), shown);
  // Every column of the row can be reached: nothing of it is reordered.
  const QRect row = Pane->LineRect(0);
  EXPECT_EQ(Pane->PositionAt(QPoint(Pane->viewport()->width() - 1, row.center().y())).Column,
            Pane->LineText(0).size());
}

TEST_F(TerminalPaneTest, LinePicturesShowWhatTheRowsLayoutsDraw) {
  struct Case {
    const char* Name;
    std::function<void(TerminalPaneTest&)> Change;  // after the first lines are shown
  };
  const Case cases[] = {
      {"lines as they came", [](TerminalPaneTest&) {}},
      {"the partial last line grew",
       [](TerminalPaneTest& t) {
         t.Output.AddChannelText(0, "Teil", ThemeColors.ColorRxText);
         t.Refresh();
         (void)t.Grab();  // its picture is made
         t.Output.AddChannelText(0, "zeile, jetzt laenger", ThemeColors.ColorRxText);
         t.Refresh();
       }},
      {"the pane's background changed", [](TerminalPaneTest& t) { t.Pane->SetBackground(0x202020); }},
      {"lines in the pane's own colour, as a theme shows them",
       [](TerminalPaneTest& t) {
         t.Pane->SetBackground(ThemeColors.ColorChannelBack);
         t.State.ChannelPaneSync.Reset();
         t.Refresh();
       }},
      {"a larger font", [](TerminalPaneTest& t) { t.Pane->setFont(PaneFont(24)); }},
      {"lines scrolled through, drawn into the pictures of lines gone",
       [](TerminalPaneTest& t) {
         const int64_t reused = t.Pane->PicturesReused();
         for (int round = 0; round < 12; ++round) {
           for (int i = 0; i < 5; ++i)
             t.Output.AddChannelText(0, std::string(static_cast<size_t>((round * 5 + i) % 9 * 7 + 3), 'M') + " #" +
                                            std::to_string(round) + "\r",
                                     i % 2 ? 0xFFFFFF : 0x00FFFF);
           t.Refresh();
           (void)t.Grab();
         }
         EXPECT_GT(t.Pane->PicturesReused(), reused);
       }},
      {"scrolled sideways",
       [](TerminalPaneTest& t) {
         t.Output.AddChannelText(0, std::string(79, 'W') + "\r", ThemeColors.ColorRxText);
         t.Refresh();
         EXPECT_GT(t.Pane->horizontalScrollBar()->maximum(), 37) << "the wide line is in view";
         t.Pane->horizontalScrollBar()->setValue(37);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    NewPane();
    for (int i = 0; i < 40; ++i) {
      const TColor fore = i % 3 == 0 ? 0x00FFFF : i % 3 == 1 ? 0xFFFFFF : 0x80FF80;
      Output.AddChannelText(0, "fm DL1ABC-" + std::to_string(i % 16) + " to DB0XYZ ctl I" + std::to_string(i) + " pid F0 \xC2\xBB Text " + std::string(static_cast<size_t>(i % 7), 'q') + "\r", fore);
    }
    // A line with a background of its own, as an own text has.
    State.Channel(0).ChannelHighlighters.SetLineColors(static_cast<int32_t>(Lines().size()) - 3, kOwnBack, 0xFFFFFF);
    State.ChannelPaneSync.Reset();
    Refresh();
    (void)Grab();
    c.Change(*this);
    Pane->SetLinePictures(false);
    const QImage edit = Grab();
    Pane->SetLinePictures(true);
    const int64_t before = Pane->LinesDrawn();
    const QImage pictures = Grab();
    EXPECT_GT(Pane->LinesDrawn(), before) << "the pictures were not used";
    const std::set<QRgb> backs{ToQColor(kBase).rgb(), ToQColor(kOwnBack).rgb(), 0xFF202020,
                               ToQColor(ThemeColors.ColorChannelBack).rgb()};
    // Both ways draw each line's text in its own colour: the stems of its
    // glyphs are that colour exactly.
    for (const QImage* image : {&edit, &pictures}) {
      std::set<QRgb> seen;
      for (int y = 0; y < image->height(); ++y)
        for (int x = 0; x < image->width(); ++x) seen.insert(image->pixel(x, y) | 0xFF000000);
      for (TColor fore : {0x00FFFFu, 0xFFFFFFu})
        EXPECT_TRUE(seen.count(ToQColor(fore).rgb())) << std::hex << fore << (image == &edit ? " by layout" : " in pictures");
    }
    const TPixelDiff d = Compare(edit, pictures, backs);
    EXPECT_EQ(d.Misplaced, 0) << "worst " << d.WorstAtBackground;
    EXPECT_LE(d.WorstEdge, kFaintEdge);
  }
}

TEST_F(TerminalPaneTest, AfterAChangeOfFontNewLinesAreStillDrawnIntoTheImagesOfLinesGone) {
  Pane->resize(700, 30 * 22);  // more lines in view than images are kept
  auto scroll = [this](int rounds) {
    for (int round = 0; round < rounds; ++round) {
      for (int i = 0; i < 5; ++i) Output.AddChannelText(0, "Bake " + std::to_string(round) + " QRV\r", 0xFFFFFF);
      Refresh();
      (void)Grab();
    }
  };
  scroll(12);
  Pane->setFont(PaneFont(24));  // every picture now has the old height
  (void)Grab();
  const int64_t reused = Pane->PicturesReused();
  scroll(12);
  EXPECT_GT(Pane->PicturesReused(), reused);
}

// The rows of ink in image, top to bottom, of pixels not of colour back.
std::pair<int, int> InkRows(const QImage& image, QRect within, QRgb back) {
  int top = -1, bottom = -1;
  for (int y = within.top(); y <= within.bottom(); ++y)
    for (int x = within.left(); x <= within.right(); ++x)
      if ((image.pixel(x, y) | 0xFF000000) != (back | 0xFF000000)) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
  return {top, bottom};
}

// Characters the pane font lacks come from a fallback font with a taller
// ascent; their rows sit on the same baseline as a plain row, and nothing
// of them is cut off by the row below. Box characters fill their row from
// top to bottom, so that they join the rows above and below.
TEST_F(TerminalPaneTest, RowsWithCharactersFromFallbackFontsSitOnTheBaselineUncut) {
  const std::string plain = "Agjpy_ DL1ABC";
  std::string nul = plain + " x";
  nul += '\0';
  nul += "y";
  const std::string mixed[] = {
      plain + " \xE2\x80\x93 Hostmode aktiv",                       // the program's own en-dash
      plain + " \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",                  // Hebrew
      plain + " \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\xE2\x95\x91",  // CP850 box characters
      plain + " \xE2\x80\x9Cquoted\xE2\x80\x9D",
      plain + " \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85",                  // Arabic
      nul,
  };
  TTerminalHighlighter colors;
  TTextLines lines{plain};
  for (const std::string& m : mixed) lines.push_back(m);
  lines.push_back(plain);
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) colors.SetLineColors(i, kBase, 0xFFFFFF);
  Pane->ShowAll(lines, colors);
  Pane->Scroller()->setValue(0);
  Pane->clearFocus();  // no caret
  const QImage view = Grab();
  view.save(QStringLiteral(VANTRELLE_TEST_OUTPUT_DIR "/pane_fallback_rows.png"));
  const int row = Pane->RowHeight();
  const QRgb base = ToQColor(kBase).rgb();
  // The plain text at the start of every row is drawn alike, to the pixel.
  const qreal advance = QFontMetricsF(Pane->font()).horizontalAdvance(QLatin1Char('M'));
  const int prefixWidth = static_cast<int>(advance * static_cast<qreal>(plain.size()));
  auto prefix = [&](int line) {
    const QRect r = Pane->LineRect(line);
    return view.copy(TTerminalPane::kTextMargin, r.top(), prefixWidth, row);
  };
  for (int i = 1; i < static_cast<int>(lines.size()); ++i) EXPECT_EQ(prefix(i), prefix(0)) << lines[static_cast<size_t>(i)];

  // Each row's layout, drawn without a clip: all its ink lies within its row.
  TPaneLines laid;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    const std::string& text = lines[static_cast<size_t>(i)];
    SCOPED_TRACE(text);
    laid.Append(text, {kBase, 0xFFFFFF});
    const QTextLayout& layout = laid.LaidOut(i, Pane->font());
    QImage free(static_cast<int>(laid[i].Width) + 40, 3 * row, QImage::Format_RGB32);
    free.fill(base);
    {
      QPainter p(&free);
      p.setPen(Qt::white);
      layout.draw(&p, QPointF(0, row));
    }
    const auto [top, bottom] = InkRows(free, free.rect(), base);
    ASSERT_GE(top, 0);
    const QRect r = Pane->LineRect(i);
    const auto [shownTop, shownBottom] = InkRows(view, QRect(0, r.top(), view.width(), row), base);
    if (i == 3) {  // the box characters
      EXPECT_EQ(shownTop, r.top());
      EXPECT_EQ(shownBottom, r.top() + row - 1);
      continue;
    }
    EXPECT_GE(top, row) << "ink above the row";
    EXPECT_LT(bottom, 2 * row) << "ink below the row";
    // And the pane shows that ink: the row in view is the same picture.
    EXPECT_EQ(shownTop - r.top(), top - row);
    EXPECT_EQ(shownBottom - r.top(), bottom - row);
  }
}

// A screen reader reads the pane through Qt's accessibility: its text, caret
// and selection, and each change as an event, so that a copy of the text
// kept from the events alone stays the pane's text.
TEST_F(TerminalPaneTest, AScreenReaderReadsThePaneAndHearsOfEveryNewLine) {
  QString heard;  // the reader's copy, from the events
  int inserted = 0, removed = 0, cursor = 0;
  Pane->SetAccessibleNotice([&](QAccessibleEvent& e) {
    if (e.type() == QAccessible::TextInserted) {
      auto& t = static_cast<QAccessibleTextInsertEvent&>(e);
      ASSERT_LE(t.changePosition(), heard.size());
      heard.insert(t.changePosition(), t.textInserted());
      ++inserted;
    } else if (e.type() == QAccessible::TextRemoved) {
      auto& t = static_cast<QAccessibleTextRemoveEvent&>(e);
      ASSERT_EQ(heard.mid(t.changePosition(), t.textRemoved().size()), t.textRemoved());
      heard.remove(t.changePosition(), t.textRemoved().size());
      ++removed;
    } else if (e.type() == QAccessible::TextCaretMoved || e.type() == QAccessible::TextSelectionChanged) {
      ++cursor;
    }
  });
  QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(Pane.get());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->role(), QAccessible::EditableText);
  EXPECT_TRUE(reader->state().readOnly);
  EXPECT_TRUE(reader->state().multiLine);
  Pane->setAccessibleName("Kanal 3");
  EXPECT_EQ(reader->text(QAccessible::Name), "Kanal 3");
  QAccessibleTextInterface* text = reader->textInterface();
  ASSERT_NE(text, nullptr);

  int sent = 0;
  auto arrive = [&](const std::string& piece) {
    Output.AddChannelText(0, piece, 0xFFFFFF);
    Refresh();
    ++sent;
    const QString shown = Pane->WholeText();
    ASSERT_EQ(text->characterCount(), shown.size());
    ASSERT_EQ(text->text(0, text->characterCount()), shown);
    ASSERT_EQ(heard, shown) << "after piece " << sent;
  };
  arrive("erste Zeile\r");
  arrive("zwei\rhalb");                 // a partial line, then completed
  arrive("e Zeile \xC3\xA4\xE2\x80\x93\r");
  for (int i = 0; i < 310 && !HasFatalFailure(); ++i) arrive("Bake " + std::to_string(i) + "\r");  // lines drop at the front
  EXPECT_GT(inserted, 300);
  EXPECT_GT(removed, 10);
  const TTextLines& buffer = Lines();
  QString joined;
  for (size_t i = 0; i < buffer.size(); ++i) joined += (i ? "\n" : "") + QString::fromStdString(buffer[i]);
  EXPECT_EQ(text->text(0, text->characterCount()), joined);

  // Caret and selection, read and set through the interface.
  const int last = Pane->ShownLines() - 1;
  Pane->Select({last - 1, 2}, {last, 3});
  int from = -1, to = -1;
  ASSERT_EQ(text->selectionCount(), 1);
  text->selection(0, &from, &to);
  EXPECT_EQ(text->text(from, to), Pane->SelectedText());
  EXPECT_EQ(text->cursorPosition(), to);
  EXPECT_GT(cursor, 0);
  const int start = joined.lastIndexOf("Bake 305");
  text->setSelection(0, start, start + 8);
  EXPECT_EQ(Pane->SelectedText(), "Bake 305");
  text->removeSelection(0);
  EXPECT_EQ(text->selectionCount(), 0);
  text->setCursorPosition(start + 5);
  EXPECT_EQ(Pane->Caret(), (TPanePos{last - 4, 5}));
  int lineStart = -1, lineEnd = -1;
  EXPECT_EQ(text->textAtOffset(start + 2, QAccessible::LineBoundary, &lineStart, &lineEnd).trimmed(), "Bake 305");
  EXPECT_EQ(text->offsetAtPoint(Pane->viewport()->mapToGlobal(Pane->CharacterRect({last - 4, 5}).center())), start + 5);
}

QList<quint32> GlyphsOf(const QTextLayout& layout) {
  QList<quint32> glyphs;
  for (const QGlyphRun& run : layout.glyphRuns()) glyphs += run.glyphIndexes();
  return glyphs;
}

QList<quint32> GlyphsOf(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  return GlyphsOf(layout);
}

// Arabic letters take a joined form by their neighbours: the pane shapes
// such a line; a plain monitor line it lays out without shaping.
TEST_F(TerminalPaneTest, ArabicIsShapedAndPlainLinesAreNot) {
  const QFont font = PaneFont(19);
  QFont shaped = font, unshaped = font;
  shaped.setStyleStrategy(QFont::PreferDefault);
  unshaped.setStyleStrategy(QFont::PreferNoShaping);
  TPaneLines lines;
  const char* arabic = "fm DL1ABC \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85";
  lines.Append(arabic, {kBase, 0xFFFFFF});
  const QList<quint32> want = GlyphsOf(QString::fromUtf8(arabic), shaped);
  ASSERT_NE(want, GlyphsOf(QString::fromUtf8(arabic), unshaped)) << "this font joins nothing: no test";
  EXPECT_EQ(GlyphsOf(lines.LaidOut(0, font)), want);
  // A monitor line, box characters and an en-dash need no shaping.
  for (const char* plain : {"fm DL1ABC to DB0XYZ ctl I12 pid F0", "\xE2\x95\x94\xE2\x95\x90 \xE2\x80\x93 \xC3\xA4"})
    EXPECT_TRUE(NoShapingNeeded(QString::fromUtf8(plain))) << plain;
  for (const char* needs : {arabic, "e\xCC\x81", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", "\xE0\xA4\x95\xE0\xA5\x8D"})
    EXPECT_FALSE(NoShapingNeeded(QString::fromUtf8(needs))) << needs;
}

// Only the selected rows show the highlight, and it goes with the selection.
TEST_F(TerminalPaneTest, TheSelectionIsDrawnOnItsRowsOnly) {
  for (int i = 0; i < 20; ++i) Output.AddChannelText(0, "Zeile " + std::to_string(i) + " mit etwas Text\r", 0xFFFFFF);
  Refresh();
  const int first = Pane->ShownLines() - 3;
  Pane->Select({first, 2}, {first + 1, 6});
  const QRgb highlight = Pane->palette().color(QPalette::Highlight).rgb();
  auto highlightedRows = [&](const QImage& image) {
    std::set<int> lines;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) == highlight) lines.insert(Pane->PositionAt(QPoint(x, y)).Line);
    return lines;
  };
  Pane->setFocus();  // the caret too, at the selection's end
  const QImage selected = Grab();
  selected.save(QStringLiteral(VANTRELLE_TEST_OUTPUT_DIR "/pane_selection.png"));
  EXPECT_EQ(highlightedRows(selected), (std::set<int>{first, first + 1}));
  EXPECT_EQ(Pane->SelectedText(), "ile 17 mit etwas Text\nZeile ");
  Pane->ScrollToEnd();
  EXPECT_FALSE(Pane->HasSelection());
  EXPECT_TRUE(highlightedRows(Grab()).empty());
}

// Where a column of a row lies in the view (the pane's font has one advance).
QPoint ColumnPoint(TTerminalPane& pane, int line, int column) {
  const qreal advance = QFontMetricsF(pane.font()).horizontalAdvance(QLatin1Char('M'));
  const QRect row = pane.LineRect(line);
  return QPoint(TTerminalPane::kTextMargin + static_cast<int>(advance * column + advance / 4), row.center().y());
}

TEST_F(TerminalPaneTest, TheMouseSelectsAndTheSelectionIsCopied) {
  for (int i = 0; i < 30; ++i) Output.AddChannelText(0, "DL1ABC-" + std::to_string(i) + " de DB0XYZ QRV\r", 0xFFFFFF);
  Refresh();
  QWidget* view = Pane->viewport();
  const int a = Pane->ShownLines() - 4;
  struct Case {
    const char* Name;
    std::function<void()> Do;
    const char* Selected;
  };
  const Case cases[] = {
      {"a drag over two lines",
       [&] {
         QTest::mousePress(view, Qt::LeftButton, {}, ColumnPoint(*Pane, a, 3));
         QTest::mouseMove(view, ColumnPoint(*Pane, a + 1, 5));
         QTest::mouseRelease(view, Qt::LeftButton, {}, ColumnPoint(*Pane, a + 1, 5));
       },
       "ABC-26 de DB0XYZ QRV\nDL1AB"},
      {"a shift click extends it",
       [&] {
         QTest::mouseClick(view, Qt::LeftButton, {}, ColumnPoint(*Pane, a, 3));
         QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, ColumnPoint(*Pane, a, 9));
       },
       "ABC-26"},
      {"a double click takes a word, with its SSID",
       [&] { QTest::mouseDClick(view, Qt::LeftButton, {}, ColumnPoint(*Pane, a + 2, 2)); }, "DL1ABC-28"},
      {"a click below the last line goes to its end",
       [&] {
         QTest::mouseClick(view, Qt::LeftButton, {}, ColumnPoint(*Pane, a + 3, 3));
         QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, view->height() - 1));
       },
       "ABC-29 de DB0XYZ QRV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Pane->ScrollToEnd();
    c.Do();
    EXPECT_EQ(Pane->SelectedText().toStdString(), c.Selected);
    QApplication::clipboard()->clear();
    Pane->CopySelection();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.Selected);
  }
  // A drag held past the bottom edge of a view scrolled back keeps
  // scrolling on the timer while the mouse stands still.
  Pane->Scroller()->setValue(0);
  QTest::mousePress(view, Qt::LeftButton, {}, ColumnPoint(*Pane, 0, 0));
  QTest::mouseMove(view, QPoint(10, view->height() + 10));
  EXPECT_EQ(Pane->TopLine(), 0) << "the move itself does not scroll";
  ASSERT_TRUE(Pane->AutoScroller()->isActive());
  for (int i = 0; i < 5; ++i) Pane->AutoScrollStep();
  EXPECT_EQ(Pane->TopLine(), 5);
  EXPECT_GT(Pane->SelectionEnd().Line, 5);
  QTest::mouseMove(view, QPoint(10, view->height() / 2));
  EXPECT_FALSE(Pane->AutoScroller()->isActive()) << "back inside the view it stops";
  QTest::mouseMove(view, QPoint(10, -5));  // past the top edge: back up
  ASSERT_TRUE(Pane->AutoScroller()->isActive());
  Pane->AutoScrollStep();
  Pane->AutoScrollStep();
  EXPECT_EQ(Pane->TopLine(), 3);
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(10, -5));
  EXPECT_FALSE(Pane->AutoScroller()->isActive());
  EXPECT_EQ(Pane->SelectionStart(), (TTerminalPane::TPanePos{0, 0}));
  EXPECT_EQ(Pane->SelectionEnd().Line, 2) << "the row just above the view";
  // And past the right edge of a line wider than the view, sideways.
  Output.AddChannelText(0, std::string(80, 'W') + "\r", 0xFFFFFF);
  Refresh();
  const int wide = Pane->ShownLines() - 1;
  ASSERT_GT(Pane->horizontalScrollBar()->maximum(), 0);
  QTest::mousePress(view, Qt::LeftButton, {}, ColumnPoint(*Pane, wide, 0));
  QTest::mouseMove(view, QPoint(view->width() + 20, Pane->LineRect(wide).center().y()));
  EXPECT_GT(Pane->horizontalScrollBar()->value(), 0);
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(view->width() + 20, Pane->LineRect(wide).center().y()));
}

// Lines keep arriving while the operator selects: what was selected stays
// selected, on its text, until the operator changes it or its lines go.
TEST_F(TerminalPaneTest, ASelectionStaysOnItsTextWhileLinesArrive) {
  int sent = 0;
  auto arrive = [&](int count) {
    for (int i = 0; i < count; ++i, ++sent)
      Output.AddChannelText(0, "DL1ABC-" + std::to_string(sent % 16) + " de DB0XYZ Zeile " + std::to_string(sent) + "\r",
                            0xFFFFFF);
    Refresh();
  };
  arrive(290);  // nearly full: the next lines drop the first ones
  QWidget* view = Pane->viewport();
  const int a = Pane->ShownLines() - 4;
  QTest::mousePress(view, Qt::LeftButton, {}, ColumnPoint(*Pane, a, 3));
  QTest::mouseMove(view, ColumnPoint(*Pane, a + 1, 5));
  QTest::mouseRelease(view, Qt::LeftButton, {}, ColumnPoint(*Pane, a + 1, 5));
  const QString dragged = Pane->SelectedText();
  ASSERT_EQ(dragged.toStdString(), "ABC-14 de DB0XYZ Zeile 286\nDL1AB");
  for (int round = 0; round < 5; ++round) {
    arrive(4);
    EXPECT_EQ(Pane->SelectedText(), dragged) << "round " << round;
    EXPECT_EQ(Pane->TopLine(), Pane->Scroller()->maximum()) << "the view follows the end";
  }
  Pane->setFocus();
  QTest::keyClick(Pane.get(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), dragged);

  // A slow drag: lines arrive between press, moves and release; the view
  // holds the text under the pointer until the button is up.
  const int b = Pane->ShownLines() - 3;
  const QPoint from = ColumnPoint(*Pane, b, 0), to = ColumnPoint(*Pane, b + 1, 6);
  QTest::mousePress(view, Qt::LeftButton, {}, from);
  arrive(3);
  QTest::mouseMove(view, to);
  arrive(3);
  QTest::mouseRelease(view, Qt::LeftButton, {}, to);
  EXPECT_EQ(Pane->SelectedText().toStdString(), "DL1ABC-3 de DB0XYZ Zeile 307\nDL1ABC");
  arrive(2);
  EXPECT_EQ(Pane->TopLine(), Pane->Scroller()->maximum()) << "after the drag the view follows the end again";

  // A double click on a callsign, copied while lines come in.
  const int c = Pane->ShownLines() - 2;
  QTest::mouseDClick(view, Qt::LeftButton, {}, ColumnPoint(*Pane, c, 2));
  arrive(3);
  QTest::keyClick(Pane.get(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), Pane->SelectedText());
  EXPECT_EQ(Pane->SelectedText().toStdString(), "DL1ABC-" + std::to_string((sent - 5) % 16));

  // Its lines dropped from the front: the selection shrinks, then goes.
  const TPanePos start = Pane->SelectionStart();
  Pane->Select({start.Line - 1, 4}, Pane->SelectionEnd());
  const QString both = Pane->SelectedText();
  arrive(start.Line);  // the first of its two lines goes
  EXPECT_EQ(Pane->SelectionStart(), (TPanePos{0, 0}));
  EXPECT_TRUE(both.endsWith(Pane->SelectedText())) << Pane->SelectedText().toStdString();
  arrive(1);
  EXPECT_FALSE(Pane->HasSelection());
  EXPECT_EQ(Pane->Caret(), (TPanePos{Pane->ShownLines() - 1, 0})) << "no selection: the caret follows the end";
}

// A third click soon after a double click takes the whole line; a click
// later than the double-click time is a click again. The events carry
// their own times, so nothing here waits.
TEST_F(TerminalPaneTest, ATripleClickSelectsTheLine) {
  for (int i = 0; i < 5; ++i) Output.AddChannelText(0, "DL1ABC-" + std::to_string(i) + " de DB0XYZ QRV\r", 0xFFFFFF);
  Refresh();
  QWidget* view = Pane->viewport();
  auto send = [&](QEvent::Type type, QPoint at, quint64 time) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, view->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    e.setTimestamp(time);
    QApplication::sendEvent(view, &e);
  };
  auto clicks = [&](QPoint at, quint64 time, quint64 thirdAfter) {
    send(QEvent::MouseButtonPress, at, time);
    send(QEvent::MouseButtonRelease, at, time + 10);
    send(QEvent::MouseButtonPress, at, time + 20);
    send(QEvent::MouseButtonDblClick, at, time + 20);
    send(QEvent::MouseButtonRelease, at, time + 30);
    send(QEvent::MouseButtonPress, at, time + 30 + thirdAfter);
    send(QEvent::MouseButtonRelease, at, time + 40 + thirdAfter);
  };
  const QPoint at = ColumnPoint(*Pane, 3, 12);
  clicks(at, 1000, 20);
  EXPECT_EQ(Pane->SelectedText().toStdString(), "DL1ABC-3 de DB0XYZ QRV");
  clicks(at, 5000, static_cast<quint64>(QApplication::doubleClickInterval()) + 50);
  EXPECT_FALSE(Pane->HasSelection()) << "too late: a click of its own";
  EXPECT_EQ(Pane->Caret().Line, 3);
}

// A character beyond U+FFFF is two columns of the shown text; the caret
// never stops between them, so a copy or a deletion takes it whole.
TEST_F(TerminalPaneTest, TheCaretNeverSplitsACharacterBeyondTheBasicPlane) {
  TTerminalHighlighter colors;
  Pane->ShowAll({"a\xF0\x9F\x98\x80" "b", "xyzw"}, colors);  // a, U+1F600, b
  Pane->setFocus();
  QTest::keyClick(Pane.get(), Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(Pane.get(), Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(Pane.get(), Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(Pane->SelectedText(), QString::fromUtf8("a\xF0\x9F\x98\x80"));
  QTest::keyClick(Pane.get(), Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(Pane->SelectedText(), "a");
  // From column 2 of the next line, up lands before the pair, not inside.
  Pane->Select({1, 2}, {1, 2});
  QTest::keyClick(Pane.get(), Qt::Key_Up);
  EXPECT_EQ(Pane->Caret(), (TTerminalPane::TPanePos{0, 1}));
  Pane->Select({0, 0}, {0, 2});
  EXPECT_EQ(Pane->SelectionEnd(), (TTerminalPane::TPanePos{0, 1}));
}

// A character as the reader sees it may be several code points: a letter
// with a combining accent, a flag of two regional indicators. The caret
// keys step over it whole, as the mouse does, so a copy takes it whole.
TEST_F(TerminalPaneTest, TheCaretKeysStepOverWholeCharacters) {
  struct Case {
    const char* Name;
    const char* Character;  // UTF-8, between "a" and "b"
  };
  const Case cases[] = {
      {"e with a combining acute", "e\xCC\x81"},
      {"a flag", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"},
      {"a letter with two marks", "o\xCC\x88\xCC\x81"},
      {"Hangul jamo", "\xE1\x84\x80\xE1\x85\xA1"},
  };
  TTerminalHighlighter colors;
  Pane->setFocus();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString character = QString::fromUtf8(c.Character);
    Pane->ShowAll({std::string("a") + c.Character + "b"}, colors);
    QTest::keyClick(Pane.get(), Qt::Key_Home);
    QTest::keyClick(Pane.get(), Qt::Key_Right);
    QTest::keyClick(Pane.get(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(Pane->SelectedText(), character);
    QTest::keyClick(Pane.get(), Qt::Key_End);
    QTest::keyClick(Pane.get(), Qt::Key_Left);
    QTest::keyClick(Pane.get(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(Pane->SelectedText(), character);
    // A place inside it is its start.
    Pane->Select({0, 0}, {0, 2});
    EXPECT_EQ(Pane->SelectedText(), "a");
  }
}

TEST_F(TerminalPaneTest, KeysMoveTheCaretSelectCopyAndKeepItInView) {
  for (int i = 0; i < 40; ++i) Output.AddChannelText(0, "Zeile " + std::to_string(i) + "\r", 0xFFFFFF);
  Output.AddChannelText(0, "letzte", 0xFFFFFF);
  Refresh();
  Pane->setFocus();
  const int last = Pane->ShownLines() - 1;
  ASSERT_EQ(Pane->Caret(), (TTerminalPane::TPanePos{last, 0}));
  QTest::keyClick(Pane.get(), Qt::Key_Up);
  QTest::keyClick(Pane.get(), Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(Pane.get(), Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(Pane->SelectedText(), "Ze");
  QTest::keyClick(Pane.get(), Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(Pane->SelectedText(), "Zeile 39");
  QTest::keyClick(Pane.get(), Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(Pane->SelectedText(), "Zeile 39\nletzte");
  QTest::keyClick(Pane.get(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "Zeile 39\nletzte");
  QTest::keyClick(Pane.get(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(Pane->SelectionStart(), (TTerminalPane::TPanePos{0, 0}));
  EXPECT_EQ(Pane->SelectionEnd(), (TTerminalPane::TPanePos{last, 6}));
  // Moving without shift leaves the selection; the view follows the caret.
  QTest::keyClick(Pane.get(), Qt::Key_Home, Qt::ControlModifier);
  EXPECT_FALSE(Pane->HasSelection());
  EXPECT_EQ(Pane->TopLine(), 0);
  QTest::keyClick(Pane.get(), Qt::Key_PageDown);
  QTest::keyClick(Pane.get(), Qt::Key_PageDown);
  EXPECT_GT(Pane->Caret().Line, 0);
  EXPECT_LE(Pane->TopLine(), Pane->Caret().Line);
  EXPECT_GT(Pane->LineRect(Pane->Caret().Line).bottom(), 0);
  EXPECT_LE(Pane->LineRect(Pane->Caret().Line).bottom(), Pane->viewport()->height());
  QTest::keyClick(Pane.get(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Pane->Caret(), (TTerminalPane::TPanePos{last, 6}));
  EXPECT_EQ(Pane->TopLine(), Pane->Scroller()->maximum());
  // A page key pages the view too: the caret keeps its row.
  const int page = Pane->Scroller()->pageStep();
  const int row = Pane->LineRect(last).top();
  QTest::keyClick(Pane.get(), Qt::Key_PageUp);
  EXPECT_EQ(Pane->Caret().Line, last - page);
  EXPECT_EQ(Pane->TopLine(), Pane->Scroller()->maximum() - page);
  EXPECT_EQ(Pane->LineRect(Pane->Caret().Line).top(), row);
  // Without an input line to pass it to, typing goes on to whoever takes it.
  QKeyEvent typed(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
  QApplication::sendEvent(Pane.get(), &typed);
  EXPECT_FALSE(typed.isAccepted());
}

// Keys the pane has no use for go to the input line, which takes the focus;
// the pane's own keys, and a modifier pressed on its own, stay with it.
TEST_F(TerminalPaneTest, TypingInThePaneGoesToTheInputLine) {
  QWidget window;
  auto* input = new QLineEdit(&window);
  auto* pane = new TTerminalPane(&window);
  input->setGeometry(0, 0, 300, 30);
  pane->setGeometry(0, 30, 300, 200);
  pane->SetTypingTarget(input);
  TTerminalHighlighter colors;
  pane->ShowAll({"DL1ABC de DB0XYZ", "zweite Zeile"}, colors);
  window.show();
  pane->setFocus();
  QTest::keyClick(pane, Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(pane, Qt::Key_Shift, Qt::ShiftModifier);
  QTest::keyClick(pane, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(window.focusWidget(), pane);
  EXPECT_EQ(QApplication::clipboard()->text(), "D");
  EXPECT_TRUE(input->text().isEmpty());
  QTest::keyClicks(pane, "h");
  EXPECT_EQ(window.focusWidget(), input);
  EXPECT_EQ(input->text(), "h");
  QTest::keyClicks(window.focusWidget(), "allo");
  EXPECT_EQ(input->text(), "hallo");
  // Shift with a letter is typing too.
  pane->setFocus();
  QTest::keyClick(pane, 'A', Qt::ShiftModifier);
  EXPECT_EQ(window.focusWidget(), input);
  EXPECT_EQ(input->text(), "halloA");
  EXPECT_EQ(pane->SelectedText(), "D") << "typing leaves the pane's selection";
}

class TPaintCount : public QObject {
public:
  explicit TPaintCount(QWidget* widget) : Widget(widget) { Widget->installEventFilter(this); }
  ~TPaintCount() override { Widget->removeEventFilter(this); }
  int Paints = 0;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Paints;
    return false;
  }

private:
  QWidget* Widget;
};

TEST_F(TerminalPaneTest, AFullBusyPaneDrawsOnlyItsNewLinesAndLeavesItsScrollBarAlone) {
  auto add = [this](int from, int count) {
    for (int i = from; i < from + count; ++i) Output.AddChannelText(0, "Bake #" + std::to_string(i) + " QRV\r", 0xFFFFFF);
    Refresh();
  };
  TPaneScrollBar* bar = Pane->Scroller();
  add(0, 100);
  (void)Grab();
  const int filling = bar->Repaints();
  TPaintCount underBar(Pane.get());  // the frame the bar sits in
  add(100, 100);
  QApplication::processEvents();
  EXPECT_GT(bar->Repaints(), filling) << "the bar shows the growing buffer";
  EXPECT_EQ(underBar.Paints, 0) << "the bar paints itself, not the widgets under it";
  add(200, 200);  // full: 300 lines from here on
  (void)Grab();
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const int repaints = bar->Repaints();
    const int64_t drawn = Pane->LinesDrawn();
    add(400 + 5 * round, 5);
    ASSERT_EQ(Lines().size(), TChannelOutput::kChannelLineLimit);
    (void)Grab();
    EXPECT_EQ(Pane->LinesDrawn() - drawn, 5);
    EXPECT_EQ(bar->Repaints(), repaints) << "range and value are where they were";
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(Pane->Caret().Line, Pane->ShownLines() - 1);
    // The last line is the lowest whole row in view.
    const QRect end = Pane->LineRect(Pane->ShownLines() - 1);
    EXPECT_LE(end.bottom(), Pane->viewport()->height());
    EXPECT_GT(end.bottom() + Pane->RowHeight(), Pane->viewport()->height());
  }
  const int64_t drawn = Pane->LinesDrawn();
  (void)Grab();
  EXPECT_EQ(Pane->LinesDrawn(), drawn) << "a paint without a change draws nothing";
  // Paging back to the start shows the first lines, drawn anew.
  bar->triggerAction(QAbstractSlider::SliderToMinimum);
  (void)Grab();
  EXPECT_EQ(Pane->PositionAt(QPoint(2, 2)).Line, 0);
  EXPECT_GT(Pane->LinesDrawn(), drawn);
}

}  // namespace
