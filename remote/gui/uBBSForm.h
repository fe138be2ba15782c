#pragma once
// The operator's window onto the mailbox: a grid of all messages, the text
// of the chosen one, and buttons to read, write, reply to, edit and delete
// messages, to open a board and to empty the whole store. It works on the
// main window's one TBBSManager and keeps no message data beyond the grid,
// which it reads anew at every refresh; a remote session may change the
// store between two refreshes.
#include <QWidget>
#include <cstdint>
#include <memory>

#include "remote/core/uBBS.h"
#include "remote/gui/BBSDialogs.h"

class QAction;
class QMenu;
class QModelIndex;
class QPainter;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QStyleOptionViewItem;
class QTableView;
class TBBSGridModel;
class TfrmMessageEditor;

class TfrmBBS : public QWidget {
public:
  // manager must outlive the window; dialogs none gives the standard boxes.
  TfrmBBS(QWidget* owner, TBBSManager& manager, std::shared_ptr<IBBSDialogs> dialogs = nullptr);
  ~TfrmBBS() override;

  TBBSManager& Manager;

  // Reads the store anew; the current row stays on its message, or moves
  // to the shown one, or (neither there) to the first row.
  void RefreshGrid();
  // The message number of the current row; 0 for none.
  int32_t GetSelectedID() const;
  void DisplayMessage(int32_t id);

  // Handlers, as the buttons, the grid and the popup call them.
  void btnRefreshClick();
  void btnReadClick();
  void StringGrid1DblClick();
  void btnNewClick();
  void btnNewBoardClick();
  void btnReplyClick();
  void btnEditClick();
  void btnDeleteClick();
  void btnResetClick();
  void miMarkReadClick();
  void miMarkUnreadClick();
  void miDeleteClick() { btnDeleteClick(); }
  void miReplyClick() { btnReplyClick(); }
  void StringGrid1DrawCell(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const;
  // Opens the popup for a right click at pos (grid viewport coordinates);
  // the row under the mouse becomes the current row first.
  void StringGrid1ContextMenu(const QPoint& pos);

  // The fill colour of an unselected cell of a message row.
  QColor RowColor(int row) const;
  int RowCount() const;
  QString Cell(int row, int column) const;
  int CurrentRow() const;
  void SelectRow(int row);

  QWidget* PanelTop = nullptr;
  QPushButton* btnRefresh = nullptr;
  QPushButton* btnRead = nullptr;
  QPushButton* btnNew = nullptr;
  QPushButton* btnNewBoard = nullptr;
  QPushButton* btnReply = nullptr;
  QPushButton* btnEdit = nullptr;
  QPushButton* btnDelete = nullptr;
  QPushButton* btnReset = nullptr;
  QTableView* StringGrid1 = nullptr;
  QSplitter* Splitter1 = nullptr;
  QPlainTextEdit* MemoText = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* miMarkRead = nullptr;
  QAction* miMarkUnread = nullptr;
  QAction* miDelete = nullptr;
  QAction* miReply = nullptr;

protected:
  void changeEvent(QEvent* event) override;

private:
  void FormCreate();
  void BuildLayout();
  bool IsPrivateRow(int row) const;
  // The grid row of message id, -1 when it is not listed.
  int RowOf(int32_t id) const;
  // Runs a handler entered from the event loop; a store error becomes a
  // message box instead of crossing the loop.
  template <class F>
  void Safely(F&& fn);
  // Shows editor until store (true: stored, false: nothing to store) ends
  // without a store error, or the operator cancels (false). After a store
  // error the operator is told why and the editor opens again, its text
  // as it was.
  template <class Store>
  bool RunEditorUntilStored(TfrmMessageEditor& editor, Store&& store);

  std::shared_ptr<IBBSDialogs> Dialogs;
  TBBSGridModel* GridModel = nullptr;
  // The message the text pane shows, 0 for none.
  int32_t ShownID = 0;
};
