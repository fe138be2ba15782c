#pragma once
// The multi-line text editor: for the input line (double click) and the
// station texts. Loads and saves plain text files; its text field is
// exactly 80 columns wide.
#include <QDialog>
#include <functional>
#include <string>

class QPlainTextEdit;
class QPushButton;
class QWidget;

class TfrmEdit : public QDialog {
public:
  explicit TfrmEdit(QWidget* parent = nullptr);

  // The text exactly as it stands (no-break spaces kept), lines by LF.
  std::string GetEditText() const;
  void SetEditText(const std::string& text);
  // The text field's width := 80 letters "M" of its font, its frame and
  // the vertical scroll bar; a window too narrow for it grows to fit.
  void FitWidthTo80Columns();

  void btnLoadClick();
  void btnSaveClick();

  // Asks for the file to open or to save (empty: none chosen). Tests
  // replace it; by default the file dialogs.
  std::function<QString(bool save)> ChooseFile;
  // "Zeichentabelle" and closing the editor (the character table window
  // goes with it); set by whoever opens the editor.
  std::function<void()> OnCharacterTable;
  std::function<void()> OnClose;

  QPlainTextEdit* MemoEdit = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QPushButton* btnLoad = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* ZTabelle = nullptr;
  QPushButton* ButtonOK = nullptr;

protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

private:
  QString AskFile(bool save);
};
