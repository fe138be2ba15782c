/*
 * Holds the mailbox grid's rows as decoded text and serves them to a table view in the display
 * role only. SetRows rebuilds every row inside a model reset, keeping each message number beside
 * its seven cells. Cell, SetCell and Number index by row: out of range they return empty, do
 * nothing or return 0. BBSRowColor derives a row's colour from its recipient and read cells.
 */
#include "remote/gui/BBSGrid.h"

#include "remote/gui/BBSDisplayText.h"

namespace {

const std::array<const char*, kBBSGridColumns> kHeaders{"ID",      "Von",   "An",     "Rubrik",
                                                        "Betreff", "Datum", "Gelesen"};

}  // namespace

// The recipient test comes first, so a row addressed to "*" is blue whatever its read cell holds.
// For other rows only a case-insensitive "true" counts as read, so "False" or an empty cell gives
// yellow.
QColor BBSRowColor(const QString& an, const QString& gelesen, const QColor& windowBackground) {
  if (an.trimmed() == "*") return QColor(0xA6, 0xCA, 0xF0);
  if (gelesen.toUpper() != "TRUE") return QColor(0xFF, 0xFF, 0x00);
  return windowBackground;
}

void TBBSGridModel::SetRows(const std::vector<TBBSSummary>& messages) {
  beginResetModel();
  Rows.clear();
  Rows.reserve(messages.size());
  for (const auto& m : messages) {
    TRow r;
    r.Number = m.Number;
    // The order must match TBBSGridColumn; the ID cell is formatted from the number, the others
    // are decoded from the stored bytes.
    r.Cells = {QString::number(m.Number), BBSDisplay(m.Von),     BBSDisplay(m.An),
               BBSDisplay(m.Kategorie),   BBSDisplay(m.Betreff), BBSDisplay(m.Datum),
               BBSDisplay(m.Gelesen)};
    Rows.push_back(std::move(r));
  }
  endResetModel();
}

QString TBBSGridModel::Cell(int row, int column) const {
  if (row < 0 || row >= rowCount() || column < 0 || column >= kBBSGridColumns) return {};
  return Rows[static_cast<size_t>(row)].Cells[static_cast<size_t>(column)];
}

void TBBSGridModel::SetCell(int row, int column, const QString& text) {
  if (row < 0 || row >= rowCount() || column < 0 || column >= kBBSGridColumns) return;
  Rows[static_cast<size_t>(row)].Cells[static_cast<size_t>(column)] = text;
  // The colour of a row hangs on its cells, so the whole row is redrawn.
  emit dataChanged(index(row, 0), index(row, kBBSGridColumns - 1));
}

int32_t TBBSGridModel::Number(int row) const {
  if (row < 0 || row >= rowCount()) return 0;
  return Rows[static_cast<size_t>(row)].Number;
}

// A flat table: any valid parent has no rows and no columns.
int TBBSGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(Rows.size());
}

int TBBSGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kBBSGridColumns;
}

QVariant TBBSGridModel::data(const QModelIndex& index, int role) const {
  // Only the display role is served; every other role, colours included, gets an empty value, so
  // row colours come from the view's painting.
  if (!index.isValid() || role != Qt::DisplayRole) return {};
  return Cell(index.row(), index.column());
}

// Vertical headers get nothing; the grid hides them.
QVariant TBBSGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= kBBSGridColumns)
    return {};
  return QString(kHeaders[static_cast<size_t>(section)]);
}
