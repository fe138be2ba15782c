#pragma once
// What a screen reader gets of a terminal pane: read-only multi-line text
// with its caret and selection, lines joined by "\n", and its name ("Kanal
// N", "Monitor", set by the window as the pane's accessible name). New
// lines reach the reader as text-inserted events the pane sends itself.
#include <QAccessibleTextInterface>
#include <QAccessibleWidget>

class TTerminalPane;

class TPaneAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
  explicit TPaneAccessible(TTerminalPane* pane);

  // Makes this interface for every pane Qt asks about; once per process.
  static void Install();

  QAccessible::State state() const override;
  QString text(QAccessible::Text t) const override;
  void* interface_cast(QAccessible::InterfaceType type) override;

  void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
  int selectionCount() const override;
  void addSelection(int startOffset, int endOffset) override;
  void removeSelection(int selectionIndex) override;
  void setSelection(int selectionIndex, int startOffset, int endOffset) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int startOffset, int endOffset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int startIndex, int endIndex) override;
  QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
  TTerminalPane* Pane() const;
};
