/*
 * Builds the character table window. A tree of character blocks sits on the left; on the right are
 * a search field, a scrolling flow of character tiles, a details box and a favourites list.
 * Choosing a block in the tree rebuilds the tiles for that block's code range, and typing a search
 * hides the tiles that do not match. Tiles report clicks, right clicks, double clicks and hovering
 * through callbacks set by the form. A click copies the character and selects its tile, and a
 * double click adds the character to the favourites; a click on a favourite copies it and a double
 * click removes it. The status bar reports each step.
 */
#include "tools/gui/Zeichentabelle.h"

#include "tools/gui/FlowLayout.h"
#include "tools/gui/ToolDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
QColor Face() { return QApplication::palette().color(QPalette::Button); }
}  // namespace

// Tag keeps the code. The tile text and the hint are computed once, from the code and from whether
// the block is Unicode.
TCharTile::TCharTile(int32_t code, bool isUnicode, QWidget* parent)
    : QLabel(parent), Tag(code), Text(TileText(code, isUnicode)), HintText(TileHint(code, isUnicode)) {
  setText(ToQString(Text));
  // Plain text, so the tile's character is never taken for rich text.
  setTextFormat(Qt::PlainText);
  setFixedSize(40, 40);
  setAlignment(Qt::AlignCenter);
  setCursor(Qt::PointingHandCursor);
  setToolTip(ToQString(HintText));
  // Without a filled background, the label would not paint the Window colour that SetBack sets.
  setAutoFillBackground(true);
  SetBack(Face());
}

void TCharTile::SetBack(const QColor& c) {
  QPalette p = palette();
  p.setColor(QPalette::Window, c);
  setPalette(p);
}

// A callback that is not set makes that click do nothing, and other buttons are ignored.
void TCharTile::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && OnClick) OnClick(this);
  else if (e->button() == Qt::RightButton && OnRightClick) OnRightClick(this);
}

// Qt delivers a press before the double-click event, so double-clicking a tile also runs OnClick
// first.
void TCharTile::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && OnDoubleClick) OnDoubleClick(this);
}

void TCharTile::enterEvent(QEnterEvent*) {
  if (OnEnter) OnEnter(this);
}

void TCharTile::leaveEvent(QEvent*) {
  if (OnLeave) OnLeave(this);
}

// Qt::Window makes the form a window of its own, while it stays a child of its parent and is
// deleted with it.
TZeichenForm::TZeichenForm(QWidget* parent) : QWidget(parent, Qt::Window), Blocks(CharBlockTable) {
  setObjectName("ZeichenForm");
  setWindowTitle("Zeichentabelle");
  resize(800, 600);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName("Splitter1");
  outer->addWidget(splitter, 1);

  TreeView1 = new QTreeWidget(splitter);
  TreeView1->setObjectName("TreeView1");
  TreeView1->setHeaderHidden(true);
  TreeView1->setRootIsDecorated(false);
  splitter->addWidget(TreeView1);

  auto* right = new QWidget(splitter);
  right->setObjectName("PanelRight");
  auto* rc = new QVBoxLayout(right);
  rc->setContentsMargins(4, 4, 4, 4);
  EditSearch = new QLineEdit(right);
  EditSearch->setObjectName("EditSearch");
  EditSearch->setPlaceholderText("Suche nach Zeichen (Name, Code, Zeichen)");
  EditSearch->setToolTip(EditSearch->placeholderText());
  rc->addWidget(EditSearch);
  ScrollBox1 = new QScrollArea(right);
  ScrollBox1->setObjectName("ScrollBox1");
  // The scroll area resizes its widget and has no horizontal scroll bar. The flow panel therefore
  // gets the viewport's width, and the flow layout's height-for-width sets its height, so tiles
  // wrap and scroll only vertically.
  ScrollBox1->setWidgetResizable(true);
  ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FlowPanel1 = new QWidget();
  FlowPanel1->setObjectName("FlowPanel1");
  QFont tiles("Consolas");
  tiles.setPointSize(14);
  tiles.setBold(true);
  // Tiles inherit this font from the panel they are created on.
  FlowPanel1->setFont(tiles);
  // The layout installs itself on FlowPanel1, where LoadBlock finds it through layout().
  new TFlowLayout(FlowPanel1, 4);
  ScrollBox1->setWidget(FlowPanel1);
  rc->addWidget(ScrollBox1, 1);

  auto* bottom = new QWidget(right);
  bottom->setObjectName("PanelBottom");
  bottom->setFixedHeight(200);
  auto* bl = new QHBoxLayout(bottom);
  bl->setContentsMargins(0, 0, 0, 0);
  GroupBoxDetails = new QGroupBox(" Details ", bottom);
  auto* dl = new QVBoxLayout(GroupBoxDetails);
  LabelDetail = new QLabel(GroupBoxDetails);
  LabelDetail->setObjectName("LabelDetail");
  LabelDetail->setWordWrap(true);
  LabelDetail->setTextFormat(Qt::PlainText);
  LabelDetail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  LabelDetail->setTextInteractionFlags(Qt::TextSelectableByMouse);
  dl->addWidget(LabelDetail);
  GroupBoxFavorites = new QGroupBox(" Favoriten (Doppelklick zum Entfernen) ", bottom);
  auto* fl = new QVBoxLayout(GroupBoxFavorites);
  ListBoxFavorites = new QListWidget(GroupBoxFavorites);
  ListBoxFavorites->setObjectName("ListBoxFavorites");
  fl->addWidget(ListBoxFavorites);
  bl->addWidget(GroupBoxDetails, 1);
  bl->addWidget(GroupBoxFavorites, 1);
  rc->addWidget(bottom);
  splitter->addWidget(right);
  splitter->setSizes({200, 600});
  splitter->setStretchFactor(1, 1);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  outer->addWidget(StatusBar1);

  // These signals are connected before FillBlockTree, so selecting the first tree item there
  // already loads the first block.
  connect(TreeView1, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* node, QTreeWidgetItem*) { LoadBlock(node); });
  connect(EditSearch, &QLineEdit::textChanged, this, [this](const QString& t) { ApplySearch(t); });
  connect(ListBoxFavorites, &QListWidget::itemClicked, this, [this] { ListBoxFavoritesClick(); });
  connect(ListBoxFavorites, &QListWidget::itemDoubleClicked, this, [this] { ListBoxFavoritesDblClick(); });

  FillBlockTree();
  LabelDetail->setText(QString::fromUtf8("Klicken Sie auf ein Zeichen f\xC3\xBCr Details."));
  SetStatusText("Bereit.");
  // The first block was loaded by the tree's selection above; its status
  // line is the one the operator should see.
  if (TreeView1->currentItem()) SetStatusText(ToQString(BlockLoadedStatus(Blocks[0])));
  if (parent) CentreOn(this, parent->window());
}

