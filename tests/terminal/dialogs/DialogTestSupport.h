#pragma once
// Offscreen Qt for the dialog tests: one application, running code inside a
// modal window's own event loop, captions of a window, pictures for review.
#include "tests/fakes/TestApplication.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <set>
#include <string>
#include <vector>

inline QApplication& TestApp() {
  return TestApplication("dialog_tests");
}

// Runs fn on the next modal window that is not `except`, once it shows,
// from inside that window's event loop. Gives up after 20 s so a test that
// never opens the window fails instead of hanging.
inline void OnNextModal(std::function<void(QWidget*)> fn, QWidget* except = nullptr) {
  auto* t = new QTimer(qApp);
  auto* clock = new QElapsedTimer();
  clock->start();
  t->setInterval(2);
  QObject::connect(t, &QTimer::timeout, [t, clock, fn, except] {
    QWidget* w = QApplication::activeModalWidget();
    const bool found = w && w != except && w->isVisible();
    if (!found && clock->elapsed() < 20000) return;
    t->stop();
    t->deleteLater();
    delete clock;
    if (found) fn(w);
  });
  t->start();
}

template <class T>
T* Child(QWidget* w, const char* name) {
  return w->findChild<T*>(QString::fromUtf8(name));
}

// Every caption a window shows: labels, buttons, check boxes, group titles,
// list items.
inline std::set<std::string> CaptionsOf(QWidget* w) {
  std::set<std::string> all;
  for (auto* l : w->findChildren<QLabel*>()) all.insert(l->text().toStdString());
  for (auto* b : w->findChildren<QAbstractButton*>()) all.insert(b->text().toStdString());
  for (auto* g : w->findChildren<QGroupBox*>()) all.insert(g->title().toStdString());
  for (auto* c : w->findChildren<QComboBox*>()) {
    for (int i = 0; i < c->count(); ++i) all.insert(c->itemText(i).toStdString());
  }
  return all;
}

// The texts of the visible labels of window w that the screen does not
// show whole: narrower than their text (on one line), or reaching past
// a widget they lie in.
inline std::vector<std::string> CutLabels(QWidget* w) {
  std::vector<std::string> cut;
  for (QLabel* l : w->findChildren<QLabel*>()) {
    if (!l->isVisibleTo(w) || l->text().isEmpty()) continue;
    bool whole = l->wordWrap() || l->width() >= l->sizeHint().width();
    QRect r = l->rect();
    for (QWidget* c = l; whole && c != w; c = c->parentWidget()) {
      r.translate(c->pos());
      whole = c->parentWidget()->rect().contains(r);
    }
    if (!whole) cut.push_back(l->text().toStdString());
  }
  return cut;
}

// w rendered to <build>/screenshots/name.png; the path, empty on failure.
inline QString SaveScreenshot(QWidget* w, const QString& name) {
  const QString dir = QStringLiteral(VANTRELLE_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  const QString path = dir + "/" + name + ".png";
  return w->grab().save(path) ? path : QString();
}
