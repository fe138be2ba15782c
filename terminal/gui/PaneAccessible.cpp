/*
 * Exposes a terminal pane to Qt accessibility. A factory, installed once, makes a TPaneAccessible
 * for any TTerminalPane. The text interface maps character offsets to pane positions and back with
 * the pane's PosOf and OffsetOf, reads through WholeText and TextLength, and turns every selection
 * or caret change into a call to the pane's Select. An empty selection at the caret stands for no
 * selection.
 */
#include "terminal/gui/PaneAccessible.h"

#include "terminal/gui/TerminalPane.h"

#include <QAccessible>
#include <QScrollBar>
#include <algorithm>

namespace {

QAccessibleInterface* PaneFactory(const QString&, QObject* object) {
  // Any other object gets nullptr, which leaves it to Qt's other factories.
  if (auto* pane = dynamic_cast<TTerminalPane*>(object)) return new TPaneAccessible(pane);
  return nullptr;
}

}  // namespace

TPaneAccessible::TPaneAccessible(TTerminalPane* pane) : QAccessibleWidget(pane, QAccessible::EditableText) {}

void TPaneAccessible::Install() {
  // A function-local static is initialised only once, even with several threads, so the factory is
  // never installed twice.
  static const bool done = [] {
    QAccessible::installFactory(PaneFactory);
    return true;
  }();
  (void)done;
}

TTerminalPane* TPaneAccessible::Pane() const { return static_cast<TTerminalPane*>(widget()); }

QAccessible::State TPaneAccessible::state() const {
  QAccessible::State s = QAccessibleWidget::state();
  // Screen readers read the pane as text they may select but not edit.
  s.readOnly = true;
  s.editable = false;
  s.multiLine = true;
  s.selectableText = true;
  return s;
}

QString TPaneAccessible::text(QAccessible::Text t) const {
  if (t == QAccessible::Value) return Pane()->WholeText();
  return QAccessibleWidget::text(t);
}

void* TPaneAccessible::interface_cast(QAccessible::InterfaceType type) {
  // Qt asks for the text interface through here; without this cast the text calls below would
  // never be reached.
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

void TPaneAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = 0;
  // The pane has at most one selection, index 0; any other index, or no selection, reports the
  // empty range 0..0 set above.
  if (selectionIndex != 0 || !Pane()->HasSelection()) return;
  *startOffset = Pane()->OffsetOf(Pane()->SelectionStart());
  *endOffset = Pane()->OffsetOf(Pane()->SelectionEnd());
}

int TPaneAccessible::selectionCount() const { return Pane()->HasSelection() ? 1 : 0; }

void TPaneAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void TPaneAccessible::removeSelection(int selectionIndex) {
  // Collapsing the selection onto the caret removes it while the caret stays in place.
  if (selectionIndex == 0) Pane()->Select(Pane()->Caret(), Pane()->Caret());
}

void TPaneAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
  if (selectionIndex == 0) Pane()->Select(Pane()->PosOf(startOffset), Pane()->PosOf(endOffset));
}

int TPaneAccessible::cursorPosition() const { return Pane()->OffsetOf(Pane()->Caret()); }

void TPaneAccessible::setCursorPosition(int position) {
  const TPanePos at = Pane()->PosOf(position);
  Pane()->Select(at, at);
}

QString TPaneAccessible::text(int startOffset, int endOffset) const {
  const QString all = Pane()->WholeText();
  // Both ends are kept inside the text, and the end is never before the start: with a length of
  // 10, the range -3..20 becomes 0..10, and 7..4 becomes 7..7, an empty string.
  startOffset = std::clamp(startOffset, 0, static_cast<int>(all.size()));
  endOffset = std::clamp(endOffset, startOffset, static_cast<int>(all.size()));
  return all.mid(startOffset, endOffset - startOffset);
}

int TPaneAccessible::characterCount() const { return Pane()->TextLength(); }

QRect TPaneAccessible::characterRect(int offset) const {
  const QRect inView = Pane()->CharacterRect(Pane()->PosOf(offset));
  // The pane's rectangle is in viewport coordinates; the interface wants screen coordinates.
  return QRect(Pane()->viewport()->mapToGlobal(inView.topLeft()), inView.size());
}

int TPaneAccessible::offsetAtPoint(const QPoint& point) const {
  const QPoint inView = Pane()->viewport()->mapFromGlobal(point);
  // -1 tells the reader that the point lies outside the visible text.
  if (!Pane()->viewport()->rect().contains(inView)) return -1;
  return Pane()->OffsetOf(Pane()->PositionAt(inView));
}

void TPaneAccessible::scrollToSubstring(int startIndex, int) {
  // Moves the scroll bar to the line that holds startIndex; the end index is not used.
  Pane()->Scroller()->setValue(Pane()->PosOf(startIndex).Line);
}

QString TPaneAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
  // The pane's colours say who wrote a line, nothing a reader reads out.
  *startOffset = 0;
  *endOffset = std::max(offset, Pane()->TextLength());
  return {};
}
