#include "terminal/gui/uVantrelle.h"

#include "terminal/core/uAppConfig.h"

#include <QCloseEvent>
#include <QPlainTextEdit>

TVantrelleForm* VantrelleForm = nullptr;

TVantrelleForm::TVantrelleForm(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle("Vantrelle");
  setGeometry(AppConfig.FensterPos.Left, AppConfig.FensterPos.Top, AppConfig.FensterPos.Width,
              AppConfig.FensterPos.Height);
  Monitor = new QPlainTextEdit(this);
  Monitor->setReadOnly(true);
  setCentralWidget(Monitor);
}

TVantrelleForm::~TVantrelleForm() = default;

void TVantrelleForm::ReportStartupProblem(const std::string& text) {
  Monitor->appendPlainText(QString::fromStdString(text));
}

void TVantrelleForm::closeEvent(QCloseEvent* event) {
  const QRect g = geometry();
  AppConfig.FensterPos.Left = g.left();
  AppConfig.FensterPos.Top = g.top();
  AppConfig.FensterPos.Width = g.width();
  AppConfig.FensterPos.Height = g.height();
  event->accept();
}
