#pragma once
// The modal dialog in which the operator writes a mailbox message: a new
// private message, the first bulletin of a board, a reply, or a changed
// version of a stored message. It stores nothing; it collects and filters
// the input, and the mailbox window reads it when the dialog ends with OK.
#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TfrmMessageEditor : public QDialog {
public:
  enum TMode : int32_t { NewMessage = 0, Reply = 1, Edit = 2 };

  // The three uses; owner is the mailbox window.
  static std::unique_ptr<TfrmMessageEditor> CreateNew(QWidget* owner, const std::string& recipient);
  static std::unique_ptr<TfrmMessageEditor> CreateReply(QWidget* owner, int32_t id,
                                                        const std::string& subject);
  static std::unique_ptr<TfrmMessageEditor> CreateEdit(QWidget* owner, int32_t id,
                                                       const std::string& subject,
                                                       const std::string& body);

  int32_t Mode() const { return EditorMode; }
  int32_t MessageID() const { return ID; }
  // Longest recipient text; 0 (as constructed) leaves the length open until
  // the caller says which kind of recipient it wants. Setting it filters
  // the present text again.
  int32_t RecipientMaxLength() const { return MaxRecipient; }
  void SetRecipientMaxLength(int32_t length);

  // The fields as UTF-8 bytes; the body with LF between its lines.
  std::string GetRecipient() const;
  std::string GetSubject() const;
  std::string GetBody() const;

  // Components; the mailbox window presets them for a new board.
  QLabel* LabelRecipient = nullptr;
  QLineEdit* EditRecipient = nullptr;
  QLabel* LabelSubject = nullptr;
  QLineEdit* EditSubject = nullptr;
  QPlainTextEdit* MemoBody = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

  // Filters run by the recipient field; public so their rule is testable.
  // True when the typed character may reach the field.
  static bool RecipientKeyAllowed(const QString& typed, int key);
  void EditRecipientChange();

protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TfrmMessageEditor(QWidget* owner, TMode mode, int32_t id);
  void BuildLayout();
  void FormShow();

  TMode EditorMode;
  int32_t ID;
  int32_t MaxRecipient = 0;
  bool Filtering = false;
};
