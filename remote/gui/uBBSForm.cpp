/*
 * The mailbox window: a button bar, a grid listing every message and a read-only pane for the
 * message shown, all acting on the manager given at construction. Each button, popup item and
 * double click runs through Safely, so an exception from the manager ends in an information box
 * instead of leaving the handler. Actions read the current row's message number, call the manager,
 * then rebuild the grid with RefreshGrid, which keeps the operator's row where it can. Editing
 * actions loop through RunEditorUntilStored until the store succeeds or the operator gives up, and
 * every box goes through the dialog seam.
 */
#include "remote/gui/uBBSForm.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <array>

#include "remote/gui/BBSDisplayText.h"
#include "remote/gui/BBSGrid.h"
#include "gui/WindowState.h"
#include "remote/gui/uMessageEditor.h"

namespace {

// Pixel widths in TBBSGridColumn order; the subject column gets the most room.
const std::array<int, kBBSGridColumns> kColumnWidths{60, 100, 100, 130, 300, 140, 80};

// Hands the painting of every cell to the window's draw handler.
class TBBSCellPainter : public QStyledItemDelegate {
public:
  TBBSCellPainter(const TfrmBBS& form, QObject* parent) : QStyledItemDelegate(parent), Form(form) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // Selected rows keep the style's highlight; every other cell is painted by the form with its
    // row colour.
    if (option.state & QStyle::State_Selected) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    Form.StringGrid1DrawCell(painter, option, index);
  }

private:
  // Read only while painting: every unselected cell calls back into the form for its colour and
  // text.
  const TfrmBBS& Form;
};

// The German literals carry umlauts, as in "Löschen", so they are read as UTF-8.
QString Utf8(const char* text) { return QString::fromUtf8(text); }

}  // namespace

// A null dialogs pointer means the platform's standard boxes. The window is top-level even when it
// has an owner.
TfrmBBS::TfrmBBS(QWidget* owner, TBBSManager& manager, std::shared_ptr<IBBSDialogs> dialogs)
    : QWidget(owner, Qt::Window), Manager(manager),
      Dialogs(dialogs ? std::move(dialogs) : StandardBBSDialogs()) {
  FormCreate();
}

TfrmBBS::~TfrmBBS() = default;

template <class F>
void TfrmBBS::Safely(F&& fn) {
  // Only std::exception and its subclasses are caught. what() is decoded like mailbox text, so a
  // message that is not UTF-8 still shows.
  try {
    fn();
  } catch (const std::exception& e) {
    Dialogs->Inform(this, "BBS", "Fehler: " + BBSDisplay(e.what()));
  }
}

template <class Store>
bool TfrmBBS::RunEditorUntilStored(TfrmMessageEditor& editor, Store&& store) {
  // The loop ends either when the editor is cancelled (false) or with whatever store returns. A
  // store that returns false, for example over an empty field, also ends it, with nothing stored
  // and no message. Only a thrown exception reopens the editor.
  for (;;) {
    if (!Dialogs->RunEditor(editor)) return false;
    try {
      return store();
    } catch (const std::exception& e) {
      // The editor keeps what was typed: the operator reads why, and may
      // try again once there is room, or copy the text elsewhere.
      Dialogs->Inform(this, "BBS",
                      "Fehler: " + BBSDisplay(e.what()) +
                          Utf8("\n\nDie Nachricht wurde nicht gespeichert. Der Text steht weiter im Editor."));
    }
  }
}

// The size is fixed at 920×575 with no maximise button. BuildLayout must run before MemoText is
// touched. If the first listing throws, the window still opens with an empty grid after an
// information box.
void TfrmBBS::FormCreate() {
  setWindowTitle("BBS-Nachrichtenverwaltung");
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(920, 575);
  BuildLayout();
  MemoText->clear();
  Safely([this] { RefreshGrid(); });
  CentreOn(this, parentWidget() ? parentWidget()->window() : nullptr);
}

