#pragma once
// The main window. This first form is the plain window the program body
// shows; the terminal panes, menus and timers plug in here.
#include <QMainWindow>
#include <string>

class QPlainTextEdit;

class TVantrelleForm : public QMainWindow {
public:
  explicit TVantrelleForm(QWidget* parent = nullptr);
  ~TVantrelleForm() override;

  // A problem found before the window existed (an unreadable settings.ini).
  void ReportStartupProblem(const std::string& text);

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  QPlainTextEdit* Monitor = nullptr;
};

extern TVantrelleForm* VantrelleForm;
