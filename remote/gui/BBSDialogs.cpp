/*
 * Implements the dialog seam with the platform's real boxes: Yes/No questions and warnings,
 * information boxes, a one-line text prompt and a modal run of the message editor.
 * StandardBBSDialogs hands out a fresh instance behind the interface. The mailbox window holds it
 * through a shared pointer, so a test can put its own answers in its place.
 */
#include "remote/gui/BBSDialogs.h"

#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "remote/gui/uMessageEditor.h"

namespace {

class TStandardBBSDialogs : public IBBSDialogs {
public:
  // No is the default button, and any answer other than Yes returns false.
  bool Confirm(QWidget* parent, const QString& title, const QString& text, bool warning) override {
    const auto buttons = QMessageBox::Yes | QMessageBox::No;
    const auto answer = warning ? QMessageBox::warning(parent, title, text, buttons, QMessageBox::No)
                                : QMessageBox::question(parent, title, text, buttons, QMessageBox::No);
    return answer == QMessageBox::Yes;
  }
  void Inform(QWidget* parent, const QString& title, const QString& text) override {
    QMessageBox::information(parent, title, text);
  }
  bool AskText(QWidget* parent, const QString& title, const QString& prompt, QString& answer) override {
    bool ok = false;
    // answer is overwritten even when the prompt is cancelled, so callers read it only after true
    // comes back.
    answer = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, QString(), &ok);
    return ok;
  }
  bool RunEditor(TfrmMessageEditor& editor) override { return editor.exec() == QDialog::Accepted; }
};

}  // namespace

std::shared_ptr<IBBSDialogs> StandardBBSDialogs() { return std::make_shared<TStandardBBSDialogs>(); }