// Builds the window from top to bottom: a purple button bar, then a vertical splitter with the
// grid above the message pane. Buttons and popup items are wired to member function pointers
// through Safely, so a new action needs only its handler and one call of button or item.
void TfrmBBS::BuildLayout() {
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
  setPalette(p);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  PanelTop = new QWidget(this);
  PanelTop->setObjectName("PanelTop");
  PanelTop->setFixedHeight(58);
  PanelTop->setAutoFillBackground(true);
  QPalette purple = PanelTop->palette();
  purple.setColor(QPalette::Window, QColor(0x80, 0x00, 0x80));
  PanelTop->setPalette(purple);
  auto* buttons = new QHBoxLayout(PanelTop);
  auto button = [&](QPushButton*& b, const char* name, const char* text, void (TfrmBBS::*handler)()) {
    b = new QPushButton(Utf8(text), PanelTop);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, [this, handler] { Safely([this, handler] { (this->*handler)(); }); });
    buttons->addWidget(b);
  };
  button(btnRefresh, "btnRefresh", "Aktualisieren", &TfrmBBS::btnRefreshClick);
  button(btnRead, "btnRead", "Lesen", &TfrmBBS::btnReadClick);
  button(btnNew, "btnNew", "Neu", &TfrmBBS::btnNewClick);
  button(btnNewBoard, "btnNewBoard", "Neue Rubrik", &TfrmBBS::btnNewBoardClick);
  button(btnReply, "btnReply", "Antworten", &TfrmBBS::btnReplyClick);
  button(btnEdit, "btnEdit", "Editieren", &TfrmBBS::btnEditClick);
  button(btnDelete, "btnDelete", "Löschen", &TfrmBBS::btnDeleteClick);
  // The stretch pushes the reset button to the far right, away from the everyday buttons.
  buttons->addStretch();
  button(btnReset, "btnReset", "BBS zurücksetzen", &TfrmBBS::btnResetClick);
  btnReset->setToolTip("! Achtung Dies löscht alle Nachrichten und setzt den Index auf 0 !");
  column->addWidget(PanelTop);

  Splitter1 = new QSplitter(Qt::Vertical, this);
  Splitter1->setObjectName("Splitter1");
  StringGrid1 = new QTableView(Splitter1);
  StringGrid1->setObjectName("StringGrid1");
  GridModel = new TBBSGridModel(StringGrid1);
  StringGrid1->setModel(GridModel);
  // Without this delegate, rows would show no unread or bulletin colours, since the model serves
  // no colour role.
  StringGrid1->setItemDelegate(new TBBSCellPainter(*this, StringGrid1));
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  // Cells are never edited in place; changes reach the store only through the editor dialog.
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setShowGrid(true);
  StringGrid1->setWordWrap(false);
  StringGrid1->verticalHeader()->hide();
  // Each row is one text line high plus 6 pixels, which leaves room for the 2-pixel text inset
  // used in StringGrid1DrawCell.
  StringGrid1->verticalHeader()->setDefaultSectionSize(StringGrid1->fontMetrics().height() + 6);
  StringGrid1->horizontalHeader()->setHighlightSections(false);
  for (int c = 0; c < kBBSGridColumns; ++c)
    StringGrid1->setColumnWidth(c, kColumnWidths[static_cast<size_t>(c)]);
  QPalette green = StringGrid1->palette();
  green.setColor(QPalette::Base, QColor(0xC0, 0xDC, 0xC0));
  StringGrid1->setPalette(green);
  StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(StringGrid1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { StringGrid1ContextMenu(pos); });
  connect(StringGrid1, &QAbstractItemView::doubleClicked, this,
          [this] { Safely([this] { StringGrid1DblClick(); }); });

  MemoText = new QPlainTextEdit(Splitter1);
  MemoText->setObjectName("MemoText");
  MemoText->setReadOnly(true);
  MemoText->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont mono("Consolas");
  mono.setStyleHint(QFont::Monospace);
  mono.setPixelSize(19);
  mono.setBold(true);
  MemoText->setFont(mono);
  QPalette paper = MemoText->palette();
  paper.setColor(QPalette::Base, QColor(0xFF, 0xFB, 0xF0));
  paper.setColor(QPalette::Text, Qt::black);
  MemoText->setPalette(paper);
  Splitter1->addWidget(StringGrid1);
  Splitter1->addWidget(MemoText);
  // The pane gets the rest of the fixed height: 575 − 58 for the button bar − 200 for the grid =
  // 317 pixels. Stretch factor 1 gives it any extra space.
  Splitter1->setSizes({200, 575 - 58 - 200});
  Splitter1->setStretchFactor(1, 1);
  column->addWidget(Splitter1, 1);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  auto item = [&](QAction*& a, const char* name, const char* text, void (TfrmBBS::*handler)()) {
    a = PopupMenu1->addAction(Utf8(text));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, handler] { Safely([this, handler] { (this->*handler)(); }); });
  };
  item(miMarkRead, "miMarkRead", "Als gelesen markieren", &TfrmBBS::miMarkReadClick);
  item(miMarkUnread, "miMarkUnread", "Als ungelesen markieren", &TfrmBBS::miMarkUnreadClick);
  item(miDelete, "miDelete", "Löschen", &TfrmBBS::miDeleteClick);
  item(miReply, "miReply", "Antworten", &TfrmBBS::miReplyClick);
}

