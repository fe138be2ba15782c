#pragma once
// "Rechner": twenty buttons and a display; every button hands its caption
// to the calculator engine. There is no keyboard input. One window per run,
// hidden when closed.
#include "tools/core/calculatorunit.h"

#include <QWidget>
#include <array>

class QLineEdit;
class QPushButton;

class TRechnerForm : public QWidget {
  Q_OBJECT
public:
  explicit TRechnerForm(QWidget* parent = nullptr);

  // The one handler of all twenty buttons.
  void Button1Click(QPushButton* sender);

  // The button with this caption; null when there is none.
  QPushButton* Key(const QString& caption) const;

  QLineEdit* edtDisplay = nullptr;
  std::array<QPushButton*, 20> Buttons{};

protected:
  void changeEvent(QEvent* event) override;

private:
  TCalculator Calculator;
};
