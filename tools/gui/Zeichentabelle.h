#pragma once
// "Zeichentabelle": one block of characters at a time as clickable tiles,
// with a filter, a details pane and favourites that last while the program
// runs. A click copies the character, a double click adds it to the
// favourites, a right click shows its codes. Closing only hides the window.
#include "tools/core/CharBlocks.h"

#include <QLabel>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>

class QGroupBox;
class QLineEdit;
class QListWidget;
class QScrollArea;
class QSplitter;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

// One tile: the character, its code in the tag, the hint as tooltip.
class TCharTile : public QLabel {
public:
  TCharTile(int32_t code, bool isUnicode, QWidget* parent);
  int32_t Code() const { return Tag; }
  const std::string& Utf8() const { return Text; }
  const std::string& Hint() const { return HintText; }
  void SetBack(const QColor& c);

  std::function<void(TCharTile*)> OnClick, OnRightClick, OnDoubleClick, OnEnter, OnLeave;

protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

private:
  int32_t Tag;
  std::string Text, HintText;
};

class TZeichenForm : public QWidget {
  Q_OBJECT
public:
  explicit TZeichenForm(QWidget* parent = nullptr);

  void LoadBlock(QTreeWidgetItem* node);
  void ApplySearch(const QString& text);
  int CountVisibleChars() const;
  void AddFavorite(const QString& text);
  void RemoveFavorite(int index);
  void SetStatusText(const QString& text);
  QString StatusText() const;
  // The tiles of the loaded block, in code order.
  const std::vector<TCharTile*>& Tiles() const { return TileList; }
  const QStringList& FavoriteList() const { return Favorites; }
  TCharTile* Selected() const { return SelectedLabel; }

  // The tile handlers, public so a test can reach them as the mouse does.
  void CharLabelClick(TCharTile* tile);
  void CharLabelMouseDown(TCharTile* tile);  // right button
  void CharLabelDblClick(TCharTile* tile);
  void CharLabelMouseEnter(TCharTile* tile);
  void CharLabelMouseLeave(TCharTile* tile);
  void ListBoxFavoritesClick();
  void ListBoxFavoritesDblClick();

  QTreeWidget* TreeView1 = nullptr;
  QLineEdit* EditSearch = nullptr;
  QScrollArea* ScrollBox1 = nullptr;
  QWidget* FlowPanel1 = nullptr;
  QGroupBox* GroupBoxDetails = nullptr;
  QLabel* LabelDetail = nullptr;
  QGroupBox* GroupBoxFavorites = nullptr;
  QListWidget* ListBoxFavorites = nullptr;
  QStatusBar* StatusBar1 = nullptr;

private:
  void FillBlockTree();
  void ShowCharDetails(TCharTile* tile);

  std::array<TBlockRec, 16> Blocks;
  QStringList Favorites;
  TCharTile* SelectedLabel = nullptr;
  std::vector<TCharTile*> TileList;
};
