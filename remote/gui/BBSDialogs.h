#pragma once
// The boxes the mailbox window asks and reports through. The window never
// calls a blocking box itself; it goes through this seam, so a test can
// answer every question and fill every editor through its widgets.
#include <QString>
#include <memory>

class QWidget;
class TfrmMessageEditor;

class IBBSDialogs {
public:
  virtual ~IBBSDialogs() = default;
  // Yes/No; warning selects the warning box instead of the question box.
  virtual bool Confirm(QWidget* parent, const QString& title, const QString& text, bool warning) = 0;
  virtual void Inform(QWidget* parent, const QString& title, const QString& text) = 0;
  // The input box; false when cancelled.
  virtual bool AskText(QWidget* parent, const QString& title, const QString& prompt, QString& answer) = 0;
  // Shows the editor modally; true when it ended with OK.
  virtual bool RunEditor(TfrmMessageEditor& editor) = 0;
};

// The platform's standard boxes and a modal editor.
std::shared_ptr<IBBSDialogs> StandardBBSDialogs();
