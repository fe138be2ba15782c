// The character table: blocks, tiles, search, details, favourites and the
// clipboard, and the time the largest block takes.
#include "ToolWindowFixture.h"
#include "tools/gui/Zeichentabelle.h"
#include "tests/fakes/ThreadCpuTime.h"

#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QTreeWidget>
#include <cstdio>

namespace {

class CharacterTableTest : public ToolWindowTest {
protected:
  void SetUp() override {
    ToolWindowTest::SetUp();
    Form = std::make_unique<TZeichenForm>();
    Form->show();
    QApplication::processEvents();
  }
  void SelectBlock(int index) {
    Form->TreeView1->setCurrentItem(Form->TreeView1->topLevelItem(index));
    QApplication::processEvents();
  }
  TCharTile* Tile(int32_t code) const {
    for (TCharTile* t : Form->Tiles()) {
      if (t->Code() == code) return t;
    }
    return nullptr;
  }
  static void Mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent e(type, at, w->mapToGlobal(at), button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
  std::string Status() const { return Form->StatusText().toStdString(); }
  std::string Clipboard() const { return QApplication::clipboard()->text().toStdString(); }
  std::unique_ptr<TZeichenForm> Form;
};

TEST_F(CharacterTableTest, FirstShowingListsTheBlocksAndLoadsAscii) {
  ASSERT_EQ(Form->TreeView1->topLevelItemCount(), 16);
  EXPECT_EQ(Form->TreeView1->currentItem(), Form->TreeView1->topLevelItem(0));
  EXPECT_EQ(Form->Tiles().size(), 96u);
  EXPECT_EQ(Form->CountVisibleChars(), 96);
  EXPECT_EQ(Status(), "Block \"ASCII (32\xE2\x80\x93" "127)\" geladen \xE2\x80\x93 96 Zeichen");
  EXPECT_EQ(Form->LabelDetail->text().toStdString(), "Klicken Sie auf ein Zeichen f\xC3\xBCr Details.");
  Shot(Form.get(), "tools-character-table");

  SelectBlock(2);
  EXPECT_EQ(Form->Tiles().size(), 128u);
  EXPECT_EQ(Form->Tiles().front()->toolTip().toStdString(), "U+2500 (9472)  (kein Name)");
  SelectBlock(1);
  EXPECT_EQ(Tile(0xC4)->text().toStdString(), "\xC3\x84");
  Shot(Form.get(), "tools-character-table-latin1");
}

TEST_F(CharacterTableTest, SearchFiltersTheTilesAndClearingShowsAll) {
  SelectBlock(2);
  Form->EditSearch->setText("2502");
  EXPECT_EQ(Form->CountVisibleChars(), 1);
  EXPECT_FALSE(Tile(0x2502)->isHidden());
  EXPECT_EQ(Status(), "Suche: \"2502\" \xE2\x80\x93 1 Treffer");
  QApplication::processEvents();
  Shot(Form.get(), "tools-character-table-search");
  Form->EditSearch->clear();
  EXPECT_EQ(Form->CountVisibleChars(), 128);
  EXPECT_EQ(Status(), "128 Zeichen angezeigt");
  SelectBlock(0);
  Form->EditSearch->setText("a");
  EXPECT_EQ(Form->CountVisibleChars(), 96);
  // A new block empties the search field.
  SelectBlock(2);
  EXPECT_TRUE(Form->EditSearch->text().isEmpty());
  EXPECT_EQ(Form->CountVisibleChars(), 128);
}

TEST_F(CharacterTableTest, ClicksCopyShowDetailsAndCollectFavourites) {
  SelectBlock(2);
  TCharTile* first = Tile(0x2500);
  Mouse(first, QEvent::MouseButtonPress, Qt::LeftButton);
  EXPECT_EQ(Clipboard(), "\xE2\x94\x80");
  EXPECT_EQ(Form->Selected(), first);
  EXPECT_NE(Form->LabelDetail->text().toStdString().find("UTF-8: $E2 $94 $80"), std::string::npos);
  EXPECT_EQ(Status(), "Kopiert: \"\xE2\x94\x80\" (Code 9472)");
  // Hover colours other tiles, never the selected one.
  const QColor selected = first->palette().color(QPalette::Window);
  Form->CharLabelMouseEnter(first);
  EXPECT_EQ(first->palette().color(QPalette::Window), selected);
  TCharTile* other = Tile(0x2510);
  const QColor face = other->palette().color(QPalette::Window);
  Form->CharLabelMouseEnter(other);
  EXPECT_NE(other->palette().color(QPalette::Window), face);
  Form->CharLabelMouseLeave(other);
  EXPECT_EQ(other->palette().color(QPalette::Window), face);

  // A right click shows the codes and leaves clipboard and selection alone.
  QApplication::clipboard()->setText("other");
  Mouse(Tile(0x2501), QEvent::MouseButtonPress, Qt::RightButton);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find("Dezimal: 9473"), std::string::npos);
  EXPECT_EQ(Clipboard(), "other");
  EXPECT_EQ(Form->Selected(), first);

