#pragma once
// The rows of the mailbox window's grid: one row per message of the full
// listing, taken field by field, and the colour rule of a row.
#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <array>
#include <vector>

#include "remote/core/uBBS.h"

constexpr int kBBSGridColumns = 7;
enum TBBSGridColumn { gcID = 0, gcVon, gcAn, gcRubrik, gcBetreff, gcDatum, gcGelesen };

// Bulletin rows light sky blue, unread private rows yellow, read private
// rows the window background given.
QColor BBSRowColor(const QString& an, const QString& gelesen, const QColor& windowBackground);

class TBBSGridModel : public QAbstractTableModel {
public:
  using QAbstractTableModel::QAbstractTableModel;

  // Replaces every row.
  void SetRows(const std::vector<TBBSSummary>& messages);
  QString Cell(int row, int column) const;
  void SetCell(int row, int column, const QString& text);
  int32_t Number(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
  struct TRow {
    int32_t Number = 0;
    std::array<QString, kBBSGridColumns> Cells;
  };
  std::vector<TRow> Rows;
};
