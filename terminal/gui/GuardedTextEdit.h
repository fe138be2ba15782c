#pragma once
// A plain text edit that pastes only text that is really there. Qt 6.4
// crashes when a paste (Ctrl+V, a middle click, a drop) hands it data
// without any format, which is what an empty X clipboard gives; every text
// edit of the main window is one of these.
#include <QPlainTextEdit>

class TGuardedTextEdit : public QPlainTextEdit {
public:
  explicit TGuardedTextEdit(QWidget* parent = nullptr) : QPlainTextEdit(parent) {}

protected:
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
};