void TfrmBBS::RefreshGrid() {
  // The row the operator had, or else the message the pane shows, stays
  // current: a first row taking over would make "Löschen" act on a
  // message nobody looked at.
  const int32_t keep = GetSelectedID() > 0 ? GetSelectedID() : ShownID;
  // Drawing is paused while the rows are replaced, and the guard below turns it back on whatever
  // happens.
  StringGrid1->setUpdatesEnabled(false);
  // The rows are cleared before the listing, so a throwing listing leaves an empty grid rather
  // than stale rows.
  GridModel->SetRows({});
  // Restores drawing even when the listing fails.
  struct TResume {
    QWidget* W;
    ~TResume() { W->setUpdatesEnabled(true); }
  } resume{StringGrid1};
  GridModel->SetRows(Manager.ListAllSummaries());
  // After an empty listing no row is current, so GetSelectedID gives 0 and the row actions do
  // nothing.
  if (GridModel->rowCount() == 0) return;
  // For example, with row 7 selected and 5 shown: if 7 was deleted, the row of 5 is taken, and if
  // both are gone the first row is.
  int row = keep > 0 ? RowOf(keep) : -1;
  if (row < 0 && ShownID > 0) row = RowOf(ShownID);
  SelectRow(row < 0 ? 0 : row);
}

// Linear search by message number; -1 when the number is not listed.
int TfrmBBS::RowOf(int32_t id) const {
  for (int r = 0; r < GridModel->rowCount(); ++r) {
    if (GridModel->Number(r) == id) return r;
  }
  return -1;
}

int TfrmBBS::RowCount() const { return GridModel->rowCount(); }
QString TfrmBBS::Cell(int row, int column) const { return GridModel->Cell(row, column); }

// -1 when the view has no current index, as after an empty listing.
int TfrmBBS::CurrentRow() const {
  const QModelIndex current = StringGrid1->currentIndex();
  return current.isValid() ? current.row() : -1;
}

void TfrmBBS::SelectRow(int row) {
  if (row < 0 || row >= GridModel->rowCount()) return;
  // Both the current index and the selection are set, because GetSelectedID reads the current
  // index and the painter reads the selection.
  StringGrid1->setCurrentIndex(GridModel->index(row, 0));
  StringGrid1->selectRow(row);
}

int32_t TfrmBBS::GetSelectedID() const {
  const int row = CurrentRow();
  // 0 means no row is current; handlers stop on it before calling the manager.
  return row < 0 ? 0 : GridModel->Number(row);
}

// Any recipient other than "*" counts as private, an empty one included.
bool TfrmBBS::IsPrivateRow(int row) const { return Cell(row, gcAn).trimmed() != "*"; }

QColor TfrmBBS::RowColor(int row) const {
  // Read private rows take the system's background of lists and fields.
  return BBSRowColor(Cell(row, gcAn), Cell(row, gcGelesen), QApplication::palette().color(QPalette::Base));
}

// Fills the whole cell with the row colour, then draws black text 2 pixels in from the top left,
// on one line and clipped to the cell, so long subjects are cut off rather than wrapped.
void TfrmBBS::StringGrid1DrawCell(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  const QRect r = option.rect;
  painter->save();
  painter->fillRect(r, RowColor(index.row()));
  painter->setClipRect(r);
  painter->setFont(option.font);
  painter->setPen(Qt::black);
  const QRect text = r.adjusted(2, 2, 0, 0);
  painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    Cell(index.row(), index.column()));
  painter->restore();
}

// The pane and ShownID are cleared first, so a failed load leaves ShownID at 0 and RefreshGrid
// will not try to keep that message. An id of 0 just clears the pane.
void TfrmBBS::DisplayMessage(int32_t id) {
  MemoText->clear();
  ShownID = 0;
  if (id == 0) return;
  TBBSMessage msg;
  if (!Manager.LoadMessage(id, msg)) {
    MemoText->appendPlainText("Nachricht nicht gefunden.");
    return;
  }
  ShownID = id;
  QStringList lines;
  lines << "Von: " + BBSDisplay(msg.Value("Von")) << "An: " + BBSDisplay(msg.Value("An"));
  // The Rubrik line appears only when the category holds more than whitespace.
  if (!BBSTrim(msg.Value("Kategorie")).empty()) lines << "Rubrik: " + BBSDisplay(msg.Value("Kategorie"));
  lines << "Betreff: " + BBSDisplay(msg.Value("Betreff")) << "Datum: " + BBSDisplay(msg.Value("Datum"))
        << "Gelesen: " + BBSDisplay(msg.Value("Gelesen")) << "---";
  std::string body = GetBodyText(msg);
  // Only one trailing newline is dropped, so the pane ends on the last text line.
  if (!body.empty() && body.back() == '\n') body.pop_back();
  lines << BBSDisplay(body);
  MemoText->setPlainText(lines.join('\n'));
}

