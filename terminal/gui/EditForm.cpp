/*
 * Builds the editor dialog: a wrapping monospaced text field above a row of buttons, with loading
 * and saving going through AskFile and the text-line readers and writers. On each show the field
 * is fixed at 80 columns of its font, and the window grows if it is narrower than that. The close
 * hooks and the file chooser are set by the caller.
 */
#include "terminal/gui/EditForm.h"

#include "terminal/core/dialogs/SmallWindows.h"
#include "terminal/core/dialogs/TextFileLines.h"
#include "gui/WindowState.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <algorithm>
#include <cmath>
#include <QHBoxLayout>
#include <QLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

constexpr const char* kFilter = "Textdateien (*.txt);;Alle Dateien (*)";

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

TfrmEdit::TfrmEdit(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Editor");
  setMinimumSize(600, 400);
  // 915 by 491 is also the largest size, unless FitWidthTo80Columns has to raise the maximum
  // width.
  setMaximumSize(915, 491);
  resize(915, 491);

  auto* column = new QVBoxLayout(this);
  MemoEdit = new QPlainTextEdit(this);
  MemoEdit->setObjectName("MemoEdit");
  // Wrapping at the widget width is what makes the 81st column start a new line once the width is
  // fixed.
  MemoEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  MemoEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont f("Consolas");
  f.setStyleHint(QFont::Monospace);
  f.setFixedPitch(true);
  f.setPointSize(14);
  f.setBold(true);
  MemoEdit->setFont(f);
  QPalette p = MemoEdit->palette();
  p.setColor(QPalette::Base, QColor(135, 206, 235));  // sky blue
  p.setColor(QPalette::Text, Qt::black);
  MemoEdit->setPalette(p);
  column->addWidget(MemoEdit, 1, Qt::AlignHCenter);

  auto* bottom = new QHBoxLayout();
  auto button = [this, bottom](const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    // No button becomes the default by taking focus, so Return in the dialog presses none of them.
    b->setAutoDefault(false);
    bottom->addWidget(b);
    return b;
  };
  ButtonCancel = button("ButtonCancel", "Abbrechen");
  btnLoad = button("btnLoad", "Laden");
  btnSave = button("btnSave", "Speichern");
  ZTabelle = button("ZTabelle", "Zeichentabelle");
  bottom->addStretch(1);
  ButtonOK = button("ButtonOK", QString::fromUtf8("Übernehmen"));
  column->addLayout(bottom);

  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnLoad, &QPushButton::clicked, this, [this] { btnLoadClick(); });
  connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
  connect(ZTabelle, &QPushButton::clicked, this, [this] {
    if (OnCharacterTable) OnCharacterTable();
  });
  KeepWindowNormal(this);
}

std::string TfrmEdit::GetEditText() const {
  // The raw text: the plain-text view would turn no-break spaces into
  // blanks, so a text would change by going through the editor.
  QString t = MemoEdit->document()->toRawText();
  // In the raw text, blocks are joined by U+2029, so each of these separators becomes an LF.
  t.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  t.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return t.toStdString();
}

void TfrmEdit::SetEditText(const std::string& text) { MemoEdit->setPlainText(Q(text)); }

void TfrmEdit::FitWidthTo80Columns() {
  // The letter's advance is fractional: what 80 of them lack beyond 80
  // whole pixels counts with the frame, so the 80th column never wraps and
  // the 81st does.
  const qreal eighty = QFontMetricsF(MemoEdit->font()).horizontalAdvance(QString(80, QLatin1Char('M')));
  // m is the whole-pixel advance of one letter, and the remainder goes into the border. For
  // example, if 80 letters measure 641.6 pixels, m is 8 and 642 - 640 = 2 pixels are added.
  const int m = static_cast<int>(eighty / 80.0);
  int border = 2 * MemoEdit->frameWidth() + 2 * static_cast<int>(std::ceil(MemoEdit->document()->documentMargin())) +
               static_cast<int>(std::ceil(eighty)) - 80 * m;
  // The 17 pixels counted for the scroll bar, corrected to the real one.
  const bool scroll = MemoEdit->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
  if (scroll) border += MemoEdit->verticalScrollBar()->sizeHint().width() - 17;
  const int32_t w = EditorWidthFor80Columns(m, border, scroll);
  // A negative width leaves both the field and the window unchanged.
  if (w < 0) return;
  MemoEdit->setMinimumWidth(w);
  MemoEdit->setMaximumWidth(w);
  MemoEdit->resize(w, MemoEdit->height());
  // The window takes the 80 columns in, whatever size it was given: a
  // narrower one would cut the text and put the scroll bar outside.
  const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
  const int needed = w + margins.left() + margins.right();
  if (width() < needed) {
    // The maximum is raised first so that the new minimum never exceeds it.
    setMaximumWidth(std::max(maximumWidth(), needed));
    setMinimumWidth(std::min(needed, maximumWidth()));
    resize(needed, height());
  }
}

void TfrmEdit::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // This runs on every show, so the fit follows the font and scroll bar as they are at that
  // moment.
  FitWidthTo80Columns();
}

void TfrmEdit::done(int result) {
  // OK, Cancel and closing the window all reach done, so OnClose runs on each closing, before the
  // dialog hides.
  if (OnClose) OnClose();
  QDialog::done(result);
}

QString TfrmEdit::AskFile(bool save) {
  // A hook that has been set replaces the file dialog completely.
  if (ChooseFile) return ChooseFile(save);
  QFileDialog d(this, save ? QString::fromUtf8("Textdatei speichern") : QString::fromUtf8("Textdatei öffnen"));
  d.setNameFilter(kFilter);
  d.setDefaultSuffix("txt");
  if (save) {
    d.setAcceptMode(QFileDialog::AcceptSave);  // asks before overwriting
  } else {
    d.setAcceptMode(QFileDialog::AcceptOpen);
    d.setFileMode(QFileDialog::ExistingFile);
  }
  // An empty name means no file was chosen; both click handlers return on it.
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
  return d.selectedFiles().first();
}

void TfrmEdit::btnLoadClick() {
  const QString file = AskFile(false);
  if (file.isEmpty()) return;
  std::vector<std::string> lines;
  std::string error;
  // On a read failure, the warning names the file and the reason, and the editor's text stays as
  // it was.
  if (!ReadTextLines(file.toStdString(), lines, &error)) {
    QMessageBox::warning(this, "Editor", QString::fromUtf8("Datei konnte nicht geladen werden:\n") + file + "\n" + Q(error));
    return;
  }
  SetEditText(EditorTextOf(lines));
}

void TfrmEdit::btnSaveClick() {
  const QString file = AskFile(true);
  if (file.isEmpty()) return;
  std::string error;
  // The text is split into lines by LinesOf before writing; a failure only shows a warning.
  if (!WriteTextLines(file.toStdString(), LinesOf(GetEditText()), &error)) {
    QMessageBox::warning(this, "Editor", QString::fromUtf8("Datei konnte nicht gespeichert werden:\n") + file + "\n" + Q(error));
  }
}