void TZeichenForm::FillBlockTree() {
  // Blocks is refilled from CharBlockTable. Each tree item stores its index into Blocks as
  // Qt::UserRole data, which LoadBlock reads back.
  Blocks = CharBlockTable;
  TreeView1->clear();
  for (size_t i = 0; i < Blocks.size(); ++i) {
    auto* node = new QTreeWidgetItem(TreeView1, QStringList{QString::fromUtf8(Blocks[i].Name)});
    node->setData(0, Qt::UserRole, static_cast<int>(i));
  }
  if (TreeView1->topLevelItemCount() > 0) TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
}

void TZeichenForm::LoadBlock(QTreeWidgetItem* node) {
  if (!node) return;
  const int index = node->data(0, Qt::UserRole).toInt();
  // Items without a valid index into Blocks load nothing.
  if (index < 0 || index >= static_cast<int>(Blocks.size())) return;
  const TBlockRec& block = Blocks[static_cast<size_t>(index)];
  // The selection is cleared before the tiles are deleted, so it never points to a deleted tile.
  SelectedLabel = nullptr;
  // Painting stays off while tiles are removed and added, and is turned on again once all are in
  // place.
  FlowPanel1->setUpdatesEnabled(false);
  for (TCharTile* t : TileList) delete t;
  TileList.clear();
  // One tile is made for each code from First to Last inclusive; First 65 and Last 90 give 26
  // tiles.
  TileList.reserve(static_cast<size_t>(block.Last - block.First + 1));
  for (int32_t code = block.First; code <= block.Last; ++code) {
    auto* tile = new TCharTile(code, block.IsUnicode, FlowPanel1);
    tile->OnClick = [this](TCharTile* t) { CharLabelClick(t); };
    tile->OnRightClick = [this](TCharTile* t) { CharLabelMouseDown(t); };
    tile->OnDoubleClick = [this](TCharTile* t) { CharLabelDblClick(t); };
    tile->OnEnter = [this](TCharTile* t) { CharLabelMouseEnter(t); };
    tile->OnLeave = [this](TCharTile* t) { CharLabelMouseLeave(t); };
    FlowPanel1->layout()->addWidget(tile);
    TileList.push_back(tile);
  }
  FlowPanel1->setUpdatesEnabled(true);
  // Both branches end in one ApplySearch call: directly for an empty field, or through textChanged
  // when clear() empties it. A new block therefore always starts unfiltered, and the block status
  // then replaces the search status.
  if (EditSearch->text().isEmpty()) ApplySearch(QString());
  else EditSearch->clear();
  SetStatusText(ToQString(BlockLoadedStatus(block)));
}