void TfrmBBS::btnRefreshClick() { RefreshGrid(); }

// Marks the message read only if it is not already read, yet a private row always gets a full grid
// rebuild.
void TfrmBBS::btnReadClick() {
  const int32_t id = GetSelectedID();
  if (id <= 0) return;
  DisplayMessage(id);
  // Bulletins are shown but never marked read.
  if (!IsPrivateRow(CurrentRow())) return;
  if (!Manager.IsRead(id)) Manager.MarkRead(id);
  RefreshGrid();
}

// The row is taken before DisplayMessage. Unlike Lesen, only the read cell is rewritten instead of
// rebuilding the grid.
void TfrmBBS::StringGrid1DblClick() {
  const int row = CurrentRow();
  const int32_t id = GetSelectedID();
  if (id <= 0) return;
  DisplayMessage(id);
  if (!IsPrivateRow(row) || Manager.IsRead(id)) return;
  Manager.MarkRead(id);
  // In place, so the current row stays where the operator is.
  GridModel->SetCell(row, gcGelesen, "True");
}

// An empty recipient, subject or body ends the editor loop without storing and without a message.
// The grid is refreshed only after a store.
void TfrmBBS::btnNewClick() {
  auto editor = TfrmMessageEditor::CreateNew(this, "");
  editor->SetRecipientMaxLength(static_cast<int32_t>(MaxCallLength));
  if (!RunEditorUntilStored(*editor, [&] {
        const std::string to = editor->GetRecipient(), subject = editor->GetSubject(),
                          body = editor->GetBody();
        if (to.empty() || subject.empty() || body.empty()) return false;
        // The sender is always the program's own call.
        Manager.PostPrivate(Manager.OwnCall(), to, subject, body);
        return true;
      }))
    return;
  RefreshGrid();
}

// Asks for a board name, then opens an editor with the recipient locked to that name and a
// ready-made first bulletin. Nothing is stored unless the editor ends with OK.
void TfrmBBS::btnNewBoardClick() {
  QString answer;
  if (!Dialogs->AskText(this, "Neue Rubrik",
                        QString("Name (max. %1 Zeichen A-Z 0-9):").arg(MaxBoardNameLength), answer))
    return;
  // The name is trimmed and upper-cased before the check, so " dx " becomes "DX".
  const std::string name = BBSUpper(BBSTrim(BBSBytes(answer)));
  if (!IsValidBoardName(name)) {
    Dialogs->Inform(this, "Neue Rubrik", Utf8("Ungültiger Name."));
    return;
  }
  auto editor = TfrmMessageEditor::CreateNew(this, "");
  editor->SetRecipientMaxLength(static_cast<int32_t>(MaxBoardNameLength));
  editor->EditRecipient->setText(BBSDisplay(name));
  editor->EditRecipient->setReadOnly(true);
  editor->EditSubject->setText("(Rubrik angelegt)");
  editor->MemoBody->setPlainText(Utf8("Diese Rubrik wurde vom Sysop angelegt.\nSie können hier Bulletins schreiben."));
  editor->setWindowTitle("Rubrik anlegen: " + BBSDisplay(name));
  if (!RunEditorUntilStored(*editor, [&] {
        // Unlike in Neu, an empty subject or body is passed on as it is.
        Manager.PostBulletin(Manager.OwnCall(), name, editor->GetSubject(), editor->GetBody());
        return true;
      }))
    return;
  RefreshGrid();
}

// The original must load before the editor opens, since the reply takes its subject.
void TfrmBBS::btnReplyClick() {
  const int32_t id = GetSelectedID();
  TBBSMessage msg;
  if (id == 0 || !Manager.LoadMessage(id, msg)) return;
  auto editor = TfrmMessageEditor::CreateReply(this, id, msg.Value("Betreff"));
  bool originalGone = false;
  if (!RunEditorUntilStored(*editor, [&] {
        const std::string body = editor->GetBody();
        if (body.empty()) return false;
        // PostReply returning false means the original is gone; that ends the loop with false, and
        // the flag tells the path below to explain why.
        originalGone = !Manager.PostReply(id, Manager.OwnCall(), body);
        return !originalGone;
      })) {
    // The message may have gone while the editor was open (a station may
    // delete it); that is the operator's to know, no station's.
    if (originalGone)
      Dialogs->Inform(this, "Antworten",
                      Utf8("Originalnachricht nicht gefunden. Die Antwort wurde nicht gespeichert."));
    return;
  }
  RefreshGrid();
}