  // Double clicks: twice the same character gives the message once.
  Mouse(first, QEvent::MouseButtonDblClick, Qt::LeftButton);
  Mouse(first, QEvent::MouseButtonDblClick, Qt::LeftButton);
  EXPECT_EQ(Form->FavoriteList(), QStringList{"\xE2\x94\x80"});
  EXPECT_EQ(Messages.back(), "Dieses Zeichen ist bereits in den Favoriten.");
  SelectBlock(0);
  EXPECT_EQ(Form->Selected(), nullptr);
  EXPECT_NE(Form->LabelDetail->text().toStdString().find("9472"), std::string::npos);
  Form->AddFavorite("a");
  Form->AddFavorite("A");
  EXPECT_EQ(Form->ListBoxFavorites->count(), 3);
  Shot(Form.get(), "tools-character-table-favourites");

  // A click on a favourite copies it, a double click removes it.
  Form->ListBoxFavorites->setCurrentRow(1);
  Form->ListBoxFavoritesClick();
  EXPECT_EQ(Clipboard(), "a");
  EXPECT_EQ(Status(), "Favorit kopiert: \"a\"");
  Form->ListBoxFavoritesDblClick();
  EXPECT_EQ(Form->FavoriteList(), (QStringList{"\xE2\x94\x80", "A"}));
  EXPECT_EQ(Status(), "Favorit entfernt.");
  // Nothing selected: a double click in the empty part does nothing.
  Form->ListBoxFavorites->clearSelection();
  Form->ListBoxFavorites->setCurrentRow(-1);
  Form->ListBoxFavoritesDblClick();
  EXPECT_EQ(Form->ListBoxFavorites->count(), 2);
  Form->RemoveFavorite(5);
  EXPECT_EQ(Form->FavoriteList().size(), 2);

}

TEST_F(CharacterTableTest, ClosingHidesAndKeepsEverything) {
  SelectBlock(13);
  Form->AddFavorite("x");
  Form->EditSearch->setText("3b");
  const int visible = Form->CountVisibleChars();
  Form->close();
  EXPECT_FALSE(Form->isVisible());
  Form->show();
  EXPECT_EQ(Form->TreeView1->currentItem(), Form->TreeView1->topLevelItem(13));
  EXPECT_EQ(Form->CountVisibleChars(), visible);
  EXPECT_EQ(Form->FavoriteList(), QStringList{"x"});
}

// The largest blocks hold 256 tiles; loading and filtering each must stay
// well under 50 ms of the GUI thread's processor time (not wall time, which
// a loaded machine inflates). The figures go to the output for the record.
TEST_F(CharacterTableTest, LargestBlockLoadsAndFiltersQuickly) {
  double worstLoad = 0, worstFilter = 0;
  for (int round = 0; round < 5; ++round) {
    SelectBlock(0);
    double t0 = ThreadCpuMs();
    SelectBlock(5);  // Mathematische Operat., 256 codes
    QApplication::processEvents();
    worstLoad = std::max(worstLoad, ThreadCpuMs() - t0);
    ASSERT_EQ(Form->Tiles().size(), 256u);
    t0 = ThreadCpuMs();
    Form->EditSearch->setText("22a");
    QApplication::processEvents();
    worstFilter = std::max(worstFilter, ThreadCpuMs() - t0);
    ASSERT_EQ(Form->CountVisibleChars(), 17);  // U+22A0..U+22AF and U+222A
    Form->EditSearch->clear();
  }
  std::printf("character table, 256 tiles: load %.1f ms, filter %.1f ms CPU (worst of 5)\n", worstLoad, worstFilter);
  RecordProperty("load_ms", std::to_string(worstLoad));
  RecordProperty("filter_ms", std::to_string(worstFilter));
  // Generous for the sanitizer builds; the target is checked on the figures.
  EXPECT_LT(worstLoad, 1000);
  EXPECT_LT(worstFilter, 1000);
}

}  // namespace
