#pragma once
#include "gui/WindowState.h"
// What the station tool windows share: message and question boxes that
// tests can answer in place of the operator, and the rule that a tool
// window is never left minimised or maximised.
#include <QString>
#include <functional>
#include <string>

class QEvent;
class QWidget;

// The tools keep their texts as UTF-8 bytes; the widgets take QString.
inline QString ToQString(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string ToUtf8(const QString& s) { return s.toUtf8().toStdString(); }

enum class TToolMessageKind { Information, Warning, Question };

// Shows a message (OK) or a question (Yes/No); true for OK or Yes.
bool ToolMessage(QWidget* parent, TToolMessageKind kind, const QString& title, const QString& text);

// Tests replace the boxes: the hook sees every message and gives the answer.
using TToolMessageHook = std::function<bool(TToolMessageKind, const QString& text)>;
void SetToolMessageHook(TToolMessageHook hook);