// Subject and body are each kept as their original bytes when left unchanged, so only edited
// fields are stored as UTF-8.
void TfrmBBS::btnEditClick() {
  const int32_t id = GetSelectedID();
  TBBSMessage msg;
  if (id == 0 || !Manager.LoadMessage(id, msg)) return;
  const std::string subject = msg.Value("Betreff");
  std::string body = GetBodyText(msg);
  // The editor gets the body without its last newline, the same form the pane shows.
  if (!body.empty() && body.back() == '\n') body.pop_back();
  auto editor = TfrmMessageEditor::CreateEdit(this, id, subject, body);
  if (!RunEditorUntilStored(*editor, [&] {
        msg.SetValue("Betreff", BBSBytesKeeping(editor->EditSubject->text(), subject));
        SetBodyLines(msg, BBSBytesKeeping(editor->MemoBody->toPlainText(), body));
        Manager.SaveMessage(msg);
        return true;
      }))
    return;
  RefreshGrid();
  // Shown again after the refresh, so the pane carries the saved text.
  DisplayMessage(id);
}

// Asks before deleting, naming the number and subject. The subject comes from the stored message
// when it loads, otherwise from the grid cell.
void TfrmBBS::btnDeleteClick() {
  const int32_t id = GetSelectedID();
  if (id == 0) return;
  // The question names the message, so the operator sees which one goes.
  TBBSMessage msg;
  const QString subject =
      Manager.LoadMessage(id, msg) ? BBSDisplay(msg.Value("Betreff")) : Cell(CurrentRow(), gcBetreff);
  const QString question = Utf8("Nachricht Nr. %1 wirklich löschen?\nBetreff: %2").arg(id).arg(subject);
  if (!Dialogs->Confirm(this, Utf8("Löschen"), question, false)) return;
  // The deleted number no longer lists, so RefreshGrid falls back to the shown message or the
  // first row.
  Manager.DeleteMessage(id);
  RefreshGrid();
}

void TfrmBBS::btnResetClick() {
  // Reset also takes every caller's user file; the question says how much goes.
  const TBBSStoreCounts counts = Manager.CountStoreFiles();
  const QString text =
      Utf8("ALLE Nachrichten werden unwiderruflich gelöscht und der Zähler zurückgesetzt.\n\n"
           "Gelöscht werden %1 Nachrichten und %2 Benutzerdateien.\n\nFortfahren?")
          .arg(counts.Messages)
          .arg(counts.UserFiles);
  // The warning box is used here, still with No as the default button.
  if (!Dialogs->Confirm(this, Utf8("BBS zurücksetzen"), text, true)) return;
  Manager.ResetStore();
  MemoText->clear();
  // ShownID is cleared before the refresh, so no old number is kept and the first row becomes
  // current.
  ShownID = 0;
  RefreshGrid();
  Dialogs->Inform(this, Utf8("BBS zurücksetzen"), "BBS wurde zurückgesetzt.");
}

// Sets the flag on any row, bulletin or private, then rebuilds and shows the message so the pane's
// read line matches.
void TfrmBBS::miMarkReadClick() {
  const int32_t id = GetSelectedID();
  if (id <= 0) return;
  Manager.MarkRead(id);
  RefreshGrid();
  DisplayMessage(id);
}

// The same steps as marking read, with the flag set to false.
void TfrmBBS::miMarkUnreadClick() {
  const int32_t id = GetSelectedID();
  if (id <= 0) return;
  Manager.SetReadFlag(id, false);
  RefreshGrid();
  DisplayMessage(id);
}

void TfrmBBS::StringGrid1ContextMenu(const QPoint& pos) {
  // The popup acts on the row the operator right-clicked, not on a row
  // chosen before.
  const QModelIndex at = StringGrid1->indexAt(pos);
  if (at.isValid()) SelectRow(at.row());
  // The menu also opens over empty space; its items then act on the row that was current before.
  PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(pos));
}

// The base handling runs first, then any maximise or minimise is undone and the window recentred.
void TfrmBBS::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  KeepNormalAndCentred(this, event);
}