void TZeichenForm::ApplySearch(const QString& text) {
  const std::string typed = ToUtf8(text);
  const std::string lower = AsciiLower(typed);
  FlowPanel1->setUpdatesEnabled(false);
  for (TCharTile* t : TileList) {
    // An empty search shows every tile. Otherwise TileMatches gets the ASCII-lowercased text,
    // while the status keeps the text as typed.
    t->setVisible(lower.empty() || TileMatches(lower, t->Utf8(), t->Code(), t->Hint()));
  }
  FlowPanel1->setUpdatesEnabled(true);
  SetStatusText(ToQString(SearchStatus(typed, CountVisibleChars())));
}

int TZeichenForm::CountVisibleChars() const {
  int n = 0;
  // isHidden counts only tiles that were hidden explicitly, so the count holds even while the
  // window itself is not shown.
  for (const TCharTile* t : TileList) n += t->isHidden() ? 0 : 1;
  return n;
}

void TZeichenForm::CharLabelClick(TCharTile* tile) {
  // Only the previously selected tile goes back to the button face; clicking the selected tile
  // again keeps its highlight.
  if (SelectedLabel && SelectedLabel != tile) SelectedLabel->SetBack(Face());
  tile->SetBack(QApplication::palette().color(QPalette::Highlight));
  SelectedLabel = tile;
  QApplication::clipboard()->setText(ToQString(tile->Utf8()));
  ShowCharDetails(tile);
  SetStatusText("Kopiert: \"" + ToQString(tile->Utf8()) + "\" (Code " + QString::number(tile->Code()) + ")");
}

void TZeichenForm::CharLabelMouseDown(TCharTile* tile) {
  ToolMessage(this, TToolMessageKind::Information, windowTitle(), ToQString(CharInfoText(tile->Utf8(), tile->Code())));
}

void TZeichenForm::CharLabelDblClick(TCharTile* tile) { AddFavorite(ToQString(tile->Utf8())); }

void TZeichenForm::CharLabelMouseEnter(TCharTile* tile) {
  // The selected tile keeps its highlight while the pointer passes over it, and also when it
  // leaves.
  if (tile != SelectedLabel) tile->SetBack(QApplication::palette().color(QPalette::ToolTipBase));
}

void TZeichenForm::CharLabelMouseLeave(TCharTile* tile) {
  if (tile != SelectedLabel) tile->SetBack(Face());
}

void TZeichenForm::ShowCharDetails(TCharTile* tile) {
  LabelDetail->setText(ToQString(CharDetailText(tile->Utf8(), tile->Code())));
}

void TZeichenForm::AddFavorite(const QString& text) {
  // Duplicates are refused with a message, and the comparison is case sensitive. Favorites and the
  // rows of ListBoxFavorites hold the same texts in the same order, so one index addresses both.
  if (Favorites.contains(text, Qt::CaseSensitive)) {
    ToolMessage(this, TToolMessageKind::Information, windowTitle(), "Dieses Zeichen ist bereits in den Favoriten.");
    return;
  }
  Favorites.append(text);
  ListBoxFavorites->addItem(text);
  SetStatusText(QString::fromUtf8("Favorit hinzugef\xC3\xBCgt: \"") + text + "\"");
}

void TZeichenForm::RemoveFavorite(int index) {
  if (index < 0 || index >= Favorites.size()) return;
  Favorites.removeAt(index);
  // takeItem hands the row over, so it is deleted here.
  delete ListBoxFavorites->takeItem(index);
  SetStatusText("Favorit entfernt.");
}

void TZeichenForm::ListBoxFavoritesClick() {
  const int row = ListBoxFavorites->currentRow();
  // Nothing happens when no row is current or when the current row is not selected.
  if (row < 0 || !ListBoxFavorites->currentItem()->isSelected()) return;
  QApplication::clipboard()->setText(ListBoxFavorites->item(row)->text());
  // The status shows the clipboard text as read back after it was set.
  SetStatusText("Favorit kopiert: \"" + QApplication::clipboard()->text() + "\"");
}

void TZeichenForm::ListBoxFavoritesDblClick() {
  const int row = ListBoxFavorites->currentRow();
  if (row < 0 || !ListBoxFavorites->currentItem()->isSelected()) return;
  RemoveFavorite(row);
}

// Without a timeout, the message stays until the next one replaces it; StatusText reads it back.
void TZeichenForm::SetStatusText(const QString& text) { StatusBar1->showMessage(text); }

QString TZeichenForm::StatusText() const { return StatusBar1->currentMessage(); }
