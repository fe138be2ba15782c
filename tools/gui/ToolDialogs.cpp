/*
 * Shows the tool windows' message and question boxes. Once a hook is set, each message goes to the
 * hook instead, and the hook's answer is returned without any box.
 */
#include "tools/gui/ToolDialogs.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {
TToolMessageHook& Hook() {
  static TToolMessageHook hook;
  return hook;
}
}  // namespace

void SetToolMessageHook(TToolMessageHook hook) { Hook() = std::move(hook); }

bool ToolMessage(QWidget* parent, TToolMessageKind kind, const QString& title, const QString& text) {
  // The hook receives only the kind and the text, not the title or the parent.
  if (Hook()) return Hook()(kind, text);
  switch (kind) {
    case TToolMessageKind::Question:
      // No is the default button, so pressing Enter on a question answers No.
      return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
             QMessageBox::Yes;
    case TToolMessageKind::Warning:
      QMessageBox::warning(parent, title, text);
      return true;
    default:
      QMessageBox::information(parent, title, text);
      return true;
  }
}

