#pragma once
// The station tool windows offscreen: one application for the binary,
// message boxes answered by the test, pictures under the build folder.
#include "tests/fakes/TestApplication.h"
#include "tools/gui/ToolDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

inline QApplication& ToolApp() {
  return TestApplication("tools_window_tests");
}

class ToolWindowTest : public testing::Test {
protected:
  void SetUp() override {
    ToolApp();
    SetToolMessageHook([this](TToolMessageKind kind, const QString& text) {
      Messages.push_back(text.toStdString());
      return kind == TToolMessageKind::Question ? Answer : true;
    });
  }
  void TearDown() override { SetToolMessageHook({}); }

  // A button press as the operator makes it (the widget's own click).
  static void Press(QAbstractButton* b) {
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled()) << b->text().toStdString();
    b->click();
    QApplication::processEvents();
  }

  // The window as it looks, for review: <build>/shots/<name>.png.
  static void Shot(QWidget* w, const char* name) {
    QDir().mkpath(VANTRELLE_SHOT_DIR);
    const QString path = QString(VANTRELLE_SHOT_DIR) + "/" + name + ".png";
    const QImage img = w->grab().toImage();
    ASSERT_FALSE(img.isNull());
    ASSERT_TRUE(img.save(path)) << path.toStdString();
  }

  std::vector<std::string> Messages;
  bool Answer = true;  // what the operator answers to a question
};
